// Interrupt entry and the instructions around it.
#pragma once

#include <cstdint>

#include "core/machine.h"

inline constexpr uint16_t kVectorSwi = 0xFFF6;
inline constexpr uint16_t kVectorIllegalOpcode = 0xFFF8;
inline constexpr uint16_t kVectorXirq = 0xFFF4;
// What SelectInterrupt answers when the board has reset the chip itself (a
// COP or clock monitor failure): nothing is stacked, the step is over.
inline constexpr uint16_t kResetEntered = 0x0001;

// Pushes the nine-byte frame: PC, Y, X, A, B, CCR. Charges nothing.
void StackRegisters(Machine& m, uint16_t pc);
void ReturnFromInterrupt(Machine& m);
void WaitForInterrupt(Machine& m);
void IllegalOpcodeTrap(Machine& m);
