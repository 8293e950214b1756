// The debugger every front end drives: the runner, the desktop program, the
// debug adapter and the test suites. It owns the engine and what a debugging
// session holds besides the machine: the point table, the cycle limit, the
// step operations and going back, and the session's state. Every stop is
// decided in the engine's one loop (run/course.h); a front end is a parser
// and a printer over this object.
//
// Work posted for the user-interface thread belongs to the program it was
// posted for: a task that runs after the debugger has gone, or after a new
// program took the old one's place, does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/machine.h"
#include "run/course.h"
#include "run/engine.h"
#include "run/evaluate.h"
#include "run/point_table.h"
#include "run/stop_report.h"

enum class DebuggerState : uint8_t {
    Idle,      // nothing has run since the program came (load, reset, recall)
    Running,   // a run or a call goes on the worker
    Stepping,  // a step operation goes on the worker, or a course on the calling thread
    Paused,    // stopped after running or stepping
    Gone,      // shut down: nothing more runs
};

class Debugger final : private EngineHost {
public:
    // host is the front end's; every call the engine makes of it passes
    // through here.
    Debugger(Machine& machine, EngineHost& host, SyncEvent& syncEvent);
    // Takes over the points a front end set before the session began.
    Debugger(Machine& machine, EngineHost& host, SyncEvent& syncEvent, PointTable points);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    Engine& engine() { return engine_; }
    // With the machine held (a MachineGuard on the engine).
    PointTable& points() { return points_; }
    DebuggerState State() const { return state_.load(); }
    // A run, a call or a step operation goes on.
    bool Busy() const {
        const DebuggerState state = State();
        return state == DebuggerState::Running || state == DebuggerState::Stepping;
    }

    // Commands, from the user-interface thread. Each refuses with the
    // engine's box while the CPU runs.
    void Run();
    void Stop() { engine_.Stop(); }
    std::optional<StopReport> StepInto();
    bool StepOver();
    bool StepOut();
    bool RunTo(uint16_t address);
    Engine::CallStart Call(uint16_t address);
    Engine::GoneBack StepBack(uint64_t count = 1);
    Engine::GoneBack ReverseRun();
    void SetCycleLimit(uint64_t eClocks) { engine_.SetCycleLimit(eClocks); }

    // An expression as a debugger's user types it (run/evaluate.h), read
    // with the machine held and never disturbing it; names may be null.
    Evaluation Evaluate(std::string_view text, const DebugInfo* names);

    // Driven from the calling thread, with no worker (a suite's case, a page
    // with no threads): at most budget steps of the course, 0 for all; the
    // report once it has ended, nothing while it goes on.
    std::optional<StopReport> Advance(Course& course, uint64_t budget = 0);

    // A new program takes the place of the old one (a load, a recall, a new
    // launch): what was posted for the old one is dropped, the points follow
    // the attribute bits the machine now has, and the state is Idle. From
    // the user-interface thread, with no run going and the machine not held.
    void NewProgram();

    // A task for the user-interface thread that runs only if this debugger
    // and its program are still there when it comes up.
    void Post(std::function<void()> task);

    // Stops the worker and waits for it; nothing runs after it. Safe to
    // call more than once.
    void Shutdown();

private:
    // EngineHost: the front end's, with posted work tied to this session.
    void ShowMessageBox(const MessageBoxText& box) override { host_.ShowMessageBox(box); }
    void PostToUi(std::function<void()> task) override;
    void StartTimer(EngineTimer timer, int intervalMs) override { host_.StartTimer(timer, intervalMs); }
    void StopTimer(EngineTimer timer) override { host_.StopTimer(timer); }
    void RefreshAllWindows() override { host_.RefreshAllWindows(); }
    bool TraceWindowExists() override { return host_.TraceWindowExists(); }
    void AppendTraceText(const std::string& line) override { host_.AppendTraceText(line); }
    void AppendTraceLines(std::string_view lines) override { host_.AppendTraceLines(lines); }
    void RunStopped(const StopReport& report) override;

    // The state a command that started leaves, and Paused after one that
    // ran on the calling thread.
    bool Started(bool started, DebuggerState state);

    // What posted work checks before it runs: this session, and its program.
    struct Liveness {
        bool alive = true;
        uint64_t program = 0;
    };

    EngineHost& host_;
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
    std::atomic<DebuggerState> state_{DebuggerState::Idle};
    PointTable points_;
    Engine engine_;  // last: its worker uses everything above
};
