// Run control driven the way the desktop frame drives it: commands on the
// test thread, which also plays the user-interface thread by pumping the
// tasks the engine posts to it.
#include "run/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "run/call_stack.h"
#include "run/point_table.h"
#include "run/points.h"
#include "run/s19_loader.h"
#include "run/trace.h"
#include "suite/buffer_terminal.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

class RecordingHost : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    void PostToUi(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
        }
        queued_.notify_all();
    }
    void StartTimer(EngineTimer timer, int intervalMs) override { timers[timer] = intervalMs; }
    void StopTimer(EngineTimer timer) override { timers.erase(timer); }
    void RefreshAllWindows() override { ++refreshes; }
    bool TraceWindowExists() override { return traceWindow; }
    void AppendTraceText(const std::string& line) override { trace.push_back(line); }
    void RunStopped(const StopReport& report) override { stops.push_back(report); }

    // Runs posted tasks on this thread until done() holds or time runs out.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!queued_.wait_until(lock, end, [this] { return !queue_.empty(); })) return done();
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
        return true;
    }

    std::vector<MessageBoxText> boxes;
    std::vector<std::string> trace;
    std::vector<StopReport> stops;
    std::map<EngineTimer, int> timers;
    int refreshes = 0;
    bool traceWindow = false;

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

// Never waits: counts the sync points and the time-out asked for, and
// notes the E clock of each when told which machine to look at.
class CountingSync : public SyncEvent {
public:
    void Wait(std::chrono::milliseconds timeout) override {
        ++waits;
        lastTimeout = timeout;
        // The worker waits with the machine let go, but nothing else touches
        // it while the test only waits for the run to end.
        if (clocksOf) waitClocks.push_back(clocksOf->cpu.EClockTicks);
    }
    std::atomic<int> waits{0};
    std::chrono::milliseconds lastTimeout{0};
    const Machine* clocksOf = nullptr;
    std::vector<uint32_t> waitClocks;
};

class EngineTest : public ::testing::Test {
protected:
    void Load(const char* program, const MemoryConfig& config = {}) {
        MachineGuard guard(engine);
        PowerOn(machine, config);
        const std::string path = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + program + ".s19";
        ASSERT_TRUE(LoadS19File(machine, host, path));
        ResetMachine(machine);
    }
    bool WaitForStop() {
        return host.PumpUntil([this] { return !engine.IsRunning(); });
    }
    // Lets the worker run until pred holds for the machine.
    bool RunUntil(const std::function<bool(const Machine&)>& pred) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            {
                MachineGuard guard(engine);
                if (pred(machine)) return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    Machine machine;
    RecordingHost host;
    CountingSync sync;
    Engine engine{machine, host, sync};
};

TEST_F(EngineTest, RunToStopReportsTheStopAfterRefreshing) {
    Load("engine_count");
    engine.Run();
    EXPECT_EQ(host.timers.count(EngineTimer::Refresh), 1u);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (MessageBoxText{"Address: 0x8009", "Stop:", BoxIcon::Information}));
    EXPECT_GE(host.refreshes, 1);
    EXPECT_EQ(host.timers.count(EngineTimer::Refresh), 0u);
    EXPECT_EQ(machine.cpu.PC, 0x8009);
    EXPECT_EQ(machine.cpu.X, 0);
    EXPECT_EQ(machine.cpu.EClockTicks, 3u + 3u + 5000u * 6u + 2u);
    EXPECT_EQ(engine.StepsExecuted(), 2u + 5000u * 2u + 1u);
}

TEST_F(EngineTest, TheInstructionCountLeavesOutWaitSlots) {
    Load("engine_wait");
    for (uint16_t a : {0xFFF0, 0xFFF1}) machine.memory.attributes[a] |= ATTR_CODE | ATTR_INIT;
    machine.memory.data[0xFFF0] = 0x80;
    machine.memory.data[0xFFF1] = 0x0C;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Address: 0x800c");
    EXPECT_GT(machine.cpu.idleTicks, 10000u);
    // lds, ldaa, staa, cli, wai, the interrupt entry, stop.
    EXPECT_EQ(engine.StepsExecuted(), 7u);
}

