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

// Reads the file whole and loads it as its content says. Every refusal is
// shown as an error box: a file that cannot be opened and a byte outside
// ROM with the S-record loader's boxes, an ELF file that is no loadable
// M68HC11 program with the reason. An ELF file is checked whole first and
// refused whole; an S-record file keeps the records before a refused byte.
// Gives true when the whole file loaded.
bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load = nullptr);

// The same for content already read; elfDirectory is where the ELF's
// source files are looked for besides their compilation directory.
bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load = nullptr);
