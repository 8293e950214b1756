#include "run/stop_hint.h"

#include <cstdio>
#include <string_view>

#include "debuginfo/where.h"
#include "disasm/disassembler.h"

namespace {

std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", unsigned(value & 0xFFFF));
    return text;
}

// "8012 (prog.s:14)": an instruction's place, as the where lines give it.
std::string Place(uint16_t address, const DebugInfo* info) { return FormatWhere(address, info).substr(3); }

// The instruction's mnemonic as the disassembler reads it.
std::string Mnemonic(const Machine& m, uint16_t address) {
    char text[kDisassemblyBufferSize];
    Disassemble(m, address, text);
    const std::string_view line(text);
    return std::string(line.substr(0, line.find('\t')));
}

enum class Flow { None, Jump, Call, Return };

Flow FlowOf(const std::string& mnemonic) {
    if (mnemonic == "jsr" || mnemonic == "bsr" || mnemonic == "swi") return Flow::Call;
    if (mnemonic == "rts" || mnemonic == "rti") return Flow::Return;
    if (mnemonic == "jmp" || (mnemonic.size() == 3 && mnemonic[0] == 'b' && mnemonic != "bit") || mnemonic == "brset" ||
        mnemonic == "brclr" || mnemonic == "brn") {
        return Flow::Jump;
    }
    return Flow::None;
}

bool Pushes(const std::string& mnemonic) {
    return mnemonic.starts_with("psh") || mnemonic == "jsr" || mnemonic == "bsr" || mnemonic == "swi" ||
           mnemonic == "wai";
}

// The run of addresses around a that share the attribute bit, as "$1000-$1fff".
std::string Block(const Machine& m, uint16_t a, uint8_t bit) {
    uint32_t first = a;
    uint32_t last = a;
    const auto same = [&](uint32_t at) { return (m.memory.attributes[at] & bit) == (m.memory.attributes[a] & bit); };
    while (first > 0 && same(first - 1)) --first;
    while (last < kMemorySize - 1 && same(last + 1)) ++last;
    return "$" + Hex4(first) + "-$" + Hex4(last);
}

// "$fffa": how a vector is named beside its interrupt.
std::string VectorText(uint16_t vector) { return "$" + Hex4(vector & 0xFFFE); }

// What made the entry whose vector failed the program, up to the vector:
// "the program took the RTI interrupt", "the COP timed out, not serviced
// since E clock 1200, and the chip reset".
std::string EntryCause(const StopReport& report, const Machine& m) {
    const uint16_t vector = report.enteredVector ? report.enteredVector : report.sentByVector;
    if (vector == 0xFFFA) {
        std::string cause = "the COP timed out, not serviced since E clock " + std::to_string(report.copSince);
        return m.board == BoardKind::Evb ? cause + ", and the chip reset" : cause;
    }
    if (vector == 0xFFFC) return "the clock monitor failed (a STOP with CME set), and the chip reset";
    return "the program took the " + VectorName(vector);
}

// A fetch at `at`, the instruction the run went to: what it is, and what
// sent the program there.
std::string NoCodeHint(const StopReport& report, const Machine& m, const DebugInfo* info, uint16_t at) {
    if (report.sentByVector != 0) {
        return "no code at $" + Hex4(at) + ": " + EntryCause(report, m) + ", and its vector " +
               VectorText(report.sentByVector) + " sent the program there";
    }
    const int noAccess = m.protections.noAccessBytes;
    if (at < noAccess && m.memory.attributes[at] == 0) {
        return "$" + Hex4(at) + " is one of the no-access bytes at $0000-$" + Hex4(uint32_t(noAccess - 1)) +
               ": the program went where nothing may be read";
    }
    std::string hint = "no code at $" + Hex4(at);
    const uint16_t before = report.previousInstruction;
    if (before == at) return hint;
    const std::string mnemonic = Mnemonic(m, before);
    switch (FlowOf(mnemonic)) {
        case Flow::Jump:
        case Flow::Call: return hint + ": the " + mnemonic + " at " + Place(before, info) + " went there";
        case Flow::Return:
            return hint + ": the " + mnemonic + " at " + Place(before, info) +
                   " returned there (the stack held no return address of a call)";
        case Flow::None: break;
    }
    return hint + ": the program ran on past " + Place(before, info) + ", the end of its code";
}

// A data access at `at` that is not where the program may do it, made by
// the instruction at `instruction` or by the entry of the report's
// interrupt.
std::string AddressHint(const StopReport& report, const Machine& m, const DebugInfo* info) {
    const uint16_t at = report.address;
    const uint8_t f = m.memory.attributes[at];
    const bool entry = MadeByEntry(report);
    if (entry && (at & 0xFFFE) == report.enteredVector && (report.status & ST_UNINIT_READ)) {
        return EntryCause(report, m) + ", and its vector " + VectorText(at) + " holds no address";
    }
    const std::string mnemonic = entry ? std::string() : Mnemonic(m, report.instruction);
    const bool stackNear = uint16_t(at - m.cpu.SP) <= 9;
    if ((entry || Pushes(mnemonic)) && stackNear && !(f & ATTR_RAM)) {
        const std::string pusher =
            entry ? VectorName(report.enteredVector) + "'s entry" : mnemonic + " at " + Place(report.instruction, info);
        return "the stack left RAM (SP=$" + Hex4(m.cpu.SP) + "): a missing LDS, or recursion that never ends; the " +
               pusher + " pushed to $" + Hex4(at);
    }
    if ((report.status & ST_UNINIT_READ) && !VectorName(at).empty()) {
        return VectorText(at) + " is the " + VectorName(at) + "'s vector, which holds no address";
    }
    if (f & ATTR_IO) return "$" + Hex4(at) + " is in the I/O block " + Block(m, at, ATTR_IO) + ", not RAM";
    if ((f & (ATTR_RAM | ATTR_ROM)) == 0) {
        return "$" + Hex4(at) + " is in a hole of the memory map " + Block(m, at, ATTR_RAM | ATTR_ROM | ATTR_IO) +
               ": the board has no memory there";
    }
    return {};  // RAM or ROM: the report's own words say it
}

}  // namespace

std::string StopHint(const StopReport& report, const Machine& m, const DebugInfo* info) {
    if (!MadeByInstruction(report)) return {};
    const ExecStatus status = report.status;
    const uint16_t at = report.address;
    // The opcode fetch itself failed: the run went where no code is.
    if ((status & ST_NO_CODE) || ((status & ST_UNINIT_READ) && at == report.instruction)) {
        if (at == report.instruction) return NoCodeHint(report, m, info, at);
    }
    if (status & (ST_ROM_WRITE | ST_UNINIT_READ | ST_NO_CODE | ST_NO_MEMORY | ST_UNSUPPORTED_IO)) {
        return AddressHint(report, m, info);
    }
    return {};
}
