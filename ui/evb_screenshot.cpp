#include "ui/evb_screenshot.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "ui/adc_dlg.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/main_frame.h"
#include "ui/ports_dlg.h"
#include "ui/screenshot_grab.h"

namespace {

constexpr int kSettleMs = 700;
constexpr int kShotDelayMs = 2500;
constexpr int kGap = 8;
// The knob a little past the middle: five of the eight LEDs lit.
constexpr int kKnobChannel = 1;
constexpr int kKnobLevel = 160;

// The tool windows in the picture, in the order they are placed: the View
// command that opens each and the window it opens. A row more here is a
// window more in the picture.
struct ToolWindow {
    int command;
    QWidget* (*window)(const CMainFrame&);
};
constexpr ToolWindow kToolWindows[] = {
    {kCmdViewPorts, [](const CMainFrame& frame) -> QWidget* { return frame.portsWindow(); }},
    {kCmdViewAdc, [](const CMainFrame& frame) -> QWidget* { return frame.adcWindow(); }},
};

// Each window goes where it fits on the screen without covering another,
// beside or below one already placed, choosing the place that keeps the
// picture smallest; the Ports window is too wide to stand beside the main
// window, the A/D Inputs window is not.
void Arrange(CMainFrame& frame) {
    frame.debugSession()->PutDocksAway();
    frame.move(0, 0);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::vector<QRect> placed{frame.frameGeometry()};
    QRect covered = placed.front();
    const auto area = [&covered](const QRect& place) {
        const QRect grown = covered | place;
        return int64_t(grown.width()) * grown.height();
    };
    for (const ToolWindow& tool : kToolWindows) {
        QWidget* window = tool.window(frame);
        const QSize size = window->frameGeometry().size();
        std::optional<QRect> best;
        for (const QRect& other : placed) {
            for (const QPoint at :
                 {QPoint(other.right() + 1 + kGap, other.top()), QPoint(other.left(), other.bottom() + 1 + kGap)}) {
                const QRect place(at, size);
                if (!screen.contains(place)) continue;
                const QRect margin = place.adjusted(-kGap, -kGap, kGap, kGap);
                if (std::any_of(placed.begin(), placed.end(), [&](const QRect& r) { return r.intersects(margin); })) {
                    continue;
                }
                if (!best || area(place) < area(*best)) best = place;
            }
        }
        if (!best) {
            std::fprintf(stderr, "screenshot: no room on the screen for the %s window\n",
                         qPrintable(window->windowTitle()));
            best = QRect(QPoint(0, covered.bottom() + 1 + kGap), size);
        }
        window->move(best->topLeft());
        placed.push_back(*best);
        covered |= *best;
    }
}

}  // namespace

void ShowEvbForScreenshot(CMainFrame& frame, const QString& output) {
    for (const ToolWindow& tool : kToolWindows) frame.OnCommand(tool.command);
    frame.OnCommand(kCmdRun);
    QTimer::singleShot(kSettleMs, &frame, [&frame] {
        Arrange(frame);
        // As the user turns it: the program sees the new level between two
        // instructions and the bar follows.
        frame.adcWindow()->slider(kKnobChannel)->setValue(kKnobLevel);
    });
    QTimer::singleShot(kShotDelayMs, &frame, [&frame, output] {
        std::vector<const QWidget*> tools;
        for (const ToolWindow& tool : kToolWindows) tools.push_back(tool.window(frame));
        GrabWindowsAndExit(frame, tools, kGap, output);
    });
}
