// The result of one execution step: a set of report bits. Errors of the
// simulated program are never host exceptions; they end the run through here.
#pragma once

#include <cstdint>

using ExecStatus = uint32_t;

inline constexpr ExecStatus ST_NOT_IMPLEMENTED = 0x001;
inline constexpr ExecStatus ST_STOP = 0x002;
inline constexpr ExecStatus ST_INVALID_OPCODE = 0x004;
inline constexpr ExecStatus ST_UNINIT_READ = 0x008;
inline constexpr ExecStatus ST_ROM_WRITE = 0x010;
inline constexpr ExecStatus ST_PROGRAM_WRITE = 0x020;
inline constexpr ExecStatus ST_NO_CODE = 0x040;
inline constexpr ExecStatus ST_BREAKPOINT = 0x080;
inline constexpr ExecStatus ST_WATCHPOINT = 0x100;
inline constexpr ExecStatus ST_UNKNOWN = 0x200;
// The EVB's own: an access where its memory map has nothing, and one of an
// I/O address the board does not model (the teaching board reports those as
// ROM writes and uninitialised reads).
inline constexpr ExecStatus ST_NO_MEMORY = 0x400;
inline constexpr ExecStatus ST_UNSUPPORTED_IO = 0x800;
inline constexpr int kStatusBitCount = 12;
