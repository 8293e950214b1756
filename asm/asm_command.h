// zentrel-asm: assemble one source into S-records, a listing and, when
// asked for, an ELF file with the names and the line table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AsmCommand {
    std::string source;
    std::string output;   // the S-record file; empty: the source's name with .s19
    std::string listing;  // empty: the S-record file's name with .lst
    bool elf = false;     // also the ELF file, beside the S-record file
    bool quiet = false;   // no warnings, no summary of what was written
    std::vector<std::string> includeDirs;
    std::vector<std::pair<std::string, int32_t>> defines;
};

inline constexpr int kAsmExitErrors = 1;
inline constexpr int kAsmExitUsage = 2;

// Messages on standard error; on success "prog.asm: 123 bytes, start
// $8000" on standard output unless quiet. 0 when it assembled, 1 on
// assembly errors (nothing written), 2 when a file cannot be read or written.
int RunAsmCommand(const AsmCommand& command);
