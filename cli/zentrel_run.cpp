// zentrel-run: loads one S-record program into a fresh board, resets it as
// the Load command does and runs it headless. The SCI is wired to standard
// input and output; every report goes to standard error.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "run/memory_dump.h"
#include "run/message_host.h"
#include "run/runner_options.h"
#include "run/s19_loader.h"
#include "run/stop_report.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t kBell = 7;
constexpr auto kBellPause = 200ms;
constexpr auto kSyncTick = 50ms;
// How many steps may pass before waiting output is written out anyway, for
// a program that prints and then computes for a long time.
constexpr uint64_t kFlushEverySteps = 0x10000;

class StderrHost final : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        std::fprintf(stderr, "%s\n", FormatBoxLine(box).c_str());
    }
};

// The SCI on standard input and output. Output is collected and written in
// one go whenever the program starts to wait for input, rings the bell,
// waits for the real-time tick, or has run for a while; and at the end.
// Input is read ahead on a thread of its own into a queue, and the queue
// hands the program one byte at a time: the next byte goes into the slot
// only once the program has taken the one before, so nothing piped in is
// ever dropped (a NUL byte included, which a typed key could never be).
// Refilling the slot on the taking side keeps a fast reader fast.
class StdioTerminal final : public SciPort {
public:
    StdioTerminal() : reader_([this] { ReadInput(); }) {}

    ~StdioTerminal() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        queueDrained_.notify_all();
        reader_.join();
    }

    void SciSend(uint8_t byte) override {
        // The bell is a pause and a beep, never a character on the screen.
        if (byte != kBell) output_.push_back(char(byte));
    }

    bool SciInputPending() override {
        if (slot_.load(std::memory_order_acquire) >= 0) return true;
        Flush();
        return false;
    }

    uint8_t SciTakeInput() override {
        std::lock_guard lock(mutex_);
        const int byte = slot_.load(std::memory_order_relaxed);
        if (byte < 0) return 0;
        FillSlot();
        return uint8_t(byte);
    }

    void Flush() {
        if (output_.empty()) return;
        const char* at = output_.data();
        size_t left = output_.size();
        while (left > 0) {
            const ssize_t n = write(STDOUT_FILENO, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // nobody reads any more; the program goes on regardless
            at += n;
            left -= size_t(n);
        }
        output_.clear();
    }

private:
    static constexpr int kEmpty = -1;
    static constexpr size_t kReadAhead = 1 << 16;

    // With mutex_ held: the next queued byte, if any, into the empty slot.
    void FillSlot() {
        if (queue_.empty()) {
            slot_.store(kEmpty, std::memory_order_release);
            return;
        }
        slot_.store(uint8_t(queue_.front()), std::memory_order_release);
        queue_.pop_front();
        if (queue_.size() + 1 == kReadAhead) queueDrained_.notify_one();
    }

    void ReadInput() {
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
            if (ready < 0 || (ready > 0 && (fd.revents & POLLNVAL))) return;
            if (ready == 0) continue;
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return;  // end of input: the program sees nothing more typed
            std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), buffer, buffer + n);
            if (slot_.load(std::memory_order_relaxed) < 0) FillSlot();
        }
    }

    std::string output_;
    std::atomic<int> slot_{kEmpty};
    std::mutex mutex_;  // guards queue_, stop_ and the filling of slot_
    std::condition_variable queueDrained_;
    std::deque<char> queue_;
    bool stop_ = false;
    std::thread reader_;  // last: it starts at once and uses everything above
};

// Real-time pacing on a 50 ms tick. Like an auto-reset event, at most one
// tick is kept: a run that falls behind is never sped up to catch up.
class SyncPacer {
public:
    explicit SyncPacer(Clock::time_point start) : next_(start + kSyncTick) {}

    void WaitForSync() {
        const Clock::time_point now = Clock::now();
        if (now >= next_) {
            next_ += (now - next_) / kSyncTick * kSyncTick + kSyncTick;
            return;
        }
        std::this_thread::sleep_until(next_);
        next_ += kSyncTick;
    }

private:
    Clock::time_point next_;
};

struct RunOutcome {
    ExecStatus status = 0;
    bool cycleLimitReached = false;
    uint64_t instructions = 0;
    uint64_t eClocks = 0;
    double seconds = 0;
};

