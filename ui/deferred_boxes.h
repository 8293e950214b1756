// Boxes asked for while the machine is held wait until it is let go: a
// modal box must never keep the CPU parked.
#pragma once

#include <vector>

#include "run/message_host.h"

class DeferredBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes_.push_back(box); }
    void ShowAll(MessageHost& host) {
        for (const auto& box : boxes_) host.ShowMessageBox(box);
        boxes_.clear();
    }

private:
    std::vector<MessageBoxText> boxes_;
};
