// zentrel-run: its command line, and whole programs run through the built
// binary, checking what reaches standard output, the report lines on
// standard error and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "cli/runner_options.h"
#include "run/headless_runner.h"
#include "run/points.h"
#include "run/s19_loader.h"
#include "run/wide_counter.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// ---- The command line ----

RunnerCommandLine ParseCommandLine(std::vector<std::string> args) {
    RunnerCommandLine commandLine;
    std::string error;
    EXPECT_TRUE(ParseRunnerCommandLine(args, commandLine, error)) << error;
    return commandLine;
}

RunnerOptions Parse(std::vector<std::string> args) { return ParseCommandLine(std::move(args)).options; }

TEST(RunnerOptions, DefaultsAreThoseOfAFreshSettingsStore) {
    const RunnerOptions o = Parse({"prog.s19"});
    EXPECT_EQ(o.programs, std::vector<std::string>{"prog.s19"});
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
    EXPECT_FALSE(o.regs || o.stats);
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
    EXPECT_EQ(o.pcAddress, "$e000") << "read with the program's names once it is loaded";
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
    EXPECT_EQ(o.dumps, (std::vector<DumpRequest>{{"fff0", 16}, {"2000", 300}}));
    EXPECT_EQ(o.programs, std::vector<std::string>{"prog.s19"});
}

TEST(RunnerOptions, RunControlAndSnapshotOptionsReachTheirFields) {
    const RunnerOptions o = Parse({"--break", "8000", "--break=0x800e", "--watch", "2000", "--watch", "2001", "--trace",
                                   "out.trace", "--save=end.bin", "prog.s19"});
    // Kept as typed: read with the address field's rules once memory is there.
    EXPECT_EQ(o.breakpoints, (std::vector<std::string>{"8000", "0x800e"}));
    EXPECT_EQ(o.watchpoints, (std::vector<std::string>{"2000", "2001"}));
    EXPECT_EQ(o.traceFile, "out.trace");
    EXPECT_EQ(o.saveFile, "end.bin");
    EXPECT_TRUE(o.recallFile.empty() && o.callAddress.empty());

    const RunnerOptions pair =
        Parse({"monitor.s19", "--regs", "prog.elf", "--symbols", "prog.elf", "--until", "loop", "--trace", "t",
               "--trace-regs", "--trace-source", "--list-symbols", "--no-report-rom-write"});
    EXPECT_EQ(pair.programs, (std::vector<std::string>{"monitor.s19", "prog.elf"})) << "loaded in this order";
    EXPECT_EQ(pair.symbolsFile, "prog.elf");
    EXPECT_EQ(pair.untilAddress, "loop");
    EXPECT_TRUE(pair.traceRegisters && pair.traceSource && pair.listSymbols);
    EXPECT_FALSE(pair.protections.reportRomWrite);

    const RunnerOptions recalled = Parse({"--recall", "HC11CORE.BIN", "--call", "8004", "--regs"});
    EXPECT_EQ(recalled.recallFile, "HC11CORE.BIN");
    EXPECT_EQ(recalled.callAddress, "8004");
    EXPECT_TRUE(recalled.programs.empty());
}

TEST(RunnerOptions, ValuesAfterAnEqualsSignAndValuesThatLookLikeOptions) {
    const RunnerOptions o = Parse({"--pc=1", "--pc=e000", "--noaccess=0", "--dump=2000:4", "--break=prog.s:12",
                                   "--watch=2000", "--trace=run=1.trace", "--max-cycles=5", "prog.s19"});
    EXPECT_EQ(o.pcAddress, "e000") << "the last value counts";
    EXPECT_EQ(o.protections.noAccessBytes, 0);
    EXPECT_EQ(o.dumps, (std::vector<DumpRequest>{{"2000", 4}}));
    EXPECT_EQ(o.breakpoints, (std::vector<std::string>{"prog.s:12"}));
    EXPECT_EQ(o.watchpoints, (std::vector<std::string>{"2000"}));
    EXPECT_EQ(o.traceFile, "run=1.trace");
    EXPECT_EQ(o.maxCycles, 5u);
    EXPECT_EQ(o.programs, std::vector<std::string>{"prog.s19"});

    // A value is taken whole, even one that reads as a flag with a value;
    // after -- every argument is a file.
    const RunnerOptions taken = Parse({"--trace", "--regs=x", "--save", "--stats", "--", "--regs"});
    EXPECT_EQ(taken.traceFile, "--regs=x");
    EXPECT_EQ(taken.saveFile, "--stats");
    EXPECT_FALSE(taken.regs || taken.stats);
    EXPECT_EQ(taken.programs, std::vector<std::string>{"--regs"});
}

TEST(RunnerOptions, HelpNeedsNoProgram) { EXPECT_TRUE(ParseCommandLine({"--help"}).help); }

