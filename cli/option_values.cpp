#include "cli/option_values.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "run/pin_file.h"
#include "run/program_address.h"

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits only, in the given base; the value saturates instead of
// overflowing, so a huge number is reported as out of range.
std::optional<uint64_t> ParseDigits(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        const int d = DigitValue(c);
        if (d < 0 || d >= base) return std::nullopt;
        const uint64_t max = std::numeric_limits<uint64_t>::max();
        value = value > (max - uint64_t(d)) / uint64_t(base) ? max : value * uint64_t(base) + uint64_t(d);
    }
    return value;
}

// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about "'" + string
// once sanitizers change its inlining.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

std::string Hex(uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

}  // namespace

std::string ReadHexNumber(const std::string& text, uint64_t max, uint64_t& value) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    } else if (digits.starts_with("$")) {
        digits.remove_prefix(1);
    }
    const std::optional<uint64_t> number = ParseDigits(digits, 16);
    if (!number) return Quoted(text) + " is not a hexadecimal number";
    if (*number > max) return Quoted(text) + " is out of range 0-" + Hex(max);
    value = *number;
    return {};
}

std::string ReadDecimalNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
    const std::optional<uint64_t> number = ParseDigits(text, 10);
    if (!number) return Quoted(text) + " is not a decimal number";
    if (*number < min || *number > max) {
        return Quoted(text) + " is out of range " + std::to_string(min) + "-" + std::to_string(max);
    }
    value = *number;
    return {};
}

std::string ReadAddress(const std::string& text, uint16_t& address) {
    uint64_t number = 0;
    std::string refusal = ReadHexNumber(text, 0xFFFF, number);
    if (refusal.empty()) address = uint16_t(number);
    return refusal;
}

std::string ReadDumpRange(const std::string& text, DumpRequest& dump) {
    const size_t colon = text.rfind(':');
    DumpRequest read;
    if (std::string refusal = ReadAddressText(text.substr(0, colon), read.address); !refusal.empty()) return refusal;
    if (colon != std::string::npos) {
        uint64_t length = 0;
        const std::string refusal = ReadDecimalNumber(text.substr(colon + 1), 1, 0x10000, length);
        if (!refusal.empty()) return "length " + refusal;
        read.length = uint32_t(length);
    }
    dump = read;
    return {};
}

namespace {

// Whether a name is known, or FILE:LINE begins a statement, is for the
// program's names to say once it is loaded; what can never be an address is
// refused at once.
std::string ReadProgramAddressText(const std::string& text, AddressUse use, std::string& kept) {
    const AddressReading reading = ReadProgramAddress(text, nullptr, use);
    if (reading.addresses.empty() && !reading.unknownName) return reading.error;
    kept = text;
    return {};
}

}  // namespace

std::string ReadAddressText(const std::string& text, std::string& kept) {
    return ReadProgramAddressText(text, AddressUse::Address, kept);
}

std::string ReadPointText(PointTextKind kind, const std::string& text, std::string& kept) {
    std::string location;
    const std::string refusal =
        ReadProgramAddressText(PointTextLocation(kind, text),
                               kind == PointTextKind::Watch ? AddressUse::Address : AddressUse::Breakpoint, location);
    if (refusal.empty()) kept = text;
    return refusal;
}

std::string ReadFileName(const std::string& text, std::string& kept) {
    if (text.empty()) return "'' is not a file name";
    kept = text;
    return {};
}

std::string ReadAdcInput(const std::string& text, AdcInput& input) {
    const size_t equals = text.find('=');
    const std::string_view channel = std::string_view(text).substr(0, equals);
    if (equals == std::string::npos || channel.size() != 1 || channel[0] < '0' || channel[0] > '7') {
        return "'" + text + "' is no CH=V: a channel 0-7, then = and a level (e.g. 1=2.5V)";
    }
    const std::optional<uint8_t> value = ParseAnalogLevel(std::string_view(text).substr(equals + 1));
    if (!value) return "'" + text + "' has no analog level after =: 0-255, or 0-5 volts as 2.5V";
    input.channel = uint8_t(channel[0] - '0');
    input.value = *value;
    return {};
}

CLI::Option* OptionDeclarations::Flag(const std::string& name, bool& target, bool value, const std::string& help) {
    return app_
        .add_flag_function(
            name, [&target, value](int64_t) { target = value; }, help)
        ->group(group_);
}

std::vector<std::string> SplitInlineValues(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> split;
    split.reserve(args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            split.insert(split.end(), args.begin() + std::ptrdiff_t(i), args.end());
            break;
        }
        split.push_back(arg);
        if (!arg.starts_with("--")) continue;
        const size_t equals = arg.find('=');
        const CLI::Option* option = app.get_option_no_throw(arg.substr(0, equals));
        if (!option) continue;
        const bool takesValue = option->get_items_expected_max() > 0;
        if (equals == std::string::npos) {
            // Its value, whatever it looks like, is no option of its own.
            if (takesValue && i + 1 < args.size()) split.push_back(args[++i]);
            continue;
        }
        if (!takesValue)
            throw CLI::ArgumentMismatch(option->get_name() + " takes no value, got " + Quoted(arg.substr(equals + 1)));
        if (equals + 1 == arg.size()) {
            split.back().pop_back();
            split.emplace_back();
        }
    }
    return split;
}

bool ParseArguments(CLI::App& app, std::span<const std::string> args, std::string& error) {
    try {
        std::vector<std::string> reversed = SplitInlineValues(app, {args.begin(), args.end()});
        std::ranges::reverse(reversed);
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    return true;
}
