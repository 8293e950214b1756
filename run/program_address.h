// Reading an address the user typed as the loaded program names it: a
// symbol, SYMBOL+N, a hexadecimal number, or FILE:LINE where a breakpoint
// is asked for. The runner's options and the desktop's address fields share
// it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DebugInfo;
struct Machine;

enum class AddressUse {
    Address,     // one address
    Breakpoint,  // also FILE:LINE, which may begin a statement at several addresses
};

struct AddressReading {
    std::vector<uint16_t> addresses;  // empty when the text was refused
    std::string error;                // why, naming what was not understood
    // Refused only because the names at hand know no such symbol, file or
    // line: another program's names may know it.
    bool unknownName = false;
};

// A symbol wins over the hexadecimal reading of the same letters (a label
// `add` or `beef`); a leading 0x or $ forces the number. N in SYMBOL+N is
// hexadecimal. info may be null: then only numbers are understood.
AddressReading ReadProgramAddress(std::string_view text, const DebugInfo* info, AddressUse use = AddressUse::Address);

// The first byte of the instruction that holds `address`, read forward
// from the nearest place known to begin one: a statement of the line table,
// else the start of the loaded code around it. `address` itself when it
// begins one or holds no loaded code. The caller holds the machine.
uint16_t InstructionStartAt(const Machine& m, const DebugInfo* info, uint16_t address);
