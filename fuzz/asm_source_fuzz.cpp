// The assembler on arbitrary source text. Whatever the text, it gives a
// result without crashing; a message names its line within the source and a
// column within that line; and a source that assembles without errors has
// placed exactly the bytes its line table and its listing account for, each
// instruction's bytes as long as the disassembler reads them.
#include <cstdint>
#include <memory>
#include <string>

#include "asm/assembler.h"
#include "core/machine.h"
#include "disasm/disassembler.h"
#include "fuzz/fuzz_support.h"

namespace {

FUZZ_HARNESS void CheckResult(const AsmResult& r) {
    for (const AsmDiagnostic& d : r.diagnostics) {
        if (d.line == 0) continue;
        Require(d.column >= 1 && d.column <= d.sourceLine.size() + 1, "column %u past the line of %zu characters",
                d.column, d.sourceLine.size());
    }
    if (r.errors) return;
    auto m = std::make_unique<Machine>();
    for (uint32_t a = 0; a < 0x10000; ++a) m->memory.data[a] = r.data[a];
    for (const AsmLineAddress& line : r.lines) {
        Require(InstructionLength(*m, line.address) == line.size, "the instruction at $%04x takes %d bytes, not %u",
                unsigned(line.address), InstructionLength(*m, line.address), unsigned(line.size));
        for (uint32_t i = 0; i < line.size; ++i) {
            Require(r.defined.test((line.address + i) & 0xFFFF), "$%04x of an instruction holds no byte",
                    unsigned(line.address + i));
        }
    }
    size_t listed = 0;
    for (const AsmListingRow& row : r.listing) listed += row.bytes.size();
    // END's operand may add the reset vector, which no line lists.
    Require(listed == r.ByteCount() || listed + 2 == r.ByteCount(), "%zu bytes listed, %u placed", listed,
            r.ByteCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AsmOptions options;
    // INCLUDE reads nothing from the disk here: the file names itself.
    const std::string text(reinterpret_cast<const char*>(data), size);
    options.reader = [&](const std::string& path) -> std::optional<std::string> {
        if (path == "fuzz.asm") return text;
        return std::nullopt;
    };
    CheckResult(Assemble("fuzz.asm", text, options));
    return 0;
}
