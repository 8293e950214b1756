#include "run/s19_loader.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "run/formatted_input.h"
#include "run/machine_lock.h"

namespace {

// Shows up to n characters of a line as a box can print them: printable
// ones as they are, others as \xNN.
std::string ShowCharacters(std::string_view text, size_t n) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

// Reads the fields of one record line the way formatted input reads them:
// white space before a field is skipped, then its hexadecimal digits are
// taken. Signs and 0x prefixes are not taken: no record carries them.
class RecordLine {
public:
    explicit RecordLine(std::string_view line) : line_(line) {}

    bool TakeLetter(char letter) {
        if (pos_ >= line_.size() || line_[pos_] != letter) return false;
        ++pos_;
        return true;
    }

    // A header field of exactly this many digits.
    std::optional<uint32_t> TakeNumber(size_t digits) {
        SkipBlanks();
        if (line_.size() - pos_ < digits) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < digits; ++i) {
            const int d = HexDigit(line_[pos_ + i]);
            if (d < 0) return std::nullopt;
            value = value << 4 | uint32_t(d);
        }
        pos_ += digits;
        return value;
    }

    // A data byte or the checksum must have both its digits: a lone digit
    // would be a byte the file never held.
    std::optional<uint8_t> TakeByte() {
        SkipBlanks();
        if (line_.size() - pos_ < 2) return std::nullopt;
        const int high = HexDigit(line_[pos_]);
        const int low = HexDigit(line_[pos_ + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        pos_ += 2;
        return uint8_t(high << 4 | low);
    }

    // Nothing but blanks, or half a byte, up to the end: where a line was cut.
    bool AtCut() {
        SkipBlanks();
        size_t end = pos_;
        if (end < line_.size() && HexDigit(line_[end]) >= 0) ++end;
        while (end < line_.size() && IsFormattedSpace(line_[end])) ++end;
        return end == line_.size();
    }

    std::string ShowStart(size_t n) const { return ShowCharacters(line_, n); }

    // What stands at the next field: up to n characters before a blank.
    std::string ShowWhatIsThere(size_t n) {
        SkipBlanks();
        size_t length = 0;
        while (pos_ + length < line_.size() && length < n && !IsFormattedSpace(line_[pos_ + length])) ++length;
        return ShowCharacters(line_.substr(pos_, length), n);
    }

private:
    void SkipBlanks() {
        while (pos_ < line_.size() && IsFormattedSpace(line_[pos_])) ++pos_;
    }

    std::string_view line_;
    size_t pos_ = 0;
};

bool IsBlankLine(std::string_view line) {
    for (char c : line) {
        if (!IsFormattedSpace(c)) return false;
    }
    return true;
}

// The one's complement of the low byte of the sum of count, address and
// data bytes: the rule every S-record writer follows.
uint8_t ExpectedChecksum(uint32_t count, uint32_t address, uint32_t sum) {
    return uint8_t(~(count + (address >> 8) + (address & 0xFF) + sum));
}

// A data record as the file holds it, checked and waiting to be placed.
struct DataRecord {
    uint32_t line;
    uint32_t address;
    std::vector<uint8_t> bytes;
};

enum class LineKind { Data, Other, End };

// Reads one record. Gives its kind, or nothing with the damage noted in the
// summary.
std::optional<LineKind> ReadRecord(RecordLine& line, uint32_t lineNumber, DataRecord& data, S19LoadSummary& s) {
    const auto damaged = [&](const std::string& why) -> std::optional<LineKind> {
        s.result = kLoadDamagedLine;
        s.damage = why.starts_with("is ") ? why : "is no S-record: " + why;
        return std::nullopt;
    };
    if (!line.TakeLetter('S')) return damaged("it starts with \"" + line.ShowStart(8) + "\", not with S");
    const std::optional<uint32_t> type = line.TakeNumber(1);
    if (!type) return damaged("the type \"" + line.ShowWhatIsThere(1) + "\" is not a hexadecimal digit");
    const std::optional<uint32_t> count = line.TakeNumber(2);
    if (!count) return damaged("the count \"" + line.ShowWhatIsThere(2) + "\" is not two hexadecimal digits");
    // Records with wider addresses (S2, S3 and their ends) end the file
    // unread: their layout is not this one.
    if (*type != 0 && *type != 1 && *type != 5 && *type != 9) {
        ++s.records;
        return LineKind::End;
    }
    const std::optional<uint32_t> address = line.TakeNumber(4);
    if (!address) return damaged("the address \"" + line.ShowWhatIsThere(4) + "\" is not four hexadecimal digits");
    ++s.records;
    const uint32_t length = *count > 3 ? *count - 3 : 0;
    data.line = lineNumber;
    data.address = *address;
    data.bytes.clear();
    uint32_t sum = 0;
    while (data.bytes.size() < length) {
        const std::optional<uint8_t> byte = line.TakeByte();
        if (!byte) break;
        data.bytes.push_back(*byte);
        sum += *byte;
    }
    if (data.bytes.size() < length) {
        if (line.AtCut()) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "is cut short: its count %02X announces %u bytes before the checksum, it holds %u",
                          unsigned(*count), unsigned(length), unsigned(data.bytes.size()));
            return damaged(text);
        }
        return damaged("byte " + std::to_string(data.bytes.size() + 1) + " after the address, \"" +
                       line.ShowWhatIsThere(2) + "\", is not two hexadecimal digits");
    }
    const std::optional<uint8_t> found = line.TakeByte();
    const uint8_t expected = ExpectedChecksum(*count, *address, sum);
    if (!found || *found != expected) {
        s.result = kLoadBadChecksum;
        s.expectedChecksum = expected;
        if (found) {
            char text[4];
            std::snprintf(text, sizeof text, "%02x", *found);
            s.foundChecksum = text;
        } else {
            s.foundChecksum = line.ShowWhatIsThere(2);
        }
        return std::nullopt;
    }
    if (*type == 1) return LineKind::Data;
    return *type == 0 ? LineKind::Other : LineKind::End;
}

}  // namespace

