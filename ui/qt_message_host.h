// Message boxes on the desktop: exactly the text, caption and icon the run
// layer asks for, modal over the window that owns them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "run/message_host.h"

class QtMessageHost : public MessageHost {
public:
    explicit QtMessageHost(QWidget* owner = nullptr) : owner_(owner) {}
    // The frame comes into being after its box host; it takes ownership here.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowMessageBox(const MessageBoxText& box) override;

private:
    QPointer<QWidget> owner_;
};
