// The register window driven as the user drives it: keys typed into the
// fields one at a time, Enter, Escape and the focus moving on, mouse clicks
// on the flag boxes and on RESET.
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
        // Past 2^31 the count stays positive.
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("2147483653"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral("100.0 %"));

        // Set back as a recalled snapshot sets them.
        cpu.EClockTicks = 1000;
        cpu.idleTicks = 250;
        {
            MachineGuard guard(f.engine);
            f.engine.RestartEClockCount();
        }
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("1000"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral(" 75.0 %"));
    }

    // Keys change nothing until Enter or leaving the field; then a value of
    // the register is taken, anything else is refused and the old value shown.
    void enterOrLeavingCommitsTheText_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("byEnter");  // else by moving the focus away
        QTest::addColumn<int>("value");     // the register afterwards
        QTest::addColumn<QStringList>("boxTexts");
        QTest::addColumn<QString>("shown");

        const int a = CRegisterDlg::kRegA, b = CRegisterDlg::kRegB, x = CRegisterDlg::kRegX;
        const int y = CRegisterDlg::kRegY, sp = CRegisterDlg::kRegSP, pc = CRegisterDlg::kRegPC;
        QTest::newRow("A one digit") << a << "5" << true << 0x05 << QStringList{} << "05";
        QTest::newRow("A three digits") << a << "1ff" << true << 0x55 << QStringList{"1ff"} << "55";
        QTest::newRow("B blanks around, leaving") << b << " 7F " << false << 0x7f << QStringList{} << "7f";
        QTest::newRow("B 0x prefix") << b << "0x7" << true << 0x66 << QStringList{"0x7"} << "66";
        QTest::newRow("X garbage, leaving") << x << "8O00" << false << 0x7788 << QStringList{"8O00"} << "7788";
        QTest::newRow("X something after") << x << "12 q" << true << 0x7788 << QStringList{"12 q"} << "7788";
        QTest::newRow("Y only blanks") << y << "  " << true << 0x99aa << QStringList{"  "} << "99aa";
        QTest::newRow("SP minus") << sp << "-1" << true << 0xbbcc << QStringList{"-1"} << "bbcc";
        QTest::newRow("SP emptied") << sp << "" << false << 0xbbcc << QStringList{} << "bbcc";
        QTest::newRow("PC ffff") << pc << "ffff" << true << 0xffff << QStringList{} << "ffff";
        QTest::newRow("PC 10000") << pc << "10000" << true << 0xddee << QStringList{"10000"} << "ddee";
        QTest::newRow("PC 0") << pc << "0" << false << 0 << QStringList{} << "0000";
    }

    void enterOrLeavingCommitsTheText() {
        QFETCH(int, field);
        QFETCH(QString, keys);
        QFETCH(bool, byEnter);
        QFETCH(int, value);
        QFETCH(QStringList, boxTexts);
        QFETCH(QString, shown);

        Fixture f;
        f.machine.cpu.SetD(0x5566);
        f.machine.cpu.SetX(0x7788);
        f.machine.cpu.SetY(0x99aa);
        f.machine.cpu.SetSP(0xbbcc);
        f.machine.cpu.SetPC(0xddee);
        const CpuState before = f.machine.cpu;
        f.Refresh();
        f.dlg.show();
        f.dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.dlg));
        QLineEdit* edit = f.dlg.registerField(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);  // the first key replaces the shown value
        QTest::keyClick(edit, Qt::Key_Delete);
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClicks(edit, keys.mid(i, 1));
            QCOMPARE(RegisterValue(f.machine.cpu, field), RegisterValue(before, field));
        }
        QCOMPARE(edit->text(), keys);
        QVERIFY(f.boxes.boxes.empty());
        if (byEnter) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            f.dlg.resetButton()->setFocus();
            QVERIFY(!edit->hasFocus());
        }
        QCOMPARE(RegisterValue(f.machine.cpu, field), unsigned(value));
        QCOMPARE(f.boxes.texts(), boxTexts);
        for (const MessageBoxText& box : f.boxes.boxes) {
            QCOMPARE(box.caption, std::string("Illegal Value"));
            QVERIFY(box.icon == BoxIcon::Error);
        }
        QVERIFY(!f.boxes.heldMachine);
        QCOMPARE(edit->text(), shown);
        QVERIFY(f.dlg.isVisible());  // Enter never closes the window
        // A second Enter or leaving again is no second entry.
        QTest::keyClick(edit, Qt::Key_Return);
        edit->setFocus();
        f.dlg.resetButton()->setFocus();
        QCOMPARE(f.boxes.texts(), boxTexts);
        for (int other = 0; other < CRegisterDlg::kRegisterCount; ++other) {
            // A and B share D; every other register keeps its value.
            if (other != field) QCOMPARE(RegisterValue(f.machine.cpu, other), RegisterValue(before, other));
        }
        QCOMPARE(f.machine.cpu.EClockTicks, before.EClockTicks);
    }

    void invalidTextIsRedWithATipUntilFixed() {
        Fixture f;
        const QColor normal = f.dlg.registerField(CRegisterDlg::kRegA)->palette().color(QPalette::Text);
        const struct {
            int field;
            const char* tip;
        } fields[] = {{CRegisterDlg::kRegA, "A takes one or two hexadecimal digits, 00 to ff"},
                      {CRegisterDlg::kRegSP, "SP takes one to four hexadecimal digits, 0000 to ffff"}};
        for (const auto& c : fields) {
            QLineEdit* edit = f.dlg.registerField(c.field);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, "1");
            QCOMPARE(edit->palette().color(QPalette::Text), normal);
            QTest::keyClicks(edit, "fzf0");
            QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::red));
            QCOMPARE(edit->toolTip(), QString(c.tip));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("1f"));
            QCOMPARE(edit->palette().color(QPalette::Text), normal);
            QCOMPARE(edit->toolTip(), QString());
        }
        QVERIFY(f.boxes.boxes.empty());
    }

    void escapeRestoresAndRefusalKeepsTheFocus() {
        Fixture f;
        f.machine.cpu.SetX(0x1234);
        f.Refresh();
        f.dlg.show();
        f.dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.dlg));
        QLineEdit* x = f.dlg.registerField(CRegisterDlg::kRegX);
        x->setFocus();
        QTest::keyClicks(x, "zz");
        QTest::keyClick(x, Qt::Key_Escape);
        QCOMPARE(x->text(), QStringLiteral("1234"));
        QCOMPARE(x->palette().color(QPalette::Text),
                 f.dlg.registerField(CRegisterDlg::kRegA)->palette().color(QPalette::Text));
        QVERIFY(f.dlg.isVisible());  // Escape went to the field, not to the window
        QVERIFY(f.boxes.boxes.empty());
        // Nothing follows from leaving a restored field.
        f.dlg.resetButton()->setFocus();
        QVERIFY(f.boxes.boxes.empty());
        QCOMPARE(unsigned(f.machine.cpu.GetX()), 0x1234u);

        // After the box of a refusal by Enter, the field is ready for a new try.
        x->setFocus();
        QTest::keyClick(x, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(x, "zz");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(f.boxes.texts(), QStringList{"zz"});
        QTRY_VERIFY(x->hasFocus());
        QCOMPARE(x->text(), QStringLiteral("1234"));
        QCOMPARE(x->selectedText(), QStringLiteral("1234"));
        QTest::keyClicks(x, "beef");
        QTest::keyClick(x, Qt::Key_Enter);
        QCOMPARE(unsigned(f.machine.cpu.GetX()), 0xbeefu);
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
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

    // A long run: the CPU's 32-bit counters wrap between two refreshes, and
    // the count shown goes on past 2^32 with the load still right. RESET and
    // the Reset sequence start it again without a wrap seen in the drop.
    void ticksGoOnPastTheCounterWrap() {
        Fixture f;
        CpuState& cpu = f.machine.cpu;
        cpu.EClockTicks = 0xFFFFFF00u;
        cpu.idleTicks = 0x7FFFFF80u;
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("4294967040"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral(" 50.0 %"));
        cpu.EClockTicks = 0x100;  // 0x200 E clocks later, half of them waiting
        cpu.idleTicks = 0x80000080u;
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("4294967552"));
        QCOMPARE(f.dlg.loadText()->text(), QStringLiteral(" 50.0 %"));

        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        QTest::mouseClick(f.dlg.resetButton(), Qt::LeftButton);
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("0"));
        cpu.EClockTicks = 10;
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("10"));

        cpu.EClockTicks = 0xFFFFFFF0u;
        f.Refresh();
        cpu.EClockTicks = 0x20;
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("4294967328"));
        f.engine.ResetSequence();
        f.Refresh();
        QCOMPARE(f.dlg.ticksText()->text(), QStringLiteral("0"));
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
        QTest::keyClick(a, Qt::Key_Return);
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

        // Text being typed stays through refreshes, and so does the register
        // the CPU keeps changing, until the user commits.
        QLineEdit* pc = f.dlg.registerField(CRegisterDlg::kRegPC);
        QTest::keyClick(pc, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pc, "e0");
        f.machine.cpu.SetPC(0x8003);
        f.Refresh();
        QCOMPARE(pc->text(), QStringLiteral("e0"));
        QCOMPARE(unsigned(f.machine.cpu.GetPC()), 0x8003u);
        QTest::keyClicks(pc, "00");
        QTest::keyClick(pc, Qt::Key_Return);
        QCOMPARE(unsigned(f.machine.cpu.GetPC()), 0xe000u);
        f.machine.cpu.SetPC(0x8006);
        f.Refresh();
        QCOMPARE(pc->text(), QStringLiteral("8006"));
    }
};

QTEST_MAIN(RegisterDlgTest)
#include "register_dlg_test.moc"
