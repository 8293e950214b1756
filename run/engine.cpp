#include "run/engine.h"

#include <algorithm>

#include "board/board.h"
#include "core/cpu.h"
#include "run/stop_report.h"
#include "run/trace.h"

namespace {

constexpr auto kBellPause = std::chrono::milliseconds(200);
// Stop and the user interface's wish for the machine are looked at between
// batches of steps; a batch takes a fraction of a millisecond. A sync point
// or a bell ends a batch at its own step.
constexpr uint32_t kStepsPerBatch = 1u << 16;

}  // namespace

bool CallStackInRam(const Machine& m) {
    const auto& attributes = m.memory.attributes;
    const uint16_t sp = m.cpu.SP;
    return (attributes[sp] & ATTR_RAM) && (attributes[uint16_t(sp - 1)] & ATTR_RAM);
}

CallTrap EnterCall(Machine& m, uint16_t address) {
    CallTrap trap;
    const uint16_t sp = m.cpu.SP;
    const uint16_t high = uint16_t(sp - 1);
    // The trap's byte gets back what the call itself put on it: the
    // breakpoint, and the initialised bit when the return address lay
    // there. Whatever the subroutine wrote elsewhere on it stays.
    trap.trapBefore = m.memory.attributes[0x0000];
    trap.trapMask = uint8_t(ATTR_BREAK | (sp == 0x0000 || high == 0x0000 ? ATTR_INIT : 0));
    m.memory.attributes[0x0000] |= ATTR_BREAK;
    // The return address $0000 is stacked the way JSR would, but
    // directly: the debugger's own push is no program access.
    m.memory.data[high] = 0;
    m.memory.data[sp] = 0;
    m.memory.attributes[high] |= ATTR_INIT;
    m.memory.attributes[sp] |= ATTR_INIT;
    m.cpu.SP = uint16_t(sp - 2);
    trap.savedPc = m.cpu.PC;
    m.cpu.PC = address;
    return trap;
}

void RemoveCallTrap(Machine& m, const CallTrap& trap) {
    uint8_t& byte = m.memory.attributes[0x0000];
    byte = uint8_t((byte & ~trap.trapMask) | (trap.trapBefore & trap.trapMask));
}

void EngineHost::AppendTraceLines(std::string_view lines) {
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const size_t length = end == std::string_view::npos ? lines.size() : end + 1;
        AppendTraceText(std::string(lines.substr(0, length)));
        lines.remove_prefix(length);
    }
}

MessageBoxText AlreadyRunningBox() { return {"Virtual CPU\nis already running", "Run:", BoxIcon::Information}; }

void SyncEvent::Signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    signalled_.notify_all();
}

void SyncEvent::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    signalled_.wait_for(lock, timeout, [this] { return set_; });
    set_ = false;
}

MachineGuard::MachineGuard(Engine& engine) : run_(engine.control()) {
    run_.uiWaiting.fetch_add(1);
    lock_ = std::unique_lock<MachineLock>(run_.machineMutex);
}

MachineGuard::~MachineGuard() {
    lock_.unlock();
    if (run_.uiWaiting.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(run_.uiDoneMutex);
        run_.uiDone.notify_all();
    }
}

struct Engine::PendingCall {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
};

Engine::Engine(Machine& machine, EngineHost& host, SyncEvent& syncEvent)
    : machine_(machine),
      host_(host),
      syncEvent_(syncEvent),
      run_(machine),
      eClocks_(machine.cpu.EClockTicks),
      idleClocks_(machine.cpu.idleTicks) {
    run_.syncEvent = &syncEvent;
    machine_.hold.shared = true;
}

Engine::~Engine() {
    Shutdown();
    machine_.hold.shared = false;
}

void Engine::Shutdown() {
    run_.stopRequested = true;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        shuttingDown_ = true;
        if (pending_) {
            std::lock_guard<std::mutex> callLock(pending_->mutex);
            pending_->abandoned = true;
            pending_->cv.notify_all();
        }
    }
    syncEvent_.Signal();  // a worker waiting for the tick need not sit out its time-out
    if (run_.cpuThread.joinable()) run_.cpuThread.join();
    run_.running = false;
}

