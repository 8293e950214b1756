#include "run/headless_host.h"

#include <algorithm>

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
    if (beforeBox_) beforeBox_();
    const bool ofTheStop = std::find(reportBoxes_.begin(), reportBoxes_.end(), box) != reportBoxes_.end();
    std::fprintf(stderr, "%s%s\n", FormatBoxLine(box).c_str(), ofTheStop ? reportNote_.c_str() : "");
}

void HeadlessHost::RunStopped(const StopReport& report) {
    lastStop_ = report;
    reportBoxes_ = StopReportBoxes(report);
    reportNote_ = DataAddressNote(report, names_);
}

void HeadlessHost::PostToUi(std::function<void()> task) { tasks_.Post(std::move(task)); }

void HeadlessHost::Pump(std::chrono::steady_clock::duration timeout) {
    for (const auto& task : tasks_.TakeUntil(std::chrono::steady_clock::now() + timeout)) task();
}
