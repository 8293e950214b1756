// Run control: the worker that runs the program, single steps, slow motion,
// Stop, real-time pacing and the hand-over of the final status to the user
// interface. Plain C++: the desktop program and the runner supply the host.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/cpu.h"
#include "core/history.h"
#include "core/machine.h"
#include "run/course.h"
#include "run/machine_lock.h"
#include "run/message_host.h"
#include "run/point_table.h"
#include "run/stop_report.h"
#include "run/wide_counter.h"

// The frame's timers.
enum class EngineTimer { SlowMotion = 1, Refresh = 2 };
inline constexpr int kSlowMotionIntervalMs = 100;
inline constexpr int kRefreshIntervalMs = 100;
inline constexpr int kSyncTickMs = 50;
inline constexpr std::chrono::milliseconds kSyncTimeout{10000};
// Trace lines go to the window in batches of at most this many lines, and
// none waits longer than the age, so the window always shows the latest.
inline constexpr uint32_t kTraceBatchLines = 4096;
inline constexpr std::chrono::milliseconds kTraceBatchAge{20};

// What the engine needs of the user interface. Every call but PostToUi is
// made on the user-interface thread.
class EngineHost : public MessageHost {
public:
    // Queue a task for the user-interface thread; tasks run in posting order.
    virtual void PostToUi(std::function<void()> task) = 0;
    virtual void StartTimer(EngineTimer timer, int intervalMs) = 0;
    virtual void StopTimer(EngineTimer timer) = 0;
    // Redraw the windows that show machine state. The engine holds the
    // machine while this runs.
    virtual void RefreshAllWindows() = 0;
    // The trace window: whether it has ever been created, and appending one line.
    virtual bool TraceWindowExists() = 0;
    virtual void AppendTraceText(const std::string& line) = 0;
    // A batch of whole lines, each ended by its line break, in the order the
    // run wrote them; the same as appending them one by one.
    virtual void AppendTraceLines(std::string_view lines);
    // A run, call or step operation has ended: told after the windows are
    // refreshed and before its boxes are shown.
    virtual void RunStopped(const StopReport& /*report*/) {}
};

