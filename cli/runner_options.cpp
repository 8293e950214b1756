#include "cli/runner_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "cli/left_out.h"
#include "cli/option_values.h"
#include "run/settings.h"

namespace {

constexpr const char* kUsage =
    "Usage: zentrel-run [options] PROGRAM...\n"
    "       zentrel-run [options] --recall SNAPSHOT\n"
    "       zentrel-run --debug [-x FILE] [--batch] [options] PROGRAM...\n"
    "       zentrel-run --suite FILE.toml [--jobs N] [--junit OUT.xml] [--json OUT.json] [--csv OUT.csv]\n"
    "                   [--feedback DIR] [--shard K/N] [--times]\n"
    "       zentrel-run --merge-reports PART.json... [--json OUT.json] [--junit OUT.xml] [--csv OUT.csv]\n"
    "                   [--feedback DIR]\n";

constexpr const char* kDescription =
    "Loads the program (an ELF file of the GNU tools or S-records, told apart by content)\n"
    "into a fresh M68HC11 board, resets it and runs it until it stops; or starts from a saved\n"
    "snapshot instead. More than one program file is loaded in order, each keeping what the\n"
    "ones before it loaded (a monitor, then a user program). SCI output goes to standard output,\n"
    "standard input is typed into the SCI; reports go to standard error. Ctrl+C stops the\n"
    "run as the Stop command does and prints the registers.";

constexpr const char* kExitStatus =
    "Exit status: 0 STOP instruction, or a call that returned; 1 execution error; 2 bad usage,\n"
    "or a program, snapshot or trace file that could not be read or written, or a breakpoint\n"
    "or watchpoint refused; 3 cycle limit reached; 4 breakpoint or watchpoint;\n"
    "130 stopped by Ctrl+C.";

// The usage lines first, then what the program does, the option groups
// one blank line apart and the exit status.
class RunnerHelpFormatter final : public CLI::Formatter {
public:
    RunnerHelpFormatter() { column_width(25); }
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
        return kUsage + make_description(app) + "\n" + make_groups(app, mode) + "\n" + make_footer(app);
    }
    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
        std::string text = group + ":\n";
        for (const CLI::Option* option : options) text += make_option(option, positional);
        return text;
    }
};

struct ShardPart {
    unsigned k = 0;
    unsigned n = 0;
};

std::string ReadShard(const std::string& text, ShardPart& part) {
    const size_t slash = text.find('/');
    uint64_t k = 0, n = 0;
    const std::string refusal = "'" + text + "' is no shard: K/N, N from 1 to 100000 and K from 1 to N";
    if (slash == std::string::npos || !ReadDecimalNumber(text.substr(0, slash), 1, 100000, k).empty() ||
        !ReadDecimalNumber(text.substr(slash + 1), 1, 100000, n).empty() || k > n) {
        return refusal;
    }
    part = {unsigned(k), unsigned(n)};
    return {};
}

struct RunnerApp {
    CLI::App app{kDescription, "zentrel-run"};
    // The options that shape the machine before a load or at its reset; a
    // recalled snapshot brings all of that with it.
    std::vector<CLI::Option*> machineShaping;
    CLI::Option* program = nullptr;
    CLI::Option* traceRegisters = nullptr;
    CLI::Option* traceSource = nullptr;
    // The options of a run that --debug, whose commands do all that, refuses.
    std::vector<CLI::Option*> runOnly;
    CLI::Option* commandFile = nullptr;
    CLI::Option* batch = nullptr;
    // The EVB's own options that a board option decides over.
    std::vector<CLI::Option*> evbOnly;
    std::vector<CLI::Option*> suiteOptions;  // --suite first, --merge-reports last
    ShardPart shard;
    bool merge = false;
};

