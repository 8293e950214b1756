// Writes the seeds that are too large to keep in the repository, or that are
// best made from the real test programs, into a scratch corpus:
//   zentrel_fuzz_seeds OUTDIR [PROGRAM.s19 ...]
// - OUTDIR/recall_state/: whole snapshots (131,100 bytes each) of a powered-on
//   board, and of the board with each program loaded and a few registers,
//   points and mode flags set;
// - OUTDIR/execute_step/: each program as a step input, its code at its reset
//   vector on an otherwise initialized RAM board with the I/O block in place;
// - OUTDIR/s19_loader/: each program's file behind the default memory masks;
// - OUTDIR/elf_loader/: each ELF program file (PROGRAM.elf) as it is.
// scripts/fuzz.sh runs it with the assembled test and example programs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "fuzz/step_input.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program as a step input: the bytes loaded from its reset vector (or
// $8000) up to the first byte not loaded, at most 1 KiB of them.
std::vector<uint8_t> StepSeed(const Machine& m) {
    const MemoryImage& memory = m.memory;
    const bool vector = (memory.attributes[kVectorReset] & memory.attributes[kVectorReset + 1] & ATTR_CODE) != 0;
    const uint16_t start = vector ? uint16_t(memory.data[kVectorReset] << 8 | memory.data[kVectorReset + 1]) : 0x8000;
    std::vector<uint8_t> program;
    for (uint32_t a = start; a < kMemorySize && program.size() < 1024 && (memory.attributes[a] & ATTR_CODE); ++a) {
        program.push_back(memory.data[a]);
    }
    StepSetup s;
    s.pc = start;
    s.sp = 0x7FFF;
    s.ccr = 0xD0;  // S, X and I set, as after reset
    s.protections = kProtectUninit | kProtectCodeFetch | kProtectIo | kProtectStackPull;
    s.noAccessBytes = 4;
    s.rtiRate = 3000;
    s.sciRate = 200;
    s.boardFlags = kBoardLcdDirty;
    s.fillSeed = start;
    s.attrClear = 0xFF;
    s.attrSet = ATTR_RAM | ATTR_INIT;
    s.layout = kLayoutIoBlock;
    s.steps = 4000;
    s.eventSeed = 0x5EED;
    s.eventRate = 8;
    return WriteStepInput(s, program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [PROGRAM.s19 | PROGRAM.elf ...]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* target : {"recall_state", "execute_step", "s19_loader", "elf_loader"})
        fs::create_directories(out / target);

    bool ok = true;
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    ok = WriteFile(out / "recall_state" / "powered-on.bin", CaptureSnapshot(*m)) && ok;

    for (int i = 2; i < argc; ++i) {
        const fs::path program = argv[i];
        const std::string name = program.stem().string();
        const std::string text = ReadText(program);
        if (program.extension() == ".elf") {
            ok = WriteFile(out / "elf_loader" / name, std::vector<uint8_t>(text.begin(), text.end())) && ok;
            continue;
        }

        m = std::make_unique<Machine>();
        PowerOn(*m, MemoryConfig{});
        std::istringstream in(text);
        ReadS19Records(*m, in);
        ResetMachine(*m);
        ok = WriteFile(out / "execute_step" / (name + ".bin"), StepSeed(*m)) && ok;

        // A snapshot with something in every part of the register record.
        m->cpu.EClockTicks = 0x00012345;
        m->cpu.idleTicks = 0x00000678;
        m->cpu.D = 0x4142;
        m->cpu.X = 0x1234;
        m->cpu.Y = 0x5678;
        m->cpu.SP = 0x7FF0;
        m->cpu.UnpackCcr(0xA5);
        m->cpu.cliPending = 1;
        m->cpu.waitState = name.size() % 2;
        m->memory.attributes[m->cpu.PC] |= ATTR_BREAK;
        m->memory.attributes[0x2000] |= ATTR_WATCH;
        ok = WriteFile(out / "recall_state" / (name + ".bin"), CaptureSnapshot(*m)) && ok;

        std::vector<uint8_t> loader = {0x00, 0xFF, 0xFF, 0x00};  // the default RAM and ROM masks
        loader.insert(loader.end(), text.begin(), text.end());
        ok = WriteFile(out / "s19_loader" / name, loader) && ok;
    }
    if (!ok) std::fprintf(stderr, "%s: could not write every seed into %s\n", argv[0], out.c_str());
    return ok ? 0 : 1;
}
