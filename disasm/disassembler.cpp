#include "disasm/disassembler.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "disasm/opcode_tables.h"

namespace {

// The prefix byte's page, or nothing for page 0.
const OpcodeTable* PrefixPage(unsigned b0) {
    switch (b0) {
        case 0x18: return &kOpcodeTables.page18;
        case 0x1A: return &kOpcodeTables.page1A;
        case 0xCD: return &kOpcodeTables.pageCD;
        default: return nullptr;
    }
}

}  // namespace

void Disassemble(const Machine& m, uint16_t address, char (&text)[kDisassemblyBufferSize]) {
    const auto byteAt = [&](unsigned offset) -> unsigned { return m.memory.data[(address + offset) & 0xFFFF]; };

    const unsigned b0 = byteAt(0);
    if ((b0 & 0xF0) == 0x20 || b0 == 0x8D) {
        const int offset = static_cast<int8_t>(byteAt(1));
        const unsigned target = (address + 2 + offset) & 0xFFFF;
        std::snprintf(text, sizeof text, "%s\t%04x", kOpcodeTables.page0[b0].mnemonic, target);
        return;
    }

    // A prefix byte picks the page; its second byte is the row.
    const OpcodeTable* page = PrefixPage(b0);
    const OpcodeEntry& row = page ? (*page)[byteAt(1)] : kOpcodeTables.page0[b0];
    const unsigned operand = page ? 2 : 1;

    const int used = std::snprintf(text, sizeof text, "%s\t", row.mnemonic);
    // Formats that use fewer than three bytes simply leave the rest unread.
    std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), row.format, byteAt(operand),
                  byteAt(operand + 1), byteAt(operand + 2));
}

std::string DisassembleNamed(const Machine& m, uint16_t address, const TargetNamer& names) {
    char text[kDisassemblyBufferSize];
    Disassemble(m, address, text);
    const auto byteAt = [&](unsigned offset) -> unsigned { return m.memory.data[(address + offset) & 0xFFFF]; };
    const unsigned b0 = byteAt(0);
    std::optional<uint16_t> target;
    if ((b0 & 0xF0) == 0x20 || b0 == 0x8D) {
        target = uint16_t(address + 2 + static_cast<int8_t>(byteAt(1)));
    } else if (b0 == 0x7E || b0 == 0xBD) {  // jmp, jsr extended
        target = uint16_t(byteAt(1) << 8 | byteAt(2));
    } else if (b0 == 0x9D) {  // jsr direct
        target = uint16_t(byteAt(1));
    }
    std::string line = text;
    if (!target || !names) return line;
    const std::string name = names(*target);
    if (name.empty()) return line;
    return line.substr(0, line.find('\t') + 1) + name;
}

unsigned InstructionLength(const Machine& m, uint16_t address) {
    const unsigned b0 = m.memory.data[address];
    if ((b0 & 0xF0) == 0x20 || b0 == 0x8D) return 2;
    const OpcodeTable* page = PrefixPage(b0);
    const OpcodeEntry& row = page ? (*page)[m.memory.data[uint16_t(address + 1)]] : kOpcodeTables.page0[b0];
    if (std::string_view(row.mnemonic) == "illegal") return 1;
    // Each operand byte is one conversion of the row's pattern.
    unsigned operands = 0;
    for (const char* c = row.format; *c != '\0'; ++c) operands += *c == '%';
    return (page ? 2 : 1) + operands;
}
