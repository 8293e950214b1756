// The EVB's Ports and A/D panels: the lamps follow the pins as the program
// drives and reads them, the buttons and sliders reach the program between
// instructions, in windows of their own and in the frame with the worker
// running.
#include "ui/ports_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <memory>
#include <string>

#include "board/board.h"
#include "core/checked_access.h"
#include "core/cpu.h"
#include "run/s19_loader.h"
#include "run/settings.h"
#include "ui/adc_dlg.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

using ui_test::ImmediateHost;
using ui_test::RecordingBoxes;

namespace {

// tests/programs/evb_port_echo.s: PA0 copied to PA4, rising edges of PA2
// counted at $40, XIRQ entries at $41.
const std::string kEcho = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_port_echo.s19";
// tests/programs/evb_irq_count.s: IRQ entries counted at $42, I clear.
const std::string kIrqCount = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_irq_count.s19";
constexpr uint16_t kEdges = 0x40;
constexpr uint16_t kXirqs = 0x41;
constexpr int kPa0 = 0, kPa2 = 2, kPa4 = 4, kPa7 = 7;
// tests/programs/evb_ports_spi.s: $A5 on Port B, $5A on Port C's output
// nibble, the SPI master on Port D, $3C latched into the 595.
const std::string kPortsSpi = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_ports_spi.s19";
// tests/programs/evb_strobe.s: Port C latched at STRA's rising edge, kept
// at $41; PORTC kept at $43 once PC0 falls.
const std::string kStrobe = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_strobe.s19";
// tests/programs/evb_adc_lab.s: four conversions of PE1 at $40-$43, PORTE at
// $44, then PE4-PE7 at $45-$48.
const std::string kAdcLab = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_adc_lab.s19";
constexpr int kWaitMs = 10000;

class QuietBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { texts << QString::fromStdString(box.text); }
    QStringList texts;
};

// The machine and the panels, with no worker: steps are run by the test, so
// every pin change lands at a known instruction boundary.
struct PanelRig {
    explicit PanelRig(const std::string& program = kEcho, SpiDevice device = SpiDevice::Loopback) {
        MachineGuard guard(engine);
        ChooseBoard(machine, BoardKind::Evb);
        machine.hardware.spiDevice = device;
        PowerOn(machine, MemoryConfig{});
        loaded = LoadS19File(machine, boxes, program);
        ResetMachine(machine);
        Refresh();
    }
    void Refresh() {
        panel.Refresh();
        adc.Refresh();
    }
    // Runs the program on, to its STOP at most, and shows where it got to.
    void Run(uint32_t steps) {
        MachineGuard guard(engine);
        ExecStatus status = 0;
        while (steps > 0 && status == 0) {
            uint32_t executed = 0;
            status = ExecuteSteps(machine, false, steps, executed);
            steps -= executed;
        }
        Refresh();
        QCOMPARE(status & ~ST_STOP, ExecStatus(0));
    }
    uint8_t Ram(uint16_t a) {
        MachineGuard guard(engine);
        return machine.memory.data[a];
    }
    bool Lit(PanelPort port, int pin) const { return panel.lamp(port, pin)->lit(); }

    Machine machine;
    ImmediateHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    RecordingBoxes boxes{engine};
    CPortsDlg panel{engine};
    CAdcDlg adc{engine};
    bool loaded = false;
};

}  // namespace

class PortsDlgTest : public QObject {
    Q_OBJECT

private slots:
    void heldButtonReachesTheProgramAndItsOutputLamp();
    void latchedButtonMakesOneEdgePerClick();
    void interruptLineIsAssertedWhileHeld_data();
    void interruptLineIsAssertedWhileHeld();
    void onlyInputPinsTakeButtons();
    void everyPortsOutputsLightTheirLamps();
    void portCInputsAndStrobeReachTheProgram();
    void slidersSetWhatTheConverterReads();
    void frameShowsThePanelAndDrivesARunningProgram();
};

