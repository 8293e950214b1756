// The stack as a call stack reads: the bytes above SP, each return address
// that a JSR or BSR stacked shown as the call it came from. A double click
// on one shows that place in the source.
#pragma once

#include <QTreeWidget>
#include <memory>

#include "run/engine.h"

class DebugInfo;

class StackView : public QTreeWidget {
    Q_OBJECT

public:
    explicit StackView(Engine& engine, QWidget* parent = nullptr);

    void SetDebugInfo(std::shared_ptr<const DebugInfo> info) { info_ = std::move(info); }
    // With the machine held.
    void Refresh();

signals:
    void PlaceRequested(uint16_t address);

private:
    Engine& engine_;
    std::shared_ptr<const DebugInfo> info_;
};
