#include "disasm/disassembler.h"

#include <cstdio>
#include <optional>

#include "disasm/opcode_tables.h"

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
    const OpcodeTable* page = nullptr;
    switch (b0) {
        case 0x18: page = &kOpcodeTables.page18; break;
        case 0x1A: page = &kOpcodeTables.page1A; break;
        case 0xCD: page = &kOpcodeTables.pageCD; break;
        default: break;
    }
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