struct BadUsage {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

class RunnerBadUsage : public testing::TestWithParam<BadUsage> {};

TEST_P(RunnerBadUsage, IsRefusedWithAMessage) {
    RunnerCommandLine commandLine;
    std::string error;
    EXPECT_FALSE(ParseRunnerCommandLine(GetParam().args, commandLine, error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerBadUsage,
    testing::Values(
        BadUsage{"NoProgramFile", {}, "no program file given"},
        BadUsage{"UnknownOption", {"--fast", "p.s19"}, "The following argument was not expected: --fast"},
        BadUsage{"UnknownShortOption", {"-q", "p.s19"}, "The following argument was not expected: -q"},
        BadUsage{"CommandFileWithoutDebug", {"-x", "cmds.txt", "p.s19"}, "-x needs --debug"},
        BadUsage{"BatchWithoutDebug", {"--batch", "p.s19"}, "--batch needs --debug"},
        BadUsage{"DebugWithARunOption",
                 {"--debug", "--call", "sub", "p.s19"},
                 "--call cannot be given with --debug: the debugger's commands do that"},
        BadUsage{"SpWithoutValue", {"p.s19", "--sp"}, "--sp: 1 required HEX missing"},
        BadUsage{"PcNotHexadecimal", {"--pc", "80zz", "p.s19"}, "--pc: '80zz' is not a hexadecimal number"},
        BadUsage{"PcEmpty", {"--pc", "", "p.s19"}, "--pc: no address given"},
        // Every value is checked, not only the last one, which counts.
        BadUsage{"PcEarlierValueBad", {"--pc", "8zz", "--pc=8000", "p.s19"}, "--pc: '8zz' is not a hexadecimal number"},
        BadUsage{"RamAboveFfff", {"--ram", "10000", "p.s19"}, "--ram: '10000' is out of range 0-ffff"},
        BadUsage{"RtiBelowRange", {"--rti", "99", "p.s19"}, "--rti: '99' is out of range 100-1000000"},
        BadUsage{"BoardUnknown", {"--board", "evm", "p.s19"}, "--board: 'evm' is no board: teach (or teaching) or evb"},
        BadUsage{"AdcChannelPastPe7",
                 {"--adc", "8=1", "p.s19"},
                 "--adc: '8=1' is no CH=V: a channel 0-7, then = and a level (e.g. 1=2.5V)"},
        BadUsage{"AdcAboveVrh",
                 {"--adc", "1=2V", "--adc", "2=5.1V", "p.s19"},
                 "--adc: '2=5.1V' has no analog level after =: 0-255, or 0-5 volts as 2.5V"},
        BadUsage{"AdcWithRecall",
                 {"--adc", "1=9", "--recall", "s.bin"},
                 "--adc cannot be given with --recall: the snapshot brings the memory map and the registers, and "
                 "nothing is reset"},
        BadUsage{"SpiUnknown", {"--spi", "spi3", "p.s19"}, "--spi: 'spi3' is no SPI device: loop or 595"},
        BadUsage{"BoardWithRecall",
                 {"--board", "evb", "--recall", "s.bin"},
                 "--board cannot be given with --recall: the snapshot brings the memory map and the registers, and "
                 "nothing is reset"},
        BadUsage{"SciAboveRange", {"--sci", "1000001", "p.s19"}, "--sci: '1000001' is out of range 10-1000000"},
        BadUsage{
            "EclockAboveRangeAfterEquals", {"--eclock=10001", "p.s19"}, "--eclock: '10001' is out of range 0-10000"},
        BadUsage{"CopNegative", {"--cop", "-1", "p.s19"}, "--cop: '-1' is not a decimal number"},
        BadUsage{"CopAboveRange", {"--cop", "5000001", "p.s19"}, "--cop: '5000001' is out of range 0-5000000"},
        BadUsage{"EclockNotDecimal", {"--eclock", "1e3", "p.s19"}, "--eclock: '1e3' is not a decimal number"},
        BadUsage{"NoaccessAboveRange", {"--noaccess", "256", "p.s19"}, "--noaccess: '256' is out of range 0-255"},
        BadUsage{"MaxCyclesZero",
                 {"--max-cycles", "0", "p.s19"},
                 "--max-cycles: '0' is out of range 1-18446744073709551614"},
        BadUsage{"MaxCyclesPastUint64",
                 {"--max-cycles", "99999999999999999999999", "p.s19"},
                 "--max-cycles: '99999999999999999999999' is out of range 1-18446744073709551614"},
        BadUsage{"BackZero", {"--back", "0", "p.s19"}, "--back: '0' is out of range 1-18446744073709551614"},
        BadUsage{"HistoryBytesBelowRange",
                 {"--history-bytes", "4095", "p.s19"},
                 "--history-bytes: '4095' is out of range 4096-1099511627776"},
        BadUsage{"DumpLengthZero", {"--dump", "2000:0", "p.s19"}, "--dump: length '0' is out of range 1-65536"},
        BadUsage{"DumpLengthEmpty", {"--dump", "2000:", "p.s19"}, "--dump: length '' is not a decimal number"},
        BadUsage{"DumpAddressNotHexadecimal", {"--dump", "8x:4", "p.s19"}, "--dump: '8x' is not a hexadecimal number"},
        BadUsage{"DumpAddressEmpty", {"--dump", ":4", "p.s19"}, "--dump: no address given"},
        BadUsage{"FlagWithValue", {"--regs=yes", "p.s19"}, "--regs takes no value, got 'yes'"},
        BadUsage{"NoResetWithValue", {"--no-reset=1", "p.s19"}, "--no-reset takes no value, got '1'"},
        BadUsage{"FlagWithEmptyValue", {"--stats=", "p.s19"}, "--stats takes no value, got ''"},
        // What no program's names could make an address is refused before
        // anything is loaded: no name begins with a digit.
        BadUsage{
            "BreakMistypedHexadecimal", {"--break", "8O00", "p.s19"}, "--break: '8O00' is not a hexadecimal number"},
        BadUsage{"BreakNotAnAddressEvenInPrefix",
                 {"--break", "102fzz", "p.s19"},
                 "--break: '102fzz' is not a hexadecimal number"},
        BadUsage{"WatchEmpty", {"--watch=", "p.s19"}, "--watch: no address given"},
        BadUsage{"WatchPastFfff", {"--watch", "12345", "p.s19"}, "--watch: '12345' is not an address from 0 to ffff"},
        BadUsage{"CallNotAnAddress", {"--call", "-", "p.s19"}, "--call: '-' is not an address"},
        BadUsage{"UntilForcedHexNotHex",
                 {"--until", "0xloop", "p.s19"},
                 "--until: '0xloop' is not an address from 0 to ffff"},
        BadUsage{"TraceRegsWithoutTrace", {"--trace-regs", "p.s19"}, "--trace-regs needs --trace FILE"},
        BadUsage{"TraceSourceWithoutTrace", {"--trace-source", "p.s19"}, "--trace-source needs --trace FILE"},
        BadUsage{
            "UntilWithCall", {"--until", "8000", "--call", "8004", "p.s19"}, "--until cannot be given with --call"},
        BadUsage{"ListSymbolsWithoutProgram", {"--list-symbols"}, "no program file given"},
        BadUsage{"PinFilesOnOneFile",
                 {"--pins-log", "w.txt", "--vcd", "w.txt", "p.s19"},
                 "--pins-log and --vcd name the same file"},
        BadUsage{"CallFileLine",
                 {"--call", "prog.s:3", "p.s19"},
                 "--call: 'prog.s:3' is not an address: FILE:LINE is for breakpoints"},
        BadUsage{"BreakWithoutValue", {"p.s19", "--break"}, "--break: 1 required 'LOC [if EXPR] [hits COND]' missing"},
        // An empty value after the equals sign is the value: p.s19 is not taken.
        BadUsage{"TraceEmptyFileName", {"--trace=", "p.s19"}, "--trace: '' is not a file name"},
        BadUsage{"SaveEmptyFileName", {"--save", "", "p.s19"}, "--save: '' is not a file name"},
        BadUsage{"TraceWithCall",
                 {"--call", "8004", "--trace", "t", "p.s19"},
                 "--trace cannot be given with --call: a subroutine call is never traced"},
        BadUsage{"RecallWithProgramFile",
                 {"--recall", "s.bin", "p.s19"},
                 "--recall starts from a snapshot: no program file expected, got 'p.s19'"},
        BadUsage{"SpWithRecall",
                 {"--sp", "7000", "--recall", "s.bin"},
                 "--sp cannot be given with --recall: the snapshot brings the memory map and the "
                 "registers, and nothing is reset"},
        BadUsage{"NoResetWithRecall",
                 {"--recall", "s.bin", "--no-reset"},
                 "--no-reset cannot be given with --recall: the snapshot brings the memory map and the "
                 "registers, and nothing is reset"},
        // A suite holds the options of its runs itself.
        BadUsage{"RunOptionWithSuite",
                 {"--suite", "s.toml", "--ram", "ff"},
                 "--ram cannot be given with --suite: put it into the suite's [defaults] or a case"},
        BadUsage{"ProgramWithSuite",
                 {"--suite", "s.toml", "p.s19"},
                 "--suite names its programs itself: no program file expected"},
        BadUsage{"JobsWithoutSuite",
                 {"--jobs", "4", "p.s19"},
                 "--jobs, --junit, --json, --csv, --feedback, --shard and --times go with --suite"},
        // Suites have no trace and no runner reports: said so, not sent to a key.
        BadUsage{"TraceWithSuite",
                 {"--suite", "s.toml", "--trace", "t.txt"},
                 "--trace cannot be given with --suite: suites do not trace; trace the one program with "
                 "zentrel-run --trace FILE"},
        BadUsage{"RegsWithSuite",
                 {"--suite", "s.toml", "--regs"},
                 "--regs cannot be given with --suite: a suite has no key for it; the JSON report holds each "
                 "case's output, registers and E clocks"},
        BadUsage{"ShardPastItsParts",
                 {"--suite", "s.toml", "--shard", "5/4"},
                 "--shard: '5/4' is no shard: K/N, N from 1 to 100000 and K from 1 to N"},
        BadUsage{"ShardZero",
                 {"--suite", "s.toml", "--shard", "0/4"},
                 "--shard: '0/4' is no shard: K/N, N from 1 to 100000 and K from 1 to N"},
        BadUsage{"MergeWithSuite",
                 {"--merge-reports", "a.json", "--suite", "s.toml"},
                 "--merge-reports merges reports: it runs no --suite"},
        BadUsage{"MergeWithoutParts",
                 {"--merge-reports", "--csv", "g.csv"},
                 "--merge-reports needs the shards' JSON reports"},
        BadUsage{"MergeWithShard",
                 {"--merge-reports", "a.json", "--shard", "1/2"},
                 "--shard goes with --suite, not with --merge-reports"},
        BadUsage{"JobsZero", {"--suite", "s.toml", "--jobs", "0"}, "--jobs: '0' is out of range 1-1024"}),
    test_support::CaseName());

TEST(RunnerOptions, ExitCodeFollowsWhatTheReportShows) {
    EXPECT_EQ(RunnerExitCode(ST_STOP, RunnerStop::None), 0);
    EXPECT_EQ(RunnerExitCode(ST_STOP | ST_WATCHPOINT, RunnerStop::None), 0);
    EXPECT_EQ(RunnerExitCode(ST_ROM_WRITE, RunnerStop::None), 1);
    EXPECT_EQ(RunnerExitCode(ST_UNINIT_READ | ST_NO_CODE, RunnerStop::CycleLimit), 1);
    EXPECT_EQ(RunnerExitCode(0, RunnerStop::CycleLimit), 3);
    EXPECT_EQ(RunnerExitCode(ST_BREAKPOINT, RunnerStop::None), 4);
    EXPECT_EQ(RunnerExitCode(ST_WATCHPOINT | ST_ROM_WRITE, RunnerStop::None), 4);
    EXPECT_EQ(RunnerExitCode(0, RunnerStop::Interrupt), 130);
    // A run that ended on its own just as the runner stopped it.
    EXPECT_EQ(RunnerExitCode(ST_STOP, RunnerStop::Interrupt), 0);
    EXPECT_EQ(RunnerExitCode(ST_BREAKPOINT, RunnerStop::CycleLimit), 4);
}

// The machine's E clock is a 32-bit counter; what the runner prints is read
// 64 bits wide, so a run longer than 2^32 E clocks never shows it wrapped.
TEST(RunnerOptions, TheEClockIsShownSixtyFourBitsWide) {
    WideCounter clock(0xFFFFFF00u);
    EXPECT_EQ(clock.Sample(0xFFFFFFFFu), 0xFFFFFFFFull);
    EXPECT_EQ(clock.Sample(0x00000010u), 0x100000010ull) << "across the wrap";
    EXPECT_EQ(clock.Sample(0x80000000u), 0x180000000ull);
    EXPECT_EQ(clock.Sample(0x00000000u), 0x200000000ull) << "a second wrap";
    clock.Restart(5);
    EXPECT_EQ(clock.total(), 5u);

    CpuState cpu;
    cpu.EClockTicks = 0x10;  // what the 32-bit counter holds after the wrap
    EXPECT_EQ(FormatRegisters(cpu, 0x100000010ull).substr(FormatRegisters(cpu, 0x100000010ull).find("E=")),
              "E=4294967312");
}

TEST(RunnerOptions, OnlyTheReturnTrapEndsACallNormally) {
    EXPECT_TRUE(CallReturned(StopReport{ST_BREAKPOINT, 0x0000}));
    EXPECT_FALSE(CallReturned(StopReport{ST_BREAKPOINT, 0x8004})) << "a breakpoint inside the subroutine";
    EXPECT_FALSE(CallReturned(StopReport{ST_BREAKPOINT | ST_WATCHPOINT, 0x0000}));
    EXPECT_FALSE(CallReturned(StopReport{0, 0x0000})) << "stopped";
}

class RecordingHost : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

struct PointCase {
    const char* name;
    std::vector<std::string> breakpoints;
    std::vector<std::string> watchpoints;
    bool applied;
    std::vector<MessageBoxText> boxes;  // at most one: the first refusal ends it
};

class RunnerPoints : public testing::TestWithParam<PointCase> {};

// hello_sci fills $8000 to $8023: its code, then its message.
TEST_P(RunnerPoints, AreSetOrRefusedAsByTheCommands) {
    const auto m = std::make_unique<Machine>();
    RecordingHost host;
    PowerOn(*m, MemoryConfig{});
    ASSERT_TRUE(LoadS19File(*m, host, std::string(ZENTREL_TEST_PROGRAM_DIR) + "/hello_sci.s19"));
    ResetMachine(*m);
    RunnerOptions options;
    options.breakpoints = GetParam().breakpoints;
    options.watchpoints = GetParam().watchpoints;
    const auto before = m->memory.attributes;
    PointTable points(*m);
    EXPECT_EQ(ApplyRunnerPoints(points, host, options), GetParam().applied);
    EXPECT_EQ(host.boxes, GetParam().boxes);
    if (GetParam().applied) {
        EXPECT_EQ(m->memory.attributes[0x8000] & ATTR_BREAK, ATTR_BREAK);
        EXPECT_EQ(m->memory.attributes[0x8003] & ATTR_BREAK, ATTR_BREAK);
        EXPECT_EQ(m->memory.attributes[0x2000] & ATTR_WATCH, ATTR_WATCH);
        EXPECT_EQ(m->memory.attributes[0x102f] & ATTR_WATCH, ATTR_WATCH);
    } else {
        // Out-of-range text never reaches the map, not even wrapped round.
        EXPECT_TRUE(m->memory.attributes == before);
    }
}

// Text that is no address is refused with a message naming it (on standard
// error), not read as a number it happens to begin with.
INSTANTIATE_TEST_SUITE_P(Cases, RunnerPoints,
                         testing::Values(PointCase{"AllSet", {"8000", " 0x8003"}, {"2000", "$102f"}, true, {}},
                                         PointCase{"BreakWhereNothingIsLoaded", {"8024"}, {}, false, {NoCodeBox()}},
                                         // No-access bytes hold no attribute.
                                         PointCase{"WatchOnNoAccessByte", {}, {"3"}, false, {InvalidAddressBox()}},
                                         PointCase{"BreakBelowZeroIsNoAddress", {"-1"}, {}, false, {}},
                                         PointCase{"BreakPastFfffIsNoAddress", {"10000"}, {}, false, {}},
                                         PointCase{"WatchWithHexPrefixOfGarbageIsNoAddress", {}, {"102fzz"}, false, {}},
                                         PointCase{"UnknownNameWithoutSymbols", {"loop"}, {}, false, {}},
                                         PointCase{"FirstRefusalEndsIt", {"9000", "-1"}, {}, false, {NoCodeBox()}}),
                         test_support::CaseName());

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

// How the input reaches the runner's standard input: piped all at once,
// from a file, piped in pieces of 1 to 8 bytes with pauses of up to 3 ms
// between them (the first up to 30 ms) drawn from the seed, or piped all at
// once with the pipe held open until the runner ends, as from a program that
// has more to say later.
struct Feed {
    enum class Way { Pipe, File, Trickle, HeldOpen } way = Way::Pipe;
    uint32_t seed = 0;
};

class ZentrelRun : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrel_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the binary with input fed to its standard input as feed says, as
    // a shell runs a program in the foreground: Ctrl+C not ignored, whatever
    // this process inherited. whileRunning gets the child's id once it runs.
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::function<void(pid_t)>& whileRunning = {}, Feed feed = {}) {
        const fs::path outPath = dir_ / "stdout";
        const fs::path errPath = dir_ / "stderr";
        const fs::path inPath = dir_ / "stdin";
        const bool fromFile = feed.way == Feed::Way::File;
        int in[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (fromFile) {
            std::ofstream(inPath, std::ios::binary) << input;
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
        } else {
            EXPECT_EQ(pipe(in), 0);
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
            posix_spawn_file_actions_addclose(&actions, in[0]);
            posix_spawn_file_actions_addclose(&actions, in[1]);
        }
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argv_text = RunnerCommand();
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (!fromFile) close(in[0]);
        Outcome outcome;
        if (spawned != 0) {
            if (!fromFile) close(in[1]);
            ADD_FAILURE() << "cannot start " << argv_text[0];
            return outcome;
        }
        // Fed from a thread, as a pipe from another program would be. A
        // program that stops before reading everything closes the pipe: the
        // writer then gets EPIPE instead of a signal.
        std::atomic<bool> ended{false};
        std::thread feeder;
        if (!fromFile) feeder = std::thread([fd = in[1], &input, feed, &ended] { FeedPipe(fd, input, feed, ended); });
        if (whileRunning) whileRunning(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        ended = true;
        if (feeder.joinable()) feeder.join();
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadAll(outPath);
        outcome.err = ReadAll(errPath);
        // Windows ends the report lines as it ends lines of text.
        if (std::getenv("ZENTREL_RUN_EXE") != nullptr)
            outcome.err = std::regex_replace(outcome.err, std::regex("\r\n"), "\n");
        return outcome;
    }

    // This build's zentrel-run, or with ZENTREL_RUN_EXE the Windows build's
    // zentrel-run.exe under wine (scripts/test-windows.sh).
    static std::vector<std::string> RunnerCommand() {
        if (const char* exe = std::getenv("ZENTREL_RUN_EXE")) return {"wine", exe};
        return {ZENTREL_RUN_BINARY};
    }

    static void FeedPipe(int fd, const std::string& input, Feed feed, const std::atomic<bool>& ended) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::mt19937 random(feed.seed);
        size_t done = 0;
        while (done < input.size()) {
            size_t piece = input.size() - done;
            if (feed.way == Feed::Way::Trickle) {
                const int most = done == 0 ? 30000 : 3000;
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, most)(random)));
                piece = std::min(piece, size_t(std::uniform_int_distribution<int>(1, 8)(random)));
            }
            const ssize_t n = write(fd, input.data() + done, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        if (feed.way == Feed::Way::HeldOpen) {
            while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(fd);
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

TEST_F(ZentrelRun, TheEvbRunsTheMonitorTraceAndTakesPinsFromAFile) {
    const Outcome traced = Run({kSafety, "--board", "evb", "--dump", "50:8", Program("evb_monitor_trace")});
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_NE(traced.err.find("0050  c0 51 c0 53 c0 54 c0 55"), std::string::npos) << traced.err;

    const std::string pins = Write("lab.pins", "# timed pin changes\n40000 PA0 1\n 50000 PA7 1 # no capture armed\n");
    const Outcome lab = Run({kSafety, "--board=evb", "--pins", pins, "--dump", "40:2", Program("evb_timer_lab")});
    EXPECT_EQ(lab.exitCode, 0) << lab.err;
    EXPECT_NE(lab.err.find("0040  24 04"), std::string::npos) << lab.err;

    const std::string bad = Write("bad.pins", "100 PA0 1\n\n200 PA5 1\n");
    const Outcome refused = Run({kSafety, "--board=evb", "--pins", bad, Program("evb_timer_lab")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("bad.pins: line 3: 'PA5' is no input pin"), std::string::npos) << refused.err;
}

// The EVB's own map with no memory option: a monitor-like probe in the
// monitor ROM talks to the host port both ways, and the register block
// shows in a dump as a read gives it.
TEST_F(ZentrelRun, TheEvbStartsAMonitorWithItsOwnMapAndHostPort) {
    const std::string in = Write("host.in", "A");
    const std::string out = (dir_ / "host.out").string();
    const Outcome r = Run({kSafety, "--board", "evb", "--host-in", in, "--host-out", out, "--dump", "1000:16", "--dump",
                           "c000:1", Program("evb_probe")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(out), "HC11B");
    // PIOC's reset value, PORTC's pins, DDRC as written; $1001 is reserved.
    EXPECT_NE(r.err.find("1000  00 .. 03 00 00 00 .. 5a"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("c000  41"), std::string::npos) << r.err;

    const Outcome teaching = Run({kSafety, "--host-in", in, Program("evb_probe")});
    EXPECT_EQ(teaching.exitCode, 2);
    EXPECT_EQ(teaching.err.rfind("zentrel-run: --host-in needs --board evb\n", 0), 0u) << teaching.err;
}

TEST_F(ZentrelRun, AHoleOfTheEvbsMapStopsWithItsOwnReportUnlessSilenced) {
    const Outcome hole = Run({kSafety, "--board", "evb", Program("evb_hole")});
    EXPECT_EQ(hole.exitCode, 1);
    EXPECT_NE(hole.err.find("Execution Error: No memory at this address: a hole of the memory map / Address: 0x8000"),
              std::string::npos)
        << hole.err;
    EXPECT_NE(hole.err.find("$8000 is in a hole of the memory map $4001-$97ff: the board has no memory there"),
              std::string::npos)
        << hole.err;

    // Silenced, nothing drives the bus: the read gives $FF.
    const Outcome quiet = Run({kSafety, "--board", "evb", "--no-report-hole", "--dump", "40:1", Program("evb_hole")});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_NE(quiet.err.find("0040  ff"), std::string::npos) << quiet.err;

    // Block masks instead of the map: $8000 is RAM again.
    const Outcome masks =
        Run({kSafety, "--board", "evb", "--ram", "01ff", "--rom", "fe00", "--no-report-uninit", Program("evb_hole")});
    EXPECT_EQ(masks.exitCode, 0) << masks.err;
}

TEST_F(ZentrelRun, BootstrapModeStartsTheProgramAtZeroWithTheBootLoadersState) {
    const Outcome boot =
        Run({kSafety, "--board", "evb", "--mode", "bootstrap", "--regs", "--dump", "80:1", Program("evb_boot")});
    EXPECT_EQ(boot.exitCode, 0) << boot.err;
    EXPECT_EQ(boot.out, "B");  // through the SCI the boot loader turned on
    // The SWI went through the boot ROM's vector to the pseudo-vector at $00F4.
    EXPECT_NE(boot.err.find("0080  2a"), std::string::npos) << boot.err;
    EXPECT_NE(boot.err.find("X=1000 Y=00f7 SP=00f6"), std::string::npos) << boot.err;

    const Outcome large = Run({kSafety, "--board", "evb", "--mode", "bootstrap", Program("evb_hole")});
    EXPECT_EQ(large.exitCode, 2);
    EXPECT_NE(large.err.find("bootstrap mode takes a program in internal RAM alone, $0000-$00ff (256 bytes on the A8)"),
              std::string::npos)
        << large.err;
    const Outcome e9 = Run({kSafety, "--board", "evb", "--chip", "e9", "--mode", "bootstrap", Program("evb_hole")});
    EXPECT_NE(e9.err.find("$0000-$01ff (512 bytes on the E9)"), std::string::npos) << e9.err;
}

TEST_F(ZentrelRun, TheEvbConvertsTheLevelsGivenAndThoseOfThePinFile) {
    // 2.5 V converts to 128 (round(127.5)), 3.3 V to 168; the later 4=0
    // wins; PORTE reads PE1, PE6 and PE7 high.
    const Outcome lab =
        Run({kSafety, "--board=evb", "--adc", "1=2.5V", "--adc", "5=100", "--adc", "6=5V", "--adc=7=3.3v", "--adc",
             "4=9", "--adc", "4=0", "--dump", "40:9", "--dump-pins", Program("evb_adc_lab")});
    EXPECT_EQ(lab.exitCode, 0) << lab.err;
    EXPECT_NE(lab.err.find("0040  80 80 80 80 c2 00 64 ff a8"), std::string::npos) << lab.err;
    EXPECT_NE(lab.err.find("PORTE=c2"), std::string::npos) << lab.err;

    // PE1 goes to 5 V and then to 1 V before the first conversion starts.
    const std::string pins = Write("pot.pins", "100 PE1 5V\n200 PE1 1V\n");
    const Outcome moved = Run({kSafety, "--board=evb", "--adc", "1=2.5V", "--adc", "5=100", "--pins", pins, "--dump",
                               "40:9", Program("evb_adc_lab")});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.err.find("0040  33 33 33 33 00 00 64 00 00"), std::string::npos) << moved.err;
}

TEST_F(ZentrelRun, TheEvbsPortsAndSpiShowInThePinDumpWithEitherSpiDevice) {
    // Looped back, each byte comes home; through the 595, each brings back
    // the one before it, and PD5's rise shows the last on its outputs.
    struct Case {
        const char* device;
        const char* flags;
        const char* pins;
    } const cases[] = {
        {"loop", "0040  c0 c3 00 80 3c", "PORTA=00 PORTB=a5 PORTC=50 PORTD=23 PORTE=00\n"},
        {"595", "0040  c0 00 00 80 c3", "PORTA=00 PORTB=a5 PORTC=50 PORTD=23 PORTE=00\n595=3c\n"},
    };
    for (const Case& c : cases) {
        const Outcome r =
            Run({kSafety, "--board=evb", "--spi", c.device, "--dump", "40:5", "--dump-pins", Program("evb_ports_spi")});
        EXPECT_EQ(r.exitCode, 0) << c.device << r.err;
        EXPECT_NE(r.err.find(c.flags), std::string::npos) << c.device << r.err;
        EXPECT_NE(r.err.find(c.pins), std::string::npos) << c.device << r.err;
    }
}

TEST_F(ZentrelRun, StraLatchesPortCAndInterruptsThroughTheIrqVector) {
    const std::string pins = Write("strobe.pins", "1000 PC3 1\n1000 pc0 1\n2000 STRA 1\n3000 PC0 0\n");
    const Outcome r =
        Run({kSafety, "--board=evb", "--pins", pins, "--dump", "40:4", "--dump-pins", Program("evb_strobe")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("0040  c2 09 42 08"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PORTC=08"), std::string::npos) << r.err;
}

TEST_F(ZentrelRun, ThePinsLogHoldsEachOutputPinChangeAtItsEClock) {
    // A Port B pattern timed by its instructions, output compare edges timed
    // by TCNT alone, an SCI frame on TxD (PD1) bit by bit, SPI bytes on SCK
    // (PD4) and MOSI (PD3) bit by bit, the 595's outputs latched by PD5;
    // inputs (PD2 as MISO among them) never appear.
    struct Case {
        const char* program;
        std::vector<std::string> options;
        int exitCode;
        const char* log;
    } const cases[] = {
        {"evb_wave_portb",
         {"--until", "c008"},
         4,
         "6 PB0 1\n15 PB0 0\n15 PB1 1\n24 PB1 0\n24 PB2 1\n33 PB2 0\n33 PB3 1\n42 PB3 0\n42 PB4 1\n51 PB4 0\n"
         "51 PB5 1\n60 PB5 0\n60 PB6 1\n69 PB6 0\n69 PB7 1\n"},
        {"evb_wave_oc2", {}, 0, "256 PA6 1\n756 PA6 0\n1256 PA6 1\n"},
        {"evb_wave_sci", {}, 0, "18 PD1 0\n34 PD1 1\n50 PD1 0\n130 PD1 1\n146 PD1 0\n162 PD1 1\n"},
        {"evb_ports_spi",
         {"--spi", "595"},
         0,
         "9 PB0 1\n9 PB2 1\n9 PB5 1\n9 PB7 1\n21 PC4 1\n21 PC6 1\n33 PD3 0\n33 PD4 0\n45 PD5 0\n"
         // $C3 at E/4, CPOL 0 and CPHA 0: each bit on MOSI before SCK rises
         // mid-bit, SCK falling as it ends, the last fall on SPIF's clock.
         "51 PD3 1\n53 PD4 1\n55 PD4 0\n57 PD4 1\n59 PD3 0\n59 PD4 0\n61 PD4 1\n63 PD4 0\n65 PD4 1\n67 PD4 0\n"
         "69 PD4 1\n71 PD4 0\n73 PD4 1\n75 PD3 1\n75 PD4 0\n77 PD4 1\n79 PD4 0\n81 PD4 1\n83 PD4 0\n"
         // $3C by interrupt.
         "123 PD3 0\n125 PD4 1\n127 PD4 0\n129 PD4 1\n131 PD3 1\n131 PD4 0\n133 PD4 1\n135 PD4 0\n137 PD4 1\n"
         "139 PD4 0\n141 PD4 1\n143 PD4 0\n145 PD4 1\n147 PD3 0\n147 PD4 0\n149 PD4 1\n151 PD4 0\n153 PD4 1\n"
         "155 PD4 0\n189 PD5 1\n189 QC 1\n189 QD 1\n189 QE 1\n189 QF 1\n"},
    };
    const std::string log = (dir_ / "pins.log").string();
    for (const Case& c : cases) {
        std::vector<std::string> args{kSafety, "--board", "evb", "--pins-log", log};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Program(c.program));
        const Outcome r = Run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.program << r.err;
        EXPECT_EQ(ReadAll(log), c.log) << c.program;
    }
}

TEST_F(ZentrelRun, ALongPinsLogGoesOutAsTheRunGoesInTimeOrderAndEndsWithTheRun) {
    const std::string log = (dir_ / "long.log").string();
    const Outcome r = Run({"--max-cycles", "3000000", "--board", "evb", "--pins-log", log, Program("evb_wave_portb")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    std::istringstream lines(ReadAll(log));
    uint64_t last = 0, at = 0, count = 0;
    std::string pin, level;
    while (lines >> at >> pin >> level) {
        ASSERT_GE(at, last) << "line " << count + 1;
        last = at;
        ++count;
    }
    // Far more changes than the recorder holds at once, every one of them
    // up to where the run stopped.
    EXPECT_GT(count, 300000u);
    EXPECT_GE(last, 3000000u - 100);
}

TEST_F(ZentrelRun, PinFilesAreRefusedOnTheTeachingBoardAndWhenUnwritable) {
    for (const char* option : {"--pins-log", "--vcd"}) {
        const Outcome teach = Run({kSafety, option, (dir_ / "x").string(), Program("hello_sci")});
        EXPECT_EQ(teach.exitCode, 2) << option;
        EXPECT_EQ(teach.err, std::string("zentrel-run: ") + option + " needs --board evb\n");
        const std::string missing = (dir_ / "no" / "x").string();
        const Outcome unwritable = Run({kSafety, "--board", "evb", option, missing, Program("evb_wave_oc2")});
        EXPECT_EQ(unwritable.exitCode, 2) << option;
        EXPECT_EQ(unwritable.err, "zentrel-run: cannot write " + missing + ": No such file or directory\n");
    }
}

TEST_F(ZentrelRun, TheEvbEepromIsProgrammedAndKeptInAFileForTheNextRun) {
    const std::string file = (dir_ / "evb.eeprom").string();
    // No file yet: an erased EEPROM. The plain write at the end is refused
    // and reported; what was programmed before it is kept all the same.
    const Outcome first =
        Run({kSafety, "--board", "evb", "--eeprom", file, "--dump", "40:3", "--dump-pins", Program("evb_eeprom")});
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_NE(first.err.find("\nEEPROM b600=a5 b601=3c\n"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("Attempted to write to ROM / Address: 0xb602"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("0040  ff a5 3c"), std::string::npos) << first.err;
    std::string kept = ReadAll(file);
    ASSERT_EQ(kept.size(), 513u);
    EXPECT_EQ(kept.substr(0, 4), "\xa5\x3c\xff\xff");
    EXPECT_EQ(kept[512], '\x0f') << "the default CONFIG";

    const Outcome second = Run({kSafety, "--board=evb", "--eeprom", file, "--no-report-rom-write", "--dump", "40:3",
                                "--dump-pins", Program("evb_eeprom")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("\nEEPROM unchanged\n"), std::string::npos) << "erased and programmed back" << second.err;
    EXPECT_NE(second.err.find("0040  a5 a5 3c"), std::string::npos) << second.err;
    EXPECT_EQ(ReadAll(file), kept);
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // CONFIG's cell is shown at its register's address.
    const Outcome config = Run({kSafety, "--board=evb", "--eeprom", file, "--dump-pins", Program("evb_config")});
    EXPECT_EQ(config.exitCode, 0) << config.err;
    EXPECT_NE(config.err.find("\nEEPROM 103f=0b\n"), std::string::npos) << config.err;
    EXPECT_EQ(ReadAll(file), kept.substr(0, 512) + '\x0b') << "the file's last byte";

    // A file of another size is refused and left as it is.
    const std::string bad = Write("short.eeprom", std::string(512, '\xff'));
    const Outcome refused = Run({kSafety, "--board=evb", "--eeprom", bad, Program("evb_eeprom")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("short.eeprom: an EEPROM file holds 513 bytes"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(bad), std::string(512, '\xff'));
    const Outcome teach = Run({kSafety, "--eeprom", file, Program("evb_eeprom")});
    EXPECT_EQ(teach.exitCode, 2);
    EXPECT_NE(teach.err.find("--eeprom needs --board evb"), std::string::npos) << teach.err;
}

// The labs of examples/evb, run as their README tells a student to.
std::string Lab(const std::string& name, const char* kind = ".s19") {
    return std::string(ZENTREL_EXAMPLE_DIR) + "/evb/" + name + kind;
}

TEST_F(ZentrelRun, ThePotentiometerLabShowsTheKnobAsABarOnPortB) {
    // One LED more for each eighth of full scale, rounded: the converter
    // value plus 16, over 32. The edges of the first and the last LED, and
    // 2.5 V (128), half the bar.
    struct Case {
        const char* level;
        const char* bar;
    } const cases[] = {
        {"1=0", "PORTB=00"},   {"1=15", "PORTB=00"},  {"1=16", "PORTB=01"}, {"1=2.5V", "PORTB=0f"},
        {"1=239", "PORTB=7f"}, {"1=240", "PORTB=ff"}, {"1=5V", "PORTB=ff"}, {"0=5V", "PORTB=00"},
    };
    for (const Case& c : cases) {
        const Outcome r =
            Run({"--max-cycles=20000", "--board=evb", "--adc", c.level, "--dump-pins", Lab("potentiometer")});
        EXPECT_EQ(r.exitCode, 3) << c.level << r.err;
        EXPECT_NE(r.err.find(c.bar), std::string::npos) << c.level << r.err;
    }

    // The knob turned by the lab's pin file ends at 2 V: 102, three LEDs.
    const std::string pins = std::string(ZENTREL_SOURCE_DIR) + "/examples/evb/pot.pins";
    const Outcome turned =
        Run({"--max-cycles=700000", "--board=evb", "--pins", pins, "--dump-pins", Lab("potentiometer")});
    EXPECT_EQ(turned.exitCode, 3) << turned.err;
    EXPECT_NE(turned.err.find("PORTA=00 PORTB=07 PORTC=00 PORTD=3f PORTE=00\nEEPROM unchanged\n"), std::string::npos)
        << turned.err;

    // The first sequence: CCF comes 4 x 32 E clocks after the ADCTL write
    // (E=221), and the 19th poll (7 E clocks each) reads it at clock 130.
    struct Stop {
        const char* label;
        const char* regs;
    } const stops[] = {{"wait_first", "PC=c015 CCR=d0 E=221\n"}, {"show", "PC=c01a CCR=d8 E=354\n"}};
    for (const Stop& stop : stops) {
        const Outcome r = Run({kSafety, "--board=evb", "--until", stop.label, "--regs", Lab("potentiometer", ".elf")});
        EXPECT_EQ(r.exitCode, 4) << stop.label << r.err;
        EXPECT_NE(r.err.find(stop.regs), std::string::npos) << stop.label << r.err;
    }
}

TEST_F(ZentrelRun, TheEepromLabCountsBootsAcrossRunsOfOneFile) {
    const std::string file = (dir_ / "boots.eeprom").string();
    // An erased cell is no boot: 1 only clears bits of $FF, one 10 ms
    // programming (20 000 E clocks). 1 to 2 and 2 to 3 set a bit again, so
    // an erase of 10 ms comes first.
    struct Boot {
        const char* pins;
        const char* clocks;
        char kept;
    } const boots[] = {
        {"PORTB=01 PORTC=00 PORTD=3f PORTE=00\nEEPROM b600=01\n", "E=20096\n", '\x01'},
        {"PORTB=02 PORTC=00 PORTD=3f PORTE=00\nEEPROM b600=02\n", "E=40140\n", '\x02'},
        {"PORTB=03 PORTC=00 PORTD=3f PORTE=00\nEEPROM b600=03\n", "E=40140\n", '\x03'},
    };
    for (const Boot& boot : boots) {
        const Outcome r =
            Run({kSafety, "--board=evb", "--eeprom", file, "--dump-pins", "--regs", Lab("eeprom_settings")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(boot.pins), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(boot.clocks), std::string::npos) << r.err;
        const std::string kept = ReadAll(file);
        ASSERT_EQ(kept.size(), 513u);
        EXPECT_EQ(kept[0], boot.kept);
        EXPECT_EQ(kept.substr(1), std::string(511, '\xff') + '\x0f') << "nothing else changes";
    }

    // Going back over the run leaves the EEPROM as the run left it: the
    // board's memory, which --back does not take back.
    const Outcome back = Run({kSafety, "--board=evb", "--eeprom", file, "--back=100000000", Lab("eeprom_settings")});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ReadAll(file)[0], '\x04') << back.err;

    // At a 4 MHz E clock the lab's 20 000-clock wait is 5 ms: too short a
    // pulse, and the cell keeps what it held.
    const std::string fast = (dir_ / "fast.eeprom").string();
    const Outcome r =
        Run({kSafety, "--eclock=4000", "--board=evb", "--eeprom", fast, "--dump-pins", Lab("eeprom_settings")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("PORTB=ff PORTC=00 PORTD=3f PORTE=00\nEEPROM unchanged\n"), std::string::npos) << r.err;
}

TEST_F(ZentrelRun, TheSpiDisplayLabLeavesItsLastDigitOnThe595) {
    // Ten digits of 250 ms at 2 MHz, and the 595's outputs the segments of 9.
    const Outcome r = Run({kSafety, "--board=evb", "--spi=595", "--dump-pins", "--regs", Lab("spi_display")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("E=5000955\nPORTA=00 PORTB=00 PORTC=00 PORTD=2b PORTE=00\n595=6f\n"), std::string::npos)
        << r.err;
}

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

TEST_F(ZentrelRun, BellsReachStandardOutputAsTheyWereSent) {
    // A bell through the SCI and one from the buzzer, each the byte $07.
    const Outcome r = Run({kSafety, "--regs", Program("bell_sci")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A\aB\aC");
}

TEST_F(ZentrelRun, PipedInputGivesTheSameRunHoweverItArrives) {
    // Input from a file is the reference; the same bytes piped at once and
    // piped in pieces at random moments give the same output, registers and
    // E clock. With the COP running and never serviced, each COP period the
    // program spends waiting shows as a '!' and in the count at $40.
    std::mt19937 random(23);
    std::string input;
    while (input.size() < 200) {
        const char byte = char(std::uniform_int_distribution<int>(0, 255)(random));
        if (byte != 'q') input.push_back(byte);
    }
    const std::string given = input + "q and what follows is never read";
    for (const bool cop : {false, true}) {
        SCOPED_TRACE(cop ? "with the COP" : "without the COP");
        std::vector<std::string> args{kSafety, "--regs", "--dump", "40:1", Program("echo_sci")};
        if (cop) args.insert(args.begin(), "--cop=5000");
        const Outcome file = Run(args, given, {}, {Feed::Way::File});
        EXPECT_EQ(file.exitCode, 0) << file.err;
        EXPECT_TRUE(std::regex_search(file.err, std::regex(" E=[0-9]+\n0040  [0-9a-f]{2}\n$"))) << file.err;
        if (!cop) {
            EXPECT_EQ(file.out, input);
        } else {
            // The echo with a '!' wherever the COP timed out, and the count.
            std::string echoed = file.out;
            std::string plain = input;
            const size_t timeouts = std::erase(echoed, '!') - std::erase(plain, '!');
            EXPECT_EQ(echoed, plain);
            EXPECT_GT(timeouts, 10u);
            char count[16];
            std::snprintf(count, sizeof count, "\n0040  %02x\n", unsigned(timeouts & 0xFF));
            EXPECT_TRUE(file.err.ends_with(count)) << file.err;
        }
        const Feed feeds[] = {
            {Feed::Way::Pipe}, {Feed::Way::Trickle, 1}, {Feed::Way::Trickle, 2}, {Feed::Way::Trickle, 3}};
        for (const Feed& feed : feeds) {
            SCOPED_TRACE(testing::Message() << "feed " << int(feed.way) << " seed " << feed.seed);
            const Outcome piped = Run(args, given, {}, feed);
            EXPECT_EQ(piped.exitCode, file.exitCode);
            EXPECT_EQ(piped.out, file.out);
            EXPECT_EQ(piped.err, file.err);
        }
    }
}

TEST_F(ZentrelRun, AtTheEndOfPipedInputNothingMoreArrives) {
    // The echo program waits for a 'q' that never comes: the run goes on
    // to the cycle limit with no more input, however the input came.
    for (const Feed feed : {Feed{Feed::Way::File}, Feed{Feed::Way::Trickle, 5}}) {
        const Outcome r = Run({"--max-cycles=300000", Program("echo_sci")}, "abc", {}, feed);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(r.out, "abc");
    }
}

TEST_F(ZentrelRun, WriteToRomEndsWithAnExecutionError) {
    const Outcome r = Run({kSafety, Program("rom_write")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // The report, then where the program stopped: the instruction after the store.
    // Named by the instruction that wrote, then where the run stands.
    EXPECT_EQ(r.err, "Execution Error: Attempted to write to ROM / Address: 0x9000\nin 8005\nat 8008\n");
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
    // The limit is watched from outside the run, so the run stops soon after
    // the limit, not on it; the line and the registers agree on where.
    const Outcome r = Run({"--max-cycles", "100000", "--regs", Program("spin")});
    EXPECT_EQ(r.exitCode, 3);
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(r.err, match,
                         std::regex("Cycle limit reached after ([0-9]+) E clocks\n"
                                    "at 800[34]\n"
                                    "A=00 B=00 X=[0-9a-f]{4} Y=0000 SP=7fff PC=800[34] CCR=5[04] E=([0-9]+)\n")))
        << r.err;
    EXPECT_GE(std::stoull(match[1]), 100000u);
    EXPECT_EQ(match[1], match[2]);
}

TEST_F(ZentrelRun, StatsLine) {
    const Outcome r = Run({kSafety, "--stats", Program("registers_dump")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::regex_search(
        r.err,
        std::regex(R"(\nInstructions: 12, E clocks: 36, host seconds: [0-9]+\.[0-9]{3}, )"
                   R"(million instructions per second: [0-9]+\.[0-9], million E clocks per second: [0-9]+\.[0-9]\n$)")))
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
    EXPECT_EQ(refused.err, "Error loading Code: Address: 0x8000 (line 2)\nzentrel-run: " + Program("hello_sci") +
                               " needs $8000-$8FFF and $F000-$FFFF as ROM: --rom 8100 gives it (and --ram the RAM it "
                               "needs)\n")
        << "the line follows the address";

    const Outcome damaged = Run({Write("damaged.s19", "S10580103344F3\nS10580123344F3\n")});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_EQ(damaged.err, "Error loading Code: Checksum error in line 2: expected f1, found f3\n");

    const std::string text = Write("notes.s19", "These are my notes, not a program.\n");
    const Outcome notRecords = Run({text});
    EXPECT_EQ(notRecords.exitCode, 2);
    EXPECT_EQ(notRecords.err, "Error loading Code: " + text +
                                  ": neither an ELF file nor S-records (Line 1 is no S-record: it starts with \"These "
                                  "ar\", not with S)\n");
    const std::string blank = Write("blank.s19", "\n  \n");
    const Outcome noRecords = Run({blank});
    EXPECT_EQ(noRecords.exitCode, 2);
    EXPECT_EQ(noRecords.err, "zentrel-run: " + blank + " holds no S-records\n");

    const Outcome directory = Run({dir_.string()});
    EXPECT_EQ(directory.exitCode, 2);
    EXPECT_EQ(directory.out, "");
}

TEST_F(ZentrelRun, BadUsageExitsWithTwo) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--rti", "50", Program("hello_sci")},
                                               {"--bogus", Program("hello_sci")},
                                               {"--no-reset=1", Program("hello_sci")},
                                               {"--sp", "7000", "--recall", Program("hello_sci")}}) {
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
    for (const char* option : {"--ram",
                               "--no-reset",
                               "--eclock",
                               "--noaccess",
                               "--max-cycles",
                               "--dump",
                               "--stats",
                               "--break",
                               "--watch",
                               "--call",
                               "--trace",
                               "--recall",
                               "--save",
                               "--until",
                               "--trace-regs",
                               "--trace-source",
                               "--symbols",
                               "--list-symbols",
                               "--no-report-rom-write",
                               "--back",
                               "--history-bytes"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    // The groups in their order, the exit statuses last.
    size_t at = 0;
    for (const char* heading :
         {"\nMemory configuration (hexadecimal):\n  --ram HEX ", "\nHardware (decimal):\n", "\nProtections:\n",
          "\nRun control (", "\nSnapshots (", "\nReport:\n", "\n  --dump ADDR[:LEN]  ", "\nExit status: "}) {
        at = r.out.find(heading, at);
        ASSERT_NE(at, std::string::npos) << heading << " in order in\n" << r.out;
    }
}

struct TraceCase {
    std::string program;
    std::vector<std::string> options;
    int exitCode;
    std::string trace;
};

class ZentrelRunTrace : public ZentrelRun, public testing::WithParamInterface<TraceCase> {};

// One line per executed instruction, written before it executes: the first
// instruction of the run has its line, the one a run stops at executes once
// (STOP) or not at all (a breakpoint).
TEST_P(ZentrelRunTrace, WritesEachExecutedInstructionOnce) {
    const std::string traceFile = (dir_ / "run.trace").string();
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {kSafety, "--trace", traceFile, Program(GetParam().program)});
    const Outcome r = Run(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_EQ(ReadAll(traceFile), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(Programs, ZentrelRunTrace,
                         testing::Values(TraceCase{"registers_dump",
                                                   {},
                                                   0,
                                                   "8000\tlds\t#7fff\n"
                                                   "8003\tldaa\t#11\n"
                                                   "8005\tstaa\t2000\n"
                                                   "8008\tldaa\t#22\n"
                                                   "800a\tstaa\t2001\n"
                                                   "800d\tldd\t#3344\n"
                                                   "8010\tstd\t2002\n"
                                                   "8013\tldx\t#5678\n"
                                                   "8016\tldy\t#9abc\n"
                                                   "801a\tldab\t#34\n"
                                                   "801c\tldaa\t#12\n"
                                                   "801e\tstop\t\n"},
                                         TraceCase{"engine_loop",
                                                   {"--break", "800e"},
                                                   4,
                                                   "8000\tlds\t#7fff\n"
                                                   "8003\tclr\t2000\n"
                                                   "8006\tinc\t2000\n"
                                                   "8009\tjsr\t800e\n"},
                                         // The registers after each instruction, as --regs prints them.
                                         TraceCase{"hello_sci",
                                                   {"--trace-regs", "--break", "8008"},
                                                   4,
                                                   "8000\tlds\t#7fff\tA=00 B=00 X=0000 Y=0000 SP=7fff PC=8003 "
                                                   "CCR=50 E=3\n"
                                                   "8003\tldaa\t#08\tA=08 B=00 X=0000 Y=0000 SP=7fff PC=8005 "
                                                   "CCR=50 E=5\n"
                                                   "8005\tstaa\t102d\tA=08 B=00 X=0000 Y=0000 SP=7fff PC=8008 "
                                                   "CCR=50 E=9\n"},
                                         // I reads clear from the CLI on; the delay is the interrupt's only.
                                         TraceCase{"cli_clear",
                                                   {"--trace-regs", "--break", "8005"},
                                                   4,
                                                   "8000\tlds\t#7fff\tA=00 B=00 X=0000 Y=0000 SP=7fff PC=8003 "
                                                   "CCR=50 E=3\n"
                                                   "8003\tcli\t\tA=00 B=00 X=0000 Y=0000 SP=7fff PC=8004 "
                                                   "CCR=40 E=5\n"
                                                   "8004\tnop\t\tA=00 B=00 X=0000 Y=0000 SP=7fff PC=8005 "
                                                   "CCR=40 E=7\n"}),
                         [](const testing::TestParamInfo<TraceCase>& info) {
                             return test_support::TestName(info.param.program);
                         });

// A stop right after CLI shows I clear, in the registers and the snapshot.
TEST_F(ZentrelRun, AStopRightAfterCliShowsIClear) {
    const std::string snapshot = (dir_ / "cli.bin").string();
    const Outcome r = Run({kSafety, "--break", "8004", "--regs", "--save", snapshot, Program("cli_clear")});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("A=00 B=00 X=0000 Y=0000 SP=7fff PC=8004 CCR=40 E=5\n"), std::string::npos) << r.err;
    // Resumed from there, the pending CLI still lets the NOP run first.
    const Outcome resumed = Run({kSafety, "--recall", snapshot, "--regs"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("PC=8005 CCR=40 E=9\n"), std::string::npos) << resumed.err;
}

// A loop of NOP and BRA taken by four real-time interrupts, the last from a
// WAI: an interrupt entry and a wait slot execute no instruction of their
// own, and the instruction an interrupt came before is listed when it runs.
TEST_F(ZentrelRun, TraceListsNoInterruptEntryAndNoWaitSlot) {
    const std::string traceFile = (dir_ / "irq.trace").string();
    const Outcome r = Run({kSafety, "--rti", "100", "--stats", "--trace", traceFile, Program("trace_irq")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(traceFile));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "8000\tlds\t#7fff");
    EXPECT_EQ(lines.back(), "8027\tstop\t");
    std::vector<std::string> loop;  // the lines of the interrupted loop, in order
    int handlerEntries = 0, returns = 0, waits = 0;
    for (const std::string& line : lines) {
        if (line == "800c\tnop\t" || line == "800d\tbra\t800c") loop.push_back(line);
        handlerEntries += line == "800f\tinc\t2000";
        returns += line == "8023\trti\t";
        waits += line == "8024\twai\t";
    }
    EXPECT_EQ(handlerEntries, 4);
    EXPECT_EQ(returns, 3);
    EXPECT_EQ(waits, 1);
    for (size_t i = 0; i < loop.size(); ++i) {
        ASSERT_EQ(loop[i], i % 2 == 0 ? "800c\tnop\t" : "800d\tbra\t800c") << "loop line " << i;
    }
    // The instructions the runner counts take in the four interrupt entries.
    EXPECT_NE(r.err.find("Instructions: " + std::to_string(lines.size() + 4) + ", "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nTrace lines: " + std::to_string(lines.size()) + ", "), std::string::npos) << r.err;
}

TEST_F(ZentrelRun, BreakpointsAndWatchpointsEndTheRun) {
    // The loop increments $2000, then its subroutine copies it to $2001.
    const Outcome breakpoint = Run({kSafety, "--break", "8009", "--break", "0x800e", "--regs", Program("engine_loop")});
    EXPECT_EQ(breakpoint.exitCode, 4);
    EXPECT_EQ(breakpoint.err,
              "Breakpoint: Address: 0x8009\n"
              "at 8009\n"
              "A=00 B=00 X=0000 Y=0000 SP=7fff PC=8009 CCR=50 E=15\n");

    const Outcome watchpoint = Run({kSafety, "--watch", "2001", "--regs", Program("engine_loop")});
    EXPECT_EQ(watchpoint.exitCode, 4);
    EXPECT_TRUE(watchpoint.err.starts_with("Watchpoint: Address 0x2001:0x")) << watchpoint.err;
    EXPECT_NE(watchpoint.err.find("->0x0001\nin 8011\nat 8014\nA=01 "), std::string::npos) << watchpoint.err;
}

// The report is the stop's; the registers, the dump and the snapshot are of
// the state N steps before it, and the exit status stays the stop's.
TEST_F(ZentrelRun, BackGoesBackBeforeTheRegistersDumpAndSnapshot) {
    // engine_count.s: DEX at $8006, BNE at $8007, STOP at $8009, X from 5000.
    const std::string saved = (dir_ / "back.bin").string();
    const Outcome r = Run({kSafety, "--break", "8009", "--back", "3", "--regs", "--dump", "7ffe:2", "--save", saved,
                           Program("engine_count")});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err,
              "Breakpoint: Address: 0x8009\n"
              "at 8009\n"
              "back 3 steps, at 8007\n"
              "A=00 B=00 X=0001 Y=0000 SP=7fff PC=8007 CCR=50 E=29997\n"
              "7ffe  .. ..\n");
    // The snapshot keeps the breakpoint, and the three steps are run again.
    const Outcome resumed = Run({kSafety, "--recall", saved, "--regs"});
    EXPECT_EQ(resumed.exitCode, 4);
    EXPECT_EQ(resumed.err,
              "Breakpoint: Address: 0x8009\n"
              "at 8009\n"
              "A=00 B=00 X=0000 Y=0000 SP=7fff PC=8009 CCR=54 E=30006\n");

    // A recording smaller than asked for goes back as far as it holds.
    const Outcome shorter =
        Run({kSafety, "--history-bytes", "4096", "--back", "100000", "--regs", Program("engine_count")});
    EXPECT_EQ(shorter.exitCode, 0);
    EXPECT_TRUE(shorter.err.starts_with("Stop: Address: 0x8009\nzentrel-run: the recording holds ")) << shorter.err;
    EXPECT_NE(shorter.err.find(" steps, fewer than the 100000 asked for\nback "), std::string::npos) << shorter.err;
}

TEST_F(ZentrelRun, RefusedPointsAndAddressesEndBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage = "\nTry 'zentrel-run --help'.\n";
    for (const Case& c : std::vector<Case>{
             {{"--break", "8024"}, "Error: No code / on this address\n"},
             {{"--watch", "0"}, "Error: Invalid address\n"},
             // Text that no program's names make an address, refused before the load.
             {{"--break", "-1"}, "zentrel-run: --break: '-1' is not an address" + usage},
             {{"--watch", "2000", "--watch", "12345"},
              "zentrel-run: --watch: '12345' is not an address from 0 to ffff" + usage},
             {{"--call", "-8000"}, "zentrel-run: --call: '-8000' is not an address" + usage},
             {{"--break", "8O00"}, "zentrel-run: --break: '8O00' is not a hexadecimal number" + usage},
             // A name the program does not have, once it is loaded.
             {{"--break", "loop"}, "zentrel-run: --break: unknown symbol 'loop': the program has no symbols\n"},
             {{"--dump", "total:2"}, "zentrel-run: --dump: unknown symbol 'total': the program has no symbols\n"},
             {{"--until", "prog.s:3"},
              "zentrel-run: --until: 'prog.s:3' is not an address: FILE:LINE is for "
              "breakpoints" +
                  usage},
         }) {
        std::vector<std::string> args = c.args;
        args.push_back(Program("hello_sci"));
        const Outcome r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.out, "") << "the program must not have run";
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ZentrelRun, SavedSnapshotResumesWhereTheRunEnded) {
    const std::string snapshot = (dir_ / "HC11CORE.BIN").string();
    // Stopped at the LDX, after 23 E clocks; the breakpoint is saved too.
    const Outcome first = Run({kSafety, "--break", "8013", "--save", snapshot, Program("registers_dump")});
    EXPECT_EQ(first.exitCode, 4);
    EXPECT_EQ(first.err, "Breakpoint: Address: 0x8013\nat 8013\n");
    EXPECT_EQ(fs::file_size(snapshot), 131100u);

    // The resumed run starts on the breakpoint, so it passes it.
    const Outcome resumed = Run({kSafety, "--recall", snapshot, "--regs", "--dump", "2000:4", "--stats"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_TRUE(
        resumed.err.starts_with("Stop: Address: 0x801e\n"
                                "A=12 B=34 X=5678 Y=9abc SP=7fff PC=801e CCR=50 E=36\n"
                                "2000  11 22 33 44\n"
                                "Instructions: 5, E clocks: 13, "))
        << resumed.err;
}

TEST_F(ZentrelRun, SnapshotsThatCannotBeReadOrWritten) {
    // The box as it always was, then the file and why.
    const std::string none = (dir_ / "none.bin").string();
    const Outcome missing = Run({"--recall", none});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "Error loading: HC11 State\nzentrel-run: --recall " + none + ": no such file\n");

    const std::string hc11 = Write("short.bin", "HC11");
    const Outcome shortFile = Run({"--recall", hc11});
    EXPECT_EQ(shortFile.exitCode, 2);
    EXPECT_EQ(shortFile.err, "Error loading: HC11 State\nzentrel-run: --recall " + hc11 +
                                 ": 4 bytes, where a snapshot holds 131100 (teaching board) or 131280 (EVB)\n");

    // The run itself went well; the save failing decides the status.
    const std::string nowhere = (dir_ / "no" / "such" / "dir.bin").string();
    const Outcome unwritable = Run({kSafety, "--save", nowhere, Program("hello_sci")});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.out, "Hello\n");
    EXPECT_EQ(unwritable.err, "Stop: Address: 0x801c\nError saving: HC11 State\nzentrel-run: --save " + nowhere +
                                  ": No such file or directory\n");
}

TEST_F(ZentrelRun, CallSubroutine) {
    // Without the reset the power-on SP $7fff is a stack in RAM. Every call
    // gives back the PC it found.
    const Outcome returned = Run({kSafety, "--no-reset", "--call", "8004", "--regs", Program("engine_calls")});
    EXPECT_EQ(returned.exitCode, 0);
    EXPECT_EQ(returned.err, "A=55 B=00 X=0000 Y=0000 SP=7fff PC=8000 CCR=50 E=7\n") << "a normal return shows nothing";

    const Outcome romWrite = Run({kSafety, "--no-reset", "--call", "8007", "--regs", Program("engine_calls")});
    EXPECT_EQ(romWrite.exitCode, 1);
    EXPECT_TRUE(
        romWrite.err.starts_with("Execution Error: Attempted to write to ROM / Address: 0x8000\n"
                                 "in 8007\n"
                                 "A=00 B=00 X=0000 Y=0000 SP=7ffd PC=8000 "))
        << romWrite.err;

    const Outcome breakpoint =
        Run({kSafety, "--no-reset", "--break", "8004", "--call", "8004", "--regs", Program("engine_calls")});
    EXPECT_EQ(breakpoint.exitCode, 4);
    // The call gives back its PC; the where line names the breakpoint.
    EXPECT_TRUE(
        breakpoint.err.starts_with("Breakpoint: Address: 0x8004\nat 8004\nA=00 B=00 X=0000 Y=0000 SP=7ffd PC=8000 "))
        << breakpoint.err;

    const Outcome endless =
        Run({"--max-cycles", "1000", "--no-reset", "--call", "800b", "--regs", Program("engine_calls")});
    EXPECT_EQ(endless.exitCode, 3);
    EXPECT_NE(endless.err.find("\nA=00 B=00 X=0000 Y=0000 SP=7ffd PC=8000 "), std::string::npos) << endless.err;

    // Right after the load's reset SP is $0000: the call is refused and
    // writes nothing, so the reset vector is intact for the next run.
    const Outcome refused = Run({"--call", "8004", "--save", (dir_ / "after.bin").string(), Program("engine_calls")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(
        refused.err.starts_with("Error: Stack out of RAM Area\n"
                                "zentrel-run: --call needs the stack pointer in RAM (SP is 0000)"))
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "after.bin")) << "nothing ran, nothing is saved";
}

std::string Elf(const std::string& name) { return std::string(ZENTREL_TEST_PROGRAM_DIR) + "/" + name + ".elf"; }

struct NamedCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
};

class ZentrelRunNamed : public ZentrelRun, public testing::WithParamInterface<NamedCase> {};

// named.s (with its part, .bss at $2000): loop at $8008 on line 11, a label
// beef at $801e, total in RAM.
TEST_P(ZentrelRunNamed, TakesAddressesByNameAndSaysWhereItStopped) {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), kSafety);
    const Outcome r = Run(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_EQ(r.err, GetParam().err);
}

const std::string kAtLoop = "Breakpoint: Address: 0x8008\nat 8008 loop (named.s:11)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZentrelRunNamed,
    testing::Values(
        NamedCase{"ElfBreakAtLabelDumpAtLabel",
                  {"--break", "loop", "--dump", "total:2", Elf("named")},
                  4,
                  kAtLoop + "2000  03 ..\n"},
        NamedCase{"ElfBreakAtSourceLine", {"--break", "named.s:11", Elf("named")}, 4, kAtLoop},
        NamedCase{"S19WithSymbolsOfItsElf",
                  {"--symbols", Elf("named"), "--break", "loop", "--dump", "total:2", Program("named")},
                  4,
                  kAtLoop + "2000  03 ..\n"},
        NamedCase{"OffsetFromSymbol",
                  {"--break", "loop+3", Elf("named")},
                  4,
                  "Breakpoint: Address: 0x800b\nat 800b loop+3 (named.s:12)\n"},
        // A label spelt like a number is the label; 0x forces the number.
        NamedCase{"NameWinsOverHexadecimal",
                  {"--break", "beef", Elf("named")},
                  4,
                  "Breakpoint: Address: 0x801e\nat 801e beef (named.s:22)\n"},
        NamedCase{"ForcedHexadecimal", {"--break", "0xbeef", Elf("named")}, 2, "Error: No code / on this address\n"},
        NamedCase{"UntilLabel", {"--until", "loop", Elf("named")}, 4, "Reached --until\nat 8008 loop (named.s:11)\n"},
        NamedCase{"PcAtLabelWithoutReset",
                  {"--no-reset", "--pc", "beef", "--regs", Elf("named")},
                  1,
                  "Execution Error: Attempted to read uninitialized data / Address: 0x2001 (total+1)\n"
                  "in 801e beef (named.s:22)\n"
                  "at 8021 beef+3 (named.s:23)\n"
                  "A=00 B=00 X=0000 Y=0000 SP=7fff PC=8021 CCR=50 E=6\n"},
        NamedCase{"UnknownName", {"--break", "lop", Elf("named")}, 2, "zentrel-run: --break: unknown symbol 'lop'\n"},
        NamedCase{"UnknownSourceFile",
                  {"--break", "other.s:3", Elf("named")},
                  2,
                  "zentrel-run: --break: unknown source file 'other.s'\n"},
        NamedCase{"SymbolsFileMissing",
                  {"--symbols", "/nonexistent/named.elf", Program("named")},
                  2,
                  "zentrel-run: --symbols /nonexistent/named.elf: no such file\n"}),
    test_support::CaseName());

// points_loop.s: loop at $8007 on line 11, X from $2000 and A from 0 going
// up by one a pass, count written by the instruction at $8008.
const std::string kAtPointsLoop = "Breakpoint: Address: 0x8007\nat 8007 loop (points_loop.s:11)\n";
const std::string kCountWritten = "in 8008 loop+1 (points_loop.s:12)\nat 800b loop+4 (points_loop.s:13)\n";

INSTANTIATE_TEST_SUITE_P(
    Points, ZentrelRunNamed,
    testing::Values(
        NamedCase{"Condition",
                  {"--break", "loop if X == 2010", "--regs", Elf("points_loop")},
                  4,
                  kAtPointsLoop + "A=10 B=00 X=2010 Y=0000 SP=7fff PC=8007 CCR=59 E=264\n"},
        NamedCase{"HitCount",
                  {"--break", "loop hits 5", "--regs", Elf("points_loop")},
                  4,
                  kAtPointsLoop + "A=04 B=00 X=2004 Y=0000 SP=7fff PC=8007 CCR=59 E=72\n"},
        // The hits count only where the condition holds: the third from $2004.
        NamedCase{"EveryNthHitWhereTheConditionHolds",
                  {"--break", "loop if X > 2003 hits % 3", "--regs", Elf("points_loop")},
                  4,
                  kAtPointsLoop + "A=06 B=00 X=2006 Y=0000 SP=7fff PC=8007 CCR=59 E=104\n"},
        // Each pass logs and goes on; the breakpoint at the same place stops
        // on its third hit, after that pass's line.
        NamedCase{"LogpointBesideABreakpoint",
                  {"--log", "loop A={A} X={x} c={[count]}", "--break", "loop hits 3", Elf("points_loop")},
                  4,
                  "log loop: A=$00 X=$2000 c=<the byte at $2000 holds no value>\n"
                  "log loop: A=$01 X=$2001 c=$01\nlog loop: A=$02 X=$2002 c=$02\n" +
                      kAtPointsLoop},
        NamedCase{"WriteWatchpoint",
                  {"--watch", "count write", Elf("points_loop")},
                  4,
                  "Watchpoint: Address 0x2000:0x0000->0x0001 (count)\n" + kCountWritten},
        // The condition sees the value the access left.
        NamedCase{"WatchpointConditionAfterTheAccess",
                  {"--watch", "count write if [count] == 3", Elf("points_loop")},
                  4,
                  "Watchpoint: Address 0x2000:0x0002->0x0003 (count)\n" + kCountWritten},
        NamedCase{
            "ReadWatchpointNeverRead", {"--watch", "count:2 read", Elf("points_loop")}, 0, "Stop: Address: 0x8011\n"},
        NamedCase{"ConditionThatCannotBeEvaluated",
                  {"--break", "loop if [never] == 0", Elf("points_loop")},
                  4,
                  "Breakpoint: breakpoint 1 at loop: condition could not be evaluated: the byte at $3000 holds no "
                  "value\nat 8007 loop (points_loop.s:11)\n"},
        NamedCase{"BadCondition",
                  {"--break", "loop if X ==", Elf("points_loop")},
                  2,
                  "zentrel-run: --break: loop if X ==: column 13: an operand expected\n"},
        NamedCase{"BadClause",
                  {"--break", "loop iff X", Elf("points_loop")},
                  2,
                  "zentrel-run: --break: loop iff X: column 6: 'iff' where if EXPR or hits COND was expected\n"},
        NamedCase{"BadHitCondition",
                  {"--break", "loop hits >= five", Elf("points_loop")},
                  2,
                  "zentrel-run: --break: loop hits >= five: column 14: a hit condition is N, >= N, > N, <= N, < N, "
                  "== N or % N, with N a decimal count\n"},
        NamedCase{"BadLogMessage",
                  {"--log", "loop A={A", Elf("points_loop")},
                  2,
                  "zentrel-run: --log: loop A={A: column 8: '{' without its '}'\n"},
        NamedCase{"BadWatchLength",
                  {"--watch", "count:3 write", Elf("points_loop")},
                  2,
                  "zentrel-run: --watch: count:3 write: column 7: a watchpoint covers 1 byte or 2 (a word)\n"}),
    test_support::CaseName());

TEST_F(ZentrelRun, ListsTheSymbolsSortedByAddress) {
    const Outcome r = Run({"--list-symbols", Elf("named")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "0003 COUNT\n2000 total\n8000 start\n8008 loop\n801e beef\n8022 entry\n8022 part_start\n"
              "8025 delay\n");
    const Outcome fromSymbols = Run({"--list-symbols", "--symbols", Elf("named")});
    EXPECT_EQ(fromSymbols.out, r.out);
    const Outcome none = Run({"--list-symbols", Program("named")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "zentrel-run: " + Program("named") + " has no symbols\n");
}

TEST_F(ZentrelRun, TraceWithSourceLinesAndNamedTargets) {
    const std::string traceFile = (dir_ / "source.trace").string();
    const Outcome r = Run({kSafety, "--trace", traceFile, "--trace-source", "--break", "beef", Elf("named")});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    const std::string trace = ReadAll(traceFile);
    EXPECT_TRUE(
        trace.starts_with("; named.s:8  start:  lds     #0x7fff\n"
                          "8000\tlds\t#7fff\n"
                          "; named.s:9  ldaa    #COUNT\n"
                          "8003\tldaa\t#03\n"
                          "; named.s:10  staa    total\n"
                          "8005\tstaa\t2000\n"
                          "; named.s:11  loop:   jsr     delay           ; the global delay of the part\n"
                          "8008\tjsr\tdelay\n"))
        << trace;
    // A source line comes each time the run enters it again; branch targets
    // are named.
    EXPECT_NE(trace.find("; named.s:19  3:      decb\n801a\tdecb\t\n; named.s:20  bne     3b\n801b\tbne\tdelay+2\n"
                         "; named.s:19  3:      decb\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("\n; named.s:13  bne     loop\n800e\tbne\tloop\n"), std::string::npos) << trace;

    const Outcome noLines = Run({"--trace", traceFile, "--trace-source", Program("named")});
    EXPECT_EQ(noLines.exitCode, 2);
    EXPECT_TRUE(noLines.err.starts_with("zentrel-run: --trace-source needs the program's line table")) << noLines.err;
}

TEST_F(ZentrelRun, ElfFilesThatAreNoProgramForThisMachine) {
    std::ifstream in(Elf("named"), std::ios::binary);
    const std::string elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string otherMachine = elf;
    otherMachine[18] = 0;
    otherMachine[19] = 3;
    struct Case {
        std::string file;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {Write("cut.elf", elf.substr(0, 100)),
              "the program headers end past the end of the file: it is cut short or damaged"},
             {Write("x86.elf", otherMachine), "made for machine 3, not the M68HC11 (70)"},
         }) {
        const Outcome r = Run({c.file});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error loading Code: " + c.file + ": " + c.reason + "\n");
    }
}

// Every file argument, given a directory, a file that cannot be read, an
// empty file or one of another kind: its message, naming the file and why,
// and exit 2 before anything runs. (--suite DIR once ended in an uncaught
// exception.)
TEST_F(ZentrelRun, EveryFileArgumentRefusesWhatIsNoFileOfItsKind) {
    fs::create_directory(dir_ / "folder");
    const std::string folder = (dir_ / "folder").string();
    const std::string unreadable = "/proc/self/mem";  // opens, and fails when read, for root too
    const std::string empty = Write("empty", "");
    const std::string notes = Write("notes.txt", "These are my notes.\n");
    const std::string program = Program("hello_sci");
    struct Input {
        std::vector<std::string> before;  // the arguments before the file
        std::vector<std::string> after;
        std::string prefix;  // what comes before "FILE: reason"
        std::string wrongKind;
    };
    const std::vector<Input> inputs = {
        {{}, {}, "Error loading Code: ", "neither an ELF file nor S-records"},
        {{"--symbols"}, {program}, "zentrel-run: --symbols ", "not an ELF file"},
        {{"--recall"},
         {},
         "Error loading: HC11 State\nzentrel-run: --recall ",
         "20 bytes, where a snapshot holds 131100 (teaching board) or"},
        {{"--board", "evb", "--pins"},
         {program},
         "zentrel-run: --pins ",
         "line 1: expected E-CLOCK PIN LEVEL, e.g. 40000 PA0 1"},
        {{"--board", "evb", "--eeprom"},
         {program},
         "zentrel-run: --eeprom ",
         "an EEPROM file holds 513 bytes ($B600-$B7FF, then CONFIG), this one 20"},
        {{"--suite"}, {}, "", ":1: Error while parsing"},
    };
    for (const Input& input : inputs) {
        const std::string option = input.before.empty() ? "PROGRAM" : input.before.back();
        const bool eeprom = option == "--eeprom";
        const bool suite = option == "--suite";
        for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
                 {folder, "a directory, not a file"},
                 {unreadable, eeprom ? "cannot be read" : "cannot be read: Input/output error"},
                 {empty, eeprom  ? "an EEPROM file holds 513 bytes ($B600-$B7FF, then CONFIG), this one 0"
                         : suite ? ":1: key 'case': the suite has no [[case]]"
                                 : "the file is empty"},
                 {notes, input.wrongKind}}) {
            std::vector<std::string> args = input.before;
            args.push_back(file);
            args.insert(args.end(), input.after.begin(), input.after.end());
            const Outcome r = Run(args);
            std::string expected = input.prefix + file + (reason.starts_with(":") ? "" : ": ") + reason;
            if (suite && !reason.starts_with(":")) expected = file + ": cannot read the suite file: " + reason;
            EXPECT_EQ(r.exitCode, 2) << option << " " << file << " " << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with(expected)) << r.err << "wanted: " << expected;
        }
    }
    // What is written: a directory, or a folder that is not there.
    const std::string suiteFile = Write("s.toml", "program = \"" + program + "\"\n[[case]]\nname = \"a\"\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--trace"},
                                               {"--board", "evb", "--ram", "00ff", "--pins-log"},
                                               {"--board", "evb", "--ram", "00ff", "--vcd"},
                                               {"--save"}}) {
        for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
                 {folder, "Is a directory"}, {(dir_ / "none" / "out").string(), "No such file or directory"}}) {
            std::vector<std::string> line = args;
            line.push_back(file);
            line.insert(line.end(), {kSafety, Program("hello_sci")});
            const Outcome r = Run(line);
            EXPECT_EQ(r.exitCode, 2) << args.back() << " " << file;
            const std::string said = args.back() == "--save" ? "zentrel-run: --save " + file + ": " + reason
                                                             : "zentrel-run: cannot write " + file + ": " + reason;
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err << "wanted: " << said;
        }
    }
    for (const char* report : {"--junit", "--json", "--csv"}) {
        const Outcome r = Run({"--suite", suiteFile, report, folder});
        EXPECT_EQ(r.exitCode, 2) << report;
        EXPECT_NE(r.err.find("zentrel-run: cannot write " + folder + ": Is a directory"), std::string::npos) << r.err;
    }
}

// Each faulty program names what is wrong: a damaged line of an S-record
// file (nothing of the file is loaded), an object file that was never
// linked, a program outside the ROM and the --rom that would take it, and
// an ELF file for --symbols that the loader would refuse.
TEST_F(ZentrelRun, FaultyProgramsSayWhatIsWrong) {
    const Outcome header = Run({Write("header.s19", "S1058000A701D2\nS113X0200102030405060708090A0B0C0D0E0F10BB\n")});
    EXPECT_EQ(header.exitCode, 2);
    EXPECT_EQ(header.err,
              "Error loading Code: Line 2 is no S-record: the address \"X020\" is not four hexadecimal digits\n");

    const Outcome object = Run({std::string(ZENTREL_TEST_PROGRAM_DIR) + "/hello_sci.o"});
    EXPECT_EQ(object.exitCode, 2);
    EXPECT_NE(object.err.find("an object file, not a linked program: link it first"), std::string::npos) << object.err;

    const Outcome rom = Run({"--rom", "7f00", Program("hello_sci")});
    EXPECT_EQ(rom.exitCode, 2);
    EXPECT_TRUE(rom.err.ends_with(" needs $F000-$FFFF as ROM: --rom ff00 gives it (and --ram the RAM it needs)\n"))
        << rom.err;
    const Outcome io = Run({Write("io.s19", "S1041000FFEC\n")});
    EXPECT_EQ(io.exitCode, 2);
    EXPECT_TRUE(
        io.err.ends_with(" needs bytes in the I/O block $1000-$1FFF, which is never ROM: link them elsewhere\n"))
        << io.err;

    std::ifstream in(Elf("named"), std::ios::binary);
    std::string elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    elf[19] = 3;
    const std::string x86 = Write("x86.elf", elf);
    const Outcome symbols = Run({"--symbols", x86, Program("named")});
    EXPECT_EQ(symbols.exitCode, 2);
    EXPECT_EQ(symbols.err, "zentrel-run: --symbols " + x86 + ": made for machine 3, not the M68HC11 (70)\n");
}

// The EVB's options and pin dump on the teaching board are refused before
// the run, as the pin files are; both of the teaching board's names serve.
TEST_F(ZentrelRun, EvbOptionsOnTheTeachingBoardAndTheBoardsNames) {
    const std::string pins = Write("pins.txt", "100 PA0 1\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--pins", pins}, {"--adc", "1=2.5V"}, {"--spi", "595"}, {"--board", "teaching", "--dump-pins"}}) {
        std::vector<std::string> line = args;
        line.push_back(Program("hello_sci"));
        const Outcome r = Run(line);
        EXPECT_EQ(r.exitCode, 2) << args.front();
        EXPECT_EQ(r.out, "") << args.front();
        EXPECT_TRUE(
            r.err.starts_with("zentrel-run: " + (args.size() == 3 ? args[2] : args[0]) + " needs --board evb\n"))
            << r.err;
    }
    for (const char* board : {"teach", "teaching"}) {
        const Outcome r = Run({kSafety, "--board", board, Program("hello_sci")});
        EXPECT_EQ(r.exitCode, 0) << board << r.err;
        EXPECT_EQ(r.out, "Hello\n");
    }
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zentrel-run [0-9]+\\.[0-9]+\n"))) << version.out;
}

// A lab program in Motorola syntax, assembled as it loads: the RTI ticks
// in the background while the SCI echoes, on both boards.
TEST_F(ZentrelRun, AMotorolaSyntaxLabRunsOnBothBoards) {
    const std::string lab = std::string(ZENTREL_SOURCE_DIR) + "/tests/programs/lab_timer_echo.asm";
    for (const char* board : {"teach", "evb"}) {
        SCOPED_TRACE(board);
        // The T comes after the third tick; how many more there were
        // depends on when the input arrives.
        const Outcome run = Run({kSafety, "--board", board, lab}, "abc q");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "abc T");
    }
    const Outcome breakpoint = Run({kSafety, "--break", "lab_timer_echo.asm:43", lab}, "q");
    EXPECT_EQ(breakpoint.exitCode, 4) << breakpoint.err;
    EXPECT_NE(breakpoint.err.find("lab_timer_echo.asm:43"), std::string::npos) << breakpoint.err;

    const std::string bad = Write("bad.asm", " ORG $8000\n BNE LOOPP\n END $8000\n");
    const Outcome refused = Run({kSafety, bad});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(bad + ":2:6: error: undefined symbol 'LOOPP'\n BNE LOOPP\n     ^\n1 error\n"),
              std::string::npos)
        << refused.err;
}

TEST_F(ZentrelRun, MonitorAndUserProgramLoadedTogether) {
    // Either order: each file keeps what the other placed.
    for (const std::vector<std::string>& files : std::vector<std::vector<std::string>>{
             {Program("monitor"), Program("user_program")}, {Elf("user_program"), Program("monitor")}}) {
        std::vector<std::string> args{kSafety, "--dump", "2000:1"};
        args.insert(args.end(), files.begin(), files.end());
        const Outcome r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "Stop: Address: 0xe006\n2000  2a\n");
    }
    // Alone, the monitor calls into nothing.
    const Outcome alone = Run({kSafety, Program("monitor")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.starts_with("Execution Error: ")) << alone.err;
}

TEST_F(ZentrelRun, RomLatchWriteUnreportedKeepsTheRomByte) {
    const Outcome r = Run({kSafety, "--no-report-rom-write", "--regs", "--dump", "9000:1", Program("rom_write")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "Stop: Address: 0x8008\n"
              "A=55 B=00 X=0000 Y=0000 SP=7fff PC=8008 CCR=50 E=11\n"
              "9000  ..\n");
}

// A path as the system spells it: under wine (ZENTREL_RUN_EXE) with the
// drive letter and the backslashes of Windows.
std::string Native(std::string path) {
    if (std::getenv("ZENTREL_RUN_EXE") == nullptr) return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.starts_with('\\') ? "Z:" + path : path;
}

TEST_F(ZentrelRun, PathsWithSpacesAsTheSystemSpellsThem) {
    // A program and its trace, then a suite that finds the programs by a
    // glob, all in folders whose names hold spaces.
    const fs::path course = dir_ / "class one";
    for (const char* student : {"ann lee", "bob"}) {
        fs::create_directories(course / "sub mit" / student);
        fs::copy_file(Program("hello_sci"), course / "sub mit" / student / "lab 1.s19");
    }
    const Outcome run = Run({kSafety, "--trace", Native((course / "run trace.txt").string()),
                             Native((course / "sub mit" / "bob" / "lab 1.s19").string())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Hello\n");
    const std::string trace = ReadAll(course / "run trace.txt");
    EXPECT_TRUE(trace.starts_with("8000\t") && trace.ends_with("801c\tstop\t\n")) << trace;
    EXPECT_EQ(trace.find('\r'), std::string::npos) << "no line end is translated";

    std::ofstream(course / "lab 1.toml") << "program = \"sub mit/*/lab 1.s19\"\n"
                                            "[[case]]\nname = \"greets\"\nstdout = \"Hello\\n\"\n";
    const Outcome graded =
        Run({"--suite", Native((course / "lab 1.toml").string()), "--json", Native((course / "results.json").string()),
             "--junit", Native((course / "junit.xml").string())});
    EXPECT_EQ(graded.exitCode, 0) << graded.err;
    EXPECT_TRUE(graded.out.starts_with("PASS  " + Native("sub mit/ann lee/lab 1.s19") + ": greets\nPASS  " +
                                       Native("sub mit/bob/lab 1.s19") + ": greets\n"))
        << graded.out;
    EXPECT_TRUE(graded.out.ends_with("\n2 passed, 0 failed\n")) << graded.out;
    EXPECT_NE(ReadAll(course / "results.json").find("\"greets\""), std::string::npos);
    EXPECT_NE(ReadAll(course / "junit.xml").find("<testcase name=\"greets\""), std::string::npos);
}

TEST_F(ZentrelRun, CtrlCEndsAWaitForPipedInput) {
    // The pipe stays open with nothing more in it: the program waits for
    // its next byte, holding the machine, until Ctrl+C. Its wait starts
    // while it sends the 'k' (the status it polls for room to send holds
    // RDRF too), and what it sent before goes out as it starts to wait.
    const Outcome r = Run({kSafety, Program("echo_sci")}, "ok",
                          [this](pid_t pid) {
                              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                              while (ReadAll(dir_ / "stdout") != "o" && std::chrono::steady_clock::now() < end) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                              }
                              kill(pid, SIGINT);
                          },
                          {Feed::Way::HeldOpen});
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.out, "ok");
    EXPECT_TRUE(r.err.starts_with("Interrupted after ")) << r.err;
}

TEST_F(ZentrelRun, CtrlCStopsTheRunAndShowsTheRegisters) {
    // The echo program sends back what it is given, then waits for more for
    // ever; once the echo has arrived the run is surely under way.
    const Outcome r = Run({kSafety, Program("echo_sci")}, "ok", [this](pid_t pid) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadAll(dir_ / "stdout") != "ok" && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGINT);
    });
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.out, "ok");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Interrupted after [0-9]+ E clocks\n"
                                                   "at 80[0-9a-f]{2}\n"
                                                   "A=[0-9a-f]{2} B=[0-9a-f]{2} X=0000 Y=0000 SP=7fff "
                                                   "PC=80[0-9a-f]{2} CCR=[0-9a-f]{2} E=[0-9]+\n")))
        << r.err;
}

}  // namespace

namespace {

// A first program and four copies with the mistakes students make: each
// report names the instruction's line, the variable, and what went wrong in
// the program's own terms.
TEST_F(ZentrelRun, AFirstProgramsMistakesAreToldInItsOwnTerms) {
    struct Case {
        const char* program;
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"first_rev", 0, "olleh", "Stop: Address: 0x8036\n"},
        {"first_uninit", 1, "",
         "Execution Error: Attempted to read uninitialized data / Address: 0x2000 (len)\n"
         "in 800e read+6 (first_uninit.s:18)\n"
         "at 8011 read+9 (first_uninit.s:19)\n"},
        {"first_nolds", 1, "",
         "Execution Error: Attempted to write to ROM / Address: 0xffff\n"
         "the stack left RAM (SP=$fffe): a missing LDS, or recursion that never ends; the bsr at 8008 read "
         "(first_nolds.s:15) pushed to $ffff\n"
         "in 8008 read (first_nolds.s:15)\n"
         "at 8034 getc (first_nolds.s:38)\n"},
        {"first_recursion", 1, "o",
         "Execution Error: Attempted to write to ROM / Address: 0x1ffe\n"
         "the stack left RAM (SP=$1ffd): a missing LDS, or recursion that never ends; the bsr at 804e pause+1 "
         "(first_recursion.s:53) pushed to $1ffe\n"
         "in 804e pause+1 (first_recursion.s:53)\n"
         "at 804d pause (first_recursion.s:51)\n"},
        {"first_stray", 1, "o",
         "Execution Error: Attempted to read uninitialized data / Address: 0x9000\n"
         "no code at $9000: the jmp at 8034 reverse+15 (first_stray.s:35) went there\n"
         "in 9000\n"
         "at 0000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome r = Run({kSafety, Elf(c.program)}, "hello\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace

namespace {

// An interrupt whose vector the program never set, or set wrong, is told as
// the interrupt it is, not as the instruction it came before.
TEST_F(ZentrelRun, AnInterruptsMissingVectorIsNamed) {
    // The COP runs out in the loop after 1000 E clocks.
    const std::string copLoop =
        " ORG $8000\nstart LDS #$7FFF\n LDAA #$55\n STAA $103A\n LDAA #$AA\n STAA $103A\n"
        "loop LDAA #1\n BRA loop\n";
    struct Case {
        const char* name;
        std::string source;
        std::string err;
    };
    const Case cases[] = {
        {"noVector", copLoop + " END start\n",
         "Execution Error: Attempted to read uninitialized data / Address: 0xfffa\n"
         "the COP timed out, not serviced since E clock 15, and its vector $fffa holds no address\n"
         "in the COP time-out's entry, before 800f loop+2 (copnoVector.asm:8)\n"
         "at 0000\n"},
        {"wrongVector", copLoop + " ORG $FFFA\n FDB $9000\n END start\n",
         "Execution Error: Attempted to read uninitialized data / Address: 0x9000\n"
         "no code at $9000: the COP timed out, not serviced since E clock 15, and its vector $fffa sent the "
         "program there\n"
         "in 9000\n"
         "at 0000\n"},
        {"stackInRom", " ORG $8000\nstart LDS #$A000\nloop BRA loop\n ORG $FFFA\n FDB start\n END start\n",
         "Execution Error: Attempted to write to ROM / Address: 0x9fff\n"
         "the stack left RAM (SP=$9ff7): a missing LDS, or recursion that never ends; the COP time-out's entry "
         "pushed to $9fff\n"
         "in the COP time-out's entry, before 8003 loop (copstackInRom.asm:3)\n"
         "at 8000 start (copstackInRom.asm:2)\n"},
        {"swi", " ORG $8000\nstart LDS #$7FFF\n SWI\n END start\n",
         "Execution Error: Attempted to read uninitialized data / Address: 0xfff6\n"
         "$fff6 is the SWI's vector, which holds no address\n"
         "in 8003 start+3 (copswi.asm:3)\n"
         "at 0000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write(std::string("cop") + c.name + ".asm", c.source);
        const Outcome r = Run({kSafety, "--cop", "1000", "--max-cycles", "100000", source});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::string err = r.err;
        const std::string folder = dir_.string() + "/";
        for (size_t at; (at = err.find(folder)) != std::string::npos;) err.erase(at, folder.size());
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace

namespace {

// The examples' Motorola-syntax versions, assembled as they load, do what
// their GNU twins do: the same output, panel and variables, to the E clock.
TEST_F(ZentrelRun, TheMotorolaSyntaxExamplesRunAsTheirGnuTwins) {
    struct Case {
        const char* asmFile;  // under examples/
        std::string twin;     // the GNU version's S-records
        std::vector<std::string> options;
        const char* input;
    };
    const std::string examples = ZENTREL_EXAMPLE_DIR;
    const Case cases[] = {
        {"hello.asm", examples + "/example_hello.s19", {"--dump", "1200:200"}, "ab\rq"},
        {"board_demo.asm",
         examples + "/example_board_demo.s19",
         {"--max-cycles", "3000000", "--dump", "1200:200", "--dump", "2000:32"},
         "hi there\rx"},
        {"evb/potentiometer.asm",
         examples + "/evb/potentiometer.s19",
         {"--board", "evb", "--adc", "1=2.5V", "--max-cycles", "20000", "--dump-pins"},
         ""},
        {"evb/eeprom_settings.asm",
         examples + "/evb/eeprom_settings.s19",
         {"--board", "evb", "--dump-pins", "--regs"},
         ""},
        {"evb/spi_display.asm",
         examples + "/evb/spi_display.s19",
         {"--board", "evb", "--spi", "595", "--dump-pins", "--regs"},
         ""},
    };
    // Where the code stands differs: the Motorola versions call with BSR
    // where the GNU ones have JSR, and name their lines.
    const auto output = [](const Outcome& r) {
        std::string err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("at ") || line.starts_with("in ") || line.starts_with("Stop: ")) continue;
            if (const size_t pc = line.find(" PC="); pc != std::string::npos) line.erase(pc, 8);
            err += line + "\n";
        }
        return r.out + "\n--\n" + err;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asmFile);
        std::vector<std::string> asmArgs = c.options;
        asmArgs.push_back(std::string(ZENTREL_SOURCE_DIR) + "/examples/" + c.asmFile);
        std::vector<std::string> twinArgs = c.options;
        twinArgs.push_back(c.twin);
        const Outcome source = Run(asmArgs, c.input);
        const Outcome twin = Run(twinArgs, c.input);
        EXPECT_EQ(source.exitCode, twin.exitCode) << source.err;
        EXPECT_EQ(source.err.find("warning"), std::string::npos) << source.err;
        EXPECT_EQ(output(source), output(twin));
    }
}

}  // namespace

namespace {

// --back N goes back N instructions: an interrupt's entry and the slots
// spent waiting in WAI are steps of the recording but none of the program's,
// so N back from the stop is where the Nth last line of the trace began.
TEST_F(ZentrelRun, GoingBackCountsInstructions) {
    const std::string source = Write("ticks.asm",
                                     "TMSK2 EQU $1024\n"
                                     " ORG $8000\n"
                                     "start LDS #$7FFF\n"
                                     " CLR ticks\n"
                                     " LDAA #$40\n"
                                     " STAA TMSK2\n"
                                     " CLI\n"
                                     "idle WAI\n"
                                     " BRA idle\n"
                                     "tick INC ticks\n"
                                     " LDAA #$40\n"
                                     " STAA $1025\n"
                                     " RTI\n"
                                     "ticks EQU $2000\n"
                                     " ORG $FFF0\n"
                                     " FDB tick\n"
                                     " END start\n");
    const std::string trace = (dir_ / "ticks.trace").string();
    const std::vector<std::string> run{kSafety, "--rti", "300", "--max-cycles", "2000"};
    std::vector<std::string> traced = run;
    traced.insert(traced.end(), {"--trace", trace, source});
    ASSERT_EQ(Run(traced).exitCode, 3);
    std::vector<std::string> lines;
    std::istringstream text(ReadAll(trace));
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, 4));
    ASSERT_GT(lines.size(), 40u);
    for (size_t back : {1, 2, 5, 17, 40}) {
        SCOPED_TRACE(back);
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--back", std::to_string(back), "--regs", source});
        const Outcome r = Run(args);
        EXPECT_NE(r.err.find("back " + std::to_string(back) + " step"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" PC=" + lines[lines.size() - back] + " "), std::string::npos) << r.err;
    }
}

}  // namespace
