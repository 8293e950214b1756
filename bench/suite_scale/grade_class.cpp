// How long a whole course takes to grade: a roster of 1,000 students (every
// fiftieth handed in nothing), 5 cases each with points and hints, run on a
// pool of one thread per core (or the number given as the first argument),
// then every report written: JSON, JUnit, the gradebook CSV and a feedback
// file per student. A measurement program, not a test: it prints what it took.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "suite/gradebook.h"
#include "suite/suite_reader.h"
#include "suite/suite_runner.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    constexpr int kStudents = 1000;
    constexpr int kCases = 5;
    const unsigned jobs = argc > 1 ? unsigned(std::atoi(argv[1])) : 0;

    char pattern[] = "/tmp/zentrel_grade_class_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    std::ofstream roster(dir / "students.txt");
    for (int i = 0; i < kStudents; ++i) {
        const std::string id = "s" + std::to_string(10000 + i);
        roster << id << "\n";
        if (i % 50 == 49) continue;
        fs::create_directories(dir / "subs" / id);
        fs::copy_file(ZENTREL_CLASS_ECHO_PROGRAM, dir / "subs" / id / "lab.s19");
    }
    roster.close();
    std::ofstream suiteFile(dir / "lab.toml");
    suiteFile << "program = \"subs/{student}/lab.s19\"\nroster = \"students.txt\"\n";
    for (int c = 0; c < kCases; ++c) {
        const char digit = char('0' + c);
        suiteFile << "[[case]]\nname = \"echoes " << digit << "\"\nstdin = \"" << digit << "\"\nstdout = \"" << digit
                  << "\\r\\n\"\nmemory = { \"2000\" = [" << int(digit)
                  << "] }\npoints = { stdout = 2, memory = 1 }\nhint = \"Send the digit back, then CR LF.\"\n";
    }
    suiteFile.close();

    Suite suite;
    std::vector<std::string> errors;
    if (!ReadSuiteFile((dir / "lab.toml").string(), suite, errors)) {
        for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const SuiteResults results = RunSuite(suite, jobs);
    const auto reportsStart = std::chrono::steady_clock::now();
    const std::string json = GradebookJson(suite, results, {});
    std::string error;
    const bool written = WriteReports(
        json, {(dir / "r.json").string(), (dir / "r.xml").string(), (dir / "g.csv").string(), (dir / "fb").string()},
        error);
    const double reportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - reportsStart).count();
    const uintmax_t jsonBytes = fs::file_size(dir / "r.json");
    fs::remove_all(dir);
    if (!written) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const unsigned threads = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d students x %d cases on %u threads: %zu passed, %zu failed\n", kStudents, kCases, threads,
                results.passed, results.failed);
    std::printf("%.2f s to run, %.2f s to write the JSON (%ju bytes), JUnit, CSV and %d feedback files\n",
                results.seconds, reportSeconds, jsonBytes, kStudents);
    return results.failed == size_t(kStudents / 50 * kCases) ? 0 : 1;
}
