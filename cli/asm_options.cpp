#include "cli/asm_options.h"

#include <CLI/CLI.hpp>

#include "asm/assembler.h"
#include "cli/left_out.h"
#include "cli/option_values.h"

namespace {

constexpr const char* kDescription =
    "Assembles an M68HC11 program written in Motorola syntax (the freeware assembler's dialect\n"
    "that course material uses) into PROG.s19 and the listing PROG.lst; with --elf also PROG.elf,\n"
    "with the symbols and the line table a debugger reads. Messages go to standard error as\n"
    "FILE:LINE:COLUMN: error: TEXT. Exit status: 0 assembled, 1 assembly errors, 2 bad usage or a\n"
    "file that cannot be read or written.";

void Declare(CLI::App& app, AsmCommandLine& line) {
    AsmCommand& c = line.command;
    app.set_help_flag();
    // On Windows CLI11 would read /x as an option; here it is a file's path.
    app.allow_windows_style_options(false);
    if (const std::string leftOut = AsmLeftOut(); !leftOut.empty()) app.footer(leftOut.substr(2));
    app.add_option("PROG.asm", c.source, "the source");
    OptionDeclarations d(app);
    d.Group("Options");
    d.Value<std::string>("-o", c.output, ReadFileName, "FILE", "the S-record file (default: PROG.s19)");
    d.Value<std::string>("--listing", c.listing, ReadFileName, "FILE",
                         "the listing (default: the S-record file's name with .lst)");
    d.Flag("--elf", c.elf, true, "also write an ELF file with symbols and DWARF lines beside the S-records");
    d.List<std::string>("-I", c.includeDirs, ReadFileName, "DIR", "look for INCLUDE files here too; may be repeated");
    d.List<std::pair<std::string, int32_t>>(
        "--define", c.defines,
        [](const std::string& text, std::pair<std::string, int32_t>& define) -> std::string {
            const size_t equals = text.find('=');
            const std::string name = text.substr(0, equals);
            if (name.empty() || equals == std::string::npos) return "'" + text + "' is not NAME=VALUE";
            const std::optional<int32_t> value = ParseAsmNumber(text.substr(equals + 1));
            if (!value) return "'" + text.substr(equals + 1) + "' is no number ($hex, %binary, @octal, decimal)";
            define = {name, *value};
            return {};
        },
        "NAME=VALUE", "define NAME as VALUE before the first line, as EQU would; may be repeated");
    d.Flag("--quiet", c.quiet, true, "print errors only: no warnings, no summary");
    d.Flag("-h,--help", line.help, true, "show this text");
}

}  // namespace

bool ParseAsmCommandLine(std::span<const std::string> args, AsmCommandLine& commandLine, std::string& error) {
    error.clear();
    commandLine = {};
    CLI::App app{kDescription, "zentrel-asm"};
    Declare(app, commandLine);
    if (!ParseArguments(app, args, error)) return false;
    if (!commandLine.help && commandLine.command.source.empty()) {
        error = "PROG.asm is required";
        return false;
    }
    return true;
}

std::string AsmUsage() {
    CLI::App app{kDescription, "zentrel-asm"};
    AsmCommandLine unused;
    Declare(app, unused);
    return app.help();
}
