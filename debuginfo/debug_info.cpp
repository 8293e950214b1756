#include "debuginfo/debug_info.h"

#ifndef ZENTREL_NO_ELF
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>
#endif

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

#ifndef ZENTREL_NO_ELF
// What the linker script of the GNU tools defines besides the names that
// begin with two underscores.
constexpr std::array<std::string_view, 6> kLinkerNames = {"_etext", "_edata",          "_end",
                                                          "_stack", "_data_image_end", "_vectors_addr"};

// The assembler's own labels: `.L` names, and the names it makes for `1:`
// and `1$` labels and for its own use, which carry a control character
// (`L0\001`).
bool IsProgramName(std::string_view name) {
    if (name.empty() || name.starts_with(".L") || name.starts_with("__")) return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return std::find(kLinkerNames.begin(), kLinkerNames.end(), name) == kLinkerNames.end();
}

// The linker lets a global definition answer every reference to the name,
// a weak one only where there is no global one, and a local one only in its
// own file.
int BindingRank(unsigned char binding) {
    switch (binding) {
        case STB_GLOBAL: return 0;
        case STB_WEAK: return 1;
        default: return 2;
    }
}

std::vector<std::string> ReadSourceLines(const fs::path& path, bool& found) {
    std::vector<std::string> lines;
    std::error_code ec;
    found = false;
    if (!fs::is_regular_file(path, ec)) return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    found = true;
    std::string line;
    while (std::getline(in, line)) {
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

#endif

bool EndsWithPath(std::string_view whole, std::string_view tail) {
    if (tail.empty() || whole.empty()) return false;
    if (whole == tail) return true;
    return whole.size() > tail.size() && whole.ends_with(tail) && whole[whole.size() - tail.size() - 1] == '/';
}

}  // namespace

#ifndef ZENTREL_NO_ELF
// Reads one ELF image into a DebugInfo; the libelf and libdw handles live
// only as long as the reading.
class DebugInfoReader {
public:
    DebugInfoReader(Elf* elf, const std::string& elfDirectory) : elf_(elf), elfDirectory_(elfDirectory) {}

    DebugInfo Read() {
        ReadSymbols();
        ReadLines();
        return std::move(info_);
    }

private:
    struct Candidate {
        ProgramSymbol symbol;
        int rank = 0;
        bool placed = false;
        uint32_t sectionEnd = 0;
    };

    void ReadSymbols() {
        std::vector<Candidate> candidates;
        Elf_Scn* scn = nullptr;
        while ((scn = elf_nextscn(elf_, scn)) != nullptr) {
            GElf_Shdr shdr;
            if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_SYMTAB || shdr.sh_entsize == 0) continue;
            Elf_Data* data = elf_getdata(scn, nullptr);
            if (data == nullptr) continue;
            const size_t count = data->d_size / shdr.sh_entsize;
            for (size_t i = 1; i < count; ++i) {
                GElf_Sym sym;
                if (gelf_getsym(data, int(i), &sym) == nullptr) continue;
                const char* name = elf_strptr(elf_, shdr.sh_link, sym.st_name);
                if (name == nullptr) continue;
                const int type = GELF_ST_TYPE(sym.st_info);
                if (type == STT_SECTION || type == STT_FILE || !IsProgramName(name)) continue;
                Candidate c;
                c.symbol.name = name;
                c.symbol.address = uint32_t(sym.st_value);
                c.rank = BindingRank(GELF_ST_BIND(sym.st_info));
                if (sym.st_shndx == SHN_ABS) {
                    c.symbol.absolute = true;
                } else if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= SHN_LORESERVE) {
                    continue;
                } else if (!SectionOf(sym.st_shndx, c)) {
                    continue;
                }
                candidates.push_back(std::move(c));
            }
        }
        // Where two names share an address, the global one names it, then
        // the one defined first.
        std::vector<const Candidate*> placed;
        for (const Candidate& c : candidates) {
            if (c.placed) placed.push_back(&c);
        }
        std::stable_sort(placed.begin(), placed.end(), [](const Candidate* a, const Candidate* b) {
            if (a->symbol.address != b->symbol.address) return a->symbol.address < b->symbol.address;
            return a->rank < b->rank;
        });
        for (const Candidate* c : placed)
            info_.placements_.push_back({c->symbol.address, c->sectionEnd, c->symbol.name});
        // One definition per name: the one the linker would take.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.symbol.name != b.symbol.name) return a.symbol.name < b.symbol.name;
            return a.rank < b.rank;
        });
        candidates.erase(
            std::unique(candidates.begin(), candidates.end(),
                        [](const Candidate& a, const Candidate& b) { return a.symbol.name == b.symbol.name; }),
            candidates.end());
        for (const Candidate& c : candidates) info_.symbols_.push_back(c.symbol);
        std::sort(info_.symbols_.begin(), info_.symbols_.end(), [](const ProgramSymbol& a, const ProgramSymbol& b) {
            if (a.address != b.address) return a.address < b.address;
            return a.name < b.name;
        });
    }

    // Only names in sections the program occupies are addresses of it.
    bool SectionOf(size_t index, Candidate& c) {
        Elf_Scn* scn = elf_getscn(elf_, index);
        GElf_Shdr shdr;
        if (scn == nullptr || gelf_getshdr(scn, &shdr) == nullptr || !(shdr.sh_flags & SHF_ALLOC)) return false;
        c.placed = true;
        const uint64_t end = shdr.sh_addr + shdr.sh_size;
        c.sectionEnd = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
        return true;
    }

    void ReadLines() {
        Dwarf* dwarf = dwarf_begin_elf(elf_, DWARF_C_READ, nullptr);
        if (dwarf == nullptr) return;
        Dwarf_Off offset = 0;
        Dwarf_Off next = 0;
        size_t headerSize = 0;
        while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die cu;
            if (dwarf_offdie(dwarf, offset + headerSize, &cu) != nullptr) ReadUnitLines(cu);
            offset = next;
        }
        dwarf_end(dwarf);
        std::sort(info_.ranges_.begin(), info_.ranges_.end(),
                  [](const DebugInfo::LineRange& a, const DebugInfo::LineRange& b) { return a.begin < b.begin; });
        // A damaged table may give rows that overlap; the later row wins
        // from where it begins.
        for (size_t i = 0; i + 1 < info_.ranges_.size(); ++i) {
            info_.ranges_[i].end = std::min(info_.ranges_[i].end, info_.ranges_[i + 1].begin);
        }
        std::erase_if(info_.ranges_, [](const DebugInfo::LineRange& r) { return r.end <= r.begin; });
    }

    void ReadUnitLines(Dwarf_Die& cu) {
        Dwarf_Lines* lines = nullptr;
        size_t count = 0;
        if (dwarf_getsrclines(&cu, &lines, &count) != 0) return;
        Dwarf_Attribute attribute;
        const char* compDir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attribute));
        const std::string unitDir = compDir ? compDir : "";

        struct Row {
            uint32_t address = 0;
            SourcePosition position;
            bool statement = false;
            bool endSequence = false;
        };
        std::vector<Row> rows;
        for (size_t i = 0; i < count; ++i) {
            Dwarf_Line* line = dwarf_onesrcline(lines, i);
            Dwarf_Addr address = 0;
            int lineNumber = 0;
            bool statement = false;
            bool endSequence = false;
            if (line == nullptr || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &lineNumber) != 0 ||
                dwarf_linebeginstatement(line, &statement) != 0 || dwarf_lineendsequence(line, &endSequence) != 0) {
                continue;
            }
            const char* file = dwarf_linesrc(line, nullptr, nullptr);
            if (address > UINT32_MAX || lineNumber <= 0) continue;
            rows.push_back({uint32_t(address),
                            {FileIndex(file ? file : "", unitDir), uint32_t(lineNumber)},
                            statement,
                            endSequence});
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            if (row.endSequence) continue;
            if (row.statement) info_.statements_.push_back({row.position, row.address});
            // A row covers the addresses up to the next row of its sequence.
            if (i + 1 < rows.size() && rows[i + 1].address > row.address) {
                info_.ranges_.push_back({row.address, rows[i + 1].address, row.position});
            }
        }
    }

    uint32_t FileIndex(const std::string& tablePath, const std::string& unitDir) {
        const auto known = fileIndex_.find(tablePath);
        if (known != fileIndex_.end()) return known->second;
        SourceFile file;
        file.name = tablePath;
        if (!unitDir.empty() && tablePath.size() > unitDir.size() + 1 && tablePath.starts_with(unitDir) &&
            tablePath[unitDir.size()] == '/') {
            file.name = tablePath.substr(unitDir.size() + 1);
        }
        // The directory the program was assembled in first; then beside the
        // ELF file, for a program that moved with its sources.
        std::vector<fs::path> candidates;
        const fs::path table(tablePath);
        if (table.is_absolute()) {
            candidates.push_back(table);
        } else if (!unitDir.empty()) {
            candidates.push_back(fs::path(unitDir) / table);
        }
        const fs::path besideElf = elfDirectory_.empty() ? fs::path(".") : fs::path(elfDirectory_);
        if (!table.is_absolute()) candidates.push_back(besideElf / table);
        candidates.push_back(besideElf / fs::path(file.name));
        candidates.push_back(besideElf / table.filename());
        for (const fs::path& candidate : candidates) {
            file.lines = ReadSourceLines(candidate, file.found);
            if (file.found) {
                file.path = candidate.lexically_normal().string();
                break;
            }
        }
        const uint32_t index = uint32_t(info_.files_.size());
        info_.files_.push_back(std::move(file));
        fileIndex_.emplace(tablePath, index);
        return index;
    }

    Elf* elf_;
    const std::string& elfDirectory_;
    DebugInfo info_;
    std::map<std::string, uint32_t> fileIndex_;
};