TEST_F(EngineTest, RunWhileRunningIsRefusedAndStopEndsTheRunSilently) {
    Load("engine_loop");
    engine.Run();
    engine.Run();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], AlreadyRunningBox());
    EXPECT_EQ(host.boxes[0].text, "Virtual CPU\nis already running");
    engine.SingleStep();
    engine.SlowMotion();
    EXPECT_EQ(host.boxes.size(), 3u) << "two drivers must never step the CPU at once";
    EXPECT_EQ(host.timers.count(EngineTimer::SlowMotion), 0u);
    ASSERT_TRUE(RunUntil([](const Machine& m) { return m.memory.data[0x2000] > 3; }));
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(host.boxes.size(), 3u) << "a stopped run reports nothing";
}

// Stop and shutdown given the instant after Run, before the worker has
// executed anything, still end it.
TEST_F(EngineTest, AStopRightAfterRunIsNotLost) {
    Load("engine_loop");
    for (int i = 0; i < 50; ++i) {
        engine.Run();
        engine.Stop();
        ASSERT_TRUE(WaitForStop()) << "round " << i;
    }
    EXPECT_TRUE(host.boxes.empty());
    engine.Run();
    engine.Shutdown();
    EXPECT_FALSE(engine.IsRunning());
}

TEST_F(EngineTest, RunStartsOnABreakpointAndStopsAtTheNextOne) {
    Load("engine_loop");
    machine.memory.attributes[0x8006] |= ATTR_BREAK;  // inc 0x2000
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (MessageBoxText{"Address: 0x8006", "Breakpoint", BoxIcon::Information}));
    EXPECT_EQ(machine.cpu.PC, 0x8006);
    EXPECT_EQ(machine.memory.data[0x2000], 0);
    // Run again from the breakpoint: its instruction executes and the loop
    // comes round to it once more.
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].caption, "Breakpoint");
    EXPECT_EQ(machine.memory.data[0x2000], 1);
}

// The first instruction of a run runs through its own breakpoint, but a
// watchpoint it trips stops the run as any instruction's does.
TEST_F(EngineTest, AWatchpointTouchedByTheFirstInstructionIsReported) {
    Load("engine_loop");
    // Stop before the inc, then watch the counter it increments.
    machine.memory.attributes[0x8006] |= ATTR_BREAK;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    machine.memory.attributes[0x2001] |= ATTR_WATCH;  // written by sub, not by the inc
    machine.memory.attributes[0x2000] |= ATTR_WATCH;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], (MessageBoxText{"Address 0x2000:0x0000->0x0001", "Watchpoint", BoxIcon::Information}));
    EXPECT_EQ(machine.cpu.PC, 0x8009);  // after the inc, which the breakpoint before it did not hold
}

// A run from a breakpoint onto an instruction that faults reports the
// fault's own address, not the breakpoint's.
TEST_F(EngineTest, AFaultOfTheFirstInstructionNamesItsOwnAddress) {
    Load("first_uninit");  // its LDAB len at $800e reads a count never cleared
    BufferTerminal typed("hello\n");
    machine.sci = &typed;
    machine.memory.attributes[0x800E] |= ATTR_BREAK;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(host.stops.back().status, ST_BREAKPOINT);
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(host.stops.back().status, ST_UNINIT_READ);
    EXPECT_EQ(host.stops.back().address, 0x2000);
    EXPECT_EQ(host.stops.back().instruction, 0x800E);
    machine.sci = nullptr;
}

// A store over a watched word reports the word it replaced, not its first
// byte alone, whichever of the two bytes is watched.
TEST_F(EngineTest, AWatchedWordStoreReportsTheOldAndTheNewWord) {
    Load("registers_dump");  // its STD puts $3344 at $2002
    machine.memory.data[0x2002] = 0xAB;
    machine.memory.data[0x2003] = 0xCD;
    machine.memory.attributes[0x2003] |= ATTR_WATCH;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (MessageBoxText{"Address 0x2002:0xabcd->0x3344", "Watchpoint", BoxIcon::Information}));
}

// Lines are handed over in batches, but a program that goes on waiting
// still shows what it did before: no line waits for the run to end.
TEST_F(EngineTest, ATracedRunThatWaitsShowsItsLinesWhileItWaits) {
    Load("engine_wait");
    machine.memory.data[0x8004] = 0x00;  // ldaa #0: RTII stays clear, WAI waits for ever
    engine.control().traceOn = true;
    engine.Run();
    EXPECT_TRUE(host.PumpUntil([this] { return host.trace.size() >= 4; }, 5s));
    EXPECT_TRUE(engine.IsRunning());
    std::vector<std::string> addresses;
    for (const std::string& line : host.trace) addresses.push_back(line.substr(0, 4));
    EXPECT_EQ(addresses, (std::vector<std::string>{"8003", "8005", "8008", "8009"}));
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
}

