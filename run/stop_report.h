// What the user is told when execution ends with a non-zero status.
#pragma once

#include <array>
#include <cstdint>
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
    bool operator==(const StopReport&) const = default;
};

// The report of the step that just ended with status. The caller holds the
// machine.
StopReport TakeStopReport(const Machine& m, ExecStatus status);

// The boxes for one report, in the order they are shown. Bits above the ten
// known ones are ignored.
std::vector<MessageBoxText> StopReportBoxes(const StopReport& report);

void ShowStopReport(MessageHost& host, const StopReport& report);
