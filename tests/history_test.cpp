// The recording of a run: going back N steps leaves the machine as a fresh
// run stopped N steps earlier would, in every register, E clock, byte of
// memory with its attributes, I/O register and timer.
#include "core/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "core/field_count.h"
#include "dap/dap_terminal.h"
#include "run/s19_loader.h"
#include "tests/cpu_fixture.h"
#include "tests/test_support.h"

namespace {

using test_support::TestName;

std::string Registers(const CpuState& c) {
    char text[160];
    std::snprintf(text, sizeof text, "D=%04x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%u idle=%u cli=%u wait=%u", c.D,
                  c.X, c.Y, c.SP, c.PC, c.PackCcr(), c.EClockTicks, c.idleTicks, c.cliPending, c.waitState);
    return text;
}

// Field by field: the padding of two boards need not agree.
void ExpectSameEvb(const EvbState& got, const EvbState& want) {
    // The count sees each register and each analog input as a field of its own.
    static_assert(kFieldCount<EvbState> == kEvbRegisterCount + 8 + 54, "a field added to EvbState is compared here");
    for (uint8_t r = 0; r < kEvbRegisterCount; ++r)
        EXPECT_EQ(int(got.regs[r]), int(want.regs[r])) << "register $" << std::hex << int(r);
#define ZENTREL_SAME(field) EXPECT_EQ(got.field, want.field) << #field
    ZENTREL_SAME(boardClock);
    ZENTREL_SAME(resetAt);
    ZENTREL_SAME(protectedWritten);
    ZENTREL_SAME(prescaleCount);
    ZENTREL_SAME(pulseDivider);
    ZENTREL_SAME(rtiCount);
    ZENTREL_SAME(copCount);
    ZENTREL_SAME(copArmed);
    ZENTREL_SAME(copEnabled);
    ZENTREL_SAME(copTimedOut);
    ZENTREL_SAME(clockMonitorFailed);
    ZENTREL_SAME(pinInputs);
    ZENTREL_SAME(portOutputs);
    ZENTREL_SAME(xirqPin);
    ZENTREL_SAME(irqPin);
    ZENTREL_SAME(traceLatch);
    ZENTREL_SAME(stopped);
    ZENTREL_SAME(nextPin);
    ZENTREL_SAME(tdr);
    ZENTREL_SAME(tdrFull);
    ZENTREL_SAME(txBusy);
    ZENTREL_SAME(txLeft);
    ZENTREL_SAME(rdr);
    ZENTREL_SAME(rxWait);
    ZENTREL_SAME(idleArmed);
    ZENTREL_SAME(scsrSeen);
    ZENTREL_SAME(portCInputs);
    ZENTREL_SAME(portDInputs);
    ZENTREL_SAME(straPin);
    ZENTREL_SAME(piocSeen);
    ZENTREL_SAME(spiBusy);
    ZENTREL_SAME(spiLeft);
    ZENTREL_SAME(spiOut);
    ZENTREL_SAME(spsrSeen);
    ZENTREL_SAME(shift595);
    ZENTREL_SAME(latch595);
    ZENTREL_SAME(spiDevice);
    ZENTREL_SAME(eeAddress);
    ZENTREL_SAME(chip);
    ZENTREL_SAME(aciaControl);
    ZENTREL_SAME(aciaStatus);
    ZENTREL_SAME(aciaRdr);
    ZENTREL_SAME(aciaTdr);
    ZENTREL_SAME(aciaTdrFull);
    ZENTREL_SAME(aciaTxBusy);
    ZENTREL_SAME(aciaTxLeft);
    ZENTREL_SAME(aciaRxWait);
    ZENTREL_SAME(aciaStatusSeen);
    ZENTREL_SAME(eeData);
    ZENTREL_SAME(eeLatched);
    ZENTREL_SAME(eePgmAt);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got.analogInputs[i], want.analogInputs[i]) << "analogInputs " << i;
    ZENTREL_SAME(adcRunning);
    ZENTREL_SAME(adcClocks);
    ZENTREL_SAME(adcPoweredAt);
#undef ZENTREL_SAME
}

