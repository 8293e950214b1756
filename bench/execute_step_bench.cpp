// Simulated instructions per second of ExecuteStep on the mixed workload of
// bench/mixed.s, the way the run loop drives it: one step at a time, each
// status looked at before the next.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "core/history.h"
#include "core/machine.h"
#include "run/message_host.h"
#include "run/s19_loader.h"

namespace {

// Keeps the first box the loader shows, so a failed load names its reason.
class FirstBoxHost : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        if (text.empty()) text = box.caption + ": " + box.text;
    }
    std::string text;
};

// A machine of the default board with the workload loaded and reset, as
// Load S19 File leaves it. The protection options apply from the reset on.
std::unique_ptr<Machine> LoadWorkload(benchmark::State& state, const ProtectionOptions& protections) {
    auto m = std::make_unique<Machine>();
    m->protections = protections;
    PowerOn(*m, MemoryConfig{});
    FirstBoxHost host;
    if (!LoadS19File(*m, host, ZENTREL_BENCH_PROGRAM)) {
        const std::string why = "cannot load " ZENTREL_BENCH_PROGRAM " (" + host.text + ")";
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    ResetMachine(*m);
    return m;
}

void RunWorkload(benchmark::State& state, const ProtectionOptions& protections) {
    std::unique_ptr<Machine> m = LoadWorkload(state, protections);
    if (!m) return;
    for (auto _ : state) {
        const ExecStatus status = ExecuteStep(*m, true);
        if (status != 0) {
            // The workload never stops and never errs; a status here is a
            // fault of the core or of the workload, and the figure would lie.
            char why[80];
            std::snprintf(why, sizeof why, "step reported status %03x at $%04x (PC $%04x)", status, m->StatusAddress,
                          m->cpu.PC);
            state.SkipWithError(why);
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Every check of the checked access in place: the board's defaults.
void BM_ExecuteStep(benchmark::State& state) { RunWorkload(state, ProtectionOptions{}); }

// Every protection off, to show what the checks cost.
void BM_ExecuteStepUnprotected(benchmark::State& state) {
    ProtectionOptions off;
    off.noAccessBytes = 0;
    off.reportUninitializedRead = false;
    off.reportCodeFetchFromRam = false;
    off.reportUnsupportedIo = false;
    off.stackPullUninitializes = false;
    RunWorkload(state, off);
}

// The way the engine's run loop steps: batches of steps, the board's timers
// settled once a batch.
void BM_ExecuteSteps(benchmark::State& state) {
    std::unique_ptr<Machine> m = LoadWorkload(state, ProtectionOptions{});
    if (!m) return;
    constexpr uint32_t kBatch = 1u << 16;
    int64_t steps = 0;
    for (auto _ : state) {
        uint32_t executed = 0;
        if (ExecuteSteps(*m, true, kBatch, executed) != 0) {
            state.SkipWithError("the workload reported a status");
            break;
        }
        steps += executed;
    }
    state.SetItemsProcessed(steps);
}

// The same batches with the run recorded for going back, in the ring of the
// desktop program's default size: after the first million steps or so it
// is full, and each new block of steps drops the oldest.
void BM_ExecuteStepsRecorded(benchmark::State& state) {
    std::unique_ptr<Machine> m = LoadWorkload(state, ProtectionOptions{});
    if (!m) return;
    constexpr uint32_t kBatch = 1u << 16;
    History history(size_t(state.range(0)) << 20);
    int64_t steps = 0;
    for (auto _ : state) {
        uint32_t executed = 0;
        if (ExecuteRecordedSteps(*m, history, true, kBatch, executed) != 0) {
            state.SkipWithError("the workload reported a status");
            break;
        }
        steps += executed;
    }
    state.SetItemsProcessed(steps);
    state.counters["steps_kept"] = double(history.Steps());
}

BENCHMARK(BM_ExecuteStep);
BENCHMARK(BM_ExecuteStepUnprotected);
BENCHMARK(BM_ExecuteSteps);
BENCHMARK(BM_ExecuteStepsRecorded)->Arg(1)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
