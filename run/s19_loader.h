// Loads Motorola S-record program files into the ROM blocks of the image.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "core/machine.h"
#include "run/message_host.h"

inline constexpr int32_t kLoadComplete = -1;

inline constexpr const char* kLoadErrorCaption = "Error loading Code";
inline constexpr const char* kFileNotFoundFormat = "File %s not found";
inline constexpr const char* kLoadAddressFormat = "Address: 0x%04x";

// The memory-map rule of every program file: only ROM takes loaded bytes,
// and nothing lies past $FFFF. A placed byte is marked as loaded code.
inline bool CanLoadByte(const MemoryImage& memory, uint32_t address) {
    return address < kMemorySize && (memory.attributes[address] & ATTR_ROM);
}
inline void PlaceLoadedByte(MemoryImage& memory, uint32_t address, uint8_t byte) {
    memory.attributes[address] |= ATTR_CODE | ATTR_INIT;
    memory.data[address] = byte;
}

// The boxes of a program file that cannot be opened, and of one whose byte
// at that address cannot be placed.
MessageBoxText FileNotFoundBox(const std::string& path);
MessageBoxText LoadRefusedBox(uint32_t address);

// What a load found besides its result; the runner uses it to tell a file
// that holds no record at all from a program that simply loads nothing.
struct S19LoadSummary {
    int32_t result = kLoadComplete;
    uint32_t records = 0;      // lines read as a record header, whatever their type
    uint32_t bytesLoaded = 0;  // data bytes stored, counted again when loaded twice
};

// Reads records until the load ends. Gives kLoadComplete, or the address of
// the first data byte that could not be placed: outside the ROM blocks,
// beyond $FFFF (the full sum of record address and index, so above $FFFF),
// or missing from a record shorter than its count.
int32_t ReadS19Records(Machine& m, std::istream& in, S19LoadSummary* summary = nullptr);

// Opens and reads the file; reports a missing file or a refused byte in an
// error box. Gives true when the whole file loaded.
bool LoadS19File(Machine& m, MessageHost& host, const std::string& path, S19LoadSummary* summary = nullptr);
