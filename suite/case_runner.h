// One case of a suite on one program: a fresh machine, set up as zentrel-run
// sets it up for the same options, run on the calling thread, and what the
// case expected compared with what happened.
#pragma once

#include <atomic>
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
    std::string student;   // the student's id, empty when the suite has no programs
    size_t position = 0;   // the student's place in the whole class
    size_t caseIndex = 0;  // the case's place in the suite
    std::string program;   // the program's name, empty for a recalled snapshot
    std::string name;      // the case's
    bool passed = false;
    // The run could not start (a program that does not load, a refused
    // breakpoint): why, and nothing below is meaningful.
    std::string problem;

    EndKind ended = EndKind::Stop;
    std::string reportLine;        // the stop report as zentrel-run prints it
    std::string where;             // "at 800e loop (prog.s:17)"; empty for a call that returned
    std::string output;            // every byte the program sent on the SCI
    std::string hostOutput;        // every byte it sent on the EVB's host port
    std::vector<std::string> log;  // the logpoints' lines, "log LOC: TEXT", in the order they came
    CpuState cpu;                  // the registers at the end
    uint64_t eClocks = 0;
    uint64_t instructions = 0;
    double seconds = 0;

    // What differed from the case, one text each (a text may hold several
    // lines), in the order the case lists its expectations, and the checks
    // (kCaseChecks) that failed.
    std::vector<std::string> failures;
    std::vector<std::string> failedChecks;

    // The run was cut short: past the case's wall-clock timeout, or past
    // its max_output bytes of SCI output (the bytes kept in output).
    bool timedOut = false;
    bool outputLimit = false;
    // Stopped by an interrupt of the whole suite: not a result at all.
    bool interrupted = false;

    uint64_t points = 0;     // earned
    uint64_t maxPoints = 0;  // the case's worth
};

// program is null when the case starts from a snapshot. cancel, when set,
// stops the run (within milliseconds) and marks the result interrupted.
CaseResult RunCase(const SuiteCase& c, const ProgramImage* program, const std::atomic<bool>* cancel = nullptr);

// What a student whose program is missing gets for a case: failed, with
// why, and no points.
CaseResult MissingSubmission(const SuiteCase& c, const std::string& missing);

// The case's points for its result: all or nothing, or each check's part.
void GradeCase(const SuiteCase& c, CaseResult& r);

// Bytes as a double-quoted string a terminal and a log show safely:
// printable ASCII as it is, \r \n \t \" \\ escaped, other bytes as \xNN.
std::string QuoteBytes(std::string_view bytes);
