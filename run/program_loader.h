// Loading "a program file": an ELF file of the GNU tools or an S-record
// file, told apart by their content. The desktop program's Load command and
// the runner come through here; the Reset sequence afterwards stays theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "run/message_host.h"
#include "run/s19_loader.h"

enum class ProgramFormat { SRecords, Elf };

struct ProgramLoad {
    ProgramFormat format = ProgramFormat::SRecords;
    S19LoadSummary s19;  // of an S-record file
    uint32_t bytesLoaded = 0;
    // When the load failed: one line naming the file and the reason.
    std::string problem;
    // The symbols and lines of a loaded ELF file; null for S-records.
    std::shared_ptr<const DebugInfo> debugInfo;
};

// Load replaces the program: before the new file's bytes are placed, every
// byte that earlier loads placed (each byte loaded code) goes back to its
// power-on state, no value and no code, so the new program cannot run into
// the old one. Load additional keeps what is there, for a monitor and a user
// program loaded one after the other; a reset then keeps the bytes of both.
// Breakpoints and watchpoints stay where they were set either way.
enum class LoadMode { Replace, Additional };

// Every byte an earlier load placed back to its power-on state.
void ForgetLoadedProgram(Machine& m);

// Reads the file whole and loads it as its content says. Every refusal is
// shown as an error box: a file that cannot be opened and a byte outside
// ROM with the S-record loader's boxes, an ELF file that is no loadable
// M68HC11 program with the reason. An ELF file is checked whole first and
// refused whole; an S-record file keeps the records before a refused byte.
// Gives true when the whole file loaded. A refused ELF file leaves the
// machine as it was, the earlier program included; a file that cannot be
// opened changes nothing.
bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load = nullptr,
                     LoadMode mode = LoadMode::Replace);

// The same for content already read; elfDirectory is where the ELF's
// source files are looked for besides their compilation directory.
bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load = nullptr, LoadMode mode = LoadMode::Replace);
