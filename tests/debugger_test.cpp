// The debugger every front end drives: a course run from the calling thread
// in budgets of steps, as a page with no threads runs it, ends where one run
// ends; the session's state; and work posted for a program that has gone.
#include "run/debugger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/headless_host.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

// The runner's host, which also counts the run ends it is told of.
class CountingHost final : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    void PostToUi(std::function<void()> task) override { queue_.PostToUi(std::move(task)); }
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
    void RunStopped(const StopReport& report) override { stops.push_back(report); }
    void Pump() { queue_.Pump(10ms); }

    std::vector<MessageBoxText> boxes;
    std::vector<StopReport> stops;

private:
    HeadlessHost queue_;
};

std::unique_ptr<Machine> Loaded(const char* program, uint32_t copRate = 0) {
    auto m = std::make_unique<Machine>();
    m->hardware.COPrate = copRate;
    PowerOn(*m, MemoryConfig{});
    test_support::RecordingHost host;
    EXPECT_TRUE(LoadS19File(*m, host, std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + program + ".s19"));
    ResetMachine(*m);
    return m;
}

struct Budgeted {
    StopReport report;
    uint64_t calls = 0;
    uint64_t steps = 0;
    SnapshotBytes machine;
};

Budgeted AdvanceInBudgets(const char* program, uint32_t copRate, uint64_t cycleLimit, uint64_t budget) {
    const std::unique_ptr<Machine> m = Loaded(program, copRate);
    CountingHost host;
    SyncEvent sync;
    Budgeted out;
    {
        Debugger debugger(*m, host, sync);
        debugger.SetCycleLimit(cycleLimit);
        RunCourse course;
        std::optional<StopReport> report;
        while (!(report = debugger.Advance(course, budget))) {
            ++out.calls;
            EXPECT_EQ(debugger.State(), DebuggerState::Stepping);
        }
        EXPECT_EQ(debugger.State(), DebuggerState::Paused);
        out.report = *report;
        out.steps = debugger.engine().StepsExecuted();
    }
    EXPECT_TRUE(host.stops.empty());  // nothing is told: the caller has the report
    out.machine = CaptureSnapshot(*m);
    return out;
}

TEST(DebuggerTest, ACourseInBudgetsOfStepsEndsWhereOneRunEnds) {
    struct Case {
        const char* program;
        uint32_t copRate;
        uint64_t cycleLimit;
    };
    for (const Case& c :
         {Case{"spin", 0, 1'000'000}, Case{"timer_mix", 30'000, 2'000'000}, Case{"timer_mix", 30'000, 0}}) {
        SCOPED_TRACE(c.program + std::string(" ") + std::to_string(c.cycleLimit));
        const Budgeted whole = AdvanceInBudgets(c.program, c.copRate, c.cycleLimit, 0);
        const Budgeted pieces = AdvanceInBudgets(c.program, c.copRate, c.cycleLimit, 777);
        EXPECT_EQ(whole.calls, 0u);
        EXPECT_GT(pieces.calls, 100u);
        EXPECT_EQ(pieces.report, whole.report);
        EXPECT_EQ(whole.report.cycleLimit, c.cycleLimit != 0);
        EXPECT_EQ(pieces.steps, whole.steps);
        EXPECT_TRUE(pieces.machine == whole.machine);
    }
}

TEST(DebuggerTest, SaysWhatTheSessionIsDoing) {
    const std::unique_ptr<Machine> m = Loaded("spin");
    CountingHost host;
    SyncEvent sync;
    Debugger debugger(*m, host, sync);
    EXPECT_EQ(debugger.State(), DebuggerState::Idle);
    debugger.Run();
    EXPECT_EQ(debugger.State(), DebuggerState::Running);
    debugger.Run();  // refused, with the box: still the one run
    EXPECT_EQ(host.boxes.size(), 1u);
    debugger.Stop();
    while (debugger.State() == DebuggerState::Running) host.Pump();
    EXPECT_EQ(debugger.State(), DebuggerState::Paused);
    ASSERT_EQ(host.stops.size(), 1u);
    EXPECT_TRUE(debugger.RunTo(0x8003));
    EXPECT_EQ(debugger.State(), DebuggerState::Stepping);
    while (debugger.State() == DebuggerState::Stepping) host.Pump();
    ASSERT_EQ(host.stops.size(), 2u);
    EXPECT_TRUE(host.stops.back().reachedTarget);
    debugger.NewProgram();
    EXPECT_EQ(debugger.State(), DebuggerState::Idle);
    debugger.Shutdown();
    EXPECT_EQ(debugger.State(), DebuggerState::Gone);
}

