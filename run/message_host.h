// Message boxes, as the run layer asks for them. The desktop program shows
// them with Qt, the runner prints them, tests record them.
#pragma once

#include <string>

enum class BoxIcon { Error, Information };

struct MessageBoxText {
    std::string text;
    std::string caption;
    BoxIcon icon;
    bool operator==(const MessageBoxText&) const = default;
};

class MessageHost {
public:
    virtual ~MessageHost() = default;
    // Modal: returns when the user has closed the box.
    virtual void ShowMessageBox(const MessageBoxText& box) = 0;
};
