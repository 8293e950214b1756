#include "run/program_address.h"

#include <cstdio>
#include <optional>

#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "disasm/disassembler.h"
#include "run/formatted_input.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsFormattedSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsFormattedSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Hexadecimal digits alone, up to $FFFF.
std::optional<uint32_t> HexNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + uint32_t(d);
        if (value > 0xFFFF) return std::nullopt;
    }
    return value;
}

std::optional<std::string_view> ForcedHex(std::string_view text) {
    if (text.starts_with("$")) return text.substr(1);
    if (text.starts_with("0x") || text.starts_with("0X")) return text.substr(2);
    return std::nullopt;
}

struct Value {
    std::optional<uint32_t> address;
    std::string error;
    bool unknownName = false;
};

// A symbol, or a hexadecimal number when no symbol has that name.
Value ReadBase(std::string_view text, const DebugInfo* info) {
    if (text.empty()) return {std::nullopt, "no address given"};
    if (const std::optional<std::string_view> digits = ForcedHex(text)) {
        if (const std::optional<uint32_t> value = HexNumber(*digits)) return {value, {}};
        return {std::nullopt, Quoted(text) + " is not an address from 0 to ffff"};
    }
    if (info != nullptr) {
        if (const std::optional<uint32_t> address = info->AddressOf(text)) return {address, {}};
    }
    if (const std::optional<uint32_t> value = HexNumber(text)) return {value, {}};
    bool isNumber = true;
    for (char c : text) isNumber &= HexDigit(c) >= 0;
    if (isNumber) return {std::nullopt, Quoted(text) + " is not an address from 0 to ffff"};
    // No name begins with a digit: 8O00 is a mistyped number.
    if (text.front() >= '0' && text.front() <= '9')
        return {std::nullopt, Quoted(text) + " is not a hexadecimal number"};
    bool nameCharacters = true;
    for (char c : text) {
        nameCharacters &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '$';
    }
    if (!nameCharacters) return {std::nullopt, Quoted(text) + " is not an address"};
    if (info == nullptr || info->Symbols().empty()) {
        return {std::nullopt, "unknown symbol " + Quoted(text) + ": the program has no symbols", true};
    }
    return {std::nullopt, "unknown symbol " + Quoted(text), true};
}

AddressReading Refused(std::string error, bool unknownName = false) { return {{}, std::move(error), unknownName}; }

AddressReading ReadFileLine(std::string_view text, size_t colon, const DebugInfo* info) {
    const std::string_view file = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    uint32_t line = 0;
    bool valid = !digits.empty() && digits.size() <= 9 && !file.empty();
    for (char c : digits) {
        valid &= c >= '0' && c <= '9';
        line = line * 10 + uint32_t(c - '0');
    }
    if (!valid || line == 0) return Refused(Quoted(text) + " is not FILE:LINE");
    if (info == nullptr || !info->HasLines()) {
        return Refused("no source line " + Quoted(text) + ": the program has no line table", true);
    }
    AddressReading out;
    for (uint32_t address : info->LineAddresses(file, line)) {
        if (address <= 0xFFFF) out.addresses.push_back(uint16_t(address));
    }
    if (out.addresses.empty()) {
        bool knownFile = false;
        for (const SourceFile& f : info->Files()) {
            knownFile |= f.name == file || (f.name.ends_with(file) && f.name[f.name.size() - file.size() - 1] == '/');
        }
        return Refused(knownFile ? "no code at " + std::string(text) : "unknown source file " + Quoted(file), true);
    }
    return out;
}

}  // namespace

AddressReading ReadProgramAddress(std::string_view text, const DebugInfo* info, AddressUse use) {
    text = Trimmed(text);
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        if (use == AddressUse::Breakpoint) return ReadFileLine(text, colon, info);
        return Refused(Quoted(text) + " is not an address: FILE:LINE is for breakpoints");
    }
    const size_t plus = text.find('+');
    const Value base = ReadBase(Trimmed(text.substr(0, plus)), info);
    if (!base.address) return Refused(base.error, base.unknownName);
    uint32_t address = *base.address;
    if (plus != std::string_view::npos) {
        const std::string_view offsetText = Trimmed(text.substr(plus + 1));
        const std::optional<std::string_view> forced = ForcedHex(offsetText);
        const std::optional<uint32_t> offset = HexNumber(forced ? *forced : offsetText);
        if (!offset) return Refused("the offset in " + Quoted(text) + " is not a hexadecimal number to ffff");
        address += *offset;
    }
    if (address > 0xFFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(address));
        return Refused(Quoted(text) + " is " + hex + ", past ffff");
    }
    return {{uint16_t(address)}, {}};
}

uint16_t InstructionStartAt(const Machine& m, const DebugInfo* info, uint16_t address) {
    const auto isCode = [&m](uint32_t a) { return (m.memory.attributes[a] & ATTR_CODE) != 0; };
    if (!isCode(address)) return address;
    // The longest instruction is 5 bytes: an anchor further back than the
    // code run that holds the address is no better than the run's start.
    uint32_t anchor = address;
    while (anchor > 0 && isCode(anchor - 1) && address - anchor < 0x1000) --anchor;
    if (info) {
        if (const std::optional<SourcePosition> line = info->LineAt(address)) {
            for (uint32_t start : info->LineAddresses(info->Files()[line->file].name, line->line)) {
                if (start <= address && start >= anchor) anchor = start;
            }
        }
    }
    uint32_t at = anchor;
    while (true) {
        const uint32_t next = at + uint32_t(InstructionLength(m, uint16_t(at)));
        if (next > address) return uint16_t(at);
        at = next;
    }
}
