// ReadS19Records on arbitrary text over an arbitrary memory map. The first
// four input bytes are the RAM and ROM block masks of the board, the rest is
// the file. What the loader does must be exactly what the reference reading
// below says, byte for byte and attribute for attribute, and nothing else of
// the machine may change.
//
// The reference is written from the loader's rules, not from its code:
// - the file is read line by line; a line of nothing but white space is
//   passed over;
// - a record starts with the letter S in the first column, then the type
//   (one hex digit), the count (one or two) and the address (one to four),
//   each after optional blanks, without sign or 0x; a line that does not
//   give all three ends the load, complete;
// - type 0 is a header and is passed over, any type but 0 and 1 ends the
//   load, complete;
// - a type 1 record holds count - 3 data bytes, each two adjacent hex digits
//   after optional blanks; the first byte that is missing, lies above $FFFF
//   or falls on an address without ATTR_ROM ends the load with its full
//   address (record address + index); the bytes before it stay loaded;
// - a loaded byte is stored and gains ATTR_CODE and ATTR_INIT, its other
//   attribute bits unchanged; whatever follows the data on the line is
//   ignored, the checksum included.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "board/board.h"
#include "fuzz/fuzz_support.h"
#include "run/s19_loader.h"

namespace {

struct ReferenceLoad {
    int32_t result = kLoadComplete;
    uint32_t records = 0;
    uint32_t bytesLoaded = 0;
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
    // One to width digits.
    std::optional<uint32_t> Field(size_t width) {
        SkipBlanks();
        uint32_t value = 0;
        size_t digits = 0;
        while (digits < width && at < line.size() && HexValue(line[at]) >= 0) {
            value = value * 16 + uint32_t(HexValue(line[at]));
            ++at;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
    // Exactly two adjacent digits.
    std::optional<uint8_t> DataByte() {
        SkipBlanks();
        if (at + 1 >= line.size() || HexValue(line[at]) < 0 || HexValue(line[at + 1]) < 0) return std::nullopt;
        const uint8_t value = uint8_t(HexValue(line[at]) * 16 + HexValue(line[at + 1]));
        at += 2;
        return value;
    }
};

ReferenceLoad LoadByTheRules(MemoryImage& image, std::string_view text) {
    ReferenceLoad load;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;

        bool blank = true;
        for (char c : line) blank = blank && IsBlank(c);
        if (blank) continue;
        if (line[0] != 'S') return load;
        Cursor cursor{line, 1};
        const std::optional<uint32_t> type = cursor.Field(1);
        if (!type) return load;
        const std::optional<uint32_t> count = cursor.Field(2);
        if (!count) return load;
        const std::optional<uint32_t> address = cursor.Field(4);
        if (!address) return load;
        ++load.records;
        if (*type == 0) continue;
        if (*type != 1) return load;
        for (uint32_t i = 0; i + 3 < *count; ++i) {
            const std::optional<uint8_t> byte = cursor.DataByte();
            const uint32_t a = *address + i;
            if (!byte || a > 0xFFFF || (image.attributes[a] & ATTR_ROM) == 0) {
                load.result = int32_t(a);
                return load;
            }
            image.data[a] = *byte;
            image.attributes[a] = uint8_t(image.attributes[a] | ATTR_CODE | ATTR_INIT);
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
    RequireImage(m->memory, *expected);
    Require(std::memcmp(&m->cpu, &cpuBefore, sizeof cpuBefore) == 0, "the load changed the registers");
    Require(m->execStatus == 0 && m->StatusAddress == 0, "the load raised a step status");
    return 0;
}
