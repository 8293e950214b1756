// The Motorola-syntax assembler: source text in, a memory image, its names,
// the address of every instruction's line, a listing and the messages out.
// No file is written here; the outputs (S-records, listing, ELF) are made
// from the result, and the loaders take the result as it stands.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class AsmSeverity { Error, Warning };

struct AsmDiagnostic {
    AsmSeverity severity = AsmSeverity::Error;
    std::string file;     // as the source was named; empty for the command line
    uint32_t line = 0;    // from 1; 0 when the message concerns no line
    uint32_t column = 0;  // from 1, a tab counting as one
    std::string message;
    std::string sourceLine;
};

enum class AsmSymbolKind { Label, Equate, Set };

struct AsmSymbol {
    std::string name;
    uint16_t value = 0;
    AsmSymbolKind kind = AsmSymbolKind::Label;
    uint32_t file = 0;  // index into AsmResult::files
    uint32_t line = 0;  // 0 for a --define
};

// The bytes of one instruction and the line they came from.
struct AsmLineAddress {
    uint16_t address = 0;
    uint16_t size = 0;
    uint32_t file = 0;
    uint32_t line = 0;
};

struct AsmListingRow {
    uint32_t file = 0;
    uint32_t line = 0;
    std::optional<uint16_t> address;  // where the line's bytes or reservation go
    std::optional<uint16_t> value;    // what an EQU or SET gives its name
    std::vector<uint8_t> bytes;
    std::string text;
};

struct AsmSourceFile {
    std::string name;  // as given or as INCLUDE named it, joined to its includer's folder
    std::vector<std::string> lines;
};

// A run of addresses that ORG started and the lines after it filled or
// reserved without a gap; the names within it are addresses of the program.
struct AsmBlock {
    uint32_t begin = 0;
    uint32_t end = 0;  // one past the last address
};

struct AsmResult {
    std::vector<uint8_t> data = std::vector<uint8_t>(0x10000);
    std::bitset<0x10000> defined;       // holds a byte of the program
    std::bitset<0x10000> reserved;      // set aside by RMB: an address, but no value
    std::vector<AsmBlock> blocks;       // ascending
    std::vector<AsmSourceFile> files;   // files[0] is the main source
    std::vector<AsmSymbol> symbols;     // sorted by name
    std::vector<AsmLineAddress> lines;  // sorted by address
    std::vector<AsmListingRow> listing;
    std::vector<AsmDiagnostic> diagnostics;  // in the order of the source
    // END's operand, else the reset vector's content.
    std::optional<uint16_t> start;
    uint32_t errors = 0;
    uint32_t warnings = 0;
    uint32_t ByteCount() const { return uint32_t(defined.count()); }
};

// Gives a file's content, or nothing when it cannot be read.
using AsmFileReader = std::function<std::optional<std::string>(const std::string& path)>;

struct AsmOptions {
    // Looked in for an INCLUDE that is not beside the file that names it.
    std::vector<std::string> includeDirs;
    // Names given a value before the first line, as EQU would.
    std::vector<std::pair<std::string, int32_t>> defines;
    AsmFileReader reader;  // empty: the file system
};

// The source is named `name` in the messages and the line table; its
// INCLUDE files are looked for beside it.
AsmResult Assemble(const std::string& name, std::string_view text, const AsmOptions& options = {});
// The same for a file read through the options' reader.
AsmResult AssembleFile(const std::string& path, const AsmOptions& options = {});

// `prog.asm:17:9: error: ...`, the source line and a caret under the
// column, for every message; then "N errors" and "N warnings" where there
// were any.
std::string FormatDiagnostics(const AsmResult& result);

// Whether GNU-syntax source is more likely Motorola syntax: column-1 labels
// without a colon before an instruction, `*` comment lines, ORG/FCB/RMB.
bool LooksLikeMotorolaSyntax(std::string_view text);

// A value as --define gives it: decimal, $hex, %binary, @octal or 'c.
std::optional<int32_t> ParseAsmNumber(std::string_view text);
