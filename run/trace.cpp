#include "run/trace.h"

#include <cstdio>

#include "disasm/disassembler.h"
#include "run/machine_lock.h"

std::string FormatTraceLine(const Machine& m) {
    CheckMachineHeld(m, "FormatTraceLine");
    char instruction[kDisassemblyBufferSize];
    Disassemble(m, m.cpu.PC, instruction);
    char line[4 + 1 + kDisassemblyBufferSize + 2];
    const int length = std::snprintf(line, sizeof line, "%04x\t%s\r\n", static_cast<unsigned>(m.cpu.PC), instruction);
    return std::string(line, static_cast<std::size_t>(length));
}

bool TraceText::AppendTraceText(std::string_view text) {
    text_.append(text);
    if (text_.size() < kTrimThreshold) return false;
    // One cut per append: a single append far beyond the threshold leaves
    // more than the threshold behind, and the next append cuts again.
    text_.erase(0, kTrimCount);
    return true;
}
