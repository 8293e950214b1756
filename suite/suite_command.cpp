#include "suite/suite_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/headless_runner.h"
#include "suite/suite_reader.h"
#include "suite/suite_report.h"
#include "suite/suite_runner.h"

namespace {

constexpr int kExitCaseFailed = 1;

// Opened without truncating, so that a suite refused afterwards leaves an
// earlier report as it was; the file is written whole at the end.
bool CanWrite(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        std::fprintf(stderr, "zentrel-run: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(file);
    return true;
}

bool UseColour() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

int RunSuiteCommand(const SuiteCommand& command) {
    Suite suite;
    std::vector<std::string> errors;
    if (!ReadSuiteFile(command.file, suite, errors)) {
        for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
        return kExitUsage;
    }
    if (!command.junit.empty() && !CanWrite(command.junit)) return kExitUsage;
    if (!command.json.empty() && !CanWrite(command.json)) return kExitUsage;

    const bool colour = UseColour();
    const bool withProgram = suite.programs.size() > 1;
    const SuiteResults results = RunSuite(suite, command.jobs, [&](const CaseResult& result) {
        std::fputs(FormatCaseReport(result, withProgram, colour).c_str(), stdout);
        std::fflush(stdout);
    });
    std::printf("%s\n", SummaryLine(results).c_str());
    std::fflush(stdout);

    int exitCode = results.failed == 0 ? kExitStop : kExitCaseFailed;
    std::string error;
    if (!command.junit.empty() && !WriteJUnit(command.junit, suite, results, error)) {
        std::fprintf(stderr, "zentrel-run: %s\n", error.c_str());
        exitCode = kExitUsage;
    }
    if (!command.json.empty() && !WriteJson(command.json, suite, results, error)) {
        std::fprintf(stderr, "zentrel-run: %s\n", error.c_str());
        exitCode = kExitUsage;
    }
    return exitCode;
}