bool Engine::SendToUi(std::function<void()> task) {
    auto call = std::make_shared<PendingCall>();
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (shuttingDown_) return false;
        pending_ = call;
    }
    // The task may still be queued when the engine is gone; it then finds
    // the call abandoned and does nothing.
    host_.PostToUi([call, task = std::move(task)] {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->abandoned) return;
        }
        task();
        std::lock_guard<std::mutex> lock(call->mutex);
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(call->mutex);
    call->cv.wait(lock, [&] { return call->done || call->abandoned; });
    const bool done = call->done;
    lock.unlock();
    std::lock_guard<std::mutex> sendLock(sendMutex_);
    if (pending_ == call) pending_.reset();
    return done;
}

void Engine::YieldToUi(std::unique_lock<MachineLock>& lock) {
    // A course run on the calling thread has no one to hear the bell.
    if (here_) machine_.bellPauses = 0;
    if (machine_.bellPauses != 0) {
        const uint32_t pauses = machine_.bellPauses;
        machine_.bellPauses = 0;
        lock.unlock();
        std::this_thread::sleep_for(kBellPause * pauses);
        lock.lock();
    }
    if (run_.uiWaiting.load(std::memory_order_relaxed) == 0) return;
    lock.unlock();
    {
        std::unique_lock<std::mutex> waitLock(run_.uiDoneMutex);
        run_.uiDone.wait(waitLock, [this] { return run_.uiWaiting.load() == 0; });
    }
    lock.lock();
}

void Engine::SyncWhenDue(std::unique_lock<MachineLock>& lock) {
    Machine& m = machine_;
    if (!m.sync.syncDue || m.hardware.EClock.load(std::memory_order_relaxed) == 0) return;
    m.sync.syncDue = false;
    lock.unlock();
    syncEvent_.Wait(kSyncTimeout);
    lock.lock();
}

ExecStatus Engine::Batch(std::unique_lock<MachineLock>& lock, uint64_t& executed, uint32_t most, uint32_t& batch) {
    Machine& m = machine_;
    batch = 0;
    const ExecStatus status =
        recording_ ? ExecuteRecordedSteps(m, history_, true, most, batch) : ExecuteSteps(m, true, most, batch);
    executed += batch;
    if (status != 0) return status;
    SyncWhenDue(lock);
    if (m.bellPauses != 0 || run_.uiWaiting.load(std::memory_order_relaxed) != 0) {
        // The user interface may look at the count while it holds the machine.
        stepsExecuted_ += executed;
        executed = 0;
        YieldToUi(lock);
    }
    return 0;
}

Engine::Driven Engine::Drive(std::unique_lock<MachineLock>& lock, Course& course, Pace pace, uint64_t& executed,
                             uint64_t budget) {
    Machine& m = machine_;
    uint64_t taken = 0;
    for (;;) {
        const bool first = !course.started;
        // At a breakpoint that was let go nothing has changed since the
        // checks before it, and nothing ran.
        if (!first && !course.passing) {
            // A status ends the run at once; after a step without one, the
            // debugger's own rules, in this order.
            if (m.limit.reached) return {};
            if (run_.stopRequested.load(std::memory_order_relaxed)) return {};
            if (pace == Pace::TraceWindow && !run_.traceOn.load(std::memory_order_relaxed)) return {};
            if (course.Reached(m)) {
                targetReached_ = true;
                return {};
            }
        }
        if (budget != 0 && taken >= budget) return {0, false};
        if (!first && !course.passing && pace == Pace::Batches) {
            const uint64_t left = budget != 0 ? budget - taken : kStepsPerBatch;
            uint32_t batch;
            const ExecStatus raw = Batch(lock, executed, uint32_t(std::min<uint64_t>(left, kStepsPerBatch)), batch);
            const ExecStatus status = Filtered(raw);
            taken += batch;
            if (Passed(raw, status)) {
                --executed;  // the stop before the breakpoint executed nothing
                course.passing = true;
                continue;
            }
            if (status != 0) return {status, true};
            continue;
        }
        const bool passing = course.passing;
        course.passing = false;
        // Going through a breakpoint let go is a step of the run as any
        // other, only not held by that breakpoint.
        const Course::Step step = passing ? Course::Step{false, ST_BREAKPOINT} : course.Next(m, first);
        course.started = true;
        const ExecStatus raw = (pace == Pace::TraceWindow ? WindowTracedStep(lock, step.honour, first, executed)
                                                          : TracedStep(lock, step.honour, executed)) &
                               ~step.ignored;
        const ExecStatus status = Filtered(raw);
        ++taken;
        if (Passed(raw, status)) {
            --executed;
            course.passing = true;
            continue;
        }
        if (status != 0) return {status, true};
        course.Stepped(m);
    }
}

