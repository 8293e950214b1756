// Loads Motorola S-record program files into the ROM blocks of the image.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "core/machine.h"
#include "run/message_host.h"

inline constexpr int32_t kLoadComplete = -1;
// A record whose checksum does not match its bytes: the file was damaged.
inline constexpr int32_t kLoadBadChecksum = -2;

inline constexpr const char* kLoadErrorCaption = "Error loading Code";
inline constexpr const char* kFileNotFoundFormat = "File %s not found";
inline constexpr const char* kLoadAddressFormat = "Address: 0x%04x";
inline constexpr const char* kChecksumErrorFormat = "Checksum error in line %u: expected %02x, found %s";
// What a checksum error names as found when the line ends before the digits.
inline constexpr const char* kChecksumMissing = "nothing";

// The memory-map rule of every program file: only ROM takes loaded bytes,
// and nothing lies past $FFFF. A placed byte is marked as loaded code.
inline bool CanLoadByte(const MemoryImage& memory, uint32_t address) {
    return address < kMemorySize && (memory.attributes[address] & ATTR_ROM);
}
// The machine remembers what the load placed, so that a reset keeps it even
// where the block is RAM as well.
inline void PlaceLoadedByte(Machine& m, uint32_t address, uint8_t byte) {
    m.memory.attributes[address] |= ATTR_CODE | ATTR_INIT;
    m.memory.data[address] = byte;
    m.loadedBytes.set(address);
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
    // Where a load that failed stopped, for its error text: the file's line
    // (from 1), and for a checksum error what the record needed and what the
    // line held there, as it stood (empty when there was nothing).
    uint32_t line = 0;
    uint8_t expectedChecksum = 0;
    std::string foundChecksum;
};

// Reads records until the load ends. Gives kLoadComplete; the address of
// the first data byte that could not be placed: outside the ROM blocks,
// beyond $FFFF (the full sum of record address and index, so above $FFFF),
// or missing from a record shorter than its count; or kLoadBadChecksum for
// a header, data or end record whose checksum is wrong, missing or not two
// hexadecimal digits. A record with a bad checksum loads none of its bytes;
// the records before it stay loaded either way.
int32_t ReadS19Records(Machine& m, std::istream& in, S19LoadSummary* summary = nullptr);

// The text of the error box for a load that did not complete.
std::string S19LoadErrorText(const S19LoadSummary& summary);

// Opens and reads the file; reports a missing file or a refused byte in an
// error box. Gives true when the whole file loaded.
bool LoadS19File(Machine& m, MessageHost& host, const std::string& path, S19LoadSummary* summary = nullptr);
