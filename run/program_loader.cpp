#include "run/program_loader.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "run/assembled_program.h"
#include "run/elf_loader.h"
#include "run/input_file.h"

namespace {

std::string RefusedAddressProblem(const std::string& path, uint32_t address, uint16_t blocksWithoutRom) {
    char text[64];
    std::snprintf(text, sizeof text, ": the byte for $%04x has no ROM to go to", unsigned(address));
    if (blocksWithoutRom == 0) return path + text;
    return path + text + "; the program needs " + NeededRomText(blocksWithoutRom);
}

bool LoadIntoMachine(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                     const std::string& elfDirectory, ProgramLoad& out);

// What a Replace load takes away, kept until the load has placed a byte:
// a load that places none leaves the machine as it was.
struct LoadedImage {
    explicit LoadedImage(const Machine& m) : memory(m.memory), loadedBytes(m.loadedBytes) {}
    void Restore(Machine& m) const {
        m.memory = memory;
        m.loadedBytes = loadedBytes;
    }
    MemoryImage memory;
    std::bitset<kMemorySize> loadedBytes;
};

}  // namespace

std::string LowerCaseExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

void UnloadPrograms(Machine& m) {
    MemoryImage& memory = m.memory;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!m.loadedBytes.test(a) && !(memory.attributes[a] & ATTR_CODE)) continue;
        memory.attributes[a] &= uint8_t(~(ATTR_CODE | ATTR_INIT));
        memory.data[a] = 0;
    }
    m.loadedBytes.reset();
}

std::string FindElfBeside(const std::string& programPath) {
    namespace fs = std::filesystem;
    const fs::path program(programPath);
    if (LowerCaseExtension(programPath) == ".elf") return {};
    for (const char* candidate : {".elf", ".ELF"}) {
        fs::path elf = program;
        elf.replace_extension(candidate);
        std::error_code error;
        if (fs::is_regular_file(elf, error)) return elf.string();
    }
    return {};
}

bool LooksLikeProgramFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string head(256, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    if (IsElfImage(bytes)) return true;
    // An S-record line: S, its type digit, then hexadecimal digits to the
    // end of the line, at least a count and an address.
    const size_t end = std::min(head.find_first_of("\r\n"), head.size());
    if (end < 8 || head[0] != 'S' || !std::isdigit(static_cast<unsigned char>(head[1]))) return false;
    for (size_t i = 2; i < end; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(head[i]))) return false;
    }
    return true;
}

namespace {

// The mode's rule around one loader: Additional keeps what earlier loads
// placed, Replace takes it away first and gives it back when nothing of the
// new program was placed.
template <class Loader>
bool LoadInMode(Machine& m, ProgramLoad* load, LoadMode mode, Loader&& loader) {
    ProgramLoad local;
    ProgramLoad& out = load ? *load : local;
    out = ProgramLoad{};
    if (mode == LoadMode::Additional) {
        // Each loader starts its own record of what it placed; the bytes of
        // the programs already there stay kept through a reset as well.
        const std::bitset<kMemorySize> earlier = m.loadedBytes;
        const bool loaded = loader(out);
        m.loadedBytes |= earlier;
        return loaded;
    }
    const auto before = std::make_unique<LoadedImage>(m);
    UnloadPrograms(m);
    const bool loaded = loader(out);
    if (out.bytesLoaded == 0) before->Restore(m);
    return loaded;
}

bool PlaceAssembly(Machine& m, MessageHost& host, const std::string& path, const AsmResult& result, ProgramLoad& out);

}  // namespace

bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load, LoadMode mode) {
    return LoadInMode(m, load, mode,
                      [&](ProgramLoad& out) { return LoadIntoMachine(m, host, path, bytes, elfDirectory, out); });
}

bool LoadAssembledProgram(Machine& m, MessageHost& host, const std::string& path, const AsmResult& result,
                          ProgramLoad* load, LoadMode mode) {
    return LoadInMode(m, load, mode, [&](ProgramLoad& out) { return PlaceAssembly(m, host, path, result, out); });
}