void PortsDlgTest::heldButtonReachesTheProgramAndItsOutputLamp() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(200);
    QVERIFY(!rig.Lit(PanelPort::A, kPa0));
    QVERIFY(!rig.Lit(PanelPort::A, kPa4));
    QVERIFY(rig.Lit(PanelPort::A, 3));  // the program keeps PA3 high
    QCOMPARE(rig.panel.portValue(PanelPort::A)->text(), QStringLiteral("Pins: $08"));

    // The input lamp answers at once; the output only once the program has copied it.
    QTest::mousePress(rig.panel.button(PanelPort::A, kPa0), Qt::LeftButton);
    QVERIFY(rig.Lit(PanelPort::A, kPa0));
    QVERIFY(!rig.Lit(PanelPort::A, kPa4));
    rig.Run(200);
    QVERIFY(rig.Lit(PanelPort::A, kPa4));
    QCOMPARE(rig.panel.portValue(PanelPort::A)->text(), QStringLiteral("Pins: $19"));

    QTest::mouseRelease(rig.panel.button(PanelPort::A, kPa0), Qt::LeftButton);
    QVERIFY(!rig.Lit(PanelPort::A, kPa0));
    rig.Run(200);
    QVERIFY(!rig.Lit(PanelPort::A, kPa4));
    QCOMPARE(rig.Ram(kEdges), uint8_t(0));
}

void PortsDlgTest::latchedButtonMakesOneEdgePerClick() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(100);
    // Held and let go: one rising edge, and the pin back low.
    QTest::mouseClick(rig.panel.button(PanelPort::A, kPa2), Qt::LeftButton);
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(1));
    QVERIFY(!rig.Lit(PanelPort::A, kPa2));

    rig.panel.latch(PanelPort::A, kPa2)->setChecked(true);
    QTest::mouseClick(rig.panel.button(PanelPort::A, kPa2), Qt::LeftButton);
    QVERIFY(rig.Lit(PanelPort::A, kPa2));
    QVERIFY(rig.panel.button(PanelPort::A, kPa2)->isChecked());
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(2));
    QVERIFY(rig.Lit(PanelPort::A, kPa2));  // still high after the release
    QTest::mouseClick(rig.panel.button(PanelPort::A, kPa2), Qt::LeftButton);
    QVERIFY(!rig.Lit(PanelPort::A, kPa2));
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(2));  // a falling edge is not counted
    QTest::mouseClick(rig.panel.button(PanelPort::A, kPa2), Qt::LeftButton);
    rig.Run(100);
    QCOMPARE(rig.Ram(kEdges), uint8_t(3));

    // Letting go of the latch lets go of the pin.
    rig.panel.latch(PanelPort::A, kPa2)->setChecked(false);
    QVERIFY(!rig.Lit(PanelPort::A, kPa2));
    QVERIFY(!rig.panel.button(PanelPort::A, kPa2)->isChecked());
    {
        MachineGuard guard(rig.engine);
        QCOMPARE(PortAPinLevels(rig.machine) & 0x04, 0);
    }
    // A latched pin that a recalled state or going back moved shows as it is.
    rig.panel.latch(PanelPort::A, kPa2)->setChecked(true);
    {
        MachineGuard guard(rig.engine);
        SetBoardPin(rig.machine, BoardPin::PA2, true);
    }
    rig.Run(1);
    QVERIFY(rig.panel.button(PanelPort::A, kPa2)->isChecked());
}

void PortsDlgTest::interruptLineIsAssertedWhileHeld_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("counter");
    // XIRQ is unmasked by a TAP a few instructions in; IRQ by a CLI.
    QTest::newRow("XIRQ") << QString::fromStdString(kEcho) << int(CPortsDlg::kXirq) << int(kXirqs);
    QTest::newRow("IRQ") << QString::fromStdString(kIrqCount) << int(CPortsDlg::kIrq) << 0x42;
}

