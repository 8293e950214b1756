#include "suite/suite_reader.h"

#ifndef ZENTREL_NO_REGEX
#include <re2/re2.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "run/eeprom_file.h"
#include "run/input_file.h"
#include "run/pin_file.h"
#include "run/program_loader.h"
#include "run/settings.h"
#include "run/snapshot.h"

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace fs = std::filesystem;

namespace {

// The boards by their name in a suite. A board the machine cannot be built
// for yet has no value and is refused by name.
std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// A value as a message shows it: strings quoted, numbers as written.
std::string Describe(const toml::node& node) {
    if (const auto* text = node.as_string()) return "\"" + text->get() + "\"";
    if (const auto* number = node.as_integer()) return std::to_string(number->get());
    if (const auto* flag = node.as_boolean()) return flag->get() ? "true" : "false";
    if (node.is_floating_point()) return "a floating-point number";
    if (node.is_array()) return "an array";
    if (node.is_table()) return "a table";
    return "a date or time";
}

std::string Range(uint64_t min, uint64_t max, bool hex) {
    char text[64];
    if (hex) {
        std::snprintf(text, sizeof text, "0x%" PRIx64 "-0x%" PRIx64, min, max);
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 "-%" PRIu64, min, max);
    }
    return text;
}

std::string ReadInteger(const toml::node& node, uint64_t min, uint64_t max, uint64_t& value, bool hex = false) {
    const auto* number = node.as_integer();
    if (!number || number->get() < 0 || uint64_t(number->get()) < min || uint64_t(number->get()) > max) {
        return "expected an integer " + Range(min, max, hex) + ", got " + Describe(node);
    }
    value = uint64_t(number->get());
    return {};
}

// Hexadecimal digits with or without 0x or $ in front, as the runner's
// options read them.
std::optional<uint64_t> ParseHexText(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + uint64_t(digit);
    }
    return value;
}

// A 16-bit value: an integer (0x00ff in TOML), or the runner's hexadecimal
// text ("00ff").
std::string ReadHex16(const toml::node& node, uint16_t& value) {
    uint64_t number = 0;
    if (const auto* text = node.as_string()) {
        const std::optional<uint64_t> parsed = ParseHexText(text->get());
        if (!parsed || *parsed > 0xffff) {
            return "expected a hexadecimal number 0-ffff, got " + Describe(node);
        }
        number = *parsed;
    } else if (std::string refusal = ReadInteger(node, 0, 0xffff, number, true); !refusal.empty()) {
        return refusal;
    }
    value = uint16_t(number);
    return {};
}

std::string ReadBool(const toml::node& node, bool& value) {
    const auto* flag = node.as_boolean();
    if (!flag) return "expected true or false, got " + Describe(node);
    value = flag->get();
    return {};
}

// An address as the program names it. Integers are addresses; text is read
// once the program is loaded, so it may be a symbol, but a number forced
// with 0x or $ is checked here.
std::string ReadAddress(const toml::node& node, std::string& kept) {
    if (node.is_integer()) {
        uint16_t address = 0;
        if (std::string refusal = ReadHex16(node, address); !refusal.empty()) return refusal;
        char text[8];
        std::snprintf(text, sizeof text, "0x%04x", unsigned(address));
        kept = text;
        return {};
    }
    const auto* text = node.as_string();
    if (!text || text->get().empty()) return "expected an address (a symbol or a number), got " + Describe(node);
    const std::string& typed = text->get();
    // A point's text goes on after its address (run/point_text.h).
    const std::string address = typed.substr(0, typed.find_first_of(" \t"));
    if (address.starts_with("0x") || address.starts_with("0X") || address.starts_with("$")) {
        const std::optional<uint64_t> parsed = ParseHexText(address);
        if (!parsed || *parsed > 0xffff) return "not an address 0-ffff: " + Describe(node);
    }
    kept = typed;
    return {};
}

std::string ReadAddressList(const toml::node& node, std::vector<std::string>& list) {
    list.clear();
    if (const auto* array = node.as_array()) {
        for (const toml::node& element : *array) {
            if (std::string refusal = ReadAddress(element, list.emplace_back()); !refusal.empty()) return refusal;
        }
        return {};
    }
    return ReadAddress(node, list.emplace_back());
}

// Bytes: a string as its bytes, or an array of integers 0-255 for what a
// string cannot hold.
std::string ReadBytes(const toml::node& node, std::string& bytes) {
    if (const auto* text = node.as_string()) {
        bytes = text->get();
        return {};
    }
    const auto* array = node.as_array();
    if (!array) return "expected a string or an array of bytes, got " + Describe(node);
    bytes.clear();
    for (const toml::node& element : *array) {
        uint64_t byte = 0;
        if (std::string refusal = ReadInteger(element, 0, 255, byte, true); !refusal.empty()) return refusal;
        bytes.push_back(char(byte));
    }
    return {};
}

std::string ReadText(const toml::node& node, std::string& text) {
    const auto* value = node.as_string();
    if (!value) return "expected a string, got " + Describe(node);
    text = value->get();
    return {};
}

// Register and port names are read in either case.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
    return upper;
}

