#include "ui/debug_models.h"

#include <algorithm>
#include <cstdio>

#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "disasm/disassembler.h"
#include "run/call_stack.h"
#include "run/engine.h"
#include "run/peek.h"
#include "run/point_table.h"
#include "run/points.h"

namespace {

constexpr ExecStatus kOwnStops = ST_STOP | ST_BREAKPOINT | ST_WATCHPOINT;
constexpr ExecStatus kKnownBits = (ExecStatus(1) << kStatusBitCount) - 1;
// The longest instruction: a prefix, the opcode and three operand bytes.
constexpr int kLongestInstruction = 5;
// Instructions decoded before the ones wanted, for the decoding to fall
// into step with the program's.
constexpr int kSyncInstructions = 4;
// How far back a start is looked for from the symbol an address lies in.
constexpr uint32_t kSymbolReach = 512;

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool HasValue(const MemoryImage& memory, uint16_t address) {
    return (memory.attributes[address] & (ATTR_CODE | ATTR_INIT)) != 0;
}

// The instruction starts from start up to address, when one of them ends
// exactly at address.
std::optional<std::vector<uint16_t>> StartsUpTo(const Machine& m, uint32_t start, uint16_t address) {
    std::vector<uint16_t> starts;
    uint32_t at = start;
    while (at < address) {
        starts.push_back(uint16_t(at));
        at += DisassemblyRowLength(m, uint16_t(at));
    }
    if (at != address) return std::nullopt;
    return starts;
}

}  // namespace

std::string StopStatusText(const StopReport& report, StopCause cause, uint16_t pc, const DebugInfo* info) {
    const ExecStatus status = report.status;
    if (cause == StopCause::Call && CallReturned(report)) return "Subroutine returned " + FormatWhere(pc, info);
    if (status & ST_BREAKPOINT) return "Breakpoint " + FormatWhere(report.address, info);
    // An error or a watchpoint names the instruction that made it, and then,
    // where it differs, the place the run stands.
    const auto madeBy = [&] {
        std::vector<std::string> lines = StopPlaceLines(report, pc, info);
        std::string text = lines.front();
        if (lines.size() > 1) text += ", stopped " + lines[1];
        return text;
    };
    if (status & ST_WATCHPOINT) {
        char change[48];
        std::snprintf(change, sizeof change, "Watchpoint %04x: %04x->%04x ", unsigned(report.address),
                      unsigned(report.watchOld), unsigned(report.watchNew));
        return change + madeBy();
    }
    if (status & ST_STOP) return "STOP " + FormatWhere(report.address, info);
    const ExecStatus errors = status & kKnownBits & ~kOwnStops;
    if (errors != 0) {
        std::string text = "Execution error " + madeBy() + ":";
        for (int k = 0; k < kStatusBitCount; ++k) {
            if (errors & (ExecStatus(1) << k)) text += std::string(" ") + StatusMessages[size_t(k)];
        }
        return text + DataAddressNote(report, info);
    }
    if (report.reachedTarget || cause == StopCause::Step) {
        switch (cause) {
            case StopCause::Step: return "Stepped to " + FormatWhere(pc, info).substr(3);
            case StopCause::StepOver: return "Stepped over to " + FormatWhere(pc, info).substr(3);
            case StopCause::StepOut: return "Stepped out to " + FormatWhere(pc, info).substr(3);
            case StopCause::RunTo: return "Ran to " + FormatWhere(pc, info).substr(3);
            default: break;
        }
    }
    return "Stopped " + FormatWhere(pc, info);
}

std::string RunningStatusText(bool waiting) { return waiting ? "Waiting (WAI)" : "Running"; }

std::string EClockText(uint64_t ticks) { return "E clock " + std::to_string(ticks); }

RegisterSnapshot RegisterSnapshot::Of(const CpuState& cpu) {
    return {cpu.GetD(), cpu.GetX(), cpu.GetY(), cpu.GetSP(), cpu.GetPC(), cpu.PackCcr()};
}

