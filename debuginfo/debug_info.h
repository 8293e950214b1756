// What a linked program's ELF file says about its names and source lines:
// the symbol table the assembler and linker wrote, and the DWARF line table
// of `m68hc11-as --gdwarf-2`. Addresses are plain numbers here; which of them
// the machine can reach is the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ProgramSymbol {
    std::string name;
    uint32_t address = 0;
    // An equate (`.equ LCD, 0x1200`): a name for a number, which may or may
    // not be an address, so it never names an address it happens to be near.
    bool absolute = false;
    bool operator==(const ProgramSymbol&) const = default;
};

struct SymbolOffset {
    std::string_view name;
    uint32_t offset = 0;
};

struct SourcePosition {
    uint32_t file = 0;  // index into Files()
    uint32_t line = 0;
};

struct SourceFile {
    // As the line table names it: relative to the compilation directory
    // when it lies there, which is normally the name given to the assembler.
    std::string name;
    // The file read for its text; empty when it was found nowhere.
    std::string path;
    bool found = false;
    std::vector<std::string> lines;  // lines[0] is line 1, without its line feed
};

// A program's names and lines as a tool that built it in memory knows them,
// without an ELF file between: the assembler's tables.
struct DebugTables {
    struct Name {
        ProgramSymbol symbol;
        // One past the end of the run of the program the name lies in; an
        // absolute name has none.
        uint32_t sectionEnd = 0;
    };
    // The bytes of one statement and its line.
    struct Line {
        uint32_t begin = 0;
        uint32_t end = 0;
        SourcePosition position;
    };
    std::vector<Name> names;  // one per name; where two share an address, the first names it
    std::vector<Line> lines;  // not overlapping
    std::vector<SourceFile> files;
};

class DebugInfo {
public:
    static DebugInfo FromTables(DebugTables tables);

    // Reads the symbols and lines of an ELF file. Source files are looked
    // for relative to the compilation directory and to elfDirectory, and read
    // once, here. A file without symbols or line table gives an empty
    // DebugInfo; only text that is no ELF file at all gives nothing, with the
    // reason in *error.
    static std::optional<DebugInfo> FromElfBytes(std::span<const uint8_t> bytes, const std::string& elfDirectory,
                                                 std::string* error = nullptr);
    static std::optional<DebugInfo> FromElfFile(const std::string& path, std::string* error = nullptr);

    // One entry per name, sorted by address and then by name.
    const std::vector<ProgramSymbol>& Symbols() const { return symbols_; }
    std::optional<uint32_t> AddressOf(std::string_view name) const;
    // The nearest symbol at or below the address within the same section,
    // so an address past the end of the code or in the I/O block has none.
    std::optional<SymbolOffset> SymbolAt(uint32_t address) const;

    bool HasLines() const { return !ranges_.empty(); }
    // The line of the line-table row that covers the address.
    std::optional<SourcePosition> LineAt(uint32_t address) const;
    // The addresses where a statement of that line begins, ascending. FILE
    // matches a file's name, the path it was read from, or the end of either
    // after a '/', so "prog.s" finds "src/prog.s".
    std::vector<uint32_t> LineAddresses(std::string_view file, uint32_t line) const;
    const std::vector<SourceFile>& Files() const { return files_; }

private:
    friend class DebugInfoReader;

    struct LineRange {
        uint32_t begin = 0;
        uint32_t end = 0;  // one past the last address
        SourcePosition position;
    };
    struct StatementStart {
        SourcePosition position;
        uint32_t address = 0;
    };
    // Every definition of a name in a section of the program, the local
    // ones that lost the name to a global one included: they still name
    // their own file's addresses.
    struct Placement {
        uint32_t address = 0;
        uint32_t sectionEnd = 0;  // one past the end of the symbol's section
        std::string name;
    };

    std::vector<ProgramSymbol> symbols_;
    std::vector<Placement> placements_;  // sorted by address, preferred name first
    std::vector<LineRange> ranges_;      // sorted, not overlapping
    std::vector<StatementStart> statements_;
    std::vector<SourceFile> files_;
};