TEST_F(EngineTest, TracedRunWritesEachNextInstructionAndTheBreakpointLineTwice) {
    Load("engine_loop");
    machine.memory.attributes[0x800E] |= ATTR_BREAK;  // sub
    engine.control().traceOn = true;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    std::vector<std::string> addresses;
    for (const std::string& line : host.trace) addresses.push_back(line.substr(0, 4));
    // The starting instruction at $8000 has no line; sub's appears twice.
    EXPECT_EQ(addresses, (std::vector<std::string>{"8003", "8006", "8009", "800e", "800e"}));
    EXPECT_EQ(host.trace[0].substr(4, 1), "\t");
    EXPECT_EQ(host.trace[0].substr(host.trace[0].size() - 2), "\r\n");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Breakpoint");
}

// The direct-mode bit instructions show the address, mask and offset they
// work on, as their indexed forms do.
TEST_F(EngineTest, TracedBitInstructionsShowTheirOperands) {
    Load("bit_poll");
    engine.control().traceOn = true;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(host.trace,
              (std::vector<std::string>{"8003\tclr\t0040\r\n", "8006\tbset\t40 81\r\n", "8009\tbrset\t40 01 01\r\n",
                                        "800e\tbclr\t40 01\r\n", "8011\tbrclr\t40 01 01\r\n", "8016\tstop\t\r\n",
                                        "8016\tstop\t\r\n"}));
    EXPECT_EQ(machine.memory.data[0x0040], 0x80);
    EXPECT_EQ(machine.cpu.EClockTicks, 3u + 5u * 6u + 2u);
}

