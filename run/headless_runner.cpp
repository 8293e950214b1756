#include "run/headless_runner.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "run/engine.h"
#include "run/memory_dump.h"
#include "run/pin_file.h"
#include "run/points.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "run/stdio_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the user-interface thread looks at the machine: the E-clock
// total for the cycle limit and the statistics, and Ctrl+C. With a cycle
// limit it looks often, since the run goes on until it does.
constexpr auto kCheckInterval = 20ms;
constexpr auto kCycleLimitCheckInterval = 1ms;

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

// Blocks Ctrl+C in the calling thread, and so in every thread it starts
// later. A runner started with Ctrl+C ignored, as a shell starts a
// background job, leaves it ignored: blocked, it would be kept for
// collection. Gives the set to collect, empty when it stays ignored.
sigset_t BlockInterrupt() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    struct sigaction inherited {};
    if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    }
    return interrupt;
}

void PrintStats(const RunOutcome& outcome, const TraceFile* trace) {
    const double seconds = outcome.seconds > 0 ? outcome.seconds : 0.0;
    const double clocksPerSecond = seconds > 0 ? double(outcome.eClocks) / seconds : 0.0;
    const double instructionsPerSecond = seconds > 0 ? double(outcome.instructions) / seconds : 0.0;
    std::fprintf(stderr,
                 "Instructions: %llu, E clocks: %llu, host seconds: %.3f, million instructions per second: %.1f, "
                 "million E clocks per second: %.1f\n",
                 static_cast<unsigned long long>(outcome.instructions),
                 static_cast<unsigned long long>(outcome.eClocks), seconds, instructionsPerSecond / 1e6,
                 clocksPerSecond / 1e6);
    if (trace) {
        const double lines = outcome.seconds > 0 ? double(trace->lines()) / outcome.seconds : 0.0;
        std::fprintf(stderr, "Trace lines: %llu, lines per second: %.0f\n",
                     static_cast<unsigned long long>(trace->lines()), lines);
    }
}

}  // namespace

void ApplyRunnerOptions(Machine& m, const RunnerOptions& options) {
    m.hardware.COPrate = options.copRate;
    m.hardware.SCIrate = options.sciRate;
    m.hardware.RTIrate = options.rtiRate;
    m.hardware.EClock.store(options.eClock, std::memory_order_relaxed);
    m.hardware.board = options.board;
    m.protections = options.protections;
}

std::string FormatRegisters(const CpuState& cpu) {
    char text[96];
    std::snprintf(text, sizeof text, "A=%02x B=%02x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%u", cpu.GetA(),
                  cpu.GetB(), cpu.X, cpu.Y, cpu.SP, cpu.PC, cpu.PackCcr(), cpu.EClockTicks);
    return text;
}

std::optional<uint16_t> ReadAddressOption(const std::string& text, MessageHost& host) {
    const std::optional<uint16_t> address = ParseAddressText(text, 0);
    if (!address) host.ShowMessageBox(InvalidAddressBox());
    return address;
}

bool ApplyRunnerPoints(Machine& m, MessageHost& host, const RunnerOptions& options) {
    for (const std::string& text : options.breakpoints) {
        const std::optional<uint16_t> address = ReadAddressOption(text, host);
        if (!address || !SetBreakpoint(m, host, *address)) return false;
    }
    for (const std::string& text : options.watchpoints) {
        const std::optional<uint16_t> address = ReadAddressOption(text, host);
        if (!address || !SetWatchpoint(m, host, *address)) return false;
    }
    return true;
}

int RunnerExitCode(ExecStatus status, RunnerStop stop) {
    if (status & ST_STOP) return kExitStop;
    if (status & (ST_BREAKPOINT | ST_WATCHPOINT)) return kExitBreakpoint;
    if (status != 0) return kExitExecutionError;
    switch (stop) {
        case RunnerStop::CycleLimit: return kExitCycleLimit;
        case RunnerStop::Interrupt: return kExitInterrupted;
        case RunnerStop::None: break;
    }
    return kExitStop;
}

bool PrepareMachine(Machine& m, MessageHost& host, const RunnerOptions& options) {
    ApplyRunnerOptions(m, options);
    if (!options.pinsFile.empty()) {
        std::string error;
        std::optional<PinSchedule> pins = ReadPinFile(options.pinsFile, error);
        if (!pins) {
            std::fprintf(stderr, "zentrel-run: %s: %s\n", options.pinsFile.c_str(), error.c_str());
            return false;
        }
        m.pinSchedule = std::move(*pins);
    }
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

RunOutcome RunOnEngine(Machine& m, HeadlessHost& host, const RunnerOptions& options, std::optional<uint16_t> call,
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
            out.callRefused = engine.CallSubroutine(*call) == Engine::CallStart::StackOutOfRam;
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
    out.report = host.LastStop();
    return out;
}

int RunHeadless(const RunnerOptions& options) {
    const sigset_t interrupt = BlockInterrupt();
    // The image and its attributes are 128 KiB: not for the stack.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    HeadlessHost host;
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
    if (outcome.callRefused) {
        std::fprintf(stderr,
                     "zentrel-run: --call needs the stack pointer in RAM (SP is %04x): set it with --sp and keep it "
                     "with --no-reset\n",
                     unsigned(m.cpu.SP));
        return kExitUsage;
    }

    int exitCode =
        call && CallReturned(outcome.report) ? kExitStop : RunnerExitCode(outcome.report.status, outcome.stop);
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
    if (options.stats) PrintStats(outcome, trace ? &*trace : nullptr);
    return exitCode;
}
