/*
 * Turns a machine into a flat run of bytes and back, and moves those bytes to and from a file.
 * Saving goes from a capture to a block-by-block write; recalling reads the whole file and checks
 * its length before the machine is overwritten. The layout is fixed offsets for memory, attributes
 * and registers, with an optional EVB block at the end, and the total length tells the two forms
 * apart. Touching the machine happens inside the caller's access wrapper when one is given, while
 * file work and message boxes stay outside it.
 */
#include "run/snapshot.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <type_traits>

#include "run/input_file.h"
#include "run/machine_lock.h"
#include "run/replace_file.h"

namespace {

const MessageBoxText kSaveFailedBox{"HC11 State", "Error saving", BoxIcon::Error};
const MessageBoxText kRecallFailedBox{"HC11 State", "Error loading", BoxIcon::Error};

// Where each field sits in the register record.
constexpr size_t kRecEClockTicks = 0;
constexpr size_t kRecIdleTicks = 4;
// B comes before A, so the pair reads as D with its low byte first, like the other 16-bit
// registers: A = 0x12 and B = 0x34 are stored as 34 12.
constexpr size_t kRecB = 8;
constexpr size_t kRecA = 9;
constexpr size_t kRecX = 10;
constexpr size_t kRecY = 12;
constexpr size_t kRecSp = 14;
constexpr size_t kRecPc = 16;
// Ten one-byte flags fill offsets 18 to 27 and end the record exactly at kCpuRecordSize, 28. One
// more flag needs a larger record, which changes the length of the file.
constexpr size_t kRecFlags = 18;  // V N Z C I H X S, then cliPending, waitState

void Put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// Low half first, and each half low byte first: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

uint32_t Get32(const uint8_t* at) { return uint32_t(Get16(at)) | uint32_t(Get16(at + 2)) << 16; }

// The byte flags in their stored order.
template <class Cpu>
auto FlagFields(Cpu& cpu) {
    // A const CpuState gives pointers to const for encoding and a mutable one gives writable
    // pointers for decoding, so both directions share this one order.
    return std::array{&cpu.flagV, &cpu.flagN, &cpu.flagZ, &cpu.flagC,      &cpu.flagI,
                      &cpu.flagH, &cpu.flagX, &cpu.flagS, &cpu.cliPending, &cpu.waitState};
}

// The EVB's state in its stored order, each field low byte first; one list
// for writing and reading.
template <class State, class Field>
void EvbFields(State& s, Field&& field) {
    // The order and the size of these fields are the file format. A change in the total size makes
    // existing EVB files fail the length check; swapping two fields of equal size passes it, and
    // old files then load into the wrong fields.
    for (auto& reg : s.regs) field(reg);
    field(s.boardClock);
    field(s.resetAt);
    field(s.protectedWritten);
    field(s.prescaleCount);
    field(s.pulseDivider);
    field(s.rtiCount);
    field(s.copCount);
    field(s.copArmed);
    field(s.copEnabled);
    field(s.copTimedOut);
    field(s.clockMonitorFailed);
    field(s.pinInputs);
    field(s.portOutputs);
    field(s.xirqPin);
    field(s.irqPin);
    field(s.traceLatch);
    field(s.stopped);
    field(s.nextPin);
    field(s.tdr);
    field(s.tdrFull);
    field(s.txBusy);
    field(s.txLeft);
    field(s.rdr);
    field(s.rxWait);
    field(s.idleArmed);
    field(s.scsrSeen);
    for (auto& level : s.analogInputs) field(level);
    field(s.adcRunning);
    field(s.adcClocks);
    field(s.adcPoweredAt);
    field(s.portCInputs);
    field(s.portDInputs);
    field(s.straPin);
    field(s.piocSeen);
    field(s.spiBusy);
    field(s.spiLeft);
    field(s.spiOut);
    field(s.spsrSeen);
    field(s.shift595);
    field(s.latch595);
    field(s.spiDevice);
    field(s.eeAddress);
    field(s.eeData);
    field(s.eeLatched);
    field(s.eePgmAt);
    field(s.chip);
    field(s.aciaControl);
    field(s.aciaStatus);
    field(s.aciaRdr);
    field(s.aciaTdr);
    field(s.aciaTdrFull);
    field(s.aciaTxBusy);
    field(s.aciaTxLeft);
    field(s.aciaRxWait);
    field(s.aciaStatusSeen);
}

constexpr uint8_t kStoredEvb = uint8_t(BoardKind::Evb);

// Appends at the end, so bytes must already hold exactly kSnapshotSize bytes for the board byte to
// land at kSnapshotBoardOffset.
void AppendEvbState(SnapshotBytes& bytes, const EvbState& state) {
    bytes.push_back(kStoredEvb);
    EvbFields(state, [&bytes](const auto& v) {
        // Shifting a widened copy keeps the stored order independent of the host's: a two-byte
        // 0x1234 goes out as 34, then 12.
        const uint64_t wide = uint64_t(v);
        for (size_t i = 0; i < sizeof v; ++i) bytes.push_back(uint8_t(wide >> (8 * i)));
    });
}

// Expects a block that starts at the board byte and holds EvbSnapshotBlockSize() bytes. The reads
// are not bounded here; ApplySnapshot checks the length before it calls this.
EvbState DecodeEvbState(std::span<const uint8_t> block) {
    EvbState state;
    // Position 0 is the board byte, which the caller has already compared.
    size_t at = 1;
    EvbFields(state, [&](auto& v) {
        uint64_t wide = 0;
        // The position runs on from field to field, and the bytes 34 12 give 0x34 | 0x12 << 8 =
        // 0x1234.
        for (size_t i = 0; i < sizeof v; ++i) wide |= uint64_t(block[at++]) << (8 * i);
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, bool>) {
            v = wide != 0;
        } else {
            v = std::remove_reference_t<decltype(v)>(wide);
        }
    });
    return state;
}

