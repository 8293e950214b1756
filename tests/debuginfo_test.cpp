// The names and lines of tests/programs/named.s (linked with its part),
// checked against what the GNU tools themselves read from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kNamedElf = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.elf";
const std::string kProgramSources = std::string(ZENTREL_SOURCE_DIR) + "/tests/programs";

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const DebugInfo& Named() {
    static const DebugInfo info = *DebugInfo::FromElfFile(kNamedElf);
    return info;
}

// One row of `objdump --dwarf=decodedline`.
struct ObjdumpRow {
    std::string file;
    uint32_t line = 0;  // 0: the end of a sequence
    uint32_t address = 0;
    bool statement = false;
};

std::vector<ObjdumpRow> DecodedLines(const std::string& elf) {
    std::vector<ObjdumpRow> rows;
    std::istringstream text(RunCommand(std::string(ZENTREL_OBJDUMP) + " --dwarf=decodedline " + elf));
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        ObjdumpRow row;
        std::string number, address, flag;
        if (!(fields >> row.file >> number >> address) || !address.starts_with("0x")) continue;
        row.line = number == "-" ? 0 : uint32_t(std::stoul(number));
        row.address = uint32_t(std::stoul(address, nullptr, 16));
        while (fields >> flag) row.statement |= flag == "x";
        rows.push_back(row);
    }
    return rows;
}

std::string FileOf(const DebugInfo& info, SourcePosition p) { return fs::path(info.Files()[p.file].name).filename(); }

}  // namespace

// The program's own names, and none of the assembler's or the linker's.
TEST(DebugInfoSymbols, KeepsTheProgramsNamesOnly) {
    const std::vector<ProgramSymbol> expected = {
        {"COUNT", 0x0003, true}, {"total", 0x2000, false}, {"start", 0x8000, false},      {"loop", 0x8008, false},
        {"beef", 0x801e, false}, {"entry", 0x8022, false}, {"part_start", 0x8022, false}, {"delay", 0x8025, false},
    };
    EXPECT_EQ(Named().Symbols(), expected);
}

// Every name and address agrees with the symbol table as objdump reads it;
// a name defined twice takes the global definition, as the linker did.
TEST(DebugInfoSymbols, AgreeWithObjdump) {
    std::multimap<std::string, std::pair<uint32_t, bool>> table;  // name -> address, global
    std::istringstream text(RunCommand(std::string(ZENTREL_OBJDUMP) + " --syms " + kNamedElf));
    std::string line;
    while (std::getline(text, line)) {
        const size_t tab = line.find('\t');
        if (line.size() < 17 || tab == std::string::npos || line.find(' ') != 8) continue;
        std::istringstream rest(line.substr(tab + 1));
        std::string size, name;
        rest >> size >> name;
        table.emplace(name, std::make_pair(uint32_t(std::stoul(line.substr(0, 8), nullptr, 16)), line[9] == 'g'));
    }
    ASSERT_FALSE(table.empty());
    for (const ProgramSymbol& symbol : Named().Symbols()) {
        SCOPED_TRACE(symbol.name);
        const auto [first, last] = table.equal_range(symbol.name);
        ASSERT_NE(first, last);
        const bool hasGlobal = std::any_of(first, last, [](const auto& e) { return e.second.second; });
        const bool matches = std::any_of(first, last, [&](const auto& e) {
            return e.second.first == symbol.address && (e.second.second || !hasGlobal);
        });
        EXPECT_TRUE(matches);
        EXPECT_EQ(Named().AddressOf(symbol.name), symbol.address);
    }
    EXPECT_EQ(table.count("delay"), 2u);
}

TEST(DebugInfoSymbols, NamesAddressesWithinTheirSection) {
    const DebugInfo& info = Named();
    struct Case {
        uint32_t address;
        std::string expected;
    };
    const Case cases[] = {
        {0x8000, "start"},   {0x800b, "loop+3"},  {0x8018, "delay"},  // the local delay still names its own code
        {0x8019, "delay+1"}, {0x8022, "entry"},                       // shared with part_start: the global name wins
        {0x8028, "delay+3"}, {0x2001, "total+1"}, {0x2002, ""},       // past the end of .bss
        {0x802a, ""},                                                 // past the end of the code
        {0x1030, ""},                                                 // below every section: the I/O block
        {0x0003, ""},                                                 // an equate's value is no address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(SymbolText(c.address, &info), c.expected);
    }
    EXPECT_FALSE(info.AddressOf("L0"));
    EXPECT_FALSE(info.AddressOf("_etext"));
    EXPECT_FALSE(info.AddressOf("__bss_start"));
}

// Every address objdump's decoded line table covers maps to its row, and
// every statement row is found again from its file and line.
TEST(DebugInfoLines, AgreeWithObjdumpDecodedLines) {
    const DebugInfo& info = Named();
    const std::vector<ObjdumpRow> rows = DecodedLines(kNamedElf);
    ASSERT_GT(rows.size(), 10u);
    std::set<std::string> files;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const ObjdumpRow& row = rows[i];
        if (row.line == 0) continue;
        files.insert(row.file);
        for (uint32_t a = row.address; a < rows[i + 1].address; ++a) {
            SCOPED_TRACE(testing::Message() << row.file << ":" << row.line << " at " << std::hex << a);
            const std::optional<SourcePosition> position = info.LineAt(a);
            ASSERT_TRUE(position);
            EXPECT_EQ(position->line, row.line);
            EXPECT_EQ(FileOf(info, *position), row.file);
        }
        if (row.statement) {
            const std::vector<uint32_t> addresses = info.LineAddresses(row.file, row.line);
            EXPECT_NE(std::find(addresses.begin(), addresses.end(), row.address), addresses.end())
                << row.file << ":" << row.line;
        }
    }
    EXPECT_EQ(files, (std::set<std::string>{"named.s", "named_part.s"}));
    EXPECT_FALSE(info.LineAt(0x802a));
    EXPECT_FALSE(info.LineAt(0x7fff));
}

