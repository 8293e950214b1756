// The same program, with the same input and the same cycle limit, run by
// every front end over the one debugger: zentrel-run as a process, a test
// suite's case, the debug adapter, and the desktop program's way (a worker,
// a host that plays the user interface). Each must stop at the same E clock with the same
// registers and the same memory, and zentrel-run must do so on every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/debugger.h"
#include "run/headless_host.h"
#include "run/headless_runner.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "suite/buffer_terminal.h"
#include "suite/case_runner.h"
#include "suite/suite.h"
#include "tests/dap/session_play.h"
#include "tests/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct FrontEndCase {
    const char* program;
    uint64_t maxCycles;
    const char* input = "";
    uint32_t copRate = 0;
    // The E clock the run must stop at; 0 where only the front ends' agreement is known.
    uint64_t stopsAt = 0;
};

// What a front end leaves: the registers with the E clock counted from the
// reset, and the machine as its snapshot holds it.
struct Ending {
    int exitCode = 0;  // zentrel-run's
    uint64_t eClock = 0;
    CpuState cpu;
    SnapshotBytes machine;
};

std::string ProgramPath(const FrontEndCase& c) {
    return std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + c.program + ".s19";
}

RunnerOptions OptionsOf(const FrontEndCase& c) {
    RunnerOptions options;
    options.maxCycles = c.maxCycles;
    options.copRate = c.copRate;
    options.programs = {ProgramPath(c)};
    return options;
}

class FrontEnds : public testing::TestWithParam<FrontEndCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrel_front_ends_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // zentrel-run with the input in a file on its standard input, saving the
    // machine where it stopped.
    std::optional<Ending> Runner(int run) {
        const FrontEndCase& c = GetParam();
        const fs::path input = dir_ / "input";
        std::ofstream(input, std::ios::binary) << c.input;
        const fs::path snapshot = dir_ / ("run" + std::to_string(run) + ".hc11");
        const fs::path err = dir_ / "stderr";
        std::vector<std::string> args = {ZENTREL_RUN_BINARY, "--cop=" + std::to_string(c.copRate), "--save",
                                         snapshot.string(), ProgramPath(c)};
        if (c.maxCycles != 0) args.insert(args.begin() + 1, "--max-cycles=" + std::to_string(c.maxCycles));
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, ZENTREL_RUN_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << ZENTREL_RUN_BINARY;
            return std::nullopt;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream errors(err);
        const std::string said{std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(WIFEXITED(status)) << said;
        const int exitCode = WEXITSTATUS(status);
        EXPECT_TRUE(exitCode == kExitStop || exitCode == kExitCycleLimit) << said;
        if (c.stopsAt != 0) {
            EXPECT_EQ(exitCode, kExitCycleLimit);
            EXPECT_NE(said.find("Cycle limit reached after " + std::to_string(c.stopsAt) + " E clocks"),
                      std::string::npos)
                << said;
        }
        auto m = std::make_unique<Machine>();
        test_support::RecordingHost host;
        PowerOn(*m, MemoryConfig{});
        if (!RecallState(*m, snapshot, host)) {
            ADD_FAILURE() << "no snapshot from zentrel-run: " << said;
            return std::nullopt;
        }
        return Ending{exitCode, m->cpu.EClockTicks, m->cpu, CaptureSnapshot(*m)};
    }

    // The desktop program's way: the debugger's worker, the user interface
    // played on this thread until the run has handed over its end.
    Ending Desktop() {
        const FrontEndCase& c = GetParam();
        auto m = std::make_unique<Machine>();
        HeadlessHost host;
        ApplyRunnerOptions(*m, OptionsOf(c));
        PowerOn(*m, MemoryConfig{});
        EXPECT_TRUE(LoadS19File(*m, host, ProgramPath(c)));
        ResetMachine(*m);
        BufferTerminal terminal(c.input);
        m->sci = &terminal;
        SyncEvent sync;
        {
            Debugger debugger(*m, host, sync);
            debugger.SetCycleLimit(c.maxCycles);
            debugger.Run();
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (debugger.State() == DebuggerState::Running && std::chrono::steady_clock::now() < give_up)
                host.Pump(std::chrono::milliseconds(5));
            EXPECT_EQ(debugger.State(), DebuggerState::Paused);
        }
        m->sci = nullptr;
        return Ending{0, m->cpu.EClockTicks, m->cpu, CaptureSnapshot(*m)};
    }

    // The debug adapter: launched with the case's options, run until its
    // first stop; the registers read back through evaluate. Nothing when
    // the run ended otherwise than by the cycle limit.
    struct AdapterEnding {
        std::string description;
        CpuState cpu;
    };
    std::optional<AdapterEnding> Adapter() {
        const FrontEndCase& c = GetParam();
        dap_play::SessionUnderTest session(ProgramPath(c));
        session.Request("initialize");
        nlohmann::json launch = {{"program", "@program"}, {"cop", c.copRate}};
        if (c.maxCycles != 0) launch["max-cycles"] = c.maxCycles;
        session.Request("launch", launch);
        if (c.input[0] != 0)
            session.Request("evaluate", {{"expression", std::string(">") + c.input}, {"context", "repl"}});
        session.Request("configurationDone");
        const auto stopped = session.WaitFor([](const nlohmann::json& m) {
            return m.value("type", "") == "event" && m.value("event", "") == "stopped";
        });
        if (!stopped) {
            ADD_FAILURE() << "the adapter did not stop";
            session.Finish();
            return std::nullopt;
        }
        AdapterEnding out;
        out.description = session.Received()[*stopped]["body"].value("description", "");
        const auto value = [&](const char* name) {
            const std::optional<nlohmann::json> answer =
                session.ResponseTo(session.Request("evaluate", {{"expression", name}, {"context", "watch"}}));
            const std::string text = answer ? answer->at("body").value("result", "") : "";
            return uint16_t(std::stoul(text.substr(text.find('$') + 1), nullptr, 16));
        };
        out.cpu.D = value("d");
        out.cpu.X = value("x");
        out.cpu.Y = value("y");
        out.cpu.SP = value("sp");
        out.cpu.PC = value("pc");
        out.cpu.UnpackCcr(uint8_t(value("ccr")));
        session.Finish();
        return out;
    }

    fs::path dir_;
};