TEST_F(EngineTest, ClosingTheTraceEndsATracedRunWithoutReport) {
    Load("engine_loop");
    engine.control().traceOn = true;
    engine.Run();
    ASSERT_TRUE(host.PumpUntil([this] { return host.trace.size() > 20; }));
    engine.control().traceOn = false;
    ASSERT_TRUE(WaitForStop());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(EngineTest, SingleStepTracesFirstAndHidesTheBreakpointOfItsOwnFetch) {
    Load("engine_loop");
    machine.memory.attributes[0x8000] |= ATTR_BREAK;
    host.traceWindow = true;
    host.timers[EngineTimer::SlowMotion] = kSlowMotionIntervalMs;
    engine.SingleStep();
    ASSERT_EQ(host.trace.size(), 1u);
    EXPECT_EQ(host.trace[0].substr(0, 5), "8000\t");
    EXPECT_EQ(machine.cpu.SP, 0x7FFF);
    EXPECT_TRUE(host.boxes.empty()) << "a step onto its own breakpoint shows nothing";
    EXPECT_EQ(host.timers.count(EngineTimer::SlowMotion), 0u) << "but it ends slow motion";
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(EngineTest, SyncWaitsAfterEveryFiftyMillisecondsOfEClocks) {
    Load("engine_count");
    machine.hardware.EClock = 100;  // 5000 E clocks per 50 ms
    sync.clocksOf = &machine;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    // Replay the charges of the program: lds, ldx, 5000 x (dex, bne), stop.
    // Each wait comes right after the step whose charge passed the point.
    std::vector<uint32_t> charges{3, 3};
    for (int i = 0; i < 5000; ++i) charges.insert(charges.end(), {3, 3});
    charges.push_back(2);
    uint32_t clocks = 0;
    uint32_t total = 0;
    std::vector<uint32_t> expected;
    for (size_t i = 0; i + 1 < charges.size(); ++i) {  // the stopping step ends the run first
        clocks += charges[i];
        total += charges[i];
        if (clocks > 5000) {
            clocks -= 5000;
            expected.push_back(total);
        }
    }
    EXPECT_EQ(sync.waits.load(), int(expected.size()));
    EXPECT_EQ(sync.waitClocks, expected);
    EXPECT_EQ(sync.lastTimeout, kSyncTimeout);

    // Without a rate the run never waits.
    sync.waits = 0;
    sync.clocksOf = nullptr;
    Load("engine_count");
    machine.hardware.EClock = 0;
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(sync.waits.load(), 0);
}

// A thread that touches a machine an engine shares must hold it; the debug
// and sanitizer builds stop the program at the first touch that does not.
TEST_F(EngineTest, TouchingTheMachineWithoutHoldingItAborts) {
#ifndef ZENTREL_CHECK_MACHINE_HOLD
    GTEST_SKIP() << "the holder is checked in debug and sanitizer builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PointTable points(machine);
    EXPECT_DEATH(points.Add(PointKind::Breakpoint, 0x8000, "", host),
                 "PointTable::Add: the machine is touched by a thread that does not hold it");
    EXPECT_DEATH(engine.machine(), "Engine::machine");
    MachineGuard guard(engine);
    points.Clear(PointKind::Breakpoint);  // held: no abort
#endif
}

TEST(SyncEventTest, StoresAtMostOneTickAndTimesOut) {
    SyncEvent event;
    event.Signal();
    event.Signal();
    const auto t0 = std::chrono::steady_clock::now();
    event.Wait(10s);  // the stored tick
    event.Wait(1ms);  // nothing stored: the time-out
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST_F(EngineTest, CallSubroutineReturnsSilentlyAndRestoresPc) {
    Load("engine_calls");
    machine.cpu.SP = 0x7FFF;
    const uint8_t trapAttributes = machine.memory.attributes[0];
    ASSERT_EQ(engine.CallSubroutine(0x8004), Engine::CallStart::Started);
    ASSERT_TRUE(WaitForStop());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(machine.cpu.GetA(), 0x55);
    EXPECT_EQ(machine.cpu.PC, 0x8000);
    EXPECT_EQ(machine.cpu.SP, 0x7FFF);
    EXPECT_EQ(machine.memory.attributes[0], trapAttributes);
}

TEST_F(EngineTest, CallSubroutineReportsErrorsAndCanBeStopped) {
    Load("engine_calls");
    machine.cpu.SP = 0x7FFF;
    ASSERT_EQ(engine.CallSubroutine(0x8007), Engine::CallStart::Started);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Execution Error");
    EXPECT_EQ(machine.cpu.PC, 0x8000);
    EXPECT_EQ(machine.cpu.SP, 0x7FFD) << "the return address stays on the stack";
    EXPECT_EQ(machine.memory.attributes[0] & ATTR_BREAK, 0);

    // A subroutine that never returns: Stop ends it.
    ASSERT_EQ(engine.CallSubroutine(0x800B), Engine::CallStart::Started);
    std::this_thread::sleep_for(20ms);
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(machine.cpu.PC, 0x8000);
    EXPECT_EQ(host.boxes.size(), 1u);
}

// A stack outside RAM used to be warned of and then written to all the
// same; the call is now refused, leaving memory and registers untouched.
TEST_F(EngineTest, CallSubroutineWithTheStackOutsideRamIsRefusedNotJustWarnedOf) {
    // Right after the load's reset SP is $0000: the push would land on $FFFF
    // (the reset vector's low byte) and $0000 (no-access). SP $9000 is ROM,
    // $1000 the I/O block, $8000 has ROM just below it.
    for (const uint16_t sp : {uint16_t(0x0000), uint16_t(0x9000), uint16_t(0x1000), uint16_t(0x2000)}) {
        SCOPED_TRACE(sp);
        Load("engine_calls");
        host.boxes.clear();
        const uint16_t pc = machine.cpu.PC;
        if (sp != 0x0000) machine.cpu.SP = sp;
        ASSERT_EQ(machine.cpu.SP, sp);
        const auto data = std::make_unique<MemoryImage>(machine.memory);
        const CpuState cpu = machine.cpu;

        EXPECT_EQ(engine.CallSubroutine(0x8004), Engine::CallStart::StackOutOfRam);
        EXPECT_FALSE(engine.IsRunning());
        EXPECT_EQ(host.boxes,
                  std::vector<MessageBoxText>{(MessageBoxText{"Stack out of RAM Area", "Error", BoxIcon::Error})});
        EXPECT_EQ(machine.memory.data, data->data) << "nothing pushed";
        EXPECT_EQ(machine.memory.attributes, data->attributes) << "no trap left behind";
        EXPECT_EQ(std::memcmp(&machine.cpu, &cpu, sizeof cpu), 0) << "no register changed";
        EXPECT_EQ(machine.cpu.PC, pc);
        // The program's own reset vector still starts it where it starts.
        engine.ResetSequence();
        EXPECT_EQ(machine.cpu.PC, 0x8000);
    }
}

// The push of the return address marked $0000 initialised when it lay
// there; the trap's byte now ends the call as it began.
TEST_F(EngineTest, CallSubroutineLeavesTheTrapsAttributesAsItFoundThem) {
    struct TrapCase {
        const char* name;
        uint16_t sp;
        uint8_t trapBefore;  // the attributes of $0000 before the call
        bool stackPullUninitializes;
    };
    const TrapCase cases[] = {
        {"StackElsewhere", 0x7FFF, ATTR_RAM, true},
        {"ReturnAddressOnTheTrap", 0x0001, ATTR_RAM, true},
        {"ReturnAddressOnTheTrapPullKeepsInit", 0x0001, ATTR_RAM, false},
        {"UserBreakpointOnTheTrap", 0x7FFF, ATTR_RAM | ATTR_BREAK, true},
        {"InitialisedTrapStaysSo", 0x0001, ATTR_RAM | ATTR_INIT, false},
    };
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load("engine_calls");
        machine.protections.stackPullUninitializes = c.stackPullUninitializes;
        machine.memory.attributes[0x0000] = c.trapBefore;
        machine.memory.attributes[0x0001] = ATTR_RAM;
        machine.cpu.SP = c.sp;
        ASSERT_EQ(engine.CallSubroutine(0x8004), Engine::CallStart::Started);
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(machine.cpu.GetA(), 0x55) << "the subroutine ran";
        EXPECT_EQ(machine.cpu.SP, c.sp) << "and returned into the trap";
        EXPECT_EQ(machine.memory.attributes[0x0000], c.trapBefore);
    }
    EXPECT_TRUE(host.boxes.empty());
}

// The reset after a load used to mark the whole RAM uninitialised, the bytes
// the file had just placed in a RAM-and-ROM block included, so the program's
// first operand fetch there stopped the run. Now only what the file did not
// hold reads as uninitialised, after the load's reset and the Reset command.
TEST_F(EngineTest, AProgramLoadedIntoRamReadsItsTableAfterEveryReset) {
    MemoryConfig ramOnly;
    ramOnly.ramMask = 0x01FF;  // $8000-$8FFF is RAM as well as ROM
    Load("ram_table", ramOnly);
    for (const char* after : {"the load's reset", "a Reset command"}) {
        SCOPED_TRACE(after);
        ASSERT_EQ(machine.cpu.PC, 0x8000);
        engine.Run();
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(machine.memory.data[0x0100], 0xAA) << "the table's sum";
        const MessageBoxText uninitialised{"Attempted to read uninitialized data\nAddress: 0x8800", "Execution Error",
                                           BoxIcon::Error};
        EXPECT_EQ(host.boxes, std::vector<MessageBoxText>{uninitialised});
        host.boxes.clear();
        engine.ResetSequence();
    }
}

TEST_F(EngineTest, ShutdownDoesNotWaitForAUserInterfaceThatIsGone) {
    Load("engine_count");
    engine.Run();
    // Nobody pumps: the worker blocks handing over its final status.
    std::this_thread::sleep_for(50ms);
    engine.Shutdown();
    EXPECT_FALSE(engine.IsRunning());
}

// The worker runs while another thread does what the windows do: refresh,
// edit registers, set and clear breakpoints, reset and recall.
TEST_F(EngineTest, StressTheMachineWhileTheWorkerRuns) {
    Load("engine_loop");
    const MemoryImage saved = machine.memory;
    const CpuState savedCpu = machine.cpu;
    engine.Run();
    std::thread ui([this, &saved, &savedCpu] {
        for (int i = 0; i < 2000; ++i) {
            MachineGuard guard(engine);
            volatile uint8_t shown = machine.memory.data[0x2000];
            (void)shown;
            switch (i % 5) {
                case 0: machine.cpu.SetB(uint8_t(i)); break;
                case 1: machine.memory.attributes[0x9000] |= ATTR_BREAK; break;
                case 2: machine.memory.attributes[0x9000] &= uint8_t(~ATTR_BREAK); break;
                case 3: ResetMachine(machine); break;
                case 4:
                    machine.memory = saved;
                    machine.cpu = savedCpu;
                    break;
            }
        }
    });
    ui.join();
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
    EXPECT_TRUE(host.boxes.empty());
}

}  // namespace

// Step over, step out and run to, on step_ops.s. Labels: call1 8007, after1
// 800a, call2 800c, after2 800f, outer 8012, back 8016, inner 8018, down
// 801a, down_end 8020, handler 8021 (irqs at $0040).
class StepOperationTest : public EngineTest {
protected:
    void SetUp() override {
        Load("step_ops");
        engine.RunTo(0x8007);  // past the set-up, at `jsr outer`
        ASSERT_TRUE(Finish());
        ASSERT_EQ(machine.cpu.PC, 0x8007);
    }
    // Waits for the operation to end; true when it ended where it meant to.
    bool Finish() {
        const size_t before = host.stops.size();
        if (!host.PumpUntil([&] { return host.stops.size() > before && !engine.IsRunning(); })) return false;
        return host.stops.back().reachedTarget;
    }
    uint16_t Pc() {
        MachineGuard guard(engine);
        return machine.cpu.PC;
    }
    uint16_t Sp() {
        MachineGuard guard(engine);
        return machine.cpu.SP;
    }
};

TEST_F(StepOperationTest, StepOverRunsACallThroughItsNestedCalls) {
    engine.StepOver();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x800A);
    EXPECT_EQ(Sp(), 0x7FFF);
    EXPECT_EQ(machine.cpu.GetA(), 3) << "outer, inner and back each ran once";
    EXPECT_TRUE(host.boxes.empty());
    engine.StepOver();  // a plain instruction: one step
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x800C);
    engine.StepOver();  // the recursion returns level by level to one caller
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x800F);
    EXPECT_EQ(machine.cpu.GetB(), 0);
}