uint16_t RomBlocks(const MemoryImage& memory) {
    uint16_t blocks = 0;
    for (uint32_t block = 0; block < 16; ++block) {
        if (memory.attributes[block << 12] & ATTR_ROM) blocks = uint16_t(blocks | 1u << block);
    }
    return blocks;
}

std::string DescribeBlocks(uint16_t blocks) {
    std::vector<std::string> ranges;
    for (uint32_t block = 0; block < 16;) {
        if (!(blocks & 1u << block)) {
            ++block;
            continue;
        }
        uint32_t last = block;
        while (last + 1 < 16 && (blocks & 1u << (last + 1))) ++last;
        char text[16];
        std::snprintf(text, sizeof text, "$%04X-$%04X", unsigned(block << 12), unsigned(last << 12 | 0xFFF));
        ranges.emplace_back(text);
        block = last + 1;
    }
    std::string text;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) text += i + 1 == ranges.size() ? " and " : ", ";
        text += ranges[i];
    }
    return text.empty() ? "none" : text;
}

MessageBoxText FileNotFoundBox(const std::string& path) {
    const int n = std::snprintf(nullptr, 0, kFileNotFoundFormat, path.c_str());
    std::string text(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, kFileNotFoundFormat, path.c_str());
    return {text, kLoadErrorCaption, BoxIcon::Error};
}

MessageBoxText LoadRefusedBox(uint32_t address) {
    char text[32];
    std::snprintf(text, sizeof text, kLoadAddressFormat, unsigned(address));
    return {text, kLoadErrorCaption, BoxIcon::Error};
}

int32_t ReadS19Records(Machine& m, std::istream& in, S19LoadSummary* summary) {
    CheckMachineHeld(m, "ReadS19Records");
    S19LoadSummary local;
    S19LoadSummary& s = summary ? *summary : local;
    s = S19LoadSummary{};
    // Every line is read and checked before a byte is placed: a damaged
    // file must not run half loaded.
    std::vector<DataRecord> records;
    DataRecord data;
    std::string text;
    uint32_t lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        // Blank lines, and the lone carriage return a DOS file leaves, carry
        // nothing; ending the load there would drop the rest of the file.
        if (IsBlankLine(text)) continue;
        RecordLine line(text);
        const std::optional<LineKind> kind = ReadRecord(line, lineNumber, data, s);
        if (!kind) {
            s.line = lineNumber;
            return s.result;
        }
        if (*kind == LineKind::Data) records.push_back(std::move(data));
        if (*kind == LineKind::End) break;
    }
    // A new load starts what a reset keeps over; bytes of an earlier load
    // stay in the image but count as the program's own data again.
    m.loadedBytes.reset();
    MemoryImage& memory = m.memory;
    for (const DataRecord& record : records) {
        for (uint32_t i = 0; i < record.bytes.size(); ++i) {
            const uint32_t a = record.address + i;
            // Past $FFFF there is nowhere to put the byte, and wrapping it to
            // $0000 would overwrite something the file never meant.
            if (!CanLoadByte(memory, a)) {
                s.result = int32_t(a);
                s.line = record.line;
                break;
            }
            PlaceLoadedByte(m, a, record.bytes[i]);
            ++s.bytesLoaded;
        }
        if (s.result != kLoadComplete) break;
    }
    if (s.result == kLoadComplete) return s.result;
    for (const DataRecord& record : records) {
        for (uint32_t i = 0; i < record.bytes.size(); ++i) {
            const uint32_t a = record.address + i;
            if (a < kMemorySize && !(memory.attributes[a] & ATTR_ROM)) {
                s.blocksWithoutRom = uint16_t(s.blocksWithoutRom | 1u << (a >> 12));
            }
        }
    }
    return s.result;
}

std::string S19LoadErrorText(const S19LoadSummary& summary) {
    char text[96];
    if (summary.result == kLoadBadChecksum) {
        const std::string found = summary.foundChecksum.empty() ? kChecksumMissing : summary.foundChecksum;
        std::snprintf(text, sizeof text, kChecksumErrorFormat, unsigned(summary.line),
                      unsigned(summary.expectedChecksum), found.c_str());
        return text;
    }
    if (summary.result == kLoadDamagedLine) {
        return "Line " + std::to_string(summary.line) + " " + summary.damage;
    }
    std::snprintf(text, sizeof text, kLoadAddressFormat, unsigned(summary.result));
    return std::string(text) + " (line " + std::to_string(summary.line) + ")";
}

bool LoadS19File(Machine& m, MessageHost& host, const std::string& path, S19LoadSummary* summary) {
    S19LoadSummary local;
    S19LoadSummary& s = summary ? *summary : local;
    std::ifstream in(path);
    if (!in) {
        s = S19LoadSummary{};
        host.ShowMessageBox(FileNotFoundBox(path));
        return false;
    }
    const int32_t result = ReadS19Records(m, in, &s);
    in.close();
    if (result == kLoadComplete) return true;
    host.ShowMessageBox({S19LoadErrorText(s), kLoadErrorCaption, BoxIcon::Error});
    return false;
}
