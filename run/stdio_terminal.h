// The SCI on standard input and output, for a run without windows.
#pragma once

#include <atomic>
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
// input or rings the bell, and at the end. A buffer that grows large is
// written by the worker itself, so a slow reader holds the program up
// instead of filling memory.
// Input is read ahead on a thread of its own into a queue, and the queue
// hands the program one byte at a time: the next byte goes into the slot
// only once the program has taken the one before, so nothing piped in is
// ever dropped (a NUL byte included, which a typed key could never be).
// Refilling the slot on the taking side keeps a fast reader fast.
class StdioTerminal final : public SciPort {
public:
    // wake gets the main thread round to write out what is waiting.
    explicit StdioTerminal(std::function<void()> wake);
    ~StdioTerminal() override;
    StdioTerminal(const StdioTerminal&) = delete;
    StdioTerminal& operator=(const StdioTerminal&) = delete;

    void SciSend(uint8_t byte) override;
    bool SciInputPending() override;
    uint8_t SciTakeInput() override;
    void SciReturnInput(uint8_t byte) override;

    // From either thread; the output keeps its order.
    void Flush();

private:
    static constexpr int kEmpty = -1;
    static constexpr size_t kReadAhead = 1 << 16;
    static constexpr size_t kWriteAhead = 1 << 16;

    void RequestFlush();
    void FillSlot();
    void ReadInput();

    std::function<void()> wake_;
    std::mutex outputMutex_;  // guards output_
    std::string output_;
    std::atomic<bool> outputPending_{false};
    std::atomic<bool> flushRequested_{false};
    std::mutex writeMutex_;  // one writer at a time, so the output keeps its order
    std::string written_;
    std::atomic<int> slot_{kEmpty};
    std::mutex mutex_;  // guards queue_, stop_ and the filling of slot_
    std::condition_variable queueDrained_;
    std::deque<char> queue_;
    bool stop_ = false;
    std::thread reader_;  // last: it starts at once and uses everything above
};