void DeclareRunnerOptions(RunnerApp& runner, RunnerCommandLine& line) {
    CLI::App& app = runner.app;
    RunnerOptions& o = line.options;
    app.formatter(std::make_shared<RunnerHelpFormatter>());
    app.footer(kExitStatus + RunnerLeftOut());
    app.set_help_flag();  // our own --help, listed with the report options
    // On Windows CLI11 would read /x as an option; here it is a file's path.
    app.allow_windows_style_options(false);
    runner.program = app.add_option("PROGRAM", line.options.programs)->group("");
    OptionDeclarations d(app);

    d.Group("Memory configuration (hexadecimal)");
    runner.machineShaping = {
        d.Hex16("--ram", o.memory.ramMask, "HEX", "RAM block mask, bit i for block $i000-$iFFF (default 00ff)"),
        d.Hex16("--rom", o.memory.romMask, "HEX", "ROM block mask, where the program may be loaded (default ff00)"),
        d.Value<std::string>("--pc", o.pcAddress, ReadAddressText, "ADDR",
                             "power-on PC, 0 for the reset vector (default 8000)"),
        d.Hex16("--sp", o.memory.defaultSp, "HEX", "power-on SP (default 7fff)"),
        d.Flag("--no-reset", o.reset, false, "keep the power-on PC and SP: no reset after loading"),
    };

    d.Group("Hardware (decimal)");
    d.Decimal("--cop", o.copRate, kCopRateRange.min, kCopRateRange.max, "N",
              "COP period in E clocks, 0-5000000, 0 is off (default 0)");
    d.Decimal("--rti", o.rtiRate, kRtiRateRange.min, kRtiRateRange.max, "N",
              "RTI period in E clocks, 100-1000000 (default 20000)");
    d.Decimal("--sci", o.sciRate, kSciRateRange.min, kSciRateRange.max, "N",
              "E clocks per SCI character, 10-1000000 (default 2000)");
    d.Decimal("--eclock", o.eClock, kEClockRange.min, kEClockRange.max, "KHZ",
              "hold execution to this E-clock rate, 0-10000, 0 is off (default 0)");

    runner.machineShaping.push_back(d.Value<BoardKind>(
        "--board", o.board,
        [](const std::string& text, BoardKind& board) -> std::string {
            const std::optional<BoardKind> named = ParseBoardName(text);
            if (!named) return "'" + text + "' is no board: teach (or teaching) or evb";
            board = *named;
            return {};
        },
        "teach|evb", "the teaching board (teach or teaching) or the M68HC11 EVB (default teach)"));
    d.Value<std::string>("--pins", o.pinsFile, ReadFileName, "FILE",
                         "EVB pin changes, one a line: E-CLOCK PIN LEVEL (e.g. 40000 PA0 1)");
    runner.machineShaping.push_back(
        d.List<AdcInput>("--adc", o.adcInputs, ReadAdcInput, "CH=V",
                         "EVB A/D input PE0-PE7 at the start: 0-255 or volts (e.g. 1=2.5V); may be repeated"));
    runner.evbOnly.push_back(runner.machineShaping.back());
    runner.machineShaping.push_back(d.Value<SpiDevice>(
        "--spi", o.spiDevice,
        [](const std::string& text, SpiDevice& device) -> std::string {
            const std::optional<SpiDevice> named = ParseSpiDeviceName(text);
            if (!named) return "'" + text + "' is no SPI device: loop or 595";
            device = *named;
            return {};
        },
        "loop|595",
        "the EVB's SPI device: MOSI looped back to MISO, or a 74HC595\n"
        "latched by PD5's rise (default loop)"));
    runner.evbOnly.push_back(runner.machineShaping.back());
    runner.machineShaping.push_back(d.Value<ChipVariant>(
        "--chip", o.chip,
        [](const std::string& text, ChipVariant& chip) -> std::string {
            const std::optional<ChipVariant> named = ParseChipName(text);
            if (!named) return "'" + text + "' is no chip: a8 or e9";
            chip = *named;
            return {};
        },
        "a8|e9", "the EVB's chip: MC68HC11A8 or E9 (512 bytes of RAM, 12 KiB of ROM,\nBPROT) (default a8)"));
    runner.evbOnly.push_back(runner.machineShaping.back());
    runner.machineShaping.push_back(d.Value<ChipMode>(
        "--mode", o.mode,
        [](const std::string& text, ChipMode& mode) -> std::string {
            const std::optional<ChipMode> named = ParseChipModeName(text);
            if (!named) return "'" + text + "' is no mode: expanded, single or bootstrap";
            mode = *named;
            return {};
        },
        "MODE",
        "the EVB chip's mode: expanded (the EVB's map), single (nothing\n"
        "outside the chip) or bootstrap (the program in internal RAM,\n"
        "started at $0000 as the boot loader does) (default expanded)"));
    runner.evbOnly.push_back(runner.machineShaping.back());
    runner.evbOnly.push_back(d.Value<std::string>("--host-in", o.hostInFile, ReadFileName, "FILE",
                                                  "bytes the EVB's host port (the ACIA at $9800) receives"));
    runner.evbOnly.push_back(d.Value<std::string>("--host-out", o.hostOutFile, ReadFileName, "FILE",
                                                  "write what the EVB's host port sends to FILE"));
    d.Value<std::string>("--eeprom", o.eepromFile, ReadFileName, "FILE", "the EVB's EEPROM, kept in FILE across runs");

    d.Group("Protections");
    runner.machineShaping.push_back(d.Decimal("--noaccess", o.protections.noAccessBytes, 0, 255, "N",
                                              "no-access bytes from $0000, 0-255 (default 4)"));
    d.Flag("--no-report-uninit", o.protections.reportUninitializedRead, false,
           "do not report reading uninitialized RAM");
    d.Flag("--no-report-code-fetch", o.protections.reportCodeFetchFromRam, false,
           "do not report code fetched from RAM");
    d.Flag("--no-report-io", o.protections.reportUnsupportedIo, false, "do not report access of unsupported I/O");
    d.Flag("--no-stack-uninit", o.protections.stackPullUninitializes, false, "stack pulls leave the bytes initialized");
    d.Flag("--no-report-rom-write", o.protections.reportRomWrite, false,
           "do not report writing to ROM (the ROM byte still keeps its value)");
    d.Flag("--no-report-hole", o.protections.reportHoleAccess, false,
           "do not report access where the EVB's map has no memory (reads give ff)");

    d.Group("Run control (ADDR: a symbol, SYMBOL+N or hexadecimal, the symbol first unless 0x or $ leads)");
    const auto point = [](PointTextKind kind) {
        return [kind](const std::string& text, std::string& kept) { return ReadPointText(kind, text, kept); };
    };
    d.List<std::string>("--break", o.breakpoints, point(PointTextKind::Break), "'LOC [if EXPR] [hits COND]'",
                        "set a breakpoint, also at FILE:LINE; it stops only when EXPR holds\n"
                        "(docs/expressions.md), and with hits N, >= N or % N only at the Nth,\n"
                        "from the Nth or at every Nth hit; may be repeated");
    d.List<std::string>("--log", o.logpoints, point(PointTextKind::Log), "'LOC TEXT {EXPR}...'",
                        "set a logpoint: at every pass prints 'log LOC: TEXT' with each {EXPR}'s\n"
                        "value on standard error, and the run goes on; may be repeated");
    d.List<std::string>("--watch", o.watchpoints, point(PointTextKind::Watch),
                        "'ADDR[:LEN] [read|write|access] [if EXPR]'",
                        "set a watchpoint on 1 byte or 2 (LEN), stopping for those accesses\n"
                        "(default access) when EXPR holds after the access; may be repeated");
    d.Value<std::string>("--call", o.callAddress, ReadAddressText, "ADDR",
                         "Call Subroutine at ADDR instead of Run; exit status 0 when it returns");
    d.Value<std::string>("--until", o.untilAddress, ReadAddressText, "ADDR",
                         "run until PC is ADDR (exit status 4), or until the run stops");
    d.Value<std::string>("--trace", o.traceFile, ReadFileName, "FILE",
                         "run traced: one line per executed instruction, written before it\n"
                         "executes, to FILE (not with --call)");
    runner.traceSource = d.Flag("--trace-source", o.traceSource, true,
                                "with --trace, each new source line as a comment line before\n"
                                "its first instruction, and branch and call targets by name");
    runner.traceRegisters = d.Flag("--trace-regs", o.traceRegisters, true,
                                   "with --trace, each line followed by a tab and the registers\n"
                                   "after the instruction, as --regs prints them");
    d.Decimal("--max-cycles", o.maxCycles, 1, std::numeric_limits<uint64_t>::max() - 1, "N",
              "stop after the instruction that brings the run to N E clocks, the same on every run");
    d.Decimal("--back", o.back, 1, std::numeric_limits<uint64_t>::max() - 1, "N",
              "once the run has stopped, go back N steps (it is recorded)\n"
              "and report from there");
    d.Decimal("--history-bytes", o.historyBytes, kMinHistoryBytes, uint64_t(1) << 40, "N",
              "record the run in a ring of N bytes, at least 4096, the oldest\n"
              "steps dropped when it is full (default 67108864)");

    d.Group("Snapshots (the HC11CORE.BIN format)");
    d.Value<std::string>("--recall", o.recallFile, ReadFileName, "FILE",
                         "start from this snapshot instead of a program file; it brings the\n"
                         "memory map and the registers, so the memory configuration options,\n"
                         "--no-reset and --noaccess cannot be given with it");
    d.Value<std::string>("--save", o.saveFile, ReadFileName, "FILE",
                         "write a snapshot when the run has ended, however it ended");

    d.Group("Names");
    d.Value<std::string>("--symbols", o.symbolsFile, ReadFileName, "FILE",
                         "take names and source lines from this ELF file (for an S-record\n"
                         "program); else they come from the last ELF program file");
    d.Flag("--list-symbols", o.listSymbols, true, "print the symbols, ADDR NAME sorted by address, and exit");

    d.Group("Test suites (every case on a fresh machine; the suite file holds the options)");
    runner.suiteOptions = {
        d.Value<std::string>("--suite", line.suite.file, ReadFileName, "FILE",
                             "run the cases of the TOML suite FILE; exit status 0 when all\n"
                             "pass, 1 when one fails, 2 for a suite that cannot run, 130\n"
                             "or 143 when SIGINT or SIGTERM ended it (the reports hold\n"
                             "what ran)"),
        d.Decimal("--jobs", line.suite.jobs, 1, 1024, "N", "run N cases at once, 1-1024 (default: one per core)"),
        d.Value<std::string>("--junit", line.suite.junit, ReadFileName, "FILE", "write the results as JUnit XML"),
        d.Value<std::string>("--json", line.suite.json, ReadFileName, "FILE", "write the results as JSON"),
        d.Value<std::string>("--csv", line.suite.csv, ReadFileName, "FILE",
                             "write the gradebook: a line per student with the points\n"
                             "of each case"),
        d.Value<std::string>("--feedback", line.suite.feedback, ReadFileName, "DIR",
                             "write a Markdown file per student into DIR: each case's\n"
                             "result, its hint, what was expected and what came"),
        d.Value<ShardPart>("--shard", runner.shard, ReadShard, "K/N",
                           "grade the K-th of N parts of the class (split by student id,\n"
                           "the same on every machine); --merge-reports joins the parts"),
        d.Flag("--times", line.suite.times, true,
               "put wall-clock times into the reports (without them two runs\n"
               "of a class write the same bytes)"),
        d.Flag("--merge-reports", runner.merge, true,
               "merge the JSON reports of the shards given as the arguments\n"
               "into the reports a whole run writes"),
    };

    d.Group("Terminal debugger (gdb's command names; \"help\" at its prompt lists them)");
    d.Flag("--debug", line.debug.on, true,
           "load the program and debug it at a (zentrel) prompt; without a\n"
           "terminal on standard input, commands are read one a line");
    runner.commandFile = d.Value<std::string>("-x", line.debug.commandFile, ReadFileName, "FILE",
                                              "with --debug: run the commands of FILE first");
    runner.batch = d.Flag("--batch", line.debug.batch, true,
                          "with --debug: end after the commands, with the exit status of the\n"
                          "program's last stop");

    d.Group("Report");
    d.Flag("--regs", o.regs, true, "print the registers at the end");
    d.List<DumpRequest>("--dump", o.dumps, ReadDumpRange, "ADDR[:LEN]",
                        "print LEN bytes (decimal, default 16) from ADDR");
    d.Flag("--dump-pins", o.dumpPins, true,
           "print the EVB's port pins at the end, as\n"
           "PORTA=.. PORTB=.. PORTC=.. PORTD=.. PORTE=.. (and 595=.. with --spi 595),\n"
           "and the EEPROM bytes the run changed");
    d.Value<std::string>("--pins-log", o.pinsLogFile, ReadFileName, "FILE",
                         "write each change of an EVB output pin to FILE as the run goes,\n"
                         "one a line in the pin file's format: E-CLOCK PIN LEVEL (PD1 is\n"
                         "TxD, with each frame's bits; QA-QH the 595's outputs)");
    d.Value<std::string>("--vcd", o.vcdFile, ReadFileName, "FILE",
                         "write every EVB port pin, TxD, RxD, IRQ and XIRQ to FILE as a\n"
                         "Value Change Dump (IEEE 1364), time in ns at the --eclock rate\n"
                         "(2 MHz when it is 0), for GTKWave or a logic analyser's viewer");
    d.Flag("--stats", o.stats, true,
           "print instructions executed, E clocks, host seconds, millions of\n"
           "instructions and E clocks per second, and with --trace the\n"
           "trace lines and lines per second");
    for (const char* name : {"--call", "--until", "--trace", "--back", "--dump", "--regs", "--save", "--stats",
                             "--list-symbols", "--eclock", "--dump-pins", "--pins-log", "--vcd"}) {
        runner.runOnly.push_back(app.get_option(name));
    }
    d.Flag("-h,--help", line.help, true, "show this text");
    d.Flag("--version", line.version, true, "name the version and exit");
}

