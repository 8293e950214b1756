#include "ui/board_screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/main_frame.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/screenshot_grab.h"

namespace {

constexpr int kSettleMs = 700;
constexpr int kKeyIntervalMs = 80;  // slower than the program's echo
constexpr int kShotDelayMs = 3500;
constexpr int kGap = 8;
const char kTyped[] = "Hello, board!\rIt echoes!";

void TypeKey(CSciEdit& edit, char key) {
    const int code = key == '\r' ? int(Qt::Key_Return) : int(QChar(key).toUpper().unicode());
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, code, Qt::NoModifier, QString(QLatin1Char(key)));
        QApplication::sendEvent(&edit, &event);
    }
}

void PressKey(CKeypadDlg& keypad, int row, int column) {
    const QPointF at = CKeypadDlg::KeyRect(row, column).center();
    QMouseEvent event(QEvent::MouseButtonPress, at, keypad.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&keypad, &event);
}

void Arrange(CMainFrame& frame) {
    CSciDlg* console = frame.sciPort().console();
    CLcdDlg* lcd = frame.lcdWindow();
    CKeypadDlg* keypad = frame.keypadWindow();
    CRegisterDlg* registers = frame.registerWindow();
    frame.debugSession()->PutDocksAway();
    frame.move(0, 0);
    const QRect main = frame.frameGeometry();
    lcd->move(main.right() + kGap, 0);
    keypad->move(main.right() + kGap, lcd->frameGeometry().bottom() + kGap);
    registers->move(keypad->frameGeometry().right() + kGap, lcd->frameGeometry().bottom() + kGap);
    console->move(0, main.bottom() + kGap);
}

}  // namespace

void ShowBoardForScreenshot(CMainFrame& frame, const QString& output) {
    for (int command : {kCmdViewLcd, kCmdViewKeypad, kCmdViewRegisters, kCmdViewSciConsole}) frame.OnCommand(command);
    frame.OnCommand(kCmdRun);
    QTimer::singleShot(kSettleMs, &frame, [&frame] {
        Arrange(frame);
        CSciEdit* edit = frame.sciPort().console()->edit();
        for (int i = 0; kTyped[i] != 0; ++i) {
            QTimer::singleShot((i + 1) * kKeyIntervalMs, edit, [edit, key = kTyped[i]] { TypeKey(*edit, key); });
        }
        // Held down: the keypad draws it pressed, the program has seen it.
        QTimer::singleShot((int(sizeof kTyped) + 2) * kKeyIntervalMs, frame.keypadWindow(),
                           [keypad = frame.keypadWindow()] { PressKey(*keypad, 2, 0); });
    });
    QTimer::singleShot(kShotDelayMs, &frame, [&frame, output] {
        GrabWindowsAndExit(frame,
                           {frame.sciPort().console(), frame.lcdWindow(), frame.keypadWindow(), frame.registerWindow()},
                           kGap, output);
    });
}
