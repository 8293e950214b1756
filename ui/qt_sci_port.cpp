#include "ui/qt_sci_port.h"

#include <QApplication>
#include <algorithm>

#include "ui/sci_dlg.h"

QtSciPort::QtSciPort(QObject* parent) : QObject(parent), beep_([] { QApplication::beep(); }) {}

QtSciPort::~QtSciPort() = default;

void QtSciPort::SciSend(uint8_t byte) {
    bool first;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        first = pending_.empty();
        pending_.push_back(byte);
    }
    // Queued even on the user-interface thread: a single step must not draw
    // in the middle of the instruction.
    if (first) QMetaObject::invokeMethod(this, &QtSciPort::Deliver, Qt::QueuedConnection);
}

bool QtSciPort::SciInputPending() {
    std::atomic<uint8_t>* slot = slot_.load(std::memory_order_acquire);
    return slot && slot->load() != 0;
}

uint8_t QtSciPort::SciTakeInput() {
    std::atomic<uint8_t>* slot = slot_.load(std::memory_order_acquire);
    // A key typed at this very moment is either taken now or left for the next read.
    return slot ? slot->exchange(0) : 0;
}

CSciDlg& QtSciPort::Console() {
    if (!dlg_) {
        dlg_ = std::make_unique<CSciDlg>();
        slot_.store(&dlg_->edit()->typedSlot(), std::memory_order_release);
    }
    return *dlg_;
}

void QtSciPort::ShowForOutput() {
    CSciDlg& dlg = Console();
    // Shown again if the user hid it, but never raised over what the user
    // is working in: the program may be sending thousands of bytes.
    if (!dlg.isMaximized() && !dlg.isVisible()) dlg.show();
}

void QtSciPort::OnSciOutput(uint8_t byte) { HandleOutput(&byte, 1); }

void QtSciPort::HandleOutput(const uint8_t* bytes, size_t count) {
    // Each run of bytes between bells goes into the text in one piece.
    const uint8_t* from = bytes;
    const uint8_t* const end = bytes + count;
    while (from != end) {
        const uint8_t* bell = std::find(from, end, kSciBell);
        if (bell != from) {
            ShowForOutput();
            dlg_->edit()->SciAppendBytes(from, size_t(bell - from));
        }
        if (bell == end) break;
        beep_();
        from = bell + 1;
    }
}

void QtSciPort::Deliver() {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        bytes.swap(pending_);
    }
    HandleOutput(bytes.data(), bytes.size());
}
