// The opcode pages behind the prefix bytes $18, $1A and $CD. Each fetches its
// second opcode byte; s is the address of the prefix.
#pragma once

#include <cstdint>

#include "core/machine.h"

ExecStatus ExecutePage18(Machine& m, uint16_t s);
ExecStatus ExecutePage1A(Machine& m, uint16_t s);
ExecStatus ExecutePageCD(Machine& m, uint16_t s);

// An opcode the simulator does not implement ends the step with this alone,
// naming the instruction's first byte and charging nothing.
inline ExecStatus NotImplemented(Machine& m, uint16_t s) {
    m.execStatus = ST_NOT_IMPLEMENTED;
    m.StatusAddress = s;
    return ST_NOT_IMPLEMENTED;
}