// Options a suite has no key for: the runner's own reports and recordings.
bool HasNoSuiteKey(const std::string& name) {
    static const std::vector<std::string> names = {"--back", "--history-bytes", "--save",      "--list-symbols",
                                                   "--regs", "--dump",          "--dump-pins", "--pins-log",
                                                   "--vcd",  "--stats"};
    return std::ranges::find(names, name) != names.end();
}

// A suite holds every option of its runs: --suite goes with its own options
// alone, and they with it. Nothing when no suite option was given.
std::optional<std::string> RefuseSuiteCombination(const RunnerApp& runner, RunnerCommandLine& line) {
    const std::vector<CLI::Option*>& suite = runner.suiteOptions;
    const auto isSuiteOption = [&](const CLI::Option* option) {
        return std::ranges::find(suite, option) != suite.end();
    };
    const std::vector<CLI::Option*>& given = runner.app.parse_order();
    if (std::ranges::none_of(given, isSuiteOption)) return std::nullopt;
    const bool merging = suite.back()->count() != 0;
    if (merging) {
        if (suite.front()->count() != 0) return "--merge-reports merges reports: it runs no --suite";
        for (const char* name : {"--jobs", "--shard"}) {
            if (runner.app.get_option(name)->count() != 0)
                return std::string(name) + " goes with --suite, not with --merge-reports";
        }
        if (runner.program->count() == 0) return "--merge-reports needs the shards' JSON reports";
        line.suite.mergeParts = line.options.programs;
    } else if (suite.front()->count() == 0) {
        return "--jobs, --junit, --json, --csv, --feedback, --shard and --times go with --suite";
    } else if (runner.program->count() != 0) {
        return "--suite names its programs itself: no program file expected";
    }
    for (const CLI::Option* option : given) {
        if (isSuiteOption(option) || (merging && option == runner.program)) continue;
        const std::string name = option->get_name();
        if (merging) return name + " cannot be given with --merge-reports";
        if (name.starts_with("--trace")) {
            return name +
                   " cannot be given with --suite: suites do not trace; trace the one program with "
                   "zentrel-run --trace FILE";
        }
        if (HasNoSuiteKey(name)) {
            return name +
                   " cannot be given with --suite: a suite has no key for it; the JSON report holds each "
                   "case's output, registers and E clocks";
        }
        return name + " cannot be given with --suite: put it into the suite's [defaults] or a case";
    }
    line.suite.shard = runner.shard.k;
    line.suite.shards = runner.shard.n;
    return std::string();
}

