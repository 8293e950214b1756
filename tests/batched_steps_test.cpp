// A run in batches keeps the registers in a copy of its own between the
// out-of-line calls and decides once, for a whole run of plain steps, that
// nothing comes before the opcode. These programs take interrupts, CLI and
// WAI, I/O and the board's events all the time: run in batches and one step
// at a time, they must end in the same machine, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "test_support.h"

namespace {

struct BatchedCase {
    const char* program;
    BoardKind board;
    uint32_t copRate;
    uint32_t rtiRate;
    int32_t sciRate;
    uint64_t steps;
    const char* folder = ZENTREL_TEST_PROGRAM_DIR;
};

std::unique_ptr<Machine> Prepared(const BatchedCase& c) {
    auto m = std::make_unique<Machine>();
    ChooseBoard(*m, c.board);
    m->hardware.COPrate = c.copRate;
    m->hardware.RTIrate = c.rtiRate;
    m->hardware.SCIrate = c.sciRate;
    if (c.board == BoardKind::Evb) m->protections.noAccessBytes = 0;
    PowerOn(*m, c.board == BoardKind::Evb ? EvbMemoryConfig() : MemoryConfig{});
    test_support::RecordingHost host;
    EXPECT_TRUE(LoadS19File(*m, host, std::string(c.folder) + "/" + c.program + ".s19"));
    ResetMachine(*m);
    return m;
}

// Runs `steps` steps in batches of at most `batch`, or until a step reports
// something; gives the report and counts the steps taken.
ExecStatus RunSteps(Machine& m, uint64_t steps, uint32_t batch, uint64_t& taken) {
    taken = 0;
    while (taken < steps) {
        uint32_t executed = 0;
        const uint64_t left = steps - taken;
        const ExecStatus status = ExecuteSteps(m, false, uint32_t(left < batch ? left : batch), executed);
        taken += executed;
        if (status != 0) return status;
    }
    return 0;
}

class BatchedSteps : public testing::TestWithParam<BatchedCase> {};

TEST_P(BatchedSteps, EndInTheSameMachineAsSingleSteps) {
    const BatchedCase& c = GetParam();
    const std::unique_ptr<Machine> batched = Prepared(c);
    const std::unique_ptr<Machine> single = Prepared(c);
    uint64_t batchedSteps = 0;
    uint64_t singleSteps = 0;
    const ExecStatus batchedStatus = RunSteps(*batched, c.steps, 65'536, batchedSteps);
    const ExecStatus singleStatus = RunSteps(*single, c.steps, 1, singleSteps);
    EXPECT_EQ(batchedStatus, singleStatus);
    EXPECT_EQ(batchedSteps, singleSteps);
    EXPECT_EQ(batched->cpu.EClockTicks, single->cpu.EClockTicks);
    EXPECT_EQ(batched->cpu.PC, single->cpu.PC);
    EXPECT_EQ(batched->StatusAddress, single->StatusAddress);
    // Memory, attributes, registers and the board's own state at once.
    EXPECT_TRUE(CaptureSnapshot(*batched) == CaptureSnapshot(*single));
    // The programs must really have got somewhere (most end by STOP).
    EXPECT_GT(batchedSteps, 100u);
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchedSteps,
                         testing::Values(BatchedCase{"timer_mix", BoardKind::Teach, 30'000, 20'000, 2000, 5'000'000},
                                         // Every source firing often, so batches end at events all the time.
                                         BatchedCase{"timer_mix", BoardKind::Teach, 700, 500, 37, 2'000'000},
                                         BatchedCase{"trace_irq", BoardKind::Teach, 0, 20'000, 2000, 1'000'000},
                                         BatchedCase{"evb_wave_oc2", BoardKind::Evb, 0, 20'000, 2000, 1'000'000},
                                         BatchedCase{"evb_adc_lab", BoardKind::Evb, 0, 20'000, 2000, 1'000'000},
                                         BatchedCase{"potentiometer", BoardKind::Evb, 0, 20'000, 2000, 1'000'000,
                                                     ZENTREL_EXAMPLE_DIR "/evb"},
                                         BatchedCase{"spi_display", BoardKind::Evb, 0, 20'000, 2000, 3'000'000,
                                                     ZENTREL_EXAMPLE_DIR "/evb"}),
                         [](const testing::TestParamInfo<BatchedCase>& info) {
                             return std::string(info.param.program) + (info.param.copRate == 700 ? "_fast" : "");
                         });

}  // namespace