// A load or a recall while a run's end is still on its way: that end, and
// whatever the front end posted for the old program, are not told about the
// new one. A debugger that has gone runs nothing that was posted for it.
TEST(DebuggerTest, WorkPostedForAProgramThatHasGoneDoesNothing) {
    const std::unique_ptr<Machine> m = Loaded("spin");
    CountingHost host;
    SyncEvent sync;
    int ran = 0;
    {
        Debugger debugger(*m, host, sync);
        debugger.Post([&ran] { ++ran; });
        host.Pump();
        EXPECT_EQ(ran, 1);

        debugger.SetCycleLimit(50'000'000);
        EXPECT_TRUE(debugger.StepOut());  // spin never returns: only Stop or the limit end it
        debugger.Post([&ran] { ++ran; });
        debugger.Stop();
        debugger.NewProgram();
        while (debugger.engine().IsRunning()) host.Pump();
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(host.stops.empty());
        EXPECT_TRUE(host.boxes.empty());

        debugger.Post([&ran] { ++ran; });
    }
    host.Pump();
    EXPECT_EQ(ran, 1);
}

// A snapshot keeps the points as bits of its attributes; a recall gives
// the table points there again.
TEST(DebuggerTest, ARecalledSnapshotBringsItsPoints) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir / "points.hc11";
    test_support::RecordingHost boxes;
    {
        const std::unique_ptr<Machine> m = Loaded("spin");
        PointTable points(*m);
        ASSERT_TRUE(points.Add(PointKind::Breakpoint, 0x8003, "loop", boxes));
        ASSERT_TRUE(points.Add(PointKind::Watchpoint, 0x2000, "", boxes));
        ASSERT_TRUE(SaveState(*m, file, boxes));
    }
    const std::unique_ptr<Machine> m = Loaded("spin");
    CountingHost host;
    SyncEvent sync;
    Debugger debugger(*m, host, sync);
    {
        MachineGuard guard(debugger.engine());
        ASSERT_TRUE(RecallState(*m, file, boxes));
    }
    debugger.NewProgram();
    MachineGuard guard(debugger.engine());
    EXPECT_EQ(debugger.points().List(PointKind::Breakpoint), std::vector<std::string>{"8003"});
    EXPECT_EQ(debugger.points().List(PointKind::Watchpoint), std::vector<std::string>{"2000"});
}

}  // namespace

namespace {

// The session's evaluator looks through Peek: an I/O register shows its
// value, and evaluating takes nothing from the machine.
TEST(DebuggerTest, EvaluatesWithoutTouchingTheMachine) {
    const std::unique_ptr<Machine> m = Loaded("spin");
    CountingHost host;
    SyncEvent sync;
    Debugger debugger(*m, host, sync);
    SnapshotBytes before;
    {
        MachineGuard guard(debugger.engine());
        before = CaptureSnapshot(*m);
    }
    EXPECT_EQ(debugger.Evaluate("pc", nullptr).value, std::optional<uint32_t>(0x8000));
    EXPECT_TRUE(debugger.Evaluate("[102e]", nullptr).error.empty());  // SCSR, read without its side effects
    EXPECT_FALSE(debugger.Evaluate("[[", nullptr).error.empty());
    MachineGuard guard(debugger.engine());
    EXPECT_TRUE(CaptureSnapshot(*m) == before);
}

}  // namespace

namespace {

// A watchpoint stops for the accesses it asks for: engine_loop.s clears its
// counter at $2000 (a write), increments it (a read and a write) and reads
// it in sub; $2001 is only ever written.
TEST(DebuggerTest, AWatchpointStopsOnlyForItsKindOfAccess) {
    struct Case {
        uint16_t address;
        uint8_t access;
        uint16_t stopsAfter;  // the PC after the instruction that stopped it; 0: the cycle limit
    };
    for (const Case& c :
         {Case{0x2000, kWatchWrite, 0x8006}, Case{0x2000, kWatchRead, 0x8009}, Case{0x2000, kWatchAnyAccess, 0x8006},
          Case{0x2001, kWatchRead, 0}, Case{0x2001, kWatchWrite, 0x8014}}) {
        SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.access));
        const std::unique_ptr<Machine> m = Loaded("engine_loop");
        CountingHost host;
        SyncEvent sync;
        Debugger debugger(*m, host, sync);
        {
            MachineGuard guard(debugger.engine());
            ASSERT_TRUE(debugger.points().Add(PointKind::Watchpoint, c.address, "", host, c.access));
        }
        debugger.SetCycleLimit(10'000);
        RunCourse course;
        const std::optional<StopReport> report = debugger.Advance(course);
        ASSERT_TRUE(report);
        if (c.stopsAfter == 0) {
            EXPECT_TRUE(report->cycleLimit);
            continue;
        }
        EXPECT_EQ(report->status, ST_WATCHPOINT);
        EXPECT_EQ(report->address, c.address);
        EXPECT_EQ(m->cpu.PC, c.stopsAfter);
    }
}

