#include "run/pin_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "run/input_file.h"

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

std::optional<BoardPin> ParsePinName(std::string_view name) {
    const std::string pin = Upper(name);
    if (pin == "XIRQ") return BoardPin::XIRQ;
    if (pin == "IRQ") return BoardPin::IRQ;
    if (pin.size() == 3 && pin.starts_with("PE") && pin[2] >= '0' && pin[2] <= '7') {
        return BoardPin(int(BoardPin::PE0) + (pin[2] - '0'));
    }
    if (pin == "STRA") return BoardPin::STRA;
    if (pin.size() == 3 && pin.starts_with("PC") && pin[2] >= '0' && pin[2] <= '7')
        return BoardPin(int(BoardPin::PC0) + pin[2] - '0');
    if (pin.size() == 3 && pin.starts_with("PD") && pin[2] >= '0' && pin[2] <= '5')
        return BoardPin(int(BoardPin::PD0) + pin[2] - '0');
    if (pin.size() == 3 && pin.starts_with("PA") && pin[2] >= '0' && pin[2] <= '7') {
        const int bit = pin[2] - '0';
        if (bit >= 3 && bit <= 6) return std::nullopt;  // outputs
        return BoardPin(bit);
    }
    return std::nullopt;
}

std::optional<uint8_t> ParseAnalogLevel(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const bool volts = text.back() == 'V' || text.back() == 'v';
    if (volts) text.remove_suffix(1);
    // Plain digits and one point only: no sign, exponent, inf or nan.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    const char* end = text.data() + text.size();
    if (volts) {
        double v = 0;
#if __cpp_lib_to_chars >= 201611L
        const auto [rest, code] = std::from_chars(text.data(), end, v);
        if (code != std::errc() || rest != end || !(v >= 0.0 && v <= 5.0)) return std::nullopt;
#else
        // The browser build's libc++ reads no floating-point number; its C
        // library does, and its locale is always "C".
        const std::string digits(text);
        char* rest = nullptr;
        v = std::strtod(digits.c_str(), &rest);
        if (rest != digits.c_str() + digits.size() || !(v >= 0.0 && v <= 5.0)) return std::nullopt;
#endif
        return uint8_t(std::lround(v / 5.0 * 255.0));
    }
    unsigned value = 0;
    const auto [rest, code] = std::from_chars(text.data(), end, value);
    if (code != std::errc() || rest != end || value > 255) return std::nullopt;
    return uint8_t(value);
}

std::optional<PinSchedule> ParsePinSchedule(std::string_view text, std::string& error) {
    PinSchedule schedule;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;
        const auto refuse = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (words.size() != 3) return refuse("expected E-CLOCK PIN LEVEL, e.g. 40000 PA0 1");
        PinChange change;
        const auto [rest, code] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), change.at);
        if (code != std::errc() || rest != words[0].data() + words[0].size()) {
            return refuse("'" + std::string(words[0]) + "' is no E-clock count (decimal digits)");
        }
        const std::optional<BoardPin> pin = ParsePinName(words[1]);
        if (!pin) {
            return refuse("'" + std::string(words[1]) +
                          "' is no input pin (PA0-PA2, PA7, PC0-PC7, PD0-PD5, PE0-PE7, STRA, XIRQ or IRQ)");
        }
        change.pin = *pin;
        if (change.pin >= BoardPin::PE0) {
            const std::optional<uint8_t> value = ParseAnalogLevel(words[2]);
            if (!value) {
                return refuse("'" + std::string(words[2]) + "' is no analog level (0-255, or 0-5 volts as 2.5V)");
            }
            change.value = *value;
            schedule.push_back(change);
            continue;
        }
        if (words[2] != "0" && words[2] != "1") return refuse("'" + std::string(words[2]) + "' is no level (0 or 1)");
        change.level = words[2] == "1";
        schedule.push_back(change);
    }
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const PinChange& a, const PinChange& b) { return a.at < b.at; });
    return schedule;
}

std::optional<PinSchedule> ReadPinFile(const std::filesystem::path& path, std::string& error) {
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path.string(), error);
    if (!bytes) return std::nullopt;
    return ParsePinSchedule(std::string(bytes->begin(), bytes->end()), error);
}