void ExpectSameMachine(const Machine& got, const Machine& want) {
    EXPECT_EQ(Registers(got.cpu), Registers(want.cpu));
    EXPECT_EQ(std::memcmp(&got.cpu, &want.cpu, sizeof got.cpu), 0) << "register record";
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (got.memory.data[a] != want.memory.data[a] || got.memory.attributes[a] != want.memory.attributes[a]) {
            ADD_FAILURE() << "first difference at $" << std::hex << a << ": data " << int(got.memory.data[a])
                          << " attributes " << int(got.memory.attributes[a]) << ", want data "
                          << int(want.memory.data[a]) << " attributes " << int(want.memory.attributes[a]);
            break;
        }
    }
    // The rest of the event clock is the plan, made again at the next step.
    EXPECT_EQ(got.events.settledAt, want.events.settledAt);
    const IoState::Saved g = got.io.Snapshot();
    const IoState::Saved w = want.io.Snapshot();
    EXPECT_EQ(g.rtiCount, w.rtiCount);
    EXPECT_EQ(g.rtiTick, w.rtiTick);
    EXPECT_EQ(g.copCount, w.copCount);
    EXPECT_EQ(g.sciTxCountdown, w.sciTxCountdown);
    EXPECT_EQ(g.keyCode, w.keyCode);
    EXPECT_EQ(g.irqPending, w.irqPending);
    EXPECT_EQ(got.board, want.board);
    if (want.board == BoardKind::Evb) ExpectSameEvb(got.evb, want.evb);
}

// back_tour.s on the default board, with timers fast enough that the loop
// meets every one of them.
std::unique_ptr<Machine> TourMachine() {
    auto m = std::make_unique<Machine>();
    m->hardware.RTIrate = 150;
    m->hardware.COPrate = 1000000;
    m->hardware.SCIrate = 40;
    PowerOn(*m, MemoryConfig{});
    test_support::RecordingHost host;
    const std::string path = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/back_tour.s19";
    EXPECT_TRUE(LoadS19File(*m, host, path));
    ResetMachine(*m);
    return m;
}

// Recorded, the steps go in runs as the engine's run loop takes them, the
// board's timers settled only at the end of each; the fresh run to compare
// with takes them one at a time.
void RunSteps(Machine& m, uint64_t steps, History* history = nullptr) {
    for (uint64_t done = 0; done < steps;) {
        if (history) {
            uint32_t executed = 0;
            ExecuteRecordedSteps(m, *history, false, uint32_t(std::min<uint64_t>(steps - done, 1000)), executed);
            done += executed;
        } else {
            ExecuteStep(m, false);
            ++done;
        }
    }
}

using MakeMachine = std::function<std::unique_ptr<Machine>()>;
using StepTest = std::function<bool(const Machine& before, const Machine& after)>;

// The index of the first step of the run `make` starts at which `happens`
// holds of the machine before and after it.
uint64_t FirstStepWhere(const StepTest& happens, const MakeMachine& make = TourMachine) {
    auto m = make();
    auto before = std::make_unique<Machine>();
    for (uint64_t i = 0; i < 100000; ++i) {
        before->cpu = m->cpu;
        before->memory = m->memory;
        before->evb = m->evb;
        ExecuteStep(*m, false);
        if (happens(*before, *m)) return i;
    }
    ADD_FAILURE() << "the run never does it";
    return 0;
}

