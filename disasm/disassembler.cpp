#include "disasm/disassembler.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "disasm/opcode_tables.h"

namespace {

// A prefix byte picks the page; its second byte is the row.
const OpcodeEntry& RowAt(const Machine& m, uint16_t address, unsigned& operand) {
    const OpcodeTable* page = nullptr;
    switch (m.memory.data[address]) {
        case 0x18: page = &kOpcodeTables.page18; break;
        case 0x1A: page = &kOpcodeTables.page1A; break;
        case 0xCD: page = &kOpcodeTables.pageCD; break;
        default: break;
    }
    operand = page ? 2 : 1;
    return page ? (*page)[m.memory.data[uint16_t(address + 1)]] : kOpcodeTables.page0[m.memory.data[address]];
}

}  // namespace

int InstructionLength(const Machine& m, uint16_t address) {
    const uint8_t b0 = m.memory.data[address];
    if ((b0 & 0xF0) == 0x20 || b0 == 0x8D) return 2;  // the rows of relative branches hold no operand
    unsigned operand = 0;
    const OpcodeEntry& row = RowAt(m, address, operand);
    if (std::strcmp(row.mnemonic, "illegal") == 0) return 1;
    int bytes = int(operand);
    for (const char* f = row.format; (f = std::strstr(f, "%02x")) != nullptr; f += 4) ++bytes;
    return bytes;
}

void Disassemble(const Machine& m, uint16_t address, char (&text)[kDisassemblyBufferSize]) {
    const auto byteAt = [&](unsigned offset) -> unsigned { return m.memory.data[(address + offset) & 0xFFFF]; };

    const unsigned b0 = byteAt(0);
    if ((b0 & 0xF0) == 0x20 || b0 == 0x8D) {
        const int offset = static_cast<int8_t>(byteAt(1));
        const unsigned target = (address + 2 + offset) & 0xFFFF;
        std::snprintf(text, sizeof text, "%s\t%04x", kOpcodeTables.page0[b0].mnemonic, target);
        return;
    }

    unsigned operand = 0;
    const OpcodeEntry& row = RowAt(m, address, operand);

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
