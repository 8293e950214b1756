// Step over, step out and run to an address: runs on the worker that end at
// a place in the program as well as wherever a run ends (a status, a Stop).
// They share the run's first-step rule: the instruction they start on runs
// even when it holds a breakpoint, since the user started there on purpose.
#include "core/checked_access.h"
#include "run/engine.h"

namespace {

constexpr ExecStatus kPointBits = ST_BREAKPOINT | ST_WATCHPOINT;
// An interrupt entry, SWI and WAI stack the nine bytes of the registers.
constexpr uint16_t kInterruptFrame = 9;

bool IsCall(const MemoryImage& memory, uint16_t pc) {
    const uint8_t op = memory.data[pc];
    if (op == 0x8D || op == 0x9D || op == 0xAD || op == 0xBD) return true;  // BSR, JSR dd / ff,X / hhll
    return op == 0x18 && memory.data[uint16_t(pc + 1)] == 0xAD;             // JSR ff,Y
}

bool IsReturn(uint8_t op) { return op == 0x39 || op == 0x3B; }  // RTS, RTI

uint16_t StackedPc(const Machine& m) {
    const uint16_t at = uint16_t(m.cpu.SP + 8);
    return uint16_t(m.memory.data[at] << 8 | m.memory.data[uint16_t(at + 1)]);
}

}  // namespace

bool Engine::StartStepOperation(std::function<ExecStatus(std::unique_lock<MachineLock>&, uint64_t&)> body) {
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        return false;
    }
    StartWorker([this, body = std::move(body)] {
        std::unique_lock<MachineLock> lock(run_.machineMutex);
        uint64_t executed = 0;
        targetReached_ = false;
        const ExecStatus status = body(lock, executed);
        stepsExecuted_ += executed;
        TakeOffWaitSlots();
        MarkHistoryEnd();
        StopReport report = TakeStopReport(machine_, status);
        report.reachedTarget = targetReached_;
        lock.unlock();
        FinishRun(report);
    });
    return true;
}

ExecStatus Engine::StepUntil(std::unique_lock<MachineLock>& lock, uint64_t& executed,
                             const std::function<bool(const Machine&)>& reached) {
    for (;;) {
        if (reached(machine_)) {
            targetReached_ = true;
            return 0;
        }
        if (run_.stopRequested.load(std::memory_order_relaxed)) return 0;
        const ExecStatus status = TracedStep(lock, true, executed);
        if (status != 0) return status;
    }
}

ExecStatus Engine::TracedStep(std::unique_lock<MachineLock>& lock, bool honourBreakpoints, uint64_t& executed) {
    if (stepTracer_) stepTracer_->BeforeStep(machine_);
    const ExecStatus status = CountedStep(honourBreakpoints, executed);
    if (stepTracer_) stepTracer_->AfterStep(machine_, status);
    // A breakpoint stop executed nothing, so there is no line to write.
    if (run_.traceOn.load(std::memory_order_relaxed) && status != ST_BREAKPOINT && !machine_.cpu.waitState) {
        WriteTraceLineFromWorker(lock);
    } else {
        HandOverTraceWhenDue(lock);
    }
    YieldToUi(lock);
    if (machine_.sync.syncDue && machine_.hardware.EClock.load(std::memory_order_relaxed) != 0) {
        machine_.sync.syncDue = false;
        lock.unlock();
        syncEvent_.Wait(kSyncTimeout);
        lock.lock();
    }
    return status;
}

bool Engine::StepOver() {
    return StartStepOperation([this](std::unique_lock<MachineLock>& lock, uint64_t& executed) -> ExecStatus {
        const Machine& m = machine_;
        // An interrupt taken instead of the instruction is run through to its
        // RTI, and then the instruction itself is stepped over; a program
        // that is interrupted at every instruction still ends at a Stop.
        for (;;) {
            const uint16_t pc0 = m.cpu.PC;
            const uint16_t sp0 = m.cpu.SP;
            const bool waiting = m.cpu.waitState != 0;
            const bool call = !waiting && IsCall(m.memory, pc0);
            // The instruction stepped over is reported as a single step is:
            // not held by its own breakpoint, stopped by what it does.
            const ExecStatus status = TracedStep(lock, false, executed) & ~ST_BREAKPOINT;
            if (status != 0) return status;
            if (run_.stopRequested.load(std::memory_order_relaxed)) return 0;
            const bool entered = uint16_t(sp0 - m.cpu.SP) == kInterruptFrame;
            const bool interrupted = entered && StackedPc(m) == pc0 && m.memory.data[pc0] != 0x00;
            if (waiting) {
                // WAI stacked the frame already: the handler's RTI takes it.
                const uint16_t target = uint16_t(sp0 + kInterruptFrame);
                return StepUntil(lock, executed,
                                 [target](const Machine& mm) { return !mm.cpu.waitState && mm.cpu.SP == target; });
            }
            if (!call && !entered) {
                targetReached_ = true;
                return 0;
            }
            const ExecStatus inner = StepUntil(
                lock, executed, [sp0](const Machine& mm) { return !mm.cpu.waitState && int(mm.cpu.SP) >= int(sp0); });
            if (inner != 0 || !targetReached_ || !interrupted) return inner;
            targetReached_ = false;
        }
    });
}

bool Engine::StepOut() {
    return StartStepOperation([this](std::unique_lock<MachineLock>& lock, uint64_t& executed) -> ExecStatus {
        const Machine& m = machine_;
        const uint16_t sp0 = m.cpu.SP;
        for (bool first = true;; first = false) {
            if (run_.stopRequested.load(std::memory_order_relaxed)) return 0;
            const uint16_t pc = m.cpu.PC;
            const bool returning = !m.cpu.waitState && IsReturn(m.memory.data[pc]);
            const ExecStatus status = TracedStep(lock, !first, executed);
            if ((status & ~(first ? kPointBits : 0)) != 0) return status;
            // A return that took the stack above where it was when we began
            // left the current subroutine; nested calls return below that.
            // An interrupt taken at the RTS leaves SP lower, not higher.
            if (returning && int(m.cpu.SP) > int(sp0)) {
                targetReached_ = true;
                return 0;
            }
        }
    });
}

bool Engine::RunTo(uint16_t address) {
    return StartStepOperation([this, address](std::unique_lock<MachineLock>& lock, uint64_t& executed) -> ExecStatus {
        const ExecStatus status = TracedStep(lock, false, executed);
        if ((status & ~kPointBits) != 0) return status;
        return StepUntil(lock, executed,
                         [address](const Machine& mm) { return mm.cpu.PC == address && !mm.cpu.waitState; });
    });
}

ExecStatus Engine::RunStepByStep(std::unique_lock<MachineLock>& lock, uint64_t& executed) {
    // As a run: a breakpoint or watchpoint raised by the first instruction
    // alone does not end it.
    ExecStatus status = TracedStep(lock, false, executed);
    if ((status & ~kPointBits) != 0) return status;
    for (;;) {
        if (run_.stopRequested.load(std::memory_order_relaxed)) return 0;
        status = TracedStep(lock, true, executed);
        if (status != 0) return status;
    }
}