// Two steps past the step in question, recorded, then back over it and
// `back` steps in all: the machine is the one a fresh run stopped there has.
void ExpectGoingBackEqualsAFreshRun(const StepTest& step, uint64_t back, const MakeMachine& make = TourMachine) {
    const uint64_t at = FirstStepWhere(step, make);
    const uint64_t ran = at + 3;
    auto recorded = make();
    History history;
    RunSteps(*recorded, ran, &history);
    ASSERT_EQ(history.Steps(), ran);
    for (uint64_t i = 0; i < back; ++i) ASSERT_TRUE(history.UndoStep(*recorded));
    EXPECT_EQ(history.Steps(), ran - back);
    auto fresh = make();
    RunSteps(*fresh, ran - back);
    ExpectSameMachine(*recorded, *fresh);
}

constexpr uint16_t kTick = 0x803D;  // back_tour.s's handler

struct TourCase {
    const char* name;
    // The step gone back over, and how far back past it.
    std::function<bool(const Machine&, const Machine&)> step;
    uint64_t back;
};

void PrintTo(const TourCase& c, std::ostream* os) { *os << c.name; }

class GoingBack : public ::testing::TestWithParam<TourCase> {};

TEST_P(GoingBack, EqualsAFreshRunStoppedThatManyStepsEarlier) {
    const TourCase& c = GetParam();
    ExpectGoingBackEqualsAFreshRun(c.step, c.back);
}

bool Stacked9(const Machine& b, const Machine& a) { return uint16_t(b.cpu.SP - a.cpu.SP) == 9; }

INSTANTIATE_TEST_SUITE_P(
    Tour, GoingBack,
    ::testing::Values(
        TourCase{"FirstStep", [](const Machine&, const Machine&) { return true; }, 3},
        TourCase{"WordStoreAcrossRamBlocks",
                 [](const Machine&, const Machine& a) { return a.memory.data[0x3000] == 0x34; }, 3},
        TourCase{"SciByteSent",
                 [](const Machine& b, const Machine& a) { return a.io.sciTxCountdown > b.io.sciTxCountdown; }, 3},
        TourCase{"StackPull", [](const Machine& b, const Machine& a) { return a.cpu.SP == uint16_t(b.cpu.SP + 2); }, 3},
        TourCase{"Wai", [](const Machine& b, const Machine& a) { return !b.cpu.waitState && a.cpu.waitState; }, 3},
        TourCase{"WaitSlot", [](const Machine& b, const Machine& a) { return b.cpu.waitState && a.cpu.waitState; }, 4},
        TourCase{"InterruptEntryFromWait",
                 [](const Machine& b, const Machine& a) { return b.cpu.waitState && a.cpu.PC == kTick; }, 3},
        TourCase{
            "InterruptEntry",
            [](const Machine& b, const Machine& a) { return Stacked9(b, a) && !a.cpu.waitState && a.cpu.PC == kTick; },
            3},
        TourCase{"Rti", [](const Machine& b, const Machine& a) { return uint16_t(a.cpu.SP - b.cpu.SP) == 9; }, 3},
        TourCase{"WordStoreHalfOnRom", [](const Machine& b, const Machine&) { return b.cpu.PC == 0x8035; }, 3},
        TourCase{"ByteStoreOnRom", [](const Machine& b, const Machine&) { return b.cpu.PC == 0x8038; }, 3},
        TourCase{"EverythingRecorded", [](const Machine& b, const Machine&) { return b.cpu.PC == 0x8038; }, 0}),
    [](const ::testing::TestParamInfo<TourCase>& info) { return TestName(info.param.name); });

// evb_timer_lab.s on the EVB: output compares, overflows and RTI ticks,
// and with the COP left on (CONFIG's NOCOP clear) a COP reset every 2^15 E
// clocks, as the lab never services it.
std::unique_ptr<Machine> TimerLabMachine(bool cop) {
    auto m = std::make_unique<Machine>();
    ChooseBoard(*m, BoardKind::Evb);
    if (cop) m->hardware.CONFIG = 0x0B;
    PowerOn(*m, MemoryConfig{});
    test_support::RecordingHost host;
    const std::string path = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_timer_lab.s19";
    EXPECT_TRUE(LoadS19File(*m, host, path));
    ResetMachine(*m);
    return m;
}

