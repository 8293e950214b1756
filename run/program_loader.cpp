#include "run/program_loader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "run/elf_loader.h"

namespace {

std::string RefusedAddressProblem(const std::string& path, uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, ": the byte for $%04x has no ROM to go to", unsigned(address));
    return path + text;
}

}  // namespace

bool LoadProgramBytes(Machine& m, MessageHost& host, const std::string& path, std::span<const uint8_t> bytes,
                      const std::string& elfDirectory, ProgramLoad* load) {
    ProgramLoad local;
    ProgramLoad& out = load ? *load : local;
    out = ProgramLoad{};
    if (!IsElfImage(bytes)) {
        const std::string text(bytes.begin(), bytes.end());
        std::istringstream in(text);
        const int32_t result = ReadS19Records(m, in, &out.s19);
        out.bytesLoaded = out.s19.bytesLoaded;
        if (result == kLoadComplete) return true;
        if (result == kLoadBadChecksum) {
            const std::string text = S19LoadErrorText(out.s19);
            out.problem = path + ": " + text;
            host.ShowMessageBox({text, kLoadErrorCaption, BoxIcon::Error});
            return false;
        }
        out.problem = RefusedAddressProblem(path, uint32_t(result));
        host.ShowMessageBox(LoadRefusedBox(uint32_t(result)));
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
        out.problem = RefusedAddressProblem(path, uint32_t(elf.result));
        host.ShowMessageBox(LoadRefusedBox(uint32_t(elf.result)));
        return false;
    }
    if (std::optional<DebugInfo> info = DebugInfo::FromElfBytes(bytes, elfDirectory)) {
        out.debugInfo = std::make_shared<const DebugInfo>(std::move(*info));
    }
    return true;
}

bool LoadProgramFile(Machine& m, MessageHost& host, const std::string& path, ProgramLoad* load) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (load) {
            *load = ProgramLoad{};
            load->problem = path + ": not found";
        }
        host.ShowMessageBox(FileNotFoundBox(path));
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return LoadProgramBytes(m, host, path, bytes, std::filesystem::path(path).parent_path().string(), load);
}
