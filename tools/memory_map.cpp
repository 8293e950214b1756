// Draws a board's memory map as an SVG picture for the docs, from the map
// the board itself sets up at power-on (the runner's defaults for that
// board) and its own table of I/O registers, so the picture cannot drift
// from what the simulator does. Small regions get a minimum height, so the
// no-access bytes and the register block show beside 32 KiB of RAM.
//
// Usage: zentrel-memory-map teach|evb > map.svg
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/evb/eeprom.h"
#include "board/peek.h"
#include "cli/runner_options.h"

namespace {

struct Region {
    uint32_t first;
    uint32_t last;
    std::string name;
    const char* fill;
};

std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", unsigned(value));
    return text;
}

// What a run of equal attribute bits is, as the reports name it.
std::pair<std::string, const char*> Kind(uint8_t bits, uint32_t first, const Machine& m) {
    // The reset takes these bytes out of the map, whatever the block is.
    if (first < uint32_t(m.protections.noAccessBytes)) return {"no access", "#e0e0e0"};
    if (bits & ATTR_IO) return {"I/O", "#ffe0b0"};
    if ((bits & ATTR_RAM) && (bits & ATTR_ROM)) return {"RAM, also takes code", "#c8e6c9"};
    if (bits & ATTR_RAM) return {"RAM", "#c8e6c9"};
    if (bits & ATTR_ROM) return {"ROM: code and constants", "#bbdefb"};
    return {"no memory", "#f5f5f5"};
}

std::vector<Region> Regions(const Machine& m) {
    std::vector<Region> out;
    uint32_t first = 0;
    constexpr uint8_t kMapBits = ATTR_RAM | ATTR_ROM | ATTR_IO;
    for (uint32_t a = 1; a <= kMemorySize; ++a) {
        const bool ends = a == kMemorySize ||
                          (m.memory.attributes[a] & kMapBits) != (m.memory.attributes[first] & kMapBits) ||
                          (a == uint32_t(m.protections.noAccessBytes) && first < a);
        if (!ends) continue;
        auto [name, fill] = Kind(m.memory.attributes[first] & kMapBits, first, m);
        out.push_back({first, a - 1, name, fill});
        first = a;
    }
    return out;
}

