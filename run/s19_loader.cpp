#include "run/s19_loader.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "run/formatted_input.h"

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

    // A header field or the checksum: one to maxDigits digits.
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

    // A data byte must have both its digits: a lone digit would be a byte
    // the file never held.
    std::optional<uint8_t> TakeDataByte() {
        SkipBlanks();
        if (line_.size() - pos_ < 2) return std::nullopt;
        const int high = HexDigit(line_[pos_]);
        const int low = HexDigit(line_[pos_ + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        pos_ += 2;
        return uint8_t(high << 4 | low);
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

// Reads one type 1 record's data into the image. Gives the address of the
// first byte it could not place, or kLoadComplete.
int32_t LoadDataRecord(Machine& m, RecordLine& line, uint32_t count, uint32_t address, S19LoadSummary& summary) {
    MemoryImage& memory = m.memory;
    const uint32_t dataBytes = count > 3 ? count - 3 : 0;
    for (uint32_t i = 0; i < dataBytes; ++i) {
        const std::optional<uint8_t> byte = line.TakeDataByte();
        const uint32_t a = address + i;
        // Past $FFFF there is nowhere to put the byte, and wrapping it to
        // $0000 would overwrite something the file never meant.
        if (!byte || !CanLoadByte(memory, a)) return int32_t(a);
        PlaceLoadedByte(memory, a, *byte);
        ++summary.bytesLoaded;
    }
    // The checksum is read over and never verified, so a missing one is
    // passed over as well.
    line.TakeNumber(2);
    return kLoadComplete;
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
    S19LoadSummary local;
    S19LoadSummary& s = summary ? *summary : local;
    s = S19LoadSummary{};
    std::string text;
    while (std::getline(in, text)) {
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
        // The assemblers start their files with an S0 header; it names the
        // module and holds no program bytes.
        if (*type == 0) continue;
        if (*type != 1) break;
        s.result = LoadDataRecord(m, line, *count, *address, s);
        if (s.result != kLoadComplete) break;
    }
    return s.result;
}

bool LoadS19File(Machine& m, MessageHost& host, const std::string& path, S19LoadSummary* summary) {
    std::ifstream in(path);
    if (!in) {
        if (summary) *summary = S19LoadSummary{};
        host.ShowMessageBox(FileNotFoundBox(path));
        return false;
    }
    const int32_t result = ReadS19Records(m, in, summary);
    in.close();
    if (result == kLoadComplete) return true;
    host.ShowMessageBox(LoadRefusedBox(uint32_t(result)));
    return false;
}
