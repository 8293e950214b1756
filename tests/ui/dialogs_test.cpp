// The small dialogs, driven the way a user drives them: keys typed into the
// fields, Enter, clicks on the buttons and check boxes, Escape.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "run/debugger.h"
#include "run/engine.h"
#include "run/points.h"
#include "run/s19_loader.h"
#include "run/settings.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/address_dlg.h"
#include "ui/hardware_dlg.h"
#include "ui/point_list_dlg.h"
#include "ui/protections_dlg.h"

namespace {

using ui_test::QueuedHost;

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

// Real-time pacing must not hold up a test run.
class NoWaitSync : public SyncEvent {
public:
    void Wait(std::chrono::milliseconds) override {}
};

struct Rig {
    Machine machine;
    QueuedHost host;
    NoWaitSync sync;
    Debugger debugger{machine, host, sync};
    Engine& engine = debugger.engine();
    RecordingBoxes boxes;
    MemorySettingsStore store;
};

// tests/programs/named.s: labels loop at $8008, beef at $801e, total in RAM.
const DebugInfo& Named() {
    static const DebugInfo info = *DebugInfo::FromElfFile(ZENTREL_TEST_PROGRAM_DIR "/named.elf");
    return info;
}

void Show(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Replaces the field's text with real keys: select all, delete, type.
void Retype(QLineEdit* edit, const QString& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks where the user aims: on the box itself, not the middle of a row
// the layout has stretched.
void ClickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

QPushButton* ButtonNamed(QWidget& dlg, const QString& text) {
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

std::string Stored(MemorySettingsStore& store, const char* key) {
    return store.Find(kSettingsSection, key).value_or("<absent>");
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Rig> rig_;

    // Bits set straight into the attribute map, as a recalled snapshot
    // brings them, taken into the point table.
    void AdoptBits() {
        MachineGuard guard(rig_->engine);
        rig_->debugger.points().Adopt();
    }

    // Hardware Setup opened on these settings, shown.
    std::unique_ptr<CHardwareDlg> OpenHardware(uint32_t cop, int32_t sci, uint32_t rti, bool keypad, uint32_t kHz) {
        HardwareSettings& h = rig_->machine.hardware;
        h.COPrate = cop;
        h.SCIrate = sci;
        h.RTIrate = rti;
        h.INTsource = keypad;
        h.EClock = kHz;
        auto dlg = std::make_unique<CHardwareDlg>(rig_->engine, rig_->store, rig_->boxes);
        dlg->show();
        return dlg;
    }

private slots:
    void init() { rig_ = std::make_unique<Rig>(); }
    void cleanup() { rig_.reset(); }

    void addressDialogOpensWithHexTextFocused() {
        CAddressDlg dlg(0xABCD, rig_->boxes);
        Show(dlg);
        QCOMPARE(dlg.windowTitle(), QString("Select Address"));
        QCOMPARE(dlg.edit()->text(), QString("abcd"));
        QCOMPARE(dlg.focusWidget(), dlg.edit());
        CAddressDlg zero(0, rig_->boxes);
        QCOMPARE(zero.edit()->text(), QString("0"));
    }

    void addressDialogResult_data() {
        QTest::addColumn<int>("initial");
        QTest::addColumn<bool>("retype");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<int>("expected");
        // clang-format off
        QTest::newRow("8a, Enter")                  << 0      << true  << "8a"    << "enter"  << 0x008A;
        QTest::newRow("initial kept, Enter")        << 0xFF00 << false << ""      << "enter"  << 0xFF00;
        QTest::newRow("0x prefix")                  << 0      << true  << "0x1f"  << "enter"  << 0x1F;
        QTest::newRow("dollar prefix")              << 0      << true  << "$800"  << "ok"     << 0x0800;
        QTest::newRow("upper case ffff")            << 0      << true  << "FFFF"  << "enter"  << 0xFFFF;
        QTest::newRow("blanks around")              << 0      << true  << " 7f "  << "enter"  << 0x7F;
        QTest::newRow("Cancel after typing")        << 0      << true  << "8a"    << "cancel" << kAddressDlgCancel;
        QTest::newRow("Escape")                     << 0x10   << false << ""      << "escape" << kAddressDlgCancel;
        QTest::newRow("close box")                  << 0x10   << false << ""      << "close"  << kAddressDlgCancel;
        // clang-format on
    }

    void addressDialogResult() {
        QFETCH(int, initial);
        QFETCH(bool, retype);
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(int, expected);

        CAddressDlg dlg(initial, rig_->boxes);
        Show(dlg);
        if (retype) Retype(dlg.edit(), typed);
        auto* buttons = dlg.findChild<QDialogButtonBox*>();
        if (finish == "enter") QTest::keyClick(dlg.edit(), Qt::Key_Return);
        if (finish == "ok") QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (finish == "cancel") QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        if (finish == "escape") QTest::keyClick(dlg.edit(), Qt::Key_Escape);
        if (finish == "close") dlg.close();

        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.address(), expected);
        QVERIFY(rig_->boxes.boxes.empty());
    }

    // Anything but hexadecimal digits (and, with names, what names an
    // address) is refused with a box quoting it, never read as some number;
    // nothing is handed out and the user corrects the text in the still-open
    // dialog. A fifth digit is typed, not cut off, and refused.
    void addressDialogRefusesWhatIsNoAddress_data() {
        QTest::addColumn<bool>("names");
        QTest::addColumn<bool>("breakpoint");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        const QString hex = "\nOne to four hexadecimal digits, 0 to ffff.";
        const QString named = "\nHexadecimal digits, a name or NAME+N.";
        // clang-format off
        QTest::newRow("letters")          << false << false << "zz"     << "'zz' is not an address." + hex;
        QTest::newRow("letter O for 0")   << false << false << "8O00"   << "'8O00' is not an address." + hex;
        QTest::newRow("sign")             << false << false << "-1"     << "'-1' is not an address." + hex;
        QTest::newRow("fifth digit")      << false << false << "12345"  << "'12345' is not an address." + hex;
        QTest::newRow("empty")            << false << false << ""       << "No address given." + hex;
        QTest::newRow("a name, none")     << false << true  << "loop"   << "'loop' is not an address." + hex;
        QTest::newRow("unknown name")     << true  << false << "lop"    << "Unknown symbol 'lop'." + named;
        QTest::newRow("bad offset")       << true  << false << "loop+x"
            << "The offset in 'loop+x' is not a hexadecimal number to ffff." + named;
        QTest::newRow("line, no bp")      << true  << false << "named.s:11"
            << "'named.s:11' is not an address: FILE:LINE is for breakpoints." + named;
        QTest::newRow("unknown file")     << true  << true  << "other.s:3"
            << "Unknown source file 'other.s'.\nHexadecimal digits, a name, NAME+N or FILE:LINE.";
        // clang-format on
    }

    void addressDialogRefusesWhatIsNoAddress() {
        QFETCH(bool, names);
        QFETCH(bool, breakpoint);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        const DebugInfo* info = names ? &Named() : nullptr;
        CAddressDlg dlg(0, rig_->boxes, nullptr, info, breakpoint ? AddressUse::Breakpoint : AddressUse::Address);
        Show(dlg);
        Retype(dlg.edit(), typed);
        QTest::keyClick(dlg.edit(), Qt::Key_Return);
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(rig_->boxes.boxes[0].text), box);
        QCOMPARE(rig_->boxes.boxes[0].caption, std::string("Error"));
        QCOMPARE(rig_->boxes.boxes[0].icon, BoxIcon::Error);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.address(), kAddressDlgCancel);
        QVERIFY(dlg.addresses().empty());
        QCOMPARE(dlg.focusWidget(), dlg.edit());
        QCOMPARE(dlg.edit()->text(), typed);

        Retype(dlg.edit(), "10");
        QTest::keyClick(dlg.edit(), Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.address(), 0x10);
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
    }

    // With the program's names: a symbol wins over the same letters read as
    // hex, NAME+N, and for a breakpoint a source line with every address
    // that begins a statement there.
    void addressDialogTakesNames_data() {
        QTest::addColumn<bool>("breakpoint");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("addresses");
        // clang-format off
        QTest::newRow("label")           << false << "loop"      << QList<int>{0x8008};
        QTest::newRow("label like hex")  << false << "beef"      << QList<int>{0x801e};
        QTest::newRow("forced hex")      << false << "$beef"     << QList<int>{0xbeef};
        QTest::newRow("label+offset")    << false << "loop+3"    << QList<int>{0x800b};
        QTest::newRow("RAM label")       << false << "total"     << QList<int>{0x2000};
        QTest::newRow("source line")     << true  << "named.s:11" << QList<int>{0x8008};
        // clang-format on
    }

    void addressDialogTakesNames() {
        QFETCH(bool, breakpoint);
        QFETCH(QString, typed);
        QFETCH(QList<int>, addresses);
        CAddressDlg dlg(0, rig_->boxes, nullptr, &Named(), breakpoint ? AddressUse::Breakpoint : AddressUse::Address);
        Show(dlg);
        Retype(dlg.edit(), typed);
        QTest::keyClick(dlg.edit(), Qt::Key_Return);
        QVERIFY(rig_->boxes.boxes.empty());
        QVERIFY(!dlg.isVisible());
        QList<int> got;
        for (uint16_t a : dlg.addresses()) got << a;
        QCOMPARE(got, addresses);
    }

    // The modal entry point the commands use.
    void addressDialogAskRunsModally() {
        QTimer::singleShot(0, [] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            auto* edit = dlg->findChild<QLineEdit*>();
            Retype(edit, "7ff");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(CAddressDlg::Ask(nullptr, 0, rig_->boxes), 0x07FF);

        QTimer::singleShot(0, [] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QCOMPARE(CAddressDlg::Ask(nullptr, 0x8000, rig_->boxes), kAddressDlgCancel);
    }

    void pointListShowsOnlyItsKindSortedFirstSelected() {
        auto& attr = rig_->machine.memory.attributes;
        attr[0x8000] = ATTR_ROM | ATTR_CODE | ATTR_BREAK;
        attr[0x0000] = ATTR_RAM | ATTR_BREAK | ATTR_WATCH;
        attr[0x00FF] = ATTR_RAM | ATTR_BREAK;
        attr[0x1234] = ATTR_IO | ATTR_WATCH;

        AdoptBits();
        CPointListDlg breaks(rig_->debugger, PointKind::Breakpoint);
        Show(breaks);
        QCOMPARE(breaks.windowTitle(), QString("Dialogfeld"));
        QCOMPARE(Items(breaks.list()), (QStringList{"0000", "00ff", "8000"}));
        QCOMPARE(breaks.list()->selectedItems().size(), 1);
        QCOMPARE(breaks.list()->selectedItems().front()->text(), QString("0000"));

        CPointListDlg watches(rig_->debugger, PointKind::Watchpoint);
        QCOMPARE(Items(watches.list()), (QStringList{"0000", "1234"}));
    }

    void pointListClearTakesOffOneBitPerClickAndStaysOpen() {
        auto& attr = rig_->machine.memory.attributes;
        attr[0x0000] = ATTR_RAM | ATTR_BREAK | ATTR_WATCH;
        attr[0x00FF] = ATTR_RAM | ATTR_BREAK;
        attr[0x8000] = ATTR_ROM | ATTR_CODE | ATTR_BREAK;
        attr[0x9000] = ATTR_ROM | ATTR_CODE | ATTR_BREAK;

        AdoptBits();
        CPointListDlg dlg(rig_->debugger, PointKind::Breakpoint);
        Show(dlg);
        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(Items(dlg.list()), (QStringList{"00ff", "8000", "9000"}));
        QCOMPARE(dlg.list()->selectedItems().front()->text(), QString("00ff"));
        // Only the listed kind goes; the watchpoint and the RAM mark stay.
        QCOMPARE(attr[0x0000], uint8_t(ATTR_RAM | ATTR_WATCH));

        // Pick a middle entry by mouse: Clear takes that one, then selects
        // the first again, not the one that moved up into its place.
        QListWidgetItem* middle = dlg.list()->item(1);
        QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, dlg.list()->visualItemRect(middle).center());
        QCOMPARE(dlg.list()->selectedItems().front()->text(), QString("8000"));
        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);
        QCOMPARE(Items(dlg.list()), (QStringList{"00ff", "9000"}));
        QCOMPARE(attr[0x8000], uint8_t(ATTR_ROM | ATTR_CODE));
        QCOMPARE(attr[0x9000], uint8_t(ATTR_ROM | ATTR_CODE | ATTR_BREAK));
        QCOMPARE(dlg.list()->selectedItems().size(), 1);
        QCOMPARE(dlg.list()->selectedItems().front()->text(), QString("00ff"));

        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);
        QVERIFY(Items(dlg.list()).isEmpty());
        QCOMPARE(attr[0x00FF], uint8_t(ATTR_RAM));
        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);  // empty list: nothing to do
        QVERIFY(dlg.isVisible());
        {
            MachineGuard guard(rig_->engine);
            QVERIFY(rig_->debugger.points().List(PointKind::Breakpoint).empty());
            QCOMPARE(rig_->debugger.points().List(PointKind::Watchpoint), std::vector<std::string>{"0000"});
        }

