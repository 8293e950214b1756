// What many tests need: S-record lines, a message host that records instead
// of showing, a scratch folder that is gone again after the test, and the names of
// parameterised cases.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "run/message_host.h"

inline void PrintTo(const MessageBoxText& box, std::ostream* os) {
    *os << '"' << box.caption << "\" / \"" << box.text << '"';
}

namespace test_support {

// An S1 line with a correct checksum, without its line end.
inline std::string S1(uint16_t address, std::initializer_list<uint8_t> bytes) {
    const unsigned count = unsigned(bytes.size()) + 3;
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%04X", count, address);
    std::string line = std::string("S1") + text;
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
    return line + text;
}

class RecordingHost : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        boxes.push_back(box);
        if (onBox) onBox();
    }
    std::vector<MessageBoxText> boxes;
    std::function<void()> onBox;  // runs as the box would be on screen
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentrel-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        if (made) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// gtest accepts only letters, digits and '_' after the '/'; anything else in
// a case's name (a program file's '-' or '.') becomes '_'. gtest itself
// refuses a name that two cases share.
inline std::string TestName(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) c = '_';
    }
    return name;
}

// The name generator of a suite whose cases carry a `name`, so that ctest
// lists `Suite/Test/Name` rather than the case's bytes or its index.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return TestName(info.param.name);
    }
};

}  // namespace test_support
