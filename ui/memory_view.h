// A memory view over the whole 64 KiB: address, 16 bytes in hex and their
// characters on each line; it scrolls, jumps to an address or a symbol,
// shows bytes without a value as "..", colours the bytes that changed at the
// last stop, and takes a new value for a byte typed in place.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>

#include "core/memory_image.h"
#include "run/engine.h"
#include "run/message_host.h"

class ChangeTracker;
class DebugInfo;
class QLabel;
class QLineEdit;
class QTableView;

class MemoryViewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kBytesPerRow = 16;
    static constexpr int kRows = int(kMemorySize / kBytesPerRow);
    static constexpr int kTextColumn = kBytesPerRow;

    MemoryViewModel(Engine& engine, MessageHost& boxes, QObject* parent = nullptr);

    void SetChanges(const ChangeTracker* changes) { changes_ = changes; }
    // With the machine held: the bytes copied for the view to draw, each as
    // Peek gives it (run/peek.h).
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kBytesPerRow + 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A byte typed in: one or two hexadecimal digits, written between two
    // instructions; anything else is refused with the register window's box.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    Engine& engine_;
    MessageHost& boxes_;
    const ChangeTracker* changes_ = nullptr;
    MemoryImage copy_;
    // What each byte shows: its Peek value, or kNothing for "..".
    static constexpr int16_t kNothing = -1;
    std::array<int16_t, kMemorySize> shown_;
};

class MemoryView : public QWidget {
    Q_OBJECT

public:
    MemoryView(Engine& engine, MessageHost& boxes, QWidget* parent = nullptr);

    void SetDebugInfo(std::shared_ptr<const DebugInfo> info) { info_ = std::move(info); }
    void SetChanges(const ChangeTracker* changes) { model_->SetChanges(changes); }
    // With the machine held.
    void Refresh() { model_->Refresh(); }
    // The line of address at the top, its byte selected.
    void GoTo(uint16_t address);
    // The bytes from the first selected to the last (a cell of characters
    // stands for its line's bytes), as the first address and the count; 0
    // bytes for none.
    std::pair<uint16_t, int> SelectedBytes() const;
    // The table's menu: "Break on Read", "Break on Write", "Break on Access".
    QList<QAction*> breakActions() const;

signals:
    // A data breakpoint asked for on the selected bytes: kWatchRead,
    // kWatchWrite, or both.
    void DataBreakpointRequested(uint16_t first, int count, uint8_t access);

public:
    MemoryViewModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLineEdit* addressField() const { return address_; }
    QLabel* problem() const { return problem_; }

private:
    void GoToTyped();

    std::shared_ptr<const DebugInfo> info_;
    MemoryViewModel* model_;
    QTableView* table_;
    QLineEdit* address_;
    QLabel* problem_;
};