struct RegisterName {
    std::string_view name;
    uint16_t max;
};
constexpr std::array kRegisterNames = {
    RegisterName{"A", 0xff},   RegisterName{"B", 0xff},    RegisterName{"D", 0xffff},  RegisterName{"X", 0xffff},
    RegisterName{"Y", 0xffff}, RegisterName{"SP", 0xffff}, RegisterName{"PC", 0xffff}, RegisterName{"CCR", 0xff},
};

struct EndName {
    std::string_view name;
    EndKind kind;
    bool takesAddress;
};
constexpr std::array kEndNames = {
    EndName{"stop", EndKind::Stop, false},
    EndName{"breakpoint", EndKind::Breakpoint, true},
    EndName{"watchpoint", EndKind::Watchpoint, true},
    EndName{"error", EndKind::Error, false},
    EndName{"cycle limit", EndKind::CycleLimit, false},
    EndName{"return", EndKind::Return, false},
    EndName{"until", EndKind::Until, false},
};

std::string ReadEnds(const toml::node& node, EndExpectation& end) {
    const auto* value = node.as_string();
    const std::string known =
        "expected \"stop\", \"breakpoint\", \"breakpoint at ADDR\", \"watchpoint\", \"watchpoint at ADDR\", "
        "\"error\", \"cycle limit\", \"return\" or \"until\", got ";
    if (!value) return known + Describe(node);
    const std::string& text = value->get();
    for (const EndName& name : kEndNames) {
        if (text == name.name) {
            end = {name.kind, {}};
            return {};
        }
        const std::string withAt = std::string(name.name) + " at ";
        if (name.takesAddress && text.starts_with(withAt) && text.size() > withAt.size()) {
            end = {name.kind, text.substr(withAt.size())};
            return {};
        }
    }
    return known + Describe(node);
}

std::string ReadRegs(const toml::node& node, std::vector<RegisterExpectation>& regs) {
    const auto* table = node.as_table();
    if (!table) return "expected a table of registers such as { A = 0x07 }, got " + Describe(node);
    regs.clear();
    for (const auto& [key, value] : *table) {
        const std::string name = UpperCase(key.str());
        const auto known = std::ranges::find(kRegisterNames, name, &RegisterName::name);
        if (known == kRegisterNames.end()) return "no register " + Quote(key.str()) + " (A, B, D, X, Y, SP, PC, CCR)";
        uint64_t number = 0;
        if (std::string refusal = ReadInteger(value, 0, known->max, number, true); !refusal.empty()) {
            return "register " + std::string(known->name) + ": " + refusal;
        }
        regs.push_back({std::string(known->name), uint16_t(number)});
    }
    return {};
}

std::string ReadMemory(const toml::node& node, std::vector<MemoryExpectation>& memory) {
    const auto* table = node.as_table();
    if (!table) return "expected a table such as { \"result\" = [0x00, 0x07] }, got " + Describe(node);
    memory.clear();
    for (const auto& [key, value] : *table) {
        MemoryExpectation expectation;
        const toml::value<std::string> at(std::string(key.str()));
        if (std::string refusal = ReadAddress(at, expectation.at); !refusal.empty()) return refusal;
        std::string bytes;
        if (std::string refusal = ReadBytes(value, bytes); !refusal.empty()) {
            return Quote(key.str()) + ": " + refusal;
        }
        if (bytes.empty()) return Quote(key.str()) + ": no bytes to compare";
        expectation.bytes.assign(bytes.begin(), bytes.end());
        memory.push_back(std::move(expectation));
    }
    return {};
}

// The A/D inputs by channel, each level as the runner's --adc reads it.
std::string ReadAdc(const toml::node& node, std::vector<AdcInput>& inputs) {
    const auto* table = node.as_table();
    if (!table) return "expected a table of channels such as { 1 = \"2.5V\", 3 = 128 }, got " + Describe(node);
    inputs.clear();
    for (const auto& [key, value] : *table) {
        const std::string_view channel = key.str();
        if (channel.size() != 1 || channel[0] < '0' || channel[0] > '7') {
            return "no channel " + Quote(channel) + " (0-7, for PE0-PE7)";
        }
        std::optional<uint8_t> level;
        if (const auto* number = value.as_integer()) {
            level = ParseAnalogLevel(std::to_string(number->get()));
        } else if (const auto* text = value.as_string()) {
            level = ParseAnalogLevel(text->get());
        }
        if (!level) {
            return "channel " + std::string(channel) +
                   ": expected an analog level (0-255, or 0-5 volts as \"2.5V\"), got " + Describe(value);
        }
        inputs.push_back({uint8_t(channel[0] - '0'), *level});
    }
    return {};
}

std::string ReadPorts(const toml::node& node, std::vector<PinsExpectation>& ports) {
    const auto* table = node.as_table();
    if (!table) return "expected a table of pins such as { PORTB = 0x07, \"595\" = 0x6f }, got " + Describe(node);
    ports.clear();
    for (const auto& [key, value] : *table) {
        const std::string name = UpperCase(key.str());
        if (std::ranges::find(kDumpedPinNames, name) == kDumpedPinNames.end()) {
            return "no pins " + Quote(key.str()) + " (PORTA, PORTB, PORTC, PORTD, PORTE, 595)";
        }
        uint64_t number = 0;
        if (std::string refusal = ReadInteger(value, 0, 0xff, number, true); !refusal.empty()) {
            return name + ": " + refusal;
        }
        ports.push_back({name, uint8_t(number)});
    }
    return {};
}

