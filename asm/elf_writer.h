// An ELF file of an assembly, for a makefile to hand to any front end: the
// bytes as load segments, the names as a symbol table and the lines as a
// DWARF 2 line table, which our own small encoder writes (no Debian library
// writes DWARF) and libelf wraps into the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/assembler.h"

// The .debug_line unit: a sequence for every run of instructions without a
// gap, so that the table covers no data between them. The files are named
// as the assembly named them, relative to compilationDir when they lie there.
std::vector<uint8_t> EncodeDebugLine(const AsmResult& result);

// Writes the ELF file; on failure gives false and the reason.
bool WriteElfFile(const AsmResult& result, const std::string& path, const std::string& compilationDir,
                  std::string& error);
