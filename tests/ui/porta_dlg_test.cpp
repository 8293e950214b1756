// The EVB's Port A panel: its lamps follow the pins as the program drives
// and reads them, and its buttons reach the program between instructions,
// in a window of its own and in the frame with the worker running.
#include "ui/porta_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>

#include "board/board.h"
#include "core/checked_access.h"
#include "core/cpu.h"
#include "run/s19_loader.h"
#include "run/settings.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

using ui_test::ImmediateHost;
using ui_test::RecordingBoxes;

namespace {

// tests/programs/evb_port_echo.s: PA0 copied to PA4, rising edges of PA2
// counted at $40, XIRQ entries at $41.
const std::string kEcho = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_port_echo.s19";
constexpr uint16_t kEdges = 0x40;
constexpr uint16_t kXirqs = 0x41;
constexpr int kPa0 = 0, kPa2 = 2, kPa4 = 4, kPa7 = 7;
constexpr int kWaitMs = 10000;

class QuietBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { texts << QString::fromStdString(box.text); }
    QStringList texts;
};

// The machine and a panel, with no worker: steps are run by the test, so
// every pin change lands at a known instruction boundary.
struct PanelRig {
    PanelRig() {
        MachineGuard guard(engine);
        ChooseBoard(machine, BoardKind::Evb);
        PowerOn(machine, MemoryConfig{});
        loaded = LoadS19File(machine, boxes, kEcho);
        ResetMachine(machine);
        panel.Refresh();
    }
    // Runs the program on and shows where it got to.
    void Run(uint32_t steps) {
        MachineGuard guard(engine);
        while (steps > 0) {
            uint32_t executed = 0;
            QCOMPARE(ExecuteSteps(machine, false, steps, executed), ExecStatus(0));
            steps -= executed;
        }
        panel.Refresh();
    }
    uint8_t Ram(uint16_t a) {
        MachineGuard guard(engine);
        return machine.memory.data[a];
    }
    bool Lit(int pin) const { return panel.lamp(pin)->lit(); }

    Machine machine;
    ImmediateHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    RecordingBoxes boxes{engine};
    CPortADlg panel{engine};
    bool loaded = false;
};

}  // namespace

class PortADlgTest : public QObject {
    Q_OBJECT

private slots:
    void heldButtonReachesTheProgramAndItsOutputLamp();
    void latchedButtonMakesOneEdgePerClick();
    void xirqIsAssertedWhileHeld();
    void onlyInputPinsTakeButtons();
    void frameShowsThePanelAndDrivesARunningProgram();
};

void PortADlgTest::heldButtonReachesTheProgramAndItsOutputLamp() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(200);
    QVERIFY(!rig.Lit(kPa0));
    QVERIFY(!rig.Lit(kPa4));
    QVERIFY(rig.Lit(3));  // the program keeps PA3 high
    QCOMPARE(rig.panel.portValue()->text(), QStringLiteral("Pins: $08"));

    // The input lamp answers at once; the output only once the program has copied it.
    QTest::mousePress(rig.panel.button(kPa0), Qt::LeftButton);
    QVERIFY(rig.Lit(kPa0));
    QVERIFY(!rig.Lit(kPa4));
    rig.Run(200);
    QVERIFY(rig.Lit(kPa4));
    QCOMPARE(rig.panel.portValue()->text(), QStringLiteral("Pins: $19"));

    QTest::mouseRelease(rig.panel.button(kPa0), Qt::LeftButton);
    QVERIFY(!rig.Lit(kPa0));
    rig.Run(200);
    QVERIFY(!rig.Lit(kPa4));
    QCOMPARE(rig.Ram(kEdges), uint8_t(0));
}

void PortADlgTest::latchedButtonMakesOneEdgePerClick() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(100);
    // Held and let go: one rising edge, and the pin back low.
    QTest::mouseClick(rig.panel.button(kPa2), Qt::LeftButton);
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(1));
    QVERIFY(!rig.Lit(kPa2));

    rig.panel.latch(kPa2)->setChecked(true);
    QTest::mouseClick(rig.panel.button(kPa2), Qt::LeftButton);
    QVERIFY(rig.Lit(kPa2));
    QVERIFY(rig.panel.button(kPa2)->isChecked());
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(2));
    QVERIFY(rig.Lit(kPa2));  // still high after the release
    QTest::mouseClick(rig.panel.button(kPa2), Qt::LeftButton);
    QVERIFY(!rig.Lit(kPa2));
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(2));  // a falling edge is not counted
    QTest::mouseClick(rig.panel.button(kPa2), Qt::LeftButton);
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(3));

    // Letting go of the latch lets go of the pin.
    rig.panel.latch(kPa2)->setChecked(false);
    QVERIFY(!rig.Lit(kPa2));
    QVERIFY(!rig.panel.button(kPa2)->isChecked());
    {
        MachineGuard guard(rig.engine);
        QCOMPARE(PortAPinLevels(rig.machine) & 0x04, 0);
    }
    // A latched pin that a recalled state or going back moved shows as it is.
    rig.panel.latch(kPa2)->setChecked(true);
    {
        MachineGuard guard(rig.engine);
        SetBoardPin(rig.machine, BoardPin::PA2, true);
    }
    rig.Run(1);
    QVERIFY(rig.panel.button(kPa2)->isChecked());
}

