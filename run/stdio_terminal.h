// The SCI on standard input and output, for a run without windows.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/machine.h"

// What the program sends collects in a buffer that the main thread writes
// out whenever it comes round, at once when the program starts to wait for
// input, and at the end. Every byte goes out as sent, the bell included: the
// terminal or the file on standard output rings or keeps it, and the program
// never pauses for it. A buffer that grows large is written by the worker
// itself, so a slow reader holds the program up instead of filling memory.
// Input is read ahead on a thread of its own into a queue, and the queue
// hands the program one byte at a time: the next byte goes into the slot
// only once the program has taken the one before, so nothing piped in is
// ever dropped (a NUL byte included, which a typed key could never be).
// Refilling the slot on the taking side keeps a fast reader fast.
// A terminal on standard input is live: the program sees what has been typed
// so far. Any other input (a pipe, a file) is the program's whole input, there
// from the start: a program that looks for the next byte before the read-ahead
// has it waits until it comes or the input ends, so the run is the same
// however fast the pipe delivers.
class StdioTerminal final : public SciPort {
public:
    // wake gets the main thread round to write out what is waiting.
    // stopWaiting says that the run is being stopped (Ctrl+C): a program
    // waiting for piped input asks it every few milliseconds, holding the
    // machine, and then goes on as if nothing had come yet.
    StdioTerminal(std::function<void()> wake, std::function<bool()> stopWaiting);
    ~StdioTerminal() override;
    StdioTerminal(const StdioTerminal&) = delete;
    StdioTerminal& operator=(const StdioTerminal&) = delete;

    void SciSend(uint8_t byte) override;
    bool SciInputPending() override;
    uint8_t SciTakeInput() override;
    void SciReturnInput(uint8_t byte) override;
    std::optional<uint8_t> SciPeekInput() override;
    bool SciBellPauses() const override { return false; }

    // From either thread; the output keeps its order.
    void Flush();

private:
    static constexpr int kEmpty = -1;
    static constexpr size_t kReadAhead = 1 << 16;
    static constexpr size_t kWriteAhead = 1 << 16;
    static constexpr auto kStopCheck = std::chrono::milliseconds(10);

    void RequestFlush();
    void FillSlot();
    bool WaitForInput();
    void ReadInput();

    std::function<void()> wake_;
    std::function<bool()> stopWaiting_;
    const bool live_;         // standard input is a terminal
    std::mutex outputMutex_;  // guards output_
    std::string output_;
    std::atomic<bool> outputPending_{false};
    std::atomic<bool> flushRequested_{false};
    std::mutex writeMutex_;  // one writer at a time, so the output keeps its order
    std::string written_;
    std::atomic<int> slot_{kEmpty};
    std::mutex mutex_;  // guards queue_, stop_, the filling of slot_ and the setting of ended_
    std::condition_variable queueDrained_;
    std::condition_variable inputArrived_;
    std::atomic<bool> ended_{false};  // nothing more will be read; what was read is in queue_ and slot_
    std::deque<char> queue_;
    bool stop_ = false;
    std::thread reader_;  // last: it starts at once and uses everything above
};
