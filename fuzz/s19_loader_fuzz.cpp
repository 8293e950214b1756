// ReadS19Records on arbitrary text over an arbitrary memory map. The first
// four input bytes are the RAM and ROM block masks of the board, the rest is
// the file. What the loader does must be exactly what the reference reading
// below says, byte for byte and attribute for attribute, and nothing else of
// the machine may change; the error text must name the line and what the
// reference found there.
//
// The reference is written from the loader's rules, not from its code:
// - the file is read line by line, counted from 1; a line of nothing but
//   white space is passed over (and counted);
// - a record starts with the letter S in the first column, then the type
//   (one hex digit), the count (two) and, for types 0, 1, 5 and 9, the
//   address (four), each after optional blanks, without sign or 0x; a line
//   that does not give them is damaged, and so is one whose count - 3 bytes
//   are not all there (cut short when only blanks or half a byte follow the
//   last of them), each byte two adjacent hex digits after optional blanks;
// - a damaged line or a bad checksum refuses the whole file: nothing is
//   placed and no byte counts as this load's, the error naming the line and
//   what stood there ("%02x" of a good two-digit checksum, otherwise up to
//   two non-blank characters, printable ones as they are and others as
//   \xNN); the checksum must be the one's complement of the low byte of
//   count + address high + address low + the bytes;
// - any other type but 0, 1, 5 and 9 ends the file, unchecked, and so does
//   a good 5 or 9; lines after the end are never read;
// - only when every line read is good are the type 1 records placed, in
//   order: the first byte that lies above $FFFF or falls on an address
//   without ATTR_ROM ends the load with its full address (record address +
//   index); the bytes before it stay loaded;
// - a loaded byte is stored and gains ATTR_CODE and ATTR_INIT, its other
//   attribute bits unchanged, and counts as placed by this load; whatever
//   follows the checksum on the line is ignored.
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "fuzz/fuzz_support.h"
#include "run/s19_loader.h"