std::string ReadEClocks(const toml::node& node, SuiteCase& c) {
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t number = 0;
    if (node.is_integer()) {
        if (std::string refusal = ReadInteger(node, 0, kMax, number); !refusal.empty()) return refusal;
        c.eClocksMin = c.eClocksMax = number;
        return {};
    }
    const auto* table = node.as_table();
    if (!table) return "expected an integer or a table such as { max = 5000 }, got " + Describe(node);
    c.eClocksMin.reset();
    c.eClocksMax.reset();
    for (const auto& [key, value] : *table) {
        std::optional<uint64_t>* bound = key.str() == "min"   ? &c.eClocksMin
                                         : key.str() == "max" ? &c.eClocksMax
                                                              : nullptr;
        if (!bound) return "unknown bound " + Quote(key.str()) + " (min, max)";
        if (std::string refusal = ReadInteger(value, 0, kMax, number); !refusal.empty()) {
            return std::string(key.str()) + ": " + refusal;
        }
        *bound = number;
    }
    if (!c.eClocksMin && !c.eClocksMax) return "expected min, max or both";
    if (c.eClocksMin && c.eClocksMax && *c.eClocksMin > *c.eClocksMax) return "min is above max";
    return {};
}

std::string ReadPattern(const toml::node& node, SuiteCase& c) {
    if (std::string refusal = ReadText(node, c.outputPattern); !refusal.empty()) return refusal;
#ifdef ZENTREL_NO_REGEX
    return "regular expressions are left out of this build: compare the whole output with stdout";
#else
    // Latin-1: every byte the program sends is one character, a NUL too.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    auto pattern = std::make_shared<const re2::RE2>(c.outputPattern, options);
    if (!pattern->ok()) return "not a regular expression: " + pattern->error();
    c.outputMatches = std::move(pattern);
    return {};
#endif
}

struct ReadContext {
    const std::string& folder;
};

using KeyReader = std::function<std::string(const toml::node&, SuiteCase&, const ReadContext&)>;

// A file the case names, relative to the suite's folder; read with the
// suite, not here.
KeyReader FileName(std::string RunnerOptions::*field, const char* what) {
    return [=](const toml::node& node, SuiteCase& c, const ReadContext& context) -> std::string {
        std::string file;
        if (std::string refusal = ReadText(node, file); !refusal.empty()) return refusal;
        if (file.empty()) return std::string("expected ") + what + "'s name";
        c.options.*field = (fs::path(context.folder) / file).lexically_normal().string();
        return {};
    };
}

template <typename T>
KeyReader Decimal(T RunnerOptions::*field, uint64_t min, uint64_t max) {
    return [=](const toml::node& node, SuiteCase& c, const ReadContext&) {
        uint64_t number = 0;
        std::string refusal = ReadInteger(node, min, max, number);
        if (refusal.empty()) c.options.*field = static_cast<T>(number);
        return refusal;
    };
}

KeyReader Memory(uint16_t MemoryConfig::*field) {
    return [=](const toml::node& node, SuiteCase& c, const ReadContext&) {
        // Block masks take the place of the EVB's own map.
        if (field == &MemoryConfig::ramMask || field == &MemoryConfig::romMask) c.options.boardMemoryMap = false;
        return ReadHex16(node, c.options.memory.*field);
    };
}

// A key naming one of a few choices, read with the runner's own parser.
template <class T>
KeyReader Choice(T RunnerOptions::*field, std::optional<T> (*parse)(std::string_view), const char* choices) {
    return [=](const toml::node& n, SuiteCase& c, const ReadContext&) -> std::string {
        std::string name;
        if (std::string refusal = ReadText(n, name); !refusal.empty()) return refusal;
        const std::optional<T> value = parse(name);
        if (!value) return "no such choice " + Quote(name) + "; it is one of " + choices;
        c.options.*field = *value;
        return {};
    };
}

// A switch that turns a protection off when true.
KeyReader TurnsOff(bool ProtectionOptions::*field) {
    return [=](const toml::node& node, SuiteCase& c, const ReadContext&) {
        bool off = false;
        std::string refusal = ReadBool(node, off);
        if (refusal.empty()) c.options.protections.*field = !off;
        return refusal;
    };
}

struct KeyRule {
    std::string_view key;
    KeyReader read;
};

