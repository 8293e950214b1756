// The memory dump windows: 256 bytes each, from an address the user picks,
// out of a pool of six made hidden when the frame is built.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "run/engine.h"
#include "run/message_host.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;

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

public slots:
    // Closing frees the window, then hides it; caption and text stay.
    void reject() override;

protected:
    // A dump has no keys: whatever is typed, Escape included, is swallowed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    const Machine& machine_;
    int32_t startAddress_ = kFreeWindow;
    std::string dumpText_;
    QLabel* view_ = nullptr;
};

class MemoryWindowPool {
public:
    static constexpr int kWindowCount = 6;

    // Makes all six windows, hidden and free.
    MemoryWindowPool(Engine& engine, MessageHost& boxes);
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

private:
    Engine& engine_;
    MessageHost& boxes_;
    std::array<std::unique_ptr<CMemoryDlg>, kWindowCount> windows_;
};
