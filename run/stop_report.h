// What the user is told when execution ends with a non-zero status.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/exec_status.h"
#include "run/message_host.h"

extern const std::array<const char*, kStatusBitCount> StatusMessages;

// The boxes for one status word, in the order they are shown. Bits above the
// ten known ones are ignored.
std::vector<MessageBoxText> StopReportBoxes(ExecStatus status, uint16_t statusAddress, uint16_t watchOld,
                                            uint16_t watchNew);

void ShowStopReport(MessageHost& host, ExecStatus status, uint16_t statusAddress, uint16_t watchOld, uint16_t watchNew);
