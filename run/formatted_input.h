// Reading numbers from text the way C's formatted input reads them ("%x",
// "%4x"), without its undefined behaviour on numbers too large to hold.
// The settings, the loader and the address and register fields share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// White space as formatted input skips it in the C locale. Written out so
// that a negative char never reaches the <cctype> functions.
constexpr bool IsFormattedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct HexScan {
    bool found = false;      // at least one digit was read
    bool negative = false;   // a minus sign stood before the number
    uint64_t magnitude = 0;  // saturates at kHexScanCap
    size_t end = 0;          // index just past what was read
};
inline constexpr uint64_t kHexScanCap = uint64_t(1) << 32;

// "%x" with an optional field width (0: none). Leading white space does not
// count towards the width; the sign and a 0x prefix do. A leading 0 is a
// digit in its own right, so "0x" alone reads as 0.
constexpr HexScan ScanHex(std::string_view text, size_t width = 0) {
    HexScan scan;
    size_t i = 0;
    while (i < text.size() && IsFormattedSpace(text[i])) ++i;
    const size_t limit = width == 0 ? text.size() : (i + width < text.size() ? i + width : text.size());
    if (i < limit && (text[i] == '+' || text[i] == '-')) scan.negative = text[i++] == '-';
    if (i < limit && text[i] == '0') {
        scan.found = true;
        ++i;
        if (i < limit && (text[i] == 'x' || text[i] == 'X')) ++i;
    }
    for (; i < limit && HexDigit(text[i]) >= 0; ++i) {
        scan.found = true;
        scan.magnitude = scan.magnitude * 16 + uint64_t(HexDigit(text[i]));
        if (scan.magnitude > kHexScanCap) scan.magnitude = kHexScanCap;
    }
    scan.end = i;
    return scan;
}

// A scanned number as the value of a field that holds 0 to maximum. A sign
// before any number but 0 is refused rather than wrapped, as is a number
// too large.
constexpr std::optional<uint32_t> FieldValue(const HexScan& scan, uint32_t maximum) {
    if (scan.magnitude > maximum || (scan.negative && scan.magnitude != 0)) return std::nullopt;
    return uint32_t(scan.magnitude);
}

// A register field's text read as "%x %c" reads it: blanks, an optional sign
// and 0x, hexadecimal digits, then nothing but blanks. Gives nothing when the
// text holds no number, something follows it, or the number is no value of
// the field.
constexpr std::optional<uint32_t> ParseRegisterText(std::string_view text, uint32_t maximum) {
    const HexScan scan = ScanHex(text);
    if (!scan.found) return std::nullopt;
    for (size_t i = scan.end; i < text.size(); ++i) {
        if (!IsFormattedSpace(text[i])) return std::nullopt;
    }
    return FieldValue(scan, maximum);
}