uint16_t Vector(const Machine& m, uint16_t at) { return uint16_t(m.memory.data[at] << 8 | m.memory.data[at + 1]); }
bool Enters(const Machine& b, const Machine& a, uint16_t vector) {
    const uint16_t handler = Vector(a, vector);
    return b.cpu.PC != handler && a.cpu.PC == handler;
}
constexpr uint16_t kVectorTof = 0xFFDE;
constexpr uint16_t kVectorOc2 = 0xFFE6;
constexpr uint16_t kVectorRti = 0xFFF0;
constexpr uint8_t kTflg1 = 0x23;

struct EvbCase {
    const char* name;
    bool cop;
    StepTest step;
    uint64_t back;
};

void PrintTo(const EvbCase& c, std::ostream* os) { *os << c.name; }

class GoingBackOnTheEvb : public ::testing::TestWithParam<EvbCase> {};

// The board's timers move TCNT, the flags and port A in the register block
// behind the checked access's back: going back restores them all the same.
TEST_P(GoingBackOnTheEvb, EqualsAFreshRunStoppedThatManyStepsEarlier) {
    const EvbCase& c = GetParam();
    ExpectGoingBackEqualsAFreshRun(c.step, c.back, [&c] { return TimerLabMachine(c.cop); });
}

INSTANTIATE_TEST_SUITE_P(
    TimerLab, GoingBackOnTheEvb,
    ::testing::Values(
        EvbCase{"FirstStep", false, [](const Machine&, const Machine&) { return true; }, 3},
        EvbCase{"WaitSlot", false,
                [](const Machine& b, const Machine& a) { return b.cpu.waitState && a.cpu.waitState; }, 4},
        EvbCase{"OutputCompareInterrupt", false,
                [](const Machine& b, const Machine& a) { return Enters(b, a, kVectorOc2); }, 3},
        EvbCase{"OutputCompareFlagCleared", false,
                [](const Machine& b, const Machine& a) {
                    return (b.evb.regs[kTflg1] & 0x40) && !(a.evb.regs[kTflg1] & 0x40);
                },
                3},
        EvbCase{"RtiInterrupt", false, [](const Machine& b, const Machine& a) { return Enters(b, a, kVectorRti); }, 3},
        EvbCase{"TimerOverflowInterrupt", false,
                [](const Machine& b, const Machine& a) { return Enters(b, a, kVectorTof); }, 3},
        // Back over a dozen compares and their handlers at once.
        EvbCase{"ManyCompares", false, [](const Machine&, const Machine& a) { return a.memory.data[0x43] == 14; }, 300},
        EvbCase{"CopReset", true, [](const Machine& b, const Machine& a) { return a.evb.resetAt != b.evb.resetAt; }, 3},
        EvbCase{"BackOverCopResetToBefore", true,
                [](const Machine& b, const Machine& a) { return a.evb.resetAt != b.evb.resetAt; }, 40}),
    [](const ::testing::TestParamInfo<EvbCase>& info) { return TestName(info.param.name); });

TEST(History, GoingBackAllTheWayGivesTheStartAndThenNothingMore) {
    auto m = TourMachine();
    auto start = TourMachine();
    History history;
    RunSteps(*m, 500, &history);
    uint64_t undone = 0;
    while (history.UndoStep(*m)) ++undone;
    EXPECT_EQ(undone, 500u);
    EXPECT_EQ(history.Steps(), 0u);
    EXPECT_FALSE(history.UndoStep(*m));
    ExpectSameMachine(*m, *start);
}

