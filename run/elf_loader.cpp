#include "run/elf_loader.h"

#ifndef ZENTREL_NO_ELF
#include <gelf.h>
#include <libelf.h>
#endif

#include <cstdio>
#include <vector>

#include "run/s19_loader.h"

namespace {

struct Piece {
    uint64_t offset;
    uint64_t size;
    uint64_t address;
};

#ifdef ZENTREL_NO_ELF
// A build without elfutils (the browser's) knows an ELF file by its magic
// and refuses it whole, saying what to load instead.
class ElfImage {
public:
    explicit ElfImage(std::span<const uint8_t>) {}
    std::string Pieces(std::vector<Piece>&) {
        return "ELF programs are left out of this build: load the S-record file or the source instead";
    }
};
#else
std::string Hex(const char* format, uint64_t value) {
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
    return text;
}

// Gives the problem with one piece of the file, or "".
std::string CheckPiece(const std::string& what, const Piece& p, uint64_t fileSize) {
    if (p.offset > fileSize || fileSize - p.offset < p.size) {
        return what + " (" + std::to_string(p.size) + " bytes from offset " + Hex("0x%llx", p.offset) +
               ") ends past the end of the file: it is cut short or damaged";
    }
    if (p.address >= kMemorySize || kMemorySize - p.address < p.size) {
        return what + " at " + Hex("$%llx", p.address) + " (" + std::to_string(p.size) + " bytes) runs past $FFFF";
    }
    return {};
}

class ElfImage {
public:
    explicit ElfImage(std::span<const uint8_t> bytes) : image_(bytes.begin(), bytes.end()) {
        // libelf may convert a memory image in place: it reads a copy.
        if (elf_version(EV_CURRENT) != EV_NONE) elf_ = elf_memory(image_.data(), image_.size());
    }
    ~ElfImage() {
        if (elf_) elf_end(elf_);
    }
    ElfImage(const ElfImage&) = delete;
    ElfImage& operator=(const ElfImage&) = delete;

    // The pieces to place, in file order, or the reason there are none.
    std::string Pieces(std::vector<Piece>& pieces) {
        if (elf_ == nullptr || elf_kind(elf_) != ELF_K_ELF) {
            if (image_.size() < sizeof(Elf32_Ehdr)) return "cut short: the ELF header is incomplete";
            return std::string("damaged or cut short: ") + elf_errmsg(-1);
        }
        size_t identSize = 0;
        const char* ident = elf_getident(elf_, &identSize);
        if (ident == nullptr || identSize < EI_NIDENT) return "cut short: the ELF header is incomplete";
        if (ident[EI_CLASS] != ELFCLASS32) return "not a 32-bit ELF file";
        if (ident[EI_DATA] != ELFDATA2MSB) return "not a big-endian ELF file";
        const Elf32_Ehdr* header = elf32_getehdr(elf_);
        if (header == nullptr) return "cut short: the ELF header is incomplete";
        if (header->e_machine != kElfMachineM68hc11) {
            return "made for machine " + std::to_string(header->e_machine) + ", not the M68HC11 (" +
                   std::to_string(kElfMachineM68hc11) + ")";
        }
        // An object file's sections all start at 0: loaded, it would seem
        // to want ROM at $0000.
        if (header->e_type == ET_REL) {
            return "an object file, not a linked program: link it first (m68hc11-ld -o prog.elf prog.o)";
        }
        // libelf counts no headers where their table lies outside the
        // file; the header says whether there is one.
        if (header->e_phnum != 0) return SegmentPieces(pieces);
        if (header->e_shnum != 0 || header->e_shoff != 0) return SectionPieces(pieces);
        return {};
    }

private:
    std::string SegmentPieces(std::vector<Piece>& pieces) {
        size_t count = 0;
        const Elf32_Phdr* table = elf_getphdrnum(elf_, &count) == 0 && count > 0 ? elf32_getphdr(elf_) : nullptr;
        if (table == nullptr) return "the program headers end past the end of the file: it is cut short or damaged";
        for (size_t i = 0; i < count; ++i) {
            const Elf32_Phdr& ph = table[i];
            if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
            const Piece piece{ph.p_offset, ph.p_filesz, ph.p_paddr};
            const std::string problem = CheckPiece("segment " + std::to_string(i), piece, image_.size());
            if (!problem.empty()) return problem;
            pieces.push_back(piece);
        }
        return {};
    }

    std::string SectionPieces(std::vector<Piece>& pieces) {
        size_t count = 0;
        if (elf_getshdrnum(elf_, &count) != 0 || count == 0) {
            return "the section headers end past the end of the file: it is cut short or damaged";
        }
        size_t names = 0;
        if (elf_getshdrstrndx(elf_, &names) != 0) names = 0;
        for (size_t i = 1; i < count; ++i) {
            Elf_Scn* scn = elf_getscn(elf_, i);
            const Elf32_Shdr* sh = scn ? elf32_getshdr(scn) : nullptr;
            if (sh == nullptr) return "section " + std::to_string(i) + " has a damaged header";
            if (!(sh->sh_flags & SHF_ALLOC) || sh->sh_type == SHT_NOBITS || sh->sh_size == 0) continue;
            const char* name = names ? elf_strptr(elf_, names, sh->sh_name) : nullptr;
            const std::string what = "section " + (name ? std::string(name) : std::to_string(i));
            const Piece piece{sh->sh_offset, sh->sh_size, sh->sh_addr};
            const std::string problem = CheckPiece(what, piece, image_.size());
            if (!problem.empty()) return problem;
            pieces.push_back(piece);
        }
        return {};
    }

    std::vector<char> image_;
    Elf* elf_ = nullptr;
};
#endif

}  // namespace

std::string ElfProgramProblem(std::span<const uint8_t> bytes) {
    std::vector<Piece> pieces;
    ElfImage elf(bytes);
    return elf.Pieces(pieces);
}

// Spelled out rather than taken from <elf.h>, which a build without
// elfutils may not have (MinGW's).
bool IsElfImage(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

ElfLoadResult LoadElfImage(Machine& m, std::span<const uint8_t> bytes) {
    ElfLoadResult out;
    std::vector<Piece> pieces;
    {
        ElfImage elf(bytes);
        out.problem = elf.Pieces(pieces);
    }
    if (!out.problem.empty()) return out;
    // Unlike an S-record file, the whole program is known before the first
    // byte is placed: one refused byte refuses the file.
    MemoryImage& memory = m.memory;
    for (const Piece& p : pieces) {
        for (uint64_t i = 0; i < p.size; ++i) {
            const uint32_t a = uint32_t(p.address + i);
            if (CanLoadByte(memory, a)) continue;
            if (out.result == kLoadComplete) out.result = int32_t(a);
            out.blocksWithoutRom = uint16_t(out.blocksWithoutRom | 1u << (a >> 12));
        }
    }
    if (out.result != kLoadComplete) return out;
    // A new load: what an earlier one placed is no longer kept through a reset.
    m.loadedBytes.reset();
    for (const Piece& p : pieces) {
        for (uint64_t i = 0; i < p.size; ++i) PlaceLoadedByte(m, uint32_t(p.address + i), bytes[p.offset + i]);
        out.bytesLoaded += uint32_t(p.size);
    }
    return out;
}
