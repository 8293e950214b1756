#include "suite/suite_report.h"

#include <cstdio>

namespace {

constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kReset = "\033[0m";

std::string Hex2(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", unsigned(byte));
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
size_t Utf8Length(std::string_view text) {
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t lead = byte(0);
    const auto continuation = [&](size_t i, uint8_t low = 0x80, uint8_t high = 0xbf) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        const uint8_t low = lead == 0xe0 ? 0xa0 : 0x80;
        const uint8_t high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const uint8_t low = lead == 0xf0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

std::string SafeText(std::string_view text, bool forXml) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        size_t length = Utf8Length(text.substr(i));
        if (forXml) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') length = 0;
            // U+FFFE and U+FFFF are no characters XML allows.
            if (length == 3 && c == 0xef && uint8_t(text[i + 1]) == 0xbf && uint8_t(text[i + 2]) >= 0xbe) length = 0;
        }
        if (length == 0) {
            safe += Hex2(c);
            ++i;
        } else {
            safe.append(text.substr(i, length));
            i += length;
        }
    }
    return safe;
}

std::string Indented(const std::string& text, const std::string& indent) {
    std::string out = indent;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

std::string FailureText(const std::string& problem, const std::vector<std::string>& failures, const std::string& report,
                        const std::string& where) {
    if (problem.starts_with("no submission")) return problem;
    if (!problem.empty()) return "could not run: " + problem;
    std::string text;
    for (const std::string& failure : failures) text += failure + "\n";
    text += "run ended: " + report;
    if (!where.empty()) text += " " + where;
    return text;
}

std::string XmlSafeText(std::string_view text) { return SafeText(text, true); }
std::string Utf8SafeText(std::string_view text) { return SafeText(text, false); }

std::string FormatCaseReport(const CaseResult& r, bool withProgram, bool colour) {
    std::string line = r.passed ? "PASS" : "FAIL";
    if (colour) line = (r.passed ? kGreen : kRed) + line + kReset;
    line += "  ";
    if (withProgram && !r.student.empty()) line += r.student + ": ";
    line += r.name + "\n";
    if (!r.passed) line += Indented(FailureText(r.problem, r.failures, r.reportLine, r.where), "      ") + "\n";
    return line;
}
