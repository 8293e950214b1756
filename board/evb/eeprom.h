// The EVB chip's EEPROM: 512 bytes at $B600-$B7FF and the CONFIG cell,
// read as memory and changed only through PPROG's erase and programming
// sequence, as the A8 technical data give it.
#pragma once

#include <array>
#include <cstdint>

#include "core/machine.h"

namespace evb {

inline constexpr uint16_t kEepromBase = 0xB600;
inline constexpr uint16_t kEepromSize = 512;
inline constexpr uint16_t kEepromRow = 16;
// The bytes of $B600-$B7FF, then the CONFIG cell: the EEPROM file's layout.
// The cell is written and read at CONFIG's register address.
inline constexpr uint16_t kConfigAddress = 0x103F;
inline constexpr size_t kEepromImageSize = kEepromSize + 1;
using EepromImage = std::array<uint8_t, kEepromImageSize>;
// An erased EEPROM: every cell $FF, CONFIG as the EVB leaves it.
EepromImage ErasedEeprom();

// PPROG.
inline constexpr uint8_t kByte = 0x10;
inline constexpr uint8_t kRow = 0x08;
inline constexpr uint8_t kErase = 0x04;
inline constexpr uint8_t kEelat = 0x02;
inline constexpr uint8_t kEpgm = 0x01;

inline bool IsEepromAddress(uint16_t address) { return address >= kEepromBase && address < kEepromBase + kEepromSize; }

// E clocks an erase or a programming takes: 10 ms at the E clock the
// pacing runs at, or at the chip's 2 MHz when execution is not paced.
uint32_t EepromProgramClocks(const Machine& m);

// Marks $B600-$B7FF as the board's, so every access comes to the hooks.
void EepromAttach(Machine& m);
// The chip's reset: PPROG cleared, a programming under way finished first
// when it has had its time.
void EepromReset(Machine& m);
uint8_t EepromRead(Machine& m, uint16_t address);
// A write to the array or to CONFIG; false when it must be reported as a
// write to ROM.
bool EepromWrite(Machine& m, uint16_t address, uint8_t value);
void WritePprog(Machine& m, uint8_t value);

// The EEPROM's contents, a programming that has had its time included, and
// their replacement (the CONFIG cell takes effect at the next reset).
EepromImage TakeEeprom(Machine& m);
// The cells as they stand and CONFIG, without finishing a programming whose
// time is up: for a look that must leave the machine as it is.
EepromImage PeekEeprom(const Machine& m);
void PutEeprom(Machine& m, const EepromImage& image);

}  // namespace evb
