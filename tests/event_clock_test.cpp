// The board's timers are told of the E clocks only when a charge reaches
// their next event, at the end of the step or at its first I/O access. Each
// counter must still end where it would if every charge had been handed over
// on its own, whatever the batches and wherever the event falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "run/s19_loader.h"
#include "tests/test_support.h"

namespace {

// Changes the pacing rate at every byte sent, as the desktop may change it
// while a program runs: the write then moves the next event to the present
// or away from it.
class RateChangingPort : public SciPort {
public:
    explicit RateChangingPort(Machine& m) : m_(m) {}
    void SciSend(uint8_t) override { m_.hardware.EClock = m_.hardware.EClock == 1 ? 7 : 1; }
    bool SciInputPending() override { return false; }
    uint8_t SciTakeInput() override { return 0; }

private:
    Machine& m_;
};

struct TimerCase {
    std::string name;
    uint32_t rtiRate;
    int32_t sciRate;
    uint32_t eClock;  // kHz of the pacing; 0: none
    bool rateChanges;
};
void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Machine> PollingMachine(const TimerCase& c) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    m->hardware.RTIrate = c.rtiRate;
    m->hardware.SCIrate = c.sciRate;
    m->hardware.EClock = c.eClock;
    test_support::RecordingHost host;
    const std::string path = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/io_poll.s19";
    EXPECT_TRUE(LoadS19File(*m, host, path)) << path;
    ResetMachine(*m);
    return m;
}

class EventClockTest : public testing::TestWithParam<TimerCase> {};

TEST_P(EventClockTest, CountersEndAsIfEveryChargeWereHandedOverAlone) {
    const TimerCase& c = GetParam();
    constexpr uint32_t kSteps = 20000;
    auto batched = PollingMachine(c);
    auto stepped = PollingMachine(c);
    RateChangingPort batchedPort(*batched), steppedPort(*stepped);
    if (c.rateChanges) {
        batched->sci = &batchedPort;
        stepped->sci = &steppedPort;
    }

    // The rules of the RTI and pacing counters, applied to each step's charge.
    uint32_t rti = stepped->io.rtiCount;
    uint32_t sync = stepped->sync.syncClocks;
    const uint32_t period = c.eClock * 50u;
    for (uint32_t i = 0; i < kSteps; ++i) {
        const uint32_t before = stepped->cpu.EClockTicks;
        ASSERT_EQ(ExecuteStep(*stepped, false), 0u) << "step " << i;
        const uint32_t charge = stepped->cpu.EClockTicks - before;
        rti += charge;
        if (rti >= c.rtiRate) rti = 0;
        if (period != 0) {
            sync += charge;
            if (sync > period) sync -= period;
        }
    }
    // Batches of an odd size, and cut short wherever a sync point ends one.
    for (uint32_t done = 0; done < kSteps;) {
        uint32_t executed = 0;
        ASSERT_EQ(ExecuteSteps(*batched, false, std::min(997u, kSteps - done), executed), 0u) << "after " << done;
        done += executed;
    }

    EXPECT_EQ(batched->cpu.EClockTicks, stepped->cpu.EClockTicks);
    EXPECT_EQ(batched->cpu.PC, stepped->cpu.PC);
    EXPECT_EQ(batched->cpu.D, stepped->cpu.D);
    EXPECT_EQ(batched->io.rtiCount, stepped->io.rtiCount);
    EXPECT_EQ(batched->io.rtiTick, stepped->io.rtiTick);
    EXPECT_EQ(batched->io.sciTxCountdown, stepped->io.sciTxCountdown);
    EXPECT_EQ(batched->sync.syncClocks, stepped->sync.syncClocks);
    EXPECT_EQ(batched->sync.syncDue, stepped->sync.syncDue);
    EXPECT_EQ(stepped->io.rtiCount, rti);
    // A pacing rate that the program changes has no rule to follow here.
    if (!c.rateChanges) {
        EXPECT_EQ(stepped->sync.syncClocks, sync);
    }
}

// 20000 steps of the loop take about 80000 E clocks: a rate of 2^24 never
// ticks, so its count is every E clock charged, each exactly once.
INSTANTIATE_TEST_SUITE_P(IoPoll, EventClockTest,
                         testing::Values(TimerCase{"RtiTicksAtEveryKindOfStep", 101, 10, 0, false},
                                         TimerCase{"PacingPointsAtEveryKindOfStep", 1u << 24, 10, 1, false},
                                         TimerCase{"AllAtOnce", 103, 10, 2, false},
                                         TimerCase{"AWriteMovesTheNextEventToNow", 1u << 24, 10, 7, true}),
                         [](const testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

}  // namespace