TEST_F(StepOperationTest, ABreakpointInsideTheCalleeStopsAStepOver) {
    {
        MachineGuard guard(engine);
        ASSERT_TRUE(PointTable(machine).Add(PointKind::Breakpoint, 0x8018, "", host));
    }
    engine.StepOver();
    EXPECT_FALSE(Finish());
    EXPECT_EQ(Pc(), 0x8018);
    EXPECT_EQ(host.stops.back().status, ST_BREAKPOINT);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Breakpoint");
}

TEST_F(StepOperationTest, AnInterruptDuringAStepOverIsSteppedOverToo) {
    engine.StepOver();  // jsr outer
    ASSERT_TRUE(Finish());
    {
        MachineGuard guard(engine);
        machine.hardware.INTsource = true;
        machine.io.irqPending = true;  // taken instead of `ldab #3`
    }
    engine.StepOver();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x800C) << "the interrupted instruction ran after the handler";
    EXPECT_EQ(machine.memory.data[0x0040], 1) << "the handler ran once";
    EXPECT_EQ(machine.cpu.GetB(), 3);
    EXPECT_EQ(Sp(), 0x7FFF);
}

TEST_F(StepOperationTest, StepOutReturnsToTheCallerOfTheCurrentFrame) {
    engine.RunTo(0x8018);  // in inner, called from outer, called from start
    ASSERT_TRUE(Finish());
    engine.StepOut();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x8016);
    engine.StepOut();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x800A);
    EXPECT_EQ(Sp(), 0x7FFF);
}

