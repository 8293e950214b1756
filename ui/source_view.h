// The centre of the main window: the listing, and beside it a tab for each
// source file of the loaded program's line table and each source the user
// opened to write, with line numbers, a gutter of breakpoint markers, the
// line that holds PC and the assembler's problems.
//
// A source being edited keeps the lines of the text that was assembled as
// anchors in its document, so every mark given by the loaded program's
// line numbers ("program lines") stays on its text while lines are added
// and taken away above it.
#pragma once

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/listing_view.h"

class AsmHighlighter;
class DebugInfo;
class QMenu;
class SourceGutter;

// A message of the assembler on one line of a source.
struct SourceProblem {
    uint32_t line = 0;  // in the text as it was assembled
    bool error = true;  // else a warning
    QString message;
};

// One source file, read-only as the line table gave it, or open for editing.
class SourceEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    SourceEditor(const QString& text, QWidget* parent = nullptr);

    // Coloured as the dialect of the file's name: Motorola syntax for .asm,
    // .a11 and a source without a file yet, GNU syntax for the rest.
    void ColourAs(const QString& fileName);
    // Open for writing as the file at path (absolute; empty while it has no
    // file), named key in the assembler's messages and the line table.
    void MakeEditable(const QString& path, const QString& key, bool crlf);
    bool editable() const { return editable_; }
    const QString& path() const { return path_; }
    const QString& key() const { return key_; }
    // The file's bytes as they are saved, its line ends as they were read.
    QByteArray FileBytes() const;
    // After a save under path: unmodified, named by it.
    void Saved(const QString& path);
    // The tab's name: the file's, with a '*' while edited.
    QString TabTitle() const;

    // The text as it stands is the one the loaded program was made from:
    // program lines are its lines from here on.
    void TakeAssembledText();
    // Changed since it was last assembled (or opened, when never).
    bool editedSinceAssembly() const { return editedSinceAssembly_; }
    // A program line where it is now in the text, 0 when it was taken away;
    // and back: 0 for a line written since.
    uint32_t TextLine(uint32_t programLine) const;
    uint32_t ProgramLine(uint32_t textLine) const;

    // The line (1 on) that holds PC, marked with the arrow and kept in
    // view; 0 for none.
    void SetCurrentLine(uint32_t line);
    uint32_t currentLine() const { return current_; }
    // The line of the instruction that made the last stop, when the run
    // stands after it (an error, a watchpoint); 0 for none.
    void SetCulpritLine(uint32_t line);
    uint32_t culpritLine() const { return culprit_; }
    void SetBreakpointLines(std::set<uint32_t> lines);
    const std::set<uint32_t>& breakpointLines() const { return breakpoints_; }
    // How a line's point is drawn when it is no plain breakpoint that is on:
    // a logpoint is a diamond, a point that is off is hollow (and drawn
    // though its line has no breakpoint bit).
    enum PointMark : uint8_t { kMarkLogpoint = 1, kMarkDisabled = 2 };
    void SetPointMarks(std::map<uint32_t, uint8_t> marks);
    uint8_t pointMark(uint32_t line) const {
        const auto found = pointMarks_.find(line);
        return found == pointMarks_.end() ? 0 : found->second;
    }
    // Puts the caret on the program line and scrolls it into view.
    void ShowLine(uint32_t line);
    // The same for a line of the text as it stands.
    void ShowTextLine(uint32_t line);
    uint32_t caretLine() const { return uint32_t(textCursor().blockNumber() + 1); }

    // The assembler's messages, marked in the gutter and followed through
    // edits; the lines are those of the text as it is now.
    void SetProblems(const std::vector<SourceProblem>& problems);
    // The text lines with a problem: true for an error, false for a warning.
    std::vector<std::pair<uint32_t, bool>> problemLines() const;
    // Where the problem of that index (in the order given) is now.
    uint32_t ProblemLine(size_t index) const;

    // The gutter's width and the text line under a point of the viewport.
    int gutterWidth() const;
    uint32_t LineAt(int y) const;
    QWidget* gutter() const;
    // What "Add Watch" takes at a point of the viewport: the selection when
    // it is on one line, else the word under the point; empty for none.
    QString WatchText(const QPoint& pos) const;
    // The text's context menu at a point of the viewport, with "Add Watch"
    // when there is something to watch; the caller owns it.
    QMenu* ContextMenu(const QPoint& pos);
    // What a hover over a word of the text shows; empty for no tooltip.
    using Hover = std::function<QString(const QString& word)>;
    void SetHover(Hover hover) { hover_ = std::move(hover); }
    // The tooltip at a point of the viewport.
    QString HoverText(const QPoint& pos) const;

