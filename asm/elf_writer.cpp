/*
 * Turns an assembled result into a big-endian ELF executable for the M68HC11, with symbols and
 * enough DWARF 2 for a debugger to map addresses to source lines. The memory image is cut into
 * contiguous runs, each run becomes a section, and the runs that hold bytes also become loadable
 * segments. The line table is encoded by hand into a byte buffer and does not need libelf, so it
 * is built even where ELF output is compiled out. Writing goes in a fixed order: sections and
 * symbols first, then the string tables, then the layout, then the segment offsets that depend on
 * it, and the file last.
 */
#include "asm/elf_writer.h"

#ifndef ZENTREL_NO_ELF
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>
#endif

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kAddressSize = 4;  // as the GNU tools write it for the M68HC11

// DWARF 2's standard opcodes and the constants of the special ones.
constexpr uint8_t kCopy = 1;
constexpr uint8_t kAdvancePc = 2;
constexpr uint8_t kAdvanceLine = 3;
constexpr uint8_t kSetFile = 4;
constexpr uint8_t kOpcodeBase = 10;
constexpr uint8_t kEndSequence = 1;  // extended
constexpr uint8_t kSetAddress = 2;   // extended

// Growing buffer that writes multi-byte values high byte first, matching the ELFDATA2MSB header.
// Lengths not known yet are written as zero and filled in later through Patch32.
class Bytes {
public:
    void U8(uint32_t v) { out.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    // Unsigned LEB128: seven bits per byte, low group first, the top bit set while more follow.
    // 300 gives 0xAC 0x02; 0 still gives one byte because the test comes after the write.
    void Uleb(uint64_t v) {
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            U8(b);
        } while (v);
    }
    // Signed LEB128 relies on the right shift keeping the sign. It may stop only when the rest is
    // pure sign and bit 6 of the last byte agrees with it: -1 is the single byte 0x7F, but 64
    // needs 0xC0 0x00, since 0x40 alone would read back as -64.
    void Sleb(int64_t v) {
        bool more = true;
        while (more) {
            uint8_t b = v & 0x7F;
            v >>= 7;
            more = !((v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40)));
            if (more) b |= 0x80;
            U8(b);
        }
    }
    void String(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        U8(0);
    }
    // Overwrites four bytes that must already be in the buffer; it does not extend it.
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    std::vector<uint8_t> out;
};

#ifndef ZENTREL_NO_ELF
constexpr uint16_t kMachineM68hc11 = 70;

// Half-open range, so a run that reaches the top of memory has end 0x10000, which is why the
// fields are wider than an address.
struct Run {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool bytes = false;  // placed bytes, else an RMB reservation
};

// Splits the 64K space into maximal runs, ascending and without overlap. An address that is both
// defined and reserved counts as placed, so a reservation stops where bytes begin. Bytes at
// 0x8000-0x8002 followed by a reservation at 0x8003-0x8004 give {0x8000, 0x8003, true} and
// {0x8003, 0x8005, false}.
std::vector<Run> Runs(const AsmResult& result) {
    std::vector<Run> runs;
    uint32_t a = 0;
    while (a < 0x10000) {
        const bool placed = result.defined.test(a);
        if (!placed && !result.reserved.test(a)) {
            ++a;
            continue;
        }
        uint32_t end = a;
        while (end < 0x10000 &&
               (placed ? result.defined.test(end) : result.reserved.test(end) && !result.defined.test(end)))
            ++end;
        runs.push_back({a, end, placed});
        a = end;
    }
    return runs;
}

struct ElfCloser {
    void operator()(Elf* e) const { elf_end(e); }
};
#endif

}  // namespace

