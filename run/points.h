// Breakpoints and watchpoints: bits of the attribute map, not lists. And the
// Select Address dialog's reading of its field, which several commands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"

// The Select Address dialog's result on Cancel; no address can be this.
inline constexpr int kAddressDlgCancel = 0x10002;

MessageBoxText NoCodeBox();
MessageBoxText InvalidAddressBox();

// Reads the field as "%x" does: optional white space, sign and 0x, then hex
// digits. Text without a number gives initial. A number outside $0000-$FFFF
// (a sign, or too many digits) gives nothing: it must not be used as an
// address.
std::optional<uint16_t> ParseAddressText(std::string_view text, uint16_t initial);

// The dialog's initial text for an address: "%x".
std::string AddressText(uint16_t address);

// Gives false, after the refusal box, when the address cannot take the point.
bool SetBreakpoint(Machine& m, MessageHost& host, uint16_t address);
bool SetWatchpoint(Machine& m, MessageHost& host, uint16_t address);

// mask is ATTR_BREAK or ATTR_WATCH.
void ClearPoint(Machine& m, uint8_t mask, uint16_t address);
void ClearAllPoints(Machine& m, uint8_t mask);
// The point list as the Clear dialog shows it: "%04x", ascending.
std::vector<std::string> PointList(const Machine& m, uint8_t mask);
