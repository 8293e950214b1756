// What the CPU core needs from the layers above it. The board provides the
// I/O and interrupt hooks, the run layer the real-time pacing; they are
// resolved at link time so that the step makes no indirect call.
#pragma once

#include <cstdint>

struct Machine;

// Board (board/io_registers.cpp, board/timers.cpp).
uint8_t IoRead(Machine& m, uint16_t address);
bool IoWrite(Machine& m, uint16_t address, uint8_t value);
uint16_t SelectInterrupt(Machine& m, bool iFlag);
void AccountCycles(Machine& m, uint32_t count);

// Run control (run/sync.cpp).
void AddSyncClocks(Machine& m, uint32_t n);
