// The terminal debugger's prompt on a terminal: lines edited and recalled
// through libedit, the history kept in a file between sessions, Tab
// completing what the caller offers. Ctrl+C at the prompt drops the line
// being typed and asks again, as a shell does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class LineEditor {
public:
    // The words that may stand where the word being typed begins: line is
    // the text before that word, word what has been typed of it.
    using Completer = std::function<std::vector<std::string>(std::string_view line, std::string_view word)>;

    // historyFile: read now, written after each line (its folder made if
    // needed); empty: no history kept. interruptFd: readable when Ctrl+C
    // was given (a signalfd); -1 for none.
    LineEditor(std::string historyFile, Completer completer, int interruptFd);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    enum class Read { Line, End, Interrupted };
    // One line, without its line break. End: Ctrl+D on an empty line, or
    // the terminal gone. A line remembered goes into the history (an answer
    // to a question does not).
    Read ReadLine(const std::string& prompt, std::string& line, bool remember = true);

    // Where the history lives: $XDG_DATA_HOME/zentrel, else
    // ~/.local/share/zentrel; empty when neither is known.
    static std::string DefaultHistoryFile();

private:
    std::string historyFile_;
    Completer completer_;
    int interruptFd_ = -1;
};