// Every key of a case and of [defaults]; the setup keys carry the names and
// the ranges of zentrel-run's options.
const std::vector<KeyRule>& CaseKeys() {
    static const std::vector<KeyRule> keys = {
        {"name", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadText(n, c.name); }},
        {"board",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) -> std::string {
             std::string name;
             if (std::string refusal = ReadText(n, name); !refusal.empty()) return refusal;
             const std::optional<BoardKind> board = ParseBoardName(name);
             if (!board) return "no board " + Quote(name) + "; the boards are teach (or teaching) and evb";
             c.options.board = *board;
             return {};
         }},
        {"ram", Memory(&MemoryConfig::ramMask)},
        {"rom", Memory(&MemoryConfig::romMask)},
        {"pc", Memory(&MemoryConfig::defaultPc)},
        {"sp", Memory(&MemoryConfig::defaultSp)},
        {"no_reset",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) {
             bool noReset = false;
             std::string refusal = ReadBool(n, noReset);
             c.options.reset = !noReset;
             return refusal;
         }},
        {"cop", Decimal(&RunnerOptions::copRate, kCopRateRange.min, kCopRateRange.max)},
        {"rti", Decimal(&RunnerOptions::rtiRate, kRtiRateRange.min, kRtiRateRange.max)},
        {"sci", Decimal(&RunnerOptions::sciRate, kSciRateRange.min, kSciRateRange.max)},
        {"eclock", Decimal(&RunnerOptions::eClock, kEClockRange.min, kEClockRange.max)},
        {"noaccess",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) {
             uint64_t number = 0;
             std::string refusal = ReadInteger(n, 0, 255, number);
             if (refusal.empty()) c.options.protections.noAccessBytes = int(number);
             c.options.noAccessGiven = true;
             return refusal;
         }},
        {"no_report_uninit", TurnsOff(&ProtectionOptions::reportUninitializedRead)},
        {"no_report_code_fetch", TurnsOff(&ProtectionOptions::reportCodeFetchFromRam)},
        {"no_report_io", TurnsOff(&ProtectionOptions::reportUnsupportedIo)},
        {"no_stack_uninit", TurnsOff(&ProtectionOptions::stackPullUninitializes)},
        {"no_report_rom_write", TurnsOff(&ProtectionOptions::reportRomWrite)},
        {"max_cycles", Decimal(&RunnerOptions::maxCycles, 0, std::numeric_limits<int64_t>::max())},
        {"break", [](const toml::node& n, SuiteCase& c,
                     const ReadContext&) { return ReadAddressList(n, c.options.breakpoints); }},
        {"log",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadAddressList(n, c.options.logpoints); }},
        {"watch", [](const toml::node& n, SuiteCase& c,
                     const ReadContext&) { return ReadAddressList(n, c.options.watchpoints); }},
        {"call",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadAddress(n, c.options.callAddress); }},
        {"until",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadAddress(n, c.options.untilAddress); }},
        {"recall", FileName(&RunnerOptions::recallFile, "a snapshot file")},
        {"symbols", FileName(&RunnerOptions::symbolsFile, "an ELF file")},
        {"adc", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadAdc(n, c.options.adcInputs); }},
        {"pins", FileName(&RunnerOptions::pinsFile, "a pin file")},
        {"spi",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) -> std::string {
             std::string name;
             if (std::string refusal = ReadText(n, name); !refusal.empty()) return refusal;
             const std::optional<SpiDevice> device = ParseSpiDeviceName(name);
             if (!device) return "no SPI device " + Quote(name) + "; the devices are loop and 595";
             c.options.spiDevice = *device;
             return {};
         }},
        {"eeprom", FileName(&RunnerOptions::eepromFile, "an EEPROM file")},
        {"chip", Choice(&RunnerOptions::chip, &ParseChipName, "a8 and e9")},
        {"mode", Choice(&RunnerOptions::mode, &ParseChipModeName, "expanded, single and bootstrap")},
        {"no_report_hole", TurnsOff(&ProtectionOptions::reportHoleAccess)},
        {"host_stdin", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadBytes(n, c.hostInput); }},
        {"host_stdout",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadBytes(n, c.hostOutput.emplace()); }},
        {"stdin", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadBytes(n, c.input); }},
        {"stdout",
         [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadBytes(n, c.output.emplace()); }},
        {"stdout_matches", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadPattern(n, c); }},
        {"regs", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadRegs(n, c.regs); }},
        {"memory", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadMemory(n, c.memory); }},
        {"ports", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadPorts(n, c.ports); }},
        {"ends", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadEnds(n, c.ends.emplace()); }},
        {"e_clocks", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadEClocks(n, c); }},
    };
    return keys;
}

// ---- Grading keys: what a case is worth, the hint, and its bounds ----

// "2s", "500ms", "1.5s" or "2min": the wall-clock bound of a case.
std::string ReadDuration(const toml::node& node, uint64_t& milliseconds) {
    const std::string wanted = "expected a duration such as \"2s\", \"1.5s\", \"500ms\" or \"2min\", got ";
    const auto* text = node.as_string();
    if (!text) return wanted + Describe(node);
    const std::string& typed = text->get();
    size_t digits = 0;
    while (digits < typed.size() && (std::isdigit(uint8_t(typed[digits])) || typed[digits] == '.')) ++digits;
    const std::string number = typed.substr(0, digits);
    const std::string unit = typed.substr(digits);
    const double scale = unit == "ms" ? 1 : unit == "s" ? 1000 : unit == "min" ? 60'000 : 0;
    if (number.empty() || number.find('.') != number.rfind('.') || number == "." || scale == 0) {
        return wanted + Describe(node);
    }
    const double value = std::strtod(number.c_str(), nullptr) * scale;
    constexpr double kDay = 24.0 * 3600 * 1000;
    if (value < 1 || value > kDay) return "a duration from 1ms to 24 hours, got " + Describe(node);
    milliseconds = uint64_t(value + 0.5);
    return {};
}

