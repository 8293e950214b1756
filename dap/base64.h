// Base64 as the protocol's memory requests carry bytes (RFC 4648, with
// padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
// Nothing when the text is no base64: a character outside the alphabet,
// or padding anywhere but at the end.
std::optional<std::string> DecodeBase64(std::string_view text);
