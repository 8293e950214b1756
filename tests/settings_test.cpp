// The settings store: defaults, read with write-back, how each stored text
// reads, and what Setup Hardware writes.
#include "run/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/startup.h"
#include "tests/test_support.h"

namespace {

std::string Stored(const MemorySettingsStore& store, const char* key) {
    return store.Find(kSettingsSection, key).value_or("<absent>");
}

TEST(Settings, AFirstStartFillsTheStoreWithEveryDefault) {
    MemorySettingsStore store;
    const MemoryConfig memory = ReadMemorySettings(store);
    HardwareSettings hardware;
    hardware.SCIrate = 1;  // so that reading has something to overwrite
    hardware.RTIrate = 1;
    ReadHardwareSettings(store, hardware);

    EXPECT_EQ(memory.ramMask, 0x00FF);
    EXPECT_EQ(memory.romMask, 0xFF00);
    EXPECT_EQ(memory.defaultPc, 0x8000);
    EXPECT_EQ(memory.defaultSp, 0x7FFF);
    EXPECT_EQ(hardware.RTIrate, 20000u);
    EXPECT_EQ(hardware.SCIrate, 2000);
    EXPECT_EQ(hardware.COPrate, 0u);
    EXPECT_FALSE(hardware.INTsource);
    EXPECT_EQ(hardware.EClock.load(), 0u);

    // clang-format off
    const std::pair<const char*, const char*> expected[] = {
        {"RAM", "00ff"}, {"ROM", "ff00"}, {"Default_PC", "8000"}, {"Default_SP", "7fff"},
        {"RTIrate", "20000"}, {"SCIrate", "2000"}, {"COPrate", "0"}, {"INTsource", "0"}, {"EClock", "0"},
    };
    // clang-format on
    for (const auto& [key, text] : expected) EXPECT_EQ(Stored(store, key), text) << key;
    EXPECT_EQ(store.Size(), 9u) << "DefaultS19Dir is created by the first load, not at start-up";
}

// Each case stores one text under one key, reads the settings and checks the
// value, and that the text was written back untouched.

struct HexCase {
    const char* text;
    std::optional<uint16_t> value;  // nothing: the key's default
};

TEST(Settings, MemorySettingsReadAtMostFourHexDigits) {
    // clang-format off
    const HexCase cases[] = {
        {"00ff", 0x00FF},
        {"FF00", 0xFF00},
        {"  \t7fff", 0x7FFF},  // leading white space does not count
        {"12345", 0x1234},     // a fifth digit is not read
        {"0x12", 0x0012},
        {"0xFFFF", 0x00FF},    // the 0x is part of the four characters
        {"0x", 0x0000},
        {"1g", 0x0001},        // text after the number is ignored
        {"-1", 0xFFFF},        // a minus sign negates
        {"+abc", 0x0ABC},
        {"0", 0x0000},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"xyz", std::nullopt},
        {"-", std::nullopt},
        {"g1", std::nullopt},
        {"+-1", std::nullopt},
    };
    // clang-format on
    const std::pair<const char*, uint16_t MemoryConfig::*> keys[] = {
        {kKeyRam, &MemoryConfig::ramMask},
        {kKeyRom, &MemoryConfig::romMask},
        {kKeyDefaultPc, &MemoryConfig::defaultPc},
        {kKeyDefaultSp, &MemoryConfig::defaultSp},
    };
    const MemoryConfig defaults;
    for (const auto& [key, field] : keys) {
        for (const HexCase& c : cases) {
            SCOPED_TRACE(std::string(key) + "=\"" + c.text + "\"");
            MemorySettingsStore store;
            store.WriteProfileString(kSettingsSection, key, c.text);
            const MemoryConfig config = ReadMemorySettings(store);
            EXPECT_EQ(config.*field, c.value.value_or(defaults.*field));
            EXPECT_EQ(Stored(store, key), c.text);
        }
    }
}

constexpr std::optional<int32_t> kDefault = std::nullopt;