// points = 3, or points = { stdout = 2, memory = 1 } for partial credit.
std::string ReadPoints(const toml::node& node, SuiteCase& c) {
    constexpr uint64_t kMost = 1'000'000;
    if (node.is_integer()) {
        c.partPoints.clear();
        return ReadInteger(node, 0, kMost, c.points);
    }
    const auto* table = node.as_table();
    if (!table) return "expected an integer or a table such as { stdout = 2, memory = 1 }, got " + Describe(node);
    if (table->empty()) return "the table names no check";
    c.partPoints.clear();
    c.points = 0;
    for (const auto& [key, value] : *table) {
        if (std::ranges::find(kCaseChecks, key.str()) == kCaseChecks.end()) {
            return "no check " + Quote(key.str()) + " (stdout, regs, memory, ports, ends, e_clocks)";
        }
        uint64_t number = 0;
        if (std::string refusal = ReadInteger(value, 0, kMost, number); !refusal.empty()) {
            return std::string(key.str()) + ": " + refusal;
        }
        c.partPoints[std::string(key.str())] = number;
        c.points += number;
    }
    return {};
}

const std::vector<KeyRule>& GradingKeys() {
    static const std::vector<KeyRule> keys = {
        {"points", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadPoints(n, c); }},
        {"hint", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadText(n, c.hint); }},
        {"timeout", [](const toml::node& n, SuiteCase& c, const ReadContext&) { return ReadDuration(n, c.timeoutMs); }},
        {"max_output", [](const toml::node& n, SuiteCase& c,
                          const ReadContext&) { return ReadInteger(n, 1, uint64_t(1) << 30, c.maxOutput); }},
    };
    return keys;
}

// Whether the case checks what its points table gives points for.
bool CaseChecks(const SuiteCase& c, std::string_view check) {
    if (check == "stdout") return c.output.has_value() || c.outputMatches != nullptr;
    if (check == "regs") return !c.regs.empty();
    if (check == "memory") return !c.memory.empty();
    if (check == "ports") return !c.ports.empty();
    if (check == "e_clocks") return c.eClocksMin.has_value() || c.eClocksMax.has_value();
    return true;  // every run ends somehow
}

// A key of either table, the setup and expectation keys first.
const KeyRule* FindCaseKey(std::string_view key) {
    for (const std::vector<KeyRule>* table : {&CaseKeys(), &GradingKeys()}) {
        const auto rule = std::ranges::find(*table, key, &KeyRule::key);
        if (rule != table->end()) return &*rule;
    }
    return nullptr;
}

constexpr std::array<std::string_view, 5> kTopKeys = {"program", "board", "defaults", "case", "roster"};

size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

template <typename Names>
std::string UnknownKey(std::string_view key, const Names& names) {
    std::string text = "unknown key";
    for (std::string_view known : names) {
        if (EditDistance(key, known) <= 2) return text + "; did you mean " + Quote(known) + "?";
    }
    return text;
}

class SuiteParser {
public:
    SuiteParser(const std::string& path, const std::string& folder, Suite& suite, std::vector<std::string>& errors)
        : path_(path), folder_(folder), suite_(suite), errors_(errors) {}

    void Parse(const toml::table& root) {
        SuiteCase defaults;
        defaults.options.maxCycles = kSuiteDefaultMaxCycles;
        std::map<std::string, int> defaultsGiven;
        for (const auto& [key, value] : root) {
            const int line = Line(key.source());
            if (key.str() == "program") {
                ReadPrograms(value, line);
            } else if (key.str() == "roster") {
                ReadRoster(value, line);
            } else if (key.str() == "board") {
                ApplyKey("board", value, line, defaults, defaultsGiven);
            } else if (IsCaseKey(key.str())) {
                Error(line, key.str(), "unknown key at the top of the suite (it goes into [defaults] or a [[case]])");
            } else if (std::ranges::find(kTopKeys, key.str()) == kTopKeys.end()) {
                Error(line, key.str(), UnknownKey(key.str(), kTopKeys));
            }
        }
        if (const toml::node* node = root.get("defaults")) {
            const toml::table* table = node->as_table();
            if (!table) {
                Error(Line(node->source()), "defaults", "expected a table [defaults], got " + Describe(*node));
            } else {
                for (const auto& [key, value] : *table) {
                    if (key.str() == "name") {
                        Error(Line(key.source()), "name", "a name belongs to a [[case]], not to [defaults]");
                        continue;
                    }
                    ApplyKey(key.str(), value, Line(key.source()), defaults, defaultsGiven);
                }
            }
        }
        const toml::node* cases = root.get("case");
        const toml::array* list = cases ? cases->as_array() : nullptr;
        if (cases && (!list || !list->is_array_of_tables())) {
            Error(Line(cases->source()), "case", "expected [[case]] tables, got " + Describe(*cases));
            return;
        }
        if (!list || list->empty()) {
            Error(1, "case", "the suite has no [[case]]");
            return;
        }
        std::map<std::string, int> names;
        for (const toml::node& element : *list) {
            const toml::table& table = *element.as_table();
            SuiteCase c = defaults;
            c.line = Line(table.source());
            std::map<std::string, int> given = defaultsGiven;
            for (const auto& [key, value] : table) ApplyKey(key.str(), value, Line(key.source()), c, given);
            if (!given.contains("name") || c.name.empty()) {
                Error(c.line, "name", "every [[case]] needs a name");
            } else if (const auto [at, added] = names.emplace(c.name, c.line); !added) {
                Error(given["name"], "name",
                      "the name " + Quote(c.name) + " is used by the case at line " + std::to_string(at->second) +
                          " already");
            }
            CheckCombination(c, given);
            c.keyLines = std::move(given);
            suite_.cases.push_back(std::move(c));
        }
        const bool everyCaseRecalls =
            std::ranges::all_of(suite_.cases, [](const SuiteCase& c) { return !c.options.recallFile.empty(); });
        if (suite_.programPatterns.empty() && !everyCaseRecalls) {
            Error(1, "program", "the suite names no program (program = \"lab3.s19\", or a glob)");
        }
    }

