// One case of a suite on one program: a fresh machine, set up as zentrel-run
// sets it up for the same options, run on the calling thread, and what the
// case expected compared with what happened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cpu_state.h"
#include "run/headless_runner.h"
#include "suite/suite.h"

// A program file read once for all of its cases.
struct ProgramImage {
    std::string name;  // as the suite names it
    std::string path;
    std::vector<uint8_t> bytes;
    std::string readError;  // the file could not be read: why
};

// How a run ended, in the words of a case's `ends`.
const char* EndKindName(EndKind kind);

struct CaseResult {
    std::string program;  // the program's name, empty for a recalled snapshot
    std::string name;     // the case's
    bool passed = false;
    // The run could not start (a program that does not load, a refused
    // breakpoint): why, and nothing below is meaningful.
    std::string problem;

    EndKind ended = EndKind::Stop;
    std::string reportLine;  // the stop report as zentrel-run prints it
    std::string where;       // "at 800e loop (prog.s:17)"; empty for a call that returned
    std::string output;      // every byte the program sent on the SCI
    CpuState cpu;            // the registers at the end
    uint64_t eClocks = 0;
    uint64_t instructions = 0;
    double seconds = 0;

    // What differed from the case, one text each (a text may hold several
    // lines), in the order the case lists its expectations.
    std::vector<std::string> failures;
};

// program is null when the case starts from a snapshot.
CaseResult RunCase(const SuiteCase& c, const ProgramImage* program);

// Bytes as a double-quoted string a terminal and a log show safely:
// printable ASCII as it is, \r \n \t \" \\ escaped, other bytes as \xNN.
std::string QuoteBytes(std::string_view bytes);
