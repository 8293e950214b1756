// The engine's user interface for a run without windows: the worker's tasks
// wait in a queue for the thread that plays the user interface, message
// boxes become lines on standard error and the trace window is a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "run/engine.h"
#include "run/message_host.h"

// A message box as one line: the caption, a colon unless the caption ends
// with one, then the text with each line break shown as " / ".
std::string FormatBoxLine(const MessageBoxText& box);

// The trace as a file: every line a traced run writes, none trimmed away,
// each ended by a line feed as text files are here.
class TraceFile {
public:
    explicit TraceFile(const std::string& path);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    void Append(std::string_view line);
    // False when any line could not be written.
    bool Close();
    uint64_t lines() const { return lines_; }

private:
    std::FILE* file_;
    uint64_t lines_ = 0;
};

// There are no windows: the refresh timer has nothing to redraw.
class HeadlessHost final : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override;
    void PostToUi(std::function<void()> task) override;
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return trace_ != nullptr; }
    void AppendTraceText(const std::string& line) override { trace_->Append(line); }
    void RunStopped(const StopReport& report) override { lastStop_ = report; }
    // The report of the run that ended last.
    const StopReport& LastStop() const { return lastStop_; }

    void SetTrace(TraceFile* trace) { trace_ = trace; }

    // Runs every task queued so far, waiting up to timeout for the first.
    void Pump(std::chrono::steady_clock::duration timeout);

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    TraceFile* trace_ = nullptr;
    StopReport lastStop_;
};
