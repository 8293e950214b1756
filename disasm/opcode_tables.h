// The disassembler's view of the opcode map: one row per opcode byte on each
// of the four pages, a mnemonic and a printf pattern for the operand bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct OpcodeEntry {
    const char* mnemonic;  // lowercase, or "illegal" for a byte that starts no instruction
    const char* format;    // zero to three "%02x", fed the bytes after the opcode in storage order
};

using OpcodeTable = std::array<OpcodeEntry, 256>;

// A defined row of a sparse page; a list of them ends with opcode 0.
struct OpcodeListRow {
    uint8_t opcode;
    OpcodeEntry entry;
};

struct OpcodeTables {
    OpcodeTable page0;
    OpcodeTable page18;
    OpcodeTable page1A;
    OpcodeTable pageCD;
};

// Built from the constant rows at compile time, so the trace on the worker
// thread and on the user-interface thread reads the same immutable tables and
// nothing has to be set up before the first step.
extern const OpcodeTables kOpcodeTables;

// How an instruction's operand bytes are laid out, read off its row's format
// (and, for the relative branches, off the opcode): what the assembler
// chooses among when it encodes a mnemonic and an operand.
enum class OperandMode : uint8_t {
    Inherent,
    Immediate8,
    Immediate16,
    Direct,
    Extended,
    IndexedX,
    IndexedY,
    Relative,
    BitDirect,          // dd mm
    BitIndexedX,        // ff mm
    BitIndexedY,        // ff mm
    BranchBitDirect,    // dd mm rr
    BranchBitIndexedX,  // ff mm rr
    BranchBitIndexedY,  // ff mm rr
};

// One instruction of the four pages: the prefix byte (0 on page 0), the
// opcode, its row and the mode of its operand.
struct OpcodeRowView {
    uint8_t prefix = 0;
    uint8_t opcode = 0;
    const OpcodeEntry* entry = nullptr;
    OperandMode mode = OperandMode::Inherent;
};

// Every row that starts an instruction, page 0 first, then $18, $1A, $CD.
const std::vector<OpcodeRowView>& OpcodeRows();

// The manual's name for a row's mnemonic: the trace's irregular spellings
// ("ora", "orb", "stb", "cmpx") read as "oraa", "orab", "stab", "cpx".
const char* ManualMnemonic(const OpcodeEntry& entry);
