#include "run/program_loader.h"

#include <bitset>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "run/elf_loader.h"
#include "run/machine_lock.h"

namespace {

std::string RefusedAddressProblem(const std::string& path, uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, ": the byte for $%04x has no ROM to go to", unsigned(address));
    return path + text;
}

// The loaders mark only what they place as the last load's; an additional
// load keeps the earlier ones' marks, so a reset keeps their bytes too.
class LoadedMarks {
public:
    LoadedMarks(Machine& m, LoadMode mode) : m_(m), mode_(mode), before_(m.loadedBytes) {}
    ~LoadedMarks() {
        if (mode_ == LoadMode::Additional) m_.loadedBytes |= before_;
    }
    LoadedMarks(const LoadedMarks&) = delete;
    LoadedMarks& operator=(const LoadedMarks&) = delete;

private:
    Machine& m_;
    LoadMode mode_;
    std::bitset<kMemorySize> before_;
};

}  // namespace

void ForgetLoadedProgram(Machine& m) {
    CheckMachineHeld(m, "ForgetLoadedProgram");
    MemoryImage& memory = m.memory;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!(memory.attributes[a] & ATTR_CODE)) continue;
        memory.attributes[a] &= uint8_t(~(ATTR_CODE | ATTR_INIT));
        memory.data[a] = 0;
    }
    m.loadedBytes.reset();
}

bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load, LoadMode mode) {
    ProgramLoad local;
    ProgramLoad& out = load ? *load : local;
    out = ProgramLoad{};
    LoadedMarks marks(m, mode);
    if (!IsElfImage(bytes)) {
        // Records before a refused one stay loaded, as they always have.
        if (mode == LoadMode::Replace) ForgetLoadedProgram(m);
        const std::string text(bytes.begin(), bytes.end());
        std::istringstream in(text);
        const int32_t result = ReadS19Records(m, in, &out.s19);
        out.bytesLoaded = out.s19.bytesLoaded;
        if (result == kLoadComplete) return true;
        const std::string error = S19LoadErrorText(out.s19);
        out.problem = path + ": " + error;
        host.ShowMessageBox({error, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    out.format = ProgramFormat::Elf;
    // An ELF file is refused whole, and then the old program is still there.
    std::unique_ptr<MemoryImage> before;
    std::bitset<kMemorySize> loadedBefore;
    if (mode == LoadMode::Replace) {
        before = std::make_unique<MemoryImage>(m.memory);
        loadedBefore = m.loadedBytes;
        ForgetLoadedProgram(m);
    }
    const ElfLoadResult elf = LoadElfImage(m, bytes);
    if (before && (!elf.problem.empty() || elf.result != kLoadComplete)) {
        m.memory = *before;
        m.loadedBytes = loadedBefore;
    }
    out.bytesLoaded = elf.bytesLoaded;
    if (!elf.problem.empty()) {
        out.problem = path + ": " + elf.problem;
        host.ShowMessageBox({out.problem, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    if (elf.result != kLoadComplete) {
        out.problem = RefusedAddressProblem(path, uint32_t(elf.result));
        host.ShowMessageBox(LoadRefusedBox(uint32_t(elf.result)));
        return false;
    }
    if (std::optional<DebugInfo> info = DebugInfo::FromElfBytes(bytes, elfDirectory)) {
        out.debugInfo = std::make_shared<const DebugInfo>(std::move(*info));
    }
    return true;
}

bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load, LoadMode mode) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (load) {
            *load = ProgramLoad{};
            load->problem = path + ": not found";
        }
        host.ShowMessageBox(FileNotFoundBox(path));
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A directory opens, and fails only when it is read.
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        const std::string problem = path + ": cannot be read";
        if (load) {
            *load = ProgramLoad{};
            load->problem = problem;
        }
        host.ShowMessageBox({problem, kLoadErrorCaption, BoxIcon::Error});
        return false;
    }
    return LoadProgramBytes(m, host, path, bytes, std::filesystem::path(path).parent_path().string(), load, mode);
}
