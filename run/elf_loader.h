// Loads linked ELF programs of the GNU tools (m68hc11-ld) into the ROM
// blocks of the image, byte for byte where `objcopy -O srec` would put them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/machine.h"

inline constexpr uint16_t kElfMachineM68hc11 = 70;

struct ElfLoadResult {
    // kLoadComplete, or the first address that is not ROM: then, as for a
    // format problem, nothing has been placed.
    int32_t result = -1;
    // Why the file is no loadable M68HC11 program; empty when it is one.
    std::string problem;
    uint32_t bytesLoaded = 0;
    // Of a refused address: every block ($i000-$iFFF, bit i) where the file
    // places bytes that the memory map has no ROM for.
    uint16_t blocksWithoutRom = 0;
};

// The file's content starts with the ELF magic.
bool IsElfImage(std::span<const uint8_t> bytes);

// Why the bytes are no linked M68HC11 program (damaged, cut short, made for
// another machine, an object file not linked yet); empty when they are one.
std::string ElfProgramProblem(std::span<const uint8_t> bytes);

// Checks the whole file, then places the file bytes of every loadable
// segment at its physical address (of every allocated section with
// contents at its address, when the file has no program headers).
ElfLoadResult LoadElfImage(Machine& m, std::span<const uint8_t> bytes);