RegisterChanges ChangedRegisters(const RegisterSnapshot& before, const RegisterSnapshot& after) {
    RegisterChanges changed;
    changed[0] = (before.d >> 8) != (after.d >> 8);
    changed[1] = (before.d & 0xFF) != (after.d & 0xFF);
    changed[2] = before.x != after.x;
    changed[3] = before.y != after.y;
    changed[4] = before.sp != after.sp;
    changed[5] = before.pc != after.pc;
    // The window lists the flags from S (bit 7 of the CCR) down to C (bit 0).
    for (int flag = 0; flag < kChangeFlagCount; ++flag) {
        const int bit = 7 - flag;
        changed[size_t(kChangeRegisterCount + flag)] = ((before.ccr ^ after.ccr) >> bit) & 1;
    }
    return changed;
}

void ChangeTracker::Rebase(const Machine& m) {
    lastRegisters_ = RegisterSnapshot::Of(m.cpu);
    const Peeker peek(m);
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        const std::optional<uint8_t> byte = peek.Byte(uint16_t(a));
        lastData_[a] = byte.value_or(0);
        lastValued_[a] = byte.has_value();
    }
    registers_.reset();
    std::fill(bytes_.begin(), bytes_.end(), false);
}

void ChangeTracker::Stopped(const Machine& m) {
    const RegisterSnapshot now = RegisterSnapshot::Of(m.cpu);
    registers_ = ChangedRegisters(lastRegisters_, now);
    lastRegisters_ = now;
    // As the memory view shows them: an I/O register changes with its value.
    const Peeker peek(m);
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        const std::optional<uint8_t> byte = peek.Byte(uint16_t(a));
        const uint8_t data = byte.value_or(0);
        const uint8_t valued = byte.has_value();
        // A byte that gained or lost its value changed too, whatever its bits.
        bytes_[a] = data != lastData_[a] || valued != lastValued_[a];
        lastData_[a] = data;
        lastValued_[a] = valued;
    }
}

LineToggle ToggleAddressBreakpoint(PointTable& points, MessageHost& host, uint16_t address) {
    if (points.Has(PointKind::Breakpoint, address)) {
        points.RemoveAt(PointKind::Breakpoint, address);
        return LineToggle::Cleared;
    }
    return points.Add(PointKind::Breakpoint, address, {}, host) ? LineToggle::Set : LineToggle::Refused;
}

LineToggle ToggleLineBreakpoint(PointTable& points, MessageHost& host, const DebugInfo& info, std::string_view file,
                                uint32_t line) {
    const std::vector<uint32_t> addresses = info.LineAddresses(file, line);
    bool cleared = false;
    for (uint32_t address : addresses) {
        if (address <= 0xFFFF && points.Has(PointKind::Breakpoint, uint16_t(address))) {
            points.RemoveAt(PointKind::Breakpoint, uint16_t(address));
            cleared = true;
        }
    }
    if (cleared) return LineToggle::Cleared;
    if (addresses.empty() || addresses.front() > 0xFFFF) {
        host.ShowMessageBox(NoCodeBox());
        return LineToggle::Refused;
    }
    const std::string location = std::string(file) + ":" + std::to_string(line);
    return points.Add(PointKind::Breakpoint, uint16_t(addresses.front()), location, host) ? LineToggle::Set
                                                                                          : LineToggle::Refused;
}

std::set<uint32_t> BreakpointLines(const Machine& m, const DebugInfo& info, uint32_t file) {
    std::set<uint32_t> lines;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!(m.memory.attributes[a] & ATTR_BREAK)) continue;
        const std::optional<SourcePosition> at = info.LineAt(a);
        if (at && at->file == file) lines.insert(at->line);
    }
    return lines;
}

unsigned DisassemblyRowLength(const Machine& m, uint16_t address) {
    return HasValue(m.memory, address) ? unsigned(InstructionLength(m, address)) : 1;
}

