// zentrel-asm's command line.
#pragma once

#include <span>
#include <string>

#include "asm/asm_command.h"

struct AsmCommandLine {
    AsmCommand command;
    bool help = false;
};

// The arguments after the program name. On bad usage gives false and a
// message naming the argument at fault.
bool ParseAsmCommandLine(std::span<const std::string> args, AsmCommandLine& commandLine, std::string& error);

std::string AsmUsage();
