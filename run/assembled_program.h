// A Motorola-syntax source taken wherever a program file is: assembled in
// memory, its bytes placed as a loaded program's, its names and lines handed
// to the debugger without a file between.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "asm/assembler.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"

// .asm and .a11, in any case.
bool IsAssemblySourceName(const std::string& path);

// The names and the line of every instruction, with the source text.
std::shared_ptr<const DebugInfo> DebugInfoOfAssembly(const AsmResult& result);

// Assembles the text read from path (INCLUDE files are looked for beside
// it). The messages, errors and warnings alike, are in the result.
AsmResult AssembleProgramText(const std::string& path, std::span<const uint8_t> bytes);

// The hint for a GNU-syntax file name given as a program: empty when the
// file is no source a front end could mistake.
std::string SourceFileHint(const std::string& path, std::span<const uint8_t> bytes);
