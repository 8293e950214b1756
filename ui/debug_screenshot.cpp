#include "ui/debug_screenshot.h"

#include <QApplication>
#include <QDockWidget>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "debuginfo/debug_info.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/main_frame.h"
#include "ui/memory_view.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/screenshot_grab.h"
#include "ui/source_view.h"

namespace {

constexpr int kSettleMs = 700;
constexpr int kPollMs = 50;
constexpr int kShotDelayMs = 900;
constexpr int kGap = 8;
// The line the breakpoint goes on: the program's first call.
constexpr const char* kBreakLine = "jsr     puts";
constexpr uint16_t kStackLines = 0x7fc0;

void Fail(const char* why) {
    std::fprintf(stderr, "screenshot: %s\n", why);
    QApplication::exit(1);
}

// Calls then() once the worker has stopped.
void WhenStopped(CMainFrame& frame, std::function<void()> then) {
    if (frame.debugger().Busy()) {
        QTimer::singleShot(kPollMs, &frame, [&frame, then = std::move(then)] { WhenStopped(frame, then); });
        return;
    }
    then();
}

void Grab(CMainFrame& frame, const QString& output) {
    GrabWindowsAndExit(frame, {frame.registerWindow(), frame.sciPort().console()}, kGap, output);
}

}  // namespace

void ShowDebugForScreenshot(CMainFrame& frame, const QString& output) {
    frame.OnCommand(kCmdViewRegisters);
    QTimer::singleShot(kSettleMs, &frame, [&frame, output] {
        const DebugInfo* info = frame.loadedProgram().debugInfo();
        SourceEditor* editor = frame.sourceView()->editor(0);
        if (info == nullptr || editor == nullptr) return Fail("the program has no source lines");
        frame.OnCommand(kCmdReset);
        const QTextBlock line = editor->document()->find(kBreakLine).block();
        if (!line.isValid()) return Fail("no line to break on");
        // As the user does it: the caret on the line, F9, F5, then F10.
        frame.sourceView()->setCurrentWidget(editor);
        editor->setTextCursor(QTextCursor(line));
        editor->setFocus();
        frame.OnCommand(kCmdToggleBreakpoint);
        frame.OnCommand(kCmdRun);
        WhenStopped(frame, [&frame, output] {
            frame.OnCommand(kCmdStepOver);
            WhenStopped(frame, [&frame, output] {
                frame.move(0, 0);
                frame.resize(1060, 960);
                const QRect main = frame.frameGeometry();
                frame.registerWindow()->move(main.right() + kGap, 0);
                if (CSciDlg* console = frame.sciPort().console()) {
                    console->move(main.right() + kGap, frame.registerWindow()->frameGeometry().bottom() + kGap);
                }
                frame.debugSession()->memoryView()->GoTo(kStackLines);
                QTimer::singleShot(kShotDelayMs, &frame, [&frame, output] { Grab(frame, output); });
            });
        });
    });
}