void PortADlgTest::xirqIsAssertedWhileHeld() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    rig.panel.show();
    const int xirq = CPortADlg::kXirq;
    rig.Run(100);  // past the TAP that unmasks XIRQ
    QVERIFY(rig.Lit(xirq));
    QCOMPARE(rig.Ram(kXirqs), uint8_t(0));

    QTest::mousePress(rig.panel.button(xirq), Qt::LeftButton);
    QVERIFY(!rig.Lit(xirq));
    rig.Run(60);
    const uint8_t whileHeld = rig.Ram(kXirqs);
    QVERIFY2(whileHeld >= 5, qPrintable(QString::number(whileHeld)));
    QTest::mouseRelease(rig.panel.button(xirq), Qt::LeftButton);
    QVERIFY(rig.Lit(xirq));
    rig.Run(5);
    const uint8_t released = rig.Ram(kXirqs);
    rig.Run(200);
    QCOMPARE(rig.Ram(kXirqs), released);
}

void PortADlgTest::onlyInputPinsTakeButtons() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    for (int pin : {0, 1, 2, 7, int(CPortADlg::kXirq)})
        QVERIFY2(rig.panel.button(pin)->isEnabled(), qPrintable(QString::number(pin)));
    for (int pin = 3; pin <= 6; ++pin) {
        QVERIFY(!rig.panel.button(pin)->isEnabled());
        QVERIFY(!rig.panel.latch(pin)->isEnabled());
    }
    QVERIFY(!rig.panel.boardNote()->isVisibleTo(&rig.panel));
    // PACTL's DDRA7 makes PA7 an output: the chip drives it, not the user.
    {
        MachineGuard guard(rig.engine);
        Write8(rig.machine, 0x1026, 0x80);
        rig.panel.Refresh();
    }
    QVERIFY(!rig.panel.button(kPa7)->isEnabled());

    // The teaching board has no Port A: the panel says whose it is.
    {
        MachineGuard guard(rig.engine);
        ChooseBoard(rig.machine, BoardKind::Teach);
        ResetMachine(rig.machine);
        rig.panel.Refresh();
    }
    QVERIFY(rig.panel.boardNote()->isVisibleTo(&rig.panel));
    for (int pin = 0; pin < CPortADlg::kPinCount; ++pin) {
        QVERIFY(!rig.panel.button(pin)->isEnabled());
        QVERIFY(!rig.Lit(pin));
    }
}

void PortADlgTest::frameShowsThePanelAndDrivesARunningProgram() {
    MemorySettingsStore store;
    QuietBoxes boxes;
    FrameSeams seams;
    seams.askS19Path = [](QWidget*, const QString&) { return QString::fromStdString(kEcho); };
    CMainFrame frame(store, &boxes, std::string(), seams);
    frame.ProcessShellCommand(std::string());
    QVERIFY(frame.commandAction(kCmdViewPortA));
    frame.OnCommand(kCmdViewPortA);
    CPortADlg* panel = frame.portAWindow();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->boardNote()->isVisible());  // the teaching board comes up first

    {
        MachineGuard guard(frame.engine());
        ChooseBoard(frame.machine(), BoardKind::Evb);
    }
    frame.OnCommand(kCmdLoadS19);
    frame.OnCommand(kCmdReset);
    frame.OnCommand(kCmdRun);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->boardNote()->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->lamp(3)->lit(), kWaitMs);
    QVERIFY(!panel->lamp(kPa4)->lit());
    QTest::mousePress(panel->button(kPa0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->lamp(kPa4)->lit(), kWaitMs);
    QTest::mouseRelease(panel->button(kPa0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->lamp(kPa4)->lit(), kWaitMs);
    frame.OnCommand(kCmdStop);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
}

QTEST_MAIN(PortADlgTest)
#include "porta_dlg_test.moc"
