// The register window driven as the user drives it: keys typed into the
// fields one at a time, mouse clicks on the flag boxes and on RESET.
#include "ui/register_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/engine.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::ImmediateHost;
using ui_test::RecordingBoxes;

struct Fixture {
    Machine machine;
    ImmediateHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    RecordingBoxes boxes{engine};
    CRegisterDlg dlg{engine, boxes};

    void Refresh() {
        MachineGuard guard(engine);
        dlg.Refresh();
    }
};

unsigned RegisterValue(const CpuState& cpu, int index) {
    switch (index) {
        case CRegisterDlg::kRegA: return cpu.GetA();
        case CRegisterDlg::kRegB: return cpu.GetB();
        case CRegisterDlg::kRegX: return cpu.GetX();
        case CRegisterDlg::kRegY: return cpu.GetY();
        case CRegisterDlg::kRegSP: return cpu.GetSP();
        default: return cpu.GetPC();
    }
}

// On the box itself rather than the middle of the widget, which the layout
// may have stretched beyond the box and its label.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

}  // namespace

class RegisterDlgTest : public QObject {
    Q_OBJECT

private slots:
    void showsRegistersFlagsAndTicks() {
        Fixture f;
        QCOMPARE(f.dlg.windowTitle(), QStringLiteral("CPU"));
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("0"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral("100.0 %"));
        const QString labels = QStringLiteral("SXHINZVC");
        for (int i = 0; i < CRegisterDlg::kFlagCount; ++i) QCOMPARE(f.dlg.flagBox(i)->text(), labels.mid(i, 1));

        CpuState& cpu = f.machine.cpu;
        cpu.SetD(0x0aff);
        cpu.SetX(0x1234);
        cpu.SetY(0x00ff);
        cpu.SetSP(0x000f);
        cpu.SetPC(0xe000);
        cpu.UnpackCcr(0xa5);  // S, H, Z, C
        cpu.EClockTicks = 0x80000005u;
        f.Refresh();
        const char* shown[] = {"0a", "ff", "1234", "00ff", "000f", "e000"};
        for (int i = 0; i < CRegisterDlg::kRegisterCount; ++i) {
            QCOMPARE(f.dlg.registerField(i)->text(), QString::fromLatin1(shown[i]));
        }
        for (int i = 0; i < CRegisterDlg::kFlagCount; ++i) {
            QCOMPARE(f.dlg.flagBox(i)->isChecked(), bool(0xa5 & (0x80 >> i)));
        }
        // Past 2^31 the count reads negative; the load takes it as signed too.
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("-2147483643"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral("100.0 %"));

        cpu.EClockTicks = 1000;
        cpu.idleTicks = 250;
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("1000"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral(" 75.0 %"));
    }

    void typingEditsTheRegister_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("afterEachKey");
        QTest::addColumn<QStringList>("boxTexts");
        QTest::addColumn<QString>("finalText");

