#include "run/s19_loader.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "run/formatted_input.h"
#include "run/machine_lock.h"

namespace {

// Reads the fields of one record line the way formatted input reads "%Nx":
// white space before a field is skipped, then at most N hexadecimal digits
// are taken. Signs and 0x prefixes are not taken: no record carries them, and
// a negative count or address would only lead past the end of the image.
class RecordLine {
public:
    explicit RecordLine(std::string_view line) : line_(line) {}

    bool TakeLetter(char letter) {
        if (pos_ >= line_.size() || line_[pos_] != letter) return false;
        ++pos_;
        return true;
    }

    // A header field: one to maxDigits digits.
    std::optional<uint32_t> TakeNumber(int maxDigits) {
        SkipBlanks();
        uint32_t value = 0;
        int digits = 0;
        for (; digits < maxDigits && pos_ < line_.size(); ++digits, ++pos_) {
            const int d = HexDigit(line_[pos_]);
            if (d < 0) break;
            value = value << 4 | uint32_t(d);
        }
        if (digits == 0) return std::nullopt;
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

    // What stands where TakeByte found no byte: up to two characters before
    // the next blank, shown so that a box can print them.
    std::string ShowWhatIsThere() {
        SkipBlanks();
        std::string shown;
        for (size_t i = pos_; i < line_.size() && i < pos_ + 2 && !IsFormattedSpace(line_[i]); ++i) {
            const unsigned char c = static_cast<unsigned char>(line_[i]);
            if (c >= 0x21 && c < 0x7F) {
                shown += char(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                shown += escaped;
            }
        }
        return shown;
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

// Takes the checksum at the end of a record's bytes. False, with the error
// noted in the summary, when it is missing or does not match.
bool ChecksumMatches(RecordLine& line, uint8_t expected, S19LoadSummary& summary) {
    const std::optional<uint8_t> found = line.TakeByte();
    if (found && *found == expected) return true;
    summary.result = kLoadBadChecksum;
    summary.expectedChecksum = expected;
    if (found) {
        char text[4];
        std::snprintf(text, sizeof text, "%02x", *found);
        summary.foundChecksum = text;
    } else {
        summary.foundChecksum = line.ShowWhatIsThere();
    }
    return false;
}

// A type 1 record. Its bytes are taken and checked against the checksum
// before any is stored, so a damaged record loads nothing; a record cut
// short has no checksum to check, and loads up to the first byte missing.
void LoadDataRecord(Machine& m, RecordLine& line, uint32_t count, uint32_t address, S19LoadSummary& summary) {
    MemoryImage& memory = m.memory;
    const uint32_t dataBytes = count > 3 ? count - 3 : 0;
    uint8_t bytes[256];
    uint32_t taken = 0;
    uint32_t sum = 0;
    for (; taken < dataBytes; ++taken) {
        const std::optional<uint8_t> byte = line.TakeByte();
        if (!byte) break;
        bytes[taken] = *byte;
        sum += *byte;
    }
    if (taken == dataBytes && !ChecksumMatches(line, ExpectedChecksum(count, address, sum), summary)) return;
    for (uint32_t i = 0; i < dataBytes; ++i) {
        const uint32_t a = address + i;
        // Past $FFFF there is nowhere to put the byte, and wrapping it to
        // $0000 would overwrite something the file never meant.
        if (i == taken || !CanLoadByte(memory, a)) {
            summary.result = int32_t(a);
            return;
        }
        PlaceLoadedByte(m, a, bytes[i]);
        ++summary.bytesLoaded;
    }
}

// A header or end record, whose bytes nobody uses: only its checksum is
// checked. Cut short, the record's checksum is missing where its next
// byte should be, and the checksum it would need there is the one named.
void CheckOtherRecord(RecordLine& line, uint32_t count, uint32_t address, S19LoadSummary& summary) {
    const uint32_t bodyBytes = count > 3 ? count - 3 : 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bodyBytes; ++i) {
        const std::optional<uint8_t> byte = line.TakeByte();
        if (!byte) break;
        sum += *byte;
    }
    ChecksumMatches(line, ExpectedChecksum(count, address, sum), summary);
}

}  // namespace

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
    // A new load starts what a reset keeps over; bytes of an earlier load
    // stay in the image but count as the program's own data again.
    m.loadedBytes.reset();
    std::string text;
    uint32_t lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        // Blank lines, and the lone carriage return a DOS file leaves, carry
        // nothing; ending the load there would drop the rest of the file.
        if (IsBlankLine(text)) continue;
        RecordLine line(text);
        if (!line.TakeLetter('S')) break;
        const std::optional<uint32_t> type = line.TakeNumber(1);
        const std::optional<uint32_t> count = type ? line.TakeNumber(2) : std::nullopt;
        const std::optional<uint32_t> address = count ? line.TakeNumber(4) : std::nullopt;
        if (!address) break;
        ++s.records;
        // The assemblers start their files with an S0 header, naming the
        // module, and end them with S9 (S5 counts the records); they hold
        // no program bytes but are checked all the same, since damage there
        // means the file was damaged. Records with wider addresses end the
        // load unread, as does the end record.
        const bool endRecord = *type == 5 || *type == 9;
        if (*type == 1) {
            LoadDataRecord(m, line, *count, *address, s);
        } else if (*type == 0 || endRecord) {
            CheckOtherRecord(line, *count, *address, s);
        }
        if (s.result != kLoadComplete) {
            s.line = lineNumber;
            break;
        }
        if (*type != 0 && *type != 1) break;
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