void PortsDlgTest::interruptLineIsAssertedWhileHeld() {
    QFETCH(QString, program);
    QFETCH(int, pin);
    QFETCH(int, counter);
    PanelRig rig(program.toStdString());
    QVERIFY(rig.loaded);
    rig.panel.show();
    const uint16_t count = uint16_t(counter);
    rig.Run(100);  // past the instruction that unmasks the line
    QVERIFY(rig.Lit(PanelPort::A, pin));
    QCOMPARE(rig.Ram(count), uint8_t(0));

    QTest::mousePress(rig.panel.button(PanelPort::A, pin), Qt::LeftButton);
    QVERIFY(!rig.Lit(PanelPort::A, pin));
    rig.Run(60);
    const uint8_t whileHeld = rig.Ram(count);
    QVERIFY2(whileHeld >= 5, qPrintable(QString::number(whileHeld)));
    QTest::mouseRelease(rig.panel.button(PanelPort::A, pin), Qt::LeftButton);
    QVERIFY(rig.Lit(PanelPort::A, pin));
    rig.Run(5);
    const uint8_t released = rig.Ram(count);
    rig.Run(200);
    QCOMPARE(rig.Ram(count), released);
}

void PortsDlgTest::onlyInputPinsTakeButtons() {
    PanelRig rig;
    QVERIFY(rig.loaded);
    for (int pin : {0, 1, 2, 7, int(CPortsDlg::kXirq), int(CPortsDlg::kIrq)})
        QVERIFY2(rig.panel.button(PanelPort::A, pin)->isEnabled(), qPrintable(QString::number(pin)));
    for (int pin = 3; pin <= 6; ++pin) {
        QVERIFY(!rig.panel.button(PanelPort::A, pin)->isEnabled());
        QVERIFY(!rig.panel.latch(PanelPort::A, pin)->isEnabled());
    }
    QVERIFY(!rig.panel.boardNote()->isVisibleTo(&rig.panel));
    // PACTL's DDRA7 makes PA7 an output: the chip drives it, not the user.
    {
        MachineGuard guard(rig.engine);
        Write8(rig.machine, 0x1026, 0x80);
        rig.panel.Refresh();
    }
    QVERIFY(!rig.panel.button(PanelPort::A, kPa7)->isEnabled());

    // The teaching board has none of these ports: the panel says whose they are.
    {
        MachineGuard guard(rig.engine);
        ChooseBoard(rig.machine, BoardKind::Teach);
        ResetMachine(rig.machine);
        rig.panel.Refresh();
    }
    QVERIFY(rig.panel.boardNote()->isVisibleTo(&rig.panel));
    QVERIFY(!rig.panel.section(PanelPort::Sr595)->isVisibleTo(&rig.panel));
    for (int port = 0; port < kPanelPortCount; ++port) {
        for (int pin = 0; pin < rig.panel.pinCount(PanelPort(port)); ++pin) {
            const QPushButton* button = rig.panel.button(PanelPort(port), pin);
            QVERIFY(!button || !button->isEnabled());
            QVERIFY(!rig.Lit(PanelPort(port), pin));
        }
    }
}

