// The text of a memory dump: the memory windows' line format, also printed
// by the runner. Reads through Peek (run/peek.h), so looking at memory never
// sets a status, runs an I/O hook or trips a watchpoint, and an I/O
// register shows the value a read would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/machine.h"

class Peeker;

inline constexpr int kDumpBytesPerLine = 16;
inline constexpr int kDumpWindowLines = 16;

// "%04x " with the line's first address, then " %02x" for each byte that
// holds a value and " .." for each that does not. Addresses past $FFFF go
// on from $0000, so a dump never reads beyond the image.
std::string FormatDumpLine(const Peeker& peek, uint16_t start, int count = kDumpBytesPerLine);

// length bytes from start, 16 to a line (the last one shorter when length is
// not a multiple of 16), each line followed by lineEnd.
std::string BuildDumpText(const Machine& m, uint16_t start, uint32_t length, std::string_view lineEnd);
