/*
 * Runs one assembly from a source path to files on disk and gives the exit code. RunAsmCommand
 * assembles in memory first, prints the messages, and writes nothing if there were errors. After
 * that the S-records, the listing and the optional ELF file go out in that order, and the first
 * one that fails ends the run with the earlier ones left in place.
 */
#include "asm/asm_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "asm/assembler.h"
#include "asm/elf_writer.h"
#include "asm/outputs.h"

namespace fs = std::filesystem;

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a full disk shows in the stream's state and
    // not just a failed open.
    out.close();
    if (out) return true;
    std::fprintf(stderr, "zentrel-asm: %s: cannot be written\n", path.c_str());
    return false;
}

// Only warnings: the messages of a run without errors, when not quiet.
AsmResult WithoutWarnings(const AsmResult& result) {
    AsmResult copy;
    for (const AsmDiagnostic& d : result.diagnostics) {
        if (d.severity == AsmSeverity::Error) copy.diagnostics.push_back(d);
    }
    // The warnings count stays 0, so FormatDiagnostics prints no total for them either.
    copy.errors = result.errors;
    return copy;
}

}  // namespace

int RunAsmCommand(const AsmCommand& command) {
    std::error_code ec;
    if (!fs::is_regular_file(command.source, ec)) {
        std::fprintf(stderr, "zentrel-asm: %s: not found\n", command.source.c_str());
        return kAsmExitUsage;
    }
    AsmOptions options;
    options.includeDirs = command.includeDirs;
    options.defines = command.defines;
    const AsmResult result = AssembleFile(command.source, options);
    // An unreadable source comes back with no files at all, while an empty one still has its
    // entry.
    if (result.files.empty()) {
        std::fprintf(stderr, "zentrel-asm: %s: cannot be read\n", command.source.c_str());
        return kAsmExitUsage;
    }
    const std::string messages = FormatDiagnostics(command.quiet ? WithoutWarnings(result) : result);
    std::fputs(messages.c_str(), stderr);
    if (result.errors) return kAsmExitErrors;

    fs::path s19 =
        command.output.empty() ? fs::path(command.source).replace_extension(".s19") : fs::path(command.output);
    // Built from the S-record path, so an output of out/a.s19 puts the listing at out/a.lst, away
    // from the source.
    const fs::path listing =
        command.listing.empty() ? fs::path(s19).replace_extension(".lst") : fs::path(command.listing);
    const std::string header = fs::path(command.source).filename().string();
    if (!WriteText(s19.string(), FormatSRecords(result, header))) return kAsmExitUsage;
    if (!WriteText(listing.string(), FormatListing(result))) return kAsmExitUsage;
    std::string written = s19.string() + ", " + listing.string();
    if (command.elf) {
        const fs::path elf = fs::path(s19).replace_extension(".elf");
        std::string error;
        const std::string directory = fs::current_path(ec).string();
        if (!WriteElfFile(result, elf.string(), directory, error)) {
            std::fprintf(stderr, "zentrel-asm: %s: %s\n", elf.string().c_str(), error.c_str());
            return kAsmExitUsage;
        }
        written += ", " + elf.string();
    }
    if (!command.quiet) {
        char start[16] = "none";
        if (result.start) std::snprintf(start, sizeof start, "$%04X", unsigned(*result.start));
        std::printf("%s: %u bytes, start %s: %s\n", command.source.c_str(), result.ByteCount(), start, written.c_str());
    }
    return 0;
}