// The named registers of an I/O region, in runs of nearby addresses.
std::vector<Region> RegisterGroups(BoardKind board, const Region& io) {
    std::vector<Region> groups;
    for (const IoRegister& r : IoRegisters(board)) {
        if (r.address < io.first || r.address > io.last) continue;
        const uint32_t last = r.address + r.bytes - 1;
        if (!groups.empty() && r.address <= groups.back().last + 16) {
            groups.back().last = std::max(groups.back().last, last);
            groups.back().name += std::string(" ") + r.name;
        } else {
            groups.push_back({r.address, last, r.name, "registers"});
        }
    }
    if (board == BoardKind::Evb && io.first <= evb::kEepromBase && io.last >= evb::kEepromBase) {
        groups.push_back({evb::kEepromBase, uint32_t(evb::kEepromBase + evb::kEepromSize - 1),
                          "EEPROM, programmed through PPROG", ""});
    }
    if (board == BoardKind::Evb && io.first <= kTraceFlipFlop && io.last >= kTraceFlipFlop) {
        groups.push_back({kTraceFlipFlop, kTraceFlipFlop, "trace flip-flop: a write resets it", ""});
    }
    if (board == BoardKind::Evb && io.first <= kAciaBase && io.last > kAciaBase) {
        groups.push_back({kAciaBase, uint32_t(kAciaBase + 1), "host port: MC6850 ACIA", ""});
    }
    if (board == BoardKind::Teach && io.first <= kLcdBase && kLcdLast <= io.last) {
        groups.push_back({kBuzzer, kBuzzer, "BUZZER", ""});
        groups.push_back({kLcdBase, kLcdLast, "LCD display RAM, 10 lines of 20", ""});
    }
    std::sort(groups.begin(), groups.end(), [](const Region& a, const Region& b) { return a.first < b.first; });
    return groups;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A group's register names, at most `per` to a line.
std::vector<std::string> Wrapped(const std::string& names, int per) {
    std::vector<std::string> lines{""};
    int onLine = 0;
    size_t at = 0;
    while (at < names.size()) {
        const size_t space = std::min(names.find(' ', at), names.size());
        if (onLine == per) {
            lines.push_back("");
            onLine = 0;
        }
        lines.back() += (onLine++ ? " " : "") + names.substr(at, space - at);
        at = space + 1;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::string(argv[1]) != "teach" && std::string(argv[1]) != "evb")) {
        std::fprintf(stderr, "usage: zentrel-memory-map teach|evb > map.svg\n");
        return 2;
    }
    const std::string board = argv[1];
    RunnerCommandLine commandLine;
    std::string error;
    const std::vector<std::string> args{"--board", board, "program.s19"};
    if (!ParseRunnerCommandLine(args, commandLine, error)) {
        std::fprintf(stderr, "zentrel-memory-map: %s\n", error.c_str());
        return 2;
    }
    const RunnerOptions& options = commandLine.options;
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    ApplyRunnerOptions(m, options);
    PowerOn(m, RunnerMemory(options));

    constexpr int kWidth = 700;
    constexpr int kBarX = 110;
    constexpr int kBarWidth = 190;
    constexpr int kMinHeight = 26;
    constexpr double kPixelsPerByte = 520.0 / kMemorySize;
    std::vector<Region> regions = Regions(m);
    std::string body;
    double y = 30;
    for (const Region& r : regions) {
        double height = std::max<double>(kMinHeight, (r.last - r.first + 1) * kPixelsPerByte);
        std::string labels;
        char line[512];
        if (r.name == "I/O") {
            // The block grows to hold the list of what answers in it.
            double gy = y + 4;
            for (const Region& g : RegisterGroups(m.board, r)) {
                const std::string range = Hex4(g.first) + (g.last != g.first ? "-" + Hex4(g.last) : "");
                const std::vector<std::string> lines = *g.fill ? Wrapped(g.name, 6) : std::vector<std::string>{g.name};
                for (size_t i = 0; i < lines.size(); ++i) {
                    if (i == 0) {
                        std::snprintf(line, sizeof line, "  <text x=\"%d\" y=\"%.1f\" class=\"io\">%s</text>\n",
                                      kBarX + kBarWidth + 12, gy + 10, range.c_str());
                        labels += line;
                    }
                    std::snprintf(line, sizeof line, "  <text x=\"%d\" y=\"%.1f\" class=\"io\">%s</text>\n",
                                  kBarX + kBarWidth + 100, gy + 10, Escaped(lines[i]).c_str());
                    labels += line;
                    gy += 14;
                }
            }
            height = std::max(height, gy + 4 - y);
        }
        std::snprintf(line, sizeof line,
                      "  <rect x=\"%d\" y=\"%.1f\" width=\"%d\" height=\"%.1f\" fill=\"%s\" stroke=\"#555\"/>\n"
                      "  <text x=\"%d\" y=\"%.1f\" class=\"addr\">%s</text>\n"
                      "  <text x=\"%d\" y=\"%.1f\" class=\"name\">%s</text>\n",
                      kBarX, y, kBarWidth, height, r.fill, kBarX - 8, y + 12, Hex4(r.first).c_str(),
                      kBarX + kBarWidth / 2, y + height / 2 + 5, Escaped(r.name).c_str());
        body += line + labels;
        y += height;
    }
    char end[160];
    std::snprintf(end, sizeof end, "  <text x=\"%d\" y=\"%.1f\" class=\"addr\">%s</text>\n", kBarX - 8, y + 4, "$FFFF");
    body += end;
    std::printf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
        "  <!-- Made by tools/memory_map.cpp (zentrel-memory-map %s): do not edit. -->\n"
        "  <style>text{font-family:sans-serif;font-size:12px;fill:#222}"
        ".addr{text-anchor:end;font-family:monospace}.name{text-anchor:middle}"
        ".io{font-family:monospace;font-size:11px}.title{font-size:15px;font-weight:bold}</style>\n"
        "  <rect width=\"100%%\" height=\"100%%\" fill=\"#fff\"/>\n"
        "  <text x=\"10\" y=\"18\" class=\"title\">%s</text>\n%s</svg>\n",
        kWidth, int(y) + 16, kWidth, int(y) + 16, board.c_str(),
        board == "evb" ? "The EVB's memory map (zentrel-run --board evb)" : "The teaching board's memory map",
        body.c_str());
    return 0;
}
