// A test suite for M68HC11 programs: which programs, and the cases each of
// them is run through, every case on a fresh machine.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/evb/eeprom.h"
#include "core/evb_state.h"
#include "debuginfo/debug_info.h"
#include "run/headless_runner.h"

namespace re2 {
class RE2;
}

// How a case expects the run to end.
enum class EndKind { Stop, Breakpoint, Watchpoint, Error, CycleLimit, Return, Until };

struct EndExpectation {
    EndKind kind = EndKind::Stop;
    // "breakpoint at done": the address as typed, read once the program is
    // loaded so that it may name a symbol.
    std::string at;
};

struct RegisterExpectation {
    std::string name;  // A, B, D, X, Y, SP, PC or CCR
    uint16_t value = 0;
};

struct MemoryExpectation {
    std::string at;  // a symbol, SYMBOL+N or hexadecimal, read after the load
    std::vector<uint8_t> bytes;
};

// The EVB's pins at the end, by the name --dump-pins prints them with.
struct PinsExpectation {
    std::string name;  // PORTA to PORTE, or 595
    uint8_t value = 0;
};

struct SuiteCase {
    std::string name;
    int line = 0;  // of its [[case]] header, for messages
    // Everything that sets up the run; program is left empty, since the
    // suite names the programs.
    RunnerOptions options;
    std::string input;  // typed into the SCI, byte by byte as the program reads it
    // The line each key the case takes was given on, its own or of
    // [defaults], for messages after the parse.
    std::map<std::string, int> keyLines;
    // The files the options name (pins, eeprom, symbols), read once with
    // the suite and shared by every case that names the same file; the
    // EEPROM image is only ever copied into a case's machine.
    std::shared_ptr<const PinSchedule> pins;
    std::shared_ptr<const evb::EepromImage> eeprom;
    std::shared_ptr<const DebugInfo> symbols;

    std::string hostInput;                  // received by the EVB's host port, as the program reads it
    std::optional<std::string> hostOutput;  // exact text the host port sent
    std::optional<std::string> output;      // exact SCI text
    std::string outputPattern;              // the regex as written, for reports
    std::shared_ptr<const re2::RE2> outputMatches;
    std::vector<RegisterExpectation> regs;
    std::vector<MemoryExpectation> memory;
    std::vector<PinsExpectation> ports;
    // Unset: the run must end at a STOP, with call by returning, with until
    // by reaching it.
    std::optional<EndExpectation> ends;
    std::optional<uint64_t> eClocksMin;
    std::optional<uint64_t> eClocksMax;

    // Grading. points is what the whole case is worth; with partPoints
    // (points = { stdout = 2, memory = 1 }) each named check earns its own
    // points when it holds, and points is their sum.
    uint64_t points = 1;
    std::map<std::string, uint64_t> partPoints;
    std::string hint;  // shown with a failure in the student's feedback
    // The wall-clock safety net beside max_cycles, which stays the
    // deterministic bound, and the SCI bytes a case keeps.
    uint64_t timeoutMs = 60'000;
    uint64_t maxOutput = 64 * 1024;
};

// The checks of a case by the names a points table gives them, in the
// order a case's failures are listed.
inline constexpr std::array<std::string_view, 6> kCaseChecks = {"stdout", "regs", "memory",
                                                                "ports",  "ends", "e_clocks"};

struct SuiteProgram {
    std::string name;  // as the suite's folder sees it: "submissions/ann/lab3.s19"
    std::string path;  // what the process opens
};

// One member of the class: a student with the program found for them, or
// none and why.
struct SuiteStudent {
    std::string id;  // the roster's id, the {student} part of a path, or the program's name
    std::optional<SuiteProgram> program;
    std::string missing;    // no program: what was looked for ("subs/carl: no lab.s19")
    bool onRoster = false;  // named by the suite's roster
};

struct Suite {
    std::string path;    // the suite file as given
    std::string folder;  // where its relative paths start
    // The program entries as written (paths or globs), each with its line.
    std::vector<std::pair<std::string, int>> programPatterns;
    // roster = "students.txt" or a list of ids, with its line; empty: each
    // program found is a student.
    std::vector<std::string> roster;
    std::string rosterFile;  // as written, empty for a list
    int rosterLine = 0;
    // The class in the order of the roster, then those found that are not
    // on it; without a roster in the patterns' order, by name within each.
    // Empty only when every case starts from a snapshot.
    std::vector<SuiteStudent> students;
    std::vector<SuiteCase> cases;
};