// Going forward again from a state reached by going back is a fresh run:
// the steps after that point are gone, and the new ones are recorded.
TEST(History, ForwardAgainAfterGoingBackContinuesAsAFreshRun) {
    auto m = TourMachine();
    History history;
    RunSteps(*m, 300, &history);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(history.UndoStep(*m));
    RunSteps(*m, 50, &history);
    EXPECT_EQ(history.Steps(), 230u);
    auto fresh = TourMachine();
    RunSteps(*fresh, 230);
    ExpectSameMachine(*m, *fresh);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(history.UndoStep(*m));
    auto earlier = TourMachine();
    RunSteps(*earlier, 130);
    ExpectSameMachine(*m, *earlier);
}

TEST(History, AFullRingDropsItsOldestSteps) {
    auto m = TourMachine();
    History history(kMinHistoryBytes);
    EXPECT_EQ(history.ByteLimit() <= kMinHistoryBytes, true);
    constexpr uint64_t kRan = 2000;
    RunSteps(*m, kRan, &history);
    const uint64_t kept = history.Steps();
    EXPECT_LT(kept, kRan);
    EXPECT_GT(kept, 20u);  // most of the ring still holds steps
    while (history.UndoStep(*m)) {
    }
    auto fresh = TourMachine();
    RunSteps(*fresh, kRan - kept);
    ExpectSameMachine(*m, *fresh);

    // A smaller bound set later drops the oldest at once.
    RunSteps(*m, kRan, &history);
    history.SetByteLimit(size_t(1) << 20);
    RunSteps(*m, 5000, &history);
    EXPECT_EQ(history.Steps(), 5000u);
}

// The EVB's records are the larger: in a ring of the smallest blocks each
// one still holds whole steps, and going back over all that is kept gives
// the run that many steps from its end.
TEST(History, AFullRingOnTheEvbKeepsWholeSteps) {
    auto m = TimerLabMachine(true);
    History history(kMinHistoryBytes);
    constexpr uint64_t kRan = 3000;
    RunSteps(*m, kRan, &history);
    const uint64_t kept = history.Steps();
    EXPECT_LT(kept, kRan);
    EXPECT_GT(kept, 5u);
    while (history.UndoStep(*m)) {
    }
    auto fresh = TimerLabMachine(true);
    RunSteps(*fresh, kRan - kept);
    ExpectSameMachine(*m, *fresh);
}

// A breakpoint stop executes nothing and is no step of the recording: one
// step back from it undoes the instruction before.
TEST(History, AStopBeforeABreakpointIsNoStep) {
    auto m = TourMachine();
    History history;
    RunSteps(*m, 2, &history);
    m->memory.attributes[m->cpu.PC] |= ATTR_BREAK;
    EXPECT_EQ(ExecuteRecordedStep(*m, history, true), ST_BREAKPOINT);
    EXPECT_EQ(history.Steps(), 2u);
    ASSERT_TRUE(history.UndoStep(*m));
    EXPECT_EQ(m->cpu.PC, 0x8003);  // back at STAA $102D
    // The breakpoint was set after the step went by: going back keeps it.
    EXPECT_TRUE(m->memory.attributes[0x8005] & ATTR_BREAK);
}

// On the EVB too, where the record also holds the board: the stop leaves
// nothing to undo, and one step back is the run one step shorter.
TEST(History, AStopBeforeABreakpointOnTheEvbIsNoStep) {
    auto m = TimerLabMachine(false);
    History history;
    RunSteps(*m, 5, &history);
    const uint16_t at = m->cpu.PC;
    m->memory.attributes[at] |= ATTR_BREAK;
    EXPECT_EQ(ExecuteRecordedStep(*m, history, true), ST_BREAKPOINT);
    EXPECT_EQ(history.Steps(), 5u);
    ASSERT_TRUE(history.UndoStep(*m));
    auto fresh = TimerLabMachine(false);
    RunSteps(*fresh, 4);
    fresh->memory.attributes[at] |= ATTR_BREAK;
    ExpectSameMachine(*m, *fresh);
}