    void Error(int line, std::string_view key, const std::string& message) {
        errors_.push_back(path_ + ":" + std::to_string(line) + ": key " + Quote(key) + ": " + message);
    }

private:
    static int Line(const toml::source_region& region) { return int(region.begin.line); }

    static bool IsCaseKey(std::string_view key) { return FindCaseKey(key) != nullptr; }

    void ReadPrograms(const toml::node& value, int line) {
        auto add = [&](const toml::node& entry) {
            const auto* text = entry.as_string();
            if (!text || text->get().empty()) {
                Error(line, "program", "expected a file name or a glob, got " + Describe(entry));
                return;
            }
            suite_.programPatterns.emplace_back(text->get(), Line(entry.source()) ? Line(entry.source()) : line);
        };
        if (const auto* array = value.as_array()) {
            if (array->empty()) Error(line, "program", "the list of programs is empty");
            for (const toml::node& entry : *array) add(entry);
        } else {
            add(value);
        }
    }

    void ApplyKey(std::string_view key, const toml::node& value, int line, SuiteCase& c,
                  std::map<std::string, int>& given) {
        const KeyRule* rule = FindCaseKey(key);
        if (!rule) {
            std::vector<std::string_view> names;
            for (const KeyRule& known : CaseKeys()) names.push_back(known.key);
            for (const KeyRule& known : GradingKeys()) names.push_back(known.key);
            Error(line, key, UnknownKey(key, names));
            return;
        }
        if (std::string refusal = rule->read(value, c, ReadContext{folder_}); !refusal.empty()) {
            Error(line, key, refusal);
            return;
        }
        given[std::string(key)] = line;
    }

    // What no key can refuse on its own, as zentrel-run refuses it.
    void CheckCombination(const SuiteCase& c, const std::map<std::string, int>& given) {
        if (!c.options.recallFile.empty()) {
            for (std::string_view key : {"ram", "rom", "pc", "sp", "no_reset", "noaccess"}) {
                if (const auto at = given.find(std::string(key)); at != given.end()) {
                    Error(at->second, key,
                          "cannot go with 'recall': the snapshot brings the memory map and the registers, and nothing "
                          "is reset");
                }
            }
        }
        if (c.ends && c.ends->kind == EndKind::Return && c.options.callAddress.empty()) {
            Error(given.at("ends"), "ends", "\"return\" is how a call ends: the case needs 'call'");
        }
        if (!c.options.untilAddress.empty() && !c.options.callAddress.empty()) {
            Error(given.at("until"), "until", "cannot go with 'call': a call runs until the subroutine returns");
        }
        if (c.ends && c.ends->kind == EndKind::Until && c.options.untilAddress.empty()) {
            Error(given.at("ends"), "ends", "\"until\" is how a run to an address ends: the case needs 'until'");
        }
        CheckBoard(c, given);
        if (c.ends && c.ends->kind == EndKind::CycleLimit && c.options.maxCycles == 0) {
            Error(given.at("ends"), "ends", "\"cycle limit\" needs a max_cycles above 0");
        }
        CheckPoints(c, given);
    }

    // Points for a check are points the case can earn.
    void CheckPoints(const SuiteCase& c, const std::map<std::string, int>& given) {
        for (const auto& [check, points] : c.partPoints) {
            if (!CaseChecks(c, check)) {
                Error(given.at("points"), "points",
                      "points for '" + check + "', but the case " + Quote(c.name) + " checks no " + check);
            }
        }
    }

    // roster = "students.txt" (read with the programs) or a list of ids.
    void ReadRoster(const toml::node& value, int line) {
        suite_.rosterLine = line;
        if (const auto* file = value.as_string()) {
            if (file->get().empty()) Error(line, "roster", "expected a roster file's name");
            suite_.rosterFile = file->get();
            return;
        }
        const auto* array = value.as_array();
        if (!array) {
            Error(line, "roster", "expected a file name or a list of ids, got " + Describe(value));
            return;
        }
        if (array->empty()) Error(line, "roster", "the roster is empty");
        for (const toml::node& entry : *array) {
            const auto* id = entry.as_string();
            if (!id) {
                Error(line, "roster", "expected a student's id, got " + Describe(entry));
                continue;
            }
            suite_.roster.push_back(id->get());
        }
    }

