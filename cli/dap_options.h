// zentrel-dap's command line: the transport, standard input and output
// unless a port is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "run/headless_runner.h"

struct DapCommandLine {
    std::optional<uint16_t> port;  // listen on 127.0.0.1 instead of using stdio
    bool help = false;
    bool version = false;  // --version: name the version, serve nothing
};

bool ParseDapCommandLine(std::span<const std::string> args, DapCommandLine& commandLine, std::string& error);
std::string DapUsage();

// A launch request's program options, read by zentrel-run's own command
// line: the same names, ranges and refusals.
bool ReadLaunchArguments(const std::vector<std::string>& args, RunnerOptions& options, std::string& error);
