#include "run/stop_report.h"

#include <cstdio>
#include <string>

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
    StopReport report{status, address, m.WatchOld, m.WatchNew};
    report.instruction = m.StepAddress;
    report.previousInstruction = m.PreviousStepAddress;
    return report;
}

std::vector<MessageBoxText> StopReportBoxes(const StopReport& report) {
    const ExecStatus status = report.status;
    const unsigned address = report.address;
    const unsigned watchOld = report.watchOld;
    const unsigned watchNew = report.watchNew;
    if (status & ST_STOP) return {{Format("Address: 0x%04x", address), "Stop:", BoxIcon::Information}};
    if (status & ST_BREAKPOINT) return {{Format("Address: 0x%04x", address), "Breakpoint", BoxIcon::Information}};
    if (status & ST_WATCHPOINT) {
        return {
            {Format("Address 0x%04x:0x%04x->0x%04x", address, watchOld, watchNew), "Watchpoint", BoxIcon::Information}};
    }
    // Bits above the known ten have no text; they are left out rather than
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

std::vector<std::string> StopPlaceLines(const StopReport& report, uint16_t pc, const DebugInfo* info, bool standsAtPc) {
    std::vector<std::string> lines;
    if (MadeByInstruction(report)) {
        lines.push_back("in" + FormatWhere(report.instruction, info).substr(2));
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
