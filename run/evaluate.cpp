#include "run/evaluate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "board/board.h"
#include "debuginfo/debug_info.h"
#include "run/peek.h"
#include "run/program_address.h"

namespace {

std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(uint8_t(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(uint8_t(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<RegisterValue> FindRegister(const CpuState& cpu, std::string_view name) {
    const std::string lower = Lower(name);
    for (const RegisterValue& r : Registers(cpu)) {
        if (Lower(r.name) == lower) return r;
    }
    return std::nullopt;
}

struct Term {
    uint32_t value = 0;
    bool isAddress = false;  // a symbol: the result names memory
    std::optional<RegisterValue> reg;
    std::string error;
};

Term ReadTerm(const Machine& m, const DebugInfo* info, std::string_view text) {
    Term term;
    text = Trim(text);
    if (text.empty()) {
        term.error = "an empty term";
        return term;
    }
    if (const std::optional<RegisterValue> r = FindRegister(m.cpu, text)) {
        term.value = r->value;
        term.reg = r;
        return term;
    }
    const AddressReading reading = ReadProgramAddress(text, info);
    if (reading.addresses.empty()) {
        term.error = reading.error;
        return term;
    }
    term.value = reading.addresses.front();
    term.isAddress = info != nullptr && info->AddressOf(text).has_value();
    return term;
}

}  // namespace

std::string ByteText(const Peeker& peek, uint16_t address) {
    const std::optional<uint8_t> byte = peek.Byte(address);
    return byte ? Hex(*byte, 2) : "..";
}

std::string ByteText(const Machine& m, uint16_t address) { return ByteText(Peeker(m), address); }

std::string WordText(const Peeker& peek, uint16_t address) {
    const std::optional<uint16_t> word = peek.Word(address);
    return word ? Hex(*word, 4) : "..";
}

std::string WordText(const Machine& m, uint16_t address) { return WordText(Peeker(m), address); }

std::vector<RegisterValue> Registers(const CpuState& cpu) {
    return {{"A", cpu.GetA(), 8}, {"B", cpu.GetB(), 8}, {"D", cpu.D, 16},   {"X", cpu.X, 16},
            {"Y", cpu.Y, 16},     {"SP", cpu.SP, 16},   {"PC", cpu.PC, 16}, {"CCR", cpu.PackCcr(), 8}};
}

std::vector<RegisterValue> CcrFlags(const CpuState& cpu) {
    return {{"S", cpu.flagS, 1}, {"X", cpu.flagX, 1}, {"H", cpu.flagH, 1}, {"I", cpu.flagI, 1},
            {"N", cpu.flagN, 1}, {"Z", cpu.flagZ, 1}, {"V", cpu.flagV, 1}, {"C", cpu.flagC, 1}};
}

std::string RegisterText(const RegisterValue& r) {
    if (r.bits == 1) return r.value ? "1" : "0";
    return Hex(r.value, r.bits / 4) + " (" + std::to_string(r.value) + ")";
}

std::string WriteRegister(CpuState& cpu, std::string_view name, uint32_t value, bool flags) {
    const std::string n = Lower(name);
    if (flags) {
        if (value > 1) return "a flag is 0 or 1";
        const std::string letters = "sxhinzvc";
        const std::size_t bit = n.size() == 1 ? letters.find(n[0]) : std::string::npos;
        if (bit == std::string::npos) return "no flag " + std::string(name) + " in the CCR";
        uint8_t ccr = cpu.PackCcr();
        const uint8_t mask = uint8_t(0x80 >> bit);
        ccr = uint8_t(value ? ccr | mask : ccr & ~mask);
        cpu.UnpackCcr(ccr);
        return {};
    }
    const bool wide = n == "d" || n == "x" || n == "y" || n == "sp" || n == "pc";
    if (value > (wide ? 0xFFFFu : 0xFFu)) {
        return std::string(name) + (wide ? " takes 0 to $ffff" : " takes 0 to $ff");
    }
    if (n == "a")
        cpu.SetA(uint8_t(value));
    else if (n == "b")
        cpu.SetB(uint8_t(value));
    else if (n == "d")
        cpu.SetD(uint16_t(value));
    else if (n == "x")
        cpu.SetX(uint16_t(value));
    else if (n == "y")
        cpu.SetY(uint16_t(value));
    else if (n == "sp")
        cpu.SetSP(uint16_t(value));
    else if (n == "pc")
        cpu.SetPC(uint16_t(value));
    else if (n == "ccr")
        cpu.UnpackCcr(uint8_t(value));
    else
        return "no register " + std::string(name);
    return {};
}

std::string LcdText(const Machine& m, std::string_view lineEnd) {
    std::string text;
    text.reserve(kLcdLines * (kLcdColumns + lineEnd.size()));
    for (int line = 0; line < kLcdLines; ++line) {
        for (int column = 0; column < kLcdColumns; ++column) {
            const uint8_t byte = m.memory.data[kLcdBase + kLcdColumns * line + column];
            text += (byte >= 0x20 && byte <= 0x7E) ? char(byte) : ' ';
        }
        text += lineEnd;
    }
    return text;
}

Evaluation Evaluate(const Machine& m, const DebugInfo* info, std::string_view text) {
    Evaluation out;
    text = Trim(text);
    if (text == "lcd") {
        out.result = LcdText(m, "\n");
        return out;
    }
    bool word = false;
    if (text.ends_with(":2")) {
        word = true;
        text = Trim(text.substr(0, text.size() - 2));
    } else if (text.ends_with(":1")) {
        text = Trim(text.substr(0, text.size() - 2));
    }
    bool indirect = false;
    if (text.starts_with('[')) {
        if (!text.ends_with(']')) {
            out.error = "'[' without its ']'";
            return out;
        }
        indirect = true;
        text = Trim(text.substr(1, text.size() - 2));
    }
    if (text.empty()) {
        out.error = "nothing to evaluate";
        return out;
    }
    // Terms joined by + and -; a leading sign belongs to no symbol.
    uint32_t sum = 0;
    bool isAddress = indirect;
    std::optional<RegisterValue> onlyRegister;
    int terms = 0;
    std::size_t at = 0;
    char sign = '+';
    while (at <= text.size()) {
        const std::size_t end = text.find_first_of("+-", at);
        const std::string_view part =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const Term term = ReadTerm(m, info, part);
        if (!term.error.empty()) {
            out.error = term.error;
            return out;
        }
        sum = sign == '+' ? sum + term.value : sum - term.value;
        isAddress |= term.isAddress;
        onlyRegister = term.reg;
        ++terms;
        if (end == std::string_view::npos) break;
        sign = text[end];
        at = end + 1;
    }
    const uint16_t address = uint16_t(sum);
    if (isAddress || word) {
        out.address = address;
        out.result = Hex(address, 4) + ": " + (word ? WordText(m, address) : ByteText(m, address));
        return out;
    }
    if (terms == 1 && onlyRegister) {
        out.value = onlyRegister->value;
        out.result = RegisterText(*onlyRegister);
        return out;
    }
    out.value = address;
    out.result = Hex(address, 4) + " (" + std::to_string(address) + ")";
    return out;
}
