// The centre of the main window: the listing, and beside it one read-only
// tab for each source file of the loaded program's line table, with line
// numbers, a gutter of breakpoint markers and the line that holds PC.
#pragma once

#include <QPlainTextEdit>
#include <QTabWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AsmHighlighter;
class DebugInfo;
class SourceGutter;

// One source file: read-only, coloured, with its gutter.
class SourceEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    SourceEditor(const QString& text, QWidget* parent = nullptr);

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
    // Puts the caret on the line and scrolls it into view.
    void ShowLine(uint32_t line);
    uint32_t caretLine() const { return uint32_t(textCursor().blockNumber() + 1); }
    // The gutter's width and the line under a point of the viewport.
    int gutterWidth() const;
    uint32_t LineAt(int y) const;
    QWidget* gutter() const;

signals:
    void GutterClicked(uint32_t line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SourceGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutter(const QRect& rect, int dy);
    void ShowCurrentLine();
    void KeepInView(uint32_t line);

    SourceGutter* gutter_;
    AsmHighlighter* highlighter_;
    uint32_t current_ = 0;
    uint32_t culprit_ = 0;
    std::set<uint32_t> breakpoints_;
};

class SourceView : public QTabWidget {
    Q_OBJECT

public:
    // The listing stays the first tab, and the document of New, Open, Save.
    explicit SourceView(QWidget* listing, QWidget* parent = nullptr);

    // One tab for each source file that was found; the tabs of the program
    // before go. Gives the names of the files that were not found.
    std::vector<std::string> SetDebugInfo(std::shared_ptr<const DebugInfo> info);
    const DebugInfo* debugInfo() const { return info_.get(); }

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

    // The tab of a file (an index into the debug info's Files()), or null.
    SourceEditor* editor(uint32_t file) const;
    // The source tab in front and its file; null on the listing.
    SourceEditor* currentEditor(uint32_t* file = nullptr) const;
    int sourceTabCount() const { return int(editors_.size()); }

signals:
    // A click in a gutter: file is the SourceFile's index.
    void ToggleRequested(uint32_t file, uint32_t line);

private:
    std::shared_ptr<const DebugInfo> info_;
    // By file index; null for a file that was not found.
    std::vector<SourceEditor*> editors_;
};