bool IsSnapshotSize(size_t size) { return size == kSnapshotSize || size == kSnapshotSize + EvbSnapshotBlockSize(); }

bool WriteWhole(std::ostream& out, std::span<const uint8_t> block) {
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    return bool(out);
}

}  // namespace

// Walks the same field list over a default state just to add up the sizes, so the expected length
// follows EvbFields by itself. The 1 it starts from is the board byte.
size_t EvbSnapshotBlockSize() {
    size_t size = 1;
    const EvbState state;
    EvbFields(state, [&size](const auto& v) { size += sizeof v; });
    return size;
}

std::array<uint8_t, kCpuRecordSize> EncodeCpuState(const CpuState& cpu) {
    std::array<uint8_t, kCpuRecordSize> record{};
    Put32(&record[kRecEClockTicks], cpu.EClockTicks);
    Put32(&record[kRecIdleTicks], cpu.idleTicks);
    record[kRecB] = cpu.GetB();
    record[kRecA] = cpu.GetA();
    Put16(&record[kRecX], cpu.X);
    Put16(&record[kRecY], cpu.Y);
    Put16(&record[kRecSp], cpu.SP);
    Put16(&record[kRecPc], cpu.PC);
    size_t at = kRecFlags;
    for (const bool* flag : FlagFields(cpu)) record[at++] = *flag;
    return record;
}

CpuState DecodeCpuState(std::span<const uint8_t, kCpuRecordSize> record) {
    CpuState cpu;
    cpu.EClockTicks = Get32(&record[kRecEClockTicks]);
    cpu.idleTicks = Get32(&record[kRecIdleTicks]);
    cpu.SetB(record[kRecB]);
    cpu.SetA(record[kRecA]);
    cpu.X = Get16(&record[kRecX]);
    cpu.Y = Get16(&record[kRecY]);
    cpu.SP = Get16(&record[kRecSp]);
    cpu.PC = Get16(&record[kRecPc]);
    // The flags take part in arithmetic (the carry is added as it stands),
    // so a hand-edited 2 must not survive as a 2.
    size_t at = kRecFlags;
    for (bool* flag : FlagFields(cpu)) *flag = record[at++] != 0;
    return cpu;
}

SnapshotBytes CaptureSnapshot(const Machine& m) {
    CheckMachineHeld(m, "CaptureSnapshot");
    SnapshotBytes bytes(kSnapshotSize);
    std::copy(m.memory.data.begin(), m.memory.data.end(), bytes.begin() + kSnapshotDataOffset);
    std::copy(m.memory.attributes.begin(), m.memory.attributes.end(), bytes.begin() + kSnapshotAttributesOffset);
    const auto record = EncodeCpuState(m.cpu);
    std::copy(record.begin(), record.end(), bytes.begin() + kSnapshotCpuOffset);
    if (m.board == BoardKind::Evb) AppendEvbState(bytes, m.evb);
    return bytes;
}

bool ApplySnapshot(Machine& m, std::span<const uint8_t> bytes) {
    CheckMachineHeld(m, "ApplySnapshot");
    // Both refusals come before the first copy, so a false result means the machine is unchanged.
    // This one also guarantees that the board byte exists whenever evb is true.
    if (!IsSnapshotSize(bytes.size())) return false;
    const bool evb = bytes.size() > kSnapshotSize;
    if (evb && bytes[kSnapshotBoardOffset] != kStoredEvb) return false;
    const auto data = bytes.subspan(kSnapshotDataOffset, kMemorySize);
    const auto attributes = bytes.subspan(kSnapshotAttributesOffset, kMemorySize);
    std::copy(data.begin(), data.end(), m.memory.data.begin());
    std::copy(attributes.begin(), attributes.end(), m.memory.attributes.begin());
    m.cpu = DecodeCpuState(bytes.subspan<kSnapshotCpuOffset, kCpuRecordSize>());
    // The file decides the board in effect; the settings' choice waits for
    // the next Reset as always.
    m.board = evb ? BoardKind::Evb : BoardKind::Teach;
    // A teaching-board snapshot carries no chip state, so m.evb then keeps what it held.
    if (evb) m.evb = DecodeEvbState(bytes.subspan(kSnapshotBoardOffset));
    // The board's timers stand at the recalled E clock: nothing is owed.
    m.events.settledAt = m.cpu.EClockTicks;
    // The display RAM came back with the rest of the data; the panel has to
    // be drawn from it again.
    m.io.lcdDirty.store(true, std::memory_order_relaxed);
    return true;
}

