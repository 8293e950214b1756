// What the engine's run loop costs over calling ExecuteStep in a bare loop:
// both run bench/countdown.s from its start to its STOP.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "run/engine.h"
#include "run/point_table.h"
#include "run/s19_loader.h"

namespace {

class QuietHost : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText&) override {}
    void PostToUi(std::function<void()> task) override { task(); }
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
};

std::unique_ptr<Machine> LoadCountdown(benchmark::State& state) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    QuietHost host;
    if (!LoadS19File(*m, host, ZENTREL_BENCH_COUNTDOWN)) {
        state.SkipWithError("cannot load " ZENTREL_BENCH_COUNTDOWN);
        return nullptr;
    }
    ResetMachine(*m);
    return m;
}

void Restart(Machine& m) {
    m.cpu.PC = 0x8000;
    m.cpu.SP = 0x7FFF;
}

void BM_BareStepLoop(benchmark::State& state) {
    auto m = LoadCountdown(state);
    if (!m) return;
    int64_t steps = 0;
    for (auto _ : state) {
        Restart(*m);
        do ++steps;
        while (ExecuteStep(*m, true) == 0);
    }
    state.SetItemsProcessed(steps);
}

// The engine's run loop, recorded for going back (as the desktop program
// and the adapter run by default, in the default ring) or not.
void EngineRunUntilStop(benchmark::State& state, bool recording) {
    auto m = LoadCountdown(state);
    if (!m) return;
    QuietHost host;
    SyncEvent sync;
    Engine engine(*m, host, sync);
    engine.SetRecording(recording);
    int64_t steps = 0;
    // The same program gives the same number of steps; count them once.
    {
        Restart(*m);
        int64_t n = 0;
        do ++n;
        while (ExecuteStep(*m, true) == 0);
        steps = n;
    }
    int64_t total = 0;
    for (auto _ : state) {
        Restart(*m);
        std::unique_lock<MachineLock> lock(engine.control().machineMutex);
        benchmark::DoNotOptimize(engine.RunUntilStop(lock));
        total += steps;
    }
    state.SetItemsProcessed(total);
}

// The same run with a breakpoint at the inner loop whose condition never
// holds there: a million passes, each judged where the point is reached
// and passed through.
void BM_EngineFalseConditionLoop(benchmark::State& state) {
    auto m = LoadCountdown(state);
    if (!m) return;
    QuietHost host;
    SyncEvent sync;
    Engine engine(*m, host, sync);
    PointTable points(*m);
    constexpr uint16_t kInner = 0x800A;  // dex; bne inner
    {
        std::unique_lock<MachineLock> lock(engine.control().machineMutex);
        std::string refusal;
        if (!points.Add(PointKind::Breakpoint, kInner, "inner", PointSettings{"X == 0", "", "", false}, nullptr, host,
                        &refusal)) {
            state.SkipWithError(("cannot set the breakpoint: " + refusal).c_str());
            return;
        }
    }
    engine.SetPointJudge(&points);
    int64_t steps = 0;
    for (auto _ : state) {
        Restart(*m);
        std::unique_lock<MachineLock> lock(engine.control().machineMutex);
        benchmark::DoNotOptimize(engine.RunUntilStop(lock));
        steps += int64_t(engine.StepsExecuted());
    }
    state.SetItemsProcessed(steps);
}

void BM_EngineRunUntilStop(benchmark::State& state) { EngineRunUntilStop(state, false); }
void BM_EngineRunUntilStopRecorded(benchmark::State& state) { EngineRunUntilStop(state, true); }

BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRunUntilStop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRunUntilStopRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFalseConditionLoop)->Unit(benchmark::kMillisecond);

}  // namespace
