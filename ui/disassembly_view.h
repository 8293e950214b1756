// The disassembly around PC: a few instructions before it and as many after
// as the window holds, symbols as labels and as targets, breakpoints in the
// gutter, the current instruction highlighted; it scrolls through the whole
// address space. Reads memory directly, as the dump windows do.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <optional>
#include <vector>

#include "run/engine.h"
#include "ui/debug_models.h"

class DebugInfo;

class DisassemblyView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Instructions kept above PC when the view moves to it, in a window of
    // nine rows or more.
    static constexpr int kRowsBeforePc = 3;

    explicit DisassemblyView(Engine& engine, QWidget* parent = nullptr);

    void SetDebugInfo(std::shared_ptr<const DebugInfo> info) { info_ = std::move(info); }
    // With the machine held: the rows read again from where the view is.
    void Refresh();
    // With the machine held, at a stop: PC comes into view when it left it.
    void FollowPc();
    // With the machine held: the view starts a few instructions before address.
    void ShowAddress(uint16_t address);

    // The instruction that made the last stop, when the run stands after it
    // (an error, a watchpoint): marked apart from PC until the next run or
    // step. Nothing for none.
    void SetCulprit(std::optional<uint16_t> address);
    std::optional<uint16_t> culprit() const { return culprit_; }

    uint16_t topAddress() const { return top_; }
    const std::vector<DisassemblyRow>& rows() const { return rows_; }
    // The instruction the caret is on: the clicked one, else PC.
    std::optional<uint16_t> caretAddress() const { return caret_; }
    int rowHeight() const;
    int gutterWidth() const;

signals:
    void ToggleRequested(uint16_t address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int VisibleRows() const;
    // Moves the view by whole instructions, the machine taken here.
    void ScrollRows(int rows);
    void SetTop(uint16_t top);

    Engine& engine_;
    std::shared_ptr<const DebugInfo> info_;
    uint16_t top_ = 0;
    std::vector<DisassemblyRow> rows_;
    std::optional<uint16_t> caret_;
    std::optional<uint16_t> culprit_;
    bool settingBar_ = false;
};
