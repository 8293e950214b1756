// Timed pin changes for the EVB from a text file: one change a line,
// "E-CLOCK PIN LEVEL" (for example "40000 PA0 1"), E clocks counted from the
// reset, '#' starting a comment, blank lines ignored. An analog pin's level
// is a converter value, "40000 PE1 2.5V" or "40000 PE1 128".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/evb_state.h"

// The pins a file may name: the inputs PA0-PA2 and PA7, XIRQ and IRQ, and
// the analog inputs PE0-PE7.
std::optional<BoardPin> ParsePinName(std::string_view name);

// An analog level as the A/D converter reads it: an 8-bit result 0-255, or
// volts 0-5 with a V suffix ("2.5V"), converted as the chip does against
// VRL = 0 V and VRH = 5 V: round(V / 5 x 255).
std::optional<uint8_t> ParseAnalogLevel(std::string_view text);

// The schedule in order of time (changes at the same E clock in the order
// given), or nothing and in error the first bad line's number and what is
// wrong with it.
std::optional<PinSchedule> ParsePinSchedule(std::string_view text, std::string& error);
std::optional<PinSchedule> ReadPinFile(const std::filesystem::path& path, std::string& error);
