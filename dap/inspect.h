// What the debug adapter shows of the program beyond what every front end
// shares (run/evaluate.h): the program's data symbols, for its Data scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"
#include "run/evaluate.h"

class DebugInfo;

struct DataSymbol {
    std::string name;
    uint16_t address = 0;
    uint16_t length = 1;  // the bytes up to the next symbol, at most kDataSymbolBytes
};
inline constexpr uint16_t kDataSymbolBytes = 64;
// The program's names for data rather than code: every symbol in RAM, and
// any other that is no place an instruction of the line table begins.
std::vector<DataSymbol> DataSymbols(const MemoryImage& memory, const DebugInfo& info);
