// zentrel [--board teach|evb] [FILE]: the desktop simulator. A FILE that is a program (.s19,
// .srec or .elf in any case, or S-records or ELF by its content) is loaded
// and its listing opened (.MAP, .lst or .LST, or an empty one when there is
// none); a Motorola-syntax source (.asm, .a11) is assembled, loaded and
// opened to edit, its listing the document; any other FILE is the listing.
//
// zentrel --screenshot OUT.png [FILE] starts the same way, opens every tool
// window beside the main window, takes a picture of the whole screen and
// ends: scripts/screenshot.sh uses it to check the look under Xvfb.
// --screenshot-board OUT.png FILE does the same for the board demo running,
// with its terminal, keypad and LCD. --screenshot-debug OUT.png FILE debugs
// an ELF program with line information: a breakpoint on a source line, a run
// to it and a step over, its message boxes written to standard error.
// --screenshot-evb OUT.png FILE runs the potentiometer lab on the EVB with its
// Ports and A/D Inputs windows and the knob turned.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/startup.h"
#include "run/version.h"
#include "ui/board_screenshot.h"
#include "ui/commands.h"
#include "ui/debug_screenshot.h"
#include "ui/debug_session.h"
#include "ui/evb_screenshot.h"
#include "ui/icons.h"
#include "ui/main_frame.h"
#include "ui/memory_dlg.h"
#include "ui/qt_settings_store.h"
#include "ui/register_dlg.h"
#include "ui/trace_dlg.h"

namespace {

constexpr int kScreenshotSettleMs = 700;
constexpr int kScreenshotDelayMs = 1800;
constexpr int kScreenshotSteps = 6;

// Every tool window there is, on the program as it stands after a few
// steps, laid side by side so that none hides another once the window
// manager has framed them.
void ShowForScreenshot(CMainFrame& frame, const QString& output) {
    frame.OnCommand(kCmdViewRegisters);
    frame.OnCommand(kCmdViewTrace);
    for (int i = 0; i < kScreenshotSteps; ++i) frame.OnCommand(kCmdSingleStep);
    frame.memoryPool()->OpenAt(0x8000);
    frame.memoryPool()->OpenAt(0xfff5);
    QTimer::singleShot(kScreenshotSettleMs, &frame, [&frame] {
        constexpr int kGap = 8;
        frame.debugSession()->PutDocksAway();
        frame.move(0, 0);
        const QRect main = frame.frameGeometry();
        frame.registerWindow()->move(main.right() + kGap, 0);
        frame.traceWindow()->move(frame.registerWindow()->frameGeometry().right() + kGap, 0);
        CMemoryDlg* first = frame.memoryPool()->window(0);
        first->move(0, main.bottom() + kGap);
        frame.memoryPool()->window(1)->move(first->frameGeometry().right() + kGap, main.bottom() + kGap);
    });
    QTimer::singleShot(kScreenshotDelayMs, &frame, [output] {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QApplication::exit(shot.save(output, "PNG") ? 0 : 1);
    });
}

class StderrBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(kSettingsOrganization);
    QApplication::setApplicationName(kSettingsApplication);
    QApplication::setWindowIcon(MainIcon());
    // The tool windows are top-level windows of their own; the program ends
    // with the main window, not with the last of them.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of argv by now.
    const DesktopArguments arguments = ParseDesktopArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "zentrel: %s\n%s", arguments.error.c_str(), kDesktopUsage);
        return 2;
    }
    if (arguments.help) {
        std::fputs(kDesktopUsage, stdout);
        return 0;
    }
    if (arguments.version) {
        std::printf("zentrel %s\n", ZentrelVersion());
        return 0;
    }
    const CommandLineFiles& files = arguments.files;
    const QString screenshot = QString::fromLocal8Bit(arguments.screenshotFile.c_str());
    const bool board = arguments.screenshot == Screenshot::Board;
    const bool debug = arguments.screenshot == Screenshot::Debug;
    const bool evb = arguments.screenshot == Screenshot::Evb;

    QtSettingsStore stored;
    BoardOverrideStore store(stored, arguments.board);
    // The debugging picture is taken without a box in front of it.
    StderrBoxes quiet;
    CMainFrame frame(store, debug ? &quiet : nullptr, files.s19Path);
    QObject::connect(&frame, &CMainFrame::Closed, &app, &QApplication::quit);
    if (!frame.ProcessShellCommand(files)) return 1;
    frame.show();
    if (debug) {
        ShowDebugForScreenshot(frame, screenshot);
    } else if (evb) {
        ShowEvbForScreenshot(frame, screenshot);
    } else if (arguments.screenshot != Screenshot::None) {
        board ? ShowBoardForScreenshot(frame, screenshot) : ShowForScreenshot(frame, screenshot);
    }
    return app.exec();
}