// Runs as the Run command does: the first step ignores breakpoints, and a
// breakpoint or watchpoint raised by it alone does not end the run; then
// steps until the first non-zero status or the cycle limit.
RunOutcome RunProgram(Machine& m, StdioTerminal& terminal, uint64_t maxCycles) {
    RunOutcome out;
    const Clock::time_point start = Clock::now();
    SyncPacer pacer(start);
    // EClockTicks is 32 bits wide and wraps after a few minutes of
    // simulated time, so the run keeps its own total.
    uint32_t lastTicks = m.cpu.EClockTicks;
    uint64_t steps = 0;

    const auto step = [&](bool honourBreakpoints) {
        const bool wasWaiting = m.cpu.waitState != 0;
        const ExecStatus status = ExecuteStep(m, honourBreakpoints);
        const uint32_t ticks = m.cpu.EClockTicks;
        out.eClocks += uint32_t(ticks - lastTicks);
        lastTicks = ticks;
        // A slot of the WAI wait state executes nothing.
        if (!(wasWaiting && m.cpu.waitState)) ++out.instructions;
        if (m.bellPauses != 0) [[unlikely]] {
            terminal.Flush();
            const uint32_t pauses = m.bellPauses;
            m.bellPauses = 0;
            std::this_thread::sleep_for(kBellPause * pauses);
        }
        if (m.sync.syncDue && m.hardware.EClock.load(std::memory_order_relaxed) != 0) [[unlikely]] {
            m.sync.syncDue = false;
            terminal.Flush();
            pacer.WaitForSync();
        }
        if (++steps % kFlushEverySteps == 0) [[unlikely]] {
            terminal.Flush();
        }
        return status;
    };

    out.status = step(false);
    if ((out.status & ~(ST_BREAKPOINT | ST_WATCHPOINT)) == 0) {
        out.status = 0;
        while (out.status == 0) {
            if (maxCycles != 0 && out.eClocks >= maxCycles) {
                out.cycleLimitReached = true;
                break;
            }
            out.status = step(true);
        }
    }
    terminal.Flush();
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

void PrintReport(const Machine& m, const RunnerOptions& options, const RunOutcome& outcome, MessageHost& host) {
    if (outcome.status == 0 && outcome.cycleLimitReached) {
        std::fprintf(stderr, "Cycle limit reached after %llu E clocks\n",
                     static_cast<unsigned long long>(outcome.eClocks));
    }
    ShowStopReport(host, outcome.status, m.StatusAddress, m.WatchOld, m.WatchNew);
    if (options.regs) std::fprintf(stderr, "%s\n", FormatRegisters(m.cpu).c_str());
    for (const DumpRequest& dump : options.dumps) {
        std::fputs(BuildDumpText(m.memory, dump.address, dump.length, "\n").c_str(), stderr);
    }
    if (options.stats) {
        const double mips = outcome.seconds > 0 ? double(outcome.instructions) / outcome.seconds / 1e6 : 0.0;
        std::fprintf(stderr, "Instructions: %llu, E clocks: %llu, host seconds: %.3f, MIPS: %.1f\n",
                     static_cast<unsigned long long>(outcome.instructions),
                     static_cast<unsigned long long>(outcome.eClocks), outcome.seconds, mips);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    RunnerOptions options;
    std::string error;
    if (!ParseRunnerOptions(args, options, error)) {
        std::fprintf(stderr, "zentrel-run: %s\nTry 'zentrel-run --help'.\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(RunnerUsage().c_str(), stdout);
        return 0;
    }

    // The image and its attributes are 128 KiB: not for the stack.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    StderrHost host;
    ApplyRunnerOptions(m, options);
    PowerOn(m, options.memory);
    S19LoadSummary summary;
    if (!LoadS19File(m, host, options.program, &summary)) return kExitUsage;
    if (summary.records == 0) {
        std::fprintf(stderr, "zentrel-run: %s holds no S-records\n", options.program.c_str());
        return kExitUsage;
    }
    // As after the Load command; --no-reset keeps the power-on state, as a
    // program named on the desktop program's command line.
    if (options.reset) ResetMachine(m);

    RunOutcome outcome;
    {
        StdioTerminal terminal;
        m.sci = &terminal;
        outcome = RunProgram(m, terminal, options.maxCycles);
        m.sci = nullptr;
    }
    PrintReport(m, options, outcome, host);
    return RunnerExitCode(outcome.status, outcome.cycleLimitReached);
}