    // The EVB's devices on a case that runs on the teaching board. A
    // recalled snapshot brings its own board, which only the run can see.
    void CheckBoard(const SuiteCase& c, const std::map<std::string, int>& given) {
        struct EvbKey {
            std::string_view key;
            std::string_view device;
        };
        static constexpr std::array kEvbKeys = {
            EvbKey{"adc", "A/D converter"}, EvbKey{"pins", "pin inputs"},      EvbKey{"spi", "SPI"},
            EvbKey{"eeprom", "EEPROM"},     EvbKey{"ports", "Ports A to E"},   EvbKey{"chip", "chip choice"},
            EvbKey{"mode", "chip modes"},   EvbKey{"host_stdin", "host port"}, EvbKey{"host_stdout", "host port"},
        };
        if (!c.options.recallFile.empty()) return;
        if (c.options.board != BoardKind::Evb) {
            for (const EvbKey& evb : kEvbKeys) {
                if (const auto at = given.find(std::string(evb.key)); at != given.end()) {
                    Error(at->second, evb.key,
                          "the case " + Quote(c.name) + " runs on the teaching board, which has no " +
                              std::string(evb.device) + " (board = \"evb\" runs it on the EVB)");
                }
            }
            return;
        }
        const bool shiftRegister = c.options.spiDevice == SpiDevice::ShiftRegister595;
        if (!shiftRegister && std::ranges::any_of(c.ports, [](const PinsExpectation& p) { return p.name == "595"; })) {
            Error(given.at("ports"), "ports",
                  "'595' is the shift register's outputs: the case " + Quote(c.name) + " needs spi = \"595\"");
        }
    }

    const std::string& path_;
    const std::string& folder_;
    Suite& suite_;
    std::vector<std::string>& errors_;
};

// toml++ 3.3 classifies some characters outside ASCII by a table with holes
// (U+00A1 to U+0499 among them) and reaches an unreachable branch for them
// wherever it looks for white space: between tokens, and after a
// line-ending backslash in a multi-line string. TOML allows such
// characters only in strings and comments, so they are refused here
// wherever else they stand, before the parser sees them. Gives the line
// of the first, if any, and what is wrong with it.
struct RefusedCharacter {
    int line;
    const char* why;
};
constexpr const char* kOutsideStrings = "a character outside ASCII outside a string or comment";
constexpr const char* kAfterBackslash =
    "a character outside ASCII after a backslash in a multi-line string (write it as \\uXXXX)";
