// The teaching board around the CPU: memory map, reset, the I/O register
// block with its devices, and the E-clock timers that raise interrupts.
#pragma once

#include <cstdint>

#include "core/machine.h"

struct MemoryConfig {
    uint16_t ramMask = 0x00FF;
    uint16_t romMask = 0xFF00;
    uint16_t defaultPc = 0x8000;
    uint16_t defaultSp = 0x7FFF;
};

inline constexpr uint16_t kIoBase = 0x1000;
inline constexpr uint16_t kLcdBase = 0x1200;
inline constexpr int kLcdLines = 10;
inline constexpr int kLcdColumns = 20;

// Vector addresses of the interrupt sources.
inline constexpr uint16_t kVectorSci = 0xFFD6;
inline constexpr uint16_t kVectorRti = 0xFFF0;
inline constexpr uint16_t kVectorIrq = 0xFFF2;
inline constexpr uint16_t kVectorCop = 0xFFFA;
inline constexpr uint16_t kVectorReset = 0xFFFE;

void PowerOn(Machine& m, uint16_t ramMask, uint16_t romMask, uint16_t defaultPc, uint16_t defaultSp);
inline void PowerOn(Machine& m, const MemoryConfig& c) { PowerOn(m, c.ramMask, c.romMask, c.defaultPc, c.defaultSp); }
void ResetCpu(Machine& m);
void IoReset(Machine& m);

// The machine's part of the Reset command: the caller has already stopped
// the CPU and refreshes the windows afterwards.
inline void ResetMachine(Machine& m) {
    ResetCpu(m);
    IoReset(m);
}

// IoRead, IoWrite, SelectInterrupt and AccountCycles are declared in
// core/hooks.h and defined here in the board layer.