namespace {

struct ReferenceLoad {
    int32_t result = kLoadComplete;
    uint32_t records = 0;
    uint32_t bytesLoaded = 0;
    uint32_t line = 0;
    std::string text;  // the error box's text; empty when complete
    std::bitset<kMemorySize> placed;
};

bool IsBlank(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

int HexValue(char c) {
    const char* digits = "0123456789abcdef0123456789ABCDEF";
    const char* at = c == '\0' ? nullptr : std::strchr(digits, c);
    return at ? int(at - digits) % 16 : -1;
}

// A cursor over one line; every field may be preceded by blanks.
struct Cursor {
    std::string_view line;
    size_t at = 0;

    void SkipBlanks() {
        while (at < line.size() && IsBlank(line[at])) ++at;
    }
    // Exactly width digits.
    std::optional<uint32_t> Field(size_t width) {
        SkipBlanks();
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            if (at + i >= line.size() || HexValue(line[at + i]) < 0) return std::nullopt;
            value = value * 16 + uint32_t(HexValue(line[at + i]));
        }
        at += width;
        return value;
    }
    std::optional<uint8_t> DataByte() {
        const std::optional<uint32_t> value = Field(2);
        if (!value) return std::nullopt;
        return uint8_t(*value);
    }
};

// Up to n characters at the cursor before a blank, for the error text.
std::string WhatStandsThere(Cursor& cursor, size_t n) {
    cursor.SkipBlanks();
    std::string shown;
    for (size_t k = 0; k < n && cursor.at + k < cursor.line.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(cursor.line[cursor.at + k]);
        if (IsBlank(char(c))) break;
        char text[8];
        std::snprintf(text, sizeof text, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
        shown += text;
    }
    return shown;
}

struct Data {
    uint32_t line;
    uint32_t address;
    std::vector<uint8_t> bytes;
};

void Damaged(ReferenceLoad& load, uint32_t lineNumber, const std::string& why) {
    load.result = kLoadDamagedLine;
    load.line = lineNumber;
    load.text =
        "Line " + std::to_string(lineNumber) + " " + (why.starts_with("is cut short") ? why : "is no S-record: " + why);
}

// Reads every line up to the end; false, with the refusal in load, at the
// first damaged one.
bool CheckTheLines(std::string_view text, ReferenceLoad& load, std::vector<Data>& records) {
    size_t start = 0;
    uint32_t lineNumber = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;

        bool blank = true;
        for (char c : line) blank = blank && IsBlank(c);
        if (blank) continue;
        if (line[0] != 'S') {
            std::string shown;
            for (size_t k = 0; k < 8 && k < line.size(); ++k) {
                const unsigned char c = static_cast<unsigned char>(line[k]);
                char one[8];
                std::snprintf(one, sizeof one, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
                shown += one;
            }
            Damaged(load, lineNumber, "it starts with \"" + shown + "\", not with S");
            return false;
        }
        Cursor cursor{line, 1};
        const std::optional<uint32_t> type = cursor.Field(1);
        if (!type) {
            Damaged(load, lineNumber, "the type \"" + WhatStandsThere(cursor, 1) + "\" is not a hexadecimal digit");
            return false;
        }
        const std::optional<uint32_t> count = cursor.Field(2);
        if (!count) {
            Damaged(load, lineNumber, "the count \"" + WhatStandsThere(cursor, 2) + "\" is not two hexadecimal digits");
            return false;
        }
        if (*type != 0 && *type != 1 && *type != 5 && *type != 9) {
            ++load.records;
            return true;
        }
        const std::optional<uint32_t> address = cursor.Field(4);
        if (!address) {
            Damaged(load, lineNumber,
                    "the address \"" + WhatStandsThere(cursor, 4) + "\" is not four hexadecimal digits");
            return false;
        }
        ++load.records;

        const uint32_t length = *count > 3 ? *count - 3 : 0;
        Data data{lineNumber, *address, {}};
        uint32_t total = *count + (*address >> 8) + (*address & 0xFF);
        while (data.bytes.size() < length) {
            const std::optional<uint8_t> byte = cursor.DataByte();
            if (!byte) break;
            data.bytes.push_back(*byte);
            total += *byte;
        }
        if (data.bytes.size() < length) {
            Cursor rest = cursor;
            rest.SkipBlanks();
            if (rest.at < line.size() && HexValue(line[rest.at]) >= 0) ++rest.at;
            rest.SkipBlanks();
            if (rest.at == line.size()) {
                char why[96];
                std::snprintf(why, sizeof why,
                              "is cut short: its count %02X announces %u bytes before the checksum, it holds %u",
                              unsigned(*count), unsigned(length), unsigned(data.bytes.size()));
                Damaged(load, lineNumber, why);
            } else {
                Damaged(load, lineNumber,
                        "byte " + std::to_string(data.bytes.size() + 1) + " after the address, \"" +
                            WhatStandsThere(cursor, 2) + "\", is not two hexadecimal digits");
            }
            return false;
        }
        const uint8_t expected = uint8_t(0xFF - (total & 0xFF));
        const std::optional<uint8_t> found = cursor.DataByte();
        if (!found || *found != expected) {
            std::string shown;
            if (found) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", *found);
                shown = hex;
            } else {
                shown = WhatStandsThere(cursor, 2);
            }
            char message[160];
            std::snprintf(message, sizeof message, "Checksum error in line %u: expected %02x, found %s",
                          unsigned(lineNumber), unsigned(expected), shown.empty() ? "nothing" : shown.c_str());
            load.result = kLoadBadChecksum;
            load.line = lineNumber;
            load.text = message;
            return false;
        }
        if (*type == 1) records.push_back(std::move(data));
        if (*type == 5 || *type == 9) return true;
    }
    return true;
}

ReferenceLoad LoadByTheRules(MemoryImage& image, std::string_view text) {
    ReferenceLoad load;
    std::vector<Data> records;
    if (!CheckTheLines(text, load, records)) return load;
    for (const Data& record : records) {
        for (uint32_t i = 0; i < record.bytes.size(); ++i) {
            const uint32_t a = record.address + i;
            if (a > 0xFFFF || (image.attributes[a] & ATTR_ROM) == 0) {
                char message[64];
                std::snprintf(message, sizeof message, "Address: 0x%04x (line %u)", unsigned(a), unsigned(record.line));
                load.result = int32_t(a);
                load.line = record.line;
                load.text = message;
                return load;
            }
            image.data[a] = record.bytes[i];
            image.attributes[a] = uint8_t(image.attributes[a] | ATTR_CODE | ATTR_INIT);
            load.placed.set(a);
            ++load.bytesLoaded;
        }
    }
    return load;
}

// Memory that already holds something, and points that must survive, so a
// byte stored in the wrong place or an attribute bit lost shows up.
FUZZ_HARNESS void Prepare(Machine& m, uint16_t ramMask, uint16_t romMask) {
    PowerOn(m, ramMask, romMask, 0x8000, 0x7FFF);
    uint8_t* data = m.memory.data.data();
    uint8_t* attributes = m.memory.attributes.data();
    for (uint32_t a = 0; a < kMemorySize; ++a) data[a] = uint8_t(a * 31 + (a >> 8));
    for (uint32_t a = 0; a < kMemorySize; a += 7) attributes[a] |= ATTR_BREAK;
    for (uint32_t a = 0; a < kMemorySize; a += 11) attributes[a] |= ATTR_WATCH;
    m.cpu.D = 0x1234;
}

FUZZ_HARNESS void RequireImage(const MemoryImage& got, const MemoryImage& want) {
    if (got.data == want.data && got.attributes == want.attributes) return;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        Require(got.data[a] == want.data[a], "data at $%04x is $%02x, the rules say $%02x", unsigned(a), got.data[a],
                want.data[a]);
        Require(got.attributes[a] == want.attributes[a], "attributes at $%04x are $%02x, the rules say $%02x",
                unsigned(a), got.attributes[a], want.attributes[a]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint16_t ramMask = input.Word();
    const uint16_t romMask = input.Word();
    const std::string text(input.RestAsText());

    auto m = std::make_unique<Machine>();
    Prepare(*m, ramMask, romMask);
    const CpuState cpuBefore = m->cpu;
    auto expected = std::make_unique<MemoryImage>(m->memory);
    const ReferenceLoad reference = LoadByTheRules(*expected, text);

    std::istringstream stream(text);
    S19LoadSummary summary;
    const int32_t result = ReadS19Records(*m, stream, &summary);

    Require(result == reference.result, "result %d, the rules say %d", int(result), int(reference.result));
    Require(summary.result == result, "summary result %d, returned %d", int(summary.result), int(result));
    Require(summary.records == reference.records, "%u records counted, the rules say %u", unsigned(summary.records),
            unsigned(reference.records));
    Require(summary.bytesLoaded == reference.bytesLoaded, "%u bytes counted, the rules say %u",
            unsigned(summary.bytesLoaded), unsigned(reference.bytesLoaded));
    Require(summary.line == reference.line, "the load ended in line %u, the rules say %u", unsigned(summary.line),
            unsigned(reference.line));
    if (result != kLoadComplete) {
        const std::string text = S19LoadErrorText(summary);
        Require(text == reference.text, "the error reads \"%s\", the rules say \"%s\"", text.c_str(),
                reference.text.c_str());
    }
    Require(m->loadedBytes == reference.placed, "the load marked other bytes as its own than it placed");
    RequireImage(m->memory, *expected);
    Require(std::memcmp(&m->cpu, &cpuBefore, sizeof cpuBefore) == 0, "the load changed the registers");
    Require(m->execStatus == 0 && m->StatusAddress == 0, "the load raised a step status");
    return 0;
}