struct RateCase {
    const char* text;
    std::optional<int32_t> read;  // what "%d" reads; nothing: no number
    // What each rate becomes; kDefault: the text is out of the dialog's
    // range, so the key's default takes its place, in the store as well.
    std::optional<int32_t> rti, sci, cop, eClock;
};

// A rate used to be taken as it was read, whatever it was, and overflowed the
// pacing arithmetic; it is now bounded to the range Setup Hardware accepts:
// RTI 100-1000000, SCI 10-1000000, COP 0-5000000, EClock 0-10000 kHz.
TEST(Settings, RatesReadADecimalNumberAndOutOfTheDialogsRangeTakeTheirDefault) {
    // clang-format off
    const RateCase cases[] = {
        {"20000", 20000,            20000,    20000,    20000,    kDefault},
        {"5000000", 5000000,        kDefault, kDefault, 5000000,  kDefault},  // the largest COP rate
        {"5000001", 5000001,        kDefault, kDefault, kDefault, kDefault},
        {"1000000", 1000000,        1000000,  1000000,  1000000,  kDefault},
        {"1000001", 1000001,        kDefault, kDefault, 1000001,  kDefault},
        {"10000", 10000,            10000,    10000,    10000,    10000},
        {"100000", 100000,          100000,   100000,   100000,   kDefault},  // 100,000 kHz
        {"   0", 0,                 kDefault, kDefault, 0,        0},         // the padded zero of a disabled COP
        {" 100", 100,               100,      100,      100,      100},
        {"99", 99,                  kDefault, 99,       99,       99},
        {"10", 10,                  kDefault, 10,       10,       10},
        {"9", 9,                    kDefault, kDefault, 9,        9},
        {"12abc", 12,               kDefault, 12,       12,       12},
        {"+5", 5,                   kDefault, kDefault, 5,        5},
        {"-1", -1,                  kDefault, kDefault, kDefault, kDefault},
        {"2147483647", 2147483647,  kDefault, kDefault, kDefault, kDefault},
        {"99999999999", 2147483647, kDefault, kDefault, kDefault, kDefault},  // too large for an int
        {"-99999999999", INT32_MIN, kDefault, kDefault, kDefault, kDefault},
        // No number reads as 0, which only the COP and EClock ranges hold.
        {"0x10", 0,                 kDefault, kDefault, 0,        0},
        {"", std::nullopt,          kDefault, kDefault, 0,        0},
        {"abc", std::nullopt,       kDefault, kDefault, 0,        0},
        {"- 5", std::nullopt,       kDefault, kDefault, 0,        0},
    };
    // clang-format on
    struct Key {
        const char* key;
        const char* defaultText;
        int32_t defaultValue;
        std::optional<int32_t> RateCase::*expected;
    };
    const Key keys[] = {
        {kKeyRtiRate, kDefaultRtiRate, 20000, &RateCase::rti},
        {kKeySciRate, kDefaultSciRate, 2000, &RateCase::sci},
        {kKeyCopRate, kDefaultCopRate, 0, &RateCase::cop},
        {kKeyEClock, kDefaultEClock, 0, &RateCase::eClock},
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(ScanDecimal(c.text), c.read) << '"' << c.text << '"';
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.key) + "=\"" + c.text + "\"");
            MemorySettingsStore store;
            store.WriteProfileString(kSettingsSection, k.key, c.text);
            HardwareSettings hardware;
            hardware.SCIrate = 1;  // so that reading has something to overwrite
            hardware.RTIrate = 1;
            hardware.COPrate = 1;
            hardware.EClock = 1;
            ReadHardwareSettings(store, hardware);
            const std::string name = k.key;
            const int32_t got = name == kKeyRtiRate   ? int32_t(hardware.RTIrate)
                                : name == kKeySciRate ? hardware.SCIrate
                                : name == kKeyCopRate ? int32_t(hardware.COPrate)
                                                      : int32_t(hardware.EClock.load());
            const std::optional<int32_t> expected = c.*k.expected;
            EXPECT_EQ(got, expected.value_or(k.defaultValue));
            EXPECT_EQ(Stored(store, k.key), expected ? c.text : k.defaultText);
        }
    }
}

