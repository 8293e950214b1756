// Step over, step out, run to an address, one instruction and one source
// line: courses that end at a place in
// the program as well as wherever a run ends (a status, the cycle limit, a
// Stop). They share the run's first-step rule: the instruction they start on
// runs even when it holds a breakpoint, since the user started there on
// purpose.
#include "core/checked_access.h"
#include "debuginfo/debug_info.h"
#include "run/engine.h"

namespace {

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

// Step over: one instruction, but a JSR or BSR (or an interrupt taken
// meanwhile, SWI or WAI) runs until it has returned. An interrupt taken
// instead of the instruction is run through to its RTI, and then the
// instruction itself is stepped over; a program that is interrupted at every
// instruction still ends at a Stop.
class StepOverCourse final : public Course {
public:
    Step Next(const Machine& m, bool) override {
        if (phase_ != Phase::Instruction) return {};
        pc0_ = m.cpu.PC;
        sp0_ = m.cpu.SP;
        waiting_ = m.cpu.waitState != 0;
        call_ = !waiting_ && IsCall(m.memory, pc0_);
        // The instruction stepped over is reported as a single step is: not
        // held by its own breakpoint, stopped by what it does.
        return {false, ST_BREAKPOINT};
    }
    void Stepped(const Machine& m) override {
        if (phase_ != Phase::Instruction) return;
        const bool entered = uint16_t(sp0_ - m.cpu.SP) == kInterruptFrame;
        interrupted_ = entered && StackedPc(m) == pc0_ && m.memory.data[pc0_] != 0x00;
        if (waiting_) {
            phase_ = Phase::Handler;  // WAI stacked the frame already: the handler's RTI takes it
        } else {
            phase_ = call_ || entered ? Phase::Inside : Phase::Done;
        }
    }
    bool Reached(const Machine& m) override {
        switch (phase_) {
            case Phase::Instruction: return false;
            case Phase::Done: return true;
            case Phase::Handler: return !m.cpu.waitState && m.cpu.SP == uint16_t(sp0_ + kInterruptFrame);
            case Phase::Inside:
                if (m.cpu.waitState || int(m.cpu.SP) < int(sp0_)) return false;
                if (!interrupted_) return true;
                phase_ = Phase::Instruction;  // back from the interrupt: now the instruction itself
                return false;
        }
        return false;
    }

private:
    enum class Phase { Instruction, Inside, Handler, Done };
    Phase phase_ = Phase::Instruction;
    uint16_t pc0_ = 0;
    uint16_t sp0_ = 0;
    bool waiting_ = false;
    bool call_ = false;
    bool interrupted_ = false;
};

// Step out: until a return takes the stack above where it was, which leaves
// the current subroutine; nested calls return below that. An interrupt taken
// at the RTS leaves SP lower, not higher.
class StepOutCourse final : public Course {
public:
    Step Next(const Machine& m, bool first) override {
        if (first) sp0_ = m.cpu.SP;
        returning_ = !m.cpu.waitState && IsReturn(m.memory.data[m.cpu.PC]);
        return Course::Next(m, first);
    }
    void Stepped(const Machine& m) override { left_ = returning_ && int(m.cpu.SP) > int(sp0_); }
    bool Reached(const Machine&) override { return left_; }

private:
    uint16_t sp0_ = 0;
    bool returning_ = false;
    bool left_ = false;
};

// Run to: until PC is the address, the first instruction run wherever it
// stands.
class RunToCourse final : public Course {
public:
    explicit RunToCourse(uint16_t address) : address_(address) {}
    bool Reached(const Machine& m) override { return m.cpu.PC == address_ && !m.cpu.waitState; }

private:
    uint16_t address_;
};

class InstructionCourse final : public Course {
public:
    bool Reached(const Machine&) override { return true; }
};

class LineCourse final : public Course {
public:
    LineCourse(const DebugInfo* names, bool over) : names_(names), over_(over) {}

    Step Next(const Machine& m, bool first) override {
        if (first && names_ != nullptr) from_ = names_->LineAt(m.cpu.PC);
        const bool fresh = inner_ == nullptr;
        if (fresh) inner_ = over_ ? MakeStepOverCourse() : std::make_unique<InstructionCourse>();
        Step step = inner_->Next(m, !inner_->started);
        inner_->started = true;
        if (fresh && !first) step = Step{};
        return step;
    }
    bool Reached(const Machine& m) override {
        if (!inner_->Reached(m)) return false;
        inner_.reset();
        return LeftLine(m);
    }
    void Stepped(const Machine& m) override { inner_->Stepped(m); }

private:
    bool LeftLine(const Machine& m) const {
        if (!from_ || names_ == nullptr) return true;
        const std::optional<SourcePosition> now = names_->LineAt(m.cpu.PC);
        return !now || now->file != from_->file || now->line != from_->line;
    }

    const DebugInfo* names_;
    bool over_;
    std::optional<SourcePosition> from_;
    std::unique_ptr<Course> inner_;
};

}  // namespace

std::unique_ptr<Course> MakeStepOverCourse() { return std::make_unique<StepOverCourse>(); }
std::unique_ptr<Course> MakeInstructionCourse() { return std::make_unique<InstructionCourse>(); }
std::unique_ptr<Course> MakeLineCourse(const DebugInfo* names, bool over) {
    return std::make_unique<LineCourse>(names, over);
}
std::unique_ptr<Course> MakeStepOutCourse() { return std::make_unique<StepOutCourse>(); }
std::unique_ptr<Course> MakeRunToCourse(uint16_t address) { return std::make_unique<RunToCourse>(address); }

bool Engine::StartStepOperation(std::unique_ptr<Course> course) {
    if (run_.running) {
        host_.ShowMessageBox(AlreadyRunningBox());
        return false;
    }
    std::shared_ptr<Course> shared = std::move(course);
    StartWorker([this, shared] { CourseThreadProc(*shared, Pace::Steps); });
    return true;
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
    SyncWhenDue(lock);
    return status;
}

bool Engine::StepOver() { return StartStepOperation(MakeStepOverCourse()); }

bool Engine::StepOut() { return StartStepOperation(MakeStepOutCourse()); }

bool Engine::RunTo(uint16_t address) { return StartStepOperation(MakeRunToCourse(address)); }
