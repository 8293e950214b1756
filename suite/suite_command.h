// zentrel-run --suite: read the suite, run it, report it; and
// --merge-reports: the shards' JSON reports as one whole run's reports.
#pragma once

#include <string>
#include <vector>

struct SuiteCommand {
    std::string file;                     // empty: no suite asked for
    unsigned jobs = 0;                    // 0: one thread per core
    std::string junit;                    // JUnit XML to write, if any
    std::string json;                     // JSON to write, if any
    std::string csv;                      // the gradebook CSV to write, if any
    std::string feedback;                 // a folder for a feedback file per student, if any
    bool times = false;                   // wall-clock times in the reports
    unsigned shard = 0;                   // the K of --shard K/N, 0 for the whole class
    unsigned shards = 0;                  // its N
    std::vector<std::string> mergeParts;  // --merge-reports: the shards' JSON files
};

// Prints a line per case, a table per student and the summary on standard
// output, the suite's mistakes on standard error. Gives 0 when every case
// passed, 1 when one failed, 2 for a suite that cannot run or a report
// that cannot be written, 128 + the signal's number when SIGINT or SIGTERM
// ended it (the reports then hold what ran, marked incomplete).
int RunSuiteCommand(const SuiteCommand& command);

// Merges the parts into the reports the command names; the same exit
// status as the whole run would have given.
int MergeReportsCommand(const SuiteCommand& command);