        QTest::mouseClick(ButtonNamed(dlg, "OK"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }

    void pointListClearWithNothingSelectedDoesNothing() {
        rig_->machine.memory.attributes[0x4000] = ATTR_RAM | ATTR_WATCH;
        AdoptBits();
        CPointListDlg dlg(rig_->debugger, PointKind::Watchpoint);
        Show(dlg);
        QListWidgetItem* only = dlg.list()->item(0);
        QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          dlg.list()->visualItemRect(only).center());
        QVERIFY(dlg.list()->selectedItems().isEmpty());
        QTest::mouseClick(dlg.clearButton(), Qt::LeftButton);
        QCOMPARE(Items(dlg.list()), (QStringList{"4000"}));
        QCOMPARE(rig_->machine.memory.attributes[0x4000], uint8_t(ATTR_RAM | ATTR_WATCH));
    }

    void hardwareDialogShowsSettingsAndLocksUnusedFields() {
        auto off = OpenHardware(0, 2000, 20000, false, 0);
        QCOMPARE(off->windowTitle(), QString("Hardware Setup"));
        QCOMPARE(off->copRateEdit()->text(), QString("0"));
        QCOMPARE(off->sciRateEdit()->text(), QString("2000"));
        QCOMPARE(off->rtiRateEdit()->text(), QString("20000"));
        QCOMPARE(off->kHzEdit()->text(), QString("0"));
        QVERIFY(!off->copEnabledBox()->isChecked());
        QVERIFY(!off->keypadIrqBox()->isChecked());
        QVERIFY(!off->syncOnBox()->isChecked());
        QVERIFY(off->copRateEdit()->isReadOnly());
        QVERIFY(off->kHzEdit()->isReadOnly());
        QVERIFY(!off->sciRateEdit()->isReadOnly());
        QVERIFY(!off->rtiRateEdit()->isReadOnly());
        // Typing into a locked field changes nothing.
        Retype(off->copRateEdit(), "77");
        QCOMPARE(off->copRateEdit()->text(), QString("0"));

        // A click on a check box unlocks and locks its field again.
        ClickCheckBox(off->copEnabledBox());
        QVERIFY(!off->copRateEdit()->isReadOnly());
        ClickCheckBox(off->copEnabledBox());
        QVERIFY(off->copRateEdit()->isReadOnly());
        ClickCheckBox(off->syncOnBox());
        QVERIFY(!off->kHzEdit()->isReadOnly());
        off->reject();

        auto on = OpenHardware(5000, 300, 400, true, 2000);
        QCOMPARE(on->copRateEdit()->text(), QString("5000"));
        QCOMPARE(on->kHzEdit()->text(), QString("2000"));
        QVERIFY(on->copEnabledBox()->isChecked());
        QVERIFY(on->keypadIrqBox()->isChecked());
        QVERIFY(on->syncOnBox()->isChecked());
        QVERIFY(!on->copRateEdit()->isReadOnly());
        QVERIFY(!on->kHzEdit()->isReadOnly());
        on->reject();
    }

