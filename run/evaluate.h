// The expressions a debugger's user types or hovers over, and the texts it
// shows registers and bytes in: one evaluator for every front end. Memory
// is read only through Peek (run/peek.h), so evaluating never disturbs the
// machine; the caller holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"

class DebugInfo;
class Peeker;

// "$3f", or ".." for a byte that holds no value, as the dumps show it.
std::string ByteText(const Peeker& peek, uint16_t address);
std::string ByteText(const Machine& m, uint16_t address);
// "$1234", or ".." when either byte holds no value.
std::string WordText(const Peeker& peek, uint16_t address);
std::string WordText(const Machine& m, uint16_t address);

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

// The teaching board's panel: ten lines of twenty characters, each ended by
// lineEnd; a byte that is no printable character shows as a space. The
// panel's own view of its display RAM, as the LCD window draws it.
std::string LcdText(const Machine& m, std::string_view lineEnd);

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
// at that address, and a trailing :2 reads a word instead of a byte. "lcd"
// is the panel's text.
Evaluation Evaluate(const Machine& m, const DebugInfo* info, std::string_view text);
