// What many tests need: a message host that records instead of showing, and
// a scratch folder that is gone again after the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "run/message_host.h"

inline void PrintTo(const MessageBoxText& box, std::ostream* os) {
    *os << '"' << box.caption << "\" / \"" << box.text << '"';
}

namespace test_support {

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

}  // namespace test_support