uint16_t DisassemblyStartBefore(const Machine& m, const DebugInfo* info, uint16_t address, int count) {
    if (count <= 0 || address == 0) return address;
    if (info != nullptr) {
        if (const std::optional<SymbolOffset> symbol = info->SymbolAt(address)) {
            if (symbol->offset != 0 && symbol->offset <= kSymbolReach) {
                const uint16_t symbolStart = uint16_t(address - symbol->offset);
                if (auto starts = StartsUpTo(m, symbolStart, address)) {
                    if (int(starts->size()) >= count) return (*starts)[starts->size() - size_t(count)];
                    // The rest come before the symbol.
                    return DisassemblyStartBefore(m, info, symbolStart, count - int(starts->size()));
                }
            }
        }
    }
    // Without a symbol to start from: decoding falls into step with the
    // instructions within a few of them, so the start furthest back whose
    // instructions meet the address exactly is the likeliest one.
    const uint32_t reach = std::min<uint32_t>(address, uint32_t(count + kSyncInstructions) * kLongestInstruction);
    std::optional<std::vector<uint16_t>> best;
    for (uint32_t back = reach; back >= 1; --back) {
        auto starts = StartsUpTo(m, address - back, address);
        if (!starts) continue;
        if (int(starts->size()) >= count) return (*starts)[starts->size() - size_t(count)];
        if (!best || starts->size() > best->size()) best = std::move(starts);
    }
    return best && !best->empty() ? best->front() : address;
}

std::vector<DisassemblyRow> DisassemblyRows(const Machine& m, const DebugInfo* info, uint16_t start, int count) {
    const TargetNamer names = [info](uint16_t target) { return SymbolText(target, info); };
    std::vector<DisassemblyRow> rows;
    uint16_t at = start;
    for (int i = 0; i < count; ++i) {
        DisassemblyRow row;
        row.address = at;
        if (info != nullptr) {
            const std::optional<SymbolOffset> symbol = info->SymbolAt(at);
            if (symbol && symbol->offset == 0) row.label = std::string(symbol->name);
        }
        const unsigned length = DisassemblyRowLength(m, at);
        if (HasValue(m.memory, at)) {
            for (unsigned k = 0; k < length; ++k) {
                if (k != 0) row.bytes += ' ';
                row.bytes += Hex("%02x", m.memory.data[uint16_t(at + k)]);
            }
            row.text = DisassembleNamed(m, at, names);
        } else {
            row.bytes = "..";
        }
        row.current = at == m.cpu.PC;
        row.breakpoint = (m.memory.attributes[at] & ATTR_BREAK) != 0;
        rows.push_back(std::move(row));
        at = uint16_t(at + length);
    }
    return rows;
}

std::vector<StackRow> StackRows(const Machine& m, const DebugInfo* info, int bytes) {
    const uint16_t sp = m.cpu.GetSP();
    // The stack lives in RAM: where RAM ends above SP, so does the stack.
    uint32_t top = uint32_t(sp);
    while (top < std::min<uint32_t>(uint32_t(sp) + uint32_t(bytes), 0xFFFF) &&
           (m.memory.attributes[top + 1] & ATTR_RAM)) {
        ++top;
    }
    std::vector<StackRow> rows;
    if (top == sp) return rows;
    const std::vector<StackFrame> frames = ReadCallStack(m.memory, sp, uint16_t(top));
    auto frame = frames.begin();
    for (uint32_t slot = uint32_t(sp) + 1; slot <= top; ++slot) {
        StackRow row;
        row.slot = uint16_t(slot);
        if (frame != frames.end() && frame->slot == slot) {
            row.bytes = Hex("%02x", m.memory.data[slot]) + " " + Hex("%02x", m.memory.data[slot + 1]);
            row.text = FormatWhere(frame->callAddress, info).substr(3);
            row.place = frame->callAddress;
            ++frame;
            ++slot;
        } else {
            const std::optional<uint8_t> byte = Peek(m, uint16_t(slot));
            row.bytes = byte ? Hex("%02x", *byte) : "..";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
