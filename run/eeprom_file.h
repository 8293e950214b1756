// The EVB's EEPROM kept in a file between runs: the 512 bytes of
// $B600-$B7FF, then the CONFIG cell, nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "board/evb/eeprom.h"

// The contents a file's bytes hold, or why they are no EEPROM.
std::optional<evb::EepromImage> ParseEepromBytes(std::span<const uint8_t> bytes, std::string& error);

// A missing file is an erased EEPROM; one that cannot be read or holds
// something else gives nothing and the reason.
std::optional<evb::EepromImage> ReadEepromFile(const std::filesystem::path& path, std::string& error);

// Written beside the file and renamed over it, so a run that dies halfway
// leaves the old contents whole.
bool WriteEepromFile(const std::filesystem::path& path, const evb::EepromImage& image, std::string& error);
