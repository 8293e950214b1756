#include "run/settings.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/history.h"
#include "run/formatted_input.h"

namespace {

size_t SkipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsFormattedSpace(text[i])) ++i;
    return i;
}

}  // namespace

std::string MemorySettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                                  const std::string& defaultValue) {
    const auto found = values_.find({section, key});
    return found == values_.end() ? defaultValue : found->second;
}

void MemorySettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                             const std::string& value) {
    values_[{section, key}] = value;
}

std::optional<std::string> MemorySettingsStore::Find(const std::string& section, const std::string& key) const {
    const auto found = values_.find({section, key});
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string ReadWithWriteBack(SettingsStore& store, const char* key, const char* defaultValue) {
    std::string text = store.GetProfileString(kSettingsSection, key, defaultValue);
    store.WriteProfileString(kSettingsSection, key, text);
    return text;
}

std::optional<uint16_t> ScanHex4(std::string_view text) {
    const HexScan scan = ScanHex(text, 4);
    if (!scan.found) return std::nullopt;
    const uint32_t value = uint32_t(scan.magnitude);
    return uint16_t(scan.negative ? 0u - value : value);
}

std::optional<int32_t> ScanDecimal(std::string_view text) {
    size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Held in 64 bits and stopped one past the largest magnitude an int can
    // take, so a long run of digits neither overflows nor wraps.
    constexpr int64_t kCap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
        digits = true;
    }
    if (!digits) return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool ScanIntSource(std::string_view text) { return text.empty() || text[0] != '0'; }

std::string FormatRate(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", int(value));
    return buffer;
}

MemoryConfig ReadMemorySettings(SettingsStore& store) {
    const MemoryConfig defaults;
    MemoryConfig config;
    config.ramMask = ScanHex4(ReadWithWriteBack(store, kKeyRam, kDefaultRam)).value_or(defaults.ramMask);
    config.romMask = ScanHex4(ReadWithWriteBack(store, kKeyRom, kDefaultRom)).value_or(defaults.romMask);
    config.defaultPc = ScanHex4(ReadWithWriteBack(store, kKeyDefaultPc, kDefaultPc)).value_or(defaults.defaultPc);
    config.defaultSp = ScanHex4(ReadWithWriteBack(store, kKeyDefaultSp, kDefaultSp)).value_or(defaults.defaultSp);
    // The masks are the teaching board's; the EVB has its own map.
    config.boardMap = true;
    return config;
}

namespace {

// A rate read with write-back and bounded to its range. The default is
// written over a value out of range, so the store shows what is in effect.
int32_t ReadRate(SettingsStore& store, const char* key, const char* defaultText, RateRange range) {
    const int32_t value = ScanDecimal(ReadWithWriteBack(store, key, defaultText)).value_or(0);
    if (range.Holds(value)) return value;
    store.WriteProfileString(kSettingsSection, key, defaultText);
    return ScanDecimal(defaultText).value_or(0);
}

}  // namespace

size_t ReadHistoryBytes(SettingsStore& store) {
    static_assert(kHistoryBytesRange.min == kMinHistoryBytes);
    return size_t(ReadRate(store, kKeyHistoryBytes, kDefaultHistoryBytesText, kHistoryBytesRange));
}

void ReadHardwareSettings(SettingsStore& store, HardwareSettings& hardware) {
    hardware.RTIrate = uint32_t(ReadRate(store, kKeyRtiRate, kDefaultRtiRate, kRtiRateRange));
    hardware.SCIrate = ReadRate(store, kKeySciRate, kDefaultSciRate, kSciRateRange);
    hardware.COPrate = uint32_t(ReadRate(store, kKeyCopRate, kDefaultCopRate, kCopRateRange));
    hardware.INTsource = ScanIntSource(ReadWithWriteBack(store, kKeyIntSource, kDefaultIntSource));
    hardware.EClock.store(uint32_t(ReadRate(store, kKeyEClock, kDefaultEClock, kEClockRange)));
}

void WriteHardwareSettings(SettingsStore& store, const HardwareSettings& hardware) {
    store.WriteProfileString(kSettingsSection, kKeyRtiRate, FormatRate(int32_t(hardware.RTIrate)));
    store.WriteProfileString(kSettingsSection, kKeySciRate, FormatRate(hardware.SCIrate));
    store.WriteProfileString(kSettingsSection, kKeyCopRate, FormatRate(int32_t(hardware.COPrate)));
    store.WriteProfileString(kSettingsSection, kKeyIntSource, hardware.INTsource ? "1" : "0");
    store.WriteProfileString(kSettingsSection, kKeyEClock, FormatRate(int32_t(hardware.EClock.load())));
}

std::string ReadDefaultS19Dir(SettingsStore& store) {
    return store.GetProfileString(kSettingsSection, kKeyDefaultS19Dir, "");
}

void WriteDefaultS19Dir(SettingsStore& store, const std::string& folder) {
    store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, folder);
}

bool ReadReportRomWrite(SettingsStore& store) {
    const std::string text = ReadWithWriteBack(store, kKeyReportRomWrite, kDefaultReportRomWrite);
    if (text == "0") return false;
    if (text != "1") store.WriteProfileString(kSettingsSection, kKeyReportRomWrite, kDefaultReportRomWrite);
    return true;
}

void WriteReportRomWrite(SettingsStore& store, bool report) {
    store.WriteProfileString(kSettingsSection, kKeyReportRomWrite, report ? "1" : "0");
}

const char* BoardName(BoardKind board) { return board == BoardKind::Evb ? "evb" : "teach"; }

std::optional<BoardKind> ParseBoardName(std::string_view name) {
    // "teaching" as the desktop program and the launch snippets say it.
    if (name == "teach" || name == "teaching") return BoardKind::Teach;
    if (name == "evb") return BoardKind::Evb;
    return std::nullopt;
}

BoardKind ReadBoardSetting(SettingsStore& store) {
    return ParseBoardName(store.GetProfileString(kSettingsSection, kKeyBoard, kDefaultBoard))
        .value_or(BoardKind::Teach);
}

void WriteBoardSetting(SettingsStore& store, BoardKind board) {
    store.WriteProfileString(kSettingsSection, kKeyBoard, BoardName(board));
}

const char* SpiDeviceName(SpiDevice device) { return device == SpiDevice::ShiftRegister595 ? "595" : "loop"; }

std::optional<SpiDevice> ParseSpiDeviceName(std::string_view name) {
    if (name == "loop") return SpiDevice::Loopback;
    if (name == "595") return SpiDevice::ShiftRegister595;
    return std::nullopt;
}

std::optional<ChipVariant> ParseChipName(std::string_view name) {
    if (name == "a8" || name == "A8") return ChipVariant::A8;
    if (name == "e9" || name == "E9") return ChipVariant::E9;
    return std::nullopt;
}

std::optional<ChipMode> ParseChipModeName(std::string_view name) {
    if (name == "expanded") return ChipMode::Expanded;
    if (name == "single" || name == "single-chip") return ChipMode::SingleChip;
    if (name == "bootstrap") return ChipMode::Bootstrap;
    return std::nullopt;
}

SpiDevice ReadSpiDeviceSetting(SettingsStore& store) {
    return ParseSpiDeviceName(store.GetProfileString(kSettingsSection, kKeySpiDevice, kDefaultSpiDevice))
        .value_or(SpiDevice::Loopback);
}

void WriteSpiDeviceSetting(SettingsStore& store, SpiDevice device) {
    store.WriteProfileString(kSettingsSection, kKeySpiDevice, SpiDeviceName(device));
}
