#include "run/eeprom_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

std::optional<evb::EepromImage> ParseEepromBytes(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() != evb::kEepromImageSize) {
        error = "an EEPROM file holds " + std::to_string(evb::kEepromImageSize) +
                " bytes ($B600-$B7FF, then CONFIG), this one " + std::to_string(bytes.size());
        return std::nullopt;
    }
    evb::EepromImage image;
    std::ranges::copy(bytes, image.begin());
    return image;
}

std::optional<evb::EepromImage> ReadEepromFile(const std::filesystem::path& path, std::string& error) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) return evb::ErasedEeprom();
    if (code || !std::filesystem::is_regular_file(status)) {
        error = code ? code.message() : "not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // One byte more than the EEPROM holds, so a longer file shows itself.
    std::vector<uint8_t> bytes(evb::kEepromImageSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad()) {
        error = "cannot be read";
        return std::nullopt;
    }
    bytes.resize(size_t(in.gcount()));
    return ParseEepromBytes(bytes, error);
}

bool WriteEepromFile(const std::filesystem::path& path, const evb::EepromImage& image, std::string& error) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = bool(out);
        if (ok) out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (out.is_open()) out.close();
        ok = ok && !out.fail();
    }
    std::error_code code;
    if (ok) {
        std::filesystem::rename(temporary, path, code);
        ok = !code;
    }
    if (!ok) {
        error = code ? code.message() : "cannot be written";
        std::filesystem::remove(temporary, code);
    }
    return ok;
}