bool WriteSnapshotFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       const SnapshotBlockWriter& write, std::string* problem) {
    // Checked before the file is touched; it also keeps the subspans below within range.
    if (!IsSnapshotSize(bytes.size())) {
        if (problem) *problem = path.string() + ": the machine's state is no snapshot";
        return false;
    }
    const std::span<const uint8_t> blocks[] = {
        bytes.subspan(kSnapshotDataOffset, kMemorySize), bytes.subspan(kSnapshotAttributesOffset, kMemorySize),
        bytes.subspan(kSnapshotCpuOffset, kCpuRecordSize), bytes.subspan(kSnapshotBoardOffset)};
    std::error_code error;
    const bool written = ReplaceFile(
        path,
        [&](std::ostream& out) {
            for (const auto& block : blocks) {
                // For a teaching board the last span starts right at the end of the bytes and is
                // empty. Skipping it means a block writer is never handed an empty block.
                if (block.empty()) continue;
                if (!(write ? write(out, block) : WriteWhole(out, block))) return false;
            }
            return true;
        },
        error);
    // ReplaceFile can fail with no error code set, and the fixed text then stands in for the
    // system's message.
    if (!written && problem) *problem = path.string() + ": " + (error ? error.message() : "cannot be written");
    return written;
}

std::optional<SnapshotBytes> ReadSnapshotFile(const std::filesystem::path& path, std::string* problem) {
    std::string why;
    std::optional<SnapshotBytes> bytes = ReadInputFile(path.string(), why);
    if (bytes && !IsSnapshotSize(bytes->size())) {
        why = std::to_string(bytes->size()) + " bytes, where a snapshot holds " + std::to_string(kSnapshotSize) +
              " (teaching board) or " + std::to_string(kSnapshotSize + EvbSnapshotBlockSize()) + " (EVB)";
        bytes.reset();
    }
    if (!bytes && problem) *problem = path.string() + ": " + why;
    return bytes;
}

std::filesystem::path SnapshotPath(SettingsStore& store) {
    const std::string folder = ReadDefaultS19Dir(store);
    std::error_code error;
    // With the error code passed in, a folder that is missing or cannot be examined counts as no
    // directory instead of throwing.
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
        return std::filesystem::path(folder) / kSnapshotFileName;
    }
    return kSnapshotFileName;
}

bool SaveState(const Machine& m, const std::filesystem::path& path, MessageHost& host, const MachineAccess& access,
               const SnapshotBlockWriter& write, std::string* problem) {
    SnapshotBytes bytes;
    // Fills a local by reference, so the access wrapper must have run it by the time it returns.
    const auto capture = [&] { bytes = CaptureSnapshot(m); };
    access ? access(capture) : capture();
    // Works on the captured copy, so the machine can run on during a slow write.
    const bool ok = WriteSnapshotFile(path, bytes, write, problem);
    if (!ok) host.ShowMessageBox(kSaveFailedBox);
    return ok;
}

bool RecallState(Machine& m, const std::filesystem::path& path, MessageHost& host, const MachineAccess& access,
                 std::string* problem) {
    // Everything is read and checked before the machine is touched, so a bad
    // file can never leave memory half replaced.
    const std::optional<SnapshotBytes> bytes = ReadSnapshotFile(path, problem);
    if (!bytes) {
        host.ShowMessageBox(kRecallFailedBox);
        return false;
    }
    // A file of the right size can still name no board this program knows:
    // refused as a file of the wrong size is, with the machine untouched.
    bool applied = false;
    // If the wrapper returned without running this, applied would stay false and the recall would
    // be reported as failed.
    const auto apply = [&] { applied = ApplySnapshot(m, *bytes); };
    access ? access(apply) : apply();
    // ReadSnapshotFile has already accepted the length, so the refusal left for ApplySnapshot is
    // the board byte, which is why the message speaks of the board.
    if (!applied) {
        if (problem) *problem = path.string() + ": the board it names is none this program knows";
        host.ShowMessageBox(kRecallFailedBox);
    }
    return applied;
}