// Builds the .debug_line content: a header with the file table, then a line program of one
// sequence per gapless stretch of instructions. It depends on result.lines being sorted by
// address, because the program only ever advances the address within a sequence. No special
// opcodes are used, though the header has to declare their constants.
std::vector<uint8_t> EncodeDebugLine(const AsmResult& result) {
    Bytes b;
    b.U32(0);  // unit length, patched
    b.U16(2);
    const size_t headerLengthAt = b.out.size();
    b.U32(0);  // header length, patched
    const size_t headerStart = b.out.size();
    b.U8(1);                    // minimum instruction length
    b.U8(1);                    // default is_stmt
    b.U8(uint8_t(int8_t(-5)));  // line base
    b.U8(14);                   // line range
    b.U8(kOpcodeBase);
    // Operand counts of standard opcodes 1 to 9; there must be kOpcodeBase - 1 of them, or a
    // reader loses its place in the header.
    for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1}) b.U8(n);
    b.U8(0);  // no include directories
    for (const AsmSourceFile& file : result.files) {
        // Each name is followed by directory index, modification time and length, all zero for not
        // given.
        b.String(file.name);
        b.Uleb(0);
        b.Uleb(0);
        b.Uleb(0);
    }
    b.U8(0);
    b.Patch32(headerLengthAt, uint32_t(b.out.size() - headerStart));

    bool inSequence = false;
    uint32_t address = 0;
    uint32_t file = 1;
    int64_t line = 1;
    for (size_t i = 0; i < result.lines.size(); ++i) {
        const AsmLineAddress& row = result.lines[i];
        // A new sequence starts with an absolute address; the length 5 covers the opcode byte and
        // the four address bytes. The reader's file and line registers return to 1 at this point,
        // so the local copies must too.
        if (!inSequence) {
            b.U8(0);
            b.Uleb(1 + kAddressSize);
            b.U8(kSetAddress);
            b.U32(row.address);
            inSequence = true;
            file = 1;
            line = 1;
        } else if (row.address != address) {
            b.U8(kAdvancePc);
            b.Uleb(row.address - address);
        }
        address = row.address;
        // DWARF 2 numbers files from 1, while AsmResult::files counts from 0.
        if (row.file + 1 != file) {
            file = row.file + 1;
            b.U8(kSetFile);
            b.Uleb(file);
        }
        if (int64_t(row.line) != line) {
            b.U8(kAdvanceLine);
            b.Sleb(int64_t(row.line) - line);
            line = row.line;
        }
        b.U8(kCopy);
        // Computed in 32 bits so that an instruction ending at 0xFFFF gives 0x10000 and does not
        // wrap to 0.
        const uint32_t end = uint32_t(row.address) + row.size;
        // Ends the sequence when the next row does not follow directly, so a gap is not credited
        // to the last line. With rows at 0x8000 (size 2), 0x8002 (size 3) and 0x9000, the second
        // ends at 0x8005, advances by 3 and closes; the third opens a new sequence.
        if (i + 1 == result.lines.size() || result.lines[i + 1].address != end) {
            b.U8(kAdvancePc);
            b.Uleb(end - address);
            b.U8(0);
            b.Uleb(1);
            b.U8(kEndSequence);
            inSequence = false;
        }
    }
    // The unit length does not count its own four bytes.
    b.Patch32(0, uint32_t(b.out.size() - 4));
    return b.out;
}

