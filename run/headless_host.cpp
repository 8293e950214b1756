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

TraceFile::TraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

TraceFile::~TraceFile() {
    if (file_) std::fclose(file_);
}

void TraceFile::Append(std::string_view line) {
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    ++lines_;
}

bool TraceFile::Close() {
    const bool written = !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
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