namespace {

// Like an ELF file, the whole program is known before the first byte is
// placed: one refused byte refuses the source.
bool LoadAssembly(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                  ProgramLoad& out) {
    return PlaceAssembly(m, host, path, AssembleProgramText(path, bytes), out);
}

bool PlaceAssembly(Machine& m, MessageHost& host, const std::string& path, const AsmResult& result, ProgramLoad& out) {
    out.format = ProgramFormat::Assembly;
    out.assemblyMessages = FormatDiagnostics(result);
    out.assemblyErrors = result.errors;
    if (result.errors) {
        out.problem = out.assemblyMessages;
        if (out.problem.ends_with('\n')) out.problem.pop_back();
        host.ShowMessageBox({out.problem, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    std::optional<uint32_t> refused;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!result.defined.test(a) || CanLoadByte(m.memory, a)) continue;
        if (!refused) refused = a;
        out.blocksWithoutRom = uint16_t(out.blocksWithoutRom | 1u << (a >> 12));
    }
    if (refused) {
        out.problem = RefusedAddressProblem(path, *refused, out.blocksWithoutRom);
        host.ShowMessageBox(LoadRefusedBox(*refused));
        return false;
    }
    m.loadedBytes.reset();
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!result.defined.test(a)) continue;
        PlaceLoadedByte(m, a, result.data[a]);
        ++out.bytesLoaded;
    }
    out.debugInfo = DebugInfoOfAssembly(result);
    return true;
}

bool LoadIntoMachine(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                     const std::string& elfDirectory, ProgramLoad& out) {
    if (!IsElfImage(bytes) && IsAssemblySourceName(path)) return LoadAssembly(m, host, path, bytes, out);
    if (!IsElfImage(bytes)) {
        const std::string text(bytes.begin(), bytes.end());
        std::istringstream in(text);
        const int32_t result = ReadS19Records(m, in, &out.s19);
        out.bytesLoaded = out.s19.bytesLoaded;
        if (result == kLoadComplete) return true;
        // The line and, for a damaged record, its checksum: as the S-record
        // loader reports them on its own.
        const std::string error = S19LoadErrorText(out.s19);
        if (result == kLoadDamagedLine && out.s19.records == 0) {
            // Not one record before the damage: the file is no program.
            out.problem = path + ": neither an ELF file nor S-records (" + error + ")";
            // Source given where a program was asked for says how to make one.
            if (const std::string hint = SourceFileHint(path, bytes); !hint.empty()) out.problem += "; " + hint;
            host.ShowMessageBox({out.problem, kLoadErrorCaption, BoxIcon::Error});
            return false;
        }
        out.problem = path + ": " + error;
        out.blocksWithoutRom = out.s19.blocksWithoutRom;
        if (out.blocksWithoutRom != 0) out.problem += "; the program needs " + NeededRomText(out.blocksWithoutRom);
        host.ShowMessageBox({error, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    out.format = ProgramFormat::Elf;
    const ElfLoadResult elf = LoadElfImage(m, bytes);
    out.bytesLoaded = elf.bytesLoaded;
    if (!elf.problem.empty()) {
        out.problem = path + ": " + elf.problem;
        host.ShowMessageBox({out.problem, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    if (elf.result != kLoadComplete) {
        out.blocksWithoutRom = elf.blocksWithoutRom;
        out.problem = RefusedAddressProblem(path, uint32_t(elf.result), elf.blocksWithoutRom);
        host.ShowMessageBox(LoadRefusedBox(uint32_t(elf.result)));
        return false;
    }
    if (std::optional<DebugInfo> info = DebugInfo::FromElfBytes(bytes, elfDirectory)) {
        out.debugInfo = std::make_shared<const DebugInfo>(std::move(*info));
    }
    return true;
}

}  // namespace

bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load, LoadMode mode) {
    std::string problem;
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path, problem);
    if (!bytes) {
        if (load) {
            *load = ProgramLoad{};
            load->problem = path + ": " + problem;
        }
        host.ShowMessageBox(problem == kNoSuchFile
                                ? FileNotFoundBox(path)
                                : MessageBoxText{path + ": " + problem, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    return LoadProgramBytes(m, host, path, *bytes, std::filesystem::path(path).parent_path().string(), load, mode);
}

std::shared_ptr<const DebugInfo> LoadSymbolsFile(const std::string& path, std::string& problem) {
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path, problem);
    if (bytes && !IsElfImage(*bytes)) problem = "not an ELF file";
    if (bytes && problem.empty()) problem = ElfProgramProblem(*bytes);
    if (!problem.empty()) {
        problem = path + ": " + problem;
        return nullptr;
    }
    std::optional<DebugInfo> info =
        DebugInfo::FromElfBytes(*bytes, std::filesystem::path(path).parent_path().string(), &problem);
    if (!info) {
        problem = path + ": " + problem;
        return nullptr;
    }
    return std::make_shared<const DebugInfo>(std::move(*info));
}

std::string NeededRomText(uint16_t blocksWithoutRom) {
    constexpr uint16_t kIoBlock = 1u << 1;
    std::string text;
    if (blocksWithoutRom & ~kIoBlock) text = DescribeBlocks(uint16_t(blocksWithoutRom & ~kIoBlock)) + " as ROM";
    if (blocksWithoutRom & kIoBlock) {
        if (!text.empty()) text += ", and ";
        text += "bytes in the I/O block $1000-$1FFF, which is never ROM: link them elsewhere";
    }
    return text;
}
