// zentrel-dap: the Debug Adapter Protocol server, for editors that debug
// a program on the simulated board.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/dap_options.h"
#include "dap/session.h"
#include "run/version.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    DapCommandLine commandLine;
    std::string error;
    if (!ParseDapCommandLine(args, commandLine, error)) {
        std::fprintf(stderr, "zentrel-dap: %s\nTry 'zentrel-dap --help'.\n", error.c_str());
        return 2;
    }
    if (commandLine.version) {
        std::printf("%s %s\n", "zentrel-dap", ZentrelVersion());
        return 0;
    }
    if (commandLine.help) {
        std::fputs(DapUsage().c_str(), stdout);
        return 0;
    }
    return RunDebugAdapter(commandLine.port, ReadLaunchArguments);
}
