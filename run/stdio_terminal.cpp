#include "run/stdio_terminal.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kNothingYet = -1;

#ifdef _WIN32
// Standard input is read on a thread of its own that nothing waits for: a
// read that waits (a pipe held open, a console waiting for its line) can be
// broken off neither under wine nor, for a console, on every Windows, and a
// pipe cannot be asked what it holds under wine. The reader takes what the
// pump has read as it would poll; a pump still waiting when the run ends
// ends with the process. It reads ahead a bounded amount, as the reader does.
class InputPump {
public:
    // Never destroyed: its thread may still be reading as the process exits.
    static InputPump& Get() {
        static InputPump* const pump = new InputPump;
        return *pump;
    }

    // The bytes read, 0 at the end of the input, or kNothingYet after a
    // short wait.
    int Take(char* buffer, size_t size) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !bytes_.empty() || ended_; })) {
            return kNothingYet;
        }
        if (bytes_.empty()) return 0;
        const size_t n = std::min(size, bytes_.size());
        std::copy_n(bytes_.begin(), n, buffer);
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(n));
        taken_.notify_one();
        return int(n);
    }

private:
    static constexpr size_t kBound = 1 << 16;

    InputPump() {
        std::thread([this] { Pump(); }).detach();
    }

    void Pump() {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char block[4096];
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                taken_.wait(lock, [this] { return bytes_.size() < kBound; });
            }
            DWORD got = 0;
            SetLastError(ERROR_SUCCESS);
            const bool read = ReadFile(in, block, sizeof block, &got, nullptr);
            // Ctrl+C breaks off a console's read with nothing read: no end.
            if (got == 0 && GetLastError() == ERROR_OPERATION_ABORTED) continue;
            std::lock_guard lock(mutex_);
            if (!read || got == 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            bytes_.insert(bytes_.end(), block, block + got);
            arrived_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable taken_;
    std::deque<char> bytes_;
    bool ended_ = false;
};

int ReadStandardInput(char* buffer, size_t size) { return InputPump::Get().Take(buffer, size); }
#else
// Polled with a timeout so that the end of the run is noticed while nothing
// is typed.
int ReadStandardInput(char* buffer, size_t size) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, 50);
    if (ready < 0 && errno == EINTR) return kNothingYet;
    if (ready < 0 || (ready > 0 && (fd.revents & POLLNVAL))) return 0;
    if (ready == 0) return kNothingYet;
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return kNothingYet;
    return n < 0 ? 0 : int(n);
}
#endif

}  // namespace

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
        const auto n = write(STDOUT_FILENO, at, left);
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
        const int n = ReadStandardInput(buffer, sizeof buffer);
        if (n == kNothingYet) continue;
        if (n == 0) break;  // end of input: the program sees nothing more typed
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
