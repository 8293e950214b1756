// The disassembler's view of the opcode map: one row per opcode byte on each
// of the four pages, a mnemonic and a printf pattern for the operand bytes.
#pragma once

#include <array>
#include <cstdint>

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