// points_loop: loop at $8007, X from $2000 and A from 0 going up a pass, a
// STOP after 32 passes. The points are judged where they are reached, on
// the worker as on the calling thread, in budgets or not.
struct PointRun {
    StopReport report;
    uint64_t steps = 0;
    uint16_t x = 0;
    std::vector<std::string> log;
    bool pointLeft = false;
};

PointRun RunWithPoint(const PointSettings& settings, uint64_t budget, bool worker) {
    const std::unique_ptr<Machine> m = Loaded("points_loop");
    CountingHost host;
    SyncEvent sync;
    PointRun out;
    Debugger debugger(*m, host, sync);
    int id = 0;
    {
        MachineGuard guard(debugger.engine());
        std::string refusal;
        id =
            debugger.points().Add(PointKind::Breakpoint, 0x8007, "loop", settings, nullptr, host, &refusal).value_or(0);
        EXPECT_EQ(refusal, "");
        debugger.points().SetLogSink(
            [&out](const DebugPoint&, const std::string& message) { out.log.push_back(message); });
    }
    if (worker) {
        debugger.Run();
        while (host.stops.empty()) host.Pump();
        out.report = host.stops.front();
    } else {
        RunCourse course;
        std::optional<StopReport> report;
        while (!(report = debugger.Advance(course, budget))) {
        }
        out.report = *report;
    }
    MachineGuard guard(debugger.engine());
    out.steps = debugger.engine().StepsExecuted();
    out.x = m->cpu.X;
    out.pointLeft = debugger.points().Find(id) != nullptr;
    if (out.report.status & ST_BREAKPOINT) {
        EXPECT_EQ(out.report.pointId, id);
    }
    return out;
}

TEST(DebuggerTest, PointsThatThinkStopWhereTheyShouldOnEveryDriver) {
    const struct {
        const char* name;
        PointSettings settings;
        ExecStatus status;
        uint16_t x;
        uint64_t steps;  // three to the loop, five a pass, one for the stop before a breakpoint
        size_t logLines;
        bool pointLeft;
    } cases[] = {
        {"condition", {"X == 2010", "", "", false}, ST_BREAKPOINT, 0x2010, 3 + 16 * 5 + 1, 0, true},
        {"hits", {"", "% 4", "", false}, ST_BREAKPOINT, 0x2003, 3 + 3 * 5 + 1, 0, true},
        {"temporary", {"A == 2", "", "", true}, ST_BREAKPOINT, 0x2002, 3 + 2 * 5 + 1, 0, false},
        {"logpoint", {"", "", "A={A}", false}, ST_STOP, 0x2020, 3 + 32 * 5 + 1, 32, true},
        {"unevaluable", {"1 / (X - 2001)", "", "", false}, ST_BREAKPOINT, 0x2001, 3 + 1 * 5 + 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PointRun whole = RunWithPoint(c.settings, 0, false);
        EXPECT_EQ(whole.report.status, c.status);
        EXPECT_EQ(whole.x, c.x);
        EXPECT_EQ(whole.steps, c.steps);
        EXPECT_EQ(whole.log.size(), c.logLines);
        EXPECT_EQ(whole.pointLeft, c.pointLeft);
        for (const PointRun& other : {RunWithPoint(c.settings, 3, false), RunWithPoint(c.settings, 0, true)}) {
            EXPECT_EQ(other.report, whole.report);
            EXPECT_EQ(other.steps, whole.steps);
            EXPECT_EQ(other.log, whole.log);
        }
    }
    const PointRun logged = RunWithPoint({"", "", "A={A}", false}, 0, false);
    EXPECT_EQ(logged.log.front(), "A=$00");
    EXPECT_EQ(logged.log.back(), "A=$1f");
    EXPECT_EQ(RunWithPoint({"1 / (X - 2001)", "", "", false}, 0, false).report.pointError,
              "breakpoint 1 at loop: condition could not be evaluated: division by zero");
}

}  // namespace
