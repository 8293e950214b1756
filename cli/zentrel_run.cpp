// zentrel-run: loads one S-record program (or recalls a snapshot) into a
// fresh board, resets it as the Load command does and runs it headless on
// the same engine as the desktop program. This thread plays the
// user-interface thread: it handles what the worker hands over, watches the
// cycle limit and Ctrl+C, and writes the program's output. The SCI is wired
// to standard input and output; every report goes to standard error.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board.h"
#include "core/machine.h"
#include "run/engine.h"
#include "run/memory_dump.h"
#include "run/runner_options.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t kBell = 7;
// How often this thread looks at the machine: the E-clock total for the
// cycle limit and the statistics, and Ctrl+C. With a cycle limit it looks
// often, since the run goes on until it does.
constexpr auto kCheckInterval = 20ms;
constexpr auto kCycleLimitCheckInterval = 1ms;

// The trace as a file: every line a traced run writes, none trimmed away,
// each ended by a line feed as text files are here.
class TraceFile {
public:
    explicit TraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~TraceFile() {
        if (file_) std::fclose(file_);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    void Append(std::string_view line) {
        if (line.ends_with("\r\n")) line.remove_suffix(2);
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        ++lines_;
    }

    // False when any line could not be written.
    bool Close() {
        const bool written = !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return written && closed;
    }

    uint64_t lines() const { return lines_; }

private:
    std::FILE* file_;
    uint64_t lines_ = 0;
};

// The engine's user interface. Tasks the worker hands over wait in a queue
// until the main thread pumps them. There are no windows: the refresh timer
// has nothing to redraw, and message boxes become lines on standard error.
class RunnerHost final : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        std::fprintf(stderr, "%s\n", FormatBoxLine(box).c_str());
    }

    void PostToUi(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        queued_.notify_one();
    }

    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return trace_ != nullptr; }
    void AppendTraceText(const std::string& line) override { trace_->Append(line); }

    void SetTrace(TraceFile* trace) { trace_ = trace; }

    // Runs every task queued so far, waiting up to timeout for the first.
    void Pump(Clock::duration timeout) {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock lock(mutex_);
            queued_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
            tasks.swap(queue_);
        }
        for (const auto& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    TraceFile* trace_ = nullptr;
};

// The SCI on standard input and output. What the program sends collects in
// a buffer that the main thread writes out whenever it comes round, at once
// when the program starts to wait for input or rings the bell, and at the
// end. A buffer that grows large is written by the worker itself, so a slow
// reader holds the program up instead of filling memory.
// Input is read ahead on a thread of its own into a queue, and the queue
// hands the program one byte at a time: the next byte goes into the slot
// only once the program has taken the one before, so nothing piped in is
// ever dropped (a NUL byte included, which a typed key could never be).
// Refilling the slot on the taking side keeps a fast reader fast.
class StdioTerminal final : public SciPort {
public:
    // wake gets the main thread round to write out what is waiting.
    explicit StdioTerminal(std::function<void()> wake) : wake_(std::move(wake)), reader_([this] { ReadInput(); }) {}

