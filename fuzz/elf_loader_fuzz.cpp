// A program file of any content through the loader and the debug
// information. A refused file leaves the machine exactly as it was; a loaded
// one changed only ROM bytes, each now loaded code; the symbols, lines and
// address readings of whatever libdw makes of it stay consistent.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "board/board.h"
#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "fuzz/fuzz_support.h"
#include "run/program_address.h"
#include "run/program_loader.h"

namespace {

class SilentHost : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText&) override { ++boxes; }
    int boxes = 0;
};

// An S-record file keeps the records before a refused byte; an ELF file
// is refused whole.
FUZZ_HARNESS void CheckMemory(const Machine& before, const Machine& after, bool whole, uint32_t bytesLoaded) {
    uint32_t changed = 0;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        const bool same =
            before.memory.data[a] == after.memory.data[a] && before.memory.attributes[a] == after.memory.attributes[a];
        if (same) continue;
        ++changed;
        Require(whole, "a refused ELF file changed $%04x", a);
        Require((before.memory.attributes[a] & ATTR_ROM) != 0, "a byte was placed at $%04x, which is not ROM", a);
        Require(after.memory.attributes[a] == (before.memory.attributes[a] | ATTR_CODE | ATTR_INIT),
                "$%04x got attributes %02x", a, after.memory.attributes[a]);
    }
    Require(changed <= bytesLoaded, "%u bytes changed, %u loaded", changed, bytesLoaded);
    Require(std::memcmp(&before.cpu, &after.cpu, sizeof before.cpu) == 0, "the load changed the registers");
}

FUZZ_HARNESS bool PlainName(const std::string& name) {
    if (name.starts_with("$") || name.starts_with("0x") || name.starts_with("0X")) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == ':' || c == '+' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

void CheckDebugInfo(const DebugInfo& info) {
    for (const ProgramSymbol& symbol : info.Symbols()) {
        Require(info.AddressOf(symbol.name).has_value(), "symbol %s is listed but not found", symbol.name.c_str());
        if (symbol.address > 0xFFFF || !PlainName(symbol.name)) continue;
        const AddressReading reading = ReadProgramAddress(symbol.name, &info);
        Require(reading.addresses.size() == 1 && reading.addresses[0] == info.AddressOf(symbol.name),
                "symbol %s does not read back", symbol.name.c_str());
        (void)FormatWhere(symbol.address, &info);
    }
    for (uint32_t a : {0x0000u, 0x8000u, 0x8008u, 0xFFFEu}) {
        const std::optional<SourcePosition> line = info.LineAt(a);
        if (!line) continue;
        Require(line->file < info.Files().size(), "line of $%04x names file %u of %zu", a, line->file,
                info.Files().size());
        (void)info.LineAddresses(info.Files()[line->file].name, line->line);
        (void)FormatWhere(a, &info);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto before = std::make_unique<Machine>();
    PowerOn(*before, MemoryConfig{});
    const auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    SilentHost host;
    ProgramLoad load;
    // No folder beside the program: only the compilation directory an input
    // names is looked in for its sources.
    const bool loaded = LoadProgramBytes(*m, host, "fuzz.elf", bytes, "/nonexistent", &load);
    Require(loaded == (host.boxes == 0), "loaded %d with %d boxes", loaded, host.boxes);
    Require(loaded == load.problem.empty(), "loaded %d, problem '%s'", loaded, load.problem.c_str());
    CheckMemory(*before, *m, loaded || load.format == ProgramFormat::SRecords, load.bytesLoaded);
    if (load.debugInfo) CheckDebugInfo(*load.debugInfo);
    if (const std::optional<DebugInfo> info = DebugInfo::FromElfBytes(bytes, "/nonexistent")) CheckDebugInfo(*info);
    return 0;
}