std::optional<DebugInfo> DebugInfo::FromElfBytes(std::span<const uint8_t> bytes, const std::string& elfDirectory,
                                                 std::string* error) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        if (error) *error = "the ELF library cannot be used";
        return std::nullopt;
    }
    // libelf may convert the byte order of a memory image in place: it gets
    // a copy of its own.
    std::vector<char> image(bytes.begin(), bytes.end());
    Elf* elf = elf_memory(image.data(), image.size());
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF || gelf_getclass(elf) == ELFCLASSNONE) {
        if (error) *error = "not an ELF file";
        if (elf) elf_end(elf);
        return std::nullopt;
    }
    DebugInfo info = DebugInfoReader(elf, elfDirectory).Read();
    elf_end(elf);
    return info;
}

#else
// A build without elfutils (the browser's) has only the assembler's tables.
std::optional<DebugInfo> DebugInfo::FromElfBytes(std::span<const uint8_t>, const std::string&, std::string* error) {
    if (error) *error = "ELF files are left out of this build";
    return std::nullopt;
}
#endif

std::optional<DebugInfo> DebugInfo::FromElfFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return FromElfBytes({data, bytes.size()}, fs::path(path).parent_path().string(), error);
}

DebugInfo DebugInfo::FromTables(DebugTables tables) {
    DebugInfo info;
    for (DebugTables::Name& name : tables.names) {
        if (!name.symbol.absolute) info.placements_.push_back({name.symbol.address, name.sectionEnd, name.symbol.name});
        info.symbols_.push_back(std::move(name.symbol));
    }
    std::stable_sort(info.placements_.begin(), info.placements_.end(),
                     [](const Placement& a, const Placement& b) { return a.address < b.address; });
    std::sort(info.symbols_.begin(), info.symbols_.end(), [](const ProgramSymbol& a, const ProgramSymbol& b) {
        if (a.address != b.address) return a.address < b.address;
        return a.name < b.name;
    });
    std::sort(tables.lines.begin(), tables.lines.end(),
              [](const DebugTables::Line& a, const DebugTables::Line& b) { return a.begin < b.begin; });
    for (const DebugTables::Line& line : tables.lines) {
        if (line.end <= line.begin) continue;
        info.ranges_.push_back({line.begin, line.end, line.position});
        info.statements_.push_back({line.position, line.begin});
    }
    info.files_ = std::move(tables.files);
    return info;
}