signals:
    // A click in the gutter, on a program line; 0 for a line written since
    // the program was assembled.
    void GutterClicked(uint32_t line);
    // The gutter's context menu asked for, on a program line (0 as above).
    void GutterMenuRequested(uint32_t line, const QPoint& globalPos);
    // "Add Watch" on a text.
    void AddWatchRequested(const QString& text);
    // Edited, saved, renamed: the tab's title follows.
    void TitleChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class SourceGutter;
    struct Problem {
        QTextCursor at;
        bool error = true;
        QString message;
    };
    void PaintGutter(QPaintEvent* event);
    QString GutterToolTip(int y) const;
    void UpdateGutter(const QRect& rect, int dy);
    void ShowCurrentLine();
    void KeepInView(uint32_t line);
    void TextChanged(int added, int removed);
    void BuildLineMap() const;
    QTextCursor LineCursor(uint32_t textLine) const;

    SourceGutter* gutter_;
    AsmHighlighter* highlighter_ = nullptr;
    bool editable_ = false;
    QString path_;
    QString key_;
    bool crlf_ = false;
    bool editedSinceAssembly_ = false;
    // The start of each line of the assembled text; none while the text is
    // the line table's own, which nobody edits.
    std::vector<QTextCursor> anchors_;
    mutable bool mapStale_ = true;
    mutable std::vector<uint32_t> programOfText_;  // by text line - 1
    mutable std::vector<uint32_t> textOfProgram_;  // by program line - 1
    std::vector<Problem> problems_;
    uint32_t current_ = 0;
    uint32_t culprit_ = 0;
    std::set<uint32_t> breakpoints_;
    std::map<uint32_t, uint8_t> pointMarks_;
    Hover hover_;
};

class SourceView : public QTabWidget {
    Q_OBJECT

public:
    // The listing stays the first tab, and the document of New, Open, Save.
    explicit SourceView(QWidget* listing, QWidget* parent = nullptr);

    // One tab for each source file that was found; the read-only tabs of the
    // program before go, and a source open for editing becomes the tab of its
    // file. Gives the names of the files that were not found.
    std::vector<std::string> SetDebugInfo(std::shared_ptr<const DebugInfo> info);
    const DebugInfo* debugInfo() const { return info_.get(); }

    // A source for editing, in front: the one already open for that file, or
    // the program's tab of it, or a new tab with text.
    SourceEditor* OpenSource(const QString& path, const ListingText& text);
    // A new source without a file, named key until it is saved.
    SourceEditor* NewSource(const QString& key);
    // Takes the tab away; a file of the program gets its read-only tab back.
    void CloseSource(SourceEditor* source);
    // Every source open for editing, in the order of their tabs.
    std::vector<SourceEditor*> sources() const;
    // The source open for the file (absolute path or key), or null.
    SourceEditor* FindSource(const QString& pathOrKey) const;
    // The loaded program's file index of a tab; nothing when it is none of them.
    std::optional<uint32_t> FileOf(const SourceEditor* editor) const;

    // At every stop: the line of pc marked in its file's tab, which comes to
    // the front. Nothing moves when pc has no line.
    void ShowPc(uint16_t pc);
    // The instruction that made the last stop marked in its file's tab, or
    // no such mark anywhere.
    void ShowCulprit(std::optional<uint16_t> address);
    // The place an address belongs to (a stack frame's call), caret on its line.
    bool ShowAddress(uint16_t address);
    // Each tab's gutter, from the machine's breakpoints.
    void ShowBreakpoints(const std::vector<std::set<uint32_t>>& linesByFile);
    // Each tab's marks of logpoints and of points that are off.
    void ShowPointMarks(const std::vector<std::map<uint32_t, uint8_t>>& marksByFile);

    // The tab of a file (an index into the debug info's Files()), or null.
    SourceEditor* editor(uint32_t file) const;
    // The source tab in front and its file; null on the listing and on a
    // source that is no file of the program.
    SourceEditor* currentEditor(uint32_t* file = nullptr) const;
    // The tab in front when it is a source of either kind, else null.
    SourceEditor* frontSource() const;
    int sourceTabCount() const { return count() - 1; }

signals:
    // A click in a gutter: file is the SourceFile's index, line a program line
    // (0 for one written since).
    void ToggleRequested(uint32_t file, uint32_t line);
    // The context menu of a gutter, at a point of the screen.
    void PointMenuRequested(uint32_t file, uint32_t line, const QPoint& globalPos);
    // The hover of every source tab, of those open and those to come.
public:
    void SetHover(SourceEditor::Hover hover);

signals:
    // "Add Watch" in any source tab.
    void WatchRequested(const QString& text);
    // The close button of a source open for editing.
    void CloseRequested(SourceEditor* source);

private:
    SourceEditor* ReadOnlyTab(uint32_t file);
    void AddSourceTab(SourceEditor* source);
    void ShowCloseButton(SourceEditor* editor, bool shown);
    // The gutter of a program's file sends its clicks and menus as the file's.
    void ConnectGutter(SourceEditor* editor, uint32_t file);

    std::shared_ptr<const DebugInfo> info_;
    // By file index; null for a file that was not found.
    std::vector<SourceEditor*> editors_;
    SourceEditor::Hover hover_;
};