ExecStatus Engine::Filtered(ExecStatus status) const {
    if (!(status & kPointBits) || judge_ == nullptr) return status;
    return judge_->Judge(machine_, status);
}

ExecStatus Engine::RunUntilStop(std::unique_lock<MachineLock>& lock) {
    CallCourse course;
    uint64_t executed = 0;
    const Driven driven = Drive(lock, course, Pace::Batches, executed);
    stepsExecuted_ += executed;
    return driven.status;
}

Engine::Pace Engine::PaceFor(const Course& course) const {
    return course.Batched() && stepTracer_ == nullptr ? Pace::Batches : Pace::Steps;
}

void Engine::BeginCourse() {
    run_.stopRequested = false;
    stepsExecuted_ = 0;
    idleTicksAtStart_ = machine_.cpu.idleTicks;
    targetReached_ = false;
    CutHistoryIfChanged();
    machine_.limit = RunLimit{cycleLimit_ != 0, false, cycleLimit_};
    runStartClock_ = eClocks_.Sample(machine_.cpu.EClockTicks);
}

StopReport Engine::DriveToEnd(std::unique_lock<MachineLock>& lock, Course& course, Pace pace) {
    uint64_t executed = 0;
    const Driven driven = Drive(lock, course, pace, executed);
    stepsExecuted_ += executed;
    return EndCourse(driven.status);
}

StopReport Engine::EndCourse(ExecStatus status) {
    TakeOffWaitSlots();
    MarkHistoryEnd();
    StopReport report = TakeStopReport(machine_, status);
    report.reachedTarget = targetReached_;
    report.cycleLimit = status == 0 && machine_.limit.reached;
    report.runClocks = eClocks_.Sample(machine_.cpu.EClockTicks) - runStartClock_;
    if (judge_) judge_->Explain(report);
    machine_.limit = RunLimit{};
    return report;
}

std::optional<StopReport> Engine::Advance(Course& course, uint64_t budget) {
    if (run_.running) return std::nullopt;
    std::unique_lock<MachineLock> lock(run_.machineMutex);
    if (!course.started) BeginCourse();
    here_ = true;
    uint64_t executed = 0;
    const Driven driven = Drive(lock, course, PaceFor(course), executed, budget);
    here_ = false;
    stepsExecuted_ += executed;
    if (!driven.ended) return std::nullopt;
    return EndCourse(driven.status);
}

// Each wait slot adds 2 idle E clocks. A reset or the register window's
// RESET during the run clears the counter; the count then keeps its slots.
void Engine::TakeOffWaitSlots() {
    const uint32_t idle = machine_.cpu.idleTicks;
    if (idle < idleTicksAtStart_) return;
    const uint64_t slots = (idle - idleTicksAtStart_) / 2;
    stepsExecuted_ -= slots < stepsExecuted_ ? slots : stepsExecuted_;
}

