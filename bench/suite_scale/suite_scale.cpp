// How long a class's worth of submissions takes: 300 copies of one program,
// each run through a suite of 10 cases of about a million instructions, on
// a pool of one thread per core (or the number given as the first
// argument). A measurement program, not a test: it prints what it took.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "suite/suite_reader.h"
#include "suite/suite_runner.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    constexpr int kPrograms = 300;
    constexpr int kCases = 10;
    const unsigned jobs = argc > 1 ? unsigned(std::atoi(argv[1])) : 0;

    char pattern[] = "/tmp/zentrel_suite_scale_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    for (int i = 0; i < kPrograms; ++i) {
        const fs::path folder = dir / "submissions" / ("student" + std::to_string(i));
        fs::create_directories(folder);
        fs::copy_file(ZENTREL_SUITE_SCALE_PROGRAM, folder / "lab.s19");
    }
    std::ofstream suiteFile(dir / "lab.toml");
    suiteFile << "program = \"submissions/*/lab.s19\"\n";
    for (int c = 0; c < kCases; ++c) {
        const char digit = char('0' + c);
        suiteFile << "[[case]]\nname = \"echoes " << digit << "\"\nstdin = \"" << digit << "\"\nstdout = \"" << digit
                  << "\"\nregs = { A = " << int(digit) << " }\nends = \"stop\"\n";
    }
    suiteFile.close();

    Suite suite;
    std::vector<std::string> errors;
    if (!ReadSuiteFile((dir / "lab.toml").string(), suite, errors)) {
        for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const SuiteResults results = RunSuite(suite, jobs);
    uint64_t instructions = 0;
    for (const CaseResult& r : results.cases) instructions += r.instructions;
    fs::remove_all(dir);

    const unsigned threads = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d programs x %d cases on %u threads: %zu passed, %zu failed\n", kPrograms, kCases, threads,
                results.passed, results.failed);
    std::printf("%.2f s, %.1f million instructions in all, %.0f million instructions per second\n", results.seconds,
                double(instructions) / 1e6, double(instructions) / 1e6 / results.seconds);
    return results.failed == 0 ? 0 : 1;
}
