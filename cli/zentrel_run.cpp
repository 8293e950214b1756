// zentrel-run: loads one S-record program (or recalls a snapshot) into a
// fresh board, resets it as the Load command does and runs it headless on
// the same engine as the desktop program.

#include <cstdio>
#include <string>
#include <vector>

#ifndef ZENTREL_NO_DEBUG_CONSOLE
#include "cli/debug_console.h"
#endif
#include "cli/runner_options.h"
#include "run/console.h"
#include "run/headless_runner.h"
#include "run/version.h"

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    RunnerCommandLine commandLine;
    std::string error;
    if (!ParseRunnerCommandLine(args, commandLine, error)) {
        std::fprintf(stderr, "zentrel-run: %s\nTry 'zentrel-run --help'.\n", error.c_str());
        return kExitUsage;
    }
    if (commandLine.version) {
        std::printf("%s %s\n", "zentrel-run", ZentrelVersion());
        return 0;
    }
    if (commandLine.help) {
        std::fputs(RunnerUsage().c_str(), stdout);
        return 0;
    }
    if (!commandLine.suite.file.empty()) return RunSuiteCommand(commandLine.suite);
    if (!commandLine.suite.mergeParts.empty()) return MergeReportsCommand(commandLine.suite);
    if (commandLine.debug.on) {
#ifdef ZENTREL_NO_DEBUG_CONSOLE
        std::fputs("zentrel-run: --debug is left out of this build (see zentrel-run --help)\n", stderr);
        return kExitUsage;
#else
        return RunDebugConsole(commandLine.options, commandLine.debug);
#endif
    }
    return RunHeadless(commandLine.options);
}