TEST(Settings, TheReportOfRomWritesIsOnUnlessStoredAsZero) {
    // clang-format off
    const struct { const char* stored; bool report; const char* after; } cases[] = {
        {nullptr, true, "1"}, {"1", true, "1"}, {"0", false, "0"},
        {"", true, "1"}, {"yes", true, "1"}, {" 0", true, "1"}, {"01", true, "1"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<absent>");
        MemorySettingsStore store;
        if (c.stored) store.WriteProfileString(kSettingsSection, kKeyReportRomWrite, c.stored);
        EXPECT_EQ(ReadReportRomWrite(store), c.report);
        EXPECT_EQ(Stored(store, kKeyReportRomWrite), c.after) << "a text the dialog never writes is replaced";
    }
    MemorySettingsStore store;
    WriteReportRomWrite(store, false);
    EXPECT_FALSE(ReadReportRomWrite(store));
}

TEST(Settings, TheKeypadDrivesIrqUnlessTheTextStartsWithZero) {
    const std::pair<const char*, bool> cases[] = {{"1", true},  {"yes", true}, {"", true},
                                                  {" 0", true}, {"0", false},  {"0abc", false}};
    for (const auto& [text, on] : cases) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        MemorySettingsStore store;
        store.WriteProfileString(kSettingsSection, kKeyIntSource, text);
        HardwareSettings hardware;
        ReadHardwareSettings(store, hardware);
        EXPECT_EQ(hardware.INTsource, on);
        EXPECT_EQ(Stored(store, kKeyIntSource), text);
    }
}

// Records the order of the writes.
class RecordingStore : public MemorySettingsStore {
public:
    void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override {
        writes.push_back(key + "=" + value);
        MemorySettingsStore::WriteProfileString(section, key, value);
    }
    std::vector<std::string> writes;
};

TEST(Settings, SetupHardwareWritesPaddedNumbersThatReadBackWholeWithinTheDialogsRanges) {
    RecordingStore store;
    HardwareSettings hardware;
    hardware.RTIrate = 100;
    hardware.SCIrate = 250000;
    hardware.COPrate = 0;
    hardware.INTsource = true;
    hardware.EClock = 8000;
    WriteHardwareSettings(store, hardware);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"RTIrate= 100", "SCIrate=250000", "COPrate=   0", "INTsource=1",
                                                      "EClock=8000"}));

    // Every value the dialog accepts comes back as it went out, the ends of
    // each range included (the ends used to be those of an unsigned int,
    // which are no longer read back as they were written).
    struct Rates {
        uint32_t rti, sci, cop, eClock;
    };
    const Rates ends[] = {{kRtiRateRange.min, kSciRateRange.min, kCopRateRange.min, kEClockRange.min},
                          {kRtiRateRange.max, kSciRateRange.max, kCopRateRange.max, kEClockRange.max}};
    for (const Rates& r : ends) {
        SCOPED_TRACE(r.rti);
        hardware.RTIrate = r.rti;
        hardware.SCIrate = int32_t(r.sci);
        hardware.COPrate = r.cop;
        hardware.EClock = r.eClock;
        hardware.INTsource = !hardware.INTsource;
        WriteHardwareSettings(store, hardware);
        HardwareSettings back;
        ReadHardwareSettings(store, back);
        EXPECT_EQ(back.RTIrate, r.rti);
        EXPECT_EQ(back.COPrate, r.cop);
        EXPECT_EQ(back.SCIrate, int32_t(r.sci));
        EXPECT_EQ(back.EClock.load(), r.eClock);
        EXPECT_EQ(back.INTsource, hardware.INTsource);
    }
}

// A store that cannot be written: every write fails. Like a settings file cut
// short by a full disk, a failed write may even leave the key behind empty.
class UnwritableStore : public SettingsStore {
public:
    explicit UnwritableStore(bool emptiesKeys) : emptiesKeys_(emptiesKeys) {}
    std::string GetProfileString(const std::string&, const std::string& key, const std::string& defaultValue) override {
        const auto found = values.find(key);
        return found == values.end() ? defaultValue : found->second;
    }
    void WriteProfileString(const std::string&, const std::string& key, const std::string&) override {
        ++failedWrites;
        if (emptiesKeys_ && values.count(key)) values[key] = "";
    }
    std::map<std::string, std::string> values;
    int failedWrites = 0;

private:
    bool emptiesKeys_;
};

