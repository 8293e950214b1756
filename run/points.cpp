#include "run/points.h"

#include <cstdio>

#include "run/formatted_input.h"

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
