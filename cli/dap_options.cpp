#include "cli/dap_options.h"

#include <CLI/CLI.hpp>

#include "cli/option_values.h"
#include "cli/runner_options.h"

namespace {

constexpr const char* kDescription =
    "Debug Adapter Protocol server for the M68HC11 simulator: an editor (VS Code, Neovim, Emacs)\n"
    "launches a program (S-records, an ELF file or a Motorola-syntax source) on the teaching\n"
    "board or the EVB and debugs it. Speaks the protocol on standard input and output, or with\n"
    "--port on one TCP connection accepted on 127.0.0.1.";

void Declare(CLI::App& app, DapCommandLine& line) {
    app.set_help_flag();
    OptionDeclarations d(app);
    d.Group("Options");
    const OptionReader<std::optional<uint16_t>> readPort = [](const std::string& text, std::optional<uint16_t>& port) {
        uint64_t number = 0;
        std::string refusal = ReadDecimalNumber(text, 0, 65535, number);
        if (refusal.empty()) port = uint16_t(number);
        return refusal;
    };
    d.Value<std::optional<uint16_t>>("--port", line.port, readPort, "N",
                                     "listen on 127.0.0.1:N (0: a free port, named on standard error) and serve the "
                                     "one client that connects");
    d.Flag("-h,--help", line.help, true, "show this text");
    d.Flag("--version", line.version, true, "name the version and exit");
}

}  // namespace

bool ParseDapCommandLine(std::span<const std::string> args, DapCommandLine& commandLine, std::string& error) {
    error.clear();
    commandLine = {};
    CLI::App app{kDescription, "zentrel-dap"};
    Declare(app, commandLine);
    return ParseArguments(app, args, error);
}

std::string DapUsage() {
    CLI::App app{kDescription, "zentrel-dap"};
    DapCommandLine unused;
    Declare(app, unused);
    return app.help();
}

bool ReadLaunchArguments(const std::vector<std::string>& args, RunnerOptions& options, std::string& error) {
    RunnerCommandLine commandLine;
    if (!ParseRunnerCommandLine(args, commandLine, error)) return false;
    options = commandLine.options;
    return true;
}