void PortsDlgTest::everyPortsOutputsLightTheirLamps() {
    PanelRig rig(kPortsSpi, SpiDevice::ShiftRegister595);
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(400);
    // Port C's low nibble is input and unconnected: the pins read low.
    const struct {
        PanelPort port;
        uint8_t lit;
    } patterns[] = {{PanelPort::B, 0xA5}, {PanelPort::C, 0x50}, {PanelPort::Sr595, 0x3C}};
    for (const auto& p : patterns) {
        for (int bit = 0; bit < 8; ++bit) {
            QVERIFY2(rig.Lit(p.port, bit) == bool((p.lit >> bit) & 1),
                     qPrintable(QStringLiteral("port %1 bit %2").arg(int(p.port)).arg(bit)));
        }
        QCOMPARE(rig.panel.portValue(p.port)->text(),
                 QStringLiteral("Pins: $%1").arg(QString::number(p.lit, 16).toUpper()));
    }
    QVERIFY(rig.panel.section(PanelPort::Sr595)->isVisibleTo(&rig.panel));
    QVERIFY(!rig.panel.button(PanelPort::B, 0));
    // DDRC: the driven nibble takes no button, the other one does.
    for (int bit = 0; bit < 8; ++bit) {
        const bool output = bit >= 4;
        QCOMPARE(rig.panel.direction(PanelPort::C, bit)->text(), output ? QString("out") : QString("in"));
        QCOMPARE(rig.panel.button(PanelPort::C, bit)->isEnabled(), !output);
    }

    // With the SPI on, PD2-PD5 are its pins; with the SCI's transmitter and
    // receiver on, PD0 and PD1 are its. None of them takes a button then.
    const auto portD = [&rig] {
        QStringList texts;
        for (int bit = 0; bit < 6; ++bit) texts << rig.panel.direction(PanelPort::D, bit)->text();
        return texts.join(' ');
    };
    QCOMPARE(portD(), QStringLiteral("in in MISO MOSI SCK SS"));
    QVERIFY(rig.panel.button(PanelPort::D, 0)->isEnabled());
    for (int bit = 2; bit < 6; ++bit) QVERIFY(!rig.panel.button(PanelPort::D, bit)->isEnabled());
    {
        MachineGuard guard(rig.engine);
        Write8(rig.machine, 0x102D, 0x0C);  // SCCR2: TE and RE
        rig.panel.Refresh();
    }
    QCOMPARE(portD(), QStringLiteral("RxD TxD MISO MOSI SCK SS"));
    QVERIFY(!rig.panel.button(PanelPort::D, 0)->isEnabled());
    QVERIFY(!rig.panel.button(PanelPort::D, 1)->isEnabled());
    QVERIFY(rig.Lit(PanelPort::D, 5));  // the 595's latch line, left high
}

void PortsDlgTest::portCInputsAndStrobeReachTheProgram() {
    PanelRig rig(kStrobe);
    QVERIFY(rig.loaded);
    rig.panel.show();
    rig.Run(50);  // waiting for the strobe
    for (int bit : {0, 3}) {
        rig.panel.latch(PanelPort::C, bit)->setChecked(true);
        QTest::mouseClick(rig.panel.button(PanelPort::C, bit), Qt::LeftButton);
    }
    QCOMPARE(rig.panel.portValue(PanelPort::C)->text(), QStringLiteral("Pins: $09"));
    // PIOC's INVB is clear: STRB rests high, and no one drives it from outside.
    QVERIFY(rig.Lit(PanelPort::C, CPortsDlg::kStrb));
    QVERIFY(!rig.panel.button(PanelPort::C, CPortsDlg::kStrb));
    rig.Run(50);
    QCOMPARE(rig.Ram(0x41), uint8_t(0));  // no strobe yet

    QTest::mouseClick(rig.panel.button(PanelPort::C, CPortsDlg::kStra), Qt::LeftButton);
    rig.Run(50);
    QCOMPARE(rig.Ram(0x41), uint8_t(0x09));  // PORTCL, latched at the edge
    rig.panel.latch(PanelPort::C, 0)->setChecked(false);
    rig.Run(50);
    QCOMPARE(rig.Ram(0x43), uint8_t(0x08));  // PORTC once PC0 fell
}

