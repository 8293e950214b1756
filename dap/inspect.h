// What the debug adapter shows of the machine: registers, bytes, the
// program's data symbols, the board's I/O registers, the LCD, and the
// expressions typed in the debug console or hovered over. Everything here
// reads the image directly, so looking never sets a status, runs an I/O
// hook or takes an SCI byte; the caller holds the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"

class DebugInfo;

// "$3f", or ".." for a byte that holds no value, as the dumps show it.
std::string ByteText(const MemoryImage& memory, uint16_t address);
// "$1234", or ".." when either byte holds no value.
std::string WordText(const MemoryImage& memory, uint16_t address);

struct RegisterValue {
    std::string name;
    uint16_t value = 0;
    int bits = 8;
};
// A, B, D, X, Y, SP, PC and CCR, in the order a register window lists them.
std::vector<RegisterValue> Registers(const CpuState& cpu);
// S X H I N Z V C, from the top bit down.
std::vector<RegisterValue> CcrFlags(const CpuState& cpu);
std::string RegisterText(const RegisterValue& r);
// A register by name (any case), or a flag of the CCR by its letter when
// flags is set. Gives the refusal, or "" when written.
std::string WriteRegister(CpuState& cpu, std::string_view name, uint32_t value, bool flags);

struct DataSymbol {
    std::string name;
    uint16_t address = 0;
    uint16_t length = 1;  // the bytes up to the next symbol, at most kDataSymbolBytes
};
inline constexpr uint16_t kDataSymbolBytes = 64;
// The program's names for data rather than code: every symbol in RAM, and
// any other that is no place an instruction of the line table begins.
std::vector<DataSymbol> DataSymbols(const MemoryImage& memory, const DebugInfo& info);

struct IoRegister {
    const char* name;
    uint16_t address;
};
// The board's registers that hold or give a value, by address.
const std::vector<IoRegister>& IoRegisters();

// The panel's ten lines of twenty characters, each ended by a line feed;
// a byte that is no printable character shows as a space.
std::string LcdText(const MemoryImage& memory);

struct Evaluation {
    std::string result;
    std::string error;  // set when the text was refused
    // The address the result names, for the client's memory view.
    std::optional<uint16_t> address;
    std::optional<uint32_t> value;  // a register's or a number's value, for setVariable
};
// A register name is the register (D, x, sp); $d and 0xd are numbers, and
// so is hexadecimal that names no symbol; a symbol gives its address and
// the byte there; terms add and subtract (total+2, x-1). [expr] is the byte
// at that address, and a trailing :2 reads a word instead of a byte.
Evaluation Evaluate(const Machine& m, const DebugInfo* info, std::string_view text);
