// The headless runner: one program (or a recalled snapshot) on a fresh
// board, run on the same engine as the desktop program, with the SCI on
// standard input and output and every report on standard error. The
// command line that fills RunnerOptions lives with the program in cli/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "core/cpu_state.h"
#include "core/exec_status.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "run/console.h"
#include "run/headless_host.h"
#include "run/message_host.h"
#include "run/point_table.h"
#include "run/stop_report.h"

inline constexpr int kExitStop = 0;
inline constexpr int kExitExecutionError = 1;
inline constexpr int kExitUsage = 2;  // bad usage, or the program could not be loaded
inline constexpr int kExitCycleLimit = 3;
inline constexpr int kExitBreakpoint = 4;     // breakpoint or watchpoint
inline constexpr int kExitInterrupted = 130;  // Ctrl+C, as a shell reports a program ended by it

// --dump ADDR[:LEN]: the address as typed, read once the program's names
// are known.
struct DumpRequest {
    std::string address;
    uint32_t length = 16;
    bool operator==(const DumpRequest&) const = default;
};

// --adc CH=V: the level on the EVB's PE pin CH, as the converter reads it.
struct AdcInput {
    uint8_t channel = 0;  // 0-7
    uint8_t value = 0;
};

// Everything a headless run can be asked for; the defaults are those of a
// fresh settings store.
struct RunnerOptions {
    MemoryConfig memory;
    bool reset = true;
    uint32_t copRate = 0;
    int32_t sciRate = 2000;
    uint32_t rtiRate = 20000;
    uint32_t eClock = 0;
    BoardKind board = BoardKind::Teach;
    std::string pinsFile;             // timed pin changes for the EVB; empty: none
    std::vector<AdcInput> adcInputs;  // the EVB's A/D inputs at the start, later ones winning
    SpiDevice spiDevice = SpiDevice::Loopback;
    ChipVariant chip = ChipVariant::A8;
    ChipMode mode = ChipMode::Expanded;
    // The EVB's own memory map, unless block masks were given; its internal
    // RAM at $0000 is then no no-access area, unless the user asks for one.
    bool boardMemoryMap = true;
    bool noAccessGiven = false;
    // The EVB's host port: the bytes it receives, and where what it sends goes.
    std::string hostInFile;
    std::string hostOutFile;
    bool dumpPins = false;   // print the EVB's port pins at the end
    std::string eepromFile;  // the EVB's EEPROM, read at the start and written back at the end; empty: none
    ProtectionOptions protections;
    uint64_t maxCycles = 0;  // 0: no limit
    // Steps to go back when the run has stopped, and the bound of the
    // recording; either one turns recording on (0: not given).
    uint64_t back = 0;
    uint64_t historyBytes = 0;
    bool regs = false;
    bool stats = false;
    std::vector<DumpRequest> dumps;  // printed in the order given
    // Addresses as typed: a symbol, SYMBOL+N, hexadecimal, or FILE:LINE for
    // a breakpoint; read once the program and its names are loaded, so the
    // refusals can name what the address holds.
    // Each as run/point_text.h reads it: a breakpoint may add "if EXPR" and
    // "hits COND", a watchpoint its length, the accesses and "if EXPR".
    std::vector<std::string> breakpoints;
    std::vector<std::string> logpoints;  // LOC TEXT {EXPR}: one line on standard error per hit
    std::vector<std::string> watchpoints;
    std::string callAddress;   // empty: Run, not Call Subroutine
    std::string untilAddress;  // empty: Run, not run to an address
    std::string pcAddress;     // empty: the power-on PC of memory
    std::string traceFile;     // empty: no trace
    std::string pinsLogFile;   // the EVB's output pin changes, in the pin file's format; empty: none
    std::string vcdFile;       // every EVB signal as a Value Change Dump; empty: none
    bool traceRegisters = false;
    bool traceSource = false;
    bool listSymbols = false;
    std::string symbolsFile;  // an ELF file whose names and lines the program takes
    std::string recallFile;   // a snapshot to start from instead of a program
    std::string saveFile;     // a snapshot to write at the end
    // Loaded in order, each keeping what the ones before it loaded.
    std::vector<std::string> programs;
};

// The EVB's pins as --dump-pins names them: PORTA to PORTE, then 595 when
// the SPI drives the shift register.
struct NamedPinLevel {
    std::string_view name;
    uint8_t level = 0;
};
inline constexpr std::array<std::string_view, 6> kDumpedPinNames = {"PORTA", "PORTB", "PORTC", "PORTD", "PORTE", "595"};
std::vector<NamedPinLevel> DumpedPinLevels(const Machine& m);