std::optional<uint32_t> DebugInfo::AddressOf(std::string_view name) const {
    for (const ProgramSymbol& symbol : symbols_) {
        if (symbol.name == name) return symbol.address;
    }
    return std::nullopt;
}

std::optional<SymbolOffset> DebugInfo::SymbolAt(uint32_t address) const {
    auto it = std::upper_bound(placements_.begin(), placements_.end(), address,
                               [](uint32_t a, const Placement& p) { return a < p.address; });
    if (it == placements_.begin()) return std::nullopt;
    --it;
    // Back to the preferred name of that address.
    while (it != placements_.begin() && std::prev(it)->address == it->address) --it;
    if (address != it->address && address >= it->sectionEnd) return std::nullopt;
    return SymbolOffset{it->name, address - it->address};
}

std::optional<SourcePosition> DebugInfo::LineAt(uint32_t address) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                               [](uint32_t a, const LineRange& r) { return a < r.begin; });
    if (it == ranges_.begin()) return std::nullopt;
    --it;
    if (address >= it->end) return std::nullopt;
    return it->position;
}

std::vector<uint32_t> DebugInfo::LineAddresses(std::string_view file, uint32_t line) const {
    std::vector<bool> matches(files_.size());
    for (size_t i = 0; i < files_.size(); ++i) {
        matches[i] = EndsWithPath(files_[i].name, file) || EndsWithPath(files_[i].path, file);
    }
    std::vector<uint32_t> addresses;
    for (const StatementStart& s : statements_) {
        if (s.position.line == line && matches[s.position.file]) addresses.push_back(s.address);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}