#ifdef ZENTREL_NO_ELF
// A build without elfutils writes the S-records and the listing only.
bool WriteElfFile(const AsmResult&, const std::string&, const std::string&, std::string& error) {
    error = "ELF output is left out of this build";
    return false;
}
#else
bool WriteElfFile(const AsmResult& result, const std::string& path, const std::string& compilationDir,
                  std::string& error) {
    // libelf requires this call before any other of its functions.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        error = "the ELF library cannot be used";
        return false;
    }
    // Earlier content of the file is lost from here on, even if a later step fails.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }
    std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_WRITE, nullptr));
    // Reads the libelf message before anything is released, then drops the Elf handle before
    // closing the descriptor it works on.
    const auto fail = [&](const std::string& what) {
        error = what + ": " + elf_errmsg(-1);
        elf.reset();
        close(fd);
        return false;
    };
    if (!elf) return fail("cannot be written");
    Elf32_Ehdr* header = elf32_newehdr(elf.get());
    if (!header) return fail("no ELF header");
    header->e_ident[EI_DATA] = ELFDATA2MSB;
    header->e_machine = kMachineM68hc11;
    header->e_type = ET_EXEC;
    header->e_version = EV_CURRENT;
    header->e_entry = result.start.value_or(0);

    const std::vector<Run> runs = Runs(result);
    size_t loads = 0;
    for (const Run& run : runs) loads += run.bytes ? 1 : 0;
    // The program header count has to be fixed before the layout, as the table takes room in the
    // file. With no placed bytes there is no table, and the null pointer is not an error.
    Elf32_Phdr* segments = loads ? elf32_newphdr(elf.get(), loads) : nullptr;
    if (loads && !segments) return fail("no program headers");

    // Everything libelf is handed stays alive until the file is written.
    Bytes names;
    names.U8(0);
    // Returns the offset at which the name starts; offset 0 stays the empty name.
    const auto name = [&](const std::string& text) {
        const uint32_t at = uint32_t(names.out.size());
        names.String(text);
        return at;
    };
    // libelf keeps the data pointer and does not copy the buffer. Sizes and file offsets are left
    // for it to work out during layout.
    const auto section = [&](const std::string& sectionName, uint32_t type, uint32_t flags, uint32_t address,
                             void* data, size_t size, Elf_Type dataType) -> Elf_Scn* {
        Elf_Scn* scn = elf_newscn(elf.get());
        if (!scn) return nullptr;
        Elf_Data* d = elf_newdata(scn);
        if (!d) return nullptr;
        d->d_buf = data;
        d->d_size = size;
        d->d_type = dataType;
        d->d_align = 1;
        d->d_version = EV_CURRENT;
        Elf32_Shdr* sh = elf32_getshdr(scn);
        sh->sh_name = name(sectionName);
        sh->sh_type = type;
        sh->sh_flags = flags;
        sh->sh_addr = address;
        return scn;
    };

    std::vector<size_t> runSection(runs.size());
    size_t codeCount = 0;
    size_t dataCount = 0;
    std::vector<Elf_Scn*> runScns;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        std::string sectionName = run.bytes ? ".text" : ".bss";
        // Bytes and reservations are counted separately, and the first of each has no suffix:
        // three byte runs become .text, .text.1 and .text.2.
        const size_t n = run.bytes ? codeCount++ : dataCount++;
        if (n) sectionName += "." + std::to_string(n);
        Elf_Scn* scn = section(sectionName, run.bytes ? SHT_PROGBITS : SHT_NOBITS,
                               SHF_ALLOC | SHF_WRITE | (run.bytes ? SHF_EXECINSTR : 0), run.begin,
                               run.bytes ? const_cast<uint8_t*>(result.data.data() + run.begin) : nullptr,
                               run.end - run.begin, ELF_T_BYTE);
        if (!scn) return fail("no section");
        runSection[i] = elf_ndxscn(scn);
        runScns.push_back(scn);
    }

    Bytes strings;
    strings.U8(0);
    // Entry 0 of an ELF symbol table is reserved and stays all zero.
    std::vector<Elf32_Sym> symbols(1);
    for (const AsmSymbol& symbol : result.symbols) {
        Elf32_Sym sym{};
        sym.st_name = uint32_t(strings.out.size());
        strings.String(symbol.name);
        sym.st_value = symbol.value;
        sym.st_info = ELF32_ST_INFO(STB_GLOBAL, symbol.kind == AsmSymbolKind::Label ? STT_NOTYPE : STT_OBJECT);
        sym.st_shndx = SHN_ABS;
        if (symbol.kind == AsmSymbolKind::Label) {
            for (size_t i = 0; i < runs.size(); ++i) {
                // A label just past the end of a run still belongs to it, unless the next run
                // begins there. With a run 0x8000-0x8010 (end exclusive), a label at 0x8010 is
                // tied to it if the next run starts at 0x9000, but to the next run if that starts
                // at 0x8010. Labels in no run, like equates, stay absolute.
                if (symbol.value >= runs[i].begin &&
                    (symbol.value < runs[i].end ||
                     (symbol.value == runs[i].end && (i + 1 == runs.size() || runs[i + 1].begin != runs[i].end)))) {
                    sym.st_shndx = uint16_t(runSection[i]);
                    break;
                }
            }
        }
        symbols.push_back(sym);
    }

    Bytes abbrev;
    abbrev.Uleb(1);
    abbrev.Uleb(0x11);  // DW_TAG_compile_unit
    abbrev.U8(0);       // no children
    // The order of these pairs must match the order in which the values are written to info below.
    for (const auto& [attribute, form] :
         {std::pair{0x10, 0x06}, {0x03, 0x08}, {0x1b, 0x08}, {0x25, 0x08}, {0x13, 0x05}}) {
        abbrev.Uleb(uint32_t(attribute));  // stmt_list data4, name, comp_dir, producer strings, language data2
        abbrev.Uleb(uint32_t(form));
    }
    abbrev.U8(0);
    abbrev.U8(0);
    abbrev.U8(0);
    Bytes info;
    info.U32(0);
    info.U16(2);
    info.U32(0);
    info.U8(kAddressSize);
    info.Uleb(1);
    // Offset of this unit's line program, which is the only one in .debug_line.
    info.U32(0);
    info.String(result.files.empty() ? std::string() : result.files[0].name);
    info.String(compilationDir);
    info.String("zentrel-asm");
    info.U16(0x8001);  // DW_LANG_Mips_Assembler, as the GNU assembler names its units
    info.U8(0);
    info.Patch32(0, uint32_t(info.out.size() - 4));
    std::vector<uint8_t> lines = EncodeDebugLine(result);

    // ELF_T_SYM makes libelf convert the entries to the file's byte order; the DWARF buffers are
    // big-endian already and go in as plain bytes.
    Elf_Scn* symtab =
        section(".symtab", SHT_SYMTAB, 0, 0, symbols.data(), symbols.size() * sizeof(Elf32_Sym), ELF_T_SYM);
    Elf_Scn* strtab = section(".strtab", SHT_STRTAB, 0, 0, nullptr, 0, ELF_T_BYTE);
    Elf_Scn* abbrevScn = section(".debug_abbrev", SHT_PROGBITS, 0, 0, abbrev.out.data(), abbrev.out.size(), ELF_T_BYTE);
    Elf_Scn* infoScn = section(".debug_info", SHT_PROGBITS, 0, 0, info.out.data(), info.out.size(), ELF_T_BYTE);
    Elf_Scn* lineScn = section(".debug_line", SHT_PROGBITS, 0, 0, lines.data(), lines.size(), ELF_T_BYTE);
    Elf_Scn* shstrtab = section(".shstrtab", SHT_STRTAB, 0, 0, nullptr, 0, ELF_T_BYTE);
    if (!symtab || !strtab || !abbrevScn || !infoScn || !lineScn || !shstrtab) return fail("no section");
    // The string tables are complete only now that every name is in.
    elf_getdata(strtab, nullptr)->d_buf = strings.out.data();
    elf_getdata(strtab, nullptr)->d_size = strings.out.size();
    elf_getdata(shstrtab, nullptr)->d_buf = names.out.data();
    elf_getdata(shstrtab, nullptr)->d_size = names.out.size();
    Elf32_Shdr* symHeader = elf32_getshdr(symtab);
    symHeader->sh_link = uint32_t(elf_ndxscn(strtab));
    symHeader->sh_info = 1;  // every name is global
    symHeader->sh_entsize = sizeof(Elf32_Sym);
    symHeader->sh_addralign = 4;
    elf_getdata(symtab, nullptr)->d_align = 4;
    header->e_shstrndx = uint16_t(elf_ndxscn(shstrtab));

    // Lays out the file without writing it, so that sh_offset is known for the segments below.
    if (elf_update(elf.get(), ELF_C_NULL) < 0) return fail("cannot lay out the file");
    size_t load = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].bytes) continue;
        const Elf32_Shdr* sh = elf32_getshdr(runScns[i]);
        // Filled in the same order as the runs were counted, so load never passes the allocated
        // count. Reservations get no segment.
        Elf32_Phdr& ph = segments[load++];
        ph.p_type = PT_LOAD;
        ph.p_offset = sh->sh_offset;
        ph.p_vaddr = runs[i].begin;
        ph.p_paddr = runs[i].begin;
        ph.p_filesz = runs[i].end - runs[i].begin;
        ph.p_memsz = ph.p_filesz;
        ph.p_flags = PF_R | PF_W | PF_X;
        ph.p_align = 1;
    }
    // The segments were changed after the layout, so they are marked for the write that follows.
    elf_flagphdr(elf.get(), ELF_C_SET, ELF_F_DIRTY);
    if (elf_update(elf.get(), ELF_C_WRITE) < 0) return fail("cannot be written");
    elf.reset();
    // A delayed write error may show only at close, so its result decides success too.
    if (close(fd) != 0) {
        error = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }
    return true;
}
#endif