// The memory configuration PowerOn is given: the EVB's map on the EVB
// unless block masks were asked for.
MemoryConfig RunnerMemory(const RunnerOptions& options);

// Bootstrap mode takes a program that lies in internal RAM alone: empty, or
// why the loaded one does not.
std::string RefuseBootstrapProgram(const Machine& m);
// "bootstrap mode takes a program in internal RAM alone, $0000-$00ff (256 bytes on the A8)"
std::string BootstrapLimit(ChipVariant chip);

// The timer rates, the pacing rate and the protections of the options.
void ApplyRunnerOptions(Machine& m, const RunnerOptions& options);

// "A=%02x B=%02x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%llu", with the
// E clock counted in 64 bits, so a long run never shows one that wrapped.
std::string FormatRegisters(const CpuState& cpu, uint64_t eClock);

// An address option's text read with the program's names (info may be
// null). A refusal is printed as "zentrel-run: OPTION: why".
std::optional<uint16_t> ReadAddressOption(const char* option, const std::string& text, const DebugInfo* info);

// Sets the --break points (each address of a FILE:LINE), the --log points,
// then the --watch points, each in the order given, with the logpoints'
// lines going to standard error as "log LOC: TEXT". Gives false at the first
// refusal, after the command's box or the reading's message.
bool ApplyRunnerPoints(PointTable& points, MessageHost& host, const RunnerOptions& options,
                       const DebugInfo* info = nullptr);

// The power-on PC of --pc (text as typed; empty: keep the PC), read with
// the loaded program's names; 0 means the reset vector the program brought.
// Gives why the text was refused, or empty.
std::string ApplyPowerOnPc(Machine& m, const std::string& text, const DebugInfo* info);

// Why the runner stopped the run itself, if it did; Until: the run reached
// the --until address.
enum class RunnerStop { None, CycleLimit, Interrupt, Until };

// How a run ended, as the runner's exit status. A status the run ended with
// decides over the runner's own stop; a STOP, breakpoint or watchpoint
// decides over error bits in the same status, as in the report.
int RunnerExitCode(ExecStatus status, RunnerStop stop);

// What the run was asked for, read once the program's names are known.
struct PreparedRun {
    std::shared_ptr<const DebugInfo> names;  // null: addresses only
    std::optional<uint16_t> call;
    std::optional<uint16_t> until;
    struct Dump {
        uint16_t address;
        uint32_t length;
    };
    std::vector<Dump> dumps;
};

// Loads the programs in order and resets as after the Load command, or
// recalls the snapshot; takes the names of --symbols or of the last program
// that has them; then reads the addresses and sets the points. False when
// the run cannot start; the reason has been shown.
// The points go into the table, for the session the run is then given to.
bool PrepareMachine(Machine& m, MessageHost& host, const RunnerOptions& options, PointTable& points,
                    PreparedRun* prepared = nullptr);

struct RunOutcome {
    StopReport report;  // zero status when the runner stopped the run itself
    RunnerStop stop = RunnerStop::None;
    // --call refused to start: the stack pointer is outside RAM.
    bool callRefused = false;
    uint64_t eClocks = 0;  // spent by this run
    uint64_t eClock = 0;   // the machine's E clock at the end, 64 bits wide
    uint64_t instructions = 0;
    uint64_t steppedBack = 0;  // with --back
    double seconds = 0;
    // The EVB's EEPROM where the run ended, before --back went back: the
    // board's, which a program's later run finds, not the program's.
    std::optional<evb::EepromImage> eeprom;
};

// Runs, or calls the subroutine, on the engine's worker and plays the user
// interface on the calling thread until the worker has handed over its end.
// A SIGINT pending in interrupt (blocked in every thread) stops the run as
// the Stop command does, and so does the cycle limit of the options.
// With a call address Call Subroutine, with an until address run to it,
// else Run. A tracer is told of every step.
RunOutcome RunOnEngine(Machine& m, HeadlessHost& host, const RunnerOptions& options, const PreparedRun& prepared,
                       PointTable points, const InterruptSet& interrupt, StepTracer* tracer = nullptr);

// The whole run as zentrel-run makes it, from a fresh machine to the reports
// at the end; gives the exit status. Call it before the process has started
// any thread of its own, so that every thread inherits the blocked Ctrl+C.
int RunHeadless(const RunnerOptions& options);
