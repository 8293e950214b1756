// The one way every report says where the program is.
#pragma once

#include <cstdint>
#include <string>

class DebugInfo;

// "at 800e loop (prog.s:17)", "at 8123 delay+3", "at 8123": the address,
// then what the program's debug information knows of it. info may be null.
std::string FormatWhere(uint32_t address, const DebugInfo* info);

// "loop", "delay+3", or "" when no symbol names the address.
std::string SymbolText(uint32_t address, const DebugInfo* info);
