// A second line for a stop report whose cause the machine shows plainly:
// the mistakes students make, told in the program's terms beside the
// report's own words.
#pragma once

#include <string>

#include "core/machine.h"
#include "run/stop_report.h"

class DebugInfo;

// One line, or "" when there is nothing more to say than the report does:
// - a fetch where no code was loaded: the jump, return or fall-through that
//   went there, or that it is one of the no-access bytes;
// - a push or a call with the stack outside RAM: that the stack left RAM,
//   and the instruction that pushed;
// - a read or write in the I/O block or a hole of the memory map, which the
//   report's words call ROM or uninitialised: which it is, with its range.
// Read with the machine held, right after the stop (SP and the code bytes
// are looked at).
std::string StopHint(const StopReport& report, const Machine& m, const DebugInfo* info);