void PortsDlgTest::slidersSetWhatTheConverterReads() {
    PanelRig rig(kAdcLab);
    QVERIFY(rig.loaded);
    rig.adc.show();
    QVERIFY(!rig.adc.boardNote()->isVisibleTo(&rig.adc));
    rig.adc.slider(1)->setValue(200);
    rig.adc.slider(5)->setValue(77);
    QCOMPARE(rig.adc.reading(1)->text(), QStringLiteral("200 = 3.92 V"));
    QCOMPARE(rig.adc.reading(5)->text(), QStringLiteral("77 = 1.51 V"));
    rig.Run(3000);
    for (uint16_t a = 0x40; a <= 0x43; ++a) QCOMPARE(rig.Ram(a), uint8_t(200));
    QCOMPARE(rig.Ram(0x44), uint8_t(0x02));  // PORTE: PE1 above half scale, PE5 below
    QCOMPARE(rig.Ram(0x46), uint8_t(77));    // PE5 in the four-channel sequence
    QVERIFY(rig.Lit(PanelPort::E, 1));
    QVERIFY(!rig.Lit(PanelPort::E, 5));

    // A level set from elsewhere (a pin file, going back, a recalled state)
    // moves the slider at the refresh; a Reset brings back the levels the
    // sliders were last set to, as a knob stays where it was turned.
    {
        MachineGuard guard(rig.engine);
        SetAnalogInput(rig.machine, 1, 51);
        rig.Refresh();
    }
    QCOMPARE(rig.adc.slider(1)->value(), 51);
    QCOMPARE(rig.adc.reading(1)->text(), QStringLiteral("51 = 1.00 V"));
    {
        MachineGuard guard(rig.engine);
        ResetMachine(rig.machine);
        rig.Refresh();
    }
    QCOMPARE(rig.adc.slider(1)->value(), 200);
    QCOMPARE(rig.adc.slider(5)->value(), 77);

    // The teaching board has no converter: the sliders rest.
    {
        MachineGuard guard(rig.engine);
        ChooseBoard(rig.machine, BoardKind::Teach);
        ResetMachine(rig.machine);
        rig.Refresh();
    }
    QVERIFY(rig.adc.boardNote()->isVisibleTo(&rig.adc));
    QVERIFY(!rig.adc.slider(1)->isEnabled());
}

void PortsDlgTest::frameShowsThePanelAndDrivesARunningProgram() {
    MemorySettingsStore store;
    QuietBoxes boxes;
    FrameSeams seams;
    seams.askS19Path = [](QWidget*, const QString&) { return QString::fromStdString(kEcho); };
    CMainFrame frame(store, &boxes, std::string(), seams);
    frame.ProcessShellCommand(std::string());
    QVERIFY(frame.commandAction(kCmdViewPorts));
    frame.OnCommand(kCmdViewPorts);
    CPortsDlg* panel = frame.portsWindow();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->boardNote()->isVisible());  // the teaching board comes up first
    frame.OnCommand(kCmdViewAdc);
    CAdcDlg* adc = frame.adcWindow();
    QVERIFY(adc);
    QVERIFY(adc->isVisible());
    QVERIFY(adc->boardNote()->isVisible());

    {
        MachineGuard guard(frame.engine());
        ChooseBoard(frame.machine(), BoardKind::Evb);
    }
    frame.OnCommand(kCmdLoadS19);
    frame.OnCommand(kCmdReset);
    frame.OnCommand(kCmdRun);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->boardNote()->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->lamp(PanelPort::A, 3)->lit(), kWaitMs);
    QVERIFY(!panel->lamp(PanelPort::A, kPa4)->lit());
    QTest::mousePress(panel->button(PanelPort::A, kPa0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->lamp(PanelPort::A, kPa4)->lit(), kWaitMs);
    QTest::mouseRelease(panel->button(PanelPort::A, kPa0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->lamp(PanelPort::A, kPa4)->lit(), kWaitMs);
    // A slider moved while the program runs reaches Port E's lamp.
    QVERIFY(!adc->boardNote()->isVisible());
    QVERIFY(!panel->lamp(PanelPort::E, 0)->lit());
    adc->slider(0)->setValue(255);
    QTRY_VERIFY_WITH_TIMEOUT(panel->lamp(PanelPort::E, 0)->lit(), kWaitMs);
    frame.OnCommand(kCmdStop);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
}

QTEST_MAIN(PortsDlgTest)
#include "ports_dlg_test.moc"