// The terminal's bytes: what the program read goes back to be read again,
// in front of what still waits.
class QueuePort : public SciPort {
public:
    void SciSend(uint8_t) override {}
    bool SciInputPending() override { return !typed.empty(); }
    uint8_t SciTakeInput() override {
        const uint8_t b = typed.front();
        typed.pop_front();
        return b;
    }
    void SciReturnInput(uint8_t byte) override { typed.push_front(byte); }
    std::deque<uint8_t> typed;
};

TEST(History, AByteReadFromTheTerminalIsReadAgainAfterGoingBack) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    QueuePort port;
    port.typed = {'a', 'b', 'c'};
    m->sci = &port;
    m->memory.data[kRegSccr2] = kSccr2Re;
    cpu_fixture::PlaceCode(*m, 0x8000, {0xB6, 0x10, 0x2F, 0xF6, 0x10, 0x2F});  // LDAA $102F; LDAB $102F
    History history;
    RunSteps(*m, 2, &history);
    EXPECT_EQ(m->cpu.D, 0x6162);
    EXPECT_EQ(port.typed, (std::deque<uint8_t>{'c'}));
    ASSERT_TRUE(history.UndoStep(*m));
    ASSERT_TRUE(history.UndoStep(*m));
    EXPECT_EQ(port.typed, (std::deque<uint8_t>{'a', 'b', 'c'}));
    RunSteps(*m, 2, &history);
    EXPECT_EQ(m->cpu.D, 0x6162);
}

// The same through the debug adapter's terminal, which the console types
// into: step back, then step again, reads the byte that was typed.
TEST(History, TheAdaptersTerminalTakesBackAByteGoneBackOver) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    DapTerminal port({});
    port.Type("xy");
    m->sci = &port;
    m->memory.data[kRegSccr2] = kSccr2Re;
    cpu_fixture::PlaceCode(*m, 0x8000, {0xB6, 0x10, 0x2F, 0xF6, 0x10, 0x2F});  // LDAA $102F; LDAB $102F
    History history;
    RunSteps(*m, 1, &history);
    EXPECT_EQ(m->cpu.GetA(), 'x');
    ASSERT_TRUE(history.UndoStep(*m));
    EXPECT_EQ(port.InputWaiting(), 2u);
    RunSteps(*m, 2, &history);
    EXPECT_EQ(m->cpu.D, 0x7879);
}

// Random code over random data, with an interrupt ticking into it: any
// run of M steps gone back K is the same program run M-K steps.
TEST(History, PropertyRandomProgramBackKEqualsMMinusK) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto make = [seed] {
            std::mt19937 r(seed * 7919);
            auto m = std::make_unique<Machine>();
            m->hardware.RTIrate = 100 + r() % 400;
            m->hardware.COPrate = r() % 2 ? 0 : 2000 + r() % 4000;
            m->hardware.SCIrate = 10 + r() % 100;
            PowerOn(*m, MemoryConfig{0x00FF, 0xFF00, 0x8000, 0x01FF});
            std::vector<uint8_t> code(256), ram(512);
            for (uint8_t& b : code) b = uint8_t(r());
            for (uint8_t& b : ram) b = uint8_t(r());
            cpu_fixture::PlaceCode(*m, 0x8000, code);
            cpu_fixture::PlaceData(*m, 0x0000, ram);
            for (uint16_t v = 0xFFD6; v != 0; v += 2) cpu_fixture::LoadVector(*m, v, uint16_t(0x8000 + r() % 256));
            m->memory.data[kRegTmsk2] = kTmsk2Rtii;
            m->memory.data[kRegSccr2] = kSccr2Te | kSccr2Re;
            m->cpu.UnpackCcr(0);
            return m;
        };
        const uint64_t steps = 1 + random() % 3000;
        const uint64_t back = random() % (steps + 1);
        auto m = make();
        History history;
        RunSteps(*m, steps, &history);
        for (uint64_t i = 0; i < back; ++i) ASSERT_TRUE(history.UndoStep(*m));
        auto fresh = make();
        RunSteps(*fresh, steps - back);
        ExpectSameMachine(*m, *fresh);
    }
}