void Engine::StartWorker(std::function<void()> body) {
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (shuttingDown_) return;
    }
    if (run_.cpuThread.joinable()) run_.cpuThread.join();  // the last worker has handed over already
    // Begun here, before the worker exists, rather than by the worker: a
    // Stop given the moment after Run must not be lost, nor may a shutdown.
    BeginCourse();  // no worker runs: the machine is ours
    runProgram_ = program_;
    run_.running = true;
    run_.cpuThread = std::thread(std::move(body));
    host_.StartTimer(EngineTimer::Refresh, kRefreshIntervalMs);
}

void Engine::Run() {
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        return;
    }
    StartWorker([this] { CpuThreadProc(); });
}

void Engine::CpuThreadProc() {
    RunCourse course;
    CourseThreadProc(course, run_.traceOn ? Pace::TraceWindow : PaceFor(course));
}

void Engine::CourseThreadProc(Course& course, Pace pace) {
    std::unique_lock<MachineLock> lock(run_.machineMutex);
    const StopReport report = DriveToEnd(lock, course, pace);
    lock.unlock();
    FinishRun(report);
}

ExecStatus Engine::WindowTracedStep(std::unique_lock<MachineLock>& lock, bool honourBreakpoints, bool first,
                                    uint64_t& executed) {
    const ExecStatus status = CountedStep(honourBreakpoints, executed);
    YieldToUi(lock);
    if (first) {
        // The first line goes through the user interface, as the window
        // has not been written by this run yet.
        if (run_.traceOn && !machine_.cpu.waitState) {
            lock.unlock();
            SendToUi([this] { WriteTraceLineOnUi(); });
            lock.lock();
        }
    } else if (!machine_.cpu.waitState) {
        WriteTraceLineFromWorker(lock);
    } else {
        HandOverTraceWhenDue(lock);  // a program waiting for an interrupt still shows its last lines
    }
    return status;
}

void Engine::FinishRun(const StopReport& report, std::function<void()> afterReport) {
    HandOverTrace();  // every line before the report
    SendToUi([this, report, afterReport = std::move(afterReport)] {
        run_.running = false;
        host_.StopTimer(EngineTimer::Refresh);
        {
            MachineGuard guard(*this);
            host_.RefreshAllWindows();
        }
        if (runProgram_ != program_) return;  // the run's program has gone
        host_.RunStopped(report);
        if (afterReport) {
            afterReport();
        } else {
            ShowStopReport(host_, report);
        }
    });
}

void Engine::WriteTraceLineFromWorker(std::unique_lock<MachineLock>& lock) {
    if (traceBatchLines_ == 0) traceBatchStart_ = std::chrono::steady_clock::now();
    traceBatch_ += FormatTraceLine(machine_);
    ++traceBatchLines_;
    HandOverTraceWhenDue(lock);
}

void Engine::HandOverTraceWhenDue(std::unique_lock<MachineLock>& lock) {
    if (traceBatchLines_ == 0) return;
    if (traceBatchLines_ < kTraceBatchLines && std::chrono::steady_clock::now() - traceBatchStart_ < kTraceBatchAge) {
        return;
    }
    lock.unlock();
    HandOverTrace();
    lock.lock();
}

void Engine::HandOverTrace() {
    if (traceBatchLines_ == 0) return;
    if (here_) {
        // No worker: the calling thread is the user interface's own.
        host_.AppendTraceLines(traceBatch_);
        traceBatch_.clear();
        traceBatchLines_ = 0;
        return;
    }
    // The window takes the whole batch in one call, in order; the worker
    // waits for it, so the run goes no faster than the window takes lines.
    SendToUi([this] { host_.AppendTraceLines(traceBatch_); });
    traceBatch_.clear();
    traceBatchLines_ = 0;
}

void Engine::WriteTraceLineOnUi() {
    std::string line;
    {
        MachineGuard guard(*this);
        line = FormatTraceLine(machine_);
    }
    host_.AppendTraceText(line);
}

void Engine::Stop() {
    run_.stopRequested = true;
    host_.StopTimer(EngineTimer::SlowMotion);
    host_.StopTimer(EngineTimer::Refresh);
}

