// Recall State on an arbitrary file. A file that is not exactly one snapshot
// long changes nothing of the machine and shows the "Error loading" box. A
// snapshot comes back whole: memory and attributes as the file has them, the
// register record with every flag byte read as 0 or 1, the devices untouched
// but the LCD marked for redrawing, and Save State then writes the same file
// again byte for byte (its flag bytes as 0 and 1).
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "fuzz/fuzz_support.h"
#include "run/snapshot.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFlagBytesOffset = kSnapshotCpuOffset + 18;  // V N Z C I H X S, cliPending, waitState
constexpr size_t kFlagBytes = 10;

class CountingHost : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        ++boxes;
        last = box;
    }
    int boxes = 0;
    MessageBoxText last;
};

// Everything of the machine that a recall could touch, as plain bytes.
FUZZ_HARNESS std::vector<uint8_t> WholeMachine(const Machine& m) {
    std::vector<uint8_t> bytes = CaptureSnapshot(m);
    const auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(&m.cpu, sizeof m.cpu);
    add(&m.protections, sizeof m.protections);
    const uint32_t hardware[] = {m.hardware.COPrate, uint32_t(m.hardware.SCIrate), m.hardware.RTIrate,
                                 m.hardware.INTsource, m.hardware.EClock.load()};
    add(hardware, sizeof hardware);
    const uint32_t io[] = {
        m.io.rtiCount,       m.io.rtiTick,           m.io.copCount,       uint32_t(m.io.sciTxCountdown),
        m.io.keyCode.load(), m.io.irqPending.load(), m.io.lcdDirty.load()};
    add(io, sizeof io);
    const uint32_t rest[] = {m.sync.syncClocks, m.sync.syncDue, m.bellPauses, m.execStatus,
                             m.StatusAddress,   m.WatchOld,     m.WatchNew};
    add(rest, sizeof rest);
    return bytes;
}

// A machine with something in every place, distinct from any file.
FUZZ_HARNESS void Populate(Machine& m) {
    PowerOn(m, MemoryConfig{});
    uint8_t* data = m.memory.data.data();
    uint8_t* attributes = m.memory.attributes.data();
    for (uint32_t a = 0; a < kMemorySize; ++a) data[a] = uint8_t(a ^ (a >> 8) ^ 0xA5);
    for (uint32_t a = 0; a < kMemorySize; a += 5) attributes[a] |= ATTR_INIT;
    m.cpu.EClockTicks = 123456;
    m.cpu.idleTicks = 789;
    m.cpu.D = 0xBEEF;
    m.cpu.X = 0x1111;
    m.cpu.Y = 0x2222;
    m.cpu.PC = 0x8123;
    m.cpu.UnpackCcr(0xC3);
    m.io.rtiCount = 17;
    m.io.copCount = 99;
    m.io.sciTxCountdown = -5;
    m.io.keyCode = 0x0400;
    m.io.irqPending = true;
    m.io.lcdDirty = false;
    m.execStatus = ST_WATCHPOINT;
    m.StatusAddress = 0x4242;
    m.WatchOld = 1;
    m.WatchNew = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScratchFolder folder("recall");
    const fs::path file = folder.path() / kSnapshotFileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Require(bool(out), "could not write the input file");
    }

    auto m = std::make_unique<Machine>();
    Populate(*m);
    const std::vector<uint8_t> before = WholeMachine(*m);
    CountingHost host;
    const bool recalled = RecallState(*m, file, host);

    // A file the size of an EVB machine's snapshot that names the EVB is
    // one: taken whole with its board, or refused whole (a state the chip
    // cannot hold) with nothing changed.
    if (size == kSnapshotSize + EvbSnapshotBlockSize() && data[kSnapshotBoardOffset] == 1) {
        if (recalled) {
            Require(host.boxes == 0 && m->board == BoardKind::Evb, "an EVB snapshot did not bring its board");
        } else {
            Require(WholeMachine(*m) == before, "a refused EVB snapshot changed the machine");
        }
        return 0;
    }
    if (size != kSnapshotSize) {
        Require(!recalled, "a file of %zu bytes was taken as a snapshot", size);
        Require(host.boxes == 1 && host.last.text == "HC11 State" && host.last.caption == "Error loading",
                "a refused file of %zu bytes showed %d boxes", size, host.boxes);
        Require(WholeMachine(*m) == before, "a refused file of %zu bytes changed the machine", size);
        return 0;
    }

    Require(recalled && host.boxes == 0, "a snapshot was refused");
    // What the file says, with the flag bytes as a recall must read them.
    std::vector<uint8_t> normalized(data, data + size);
    for (size_t i = 0; i < kFlagBytes; ++i) {
        uint8_t& flag = normalized[kFlagBytesOffset + i];
        flag = flag != 0;
    }
    const std::vector<uint8_t> after = WholeMachine(*m);
    Require(std::equal(normalized.begin(), normalized.end(), after.begin()), "the machine is not what the file holds");
    // The register record is the CPU state's own layout.
    Require(std::memcmp(&m->cpu, &normalized[kSnapshotCpuOffset], kCpuRecordSize) == 0,
            "the register record does not match the CPU state's bytes");
    // Only the LCD's redraw mark may change outside the snapshot.
    auto expected = std::make_unique<Machine>();
    Populate(*expected);
    expected->io.lcdDirty = true;
    const std::vector<uint8_t> outside = WholeMachine(*expected);
    Require(std::equal(after.begin() + kSnapshotSize + kCpuRecordSize, after.end(),
                       outside.begin() + kSnapshotSize + kCpuRecordSize, outside.end()),
            "a recall changed something outside the snapshot");

    const fs::path again = folder.path() / "again.bin";
    Require(SaveState(*m, again, host) && host.boxes == 0, "saving the recalled machine failed");
    Require(ReadFileBytes(again) == normalized, "the saved file differs from the recalled one");
    return 0;
}
