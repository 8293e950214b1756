#include "ui/qt_sci_port.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/sci_dlg.h"

QtSciPort::QtSciPort(QObject* parent) : QObject(parent), beep_([] { QApplication::beep(); }) {
    waitingTimer_.setInterval(kWaitingTitleMs);
    connect(&waitingTimer_, &QTimer::timeout, this, &QtSciPort::ShowWaiting);
}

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

bool QtSciPort::SciInputPending() { return slot_.load(std::memory_order_acquire) != kEmpty; }

std::optional<uint8_t> QtSciPort::SciPeekInput() {
    const int byte = slot_.load(std::memory_order_acquire);
    if (byte == kEmpty) return std::nullopt;
    return uint8_t(byte);
}

uint8_t QtSciPort::SciTakeInput() {
    if (slot_.load(std::memory_order_acquire) == kEmpty) return 0;
    std::lock_guard<std::mutex> lock(typedMutex_);
    const int byte = slot_.load(std::memory_order_relaxed);
    if (byte == kEmpty) return 0;
    FillSlot();
    return uint8_t(byte);
}

void QtSciPort::SciReturnInput(uint8_t byte) {
    std::lock_guard<std::mutex> lock(typedMutex_);
    const int waiting = slot_.load(std::memory_order_relaxed);
    if (waiting != kEmpty) typed_.push_front({uint8_t(waiting), slotPasted_});
    // Given back by going back over its read: it is the program's again,
    // whichever way it came.
    slotPasted_ = false;
    slot_.store(byte, std::memory_order_release);
}

void QtSciPort::FillSlot() {
    if (typed_.empty()) {
        slotPasted_ = false;
        slot_.store(kEmpty, std::memory_order_release);
        return;
    }
    slotPasted_ = typed_.front().pasted;
    slot_.store(typed_.front().byte, std::memory_order_release);
    typed_.pop_front();
}

size_t QtSciPort::Type(std::string_view bytes, bool pasted) { return Queue(bytes, pasted, bytes.size()); }

void QtSciPort::TypeFile(const QString& path) {
    // Only a plain file: a named pipe or a device would hold the window up.
    std::error_code error;
    QString reason;
    QByteArray bytes;
    QFile file(path);
    if (!std::filesystem::is_regular_file(QFile::encodeName(path).toStdString(), error)) {
        reason = error ? QString::fromStdString(error.message()) : QStringLiteral("not a file");
    } else if (file.open(QIODevice::ReadOnly)) {
        // No more than the queue could ever hold is read, however large the file.
        bytes = file.read(qint64(kTypeAhead));
    }
    if (reason.isEmpty() && (!file.isOpen() || file.error() != QFileDevice::NoError)) reason = file.errorString();
    if (!reason.isEmpty()) {
        Refuse(QString("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    const size_t whole = std::max(size_t(bytes.size()), size_t(std::max<qint64>(file.size(), 0)));
    Queue(std::string_view(bytes.constData(), size_t(bytes.size())), true, whole);
}

size_t QtSciPort::Queue(std::string_view bytes, bool pasted, size_t whole) {
    size_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(typedMutex_);
        const size_t waiting = typed_.size() + (slot_.load(std::memory_order_relaxed) != kEmpty ? 1 : 0);
        taken = std::min(bytes.size(), kTypeAhead - std::min(waiting, kTypeAhead));
        for (size_t i = 0; i < taken; ++i) typed_.push_back({uint8_t(bytes[i]), pasted});
        if (slot_.load(std::memory_order_relaxed) == kEmpty) FillSlot();
    }
    ShowWaiting();
    if (taken < whole) {
        Refuse(QString("The terminal holds at most %1 bytes waiting for the program; %2 of the %3 "
                       "bytes typed were left out.")
                   .arg(kTypeAhead)
                   .arg(whole - taken)
                   .arg(whole));
    }
    return taken;
}

void QtSciPort::Refuse(const QString& text) {
    if (boxes_) {
        boxes_->ShowMessageBox({text.toStdString(), "SCI Console", BoxIcon::Error});
    } else {
        beep_();
    }
}

size_t QtSciPort::Waiting() {
    std::lock_guard<std::mutex> lock(typedMutex_);
    return typed_.size() + (slot_.load(std::memory_order_relaxed) != kEmpty ? 1 : 0);
}

size_t QtSciPort::DropPasted() {
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(typedMutex_);
        dropped = size_t(std::erase_if(typed_, [](const Typed& t) { return t.pasted; }));
        if (slotPasted_ && slot_.load(std::memory_order_relaxed) != kEmpty) {
            ++dropped;
            FillSlot();
        }
    }
    ShowWaiting();
    return dropped;
}

// The program takes its bytes on another thread; the title follows on the
// timer rather than on every byte it reads.
void QtSciPort::ShowWaiting() {
    const size_t waiting = Waiting();
    if (dlg_) {
        dlg_->setWindowTitle(waiting == 0   ? kSciTitle
                             : waiting == 1 ? kSciTitle + QStringLiteral(" - 1 byte waiting")
                                            : kSciTitle + QString(" - %1 bytes waiting").arg(waiting));
    }
    if (waiting == 0) {
        waitingTimer_.stop();
    } else if (!waitingTimer_.isActive()) {
        waitingTimer_.start();
    }
}

CSciDlg& QtSciPort::Console() {
    if (!dlg_) {
        dlg_ = std::make_unique<CSciDlg>();
        dlg_->edit()->SetTypist([this](std::string_view bytes, bool pasted) { Type(bytes, pasted); });
        dlg_->edit()->SetFileTypist([this](const QString& path) { TypeFile(path); });
        connect(dlg_->clearButton(), &QPushButton::clicked, this, [this] { DropPasted(); });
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
