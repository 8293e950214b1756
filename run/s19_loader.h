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
// A line that is no S-record, or a record cut short of its count.
inline constexpr int32_t kLoadDamagedLine = -3;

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
    // What is wrong with a damaged line, after "Line N ": "is no S-record:
    // ..." or "is cut short: ...".
    std::string damage;
    // Of a refused address: the blocks ($i000-$iFFF, bit i) where the file's
    // data records place bytes that the memory map has no ROM for.
    uint16_t blocksWithoutRom = 0;
};

// Reads the whole file first: a line that is no S-record (not S, a type
// digit, a two-digit count and a four-digit address), a record with fewer
// bytes than its count or a header, data or end record whose checksum is
// wrong or missing refuses the file, and nothing of it is loaded. Blank
// lines are passed over; an end record (S5, S9) or a record with a wider
// address ends the file, unread after it. Then the data records are placed
// in order: kLoadComplete, or the full address (record address + index, so
// above $FFFF past the top) of the first byte the map has no ROM for, the
// bytes before it staying loaded.
int32_t ReadS19Records(Machine& m, std::istream& in, S19LoadSummary* summary = nullptr);

// The blocks as a reader sees them: "$0000-$0FFF and $2000-$3FFF".
std::string DescribeBlocks(uint16_t blocks);
// The blocks of a memory map that take loaded bytes, bit i for $i000-$iFFF.
uint16_t RomBlocks(const MemoryImage& memory);

// The text of the error box for a load that did not complete.
std::string S19LoadErrorText(const S19LoadSummary& summary);

// Opens and reads the file; reports a missing file or a refused byte in an
// error box. Gives true when the whole file loaded.
bool LoadS19File(Machine& m, MessageHost& host, const std::string& path, S19LoadSummary* summary = nullptr);