    ~StdioTerminal() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        queueDrained_.notify_all();
        reader_.join();
    }

    void SciSend(uint8_t byte) override {
        // The bell is a pause and a beep, never a character on the screen;
        // what came before it should be seen during the pause.
        if (byte == kBell) {
            RequestFlush();
            return;
        }
        size_t waiting;
        {
            std::lock_guard lock(outputMutex_);
            output_.push_back(char(byte));
            outputPending_.store(true, std::memory_order_relaxed);
            waiting = output_.size();
        }
        if (waiting >= kWriteAhead) Flush();
    }

    bool SciInputPending() override {
        if (slot_.load(std::memory_order_acquire) >= 0) return true;
        RequestFlush();
        return false;
    }

    uint8_t SciTakeInput() override {
        std::lock_guard lock(mutex_);
        const int byte = slot_.load(std::memory_order_relaxed);
        if (byte < 0) return 0;
        FillSlot();
        return uint8_t(byte);
    }

    // From either thread; the output keeps its order.
    void Flush() {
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

private:
    static constexpr int kEmpty = -1;
    static constexpr size_t kReadAhead = 1 << 16;
    static constexpr size_t kWriteAhead = 1 << 16;

    // Cheap enough for a program that polls for input in a tight loop: one
    // wake-up until the output has been written.
    void RequestFlush() {
        if (outputPending_.load(std::memory_order_relaxed) &&
            !flushRequested_.exchange(true, std::memory_order_relaxed)) {
            wake_();
        }
    }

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

// The 50 ms real-time tick that paces a run to the E-clock rate. Like a
// window timer it never delivers a burst to make up for a late tick.
class SyncTicker {
public:
    explicit SyncTicker(Engine& engine) : engine_(engine), thread_([this] { Tick(); }) {}

    ~SyncTicker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    static constexpr auto kTick = std::chrono::milliseconds(kSyncTickMs);

    void Tick() {
        std::unique_lock lock(mutex_);
        Clock::time_point next = Clock::now() + kTick;
        while (!stopped_.wait_until(lock, next, [this] { return stop_; })) {
            engine_.SyncTick();
            next += kTick;
            if (const Clock::time_point now = Clock::now(); next <= now) next = now + kTick;
        }
    }

    Engine& engine_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts at once and uses everything above
};

// EClockTicks is 32 bits wide and wraps after a few minutes of simulated
// time; sampled far more often than that, its steps add up to the total.
class EClockTotal {
public:
    explicit EClockTotal(uint32_t start) : last_(start) {}
    void Sample(uint32_t ticks) {
        total_ += uint32_t(ticks - last_);
        last_ = ticks;
    }
    uint64_t total() const { return total_; }

private:
    uint32_t last_;
    uint64_t total_ = 0;
};

// Ctrl+C is blocked in every thread, so it waits as a pending signal until
// the main thread collects it here; no signal handler ever runs.
bool TakeInterrupt(const sigset_t& interrupt) {
    if (!sigismember(&interrupt, SIGINT)) return false;
    const timespec now{0, 0};
    return sigtimedwait(&interrupt, nullptr, &now) == SIGINT;
}

struct RunOutcome {
    ExecStatus status = 0;
    uint16_t statusAddress = 0;
    RunnerStop stop = RunnerStop::None;
    uint64_t eClocks = 0;
    uint64_t instructions = 0;
    double seconds = 0;
};

// Runs, or calls the subroutine, on the engine's worker and plays the user
// interface until the worker has handed over its end.
RunOutcome RunOnEngine(Machine& m, RunnerHost& host, const RunnerOptions& options, std::optional<uint16_t> call,
                       const sigset_t& interrupt) {
    RunOutcome out;
    EClockTotal clocks(m.cpu.EClockTicks);
    SyncEvent syncEvent;
    StdioTerminal terminal([&host] { host.PostToUi([] {}); });
    m.sci = &terminal;
    const Clock::time_point start = Clock::now();
    {
        Engine engine(m, host, syncEvent);
        std::optional<SyncTicker> ticker;
        if (options.eClock != 0) ticker.emplace(engine);
        engine.control().traceOn = host.TraceWindowExists();
        if (call) {
            engine.CallSubroutine(*call);
        } else {
            engine.Run();
        }
        const Clock::duration interval = options.maxCycles != 0 ? kCycleLimitCheckInterval : kCheckInterval;
        Clock::time_point nextCheck = Clock::now() + interval;
        while (engine.IsRunning()) {
            host.Pump(interval);
            terminal.Flush();
            if (Clock::now() < nextCheck) continue;
            nextCheck = Clock::now() + interval;
            MachineGuard guard(engine);
            clocks.Sample(m.cpu.EClockTicks);
            if (out.stop != RunnerStop::None) continue;
            if (TakeInterrupt(interrupt)) {
                out.stop = RunnerStop::Interrupt;
            } else if (options.maxCycles != 0 && clocks.total() >= options.maxCycles) {
                out.stop = RunnerStop::CycleLimit;
            }
            // Given while the worker is parked between two instructions, so
            // it executes none after the total just read.
            if (out.stop != RunnerStop::None) engine.Stop();
        }
        engine.Shutdown();
        out.instructions = engine.StepsExecuted();
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.sci = nullptr;
    terminal.Flush();
    clocks.Sample(m.cpu.EClockTicks);
    out.eClocks = clocks.total();
    // The report field of the last step holds the status the run ended with:
    // zero when it was stopped.
    out.status = m.execStatus;
    out.statusAddress = m.StatusAddress;
    return out;
}

// Loads the program and resets as after the Load command, or recalls the
// snapshot; then sets the points. False when the run cannot start; the
// reason has been printed.
bool PrepareMachine(Machine& m, RunnerHost& host, const RunnerOptions& options) {
    ApplyRunnerOptions(m, options);
    PowerOn(m, options.memory);
    if (!options.recallFile.empty()) {
        if (!RecallState(m, options.recallFile, host)) return false;
    } else {
        S19LoadSummary summary;
        if (!LoadS19File(m, host, options.program, &summary)) return false;
        if (summary.records == 0) {
            std::fprintf(stderr, "zentrel-run: %s holds no S-records\n", options.program.c_str());
            return false;
        }
        // --no-reset keeps the power-on state, as a program named on the
        // desktop program's command line.
        if (options.reset) ResetMachine(m);
    }
    return ApplyRunnerPoints(m, host, options);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask. A
    // runner started with Ctrl+C ignored, as a shell starts a background
    // job, leaves it ignored: blocked, it would be kept for collection.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    struct sigaction inherited {};
    if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    }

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
    RunnerHost host;
    if (!PrepareMachine(m, host, options)) return kExitUsage;
    std::optional<uint16_t> call;
    if (!options.callAddress.empty()) {
        call = ReadAddressOption(options.callAddress, host);
        if (!call) return kExitUsage;
    }
    std::optional<TraceFile> trace;
    if (!options.traceFile.empty()) {
        trace.emplace(options.traceFile);
        if (!trace->IsOpen()) {
            std::fprintf(stderr, "zentrel-run: cannot write %s: %s\n", options.traceFile.c_str(), std::strerror(errno));
            return kExitUsage;
        }
        host.SetTrace(&*trace);
    }

    const RunOutcome outcome = RunOnEngine(m, host, options, call, interrupt);

    int exitCode = call && CallReturned(outcome.status, outcome.statusAddress)
                       ? kExitStop
                       : RunnerExitCode(outcome.status, outcome.stop);
    const auto eClocks = static_cast<unsigned long long>(outcome.eClocks);
    if (exitCode == kExitCycleLimit) std::fprintf(stderr, "Cycle limit reached after %llu E clocks\n", eClocks);
    if (exitCode == kExitInterrupted) std::fprintf(stderr, "Interrupted after %llu E clocks\n", eClocks);
    if (options.regs || exitCode == kExitInterrupted) std::fprintf(stderr, "%s\n", FormatRegisters(m.cpu).c_str());
    for (const DumpRequest& dump : options.dumps) {
        std::fputs(BuildDumpText(m.memory, dump.address, dump.length, "\n").c_str(), stderr);
    }
    if (trace && !trace->Close()) {
        std::fprintf(stderr, "zentrel-run: cannot write %s\n", options.traceFile.c_str());
        exitCode = kExitUsage;
    }
    if (!options.saveFile.empty() && !SaveState(m, options.saveFile, host)) exitCode = kExitUsage;
    if (options.stats) {
        const double seconds = outcome.seconds > 0 ? outcome.seconds : 0.0;
        const double clocksPerSecond = seconds > 0 ? double(outcome.eClocks) / seconds : 0.0;
        const double instructionsPerSecond = seconds > 0 ? double(outcome.instructions) / seconds : 0.0;
        std::fprintf(stderr,
                     "Instructions: %llu, E clocks: %llu, host seconds: %.3f, million instructions per second: %.1f, "
                     "million E clocks per second: %.1f\n",
                     static_cast<unsigned long long>(outcome.instructions), eClocks, seconds,
                     instructionsPerSecond / 1e6, clocksPerSecond / 1e6);
        if (trace) {
            const double lines = outcome.seconds > 0 ? double(trace->lines()) / outcome.seconds : 0.0;
            std::fprintf(stderr, "Trace lines: %llu, lines per second: %.0f\n",
                         static_cast<unsigned long long>(trace->lines()), lines);
        }
    }
    return exitCode;
}