TEST(DebugInfoLines, FileNamesAsGivenToTheAssembler) {
    const DebugInfo& info = Named();
    std::set<std::string> names;
    for (const SourceFile& file : info.Files()) names.insert(file.name);
    EXPECT_EQ(names, (std::set<std::string>{"named.s", "parts/named_part.s"}));
    // A line is found by the name, its end, or the path it was read from.
    const std::vector<uint32_t> loop = {0x8008};
    EXPECT_EQ(info.LineAddresses("named.s", 11), loop);
    EXPECT_EQ(info.LineAddresses(kProgramSources + "/named.s", 11), loop);
    EXPECT_EQ(info.LineAddresses("parts/named_part.s", 7), std::vector<uint32_t>{0x8025});
    EXPECT_EQ(info.LineAddresses("named_part.s", 7), std::vector<uint32_t>{0x8025});
    // Comments and blank lines begin no statement; "amed.s" is no file name.
    EXPECT_TRUE(info.LineAddresses("named.s", 1).empty());
    EXPECT_TRUE(info.LineAddresses("amed.s", 11).empty());
    EXPECT_TRUE(info.LineAddresses("other.s", 11).empty());
}

TEST(DebugInfoWhere, SaysOnlyWhatIsKnown) {
    const DebugInfo& info = Named();
    EXPECT_EQ(FormatWhere(0x8008, &info), "at 8008 loop (named.s:11)");
    EXPECT_EQ(FormatWhere(0x800b, &info), "at 800b loop+3 (named.s:12)");
    EXPECT_EQ(FormatWhere(0x8026, &info), "at 8026 delay+1 (parts/named_part.s:8)");
    EXPECT_EQ(FormatWhere(0x2000, &info), "at 2000 total");
    EXPECT_EQ(FormatWhere(0x1030, &info), "at 1030");
    EXPECT_EQ(FormatWhere(0x8008, nullptr), "at 8008");
}

// The source text is read once, with the ELF: from the folder it was
// assembled in, else beside the ELF file; found nowhere is a state, not an
// error.
TEST(DebugInfoSources, FoundWhereTheProgramWasAssembledOrBesideTheElf) {
    const SourceFile& named = Named().Files()[Named().LineAt(0x8008)->file];
    ASSERT_TRUE(named.found);
    EXPECT_EQ(named.path, kProgramSources + "/named.s");
    ASSERT_GE(named.lines.size(), 11u);
    EXPECT_EQ(named.lines[10], "loop:   jsr     delay           ; the global delay of the part");

    // The same program as if its folder had moved away: the compilation
    // directory in the file no longer exists.
    std::vector<uint8_t> bytes = ReadBytes(kNamedElf);
    const auto at = std::search(bytes.begin(), bytes.end(), kProgramSources.begin(), kProgramSources.end());
    ASSERT_NE(at, bytes.end());
    *(at + 1) = '#';
    test_support::TempDir elsewhere;
    const std::optional<DebugInfo> moved = DebugInfo::FromElfBytes(bytes, elsewhere.path().string());
    ASSERT_TRUE(moved);
    for (const SourceFile& file : moved->Files()) {
        EXPECT_FALSE(file.found) << file.name;
        EXPECT_TRUE(file.lines.empty());
        EXPECT_TRUE(file.path.empty());
    }
    EXPECT_EQ(FormatWhere(0x8008, &*moved), "at 8008 loop (named.s:11)");

    fs::copy_file(kProgramSources + "/named.s", elsewhere / "named.s");
    const std::optional<DebugInfo> beside = DebugInfo::FromElfBytes(bytes, elsewhere.path().string());
    const SourceFile& found = beside->Files()[beside->LineAt(0x8008)->file];
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, (elsewhere / "named.s").string());
    EXPECT_EQ(found.lines, named.lines);
}

// A program without debug information simply has none; text that is no ELF
// file is refused.
TEST(DebugInfo, WithoutDebugInformationOrNoElfAtAll) {
    const std::string stripped = (fs::temp_directory_path() / "zentrel-named-stripped.elf").string();
    RunCommand(std::string(ZENTREL_OBJCOPY) + " --strip-all " + kNamedElf + " " + stripped);
    const std::optional<DebugInfo> none = DebugInfo::FromElfFile(stripped);
    fs::remove(stripped);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Symbols().empty());
    EXPECT_FALSE(none->HasLines());
    EXPECT_EQ(FormatWhere(0x8008, &*none), "at 8008");

    std::string error;
    const std::string s19 = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.s19";
    EXPECT_FALSE(DebugInfo::FromElfFile(s19, &error));
    EXPECT_EQ(error, "not an ELF file");
    EXPECT_FALSE(DebugInfo::FromElfFile(s19 + ".missing", &error));
    EXPECT_EQ(error, "cannot be read");
}
