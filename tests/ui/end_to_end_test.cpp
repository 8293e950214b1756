// The whole program as a user meets it: started on the bundled example, run
// from the toolbar, typed to in the terminal, clicked on the keypad, read on
// the LCD, stopped, and looked at in the register window.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "run/settings.h"
#include "run/startup.h"
#include "ui/commands.h"
#include "ui/hardware_dlg.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/main_frame.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"

namespace {

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

constexpr int kWaitMs = 10000;

// Types as a person does: each key once the program has taken the last,
// since the terminal holds one typed byte only.
void Type(QtSciPort& port, QWidget* terminal, const QString& keys) {
    for (const QChar key : keys) {
        if (key == '\r') {
            QTest::keyClick(terminal, Qt::Key_Return);
        } else {
            QTest::keyClick(terminal, key.toLatin1());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!port.SciInputPending(), kWaitMs);
    }
}

// One line of the LCD as the panel shows it.
QString LcdLine(CLcdDlg& lcd, int line) { return lcd.panel()->panelText().split("\r\n").value(line); }

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void boardDemoRunsThroughTheWindows();
};

void EndToEndTest::boardDemoRunsThroughTheWindows() {
    // Started as the desktop starts it: NAME.S19 loaded, NAME.MAP the listing.
    const CommandLineFiles files = ParseCommandLineFile(ZENTREL_EXAMPLES_DIR "/example_board_demo.S19");
    QVERIFY(files.document.ends_with("example_board_demo.MAP"));
    MemorySettingsStore store;
    RecordingBoxes boxes;
    FrameSeams seams;
    // Setup, Hardware: tick Keypad and press Set, as the user does.
    seams.runModal = [](QDialog& dialog) {
        auto* hardware = qobject_cast<CHardwareDlg*>(&dialog);
        QVERIFY(hardware);
        hardware->keypadIrqBox()->click();
        hardware->accept();
    };
    auto frame = std::make_unique<CMainFrame>(store, &boxes, files.s19Path, seams);
    int beeps = 0;
    frame->sciPort().SetBeep([&beeps] { ++beeps; });
    QVERIFY(frame->ProcessShellCommand(files.document));
    frame->show();
    QVERIFY(frame->listingView()->toPlainText().contains("board_demo.s"));

    frame->OnCommand(kCmdSetupHardware);
    QVERIFY(frame->machine().hardware.INTsource);
    for (int command : {kCmdViewSciConsole, kCmdViewKeypad, kCmdViewLcd}) frame->OnCommand(command);
    CSciDlg* console = frame->sciPort().console();
    CKeypadDlg* keypad = frame->keypadWindow();
    CLcdDlg* lcd = frame->lcdWindow();
    QVERIFY(console && keypad && lcd);

    frame->commandAction(kCmdRun)->trigger();
    QVERIFY(frame->engine().IsRunning());
    CSciEdit* terminal = console->edit();
    QTRY_VERIFY_WITH_TIMEOUT(terminal->toPlainText().contains("Zentrel board demo\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 0), QString(" Zentrel board demo "), kWaitMs);

    // The real-time interrupt counts, and the panel follows the count.
    QTRY_VERIFY_WITH_TIMEOUT(LcdLine(*lcd, 2).startsWith("RTI ticks:"), kWaitMs);
    const QString ticks = LcdLine(*lcd, 2);
    QTRY_VERIFY_WITH_TIMEOUT(LcdLine(*lcd, 2) != ticks, kWaitMs);

    // Typed keys reach the program, which echoes them; Return makes a new line.
    // The LCD keeps the line's last characters, newest on the right.
    Type(frame->sciPort(), terminal, "hi there");
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 7), QString("Typed:      hi there"), kWaitMs);
    Type(frame->sciPort(), terminal, "\rok");
    QTRY_VERIFY_WITH_TIMEOUT(terminal->toPlainText().endsWith("\nhi there\nok"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 7), QString("Typed:            ok"), kWaitMs);

    // A key on the keypad: its IRQ routine beeps and the LCD names the key.
    QCOMPARE(LcdLine(*lcd, 4), QString("Key: -              "));
    const QPoint five = CKeypadDlg::KeyRect(1, 1).center();
    QTest::mousePress(keypad, Qt::LeftButton, {}, five);
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 4), QString("Key: 5      pressed "), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 5), QString("Presses:       00001"), kWaitMs);
    QCOMPARE(LcdLine(*lcd, 8), QString(20, ' '));
    QTest::mouseRelease(keypad, Qt::LeftButton, {}, five);
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 4), QString("Key: 5      released"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(beeps, 1, kWaitMs);
    // Pressed on 2 and dragged to %: the press raised the request, so 2 is the key.
    QTest::mousePress(keypad, Qt::LeftButton, {}, CKeypadDlg::KeyRect(0, 1).center());
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 5), QString("Presses:       00002"), kWaitMs);
    QTest::mouseMove(keypad, CKeypadDlg::KeyRect(3, 3).center());
    QTest::mouseRelease(keypad, Qt::LeftButton, {}, CKeypadDlg::KeyRect(3, 3).center());
    QTRY_COMPARE_WITH_TIMEOUT(LcdLine(*lcd, 4), QString("Key: 2      released"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(beeps, 2, kWaitMs);
    // The beeps added nothing to the terminal.
    QVERIFY(terminal->toPlainText().endsWith("\nhi there\nok"));

    // Stop from the toolbar; the register window shows where the program is.
    frame->commandAction(kCmdStop)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->engine().IsRunning(), kWaitMs);
    frame->OnCommand(kCmdViewRegisters);
    CRegisterDlg* registers = frame->registerWindow();
    QVERIFY(registers && registers->isVisible());
    CpuState cpu;
    {
        MachineGuard guard(frame->engine());
        cpu = frame->machine().cpu;
    }
    bool ok = false;
    const uint pc = registers->registerField(CRegisterDlg::kRegPC)->text().toUInt(&ok, 16);
    QVERIFY(ok);
    QCOMPARE(pc, uint(cpu.PC));
    QVERIFY(pc >= 0x8000 && pc < 0x8400);  // inside the program
    const uint sp = registers->registerField(CRegisterDlg::kRegSP)->text().toUInt(&ok, 16);
    QVERIFY(ok);
    QVERIFY(sp <= 0x7FFF && sp > 0x7FF0);  // the program's stack, at most a call or an interrupt deep
    QVERIFY(boxes.boxes.empty());
}

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
