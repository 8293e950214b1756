// zentrel-run --suite: read the suite, run it, report it.
#pragma once

#include <string>

struct SuiteCommand {
    std::string file;   // empty: no suite asked for
    unsigned jobs = 0;  // 0: one thread per core
    std::string junit;  // JUnit XML to write, if any
    std::string json;   // JSON to write, if any
};

// Prints a line per case and the summary on standard output, the suite's
// mistakes on standard error. Gives 0 when every case passed, 1 when one
// failed, 2 for a suite that cannot run or a report that cannot be written.
int RunSuiteCommand(const SuiteCommand& command);
