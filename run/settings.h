// The per-user settings: machine configuration and timer rates, kept as
// strings in one section of a store that outlives the program. The desktop
// program keeps them with Qt; tests and the runner use the in-memory store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "board/board.h"
#include "core/machine.h"

inline constexpr const char* kSettingsSection = "Settings";

inline constexpr const char* kKeyRam = "RAM";
inline constexpr const char* kKeyRom = "ROM";
inline constexpr const char* kKeyDefaultPc = "Default_PC";
inline constexpr const char* kKeyDefaultSp = "Default_SP";
inline constexpr const char* kKeyRtiRate = "RTIrate";
inline constexpr const char* kKeySciRate = "SCIrate";
inline constexpr const char* kKeyCopRate = "COPrate";
inline constexpr const char* kKeyIntSource = "INTsource";
inline constexpr const char* kKeyEClock = "EClock";
inline constexpr const char* kKeyDefaultS19Dir = "DefaultS19Dir";
// Whether a write to ROM stops the program (the Protections dialog's "Report
// writing to ROM"), "1" or "0". The only protection option that is kept.
inline constexpr const char* kKeyReportRomWrite = "ReportRomWrite";
// The board the next power-on or Reset brings up: "teach" or "evb".
inline constexpr const char* kKeyBoard = "Board";
// What the EVB's SPI talks to from the next Reset: "loop" (MOSI tied to
// MISO) or "595" (a 74HC595 shift register).
inline constexpr const char* kKeySpiDevice = "SpiDevice";

inline constexpr const char* kDefaultRam = "00ff";
inline constexpr const char* kDefaultRom = "ff00";
inline constexpr const char* kDefaultPc = "8000";
inline constexpr const char* kDefaultSp = "7fff";
inline constexpr const char* kDefaultRtiRate = "20000";
inline constexpr const char* kDefaultSciRate = "2000";
inline constexpr const char* kDefaultCopRate = "0";
inline constexpr const char* kDefaultIntSource = "0";
inline constexpr const char* kDefaultEClock = "0";
inline constexpr const char* kDefaultReportRomWrite = "1";
inline constexpr const char* kDefaultBoard = "teach";
inline constexpr const char* kDefaultSpiDevice = "loop";

// The ranges Setup Hardware accepts for each number; a stored value outside
// its range is one the dialog could never have written.
struct RateRange {
    uint32_t min;
    uint32_t max;
    constexpr bool Holds(int64_t value) const { return value >= min && value <= max; }
};
inline constexpr RateRange kCopRateRange{0, 5'000'000};
inline constexpr RateRange kSciRateRange{10, 1'000'000};
inline constexpr RateRange kRtiRateRange{100, 1'000'000};
inline constexpr RateRange kEClockRange{0, 10'000};  // kHz

// The bound in bytes of the desktop program's recording of the run, for
// going back; read at start-up with write-back, a value out of range taking
// the default.
inline constexpr const char* kKeyHistoryBytes = "HistoryBytes";
inline constexpr const char* kDefaultHistoryBytesText = "67108864";
inline constexpr RateRange kHistoryBytesRange{4096, 1u << 30};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text of the key, or defaultValue when the key is absent.
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) = 0;
    // Failures of the store are not reported; a value that could not be
    // kept simply reads back as its default next time.
    virtual void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

// Lives as long as the object: for tests, and for a runner that must not
// touch the user's own settings.
class MemorySettingsStore : public SettingsStore {
public:
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;
    // Nothing when the key was never written.
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;
    size_t Size() const { return values_.size(); }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Gets the key from the "Settings" section, the default when it is absent,
// and writes that same text straight back, so that after the first start the
// store shows every key to whoever edits it from outside.
std::string ReadWithWriteBack(SettingsStore& store, const char* key, const char* defaultValue);

// "%4x": leading white space, then at most four characters of an optional
// sign, an optional 0x and hexadecimal digits. A minus sign negates modulo
// 2^16. Nothing when no digit could be read.
std::optional<uint16_t> ScanHex4(std::string_view text);
// "%d": leading white space, an optional sign, decimal digits of any
// length. A number beyond the range of int reads as the nearest end of it.
// Nothing when no digit could be read.
std::optional<int32_t> ScanDecimal(std::string_view text);
// The keypad drives IRQ for any text that does not start with the digit 0,
// the empty text included.
bool ScanIntSource(std::string_view text);
// "%4d": a decimal number padded on the left with spaces to four characters.
std::string FormatRate(int32_t value);

// RAM, ROM, Default_PC, Default_SP in this order, read with write-back. A
// text without a hexadecimal number gives that value's default.
MemoryConfig ReadMemorySettings(SettingsStore& store);
// RTIrate, SCIrate, COPrate, INTsource, EClock in this order, read with
// write-back. A rate without a number is 0. A rate outside its range (0
// included, for the SCI and RTI rates) takes its default, which is written
// back in its place, as for a missing key.
void ReadHardwareSettings(SettingsStore& store, HardwareSettings& hardware);
// What Setup Hardware stores when it closes: RTIrate, SCIrate, COPrate and
// EClock as "%4d", INTsource as "1" or "0", in that order.
void WriteHardwareSettings(SettingsStore& store, const HardwareSettings& hardware);

// ReportRomWrite, read with write-back: "0" is off, "1" on; any other text
// is one the dialog never wrote and takes the default, written back.
bool ReadReportRomWrite(SettingsStore& store);
void WriteReportRomWrite(SettingsStore& store, bool report);

// The board's name as the settings and the runner's --board spell it, and
// back; nothing for a name of no board.
const char* BoardName(BoardKind board);
std::optional<BoardKind> ParseBoardName(std::string_view name);
// Board; a missing key or a name of no board is the teaching board. Not
// written back: the store of a user who never chose a board stays exactly
// as the teaching board has always left it, and Hardware Setup writes the
// key when it closes.
BoardKind ReadBoardSetting(SettingsStore& store);
void WriteBoardSetting(SettingsStore& store, BoardKind board);
// The SPI device as the settings, the runner's --spi and a suite's spi
// spell it ("loop" or "595"), and back; nothing for another name.
// Read like the board: a missing key or a name of no device is the
// loop-back, and nothing is written back.
const char* SpiDeviceName(SpiDevice device);
std::optional<SpiDevice> ParseSpiDeviceName(std::string_view name);
// The EVB's chip ("a8", "e9") and mode ("expanded", "single", "bootstrap")
// as the runner's options and the suites' keys name them.
std::optional<ChipVariant> ParseChipName(std::string_view name);
std::optional<ChipMode> ParseChipModeName(std::string_view name);
SpiDevice ReadSpiDeviceSetting(SettingsStore& store);
void WriteSpiDeviceSetting(SettingsStore& store, SpiDevice device);

// The folder of the Load dialog and of the snapshot file; read on every use,
// never cached, and not created by reading it.
std::string ReadDefaultS19Dir(SettingsStore& store);
void WriteDefaultS19Dir(SettingsStore& store, const std::string& folder);

// HistoryBytes, as kHistoryBytesRange says.
size_t ReadHistoryBytes(SettingsStore& store);
