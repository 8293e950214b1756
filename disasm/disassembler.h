// One line of text for the instruction at an address: mnemonic, tab, operand
// in lowercase hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/machine.h"

// The longest text is 16 characters ("brset\t05,y 80 fa"); the buffer leaves
// room to spare.
inline constexpr std::size_t kDisassemblyBufferSize = 32;

// Reads the memory image directly, never through the checked access: looking
// at memory sets no status, trips no watchpoint and consumes no SCI byte.
// Bytes beyond $FFFF are taken from $0000 on.
void Disassemble(const Machine& m, uint16_t address, char (&text)[kDisassemblyBufferSize]);

// How many bytes the instruction at an address takes, its prefix byte
// included; 1 for a byte that starts no instruction.
int InstructionLength(const Machine& m, uint16_t address);

// Gives the name for a target address, or "" to keep it hexadecimal.
using TargetNamer = std::function<std::string(uint16_t target)>;

// The same text with the targets of branches, jsr and jmp named where
// names knows them ("jsr\tdelay", "bne\tloop"). Other operands, and every
// target the namer leaves unnamed, read exactly as Disassemble writes them.
std::string DisassembleNamed(const Machine& m, uint16_t address, const TargetNamer& names);
