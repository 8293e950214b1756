#include "run/stop_report.h"

#include <cstdio>
#include <string>

#include "core/interrupts.h"
#include "debuginfo/where.h"
#include "run/machine_lock.h"

const std::array<const char*, kStatusBitCount> StatusMessages = {
    "Operation not implemented",
    "STOP OPCODE",
    "INVALID OPCODE",
    "Attempted to read uninitialized data",
    "Attempted to write to ROM",
    "Attempted to write to program memory",
    "No program code on this adress",
    "breakpoint",
    "watchpoint",
    "unknown error (10)",
    "No memory at this address: a hole of the memory map",
    "Attempted access of unsupported IO",
};

namespace {

constexpr ExecStatus kKnownBits = (ExecStatus(1) << kStatusBitCount) - 1;
// These three have boxes of their own and never appear as an error.
constexpr ExecStatus kOwnReports = ST_STOP | ST_BREAKPOINT | ST_WATCHPOINT;

std::string Format(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

StopReport TakeStopReport(const Machine& m, ExecStatus status) {
    CheckMachineHeld(m, "TakeStopReport");
    // A step let through the breakpoint it fetched reports what else it
    // did, at that thing's own address, not the breakpoint's.
    const bool other = !(status & (ST_BREAKPOINT | ST_STOP)) && m.OtherAddress != 0;
    const uint16_t address = other ? m.OtherAddress : m.StatusAddress;
    StopReport report;
    report.status = status;
    report.address = address;
    report.watchOld = m.WatchOld;
    report.watchNew = m.WatchNew;
    report.instruction = m.StepAddress;
    report.previousInstruction = m.PreviousStepAddress;
    if (m.EnteredVector != 0) {
        const uint16_t vector = m.EnteredVector & 0xFFFE;
        const bool instruction = vector == kVectorSwi || vector == kVectorIllegalOpcode;
        // Nothing has run since the entry.
        if (!instruction && m.EnteredAt == m.cpu.EClockTicks && m.cpu.PC == m.EnteredTo) {
            report.enteredVector = vector;
        }
        // The handler's first fetch, within the clocks a failed fetch spends.
        constexpr uint32_t kFailedFetchClocks = 64;
        const bool fetch = m.StatusAddress == m.StepAddress && m.StepAddress == m.EnteredTo;
        if (fetch && m.cpu.EClockTicks - m.EnteredAt <= kFailedFetchClocks) report.sentByVector = vector;
    }
    report.copSince = m.CopSince;
    return report;
}

std::vector<MessageBoxText> StopReportBoxes(const StopReport& report) {
    const ExecStatus status = report.status;
    const unsigned address = report.address;
    const unsigned watchOld = report.watchOld;
    const unsigned watchNew = report.watchNew;
    if (!report.pointError.empty()) return {{report.pointError, "Breakpoint", BoxIcon::Error}};
    if (status & ST_STOP) return {{Format("Address: 0x%04x", address), "Stop:", BoxIcon::Information}};
    if (status & ST_BREAKPOINT) return {{Format("Address: 0x%04x", address), "Breakpoint", BoxIcon::Information}};
    if (status & ST_WATCHPOINT) {
        return {
            {Format("Address 0x%04x:0x%04x->0x%04x", address, watchOld, watchNew), "Watchpoint", BoxIcon::Information}};
    }
    // Bits above the known twelve have no text; they are left out rather than
    // shown with one made up here.
    const ExecStatus errors = status & kKnownBits & ~kOwnReports;
    std::vector<MessageBoxText> boxes;
    for (int k = 0; k < kStatusBitCount; ++k) {
        if (!(errors & (ExecStatus(1) << k))) continue;
        boxes.push_back({Format("%s\nAddress: 0x%04x", StatusMessages[k], address), "Execution Error", BoxIcon::Error});
    }
    return boxes;
}

void ShowStopReport(MessageHost& host, const StopReport& report) {
    for (const MessageBoxText& box : StopReportBoxes(report)) {
        host.ShowMessageBox(box);
    }
}

bool MadeByInstruction(const StopReport& report) {
    return report.status != 0 && !(report.status & (ST_STOP | ST_BREAKPOINT));
}

std::string VectorName(uint16_t vector) {
    // From $FFD6 up, one word each.
    static constexpr const char* kNames[] = {
        "SCI interrupt",
        "SPI interrupt",
        "pulse accumulator edge interrupt",
        "pulse accumulator overflow interrupt",
        "timer overflow interrupt",
        "OC5 interrupt",
        "OC4 interrupt",
        "OC3 interrupt",
        "OC2 interrupt",
        "OC1 interrupt",
        "IC3 interrupt",
        "IC2 interrupt",
        "IC1 interrupt",
        "RTI interrupt",
        "IRQ interrupt",
        "XIRQ interrupt",
        "SWI",
        "illegal opcode trap",
        "COP time-out",
        "clock monitor failure",
        "reset",
    };
    if (vector < 0xFFD6) return {};
    return kNames[(vector - 0xFFD6) / 2];
}

bool MadeByEntry(const StopReport& report) { return report.enteredVector != 0 && MadeByInstruction(report); }

std::vector<std::string> StopPlaceLines(const StopReport& report, uint16_t pc, const DebugInfo* info, bool standsAtPc) {
    std::vector<std::string> lines;
    if (MadeByInstruction(report)) {
        const std::string place = FormatWhere(report.instruction, info).substr(2);
        // For an entry, the instruction at its place was about to run.
        lines.push_back(MadeByEntry(report) ? "in the " + VectorName(report.enteredVector) + "'s entry, before" + place
                                            : "in" + place);
        if (standsAtPc && pc != report.instruction) lines.push_back(FormatWhere(pc, info));
        return lines;
    }
    if (report.status & (ST_STOP | ST_BREAKPOINT)) {
        lines.push_back(FormatWhere(report.address, info));
    } else if (standsAtPc) {
        lines.push_back(FormatWhere(pc, info));
    }
    return lines;
}

std::string DataAddressNote(const StopReport& report, const DebugInfo* info) {
    // A code address is named by the place lines already.
    if ((report.status & (ST_STOP | ST_BREAKPOINT)) || report.address == report.instruction) return {};
    const std::string name = SymbolText(report.address, info);
    return name.empty() ? std::string() : " (" + name + ")";
}
