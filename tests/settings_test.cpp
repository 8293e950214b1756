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

struct RateCase {
    const char* text;
    int32_t value;
};

TEST(Settings, RatesReadADecimalNumberOfAnyLength) {
    // clang-format off
    const RateCase cases[] = {
        {"20000", 20000},
        {"5000000", 5000000},  // the largest COP rate Setup Hardware accepts
        {"   0", 0},           // the padded zero of a disabled COP
        {" 100", 100},
        {"12abc", 12},
        {"+5", 5},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},  // too large for an int: the largest one
        {"-99999999999", INT32_MIN},
        {"0x10", 0},
        {"", 0},  // no number leaves the rate at 0, not at its default
        {"abc", 0},
        {"- 5", 0},
    };
    // clang-format on
    for (const RateCase& c : cases) {
        for (const char* key : {kKeyRtiRate, kKeySciRate, kKeyCopRate, kKeyEClock}) {
            SCOPED_TRACE(std::string(key) + "=\"" + c.text + "\"");
            MemorySettingsStore store;
            store.WriteProfileString(kSettingsSection, key, c.text);
            HardwareSettings hardware;
            ReadHardwareSettings(store, hardware);
            const std::string name = key;
            const int32_t got = name == kKeyRtiRate   ? int32_t(hardware.RTIrate)
                                : name == kKeySciRate ? hardware.SCIrate
                                : name == kKeyCopRate ? int32_t(hardware.COPrate)
                                                      : int32_t(hardware.EClock.load());
            EXPECT_EQ(got, c.value);
            EXPECT_EQ(Stored(store, key), c.text);
        }
    }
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

TEST(Settings, SetupHardwareWritesPaddedNumbersThatReadBackWhole) {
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

    // Every value comes back as it went out, the extreme ones included.
    const uint32_t rates[] = {0, 5, 5000000, 4294967295u};
    for (const uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        hardware.RTIrate = hardware.COPrate = rate;
        hardware.SCIrate = int32_t(rate);
        hardware.EClock = rate;
        hardware.INTsource = rate % 2 != 0;
        WriteHardwareSettings(store, hardware);
        HardwareSettings back;
        ReadHardwareSettings(store, back);
        EXPECT_EQ(back.RTIrate, rate);
        EXPECT_EQ(back.COPrate, rate);
        EXPECT_EQ(back.SCIrate, int32_t(rate));
        EXPECT_EQ(back.EClock.load(), rate);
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

        EXPECT_EQ(store.failedWrites, 9) << "every key is still written back";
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
