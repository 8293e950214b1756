// The engine's user interface for a run without windows: the worker's tasks
// wait in a queue for the thread that plays the user interface, message
// boxes become lines on standard error. There is no trace window: the
// runner writes its trace file from the worker (run/runner_trace.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/engine.h"
#include "run/message_host.h"
#include "run/ui_task_queue.h"

// A message box as one line: the caption, a colon unless the caption ends
// with one, then the text with each line break shown as " / ".
std::string FormatBoxLine(const MessageBoxText& box);

// There are no windows: the refresh timer has nothing to redraw.
class HeadlessHost final : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override;
    void PostToUi(std::function<void()> task) override;
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
    void RunStopped(const StopReport& report) override;
    // The report of the run that ended last.
    const StopReport& LastStop() const { return lastStop_; }

    // Runs every task queued so far, waiting up to timeout for the first.
    void Pump(std::chrono::steady_clock::duration timeout);

    // The program's names (may be null): the boxes of a stop name the data
    // address beside its number when one of them holds it.
    void SetNames(const DebugInfo* names) { names_ = names; }
    // Called before a box is written: what the program sent so far goes out
    // first, so the two streams read in order on one terminal or pipe.
    void SetBeforeBox(std::function<void()> flush) { beforeBox_ = std::move(flush); }

private:
    const DebugInfo* names_ = nullptr;
    std::function<void()> beforeBox_;
    std::vector<MessageBoxText> reportBoxes_;  // of the last stop, with the note they get
    std::string reportNote_;
    UiTaskQueue tasks_;
    StopReport lastStop_;
};
