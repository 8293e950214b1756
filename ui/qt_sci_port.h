// The machine's SCI on the desktop: transmitted bytes travel to the terminal
// window by queued calls, typed bytes come back through the window's slot.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/machine.h"

class CSciDlg;

class QtSciPort : public QObject, public SciPort {
    Q_OBJECT

public:
    explicit QtSciPort(QObject* parent = nullptr);
    ~QtSciPort() override;

    // Called by whichever thread executes the program. Sending never waits
    // for the window, never touches it, and never sleeps: the bell's pause
    // is taken by the driver of the CPU once it has let go of the machine.
    void SciSend(uint8_t byte) override;
    bool SciInputPending() override;
    uint8_t SciTakeInput() override;

    // User-interface thread only.
    //
    // The terminal, made on first use; nothing can be typed before that.
    CSciDlg& Console();
    CSciDlg* console() const { return dlg_.get(); }
    // A transmitted byte arriving: BEL beeps and nothing else; any other
    // byte brings the terminal up (unless maximized) and is appended.
    void OnSciOutput(uint8_t byte);
    // Tests listen for the beep instead of hearing it.
    void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

private:
    void Deliver();
    void HandleOutput(const uint8_t* bytes, size_t count);
    void ShowForOutput();

    // Bytes sent and not yet handled, oldest first. The executing thread
    // posts one delivery whenever it finds the queue empty, so the window
    // sees every byte in sending order without one event per byte.
    std::mutex pendingMutex_;
    std::vector<uint8_t> pending_;

    std::unique_ptr<CSciDlg> dlg_;
    std::atomic<std::atomic<uint8_t>*> slot_{nullptr};  // set once the terminal exists
    std::function<void()> beep_;
};
