// Loading "a program file": an ELF file of the GNU tools or an S-record
// file, told apart by their content. The desktop program's Load command and
// the runner come through here; the Reset sequence afterwards stays theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "asm/assembler.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "run/message_host.h"
#include "run/s19_loader.h"

// Assembly: a Motorola-syntax source (.asm, .a11), assembled in memory.
enum class ProgramFormat { SRecords, Elf, Assembly };

struct ProgramLoad {
    ProgramFormat format = ProgramFormat::SRecords;
    S19LoadSummary s19;  // of an S-record file
    uint32_t bytesLoaded = 0;
    // When the load failed: one line naming the file and the reason.
    std::string problem;
    // Of a byte refused for want of ROM: every block ($i000-$iFFF, bit i)
    // where the file places bytes the memory map has no ROM for.
    uint16_t blocksWithoutRom = 0;
    // The symbols and lines of a loaded ELF file or source; null for S-records.
    std::shared_ptr<const DebugInfo> debugInfo;
    // An assembled source's messages as the assembler prints them, lines
    // and carets included: its warnings after a load, its errors (then in
    // problem as well) when there were any.
    std::string assemblyMessages;
    uint32_t assemblyErrors = 0;
};

// Replace takes every byte that earlier loads placed back to its power-on
// state (ROM without a value, RAM uninitialised) before the new file's bytes
// are placed, so the new program can never run into the old one's code.
// Additional keeps what is there: a monitor and then a user program. Either
// way breakpoints and watchpoints stay where they are.
enum class LoadMode { Replace, Additional };

// Reads the file whole and loads it as its content says; a .asm or .a11
// file is assembled, and its errors refuse it whole. Every refusal is
// shown as an error box: a file that cannot be opened and a byte outside
// ROM with the S-record loader's boxes, an ELF file that is no loadable
// M68HC11 program with the reason. An ELF file is checked whole first and
// refused whole, and so is a damaged S-record file; a sound S-record file
// keeps the records before a refused byte.
// Gives true when the whole file loaded. A load that places no byte (a file
// not found, an ELF file refused whole, text that holds no record) leaves
// the machine as it was, whatever the mode.
bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load = nullptr,
                     LoadMode mode = LoadMode::Replace);

// The same for content already read; elfDirectory is where the ELF's
// source files are looked for besides their compilation directory.
bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load = nullptr, LoadMode mode = LoadMode::Replace);

// The same for a source the caller assembled itself (from text held in an
// editor, say): path names it in the messages.
bool LoadAssembledProgram(Machine& m, MessageHost& host, const std::string& path, const AsmResult& result,
                          ProgramLoad* load = nullptr, LoadMode mode = LoadMode::Replace);

// The names and source lines of an ELF file given for them (an S-record
// program's): refused, with the file and the reason in problem, as the
// program loader refuses it (damaged, cut short, another machine's, not
// linked), or when it cannot be read or is no ELF file at all.
std::shared_ptr<const DebugInfo> LoadSymbolsFile(const std::string& path, std::string& problem);

// What a memory map would have to give for the blocks a load was refused:
// "$0000-$0FFF as ROM", or why the I/O block never can.
std::string NeededRomText(uint16_t blocksWithoutRom);

// Takes every byte a load placed (and every byte marked as code, which a
// recalled snapshot brings along) back to its power-on state: no value, not
// code, data 0. The memory map, breakpoints and watchpoints stay.
void UnloadPrograms(Machine& m);

// The ELF file an S-record file was made from: the same base name beside it
// with .elf in any case. Empty when there is none.
std::string FindElfBeside(const std::string& programPath);

// ".s19" for prog.S19; empty when the name has none.
std::string LowerCaseExtension(const std::string& path);

// Whether a file's content is a program: the ELF magic, or a first line that
// is an S-record. A file that cannot be read is none.
bool LooksLikeProgramFile(const std::string& path);
