#include "run/stdio_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

StdioTerminal::StdioTerminal(std::function<void()> wake, std::function<bool()> stopWaiting)
    : wake_(std::move(wake)),
      stopWaiting_(std::move(stopWaiting)),
      live_(isatty(STDIN_FILENO) == 1),
      reader_([this] { ReadInput(); }) {}

StdioTerminal::~StdioTerminal() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    queueDrained_.notify_all();
    reader_.join();
}

void StdioTerminal::SciSend(uint8_t byte) {
    size_t waiting;
    {
        std::lock_guard lock(outputMutex_);
        output_.push_back(char(byte));
        outputPending_.store(true, std::memory_order_relaxed);
        waiting = output_.size();
    }
    if (waiting >= kWriteAhead) Flush();
}

bool StdioTerminal::SciInputPending() {
    if (slot_.load(std::memory_order_acquire) >= 0) return true;
    if (!live_) return WaitForInput();
    RequestFlush();
    return false;
}

// The worker holds the machine while it waits here, so whoever else wants it
// waits too; the main thread then writes nothing out, which is why what was
// sent goes out from here first. Ctrl+C is noticed without the main thread.
[[gnu::noinline]] bool StdioTerminal::WaitForInput() {
    if (!ended_.load(std::memory_order_acquire)) {
        Flush();
        std::unique_lock lock(mutex_);
        while (slot_.load(std::memory_order_relaxed) < 0 && !ended_.load(std::memory_order_relaxed)) {
            if (stopWaiting_ && stopWaiting_()) break;
            inputArrived_.wait_for(lock, kStopCheck);
        }
    }
    if (slot_.load(std::memory_order_acquire) >= 0) return true;
    RequestFlush();
    return false;
}

std::optional<uint8_t> StdioTerminal::SciPeekInput() {
    const int byte = slot_.load(std::memory_order_acquire);
    if (byte < 0) return std::nullopt;
    return uint8_t(byte);
}

uint8_t StdioTerminal::SciTakeInput() {
    std::lock_guard lock(mutex_);
    const int byte = slot_.load(std::memory_order_relaxed);
    if (byte < 0) return 0;
    FillSlot();
    return uint8_t(byte);
}

void StdioTerminal::SciReturnInput(uint8_t byte) {
    std::lock_guard lock(mutex_);
    const int waiting = slot_.load(std::memory_order_relaxed);
    if (waiting >= 0) queue_.push_front(char(waiting));
    slot_.store(byte, std::memory_order_release);
}

void StdioTerminal::Flush() {
    if (!outputPending_.load(std::memory_order_relaxed)) return;
    std::lock_guard writing(writeMutex_);
    flushRequested_.store(false, std::memory_order_relaxed);
    {
        std::lock_guard lock(outputMutex_);
        written_.swap(output_);
        outputPending_.store(false, std::memory_order_relaxed);
    }
    const char* at = written_.data();
    size_t left = written_.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // nobody reads any more; the program goes on regardless
        at += n;
        left -= size_t(n);
    }
    written_.clear();
}

// Cheap enough for a program that polls for input in a tight loop: one
// wake-up until the output has been written.
void StdioTerminal::RequestFlush() {
    if (outputPending_.load(std::memory_order_relaxed) && !flushRequested_.exchange(true, std::memory_order_relaxed)) {
        wake_();
    }
}

// With mutex_ held: the next queued byte, if any, into the empty slot.
void StdioTerminal::FillSlot() {
    if (queue_.empty()) {
        slot_.store(kEmpty, std::memory_order_release);
        return;
    }
    slot_.store(uint8_t(queue_.front()), std::memory_order_release);
    queue_.pop_front();
    if (queue_.size() + 1 == kReadAhead) queueDrained_.notify_one();
}

void StdioTerminal::ReadInput() {
    char buffer[4096];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            queueDrained_.wait(lock, [this] { return stop_ || queue_.size() < kReadAhead; });
            if (stop_) return;
        }
        // Polled with a timeout so that the end of the run is noticed
        // while nothing is typed.
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (ready > 0 && (fd.revents & POLLNVAL))) break;
        if (ready == 0) continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // end of input: the program sees nothing more typed
        {
            std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), buffer, buffer + n);
            if (slot_.load(std::memory_order_relaxed) < 0) FillSlot();
        }
        inputArrived_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        ended_.store(true, std::memory_order_release);
    }
    inputArrived_.notify_all();
}