// The real-time tick: signalled every 50 ms by the host, waited for by the
// run loop. Auto-reset, so it stores at most one tick. Tests replace the wait.
class SyncEvent {
public:
    virtual ~SyncEvent() = default;
    void Signal();
    // Waits for a stored tick or the time-out, then clears the tick.
    virtual void Wait(std::chrono::milliseconds timeout);

protected:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

struct RunControl {
    explicit RunControl(Machine& m) : machineMutex(m) {}
    std::thread cpuThread;
    std::atomic<bool> running{false};  // a worker owns the CPU; cleared when its stop is handled
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> traceOn{false};
    SyncEvent* syncEvent = nullptr;
    // Held by whoever touches the machine: the worker for a batch of steps,
    // the user interface for each refresh and each change.
    MachineLock machineMutex;
    std::atomic<int> uiWaiting{0};
    std::condition_variable uiDone;
    std::mutex uiDoneMutex;
};

// Told of every step a run or step operation takes on the worker, with the
// machine held: the runner's trace file, which sees each instruction before
// it executes (the trace window's lines are the host's, and stay as they are).
class StepTracer {
public:
    virtual ~StepTracer() = default;
    virtual void BeforeStep(const Machine& m) = 0;
    virtual void AfterStep(const Machine& m, ExecStatus status) = 0;
};

// The E clocks and the wait-state E clocks since the counters were last
// cleared, 64 bits wide. EClockTicks wraps after 2^32 E clocks (some 36
// minutes of a 2 MHz board, well under a minute at full speed); this count
// does not in any run a user can wait for.
struct EClockCount {
    uint64_t eClocks = 0;
    uint64_t idle = 0;
    // As CpuState's: 100 before the first E clock.
    double CpuLoadPercent() const { return eClocks == 0 ? 100.0 : (1.0 - double(idle) / double(eClocks)) * 100.0; }
};

class Engine;

// Call Subroutine's return trap: $0000 stacked as the return address, with
// a breakpoint there. For whoever drives a call, with the machine held.
struct CallTrap {
    uint16_t savedPc = 0;  // PC goes back to it when the call has ended
    uint8_t trapBefore = 0;
    uint8_t trapMask = 0;
};
// Both bytes the return address goes to are RAM.
bool CallStackInRam(const Machine& m);
// Stacks the return address and sets PC to address.
CallTrap EnterCall(Machine& m, uint16_t address);
// Gives $0000 back what the call put on it.
void RemoveCallTrap(Machine& m, const CallTrap& trap);

// "I am touching the machine": parks the worker between two instructions.
class MachineGuard {
public:
    explicit MachineGuard(Engine& engine);
    ~MachineGuard();
    MachineGuard(const MachineGuard&) = delete;
    MachineGuard& operator=(const MachineGuard&) = delete;

private:
    RunControl& run_;
    std::unique_lock<MachineLock> lock_;
};

class Engine {
public:
    Engine(Machine& machine, EngineHost& host, SyncEvent& syncEvent);
    ~Engine();  // stops and joins the worker
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The shared machine, for a caller that holds it (a MachineGuard on
    // the user-interface thread); checked in debug and sanitizer builds.
    Machine& machine() {
        CheckMachineHeld(machine_, "Engine::machine");
        return machine_;
    }
    RunControl& control() { return run_; }
    // Set while no worker runs; null for none. A run with a tracer takes
    // every step through TracedStep.
    void SetStepTracer(StepTracer* tracer) { stepTracer_ = tracer; }
    bool IsRunning() const { return run_.running.load(); }

    // Commands, from the user-interface thread.
    void Run();
    void Stop();
    // One instruction on the calling thread; gives the report it showed,
    // or nothing when the CPU is already running.
    std::optional<StopReport> SingleStep();
    void SlowMotion();
    // Call Subroutine: runs the subroutine at address on the worker, with a
    // return trap at $0000. Anything but Started means nothing was run and
    // the machine is as it was; the reason has been shown in a box.
    enum class CallStart { Started, AlreadyRunning, StackOutOfRam };
    CallStart CallSubroutine(uint16_t address);
    // Runs on the worker that end at a place in the program, or wherever a
    // run ends (a status, Stop), with StopReport::reachedTarget set when they
    // got there. Step over: one instruction, but a JSR or BSR (or an
    // interrupt taken meanwhile, SWI or WAI) runs until it has returned.
    // Step out: until a return takes the stack above where it was, which
    // leaves the current subroutine. Run to: until PC is the address. Each
    // gives false, after the box, when the CPU is already running.
    bool StepOver();
    bool StepOut();
    bool RunTo(uint16_t address);
    // The Reset sequence: stop, reset the CPU and the board, refresh.
    void ResetSequence();

    // The recording of the run, for going back: while on, every step any
    // command executes is recorded, in a ring of at most byteLimit bytes.
    // Off, the recording is dropped. From the user-interface thread with
    // no run going; nothing happens while one is.
    void SetRecording(bool on, size_t byteLimit = kDefaultHistoryBytes);
    bool Recording() const { return recording_; }
    // The steps that can be gone back, with the machine held and no run
    // going. Any change made to the machine since its last recorded step (a
    // load, a recall, a reset, an edit) ends the recording there first.
    uint64_t StepsBack();
    // Going back, from the user-interface thread: count steps, or until a
    // step that a run forward would have stopped at. Refreshes the windows;
    // a run going is refused with the box.
    enum class BackStop { Count, Beginning, Breakpoint, Watchpoint, Running };
    struct GoneBack {
        uint64_t steps = 0;  // instructions: an interrupt's entry or a wait slot is none
        BackStop stop = BackStop::Count;
        uint16_t address = 0;  // the breakpoint, or the watched byte
    };
    GoneBack StepBack(uint64_t count = 1);
    // Back until PC is at a breakpoint or the step just undone touched a
    // watched byte, or the recording's beginning.
    GoneBack ReverseRun();

    // Timer 1's tick is SingleStep; timer 2's:
    void RefreshTick();
    // Timer 3's tick.
    void SyncTick() { syncEvent_.Signal(); }

    // Another program takes the machine (a load, a recall): the end of a
    // run still on its way to the user interface is no longer told (no
    // RunStopped, no box). From the user-interface thread.
    void NewProgram() { ++program_; }

    // Stops the worker and waits for it, abandoning any call it has queued
    // for the user interface. Safe to call more than once.
    void Shutdown();

    // Steps with breakpoints honoured from the first until a non-zero
    // status, a stop request (cleared when the worker is started) or the
    // cycle limit; paces to the EClock rate. The caller holds the machine
    // lock in `lock`; it is let go between batches and during sync waits.
    ExecStatus RunUntilStop(std::unique_lock<MachineLock>& lock);

    // The E clocks every later run, call or step operation may spend before
    // it stops, after the instruction that reaches them (0: no limit). From
    // the user-interface thread with no run going.
    void SetCycleLimit(uint64_t eClocks) { cycleLimit_ = eClocks; }

    // Asked, with the machine held, whether the points a step raised stop
    // the run (the debugger's table: conditions, hits, logpoints, the kinds
    // of access); none: every one does. A breakpoint it lets go is passed:
    // its instruction runs and the run goes on. Set while no worker runs.
    void SetPointJudge(PointJudge* judge) { judge_ = judge; }
    uint64_t CycleLimit() const { return cycleLimit_; }

    // How a course is stepped: in batches nobody looks into, one step at a
    // time (a step operation, a tracer, the trace of a step operation), or
    // as a run shown in the trace window.
    enum class Pace { Batches, Steps, TraceWindow };
    // The one loop every command runs in: steps the course until a status
    // ends it, or the cycle limit, a Stop or the course's target, with the
    // lock held in `lock` and let go between batches. With a budget, it
    // also gives up after that many steps with the run still going (ended
    // false): the course remembers its first step for the next call.
    struct Driven {
        ExecStatus status = 0;
        bool ended = true;
    };
    Driven Drive(std::unique_lock<MachineLock>& lock, Course& course, Pace pace, uint64_t& executed,
                 uint64_t budget = 0);

    // A course run on the calling thread, with no worker (a test suite's
    // case, a page with no threads): at most `budget` steps (0: to its end).
    // Gives the report when the run ended, nothing while it is still going
    // (call again with the same course to go on). Nothing is shown, no
    // window refreshed, no bell paused: the caller tells what happened.
    std::optional<StopReport> Advance(Course& course, uint64_t budget = 0);

    // Instructions the last run or call executed. Interrupt entries count,
    // and so does a stop before a breakpoint; wait slots do not. Read with
    // the machine held, or after the run.
    uint64_t StepsExecuted() const { return stepsExecuted_; }

    // The 64-bit count of the CPU's counters, with the machine held. Each
    // read and each refresh tick adds what the 32-bit counters moved by since
    // the last, so a wrap between two is counted as long as they come less
    // than 2^32 E clocks apart, as the 100 ms refresh of a run always does.
    EClockCount EClocks();
    // After the counters were set other than by running (cleared, recalled):
    // the count starts again from their value. The engine's own reset does
    // this itself. With the machine held.
    void RestartEClockCount();

private:
    // One step, counted. The wait slots among them are taken off at the
    // end, from the idle E clocks, which keeps the count off the hot path.
    ExecStatus CountedStep(bool honourBreakpoints, uint64_t& executed) {
        ++executed;
        return Step(honourBreakpoints);
    }
    ExecStatus Step(bool honourBreakpoints) {
        if (recording_) return ExecuteRecordedStep(machine_, history_, honourBreakpoints);
        return ExecuteStep(machine_, honourBreakpoints);
    }
    // The machine as the recording's last step left it, and the check of
    // it; with the machine held.
    void MarkHistoryEnd();
    void CutHistoryIfChanged();
    GoneBack GoBack(uint64_t count, bool toPoint);
    void TakeOffWaitSlots();
    bool StartStepOperation(std::unique_ptr<Course> course);
    // One step of a course taken one at a time: told to the tracer, traced
    // when the trace is on, paced, and letting the user interface in.
    ExecStatus TracedStep(std::unique_lock<MachineLock>& lock, bool honourBreakpoints, uint64_t& executed);
    // One step of a run shown in the trace window: a line after each step
    // but in the wait state, the first through the user interface.
    ExecStatus WindowTracedStep(std::unique_lock<MachineLock>& lock, bool honourBreakpoints, bool first,
                                uint64_t& executed);
    // A batch of untraced steps, then what the run owes between batches:
    // the sync wait, the bell, the user interface's turn.
    ExecStatus Batch(std::unique_lock<MachineLock>& lock, uint64_t& executed, uint32_t most, uint32_t& batch);
    void SyncWhenDue(std::unique_lock<MachineLock>& lock);
    // The status less the points that do not stop the run.
    ExecStatus Filtered(ExecStatus status) const;
    // A stop before a breakpoint's instruction that the judge let go: the
    // step executed nothing, and the next one must run that instruction.
    // (A breakpoint on an operand byte is met once the instruction ran.)
    bool Passed(ExecStatus raw, ExecStatus filtered) const {
        return raw == ST_BREAKPOINT && filtered == 0 && machine_.StatusAddress == machine_.cpu.PC;
    }
    // The pace a course runs at when nothing else asks for one.
    Pace PaceFor(const Course& course) const;
    // A course is about to start, on the worker or the calling thread: Stop
    // cleared, the counts and the cycle limit from here, the recording cut
    // where the machine was changed from outside. With the machine ours.
    void BeginCourse();
    // The course run to its end with the lock held: its report.
    StopReport DriveToEnd(std::unique_lock<MachineLock>& lock, Course& course, Pace pace);
    // The report of a course that has ended, from the worker or Advance.
    StopReport EndCourse(ExecStatus status);
    void StartWorker(std::function<void()> body);
    void CpuThreadProc();
    void CallThreadProc(const CallTrap& trap);
    void CourseThreadProc(Course& course, Pace pace);
    // The worker gathers trace lines and hands them to the window in
    // batches: one blocking call per line would hold a traced run to the
    // speed of the hand-over. A batch goes when it is full or old, and
    // always before the run's report.
    void WriteTraceLineFromWorker(std::unique_lock<MachineLock>& lock);
    void HandOverTraceWhenDue(std::unique_lock<MachineLock>& lock);
    void HandOverTrace();
    void WriteTraceLineOnUi();
    // A blocking call into the user-interface thread. Gives false when the
    // engine shut down before the task ran.
    bool SendToUi(std::function<void()> task);
    // Lets go of the machine while the user interface waits for it, and
    // for the bell's pause.
    void YieldToUi(std::unique_lock<MachineLock>& lock);
    void FinishRun(const StopReport& report, std::function<void()> afterReport = {});

    Machine& machine_;
    EngineHost& host_;
    SyncEvent& syncEvent_;
    RunControl run_;
    struct PendingCall;
    std::mutex sendMutex_;
    bool shuttingDown_ = false;  // guarded by sendMutex_
    std::shared_ptr<PendingCall> pending_;
    uint64_t stepsExecuted_ = 0;  // guarded by the machine mutex
    // Machine mutex; changed only while no worker runs.
    History history_;
    bool recording_ = false;
    uint64_t historyEnd_ = 0;     // StateFingerprint at the last recorded step
    bool targetReached_ = false;  // the worker's, during a course
    uint64_t cycleLimit_ = 0;
    uint64_t runStartClock_ = 0;  // the 64-bit E clock where the course began
    PointJudge* judge_ = nullptr;
    uint64_t program_ = 0;     // the user-interface thread's
    uint64_t runProgram_ = 0;  // program_ when the worker started
    bool here_ = false;        // a course runs on the calling thread (Advance)
    std::string traceBatch_;   // the worker's
    uint32_t traceBatchLines_ = 0;
    std::chrono::steady_clock::time_point traceBatchStart_;
    uint32_t idleTicksAtStart_ = 0;
    StepTracer* stepTracer_ = nullptr;
    // The 64-bit counts; machine mutex.
    WideCounter eClocks_;
    WideCounter idleClocks_;
};

// A call that came back into its return trap at $0000: the normal end of
// Call Subroutine, which reports nothing.
inline bool CallReturned(const StopReport& report) { return report.status == ST_BREAKPOINT && report.address == 0; }

// The Run-while-running refusal.
MessageBoxText AlreadyRunningBox();
