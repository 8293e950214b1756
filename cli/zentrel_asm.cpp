// zentrel-asm: the Motorola-syntax assembler's command line.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/asm_options.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    AsmCommandLine commandLine;
    std::string error;
    if (!ParseAsmCommandLine(args, commandLine, error)) {
        std::fprintf(stderr, "zentrel-asm: %s\nTry 'zentrel-asm --help'.\n", error.c_str());
        return kAsmExitUsage;
    }
    if (commandLine.help) {
        std::fputs(AsmUsage().c_str(), stdout);
        return 0;
    }
    return RunAsmCommand(commandLine.command);
}