TEST_F(StepOperationTest, TheCallStackNamesEachReturnAddressInnermostFirst) {
    engine.RunTo(0x8018);  // inner, called from outer, called from start
    ASSERT_TRUE(Finish());
    MachineGuard guard(engine);
    // A word on the stack that points into code but not after a call is no
    // frame: the pushed X below is $8010, the `nop`.
    machine.memory.data[uint16_t(machine.cpu.SP - 1)] = 0x80;
    machine.memory.data[machine.cpu.SP] = 0x10;
    machine.memory.attributes[machine.cpu.SP] |= ATTR_INIT;
    machine.memory.attributes[uint16_t(machine.cpu.SP - 1)] |= ATTR_INIT;
    const std::vector<StackFrame> frames = ReadCallStack(machine.memory, uint16_t(machine.cpu.SP - 2), 0x7FFF);
    EXPECT_EQ(frames, (std::vector<StackFrame>{{0x7FFC, 0x8016, 0x8013}, {0x7FFE, 0x800A, 0x8007}}));
    EXPECT_TRUE(ReadCallStack(machine.memory, 0x7FFF, 0x7FFF).empty()) << "an empty stack has no frames";
}

TEST_F(StepOperationTest, StepOutOfARecursionLeavesOneLevel) {
    engine.RunTo(0x800C);
    ASSERT_TRUE(Finish());
    engine.StepOver();  // into nothing: jsr down runs all the levels
    ASSERT_TRUE(Finish());
    // Down again, and out of the third level only.
    {
        MachineGuard guard(engine);
        machine.cpu.PC = 0x800A;
    }
    engine.RunTo(0x801A);  // level 1
    ASSERT_TRUE(Finish());
    engine.RunTo(0x801A);  // level 2
    ASSERT_TRUE(Finish());
    engine.RunTo(0x801A);  // level 3, B becomes 0 there
    ASSERT_TRUE(Finish());
    const uint16_t level3 = Sp();
    engine.StepOut();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Pc(), 0x8020) << "back in level 2, after its jsr down";
    EXPECT_EQ(Sp(), level3 + 2);
}