    void hardwareDialogRefusesOutOfRangeField_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("SCI 9")            << "sci" << "9"       << "Please enter an integer between 10 and 1000000.";
        QTest::newRow("SCI 1000001")      << "sci" << "1000001" << "Please enter an integer between 10 and 1000000.";
        QTest::newRow("SCI not a number") << "sci" << "2k"      << "Please enter an integer between 10 and 1000000.";
        QTest::newRow("SCI empty")        << "sci" << ""        << "Please enter an integer between 10 and 1000000.";
        QTest::newRow("SCI negative")     << "sci" << "-20"     << "Please enter an integer between 10 and 1000000.";
        QTest::newRow("RTI 99")           << "rti" << "99"      << "Please enter an integer between 100 and 1000000.";
        QTest::newRow("COP 5000001")      << "cop" << "5000001" << "Please enter an integer between 0 and 5000000.";
        QTest::newRow("kHz 10001")        << "khz" << "10001"   << "Please enter an integer between 0 and 10000.";
        // clang-format on
    }

    void hardwareDialogRefusesOutOfRangeField() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);

        auto dlg = OpenHardware(1000, 2000, 20000, false, 500);
        QLineEdit* edit = field == "sci"   ? dlg->sciRateEdit()
                          : field == "rti" ? dlg->rtiRateEdit()
                          : field == "cop" ? dlg->copRateEdit()
                                           : dlg->kHzEdit();
        Retype(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);

        QVERIFY(dlg->isVisible());
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
        QCOMPARE(rig_->boxes.boxes[0], (MessageBoxText{message.toStdString(), "Zentrel", BoxIcon::Error}));
        QCOMPARE(dlg->focusWidget(), edit);
        // Nothing applied or stored while the dialog stays open.
        QCOMPARE(rig_->machine.hardware.SCIrate, 2000);
        QCOMPARE(rig_->store.Size(), size_t(0));

        // Closing now keeps the values the dialog opened with: the refused
        // text never reaches the machine.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(rig_->machine.hardware.COPrate, 1000u);
        QCOMPARE(rig_->machine.hardware.SCIrate, 2000);
        QCOMPARE(rig_->machine.hardware.RTIrate, 20000u);
        QCOMPARE(rig_->machine.hardware.EClock.load(), 500u);
    }

    // Fields are checked in order; the first bad one gets the message and
    // the focus, and only it.
    void hardwareDialogReportsFirstBadFieldOnly() {
        auto dlg = OpenHardware(0, 2000, 20000, false, 0);
        Retype(dlg->sciRateEdit(), "9");
        Retype(dlg->rtiRateEdit(), "99");
        QTest::mouseClick(ButtonNamed(*dlg, "Set"), Qt::LeftButton);
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
        QCOMPARE(rig_->boxes.boxes[0].text, std::string("Please enter an integer between 10 and 1000000."));
        QCOMPARE(dlg->focusWidget(), dlg->sciRateEdit());

        Retype(dlg->sciRateEdit(), "10");
        QTest::mouseClick(ButtonNamed(*dlg, "Set"), Qt::LeftButton);
        QCOMPARE(rig_->boxes.boxes.size(), size_t(2));
        QCOMPARE(rig_->boxes.boxes[1].text, std::string("Please enter an integer between 100 and 1000000."));
        QCOMPARE(dlg->focusWidget(), dlg->rtiRateEdit());
        QVERIFY(dlg->isVisible());
    }

    void hardwareDialogStoresOnClose_data() {
        QTest::addColumn<uint>("cop");
        QTest::addColumn<uint>("kHz");
        // Steps: "sci=TEXT", "rti=TEXT", "cop=TEXT", "khz=TEXT", "click:cop",
        // "click:sync", "click:keypad", then "set" or "escape" or "close".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("stored");  // RTIrate, SCIrate, COPrate, INTsource, EClock
        QTest::addColumn<uint>("COPrate");
        QTest::addColumn<uint>("EClock");

        // clang-format off
        QTest::newRow("Escape at once stores the current values")
            << 0u << 0u << QStringList{"escape"}
            << QStringList{"20000", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("SCI 250000 stored whole")
            << 0u << 0u << QStringList{"sci=250000", "set"}
            << QStringList{"20000", "250000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("RTI 100 padded to four")
            << 0u << 0u << QStringList{"rti=100", "set"}
            << QStringList{" 100", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("unchecking Enable COP stores a padded 0")
            << 5000u << 0u << QStringList{"click:cop", "set"}
            << QStringList{"20000", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("COP enabled with its rate")
            << 0u << 0u << QStringList{"click:cop", "cop=5000000", "set"}
            << QStringList{"20000", "2000", "5000000", "0", "   0"} << 5000000u << 0u;
        QTest::newRow("COP enabled with rate 0 stays off")
            << 0u << 0u << QStringList{"click:cop", "set"}
            << QStringList{"20000", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("sync on with 2000 kHz")
            << 0u << 0u << QStringList{"click:sync", "khz=2000", "set"}
            << QStringList{"20000", "2000", "   0", "0", "2000"} << 0u << 2000u;
        QTest::newRow("sync switched off forgets the rate")
            << 0u << 8u << QStringList{"click:sync", "set"}
            << QStringList{"20000", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("keypad drives IRQ")
            << 0u << 0u << QStringList{"click:keypad", "set"}
            << QStringList{"20000", "2000", "   0", "1", "   0"} << 0u << 0u;
        QTest::newRow("typing without Set changes nothing")
            << 0u << 0u << QStringList{"sci=300", "rti=400", "close"}
            << QStringList{"20000", "2000", "   0", "0", "   0"} << 0u << 0u;
        QTest::newRow("a check box click takes the typed fields")
            << 0u << 0u << QStringList{"sci=300", "rti=400", "click:sync", "escape"}
            << QStringList{" 400", " 300", "   0", "0", "   0"} << 0u << 0u;
        // clang-format on
    }

    void hardwareDialogStoresOnClose() {
        QFETCH(uint, cop);
        QFETCH(uint, kHz);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, stored);
        QFETCH(uint, COPrate);
        QFETCH(uint, EClock);

        auto dlg = OpenHardware(cop, 2000, 20000, false, kHz);
        for (const QString& step : steps) {
            const QString value = step.section('=', 1);
            if (step.startsWith("sci=")) Retype(dlg->sciRateEdit(), value);
            if (step.startsWith("rti=")) Retype(dlg->rtiRateEdit(), value);
            if (step.startsWith("cop=")) Retype(dlg->copRateEdit(), value);
            if (step.startsWith("khz=")) Retype(dlg->kHzEdit(), value);
            if (step == "click:cop") ClickCheckBox(dlg->copEnabledBox());
            if (step == "click:sync") ClickCheckBox(dlg->syncOnBox());
            if (step == "click:keypad") ClickCheckBox(dlg->keypadIrqBox());
            if (step == "set") QTest::mouseClick(ButtonNamed(*dlg, "Set"), Qt::LeftButton);
            if (step == "escape") QTest::keyClick(dlg.get(), Qt::Key_Escape);
            if (step == "close") dlg->close();
        }
        QVERIFY(!dlg->isVisible());
        QVERIFY(rig_->boxes.boxes.empty());

        QCOMPARE(QString::fromStdString(Stored(rig_->store, kKeyRtiRate)), stored[0]);
        QCOMPARE(QString::fromStdString(Stored(rig_->store, kKeySciRate)), stored[1]);
        QCOMPARE(QString::fromStdString(Stored(rig_->store, kKeyCopRate)), stored[2]);
        QCOMPARE(QString::fromStdString(Stored(rig_->store, kKeyIntSource)), stored[3]);
        QCOMPARE(QString::fromStdString(Stored(rig_->store, kKeyEClock)), stored[4]);
        const HardwareSettings& h = rig_->machine.hardware;
        QCOMPARE(h.RTIrate, stored[0].trimmed().toUInt());
        QCOMPARE(h.SCIrate, stored[1].trimmed().toInt());
        QCOMPARE(h.COPrate, COPrate);
        QCOMPARE(h.INTsource, stored[3] == "1");
        QCOMPARE(h.EClock.load(), EClock);
    }

    // The dialog is usable while the program runs, and what it sets lands
    // between two instructions without stopping the run.
    // The board, its SPI device and CONFIG are kept for the next Reset: the running board
    // stays, the store names the choice, and a CONFIG that is no byte is
    // refused like any other field.
    void hardwareDialogChoosesTheBoardForTheNextReset() {
        auto dlg = OpenHardware(0, 2000, 20000, false, 0);
        QCOMPARE(dlg->boardBox()->currentText(), QString("Teaching board"));
        QCOMPARE(dlg->configEdit()->text(), QString("0f"));
        QCOMPARE(dlg->spiDeviceBox()->currentIndex(), 0);
        dlg->boardBox()->setCurrentIndex(1);
        dlg->spiDeviceBox()->setCurrentIndex(1);
        Retype(dlg->configEdit(), "1g");
        QTest::keyClick(dlg->configEdit(), Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
        QCOMPARE(rig_->boxes.boxes[0].text, std::string("Please enter a hexadecimal byte between 00 and ff."));
        Retype(dlg->configEdit(), "0b");
        QTest::keyClick(dlg->configEdit(), Qt::Key_Return);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(rig_->machine.hardware.board, BoardKind::Evb);
        QCOMPARE(rig_->machine.hardware.CONFIG, uint8_t(0x0B));
        QCOMPARE(rig_->machine.board, BoardKind::Teach);
        QCOMPARE(Stored(rig_->store, kKeyBoard), std::string("evb"));
        QCOMPARE(rig_->machine.hardware.spiDevice, SpiDevice::ShiftRegister595);
        QCOMPARE(Stored(rig_->store, kKeySpiDevice), std::string("595"));
    }

    void hardwareDialogAppliesDuringARun() {
        Machine& m = rig_->machine;
        {
            MachineGuard guard(rig_->engine);
            PowerOn(m, MemoryConfig{});
            QVERIFY(LoadS19File(m, rig_->host, std::string(ZENTREL_TEST_PROGRAM_DIR) + "/spin.s19"));
            ResetMachine(m);
        }
        rig_->engine.Run();
        QVERIFY(rig_->engine.IsRunning());

        CHardwareDlg dlg(rig_->engine, rig_->store, rig_->boxes);
        Show(dlg);
        Retype(dlg.rtiRateEdit(), "4096");
        ClickCheckBox(dlg.syncOnBox());
        Retype(dlg.kHzEdit(), "9000");
        QTest::keyClick(dlg.kHzEdit(), Qt::Key_Return);
        QVERIFY(!dlg.isVisible());

        uint16_t x = 0;
        {
            MachineGuard guard(rig_->engine);
            QCOMPARE(m.hardware.RTIrate, 4096u);
            QCOMPARE(m.hardware.EClock.load(), 9000u);
            x = m.cpu.X;
        }
        QVERIFY(rig_->engine.IsRunning());
        QTRY_VERIFY([&] {
            MachineGuard guard(rig_->engine);
            return m.cpu.X != x;
        }());
        rig_->engine.Stop();
        QTRY_VERIFY(!rig_->engine.IsRunning());
        QCOMPARE(Stored(rig_->store, kKeyEClock), std::string("9000"));
    }

    void protectionsDialogShowsOptions() {
        CProtectionsDlg defaults(rig_->engine, rig_->store, rig_->boxes);
        QCOMPARE(defaults.windowTitle(), QString("Protections"));
        QCOMPARE(defaults.noAccessEdit()->text(), QString("4"));
        QVERIFY(defaults.stackPullBox()->isChecked());
        QVERIFY(defaults.uninitializedReadBox()->isChecked());
        QVERIFY(defaults.codeFetchBox()->isChecked());
        QVERIFY(defaults.unsupportedIoBox()->isChecked());
        QVERIFY(defaults.romWriteBox()->isChecked());
        QCOMPARE(defaults.romWriteBox()->text(), QString("Report writing to ROM"));

        ProtectionOptions& p = rig_->machine.protections;
        p = {255, false, true, false, true};
        CProtectionsDlg set(rig_->engine, rig_->store, rig_->boxes);
        QCOMPARE(set.noAccessEdit()->text(), QString("255"));
        QVERIFY(!set.uninitializedReadBox()->isChecked());
        QVERIFY(set.codeFetchBox()->isChecked());
        QVERIFY(!set.unsupportedIoBox()->isChecked());
        QVERIFY(set.stackPullBox()->isChecked());
    }

    void protectionsDialogWritesBackOnClose_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<int>("noAccessBytes");
        QTest::addColumn<bool>("changed");
        // clang-format off
        QTest::newRow("Set writes the fields")       << "0"   << "set"    << 0   << true;
        QTest::newRow("Enter is Set")                << "255" << "enter"  << 255 << true;
        QTest::newRow("Escape keeps the options")    << "0"   << "escape" << 4   << false;
        QTest::newRow("close box keeps the options") << "9"   << "close"  << 4   << false;
        // clang-format on
    }

    void protectionsDialogWritesBackOnClose() {
        QFETCH(QString, bytes);
        QFETCH(QString, finish);
        QFETCH(int, noAccessBytes);
        QFETCH(bool, changed);

        CProtectionsDlg dlg(rig_->engine, rig_->store, rig_->boxes);
        Show(dlg);
        ClickCheckBox(dlg.stackPullBox());
        ClickCheckBox(dlg.codeFetchBox());
        ClickCheckBox(dlg.romWriteBox());
        Retype(dlg.noAccessEdit(), bytes);
        if (finish == "set") QTest::mouseClick(ButtonNamed(dlg, "Set"), Qt::LeftButton);
        if (finish == "enter") QTest::keyClick(dlg.noAccessEdit(), Qt::Key_Return);
        if (finish == "escape") QTest::keyClick(&dlg, Qt::Key_Escape);
        if (finish == "close") dlg.close();
        QVERIFY(!dlg.isVisible());

        const ProtectionOptions& p = rig_->machine.protections;
        QCOMPARE(p.noAccessBytes, noAccessBytes);
        QCOMPARE(p.stackPullUninitializes, !changed);
        QCOMPARE(p.reportCodeFetchFromRam, !changed);
        QVERIFY(p.reportUninitializedRead);
        QVERIFY(p.reportUnsupportedIo);
        QCOMPARE(p.reportRomWrite, !changed);
        // Of the options only the report of ROM writes is kept.
        QCOMPARE(rig_->store.Size(), size_t(1));
        QCOMPARE(Stored(rig_->store, kKeyReportRomWrite), std::string(changed ? "0" : "1"));
    }

    void protectionsDialogRefusesByteCountOutOfRange() {
        CProtectionsDlg dlg(rig_->engine, rig_->store, rig_->boxes);
        Show(dlg);
        ClickCheckBox(dlg.uninitializedReadBox());
        Retype(dlg.noAccessEdit(), "256");
        QTest::keyClick(dlg.noAccessEdit(), Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(rig_->boxes.boxes.size(), size_t(1));
        QCOMPARE(rig_->boxes.boxes[0],
                 (MessageBoxText{"Please enter an integer between 0 and 255.", "Zentrel", BoxIcon::Error}));
        QCOMPARE(dlg.focusWidget(), dlg.noAccessEdit());
        QVERIFY(rig_->machine.protections.reportUninitializedRead);

        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(rig_->machine.protections.noAccessBytes, 4);
        QVERIFY(rig_->machine.protections.reportUninitializedRead);
    }

    void aboutAndCopyrightDialogs() {
        QTimer::singleShot(0, [] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("About Zentrel"));
            QString text;
            for (QLabel* label : dlg->findChildren<QLabel*>()) text += label->text() + "\n";
            QVERIFY(text.contains("Zentrel Version"));
            QVERIFY(text.contains("M68HC11"));
            QTest::mouseClick(ButtonNamed(*dlg, "OK"), Qt::LeftButton);
        });
        ShowAboutDlg(nullptr);

        QTimer::singleShot(0, [] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Copyright Notice"));
            QVERIFY(dlg->findChildren<QPushButton*>().isEmpty());
            QCOMPARE(dlg->findChildren<QLabel*>().size(), 5);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        ShowCopyrightDlg(nullptr);
    }

    // Every text of every dialog fits the room the layout gives it.
    void nothingIsClipped() {
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<CAddressDlg>(0xFFFF, rig_->boxes));
        rig_->machine.memory.attributes[0xFFFF] = ATTR_BREAK;
        dialogs.push_back(std::make_unique<CPointListDlg>(rig_->debugger, PointKind::Breakpoint));
        rig_->machine.hardware.COPrate = 5000000;
        dialogs.push_back(std::make_unique<CHardwareDlg>(rig_->engine, rig_->store, rig_->boxes));
        dialogs.push_back(std::make_unique<CProtectionsDlg>(rig_->engine, rig_->store, rig_->boxes));
        dialogs.push_back(std::make_unique<CAboutDlg>());
        dialogs.push_back(std::make_unique<CCopyrightDlg>());
        for (auto& dlg : dialogs) {
            Show(*dlg);
            for (QWidget* w : dlg->findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                const QString what = dlg->windowTitle() + ": " + w->metaObject()->className();
                auto* label = qobject_cast<QLabel*>(w);
                if (label && label->wordWrap()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(what));
                } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    QVERIFY2(w->width() >= w->sizeHint().width(),
                             qPrintable(what + " " + w->property("text").toString()));
                    QVERIFY2(w->height() >= w->sizeHint().height(), qPrintable(what));
                }
            }
            for (QLineEdit* edit : dlg->findChildren<QLineEdit*>()) {
                const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
                QVERIFY2(edit->width() > needed, qPrintable(dlg->windowTitle()));
            }
            dlg->hide();
        }
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
