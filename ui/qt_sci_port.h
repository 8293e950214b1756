// The machine's SCI on the desktop: transmitted bytes travel to the terminal
// window by queued calls; what the user types or pastes waits in a queue and
// reaches the program one byte at a time, as fast as the program reads.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"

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
    void SciReturnInput(uint8_t byte) override;
    std::optional<uint8_t> SciPeekInput() override;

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
    // Where the refusal of typing beyond the queue goes; without one it beeps.
    void SetMessageHost(MessageHost* boxes) { boxes_ = boxes; }

    // The bytes the user typed or pasted, queued behind what the program has
    // not read yet. Returns how many were taken: at most kTypeAhead wait,
    // and what does not fit is refused with a box, never half-remembered.
    size_t Type(std::string_view bytes, bool pasted = false);
    // A file's bytes as they stand, queued as a paste is; a file that cannot
    // be read is refused with a box that names it and says why.
    void TypeFile(const QString& path);
    // Bytes typed and not yet read by the program, the one it sees included.
    size_t Waiting();
    // Drops what was pasted and is still waiting, so that it never reaches
    // the next run (Reset, Load, Clear Screen); a key typed stays for the
    // program, as on a terminal. Gives how many bytes went.
    size_t DropPasted();

    static constexpr size_t kTypeAhead = 1 << 16;
    // While bytes wait, the terminal's title counts them this often.
    static constexpr int kWaitingTitleMs = 100;

private:
    void Deliver();
    // With whole the size of what was given when only a part of it was read.
    size_t Queue(std::string_view bytes, bool pasted, size_t whole);
    void Refuse(const QString& text);
    void ShowWaiting();
    // With typedMutex_ held: the next queued byte, if any, into the empty slot.
    void FillSlot();
    void HandleOutput(const uint8_t* bytes, size_t count);
    void ShowForOutput();

    // Bytes sent and not yet handled, oldest first. The executing thread
    // posts one delivery whenever it finds the queue empty, so the window
    // sees every byte in sending order without one event per byte.
    std::mutex pendingMutex_;
    std::vector<uint8_t> pending_;

    std::unique_ptr<CSciDlg> dlg_;
    std::function<void()> beep_;
    MessageHost* boxes_ = nullptr;

    // The byte the program sees (kEmpty: none) and the ones queued behind
    // it. The slot is read without the lock, so a program polling for
    // input costs one atomic load; it is filled only under the lock.
    static constexpr int kEmpty = -1;
    struct Typed {
        uint8_t byte;
        bool pasted;
    };
    std::atomic<int> slot_{kEmpty};
    std::mutex typedMutex_;  // guards typed_, slotPasted_ and the filling of slot_
    std::deque<Typed> typed_;
    bool slotPasted_ = false;
    QTimer waitingTimer_;
};
