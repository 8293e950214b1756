// Save State and Recall State: the whole memory image, its attribute map and
// the registers in one file, HC11CORE.BIN, so an experiment can be repeated
// from the same point. The I/O devices, the settings and the windows are not
// part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/machine.h"
#include "run/message_host.h"
#include "run/settings.h"

inline constexpr const char* kSnapshotFileName = "HC11CORE.BIN";

inline constexpr size_t kSnapshotDataOffset = 0;
inline constexpr size_t kSnapshotAttributesOffset = kMemorySize;
inline constexpr size_t kSnapshotCpuOffset = 2 * size_t(kMemorySize);
inline constexpr size_t kCpuRecordSize = 28;
inline constexpr size_t kSnapshotSize = kSnapshotCpuOffset + kCpuRecordSize;  // 131100
// An EVB machine's snapshot goes on after those bytes with the board (one
// byte, 1) and the state of its chip, so a teaching-board snapshot stays
// exactly as it always was and readers of the old format keep working.
inline constexpr size_t kSnapshotBoardOffset = kSnapshotSize;
size_t EvbSnapshotBlockSize();

using SnapshotBytes = std::vector<uint8_t>;

// The register record, multi-byte fields low byte first whatever the host.
std::array<uint8_t, kCpuRecordSize> EncodeCpuState(const CpuState& cpu);
// Flag bytes other than 0 read as set, so every flag holds 0 or 1 again.
CpuState DecodeCpuState(std::span<const uint8_t, kCpuRecordSize> record);

// The file's bytes for the machine as it stands: data, attributes, record.
SnapshotBytes CaptureSnapshot(const Machine& m);
// Takes over memory, attributes and registers from a whole snapshot, and
// with an EVB block the board and its chip. Any other size, or a block for
// no known board, is refused and changes nothing. The teaching board's I/O
// state is left alone.
bool ApplySnapshot(Machine& m, std::span<const uint8_t> bytes);

// Writes one block of the file to the open temporary file; false when it
// could not. The default writes it out in one go; a test puts in one that
// fails part way.
using SnapshotBlockWriter = std::function<bool(std::ostream& out, std::span<const uint8_t> block)>;

// Writes the bytes to a temporary file beside path and renames it over the
// old snapshot only when all of it was written, so a failed save never costs
// the snapshot that was there. False on any failure; the temporary file is
// removed.
bool WriteSnapshotFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       const SnapshotBlockWriter& write = {}, std::string* problem = nullptr);
// The whole file, or nothing when it cannot be opened or read or is not
// exactly one snapshot long (of either board); problem then says why.
std::optional<SnapshotBytes> ReadSnapshotFile(const std::filesystem::path& path, std::string* problem = nullptr);

// HC11CORE.BIN in the folder of DefaultS19Dir, or in the current directory
// when that setting is empty or names no folder. The process's current
// directory itself is never changed: other threads resolve paths against it.
std::filesystem::path SnapshotPath(SettingsStore& store);

// Runs touch while no step is under way. The engine hands in one that holds
// the machine lock around it; with no worker about, none is needed. Message
// boxes are never shown from inside it, so the CPU is not held up while the
// user reads one.
using MachineAccess = std::function<void(const std::function<void()>& touch)>;

// The Save State command: on failure the box "HC11 State", "Error saving",
// and in problem the file and why ("HC11CORE.BIN: No space left on device"),
// for a front end to show beside it.
bool SaveState(const Machine& m, const std::filesystem::path& path, MessageHost& host, const MachineAccess& access = {},
               const SnapshotBlockWriter& write = {}, std::string* problem = nullptr);
// The Recall State command: a file that is missing, unreadable or of the
// wrong size changes nothing and shows the box "HC11 State", "Error loading",
// with the file and why in problem. Either way the caller refreshes every
// window afterwards.
bool RecallState(Machine& m, const std::filesystem::path& path, MessageHost& host, const MachineAccess& access = {},
                 std::string* problem = nullptr);
