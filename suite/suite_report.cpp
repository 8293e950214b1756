#include "suite/suite_report.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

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

// The text of a failure as the terminal and the CI server show it: what
// differed, then how the run ended.
std::string FailureText(const CaseResult& r) {
    if (!r.problem.empty()) return "could not run: " + r.problem;
    std::string text;
    for (const std::string& failure : r.failures) text += failure + "\n";
    text += "run ended: " + r.reportLine;
    if (!r.where.empty()) text += " " + r.where;
    return text;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// The results program by program, in the order the suite ran them.
std::vector<std::pair<std::string, std::vector<const CaseResult*>>> ByProgram(const SuiteResults& results) {
    std::vector<std::pair<std::string, std::vector<const CaseResult*>>> groups;
    for (const CaseResult& r : results.cases) {
        if (groups.empty() || groups.back().first != r.program) groups.push_back({r.program, {}});
        groups.back().second.push_back(&r);
    }
    return groups;
}

}  // namespace

std::string XmlSafeText(std::string_view text) { return SafeText(text, true); }
std::string Utf8SafeText(std::string_view text) { return SafeText(text, false); }

std::string FormatCaseReport(const CaseResult& r, bool withProgram, bool colour) {
    std::string line = r.passed ? "PASS" : "FAIL";
    if (colour) line = (r.passed ? kGreen : kRed) + line + kReset;
    line += "  ";
    if (withProgram && !r.program.empty()) line += r.program + ": ";
    line += r.name + "\n";
    if (!r.passed) line += Indented(FailureText(r), "      ") + "\n";
    return line;
}

std::string SummaryLine(const SuiteResults& results) {
    return std::to_string(results.passed) + " passed, " + std::to_string(results.failed) + " failed";
}

bool WriteJUnit(const std::string& path, const Suite& suite, const SuiteResults& results, std::string& error) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("testsuites");
    root.append_attribute("name") = XmlSafeText(suite.path).c_str();
    root.append_attribute("tests") = results.cases.size();
    root.append_attribute("failures") = results.failed;
    root.append_attribute("errors") = 0;
    root.append_attribute("time") = Seconds(results.seconds).c_str();

    char timestamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(timestamp, sizeof timestamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char hostname[256] = "localhost";
    gethostname(hostname, sizeof hostname - 1);

    int id = 0;
    for (const auto& [program, cases] : ByProgram(results)) {
        const std::string name = program.empty() ? suite.path : program;
        size_t failed = 0;
        double seconds = 0;
        for (const CaseResult* r : cases) {
            failed += r->passed ? 0 : 1;
            seconds += r->seconds;
        }
        pugi::xml_node testsuite = root.append_child("testsuite");
        testsuite.append_attribute("name") = XmlSafeText(name).c_str();
        testsuite.append_attribute("id") = id++;
        testsuite.append_attribute("package") = XmlSafeText(suite.path).c_str();
        testsuite.append_attribute("tests") = cases.size();
        testsuite.append_attribute("failures") = failed;
        testsuite.append_attribute("errors") = 0;
        testsuite.append_attribute("skipped") = 0;
        testsuite.append_attribute("time") = Seconds(seconds).c_str();
        testsuite.append_attribute("timestamp") = timestamp;
        testsuite.append_attribute("hostname") = XmlSafeText(hostname).c_str();
        testsuite.append_child("properties");
        for (const CaseResult* r : cases) {
            pugi::xml_node testcase = testsuite.append_child("testcase");
            testcase.append_attribute("name") = XmlSafeText(r->name).c_str();
            testcase.append_attribute("classname") = XmlSafeText(name).c_str();
            testcase.append_attribute("time") = Seconds(r->seconds).c_str();
            if (!r->passed) {
                const std::string text = XmlSafeText(FailureText(*r));
                pugi::xml_node failure = testcase.append_child("failure");
                failure.append_attribute("message") = FirstLine(text).c_str();
                failure.append_attribute("type") = r->problem.empty() ? "mismatch" : "not run";
                failure.text() = text.c_str();
            }
            testcase.append_child("system-out").text() = XmlSafeText(r->output).c_str();
        }
        testsuite.append_child("system-out");
        testsuite.append_child("system-err");
    }
    if (!document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteJson(const std::string& path, const Suite& suite, const SuiteResults& results, std::string& error) {
    using nlohmann::ordered_json;
    ordered_json programs = ordered_json::array();
    for (const auto& [program, cases] : ByProgram(results)) {
        ordered_json list = ordered_json::array();
        for (const CaseResult* r : cases) {
            ordered_json c;
            c["name"] = r->name;
            c["passed"] = r->passed;
            if (!r->problem.empty()) {
                c["problem"] = Utf8SafeText(r->problem);
            } else {
                c["failures"] = ordered_json::array();
                for (const std::string& failure : r->failures) c["failures"].push_back(Utf8SafeText(failure));
                c["ended"] = EndKindName(r->ended);
                c["report"] = r->reportLine;
                c["where"] = Utf8SafeText(r->where);
                c["stdout"] = Utf8SafeText(r->output);
                const CpuState& cpu = r->cpu;
                c["registers"] = {{"A", cpu.GetA()}, {"B", cpu.GetB()}, {"X", cpu.X},          {"Y", cpu.Y},
                                  {"SP", cpu.SP},    {"PC", cpu.PC},    {"CCR", cpu.PackCcr()}};
                c["e_clocks"] = r->eClocks;
                c["instructions"] = r->instructions;
            }
            c["seconds"] = r->seconds;
            list.push_back(std::move(c));
        }
        ordered_json entry;
        entry["program"] = program.empty() ? nullptr : ordered_json(Utf8SafeText(program));
        entry["cases"] = std::move(list);
        programs.push_back(std::move(entry));
    }
    ordered_json document;
    document["suite"] = Utf8SafeText(suite.path);
    document["passed"] = results.passed;
    document["failed"] = results.failed;
    document["seconds"] = results.seconds;
    document["programs"] = std::move(programs);
    std::ofstream out(path, std::ios::binary);
    out << document.dump(2) << "\n";
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
