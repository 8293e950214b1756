// Hosts for driving the engine from the Qt tests without the main frame.
#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "run/engine.h"
#include "run/message_host.h"
#include "ui/trace_dlg.h"

namespace ui_test {

// For tests where no worker runs: a task for the user interface runs on
// the spot, and nothing is shown.
class ImmediateHost : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText&) override {}
    void PostToUi(std::function<void()> task) override { task(); }
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return false; }
    void AppendTraceText(const std::string&) override {}
};

// Plays the frame: tasks from the worker are queued into the Qt event loop
// as in the program, boxes are recorded, trace lines go to the window when
// there is one.
class QueuedHost : public EngineHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    void PostToUi(std::function<void()> task) override {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    }
    void StartTimer(EngineTimer, int) override {}
    void StopTimer(EngineTimer) override {}
    void RefreshAllWindows() override {}
    bool TraceWindowExists() override { return window != nullptr; }
    void AppendTraceText(const std::string& line) override {
        if (window) window->AppendTraceText(line);
    }

    CTraceDlg* window = nullptr;
    std::vector<MessageBoxText> boxes;
};

// Records the boxes instead of showing them, and whether the machine was
// held while one was up: a modal box must never keep the worker parked.
class RecordingBoxes : public MessageHost {
public:
    explicit RecordingBoxes(Engine& engine) : engine_(engine) {}
    void ShowMessageBox(const MessageBoxText& box) override {
        MachineLock& machine = engine_.control().machineMutex;
        if (machine.try_lock()) {
            machine.unlock();
        } else {
            heldMachine = true;
        }
        boxes.push_back(box);
    }
    QStringList texts() const {
        QStringList list;
        for (const MessageBoxText& box : boxes) list << QString::fromStdString(box.text);
        return list;
    }
    std::vector<MessageBoxText> boxes;
    bool heldMachine = false;

private:
    Engine& engine_;
};

}  // namespace ui_test
