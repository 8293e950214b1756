// What the CPU core needs from the board around it: the I/O and interrupt
// hooks and the timers. They are resolved at link time so that the step
// makes no indirect call; nothing else outside core/ is reached from here.
#pragma once

#include <cstdint>

struct Machine;

// Defined in board/io_registers.cpp and board/timers.cpp.
uint8_t IoRead(Machine& m, uint16_t address);
bool IoWrite(Machine& m, uint16_t address, uint8_t value);
uint16_t SelectInterrupt(Machine& m, bool iFlag);
// The board's timers and the real-time pacing counters advance by `count`
// E clocks.
void AccountCycles(Machine& m, uint32_t count);
// Fills m.events from the board's settled state: the E clocks from now to
// the first moment a timer can change anything, and which interrupt sources
// the step must ask. Every board plugs its own timers in here.
void PlanNextEvent(Machine& m);
// STOP on a board whose chip has a stop mode: true when the run ends at it,
// as at the teaching board's STOP; false when it acted (a NOP, or the CPU
// halted until a wake-up, the PC left on the STOP to come back to it).
[[gnu::cold, gnu::noinline]] bool EnterStopMode(Machine& m);
