#include "debuginfo/where.h"

#include <cstdio>

#include "debuginfo/debug_info.h"

std::string SymbolText(uint32_t address, const DebugInfo* info) {
    if (info == nullptr) return {};
    const std::optional<SymbolOffset> symbol = info->SymbolAt(address);
    if (!symbol) return {};
    std::string text(symbol->name);
    if (symbol->offset != 0) {
        // Hexadecimal, as the address readers take SYMBOL+N back.
        char offset[16];
        std::snprintf(offset, sizeof offset, "+%x", unsigned(symbol->offset));
        text += offset;
    }
    return text;
}

std::string FormatWhere(uint32_t address, const DebugInfo* info) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "at %04x", unsigned(address));
    std::string text = hex;
    const std::string symbol = SymbolText(address, info);
    if (!symbol.empty()) text += " " + symbol;
    if (info != nullptr) {
        if (const std::optional<SourcePosition> line = info->LineAt(address)) {
            text += " (" + info->Files()[line->file].name + ":" + std::to_string(line->line) + ")";
        }
    }
    return text;
}
