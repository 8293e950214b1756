#include "run/debugger.h"

#include <utility>

Debugger::Debugger(Machine& machine, EngineHost& host, SyncEvent& syncEvent)
    : Debugger(machine, host, syncEvent, PointTable(machine)) {}

Debugger::Debugger(Machine& machine, EngineHost& host, SyncEvent& syncEvent, PointTable points)
    : host_(host), points_(std::move(points)), engine_(machine, *this, syncEvent) {
    engine_.SetPointJudge(&points_);
}

Debugger::~Debugger() { Shutdown(); }

void Debugger::Shutdown() {
    liveness_->alive = false;
    engine_.Shutdown();
    state_ = DebuggerState::Gone;
}

void Debugger::PostToUi(std::function<void()> task) {
    // The engine's own hand-overs: a blocking one that finds the session
    // gone has been abandoned by the shutdown, and its worker let go.
    host_.PostToUi([weak = std::weak_ptr<Liveness>(liveness_), task = std::move(task)] {
        const std::shared_ptr<Liveness> liveness = weak.lock();
        if (liveness && liveness->alive) task();
    });
}

void Debugger::Post(std::function<void()> task) {
    host_.PostToUi([weak = std::weak_ptr<Liveness>(liveness_), program = liveness_->program, task = std::move(task)] {
        const std::shared_ptr<Liveness> liveness = weak.lock();
        if (liveness && liveness->alive && liveness->program == program) task();
    });
}

void Debugger::RunStopped(const StopReport& report) {
    if (state_ != DebuggerState::Gone) state_ = DebuggerState::Paused;
    host_.RunStopped(report);
}

bool Debugger::Started(bool started, DebuggerState state) {
    if (started && state_ != DebuggerState::Gone) state_ = state;
    return started;
}

void Debugger::Run() {
    const bool running = engine_.IsRunning();
    engine_.Run();
    Started(!running && engine_.IsRunning(), DebuggerState::Running);
}

std::optional<StopReport> Debugger::StepInto() {
    std::optional<StopReport> report = engine_.SingleStep();
    Started(report.has_value(), DebuggerState::Paused);
    return report;
}

bool Debugger::StepOver() { return Started(engine_.StepOver(), DebuggerState::Stepping); }

bool Debugger::StepOut() { return Started(engine_.StepOut(), DebuggerState::Stepping); }

bool Debugger::RunTo(uint16_t address) { return Started(engine_.RunTo(address), DebuggerState::Stepping); }

Engine::CallStart Debugger::Call(uint16_t address) {
    const Engine::CallStart start = engine_.CallSubroutine(address);
    Started(start == Engine::CallStart::Started, DebuggerState::Running);
    return start;
}

Engine::GoneBack Debugger::StepBack(uint64_t count) {
    const Engine::GoneBack gone = engine_.StepBack(count);
    Started(gone.stop != Engine::BackStop::Running, DebuggerState::Paused);
    return gone;
}

Engine::GoneBack Debugger::ReverseRun() {
    const Engine::GoneBack gone = engine_.ReverseRun();
    Started(gone.stop != Engine::BackStop::Running, DebuggerState::Paused);
    return gone;
}

std::optional<StopReport> Debugger::Advance(Course& course, uint64_t budget) {
    if (state_ == DebuggerState::Gone) return std::nullopt;
    state_ = DebuggerState::Stepping;
    std::optional<StopReport> report = engine_.Advance(course, budget);
    if (report) state_ = DebuggerState::Paused;
    return report;
}

void Debugger::NewProgram() {
    ++liveness_->program;
    engine_.NewProgram();
    {
        MachineGuard guard(engine_);
        points_.Adopt();
        points_.ResetHits();
    }
    if (state_ != DebuggerState::Gone) state_ = DebuggerState::Idle;
}

Evaluation Debugger::Evaluate(std::string_view text, const DebugInfo* names) {
    MachineGuard guard(engine_);
    return ::Evaluate(engine_.machine(), names, text);
}