TEST_F(StepOperationTest, StepOutOfTheOutermostFrameRunsToTheStop) {
    engine.StepOut();
    EXPECT_FALSE(Finish());
    EXPECT_EQ(host.stops.back().status, ST_STOP);
    EXPECT_EQ(Pc(), 0x8011);
}

TEST_F(StepOperationTest, StopEndsAStepOperationWithoutReport) {
    {
        MachineGuard guard(engine);
        machine.cpu.PC = 0x8010;
        machine.memory.data[0x8010] = 0x20;  // bra *: never gets anywhere
        machine.memory.data[0x8011] = 0xFE;
    }
    engine.RunTo(0x8000);
    std::this_thread::sleep_for(20ms);
    engine.Stop();
    EXPECT_FALSE(Finish());
    EXPECT_EQ(host.stops.back().status, 0u);
    EXPECT_TRUE(host.boxes.empty());
}

// ---- Going back over the recording ----

class EngineBackTest : public EngineTest {
protected:
    void SetUp() override { engine.SetRecording(true); }
    void SetPoint(uint16_t a, uint8_t bit) {
        MachineGuard guard(engine);
        machine.memory.attributes[a] |= bit;
    }
    uint64_t StepsBack() {
        MachineGuard guard(engine);
        return engine.StepsBack();
    }
};

// engine_count.s: DEX at $8006, BNE at $8007, STOP at $8009, X from 5000.
TEST_F(EngineBackTest, StepBackFromABreakpointUndoesTheInstructionsBeforeIt) {
    Load("engine_count");
    SetPoint(0x8009, ATTR_BREAK);
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(StepsBack(), 2u + 5000u * 2u);
    const int refreshes = host.refreshes;
    const Engine::GoneBack back = engine.StepBack(3);
    EXPECT_EQ(back.steps, 3u);
    EXPECT_EQ(back.stop, Engine::BackStop::Count);
    EXPECT_EQ(host.refreshes, refreshes + 1);
    EXPECT_EQ(machine.cpu.PC, 0x8007);
    EXPECT_EQ(machine.cpu.X, 1);
    EXPECT_EQ(machine.cpu.EClockTicks, 29997u);
    {
        MachineGuard guard(engine);
        EXPECT_EQ(engine.EClocks().eClocks, 29997u);
    }

    // Forward again: the steps gone back over are run afresh and recorded.
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(machine.cpu.PC, 0x8009);
    EXPECT_EQ(machine.cpu.EClockTicks, 30006u);
    EXPECT_EQ(StepsBack(), 2u + 5000u * 2u);
    // A Step on the breakpoint executes the STOP, which spends E clocks.
    engine.SingleStep();
    EXPECT_EQ(StepsBack(), 3u + 5000u * 2u);
    EXPECT_EQ(engine.StepBack().steps, 1u);
    EXPECT_EQ(machine.cpu.EClockTicks, 30006u);
}

