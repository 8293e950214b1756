// zentrel-run: its command line, and whole programs run through the built
// binary, checking what reaches standard output, the report lines on
// standard error and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run/runner_options.h"

namespace fs = std::filesystem;

namespace {

// ---- The command line ----

RunnerOptions Parse(std::vector<std::string> args) {
    RunnerOptions options;
    std::string error;
    EXPECT_TRUE(ParseRunnerOptions(args, options, error)) << error;
    return options;
}

TEST(RunnerOptions, DefaultsAreThoseOfAFreshSettingsStore) {
    const RunnerOptions o = Parse({"prog.s19"});
    EXPECT_EQ(o.program, "prog.s19");
    EXPECT_EQ(o.memory.ramMask, 0x00ff);
    EXPECT_EQ(o.memory.romMask, 0xff00);
    EXPECT_EQ(o.memory.defaultPc, 0x8000);
    EXPECT_EQ(o.memory.defaultSp, 0x7fff);
    EXPECT_TRUE(o.reset);
    EXPECT_EQ(o.copRate, 0u);
    EXPECT_EQ(o.sciRate, 2000);
    EXPECT_EQ(o.rtiRate, 20000u);
    EXPECT_EQ(o.eClock, 0u);
    EXPECT_EQ(o.protections.noAccessBytes, 4);
    EXPECT_TRUE(o.protections.reportUninitializedRead);
    EXPECT_TRUE(o.protections.reportCodeFetchFromRam);
    EXPECT_TRUE(o.protections.reportUnsupportedIo);
    EXPECT_TRUE(o.protections.stackPullUninitializes);
    EXPECT_EQ(o.maxCycles, 0u);
    EXPECT_FALSE(o.regs || o.stats || o.help);
    EXPECT_TRUE(o.dumps.empty());
}

TEST(RunnerOptions, EveryOptionReachesItsField) {
    const RunnerOptions o = Parse({"--ram",
                                   "ffff",
                                   "--rom=0x00F0",
                                   "--pc",
                                   "$e000",
                                   "--sp",
                                   "0ff",
                                   "--no-reset",
                                   "--cop",
                                   "5000000",
                                   "--rti",
                                   "100",
                                   "--sci=10",
                                   "--eclock",
                                   "10000",
                                   "--noaccess",
                                   "0",
                                   "--no-report-uninit",
                                   "--no-report-code-fetch",
                                   "--no-report-io",
                                   "--no-stack-uninit",
                                   "--max-cycles",
                                   "5000000000",
                                   "--regs",
                                   "--stats",
                                   "--dump",
                                   "fff0",
                                   "--dump",
                                   "2000:300",
                                   "prog.s19"});
    EXPECT_EQ(o.memory.ramMask, 0xffff);
    EXPECT_EQ(o.memory.romMask, 0x00f0);
    EXPECT_EQ(o.memory.defaultPc, 0xe000);
    EXPECT_EQ(o.memory.defaultSp, 0x00ff);
    EXPECT_FALSE(o.reset);
    EXPECT_EQ(o.copRate, 5000000u);
    EXPECT_EQ(o.rtiRate, 100u);
    EXPECT_EQ(o.sciRate, 10);
    EXPECT_EQ(o.eClock, 10000u);
    EXPECT_EQ(o.protections.noAccessBytes, 0);
    EXPECT_FALSE(o.protections.reportUninitializedRead || o.protections.reportCodeFetchFromRam ||
                 o.protections.reportUnsupportedIo || o.protections.stackPullUninitializes);
    EXPECT_EQ(o.maxCycles, 5000000000u);
    EXPECT_TRUE(o.regs && o.stats);
    EXPECT_EQ(o.dumps, (std::vector<DumpRequest>{{0xfff0, 16}, {0x2000, 300}}));
    EXPECT_EQ(o.program, "prog.s19");
}

TEST(RunnerOptions, HelpNeedsNoProgram) { EXPECT_TRUE(Parse({"--help"}).help); }

struct BadUsage {
    std::vector<std::string> args;
    std::string message;
};

class RunnerBadUsage : public testing::TestWithParam<BadUsage> {};

TEST_P(RunnerBadUsage, IsRefusedWithAMessage) {
    RunnerOptions options;
    std::string error;
    EXPECT_FALSE(ParseRunnerOptions(GetParam().args, options, error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerBadUsage,
    testing::Values(BadUsage{{}, "no program file given"},
                    BadUsage{{"a.s19", "b.s19"}, "one program file expected, got 'b.s19' as well"},
                    BadUsage{{"--fast", "p.s19"}, "unknown option '--fast'"},
                    BadUsage{{"p.s19", "--sp"}, "--sp needs a value"},
                    BadUsage{{"--pc", "80zz", "p.s19"}, "--pc: '80zz' is not a hexadecimal number"},
                    BadUsage{{"--pc", "", "p.s19"}, "--pc: '' is not a hexadecimal number"},
                    BadUsage{{"--ram", "10000", "p.s19"}, "--ram: '10000' is out of range 0-ffff"},
                    BadUsage{{"--rti", "99", "p.s19"}, "--rti: '99' is out of range 100-1000000"},
                    BadUsage{{"--sci", "1000001", "p.s19"}, "--sci: '1000001' is out of range 10-1000000"},
                    BadUsage{{"--cop", "-1", "p.s19"}, "--cop: '-1' is not a decimal number"},
                    BadUsage{{"--cop", "5000001", "p.s19"}, "--cop: '5000001' is out of range 0-5000000"},
                    BadUsage{{"--eclock", "1e3", "p.s19"}, "--eclock: '1e3' is not a decimal number"},
                    BadUsage{{"--noaccess", "256", "p.s19"}, "--noaccess: '256' is out of range 0-255"},
                    BadUsage{{"--max-cycles", "0", "p.s19"},
                             "--max-cycles: '0' is out of range 1-18446744073709551614"},
                    BadUsage{{"--max-cycles", "99999999999999999999999", "p.s19"},
                             "--max-cycles: '99999999999999999999999' is out of range 1-18446744073709551614"},
                    BadUsage{{"--dump", "2000:0", "p.s19"}, "--dump length: '0' is out of range 1-65536"},
                    BadUsage{{"--dump", "2000:", "p.s19"}, "--dump length: '' is not a decimal number"},
                    BadUsage{{"--dump", "x:4", "p.s19"}, "--dump: 'x' is not a hexadecimal number"},
                    BadUsage{{"--regs=yes", "p.s19"}, "--regs takes no value"}));

TEST(RunnerOptions, ExitCodeFollowsWhatTheReportShows) {
    EXPECT_EQ(RunnerExitCode(ST_STOP, false), 0);
    EXPECT_EQ(RunnerExitCode(ST_STOP | ST_WATCHPOINT, false), 0);
    EXPECT_EQ(RunnerExitCode(ST_ROM_WRITE, false), 1);
    EXPECT_EQ(RunnerExitCode(ST_UNINIT_READ | ST_NO_CODE, true), 1);
    EXPECT_EQ(RunnerExitCode(0, true), 3);
    EXPECT_EQ(RunnerExitCode(ST_BREAKPOINT, false), 4);
    EXPECT_EQ(RunnerExitCode(ST_WATCHPOINT | ST_ROM_WRITE, false), 4);
}

TEST(RunnerOptions, BoxLineKeepsCaptionAndTextOnOneLine) {
    EXPECT_EQ(FormatBoxLine({"Address: 0x8010", "Stop:", BoxIcon::Information}), "Stop: Address: 0x8010");
    EXPECT_EQ(FormatBoxLine({"INVALID OPCODE\nAddress: 0x8000", "Execution Error", BoxIcon::Error}),
              "Execution Error: INVALID OPCODE / Address: 0x8000");
}

// ---- The binary ----

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Program(const std::string& name) { return std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + name + ".s19"; }

// A cycle limit far beyond what any of these programs needs, so that a fault
// makes a test fail instead of hang.
const std::string kSafety = "--max-cycles=2000000000";

class ZentrelRun : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrel_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the binary with input piped into its standard input.
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        const fs::path outPath = dir_ / "stdout";
        const fs::path errPath = dir_ / "stderr";
        int in[2];
        EXPECT_EQ(pipe(in), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argv_text{ZENTREL_RUN_BINARY};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, ZENTREL_RUN_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        Outcome outcome;
        if (spawned != 0) {
            close(in[1]);
            ADD_FAILURE() << "cannot start " << ZENTREL_RUN_BINARY;
            return outcome;
        }
        // Fed from a thread, as a pipe from another program would be. A
        // program that stops before reading everything closes the pipe: the
        // writer then gets EPIPE instead of a signal.
        std::thread feeder([fd = in[1], &input] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            size_t done = 0;
            while (done < input.size()) {
                const ssize_t n = write(fd, input.data() + done, input.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += size_t(n);
            }
            close(fd);
        });
        int status = 0;
        waitpid(pid, &status, 0);
        feeder.join();
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadAll(outPath);
        outcome.err = ReadAll(errPath);
        return outcome;
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    static std::string ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(ZentrelRun, SciOutputGoesToStdoutAndTheReportToStderr) {
    const Outcome r = Run({kSafety, Program("hello_sci")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Hello\n");
    EXPECT_EQ(r.err, "Stop: Address: 0x801c\n");
}

TEST_F(ZentrelRun, PipedInputArrivesWholeAndInOrder) {
    // Every byte value the echo program sends back: 'q' ends it, and the
    // bell is never printed.
    std::string input;
    for (int round = 0; round < 8; ++round) {
        for (int b = 0; b < 256; ++b) {
            if (b != 'q' && b != 7) input.push_back(char(b));
        }
    }
    const Outcome r = Run({kSafety, Program("echo_sci")}, input + "q and what follows is never read");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, input);
}

TEST_F(ZentrelRun, BellsPauseTheProgramButPrintNothing) {
    const Outcome r = Run({kSafety, Program("bell_sci")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ABC");
}

TEST_F(ZentrelRun, WriteToRomEndsWithAnExecutionError) {
    const Outcome r = Run({kSafety, Program("rom_write")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Execution Error: Attempted to write to ROM / Address: 0x9000\n");
}

TEST_F(ZentrelRun, RegistersAndDumpsAfterTheReport) {
    const Outcome r = Run({kSafety, "--regs", "--dump", "2000:20", "--dump", "fff8", Program("registers_dump")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "Stop: Address: 0x801e\n"
              "A=12 B=34 X=5678 Y=9abc SP=7fff PC=801e CCR=50 E=36\n"
              "2000  11 22 33 44 .. .. .. .. .. .. .. .. .. .. .. ..\n"
              "2010  .. .. .. ..\n"
              // The vector is loaded; past $FFFF come the no-access bytes and
              // RAM that nothing has written since the reset.
              "fff8  .. .. .. .. .. .. 80 00 .. .. .. .. .. .. .. ..\n");
}

TEST_F(ZentrelRun, CycleLimitEndsAnEndlessLoop) {
    // LDS, then INX and BRA of 3 E clocks each: the first total of at least
    // 100000 is 100002.
    const Outcome r = Run({"--max-cycles", "100000", "--regs", Program("spin")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.starts_with("Cycle limit reached after 100002 E clocks\n")) << r.err;
    EXPECT_NE(r.err.find(" E=100002\n"), std::string::npos) << r.err;
}

TEST_F(ZentrelRun, StatsLine) {
    const Outcome r = Run({kSafety, "--stats", Program("registers_dump")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::regex_search(
        r.err,
        std::regex(R"(\nInstructions: 12, E clocks: 36, host seconds: [0-9]+\.[0-9]{3}, MIPS: [0-9]+\.[0-9]\n$)")))
        << r.err;
}

TEST_F(ZentrelRun, PacedRunStillRunsTheProgram) {
    const Outcome r = Run({kSafety, "--eclock", "100", Program("hello_sci")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Hello\n");
}

TEST_F(ZentrelRun, ResetTakesTheVectorUnlessTold) {
    // With the reset the power-on PC does not matter: the vector starts the
    // program. Without it the run starts at $9000, where nothing was loaded.
    const Outcome reset = Run({kSafety, "--pc", "9000", Program("hello_sci")});
    EXPECT_EQ(reset.exitCode, 0);
    EXPECT_EQ(reset.out, "Hello\n");
    const Outcome kept = Run({kSafety, "--no-reset", "--pc", "9000", "--regs", Program("hello_sci")});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.out, "");
    EXPECT_NE(kept.err.find(" / Address: 0x9000\n"), std::string::npos) << kept.err;
}

TEST_F(ZentrelRun, ProgramsThatCannotBeLoaded) {
    const std::string missing = (dir_ / "missing.s19").string();
    const Outcome none = Run({missing});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "Error loading Code: File " + missing + " not found\n");

    const Outcome refused = Run({"--rom", "0", Program("hello_sci")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "Error loading Code: Address: 0x8000\n");

    const std::string text = Write("notes.s19", "These are my notes, not a program.\n");
    const Outcome notRecords = Run({text});
    EXPECT_EQ(notRecords.exitCode, 2);
    EXPECT_EQ(notRecords.err, "zentrel-run: " + text + " holds no S-records\n");

    const Outcome directory = Run({dir_.string()});
    EXPECT_EQ(directory.exitCode, 2);
    EXPECT_EQ(directory.out, "");
}

TEST_F(ZentrelRun, BadUsageExitsWithTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--rti", "50", Program("hello_sci")}, {"--bogus", Program("hello_sci")}}) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("zentrel-run: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'zentrel-run --help'.\n")) << r.err;
    }
}

TEST_F(ZentrelRun, HelpListsTheOptions) {
    const Outcome r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--ram", "--no-reset", "--eclock", "--noaccess", "--max-cycles", "--dump", "--stats"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
