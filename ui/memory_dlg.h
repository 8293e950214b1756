// The memory dump windows: 256 bytes each at first, from an address the
// user picks, out of a pool of six made hidden when the frame is built. A
// window grows and shrinks in whole lines of the dump, and each one opens
// where it was last, across starts, or offset from the one opened before.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "run/engine.h"
#include "run/memory_dump.h"
#include "run/message_host.h"
#include "run/settings.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QResizeEvent;

// Where each window was, kept in the settings store under this section.
inline constexpr const char* kMemoryWindowSection = "Memory Windows";

// The refusal of a seventh window.
MessageBoxText NoMoreWindowsBox();

class CMemoryDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int32_t kFreeWindow = -1;

    explicit CMemoryDlg(const Machine& machine, QWidget* parent = nullptr);

    int32_t startAddress() const { return startAddress_; }
    bool IsFree() const { return startAddress_ == kFreeWindow; }
    // Takes the window for address and names it after it; then Refresh.
    void Assign(uint16_t address);

    // Both read the machine: the caller holds the machine guard.
    void BuildDump();
    void Refresh();

    const std::string& dumpText() const { return dumpText_; }
    QLabel* dumpView() const { return view_; }
    // How many lines of 16 bytes the window's height holds.
    int dumpLines() const { return lines_; }
    // Called, from the event loop, when a resize changed the number of
    // lines, so the dump can be rebuilt with the machine held.
    void SetLinesChanged(std::function<void()> changed) { linesChanged_ = std::move(changed); }

public slots:
    // Closing frees the window, then hides it; caption and text stay.
    void reject() override;

protected:
    // A dump has no keys: whatever is typed, Escape included, is swallowed.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Machine& machine_;
    int lines_ = kDumpWindowLines;
    int lineSpacing_ = 1;
    int labelExtra_ = 0;  // the label's height beyond its lines
    std::function<void()> linesChanged_;
    int32_t startAddress_ = kFreeWindow;
    std::string dumpText_;
    QLabel* view_ = nullptr;
};

class MemoryWindowPool {
public:
    static constexpr int kWindowCount = 6;

    // Makes all six windows, hidden and free. With a store, each window
    // opens where it was when last closed or when the pool went, even in an
    // earlier run, and is remembered again.
    MemoryWindowPool(Engine& engine, MessageHost& boxes, SettingsStore* store = nullptr);
    ~MemoryWindowPool();
    MemoryWindowPool(const MemoryWindowPool&) = delete;
    MemoryWindowPool& operator=(const MemoryWindowPool&) = delete;

    // The Memory command once it has its address: the first free window in
    // pool order shows address on, or the refusal box when none is free.
    // Takes the machine guard itself.
    void OpenAt(uint16_t address);
    // Every window in use, shown or minimized; the guard is already held.
    void RefreshInUse();

    CMemoryDlg* window(int i) const { return windows_[size_t(i)].get(); }
    int count() const { return kWindowCount; }

    // How far each window opens from the one opened before it.
    static constexpr int kCascadeOffset = 32;

private:
    void Place(int index);
    void Remember(int index);
    std::optional<QRect> Remembered(int index);

    Engine& engine_;
    MessageHost& boxes_;
    SettingsStore* store_;
    std::array<std::unique_ptr<CMemoryDlg>, kWindowCount> windows_;
    std::array<bool, kWindowCount> placed_{};
    int lastOpened_ = -1;
};
