// Timed pin changes for the EVB from a text file: one change a line,
// "E-CLOCK PIN LEVEL" (for example "40000 PA0 1"), E clocks counted from the
// reset, '#' starting a comment, blank lines ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/evb_state.h"

// The pins a file may name: the inputs PA0-PA2 and PA7, and XIRQ and IRQ.
std::optional<BoardPin> ParsePinName(std::string_view name);

// The schedule in order of time (changes at the same E clock in the order
// given), or nothing and in error the first bad line's number and what is
// wrong with it.
std::optional<PinSchedule> ParsePinSchedule(std::string_view text, std::string& error);
std::optional<PinSchedule> ReadPinFile(const std::filesystem::path& path, std::string& error);
