// What the debugging views show, worked out without a widget: the status
// field's text for each kind of stop, the registers and bytes that changed
// since the last stop, the breakpoint a click on a source line toggles, the
// rows of the disassembly and of the stack. Plain C++, so tests check them
// offscreen without restating widget code.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"
#include "run/point_table.h"
#include "run/stop_report.h"

class DebugInfo;

// ---------------------------------------------------------------------------
// The status field

// What ended the run, as the user started it: the same report reads
// differently after a step over than after Run.
enum class StopCause { Run, Step, StepOver, StepOut, RunTo, Call };

// "Breakpoint at 800e loop (prog.s:17)", "Execution error at 8123 delay+3:
// INVALID OPCODE", "Stepped over to 8014 main+6 (hello.s:23)", ... pc is
// where the CPU stands now, which a stop without an address of its own
// names. info may be null.
std::string StopStatusText(const StopReport& report, StopCause cause, uint16_t pc, const DebugInfo* info);
// While the worker runs: "Running", or "Waiting (WAI)" while the CPU waits
// for an interrupt.
std::string RunningStatusText(bool waiting);
// The E clock as the count it is: unsigned and 64 bits wide, so it never
// reads negative and never wraps.
std::string EClockText(uint64_t ticks);

// ---------------------------------------------------------------------------
// What changed

// The register window's fields: A, B, X, Y, SP, PC, then the flags S X H I
// N Z V C, in the window's order.
inline constexpr int kChangeRegisterCount = 6;
inline constexpr int kChangeFlagCount = 8;
using RegisterChanges = std::bitset<kChangeRegisterCount + kChangeFlagCount>;

struct RegisterSnapshot {
    uint16_t d = 0, x = 0, y = 0, sp = 0, pc = 0;
    uint8_t ccr = 0;
    static RegisterSnapshot Of(const CpuState& cpu);
};
RegisterChanges ChangedRegisters(const RegisterSnapshot& before, const RegisterSnapshot& after);

// The registers and memory as they were at the last two stops: a view
// colours what differs between them until the next stop.
class ChangeTracker {
public:
    // Takes the machine as it stands as the state nothing is compared
    // against yet: after a load or a reset, nothing reads as changed.
    void Rebase(const Machine& m);
    // A stop: what changed since the one before.
    void Stopped(const Machine& m);
    const RegisterChanges& registers() const { return registers_; }
    bool ByteChanged(uint16_t address) const { return bytes_[address]; }

private:
    RegisterSnapshot lastRegisters_;
    std::vector<uint8_t> lastData_ = std::vector<uint8_t>(kMemorySize);
    std::vector<uint8_t> lastValued_ = std::vector<uint8_t>(kMemorySize);
    RegisterChanges registers_;
    std::vector<bool> bytes_ = std::vector<bool>(kMemorySize);
};

// ---------------------------------------------------------------------------
// Source lines

enum class LineToggle { Set, Cleared, Refused };

// A click in the gutter of a source line, or F9 on it: clears the
// breakpoints of the line when it has any, else sets one on the line's first
// address, refused as Set Breakpoint refuses (a line without code is "No
// code on this address"). file is a SourceFile's name.
LineToggle ToggleLineBreakpoint(PointTable& points, MessageHost& host, const DebugInfo& info, std::string_view file,
                                uint32_t line);
// The same for one address, as the disassembly's gutter has it.
LineToggle ToggleAddressBreakpoint(PointTable& points, MessageHost& host, uint16_t address);
// The lines of file (an index into Files()) that hold a breakpoint.
std::set<uint32_t> BreakpointLines(const Machine& m, const DebugInfo& info, uint32_t file);

// ---------------------------------------------------------------------------
// The disassembly

struct DisassemblyRow {
    uint16_t address = 0;
    std::string label;  // the symbol that begins here, "" when none does
    std::string bytes;  // "bd 81 23"; ".." for a byte without a value
    std::string text;   // "jsr\tputs", targets named; "" for a byte without a value
    bool current = false;
    bool breakpoint = false;
};

// The bytes one row of the disassembly takes: its instruction's, or one
// for a byte without a value, which was never loaded or written.
unsigned DisassemblyRowLength(const Machine& m, uint16_t address);

// Where to start so that `count` instructions come before address, decoded
// so that one of them ends exactly there; from the symbol the address lies
// in when there is one, since a symbol begins an instruction.
uint16_t DisassemblyStartBefore(const Machine& m, const DebugInfo* info, uint16_t address, int count);
// count rows from start, one per instruction; the last may reach past
// $FFFF, the next starts again at $0000.
std::vector<DisassemblyRow> DisassemblyRows(const Machine& m, const DebugInfo* info, uint16_t start, int count);

// ---------------------------------------------------------------------------
// The stack

struct StackRow {
    uint16_t slot = 0;              // the (first) stack address of the row
    std::string bytes;              // "80 13", "4a", ".."
    std::string text;               // for a return address: "8010 main+5 (hello.s:12)", the call that stacked it
    std::optional<uint16_t> place;  // that call, for the source view
};

inline constexpr int kStackViewBytes = 64;
// The bytes above SP, up to `bytes` of them and no further than RAM goes,
// each pair that a JSR or BSR stacked as one row. Reads the image directly.
std::vector<StackRow> StackRows(const Machine& m, const DebugInfo* info, int bytes = kStackViewBytes);