TEST(History, TheFingerprintSeesDataDefinitionRegistersAndTimersButNotPoints) {
    auto m = TourMachine();
    const uint64_t start = StateFingerprint(*m);
    const std::function<void(Machine&)> changes[] = {
        [](Machine& x) { x.memory.data[0x7123] ^= 1; },
        [](Machine& x) { x.memory.attributes[0x0042] ^= ATTR_INIT; },
        [](Machine& x) { x.cpu.Y += 1; },
        [](Machine& x) { x.cpu.EClockTicks += 1; },
        [](Machine& x) { x.io.rtiCount += 1; },
    };
    for (const auto& change : changes) {
        auto copy = TourMachine();
        change(*copy);
        EXPECT_NE(StateFingerprint(*copy), start);
    }
    m->memory.attributes[0x8000] |= ATTR_BREAK | ATTR_WATCH;
    EXPECT_EQ(StateFingerprint(*m), start);
}

}  // namespace

// Most steps do nothing beyond the CPU and memory and share a record, which
// going back takes apart by running its steps again. Breakpoints and
// watchpoints set since, and a changed stack-pull option, change nothing of
// what those steps did.
TEST(History, GoingBackIntoLongRecordsIgnoresWhatWasChangedSince) {
    constexpr uint64_t kRan = 3000;
    auto m = TourMachine();
    History history;
    RunSteps(*m, kRan, &history);
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        uint8_t& f = m->memory.attributes[a];
        if (f & ATTR_CODE) f |= ATTR_BREAK;
        if (f & ATTR_RAM) f |= ATTR_WATCH;
    }
    m->protections.stackPullUninitializes = false;
    for (const uint64_t back : {1u, 2u, 700u, 1500u}) {
        SCOPED_TRACE("back " + std::to_string(back));
        while (history.Steps() > kRan - back) ASSERT_TRUE(history.UndoStep(*m));
        auto got = std::make_unique<Machine>();
        got->cpu = m->cpu;
        got->events = m->events;
        got->memory = m->memory;
        got->io.Restore(m->io.Snapshot());
        for (uint8_t& f : got->memory.attributes) f &= uint8_t(~(ATTR_BREAK | ATTR_WATCH));
        auto fresh = TourMachine();
        RunSteps(*fresh, kRan - back);
        ExpectSameMachine(*got, *fresh);
    }
}

// A run stopped at a breakpoint in the middle of a run of steps: the stop
// is no step, and the steps before it, which share a record with it, go
// back to the board as they found it, before the run's end settled it.
TEST(History, StepsBeforeABreakpointStopGoBackToTheBoardTheyFound) {
    auto probe = TourMachine();
    RunSteps(*probe, 700);
    const uint16_t at = probe->cpu.PC;
    const uint64_t reached = FirstStepWhere([at](const Machine&, const Machine& a) { return a.cpu.PC == at; }) + 1;
    const auto make = [at] {
        auto m = TourMachine();
        m->memory.attributes[at] |= ATTR_BREAK;
        return m;
    };
    auto m = make();
    History history;
    uint32_t executed = 0;
    ASSERT_EQ(ExecuteRecordedSteps(*m, history, true, 100000, executed), ST_BREAKPOINT);
    EXPECT_EQ(history.Steps(), reached);
    ASSERT_GE(reached, 4u);
    for (const uint64_t back : {uint64_t(1), uint64_t(2), reached / 2, reached}) {
        SCOPED_TRACE("back " + std::to_string(back));
        while (history.Steps() > reached - back) ASSERT_TRUE(history.UndoStep(*m));
        auto fresh = make();
        RunSteps(*fresh, reached - back);
        ExpectSameMachine(*m, *fresh);
    }
}
