#include "suite/suite_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/headless_runner.h"
#include "suite/gradebook.h"
#include "suite/suite_reader.h"
#include "suite/suite_report.h"
#include "suite/suite_runner.h"

namespace {

constexpr int kExitCaseFailed = 1;

std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};

extern "C" void OnInterrupt(int signal) {
    gSignal.store(signal);
    gInterrupted.store(true);
}

// SIGINT and SIGTERM end the class early, as a job scheduler's time limit
// or Ctrl+C does; the reports still get written.
#ifdef _WIN32
// Windows has no sigaction(): its C library's signal() takes Ctrl+C from
// the console as SIGINT.
class InterruptHandlers {
public:
    InterruptHandlers() : oldInt_(std::signal(SIGINT, OnInterrupt)), oldTerm_(std::signal(SIGTERM, OnInterrupt)) {}
    ~InterruptHandlers() {
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;

private:
    void (*oldInt_)(int);
    void (*oldTerm_)(int);
};
#else
class InterruptHandlers {
public:
    InterruptHandlers() {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~InterruptHandlers() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};
#endif

bool UseColour() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr && !(term && std::strcmp(term, "dumb") == 0);
}

ReportFiles FilesOf(const SuiteCommand& command) {
    return {command.json, command.junit, command.csv, command.feedback};
}

bool AnyReport(const ReportFiles& files) {
    return !files.json.empty() || !files.junit.empty() || !files.csv.empty() || !files.feedback.empty();
}

}  // namespace

int RunSuiteCommand(const SuiteCommand& command) {
    Suite suite;
    std::vector<std::string> errors;
    if (!ReadSuiteFile(command.file, suite, errors)) {
        for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
        return kExitUsage;
    }
    GradebookOptions options;
    options.times = command.times;
    SuiteRunControl control;
    if (command.shards != 0) {
        options.shard = std::to_string(command.shard) + "/" + std::to_string(command.shards);
        control.students = ShardStudents(suite, command.shard, command.shards);
    } else {
        control.students.resize(ClassSize(suite));
        for (size_t i = 0; i < control.students.size(); ++i) control.students[i] = i;
    }
    const ReportFiles files = FilesOf(command);

    // The results so far, for the reports rewritten as the class runs.
    SuiteResults sofar;
    sofar.classSize = ClassSize(suite);
    sofar.students = control.students;
    sofar.complete = false;
    std::string error;
    // Written before anything runs: a report that cannot be written ends
    // the command before the class's time is spent.
    if (AnyReport(files) && !WriteReports(GradebookJson(suite, sofar, options), files, error)) {
        std::fprintf(stderr, "zentrel-run: %s\n", error.c_str());
        return kExitUsage;
    }
    auto lastWrite = std::chrono::steady_clock::now();
    bool writeFailed = false;

    gInterrupted = false;
    InterruptHandlers handlers;
    control.cancel = &gInterrupted;
    control.tick = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!AnyReport(files) || writeFailed || now - lastWrite < std::chrono::seconds(1)) return;
        lastWrite = now;
        if (!WriteReports(GradebookJson(suite, sofar, options), files, error)) writeFailed = true;
    };
    const bool colour = UseColour();
    const bool withStudent = suite.students.size() > 1;
    SuiteResults results = RunSuite(
        suite, command.jobs,
        [&](const CaseResult& result) {
            std::fputs(FormatCaseReport(result, withStudent, colour).c_str(), stdout);
            std::fflush(stdout);
            sofar.cases.push_back(result);
            (result.passed ? sofar.passed : sofar.failed) += 1;
        },
        control);
    const std::string json = GradebookJson(suite, results, options);
    std::fputs(StudentTable(json).c_str(), stdout);
    std::fflush(stdout);

    int exitCode = results.failed == 0 ? kExitStop : kExitCaseFailed;
    if (AnyReport(files) && !WriteReports(json, files, error)) writeFailed = true;
    if (writeFailed) {
        std::fprintf(stderr, "zentrel-run: %s\n", error.c_str());
        exitCode = kExitUsage;
    }
    if (!results.complete) exitCode = 128 + gSignal.load();
    return exitCode;
}

int MergeReportsCommand(const SuiteCommand& command) {
    std::string json, error;
    if (!MergeReports(command.mergeParts, json, error) || !WriteReports(json, FilesOf(command), error)) {
        std::fprintf(stderr, "zentrel-run: %s\n", error.c_str());
        return kExitUsage;
    }
    bool allPassed = false;
    std::fputs(StudentTable(json, &allPassed).c_str(), stdout);
    return allPassed ? kExitStop : kExitCaseFailed;
}