        QTest::newRow("A 1ff") << int(CRegisterDlg::kRegA) << "1ff" << QList<int>{0x01, 0x1f, 0} << QStringList{"1ff"}
                               << "0";
        QTest::newRow("B 0x prefix") << int(CRegisterDlg::kRegB) << "0x7f" << QList<int>{0, 0, 7, 0x7f} << QStringList{}
                                     << "0x7f";
        QTest::newRow("PC ffff") << int(CRegisterDlg::kRegPC) << "ffff" << QList<int>{0xf, 0xff, 0xfff, 0xffff}
                                 << QStringList{} << "ffff";
        QTest::newRow("PC 10000") << int(CRegisterDlg::kRegPC) << "10000" << QList<int>{1, 0x10, 0x100, 0x1000, 0}
                                  << QStringList{"10000"} << "0";
        QTest::newRow("X 12 q") << int(CRegisterDlg::kRegX) << "12 q" << QList<int>{1, 0x12, 0x12, 0}
                                << QStringList{"12 q"} << "0";
        QTest::newRow("Y trailing blanks")
            << int(CRegisterDlg::kRegY) << "7F  " << QList<int>{7, 0x7f, 0x7f, 0x7f} << QStringList{} << "7F  ";
        QTest::newRow("SP only a blank") << int(CRegisterDlg::kRegSP) << " " << QList<int>{0} << QStringList{" "}
                                         << "0";
        QTest::newRow("SP minus") << int(CRegisterDlg::kRegSP) << "-1" << QList<int>{0, 1} << QStringList{"-"} << "01";
        // After a refusal the field holds "0" and typing goes on after it.
        QTest::newRow("A refused, then on")
            << int(CRegisterDlg::kRegA) << "g5" << QList<int>{0, 5} << QStringList{"g"} << "05";
    }

    void typingEditsTheRegister() {
        QFETCH(int, field);
        QFETCH(QString, keys);
        QFETCH(QList<int>, afterEachKey);
        QFETCH(QStringList, boxTexts);
        QFETCH(QString, finalText);

        Fixture f;
        f.machine.cpu.SetD(0x5566);
        f.machine.cpu.SetX(0x7788);
        f.machine.cpu.SetY(0x99aa);
        f.machine.cpu.SetSP(0xbbcc);
        f.machine.cpu.SetPC(0xddee);
        const CpuState before = f.machine.cpu;
        f.Refresh();
        QLineEdit* edit = f.dlg.registerField(field);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);  // the first key replaces the shown value
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClicks(edit, keys.mid(i, 1));
            QCOMPARE(RegisterValue(f.machine.cpu, field), unsigned(afterEachKey[i]));
        }
        QCOMPARE(f.boxes.texts(), boxTexts);
        for (const MessageBoxText& box : f.boxes.boxes) {
            QCOMPARE(box.caption, std::string("Illegal Value"));
            QVERIFY(box.icon == BoxIcon::Error);
        }
        QVERIFY(!f.boxes.heldMachine);
        QCOMPARE(edit->text(), finalText);
        for (int other = 0; other < CRegisterDlg::kRegisterCount; ++other) {
            // A and B share D; every other register keeps its value.
            if (other != field) QCOMPARE(RegisterValue(f.machine.cpu, other), RegisterValue(before, other));
        }
    }

    void refusalPutsFocusOnTheField() {
        Fixture f;
        f.dlg.show();
        f.dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.dlg));
        f.dlg.registerField(CRegisterDlg::kRegB)->setFocus();
        QLineEdit* x = f.dlg.registerField(CRegisterDlg::kRegX);
        QTest::keyClicks(x, "z");
        QCOMPARE(f.boxes.texts(), QStringList{"0000z"});
        QTRY_VERIFY(x->hasFocus());
        QCOMPARE(x->text(), QStringLiteral("0"));
    }

    void emptiedFieldIsZeroWithoutBox() {
        Fixture f;
        f.machine.cpu.SetPC(0xe000);
        f.Refresh();
        QLineEdit* pc = f.dlg.registerField(CRegisterDlg::kRegPC);
        QTest::keyClick(pc, Qt::Key_End);
        const unsigned afterEachKey[] = {0xe00, 0xe0, 0xe, 0};
        for (unsigned expected : afterEachKey) {
            QTest::keyClick(pc, Qt::Key_Backspace);
            QCOMPARE(unsigned(f.machine.cpu.GetPC()), expected);
        }
        QCOMPARE(pc->text(), QString());
        QVERIFY(f.boxes.boxes.empty());
    }

    void enterDoesNothing() {
        Fixture f;
        f.dlg.show();
        f.dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.dlg));
        // A button that once had the focus would be the one Enter presses.
        f.dlg.resetButton()->setFocus();
        QLineEdit* a = f.dlg.registerField(CRegisterDlg::kRegA);
        a->setFocus();
        QTest::keyClicks(a, "5");
        f.machine.cpu.EClockTicks = 777;
        QTest::keyClick(a, Qt::Key_Return);
        QTest::keyClick(a, Qt::Key_Enter);
        QVERIFY(f.dlg.isVisible());
        QCOMPARE(unsigned(f.machine.cpu.GetA()), 0x05u);
        QCOMPARE(f.machine.cpu.EClockTicks, 777u);
        QVERIFY(f.boxes.boxes.empty());
    }

    void flagClicksSetAndClearTheFlag() {
        Fixture f;
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        for (int i = 0; i < CRegisterDlg::kFlagCount; ++i) {
            ClickBox(f.dlg.flagBox(i));
            QCOMPARE(unsigned(f.machine.cpu.PackCcr()), 0x80u >> i);
            ClickBox(f.dlg.flagBox(i));
            QCOMPARE(unsigned(f.machine.cpu.PackCcr()), 0u);
        }
    }

    void resetClearsOnlyTheCounters() {
        Fixture f;
        CpuState& cpu = f.machine.cpu;
        cpu.SetD(0x1234);
        cpu.SetPC(0xe000);
        cpu.UnpackCcr(0x50);
        cpu.EClockTicks = 5000;
        cpu.idleTicks = 1000;
        f.Refresh();
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral(" 80.0 %"));
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        QTest::mouseClick(f.dlg.resetButton(), Qt::LeftButton);
        QCOMPARE(cpu.EClockTicks, 0u);
        QCOMPARE(cpu.idleTicks, 0u);
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("0"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral("100.0 %"));
        QCOMPARE(unsigned(cpu.GetD()), 0x1234u);
        QCOMPARE(unsigned(cpu.GetPC()), 0xe000u);
        QCOMPARE(unsigned(cpu.PackCcr()), 0x50u);
    }

    // What the user typed last must not come back when the CPU has since
    // changed the register: the refresh shows the new value and writes nothing.
    void refreshNeverWritesBack() {
        Fixture f;
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        QLineEdit* a = f.dlg.registerField(CRegisterDlg::kRegA);
        QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(a, "12");
        ClickBox(f.dlg.flagBox(CRegisterDlg::kFlagZ));
        QCOMPARE(unsigned(f.machine.cpu.GetA()), 0x12u);
        QCOMPARE(unsigned(f.machine.cpu.flagZ), 1u);

        f.machine.cpu.SetA(0x34);
        f.machine.cpu.SetFlagZ(0);
        f.machine.cpu.SetPC(0x8000);
        f.Refresh();
        QCOMPARE(a->text(), QStringLiteral("34"));
        QVERIFY(!f.dlg.flagBox(CRegisterDlg::kFlagZ)->isChecked());
        QCOMPARE(f.dlg.registerField(CRegisterDlg::kRegPC)->text(), QStringLiteral("8000"));
        QCOMPARE(unsigned(f.machine.cpu.GetA()), 0x34u);
        QCOMPARE(unsigned(f.machine.cpu.flagZ), 0u);
        QCOMPARE(unsigned(f.machine.cpu.GetPC()), 0x8000u);
        QVERIFY(f.boxes.boxes.empty());
    }
};

QTEST_MAIN(RegisterDlgTest)
#include "register_dlg_test.moc"
