// zentrel-run's command line: every option, its range and its help line.
#pragma once

#include <span>
#include <string>

#include "run/headless_runner.h"
#include "suite/suite_command.h"

// --debug: the terminal debugger (cli/debug_console.h) on the program
// instead of a run.
struct DebugConsoleOptions {
    bool on = false;
    std::string commandFile;  // -x: commands run before the terminal's
    bool batch = false;       // --batch: end after them
};

struct RunnerCommandLine {
    RunnerOptions options;
    bool help = false;     // --help: show RunnerUsage, run nothing
    bool version = false;  // --version: name the version, run nothing
    SuiteCommand suite;    // --suite: run the suite instead of one program
    DebugConsoleOptions debug;
};

// The arguments after the program name. On bad usage gives false and a
// message naming the argument at fault. With --help no program is needed.
bool ParseRunnerCommandLine(std::span<const std::string> args, RunnerCommandLine& commandLine, std::string& error);

std::string RunnerUsage();