void ExpectSameRegisters(const CpuState& a, const CpuState& b) {
    EXPECT_EQ(a.D, b.D);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.SP, b.SP);
    EXPECT_EQ(a.PC, b.PC);
    EXPECT_EQ(a.PackCcr(), b.PackCcr());
}

TEST_P(FrontEnds, StopAtTheSameEClockWithTheSameMachine) {
    const FrontEndCase& c = GetParam();
    const std::optional<Ending> first = Runner(1);
    const std::optional<Ending> second = Runner(2);
    ASSERT_TRUE(first && second);
    if (c.stopsAt != 0) {
        EXPECT_EQ(first->eClock, c.stopsAt);
    }
    if (first->exitCode == kExitCycleLimit) {
        EXPECT_GE(first->eClock, c.maxCycles);
        // The longest instruction and an interrupt entry after it bound how
        // far past the limit a run may go.
        EXPECT_LT(first->eClock, c.maxCycles + 41 + 14);
    }
    EXPECT_EQ(second->exitCode, first->exitCode);
    EXPECT_EQ(second->eClock, first->eClock);
    EXPECT_TRUE(second->machine == first->machine);

    if (first->exitCode == kExitCycleLimit) {
        const std::optional<AdapterEnding> adapter = Adapter();
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->description, "Cycle limit reached after " + std::to_string(first->eClock) + " E clocks");
        ExpectSameRegisters(adapter->cpu, first->cpu);
    }

    const Ending desktop = Desktop();
    EXPECT_EQ(desktop.eClock, first->eClock);
    ExpectSameRegisters(desktop.cpu, first->cpu);
    EXPECT_TRUE(desktop.machine == first->machine);

    // The suite checks the case against what zentrel-run left: its E clocks,
    // registers and every byte of the program's RAM that holds a value.
    SuiteCase suiteCase;
    suiteCase.name = c.program;
    suiteCase.options = OptionsOf(c);
    suiteCase.options.programs.clear();
    suiteCase.input = c.input;
    suiteCase.ends = EndExpectation{first->exitCode == kExitCycleLimit ? EndKind::CycleLimit : EndKind::Stop, {}};
    suiteCase.eClocksMin = suiteCase.eClocksMax = first->eClock;
    const CpuState& cpu = first->cpu;
    suiteCase.regs = {{"D", cpu.D}, {"X", cpu.X}, {"Y", cpu.Y}, {"SP", cpu.SP}, {"PC", cpu.PC}, {"CCR", cpu.PackCcr()}};
    auto m = std::make_unique<Machine>();
    test_support::RecordingHost host;
    PowerOn(*m, MemoryConfig{});
    ASSERT_TRUE(RecallState(*m, dir_ / "run1.hc11", host));
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        const uint8_t f = m->memory.attributes[a];
        if (!(f & ATTR_RAM) || !(f & ATTR_INIT)) continue;
        char at[8];
        std::snprintf(at, sizeof at, "%04x", unsigned(a));
        suiteCase.memory.push_back({at, {m->memory.data[a]}});
    }
    ProgramImage program;
    program.name = program.path = ProgramPath(c);
    std::ifstream file(program.path, std::ios::binary);
    program.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const CaseResult result = RunCase(suiteCase, &program);
    EXPECT_TRUE(result.passed) << testing::PrintToString(result.failures) << result.problem;
}

// spin.s takes 3 E clocks an instruction from the reset on, so a limit of N
// ends at the first multiple of 3 at or after it. timer_mix.s takes RTI,
// COP and SCI interrupts and waits in WAI; echo_sci.s polls the SCI for its
// input and stops at the 'q'.
INSTANTIATE_TEST_SUITE_P(
    Programs, FrontEnds,
    testing::Values(FrontEndCase{"spin", 1, "", 0, 3}, FrontEndCase{"spin", 100, "", 0, 102},
                    FrontEndCase{"spin", 1000, "", 0, 1002}, FrontEndCase{"spin", 10'000'000, "", 0, 10'000'002},
                    FrontEndCase{"timer_mix", 1, "", 30'000}, FrontEndCase{"timer_mix", 1000, "", 30'000},
                    FrontEndCase{"timer_mix", 100'000, "", 30'000}, FrontEndCase{"timer_mix", 2'000'000, "", 30'000},
                    FrontEndCase{"echo_sci", 0, "front ends agree\nq", 0},
                    FrontEndCase{"echo_sci", 5'000, "front ends agree\nq", 0}),
    [](const testing::TestParamInfo<FrontEndCase>& info) {
        return std::string(info.param.program) + "_" + std::to_string(info.param.maxCycles);
    });

}  // namespace