// What no single option can refuse on its own.
std::string RefuseCombination(const RunnerApp& runner, RunnerCommandLine& line) {
    const RunnerOptions& o = line.options;
    if (const std::optional<std::string> suite = RefuseSuiteCombination(runner, line)) return *suite;
    const DebugConsoleOptions& debug = line.debug;
    if (!debug.on) {
        if (runner.commandFile->count() != 0) return "-x needs --debug";
        if (runner.batch->count() != 0) return "--batch needs --debug";
    } else {
        for (const CLI::Option* option : runner.runOnly) {
            if (option->count() != 0)
                return option->get_name() + " cannot be given with --debug: the debugger's commands do that";
        }
    }
    if (!o.callAddress.empty() && !o.traceFile.empty()) {
        return "--trace cannot be given with --call: a subroutine call is never traced";
    }
    if (o.traceFile.empty() && runner.traceRegisters->count() != 0) return "--trace-regs needs --trace FILE";
    if (o.traceFile.empty() && runner.traceSource->count() != 0) return "--trace-source needs --trace FILE";
    if (!o.callAddress.empty() && !o.untilAddress.empty()) return "--until cannot be given with --call";
    if (!o.pinsLogFile.empty() && o.pinsLogFile == o.vcdFile) return "--pins-log and --vcd name the same file";
    // A recalled snapshot brings its board: the options that cannot go with
    // it are refused below, and the EVB's files once the board is known.
    if (o.recallFile.empty() && o.board != BoardKind::Evb) {
        for (const CLI::Option* option : runner.evbOnly) {
            if (option->count() != 0) return option->get_name() + " needs --board evb";
        }
    }
    if (!o.recallFile.empty()) {
        const std::vector<CLI::Option*>& given = runner.app.parse_order();
        for (const CLI::Option* option : given) {
            if (std::ranges::find(runner.machineShaping, option) != runner.machineShaping.end()) {
                return option->get_name() +
                       " cannot be given with --recall: the snapshot brings the memory map and the registers, and "
                       "nothing is reset";
            }
        }
        if (runner.program->count() != 0) {
            return "--recall starts from a snapshot: no program file expected, got '" + o.programs.front() + "'";
        }
        return {};
    }
    if (runner.program->count() == 0 && !(o.listSymbols && !o.symbolsFile.empty())) return "no program file given";
    return {};
}

}  // namespace

bool ParseRunnerCommandLine(std::span<const std::string> args, RunnerCommandLine& commandLine, std::string& error) {
    error.clear();
    commandLine = {};
    RunnerApp runner;
    DeclareRunnerOptions(runner, commandLine);
    if (!ParseArguments(runner.app, args, error)) return false;
    RunnerOptions& o = commandLine.options;
    o.boardMemoryMap = runner.app.count("--ram") == 0 && runner.app.count("--rom") == 0;
    o.noAccessGiven = runner.app.count("--noaccess") != 0;
    if (commandLine.help || commandLine.version) return true;
    error = RefuseCombination(runner, commandLine);
    return error.empty();
}

std::string RunnerUsage() {
    RunnerApp runner;
    RunnerCommandLine unused;
    DeclareRunnerOptions(runner, unused);
    return runner.app.help();
}
