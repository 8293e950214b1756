#include "run/headless_host.h"

std::string FormatBoxLine(const MessageBoxText& box) {
    std::string line = box.caption;
    line += line.ends_with(':') ? " " : ": ";
    for (char c : box.text) {
        if (c == '\n') {
            line += " / ";
        } else {
            line.push_back(c);
        }
    }
    return line;
}

void HeadlessHost::ShowMessageBox(const MessageBoxText& box) {
    std::fprintf(stderr, "%s\n", FormatBoxLine(box).c_str());
}

void HeadlessHost::PostToUi(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    queued_.notify_one();
}

void HeadlessHost::Pump(std::chrono::steady_clock::duration timeout) {
    std::deque<std::function<void()>> tasks;
    {
        std::unique_lock lock(mutex_);
        queued_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
        tasks.swap(queue_);
    }
    for (const auto& task : tasks) task();
}
