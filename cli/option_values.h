// How the programs' command lines read their option values, and the CLI11
// declarations built on them. A reader gives an empty text when the value
// is good and else why it is refused, naming the value; CLI11 puts the
// option's name in front of that.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "run/headless_runner.h"
#include "run/point_text.h"

template <typename T>
using OptionReader = std::function<std::string(const std::string& text, T& value)>;

// Hexadecimal, with or without 0x or $ in front, up to max.
std::string ReadHexNumber(const std::string& text, uint64_t max, uint64_t& value);
// Decimal digits only, from min to max.
std::string ReadDecimalNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t& value);
// A 16-bit address, as ReadHexNumber reads it.
std::string ReadAddress(const std::string& text, uint16_t& address);
// ADDR[:LEN]: the address as ReadAddressText reads it, the length in decimal,
// 1-65536 (default 16).
std::string ReadDumpRange(const std::string& text, DumpRequest& dump);
// An address of the loaded program as typed: a symbol, SYMBOL+N or a
// hexadecimal number. Refused now only
// when no program's names could make it one (8O00, an empty text, a number
// past ffff); an unknown name is refused once the program is loaded.
std::string ReadAddressText(const std::string& text, std::string& kept);
// A point's whole text (run/point_text.h): its location read as above (a
// breakpoint's also FILE:LINE) now, the rest once the program's names are
// known.
std::string ReadPointText(PointTextKind kind, const std::string& text, std::string& kept);
std::string ReadFileName(const std::string& text, std::string& kept);
// CH=V: a channel 0-7 and an analog level as ParseAnalogLevel reads it.
std::string ReadAdcInput(const std::string& text, AdcInput& input);

// Declares options on a CLI11 app, each in one call with its reading, its
// value's name in the help and its help line; each goes into the group last
// named. A single option given twice takes the last value; every value
// given is checked.
class OptionDeclarations {
public:
    explicit OptionDeclarations(CLI::App& app) : app_(app) {}

    void Group(const std::string& title) { group_ = title; }

    CLI::Option* Flag(const std::string& name, bool& target, bool value, const std::string& help);

    template <typename T>
    CLI::Option* Value(const std::string& name, T& target, OptionReader<T> read, const std::string& valueName,
                       const std::string& help) {
        return Declare<std::string>(
                   name, [&target, read](const std::string& text) { read(text, target); }, read, valueName, help)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // May be repeated; the values are kept in the order given.
    template <typename T>
    CLI::Option* List(const std::string& name, std::vector<T>& target, OptionReader<T> read,
                      const std::string& valueName, const std::string& help) {
        return Declare<std::vector<std::string>>(
                   name,
                   [&target, read](const std::vector<std::string>& texts) {
                       for (const std::string& text : texts) read(text, target.emplace_back());
                   },
                   read, valueName, help)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    CLI::Option* Hex16(const std::string& name, uint16_t& target, const std::string& valueName,
                       const std::string& help) {
        return Value<uint16_t>(name, target, ReadAddress, valueName, help);
    }

    template <typename T>
    CLI::Option* Decimal(const std::string& name, T& target, uint64_t min, uint64_t max, const std::string& valueName,
                         const std::string& help) {
        const OptionReader<T> read = [min, max](const std::string& text, T& value) {
            uint64_t number = 0;
            std::string refusal = ReadDecimalNumber(text, min, max, number);
            if (refusal.empty()) value = static_cast<T>(number);
            return refusal;
        };
        return Value<T>(name, target, read, valueName, help);
    }

private:
    template <typename Results, typename T>
    CLI::Option* Declare(const std::string& name, std::function<void(const Results&)> store, OptionReader<T> read,
                         const std::string& valueName, const std::string& help) {
        // The check runs on every value before store sees any, so a value
        // that reaches store reads.
        const CLI::Validator check(
            [read](std::string& text) {
                T scratch{};
                return read(text, scratch);
            },
            "");
        return app_.add_option_function<Results>(name, std::move(store), help)
            ->check(check)
            ->type_name(valueName)
            ->group(group_);
    }

    CLI::App& app_;
    std::string group_;
};

// Gives args as CLI11 should see them, throwing its parse error where they
// break rules it does not keep: --opt=VALUE always gives the option its
// value, so a flag with one is refused, and --opt= gives an empty value
// instead of taking the next argument.
std::vector<std::string> SplitInlineValues(const CLI::App& app, const std::vector<std::string>& args);

// Parses args (after the program name) with app; on a parse error gives
// false and CLI11's message.
bool ParseArguments(CLI::App& app, std::span<const std::string> args, std::string& error);
