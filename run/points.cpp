#include "run/points.h"

#include <cstdio>

#include "run/formatted_input.h"
#include "run/machine_lock.h"

MessageBoxText NoCodeBox() { return {"No code\non this address", "Error", BoxIcon::Error}; }
MessageBoxText InvalidAddressBox() { return {"Invalid address", "Error", BoxIcon::Error}; }

std::optional<uint16_t> ParseAddressText(std::string_view text, uint16_t initial) {
    const HexScan scan = ScanHex(text);
    if (!scan.found) return initial;
    const std::optional<uint32_t> value = FieldValue(scan, 0xFFFF);
    if (!value) return std::nullopt;
    return uint16_t(*value);
}

std::string AddressText(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", address);
    return text;
}

bool SetBreakpoint(Machine& m, MessageHost& host, uint16_t address) {
    CheckMachineHeld(m, "SetBreakpoint");
    uint8_t& f = m.memory.attributes[address];
    if (!(f & ATTR_CODE)) {
        host.ShowMessageBox(NoCodeBox());
        return false;
    }
    f |= ATTR_BREAK;
    return true;
}

// Any attribute at all means the address is mapped: RAM, ROM or I/O.
bool SetWatchpoint(Machine& m, MessageHost& host, uint16_t address) {
    CheckMachineHeld(m, "SetWatchpoint");
    uint8_t& f = m.memory.attributes[address];
    if (f == 0) {
        host.ShowMessageBox(InvalidAddressBox());
        return false;
    }
    f |= ATTR_WATCH;
    return true;
}

void ClearPoint(Machine& m, uint8_t mask, uint16_t address) {
    CheckMachineHeld(m, "ClearPoint");
    m.memory.attributes[address] &= uint8_t(~mask);
}

void ClearAllPoints(Machine& m, uint8_t mask) {
    CheckMachineHeld(m, "ClearAllPoints");
    for (uint8_t& f : m.memory.attributes) f &= uint8_t(~mask);
}

std::vector<std::string> PointList(const Machine& m, uint8_t mask) {
    CheckMachineHeld(m, "PointList");
    std::vector<std::string> list;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (m.memory.attributes[a] & mask) {
            char text[8];
            std::snprintf(text, sizeof text, "%04x", unsigned(a));
            list.emplace_back(text);
        }
    }
    return list;
}
