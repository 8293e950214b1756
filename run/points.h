// The refusals of the point commands (run/point_table.h) and the Select
// Address dialog's reading of its field, which several commands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
