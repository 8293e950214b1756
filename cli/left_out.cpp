/*
 * Builds the help text for what this build cannot do, appending one indented item for each
 * ZENTREL_NO_ macro that the program in question checks and finds defined at compile time. If no
 * item is added, the result is empty.
 */
#include "cli/left_out.h"

namespace {

// The heading needs no line break after it, because each item brings its own in front.
std::string Paragraph(const std::string& items) {
    return items.empty() ? std::string() : "\n\nLeft out of this build:" + items;
}

}  // namespace

std::string RunnerLeftOut() {
    std::string items;
#ifdef ZENTREL_NO_ELF
    items +=
        "\n  ELF programs and --symbols: load S-records, or a Motorola-syntax source, which brings\n"
        "  its names and lines";
#endif
#ifdef ZENTREL_NO_DEBUG_CONSOLE
    items += "\n  --debug, the terminal debugger: there is no MinGW build of libedit";
#endif
#ifdef ZENTREL_NO_REGEX
    items +=
        "\n  stdout_matches in test suites (stdout compares the whole output), and {student} in\n"
        "  their program paths (with it a roster): name the files, or a glob without it";
#endif
    return Paragraph(items);
}

std::string AsmLeftOut() {
    std::string items;
#ifdef ZENTREL_NO_ELF
    items += "\n  --elf: the S-records and the listing are written";
#endif
    return Paragraph(items);
}
