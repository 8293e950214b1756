#include "cli/line_editor.h"

// libedit's readline interface is C: its header needs stdio first.
#include <cstdio>
// clang-format off
#include <editline/readline.h>
// clang-format on
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// libedit calls back through plain functions, so what one reading needs
// lives here while it goes on. There is one terminal, and one prompt on it.
struct Reading {
    bool done = false;
    bool ended = false;
    std::string line;
    LineEditor::Completer completer;
    std::vector<std::string> matches;
    size_t next = 0;
};
Reading* reading = nullptr;

constexpr int kHistoryLines = 1000;
// Where a word ends for completion: a location like prog.s:12 or loop+3
// is one word.
char wordBreaks[] = " \t,";

void TakeLine(char* text) {
    if (text == nullptr) {
        reading->ended = true;
    } else {
        reading->line = text;
        std::free(text);
    }
    reading->done = true;
    rl_callback_handler_remove();
}

char* NextMatch(const char* /*text*/, int state) {
    if (state == 0) reading->next = 0;
    if (reading->next >= reading->matches.size()) return nullptr;
    return strdup(reading->matches[reading->next++].c_str());
}

char** Complete(const char* text, int start, int /*end*/) {
    rl_attempted_completion_over = 1;  // never file names instead
    if (reading == nullptr || !reading->completer) return nullptr;
    const std::string_view before(rl_line_buffer, size_t(start));
    reading->matches.clear();
    for (std::string& word : reading->completer(before, text)) {
        if (word.starts_with(text)) reading->matches.push_back(std::move(word));
    }
    if (reading->matches.empty()) return nullptr;
    return rl_completion_matches(text, NextMatch);
}

}  // namespace

LineEditor::LineEditor(std::string historyFile, Completer completer, int interruptFd)
    : historyFile_(std::move(historyFile)), completer_(std::move(completer)), interruptFd_(interruptFd) {
    rl_readline_name = "zentrel";
    rl_attempted_completion_function = Complete;
    rl_completer_word_break_characters = wordBreaks;
    using_history();
    stifle_history(kHistoryLines);
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
}

LineEditor::~LineEditor() { reading = nullptr; }

LineEditor::Read LineEditor::ReadLine(const std::string& prompt, std::string& line, bool remember) {
    Reading now;
    now.completer = completer_;
    reading = &now;
    rl_callback_handler_install(prompt.c_str(), TakeLine);
    Read result = Read::Line;
    while (!now.done) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptFd_, POLLIN, 0}};
        if (poll(fds, interruptFd_ >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            now.ended = true;
            break;
        }
        if (interruptFd_ >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info;
            static_cast<void>(read(interruptFd_, &info, sizeof info));
            rl_replace_line("", 0);
            rl_callback_handler_remove();
            result = Read::Interrupted;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rl_callback_read_char();
    }
    reading = nullptr;
    if (result == Read::Interrupted) return result;
    if (now.ended) return Read::End;
    line = now.line;
    // Completion leaves a space after the last word: the history keeps the
    // command as it would be typed.
    std::string kept = line;
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
    if (remember && !kept.empty()) {
        const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
        if (last == nullptr || kept != last->line) add_history(kept.c_str());
        if (!historyFile_.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(historyFile_).parent_path(), ignored);
            write_history(historyFile_.c_str());
        }
    }
    return Read::Line;
}

std::string LineEditor::DefaultHistoryFile() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::string(data) + "/zentrel/debug_history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share/zentrel/debug_history";
    return {};
}