std::optional<RefusedCharacter> CharacterOutsideAsciiOutsideStrings(std::string_view text) {
    enum class In { Tokens, Comment, Basic, Literal, MultiBasic, MultiLiteral };
    In in = In::Tokens;
    int line = 1;
    const auto at = [&](size_t i, std::string_view what) { return text.substr(i, what.size()) == what; };
    // The last two characters of the tokens but blanks. A quote opens a
    // string only where TOML has one: after =, [, {, a comma, a dot that
    // ends a key, or at the start of a line. Elsewhere the parser may take
    // it as part of a value it scans, and what follows with it.
    char last = '\n', beforeLast = '\n';
    bool scanning = false;
    const auto opensString = [&] {
        if (last == '.') return !(std::isdigit(uint8_t(beforeLast)) || beforeLast == '+' || beforeLast == '-');
        return std::string_view("\n=[{,").find(last) != std::string_view::npos;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Tokens;
            if (in == In::Tokens) last = beforeLast = '\n', scanning = false;
            continue;
        }
        switch (in) {
            case In::Tokens:
                if (uint8_t(c) >= 0x80) return RefusedCharacter{line, kOutsideStrings};
                // A bare value (a number, a date, true) is scanned up to the
                // next blank, comma or closing bracket, quotes and all.
                if (scanning && std::string_view(" \t\r,]}#").find(c) != std::string_view::npos) scanning = false;
                if (!scanning && (std::isalnum(uint8_t(c)) || c == '+' || c == '-') &&
                    std::string_view("=[,{").find(last) != std::string_view::npos) {
                    scanning = true;
                }
                if ((c == '"' || c == '\'') && (scanning || !opensString())) {
                    beforeLast = last, last = c;
                    break;
                }
                if (c != ' ' && c != '\t') beforeLast = last, last = c;
                if (c == '#') {
                    in = In::Comment;
                } else if (at(i, "\"\"\"")) {
                    in = In::MultiBasic, i += 2;
                } else if (at(i, "'''")) {
                    in = In::MultiLiteral, i += 2;
                } else if (c == '"') {
                    in = In::Basic;
                } else if (c == '\'') {
                    in = In::Literal;
                }
                break;
            case In::Comment: break;
            case In::Basic:
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                    ++i;
                } else if (c == '"') {
                    in = In::Tokens;
                }
                break;
            case In::Literal:
                if (c == '\'') in = In::Tokens;
                break;
            case In::MultiBasic:
                if (c == '\\') {
                    size_t next = i + 1;
                    while (next < text.size() &&
                           (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n')) {
                        if (text[next] == '\n') ++line;
                        ++next;
                    }
                    // Right after the backslash too: the parser asks whether
                    // that character is white space before it finds the
                    // escape invalid.
                    if (next < text.size() && uint8_t(text[next]) >= 0x80)
                        return RefusedCharacter{line, kAfterBackslash};
                    i = next > i + 1 ? next - 1 : i + 1;
                } else if (at(i, "\"\"\"")) {
                    in = In::Tokens, i += 2;
                }
                break;
            case In::MultiLiteral:
                if (at(i, "'''")) in = In::Tokens, i += 2;
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ParseSuiteText(std::string_view text, const std::string& path, const std::string& folder, Suite& suite,
                    std::vector<std::string>& errors) {
    suite = Suite{};
    suite.path = path;
    suite.folder = folder;
    errors.clear();
    if (const std::optional<RefusedCharacter> refused = CharacterOutsideAsciiOutsideStrings(text)) {
        errors.push_back(path + ":" + std::to_string(refused->line) + ": " + refused->why);
        return false;
    }
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        errors.push_back(path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
        return false;
    }
    SuiteParser parser(path, folder, suite, errors);
    parser.Parse(root);
    return errors.empty();
}

namespace {

// One kind of input file: read once per path, the result or the refusal
// shared by every case that names it.
template <typename T>
class InputFiles {
public:
    using Reader = std::function<std::optional<T>(const std::string& path, std::string& error)>;
    explicit InputFiles(Reader read) : read_(std::move(read)) {}

    std::shared_ptr<const T> Get(const std::string& path, std::string& error) {
        auto [at, added] = files_.try_emplace(path);
        if (added) {
            if (std::optional<T> read = read_(path, at->second.error)) {
                at->second.value = std::make_shared<const T>(std::move(*read));
            }
        }
        error = at->second.error;
        return at->second.value;
    }

private:
    struct Read {
        std::shared_ptr<const T> value;
        std::string error;
    };
    Reader read_;
    std::map<std::string, Read> files_;
};

}  // namespace

bool ReadSuiteInputs(Suite& suite, std::vector<std::string>& errors) {
    InputFiles<PinSchedule> pinFiles(
        [](const std::string& path, std::string& error) { return ReadPinFile(path, error); });
    InputFiles<evb::EepromImage> eepromFiles([](const std::string& path, std::string& error) {
        std::error_code code;
        if (!fs::exists(path, code)) {
            error = "no such file (leave 'eeprom' out for an erased EEPROM)";
            return std::optional<evb::EepromImage>();
        }
        return ReadEepromFile(path, error);
    });
    // Named as the program loader refuses it: damaged, cut short, another
    // machine's or not linked.
    InputFiles<std::shared_ptr<const DebugInfo>> symbolFiles(
        [](const std::string& path, std::string& error) -> std::optional<std::shared_ptr<const DebugInfo>> {
            std::shared_ptr<const DebugInfo> info = LoadSymbolsFile(path, error);
            if (!info) {
                // The message names the file already, after the key.
                if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
                return std::nullopt;
            }
            return info;
        });
    // Checked here so that a case cannot fail for a snapshot that was never
    // one; each case reads it again as its run starts.
    InputFiles<bool> snapshotFiles([](const std::string& path, std::string& error) -> std::optional<bool> {
        if (!ReadSnapshotFile(path, &error)) {
            if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
            return std::nullopt;
        }
        return true;
    });
    // A file named in [defaults] is refused once, not once per case.
    std::set<std::string> said;
    const size_t before = errors.size();
    for (SuiteCase& c : suite.cases) {
        const auto take = [&](auto& files, const std::string& path, const char* key, auto& into) {
            if (path.empty()) return;
            std::string error;
            into = files.Get(path, error);
            if (into) return;
            const auto line = c.keyLines.find(key);
            const std::string message = suite.path + ":" +
                                        std::to_string(line != c.keyLines.end() ? line->second : c.line) + ": key '" +
                                        key + "': " + path + ": " + error;
            if (said.insert(message).second) errors.push_back(message);
        };
        take(pinFiles, c.options.pinsFile, "pins", c.pins);
        take(eepromFiles, c.options.eepromFile, "eeprom", c.eeprom);
        std::shared_ptr<const std::shared_ptr<const DebugInfo>> symbols;
        take(symbolFiles, c.options.symbolsFile, "symbols", symbols);
        if (symbols) c.symbols = *symbols;
        std::shared_ptr<const bool> snapshot;
        take(snapshotFiles, c.options.recallFile, "recall", snapshot);
    }
    return errors.size() == before;
}

bool ReadSuiteFile(const std::string& path, Suite& suite, std::vector<std::string>& errors) {
    errors.clear();
    std::string problem;
    // An empty suite is read, and refused for having no case.
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path, problem, true);
    if (!bytes) {
        errors.push_back(path + ": cannot read the suite file: " + problem);
        return false;
    }
    const std::string text(bytes->begin(), bytes->end());
    const std::string folder = fs::path(path).parent_path().string();
    if (!ParseSuiteText(text, path, folder, suite, errors)) return false;
    const bool found = ResolveSuitePrograms(suite, errors);
    return ReadSuiteInputs(suite, errors) && found;
}
