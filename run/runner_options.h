// The headless runner's command line and the lines it prints at the end.
// Kept apart from the program itself so that tests can call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/cpu_state.h"
#include "core/exec_status.h"
#include "core/machine.h"
#include "run/message_host.h"

inline constexpr int kExitStop = 0;
inline constexpr int kExitExecutionError = 1;
inline constexpr int kExitUsage = 2;  // bad usage, or the program could not be loaded
inline constexpr int kExitCycleLimit = 3;
inline constexpr int kExitBreakpoint = 4;     // breakpoint or watchpoint
inline constexpr int kExitInterrupted = 130;  // Ctrl+C, as a shell reports a program ended by it

struct DumpRequest {
    uint16_t address = 0;
    uint32_t length = 16;
    bool operator==(const DumpRequest&) const = default;
};

// Everything the command line can set; the defaults are those of a fresh
// settings store.
struct RunnerOptions {
    MemoryConfig memory;
    bool reset = true;
    uint32_t copRate = 0;
    int32_t sciRate = 2000;
    uint32_t rtiRate = 20000;
    uint32_t eClock = 0;
    ProtectionOptions protections;
    uint64_t maxCycles = 0;  // 0: no limit
    bool regs = false;
    bool stats = false;
    bool help = false;
    std::vector<DumpRequest> dumps;  // printed in the order given
    // Addresses as typed; read as the address field reads them once the
    // program is in memory, so the refusals can name what the address holds.
    std::vector<std::string> breakpoints;
    std::vector<std::string> watchpoints;
    std::string callAddress;  // empty: Run, not Call Subroutine
    std::string traceFile;    // empty: no trace
    std::string recallFile;   // a snapshot to start from instead of a program
    std::string saveFile;     // a snapshot to write at the end
    std::string program;
};

// The arguments after the program name. On bad usage gives false and a
// message naming the argument at fault. With --help no program is needed.
bool ParseRunnerOptions(std::span<const std::string> args, RunnerOptions& options, std::string& error);

std::string RunnerUsage();

// The timer rates, the pacing rate and the protections of the options.
void ApplyRunnerOptions(Machine& m, const RunnerOptions& options);

// "A=%02x B=%02x X=%04x Y=%04x SP=%04x PC=%04x CCR=%02x E=%u"
std::string FormatRegisters(const CpuState& cpu);

// A message box as one line: the caption, a colon unless the caption ends
// with one, then the text with each line break shown as " / ".
std::string FormatBoxLine(const MessageBoxText& box);

// An address option's text as the address field reads it; text that reads
// as a number outside $0000-$FFFF is refused with the "Invalid address" box.
std::optional<uint16_t> ReadAddressOption(const std::string& text, MessageHost& host);

// Sets the --break points, then the --watch points, each in the order given.
// Gives false at the first refusal, after the command's box.
bool ApplyRunnerPoints(Machine& m, MessageHost& host, const RunnerOptions& options);

// Why the runner stopped the run itself, if it did.
enum class RunnerStop { None, CycleLimit, Interrupt };

// How a run ended, as the runner's exit status. A status the run ended with
// decides over the runner's own stop; a STOP, breakpoint or watchpoint
// decides over error bits in the same status, as in the report.
int RunnerExitCode(ExecStatus status, RunnerStop stop);

// A call that came back into its return trap: the normal end of Call Subroutine.
bool CallReturned(ExecStatus status, uint16_t statusAddress);
