// Interrupt entry and the instructions around it.
#pragma once

#include <cstdint>

#include "core/machine.h"

inline constexpr uint16_t kVectorSwi = 0xFFF6;
inline constexpr uint16_t kVectorIllegalOpcode = 0xFFF8;

// Pushes the nine-byte frame: PC, Y, X, A, B, CCR. Charges nothing.
void StackRegisters(Machine& m, uint16_t pc);
void ReturnFromInterrupt(Machine& m);
void WaitForInterrupt(Machine& m);
void IllegalOpcodeTrap(Machine& m);
