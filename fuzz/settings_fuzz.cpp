// The stored settings on arbitrary texts. The input gives, for each of the ten
// keys in turn, one length byte (bit 7 set: the key is absent) followed by
// that many bytes of stored text; keys beyond the end of the input are
// absent. Reading them at start-up must give exactly what C's formatted input
// reads from the same text ("%4x", "%d", the first character for INTsource),
// or the default where the text holds no hexadecimal number, and must write
// every text back unchanged. A rate that Setup Hardware would not accept
// (RTI 100-1000000, SCI 10-1000000, COP 0-5000000, EClock 0-10000) reads as
// its default instead, and the default text is what the store then holds.
// What Setup Hardware then writes ("%4d") must read back as the same values.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "run/settings.h"

namespace {

constexpr const char* kKeys[] = {kKeyRam,     kKeyRom,     kKeyDefaultPc, kKeyDefaultSp, kKeyRtiRate,
                                 kKeySciRate, kKeyCopRate, kKeyIntSource, kKeyEClock,    kKeyDefaultS19Dir};
constexpr const char* kDefaults[] = {
    kDefaultRam,     kDefaultRom,     kDefaultPc,        kDefaultSp,     kDefaultRtiRate,
    kDefaultSciRate, kDefaultCopRate, kDefaultIntSource, kDefaultEClock, ""};
constexpr size_t kKeyCount = std::size(kKeys);
constexpr size_t kStartUpKeys = kKeyCount - 1;  // DefaultS19Dir is read on use, not at start-up

// "%4x" as the C library reads it; the value taken modulo 2^16.
std::optional<uint16_t> CReadsHex4(const std::string& text) {
    unsigned long value = 0;
    if (std::sscanf(std::string(UpToNul(text)).c_str(), "%4lx", &value) != 1) return std::nullopt;
    return uint16_t(value);
}

// "%d" as the C library reads it, the overlong ones as the nearest int.
int32_t CReadsDecimal(const std::string& text) {
    long value = 0;
    if (std::sscanf(std::string(UpToNul(text)).c_str(), "%ld", &value) != 1) return 0;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The Hardware Setup dialog's range of each rate, in the order of the rate
// keys, written out here rather than taken from the reader.
struct Range {
    int64_t min, max;
    int32_t defaultValue;
};
constexpr Range kRateRanges[] = {{100, 1000000, 20000}, {10, 1000000, 2000}, {0, 5000000, 0}, {0, 10000, 0}};

std::string Padded(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", int(value));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    std::optional<std::string> stored[kKeyCount];
    MemorySettingsStore store;
    for (size_t k = 0; k < kKeyCount && !input.Empty(); ++k) {
        const uint8_t length = input.Byte();
        if (length & 0x80) continue;
        const auto text = input.Take(length);
        stored[k] = std::string(text.begin(), text.end());
        store.WriteProfileString(kSettingsSection, kKeys[k], *stored[k]);
    }
    std::string texts[kKeyCount];
    for (size_t k = 0; k < kKeyCount; ++k) texts[k] = stored[k].value_or(kDefaults[k]);
    // The rates as formatted input reads them, then bounded: one out of its
    // range is replaced by the default, in the store as well.
    const size_t rateKeys[] = {4, 5, 6, 8};
    int32_t rateWant[4];
    for (size_t i = 0; i < 4; ++i) {
        const int32_t read = CReadsDecimal(texts[rateKeys[i]]);
        const Range& range = kRateRanges[i];
        const bool inRange = read >= range.min && read <= range.max;
        rateWant[i] = inRange ? read : range.defaultValue;
        if (!inRange) texts[rateKeys[i]] = kDefaults[rateKeys[i]];
    }

    const MemoryConfig memory = ReadMemorySettings(store);
    HardwareSettings hardware;
    ReadHardwareSettings(store, hardware);

    const MemoryConfig defaults;
    const uint16_t hexWant[] = {
        CReadsHex4(texts[0]).value_or(defaults.ramMask), CReadsHex4(texts[1]).value_or(defaults.romMask),
        CReadsHex4(texts[2]).value_or(defaults.defaultPc), CReadsHex4(texts[3]).value_or(defaults.defaultSp)};
    const uint16_t hexGot[] = {memory.ramMask, memory.romMask, memory.defaultPc, memory.defaultSp};
    for (size_t k = 0; k < 4; ++k) {
        Require(hexGot[k] == hexWant[k], "%s read as $%04x, formatted input gives $%04x", kKeys[k], hexGot[k],
                hexWant[k]);
    }
    const int32_t rateGot[] = {int32_t(hardware.RTIrate), hardware.SCIrate, int32_t(hardware.COPrate),
                               int32_t(hardware.EClock.load())};
    for (size_t i = 0; i < 4; ++i) {
        Require(rateGot[i] == rateWant[i], "%s read as %d, formatted input gives %d", kKeys[rateKeys[i]],
                int(rateGot[i]), int(rateWant[i]));
    }
    const bool intSourceWant = texts[7].empty() || texts[7][0] != '0';
    Require(hardware.INTsource == intSourceWant, "INTsource read as %d", int(hardware.INTsource));

    // The write-back leaves each start-up key holding the text it was read
    // from, or its default (a rate out of range included), and creates
    // nothing else.
    for (size_t k = 0; k < kStartUpKeys; ++k) {
        Require(store.Find(kSettingsSection, kKeys[k]) == texts[k], "%s was not written back as read", kKeys[k]);
    }
    Require(store.Find(kSettingsSection, kKeyDefaultS19Dir) == stored[9], "reading changed DefaultS19Dir");
    Require(store.Size() == kStartUpKeys + (stored[9] ? 1 : 0), "the store holds %zu keys", store.Size());
    Require(ReadDefaultS19Dir(store) == texts[9], "DefaultS19Dir does not read as stored");
    // Reading once more changes nothing.
    const MemoryConfig again = ReadMemorySettings(store);
    Require(again.ramMask == memory.ramMask && again.romMask == memory.romMask && again.defaultPc == memory.defaultPc &&
                again.defaultSp == memory.defaultSp,
            "the memory settings read differently the second time");

    // Setup Hardware's texts, and the values they read back as.
    MemorySettingsStore written;
    WriteHardwareSettings(written, hardware);
    Require(written.Find(kSettingsSection, kKeyRtiRate) == Padded(rateGot[0]) &&
                written.Find(kSettingsSection, kKeySciRate) == Padded(rateGot[1]) &&
                written.Find(kSettingsSection, kKeyCopRate) == Padded(rateGot[2]) &&
                written.Find(kSettingsSection, kKeyEClock) == Padded(rateGot[3]) &&
                written.Find(kSettingsSection, kKeyIntSource) == std::string(hardware.INTsource ? "1" : "0"),
            "Setup Hardware wrote something other than \"%%4d\" texts");
    HardwareSettings back;
    ReadHardwareSettings(written, back);
    Require(back.RTIrate == hardware.RTIrate && back.SCIrate == hardware.SCIrate && back.COPrate == hardware.COPrate &&
                back.EClock.load() == hardware.EClock.load() && back.INTsource == hardware.INTsource,
            "the written hardware settings read back differently");
    return 0;
}
