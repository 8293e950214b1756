#include "run/eeprom_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "run/replace_file.h"

namespace {

std::string SizeError(uintmax_t size) {
    return "an EEPROM file holds " + std::to_string(evb::kEepromImageSize) +
           " bytes ($B600-$B7FF, then CONFIG), this one " + std::to_string(size);
}

}  // namespace

std::optional<evb::EepromImage> ParseEepromBytes(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() != evb::kEepromImageSize) {
        error = SizeError(bytes.size());
        return std::nullopt;
    }
    evb::EepromImage image;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

std::optional<evb::EepromImage> ReadEepromFile(const std::filesystem::path& path, std::string& error) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) return evb::ErasedEeprom();
    if (code || !std::filesystem::is_regular_file(status)) {
        error = code                                    ? code.message()
                : std::filesystem::is_directory(status) ? "a directory, not a file"
                                                        : "not a regular file";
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
    if (bytes.size() > evb::kEepromImageSize) {
        // Only the first bytes were read: the message gives the whole size.
        const uintmax_t size = std::filesystem::file_size(path, code);
        error = code ? SizeError(bytes.size()) : SizeError(size);
        return std::nullopt;
    }
    return ParseEepromBytes(bytes, error);
}

bool WriteEepromFile(const std::filesystem::path& path, const evb::EepromImage& image, std::string& error) {
    std::error_code code;
    const bool ok = ReplaceFile(
        path,
        [&image](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            return bool(out);
        },
        code);
    if (!ok) error = code ? code.message() : "cannot be written";
    return ok;
}
