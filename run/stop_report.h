// What the user is told when execution ends with a non-zero status.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exec_status.h"
#include "core/machine.h"
#include "run/message_host.h"

extern const std::array<const char*, kStatusBitCount> StatusMessages;

// Why and where a step or a run ended: its status with the report fields of
// the step that ended it, taken once, right after that step, and handed on
// whole to every reader (the boxes, the runner, the windows).
struct StopReport {
    ExecStatus status = 0;
    uint16_t address = 0;  // the first address the step noted
    uint16_t watchOld = 0;
    uint16_t watchNew = 0;
    // A step over, step out or run to an address ended where it was meant to.
    bool reachedTarget = false;
    // The run spent the E clocks of its cycle limit.
    bool cycleLimit = false;
    // The E clocks the run, call or step operation spent (0 for a single step).
    uint64_t runClocks = 0;
    // Where the instruction that made the report began (an error, a
    // watchpoint: the run stands after it), and the one before it.
    uint16_t instruction = 0;
    uint16_t previousInstruction = 0;
    // The vector of the interrupt or failure reset whose entry the step was
    // (its stacking or its vector failed); 0: none. An SWI or an illegal
    // opcode is an instruction, not an entry.
    uint16_t enteredVector = 0;
    // The vector that sent the program to the fetch that failed; 0: none.
    uint16_t sentByVector = 0;
    // For a COP time-out: the E clock it was last serviced or reset at.
    uint32_t copSince = 0;
    // The debugger's point that stopped the run (0: none of its table), and
    // when its condition could not be evaluated, the message saying so with
    // the point's name.
    int pointId = 0;
    std::string pointError = {};
    bool operator==(const StopReport&) const = default;
};

// The report of the step that just ended with status. The caller holds the
// machine.
StopReport TakeStopReport(const Machine& m, ExecStatus status);

// The boxes for one report, in the order they are shown. Bits above the ten
// known ones are ignored.
std::vector<MessageBoxText> StopReportBoxes(const StopReport& report);

void ShowStopReport(MessageHost& host, const StopReport& report);

class DebugInfo;

// The report made by the instruction it names: an execution error or a
// watchpoint, which stop the run after that instruction.
bool MadeByInstruction(const StopReport& report);

// Where a stop happened, in the program's own terms (info may be null): for
// an error or a watchpoint "in" the instruction that made it ("in 8019 read+d
// (rev.s:20)"), then "at" the place the run stands when that differs; for a
// breakpoint or a STOP "at" its address; for any other stop "at" pc. No
// place for where the run stands when standsAtPc is false (a call has given
// its PC back).
std::vector<std::string> StopPlaceLines(const StopReport& report, uint16_t pc, const DebugInfo* info,
                                        bool standsAtPc = true);

// What the interrupt vector at `vector` serves, as a report names it: "RTI
// interrupt", "COP time-out", "SWI"; "" for an address outside the table.
std::string VectorName(uint16_t vector);

// Whether the step that made the report was the entry of an interrupt or a
// failure reset (its stacking or its vector failed), not an instruction.
bool MadeByEntry(const StopReport& report);

// " (buf+3)" after a box's "Address: 0x2003" when a name of the program's
// holds that address and it is no instruction the place lines name, else "".
std::string DataAddressNote(const StopReport& report, const DebugInfo* info);
