#include "dap/inspect.h"

#include <algorithm>

#include "debuginfo/debug_info.h"

std::vector<DataSymbol> DataSymbols(const MemoryImage& memory, const DebugInfo& info) {
    std::vector<DataSymbol> symbols;
    const std::vector<ProgramSymbol>& all = info.Symbols();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ProgramSymbol& s = all[i];
        if (s.absolute || s.address > 0xFFFF) continue;
        const uint16_t address = uint16_t(s.address);
        const bool inRam = (memory.attributes[address] & ATTR_RAM) != 0;
        bool startsInstruction = false;
        if (const std::optional<SourcePosition> line = info.LineAt(address)) {
            const std::vector<uint32_t> starts = info.LineAddresses(info.Files()[line->file].name, line->line);
            startsInstruction = std::ranges::find(starts, s.address) != starts.end();
        }
        if (!inRam && startsInstruction) continue;
        uint32_t next = s.address + kDataSymbolBytes;
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (!all[j].absolute && all[j].address > s.address) {
                next = std::min(next, all[j].address);
                break;
            }
        }
        next = std::min<uint32_t>(next, kMemorySize);
        symbols.push_back({s.name, address, uint16_t(next - s.address)});
    }
    return symbols;
}
