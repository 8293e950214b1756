#include "asm/outputs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string Record(char type, uint16_t address, const uint8_t* data, size_t count) {
    unsigned sum = unsigned(count + 3) + (address >> 8) + (address & 0xFF);
    char text[8];
    std::string line = "S";
    line += type;
    std::snprintf(text, sizeof text, "%02X%04X", unsigned(count + 3), unsigned(address));
    line += text;
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%02X", unsigned(data[i]));
        line += text;
        sum += data[i];
    }
    std::snprintf(text, sizeof text, "%02X\n", ~sum & 0xFFu);
    return line + text;
}

// Five bytes fill a row: the longest instruction.
constexpr size_t kBytesPerRow = 5;

std::string BytesText(const std::vector<uint8_t>& bytes, size_t from) {
    std::string text;
    char hex[4];
    for (size_t i = from; i < bytes.size() && i < from + kBytesPerRow; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", unsigned(bytes[i]));
        text += hex;
    }
    return text;
}

const char* KindName(AsmSymbolKind kind) {
    switch (kind) {
        case AsmSymbolKind::Label: return "label";
        case AsmSymbolKind::Equate: return "equ";
        case AsmSymbolKind::Set: return "set";
    }
    return "";
}

}  // namespace

std::string FormatSRecords(const AsmResult& result, const std::string& header) {
    std::string out =
        Record('0', 0, reinterpret_cast<const uint8_t*>(header.data()), std::min<size_t>(header.size(), 64));
    uint32_t a = 0;
    while (a < 0x10000) {
        if (!result.defined.test(a)) {
            ++a;
            continue;
        }
        uint32_t end = a;
        while (end < 0x10000 && end - a < 32 && result.defined.test(end)) ++end;
        out += Record('1', uint16_t(a), result.data.data() + a, end - a);
        a = end;
    }
    return out + Record('9', result.start.value_or(0), nullptr, 0);
}

std::string FormatListing(const AsmResult& result) {
    std::string out;
    char text[64];
    uint32_t file = 0;
    for (const AsmListingRow& row : result.listing) {
        if (row.file != file) {
            file = row.file;
            out += "                          ---- " + result.files[file].name + "\n";
        }
        std::string address = "    ";
        if (row.value) {
            std::snprintf(text, sizeof text, "=%04X", unsigned(*row.value));
            address = text;
        } else if (row.address) {
            std::snprintf(text, sizeof text, "%04X", unsigned(*row.address));
            address = text;
        }
        std::snprintf(text, sizeof text, "%5u  %-5s %-15s ", unsigned(row.line), address.c_str(),
                      BytesText(row.bytes, 0).c_str());
        out += text + row.text + "\n";
        for (size_t from = kBytesPerRow; from < row.bytes.size(); from += kBytesPerRow) {
            std::snprintf(text, sizeof text, "       %04X  %-15s\n",
                          unsigned((row.address.value_or(0) + from) & 0xFFFF), BytesText(row.bytes, from).c_str());
            std::string continuation = text;
            while (continuation.size() > 1 && continuation[continuation.size() - 2] == ' ') {
                continuation.erase(continuation.size() - 2, 1);
            }
            out += continuation;
        }
    }
    out += "\nSymbols:\n";
    size_t width = 0;
    for (const AsmSymbol& symbol : result.symbols) width = std::max(width, symbol.name.size());
    for (const AsmSymbol& symbol : result.symbols) {
        std::snprintf(text, sizeof text, "  %04X  %-5s  ", unsigned(symbol.value), KindName(symbol.kind));
        out += text + symbol.name;
        if (symbol.line) {
            out += std::string(width - symbol.name.size() + 2, ' ') + result.files[symbol.file].name + ":" +
                   std::to_string(symbol.line);
        }
        out += "\n";
    }
    return out;
}
