#include "run/points.h"

#include <cctype>
#include <cstdio>

MessageBoxText NoCodeBox() { return {"No code\non this address", "Error", BoxIcon::Error}; }
MessageBoxText InvalidAddressBox() { return {"Invalid address", "Error", BoxIcon::Error}; }

std::optional<uint16_t> ParseAddressText(std::string_view text, uint16_t initial) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0x" is only a prefix when a hex digit follows; "0" alone is zero.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        const char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        value = value * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        if (value > 0xFFFF) return std::nullopt;
    }
    if (digits == 0) return initial;
    if (negative && value != 0) return std::nullopt;
    return uint16_t(value);
}

std::string AddressText(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", address);
    return text;
}

bool SetBreakpoint(Machine& m, MessageHost& host, uint16_t address) {
    uint8_t& f = m.memory.attributes[address];
    if (!(f & ATTR_CODE)) {
        host.ShowMessageBox(NoCodeBox());
        return false;
    }
    f |= ATTR_BREAK;
    return true;
}

// Any attribute at all means the address is mapped: RAM, ROM or I/O.
bool SetWatchpoint(Machine& m, MessageHost& host, uint16_t address) {
    uint8_t& f = m.memory.attributes[address];
    if (f == 0) {
        host.ShowMessageBox(InvalidAddressBox());
        return false;
    }
    f |= ATTR_WATCH;
    return true;
}

void ClearPoint(Machine& m, uint8_t mask, uint16_t address) { m.memory.attributes[address] &= uint8_t(~mask); }

void ClearAllPoints(Machine& m, uint8_t mask) {
    for (uint8_t& f : m.memory.attributes) f &= uint8_t(~mask);
}

std::vector<std::string> PointList(const Machine& m, uint8_t mask) {
    std::vector<std::string> list;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (m.memory.attributes[a] & mask) {
            char text[8];
            std::snprintf(text, sizeof text, "%04x", unsigned(a));
            list.emplace_back(text);
        }
    }
    return list;
}