TEST(Settings, AStoreThatCannotBeWrittenNeverCorruptsTheValuesInMemory) {
    // Default_SP, SCIrate and EClock are absent.
    const std::map<std::string, std::string> stored = {
        {"RAM", "0fff"},     {"ROM", "8000"},     {"Default_PC", "f000"},
        {"RTIrate", " 100"}, {"COPrate", "5000"}, {"INTsource", "1"},
    };
    for (const bool emptiesKeys : {false, true}) {
        SCOPED_TRACE(emptiesKeys ? "a failed write empties the key" : "writes are lost");
        UnwritableStore store(emptiesKeys);
        store.values = stored;
        Machine m;
        test_support::RecordingHost host;
        StartUpMachine(m, store, host, "");

        EXPECT_EQ(store.failedWrites, 10) << "every key is still written back, ReportRomWrite too";
        EXPECT_TRUE(host.boxes.empty()) << "failures of the store are not reported";
        // The values come from the texts as they were read, whatever the
        // write-back did to the store afterwards.
        EXPECT_EQ(m.memory.attributes[0x0000], ATTR_RAM);
        EXPECT_EQ(m.memory.attributes[0xF000], ATTR_ROM);
        EXPECT_EQ(m.memory.attributes[0xE000], 0);
        EXPECT_EQ(m.cpu.PC, 0xF000);
        EXPECT_EQ(m.cpu.SP, 0x7FFF);
        EXPECT_EQ(m.hardware.RTIrate, 100u);
        EXPECT_EQ(m.hardware.SCIrate, 2000);
        EXPECT_EQ(m.hardware.COPrate, 5000u);
        EXPECT_TRUE(m.hardware.INTsource);
        EXPECT_EQ(m.hardware.EClock.load(), 0u);
    }
}

}  // namespace

// The board and the EVB's SPI device are read alike: a missing key or a
// name of nothing takes the default, and nothing is written back.
TEST(Settings, TheBoardAndItsSpiDeviceAreTheDefaultsUnlessTheStoreNamesOthers) {
    const struct {
        const char* key;
        const char* stored;  // nullptr: no key
        const char* read;    // the name of what was read
    } cases[] = {{kKeyBoard, nullptr, "teach"},   {kKeyBoard, "teach", "teach"}, {kKeyBoard, "evb", "evb"},
                 {kKeyBoard, "EVB ", "teach"},    {kKeyBoard, "", "teach"},      {kKeySpiDevice, nullptr, "loop"},
                 {kKeySpiDevice, "loop", "loop"}, {kKeySpiDevice, "595", "595"}, {kKeySpiDevice, "74HC595", "loop"}};
    for (const auto& c : cases) {
        MemorySettingsStore store;
        if (c.stored) store.WriteProfileString(kSettingsSection, c.key, c.stored);
        const std::string read = c.key == std::string(kKeyBoard) ? BoardName(ReadBoardSetting(store))
                                                                 : SpiDeviceName(ReadSpiDeviceSetting(store));
        EXPECT_EQ(read, c.read) << c.key << "=" << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(store.Size(), c.stored ? 1u : 0u);  // nothing written back
    }
    MemorySettingsStore store;
    WriteBoardSetting(store, BoardKind::Evb);
    WriteSpiDeviceSetting(store, SpiDevice::ShiftRegister595);
    EXPECT_EQ(store.Find(kSettingsSection, kKeyBoard), "evb");
    EXPECT_EQ(store.Find(kSettingsSection, kKeySpiDevice), "595");
    // The program starts with both.
    Machine m;
    test_support::RecordingHost host;
    StartUpMachine(m, store, host, "");
    EXPECT_EQ(m.hardware.board, BoardKind::Evb);
    EXPECT_EQ(m.hardware.spiDevice, SpiDevice::ShiftRegister595);
}