std::optional<StopReport> Engine::SingleStep() {
    // Two drivers must never step the CPU at once.
    if (run_.running) {
        host_.StopTimer(EngineTimer::SlowMotion);
        host_.ShowMessageBox(AlreadyRunningBox());
        return std::nullopt;
    }
    StopReport report;
    bool traceLine;
    {
        MachineGuard guard(*this);
        traceLine = host_.TraceWindowExists() && !machine_.cpu.waitState;
    }
    if (traceLine) WriteTraceLineOnUi();
    uint32_t pauses;
    {
        MachineGuard guard(*this);
        CutHistoryIfChanged();
        // The breakpoint the step fetched is no point reached: only what
        // else the step raised is judged.
        const ExecStatus raw = Step(false);
        report = TakeStopReport(machine_, Filtered(raw & ~ST_BREAKPOINT) | (raw & ST_BREAKPOINT));
        if (judge_) judge_->Explain(report);
        MarkHistoryEnd();
        pauses = machine_.bellPauses;
        machine_.bellPauses = 0;
    }
    if (pauses != 0) std::this_thread::sleep_for(kBellPause * pauses);
    if (report.status != 0) host_.StopTimer(EngineTimer::SlowMotion);
    {
        MachineGuard guard(*this);
        host_.RefreshAllWindows();
    }
    // A single step is never held up by the breakpoint it starts on.
    report.status &= ~ST_BREAKPOINT;
    ShowStopReport(host_, report);
    return report;
}

void Engine::SlowMotion() {
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        return;
    }
    host_.StartTimer(EngineTimer::SlowMotion, kSlowMotionIntervalMs);
}

void Engine::RefreshTick() {
    MachineGuard guard(*this);
    EClocks();
    host_.RefreshAllWindows();
}

EClockCount Engine::EClocks() {
    const CpuState& cpu = machine().cpu;
    return {eClocks_.Sample(cpu.EClockTicks), idleClocks_.Sample(cpu.idleTicks)};
}

void Engine::RestartEClockCount() {
    const CpuState& cpu = machine().cpu;
    eClocks_.Restart(cpu.EClockTicks);
    idleClocks_.Restart(cpu.idleTicks);
}

void Engine::ResetSequence() {
    Stop();
    {
        MachineGuard guard(*this);
        ResetMachine(machine_);
        history_.Clear();
        RestartEClockCount();
        host_.RefreshAllWindows();
    }
}

Engine::CallStart Engine::CallSubroutine(uint16_t address) {
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        return CallStart::AlreadyRunning;
    }
    bool stackInRam;
    {
        MachineGuard guard(*this);
        stackInRam = CallStackInRam(machine_);
    }
    // Pushing the return address anyway would write it wherever SP points:
    // right after a load SP is $0000, and the push would overwrite the low
    // byte of the program's own reset vector at $FFFF.
    if (!stackInRam) {
        host_.ShowMessageBox({"Stack out of RAM Area", "Error", BoxIcon::Error});
        return CallStart::StackOutOfRam;
    }
    CallTrap trap;
    {
        MachineGuard guard(*this);
        trap = EnterCall(machine_, address);
    }
    StartWorker([this, trap] { CallThreadProc(trap); });
    return CallStart::Started;
}

void Engine::CallThreadProc(const CallTrap& trap) {
    StopReport report;
    {
        std::unique_lock<MachineLock> lock(run_.machineMutex);
        CallCourse course;
        // Taken before PC is put back: like any change from outside the
        // program, that ends the recording, and a call is not gone back into.
        report = DriveToEnd(lock, course, PaceFor(course));
        machine_.cpu.PC = trap.savedPc;
        // Given back here, with the machine still held, so that nothing
        // taken from the machine after the call (a load, a recall) sees it.
        RemoveCallTrap(machine_, trap);
    }
    FinishRun(report, [this, report] {
        // The return trap at $0000 is the normal end of the call.
        if (!CallReturned(report)) ShowStopReport(host_, report);
    });
}