TEST_F(EngineBackTest, ReverseRunStopsAtBreakpointsWatchpointsAndTheBeginning) {
    Load("engine_count");
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    SetPoint(0x8006, ATTR_BREAK);  // set after the run: going back finds it all the same
    // Back over the STOP and the BNE, then over a BNE each time.
    for (uint16_t x : {1, 2}) {
        const Engine::GoneBack back = engine.ReverseRun();
        EXPECT_EQ(back.stop, Engine::BackStop::Breakpoint);
        EXPECT_EQ(back.address, 0x8006);
        EXPECT_EQ(back.steps, x == 1 ? 3u : 2u);
        EXPECT_EQ(machine.cpu.X, x);
    }
    {
        MachineGuard guard(engine);
        machine.memory.attributes[0x8006] &= uint8_t(~ATTR_BREAK);
    }
    const Engine::GoneBack start = engine.ReverseRun();
    EXPECT_EQ(start.stop, Engine::BackStop::Beginning);
    EXPECT_EQ(machine.cpu.PC, 0x8000);
    EXPECT_EQ(machine.cpu.EClockTicks, 0u);
    EXPECT_EQ(StepsBack(), 0u);
    EXPECT_EQ(engine.StepBack().stop, Engine::BackStop::Beginning);

    // A watchpoint stops the machine before the step that wrote it.
    Load("engine_loop");
    engine.Run();
    ASSERT_TRUE(RunUntil([](const Machine& m) { return m.cpu.EClockTicks > 2000; }));
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
    SetPoint(0x2001, ATTR_WATCH);
    const Engine::GoneBack watched = engine.ReverseRun();
    EXPECT_EQ(watched.stop, Engine::BackStop::Watchpoint);
    EXPECT_EQ(watched.address, 0x2001);
    EXPECT_EQ(machine.cpu.PC, 0x8011);  // STAA $2001
    EXPECT_EQ(machine.memory.data[0x2001], uint8_t(machine.cpu.GetA() - 1));
}

// Going back stops at the points set now, not at those the steps hit when
// they ran: a watchpoint cleared since stops nothing.
TEST_F(EngineBackTest, ReverseRunStopsOnlyAtThePointsSetNow) {
    Load("engine_loop");
    SetPoint(0x2000, ATTR_WATCH);
    for (int run = 0; run < 3; ++run) {
        engine.Run();
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(host.stops.back().status, ST_WATCHPOINT);
    }
    {
        MachineGuard guard(engine);
        machine.memory.attributes[0x2000] &= uint8_t(~ATTR_WATCH);
    }
    const Engine::GoneBack back = engine.ReverseRun();
    EXPECT_EQ(back.stop, Engine::BackStop::Beginning);
    EXPECT_EQ(machine.cpu.PC, 0x8000);
}

// A change from outside the program ends the recording where it was made; a
// breakpoint or watchpoint set is no such change.
TEST_F(EngineBackTest, EditsLoadsAndResetsEndTheRecording) {
    const std::function<void(Machine&)> edits[] = {
        [](Machine& m) { m.cpu.X = 0x1234; },
        [](Machine& m) { m.memory.data[0x2000] = 0x55; },
        [](Machine& m) { m.memory.attributes[0x2000] |= ATTR_INIT; },
    };
    for (const auto& edit : edits) {
        Load("engine_count");
        engine.Run();
        ASSERT_TRUE(WaitForStop());
        SetPoint(0x8006, ATTR_BREAK | ATTR_WATCH);
        EXPECT_GT(StepsBack(), 0u);
        {
            MachineGuard guard(engine);
            edit(machine);
        }
        EXPECT_EQ(StepsBack(), 0u);
        EXPECT_EQ(engine.StepBack().steps, 0u);
    }
    engine.Run();
    ASSERT_TRUE(WaitForStop());
    EXPECT_GT(StepsBack(), 0u);
    engine.ResetSequence();
    EXPECT_EQ(StepsBack(), 0u);

    // A Step, after an edit, starts a recording of its own.
    engine.SingleStep();
    EXPECT_EQ(StepsBack(), 1u);
    engine.SetRecording(false);
    EXPECT_EQ(StepsBack(), 0u);
}

TEST_F(EngineBackTest, GoingBackWhileRunningIsRefused) {
    Load("engine_loop");
    engine.Run();
    const Engine::GoneBack back = engine.StepBack();
    EXPECT_EQ(back.stop, Engine::BackStop::Running);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], AlreadyRunningBox());
    engine.Stop();
    ASSERT_TRUE(WaitForStop());
}
