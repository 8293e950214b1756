#include "run/memory_dump.h"

#include "run/peek.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string FormatDumpLine(const Peeker& peek, uint16_t start, int count) {
    std::string line;
    line.reserve(5 + 3 * size_t(count > 0 ? count : 0));
    AppendHex(line, start, 4);
    line.push_back(' ');
    for (int i = 0; i < count; ++i) {
        const uint16_t a = uint16_t(start + i);
        line.push_back(' ');
        if (const std::optional<uint8_t> byte = peek.Byte(a)) {
            AppendHex(line, *byte, 2);
        } else {
            line += "..";
        }
    }
    return line;
}

std::string BuildDumpText(const Machine& m, uint16_t start, uint32_t length, std::string_view lineEnd) {
    const Peeker peek(m);
    std::string text;
    for (uint32_t done = 0; done < length; done += kDumpBytesPerLine) {
        const uint32_t left = length - done;
        const int count = left < uint32_t(kDumpBytesPerLine) ? int(left) : kDumpBytesPerLine;
        text += FormatDumpLine(peek, uint16_t(start + done), count);
        text += lineEnd;
    }
    return text;
}
