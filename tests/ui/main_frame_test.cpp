// The main frame, driven by command number, by its menu and toolbar and by
// real key events where the keys are the point. Every dialog that would wait
// for a user is replaced by an answer the test gives in advance.
#include "ui/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "debuginfo/debug_info.h"
#include "run/engine.h"
#include "run/points.h"
#include "run/settings.h"
#include "run/snapshot.h"
#include "run/startup.h"
#include "ui/address_dlg.h"
#include "ui/buzzer.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/memory_dlg.h"
#include "ui/point_list_dlg.h"
#include "ui/qt_settings_store.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/source_view.h"
#include "ui/trace_dlg.h"

namespace {

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

QString Program(const char* name) { return QString(ZENTREL_TEST_PROGRAM_DIR) + '/' + name + ".s19"; }

template <class T>
T TakeFront(std::deque<T>& answers, T otherwise) {
    if (answers.empty()) return otherwise;
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

// A frame with every dialog answered from the queues below.
struct Rig {
    explicit Rig(const std::string& s19Path = {}) {
        FrameSeams seams;
        seams.askS19Path = [this](QWidget*, const QString& folder) {
            s19Folders.push_back(folder);
            return TakeFront(s19Answers, QString());
        };
        seams.askAddress = [this](QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names,
                                  AddressUse use) -> std::vector<uint16_t> {
            addressInitials.push_back(initial);
            addressNames.push_back(names);
            if (!addressTexts.empty()) return TypeAddress(parent, initial, boxes, names, use);
            const int answer = TakeFront(addressAnswers, kAddressDlgCancel);
            if (answer == kAddressDlgCancel) return {};
            return {uint16_t(answer)};
        };
        seams.askSymbolsPath = [this](QWidget*, const QString&) { return TakeFront(symbolsAnswers, QString()); };
        seams.runModal = [this](QDialog& dialog) {
            modalClasses.push_back(dialog.metaObject()->className());
            if (onModal) onModal(dialog);
        };
        seams.listing.askOpenPath = [this](QWidget*, const QString&) { return TakeFront(openAnswers, QString()); };
        seams.listing.askSavePath = [this](QWidget*, const QString& suggested) {
            saveSuggestions.push_back(suggested);
            return TakeFront(saveAnswers, QString());
        };
        seams.listing.askSaveChanges = [this](QWidget*, const QString& title) {
            savePrompts.push_back(title);
            return TakeFront(saveChangesAnswers, SaveChangesAnswer::Cancel);
        };
        seams.listing.askPrinter = [this](QWidget*, QPrinter& printer, bool) {
            if (printFile.isEmpty()) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printFile);
            return true;
        };
        frame = std::make_unique<CMainFrame>(store, &boxes, s19Path, seams);
    }

    void Load(const QString& path, int command = kCmdLoadS19) {
        s19Answers.push_back(path);
        frame->OnCommand(command);
    }

    // The real Select Address dialog, given the next text of addressTexts
    // and Enter; when it is still open after that (the text was refused), the
    // user gives up with Escape.
    std::vector<uint16_t> TypeAddress(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names,
                                      AddressUse use) {
        const QString text = TakeFront(addressTexts, QString());
        QTimer::singleShot(0, [text] {
            auto* dlg = QApplication::activeModalWidget();
            QVERIFY(dlg);
            auto* edit = dlg->findChild<QLineEdit*>();
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
            if (dlg->isVisible()) QTest::keyClick(edit, Qt::Key_Escape);
        });
        return CAddressDlg::AskAll(parent, initial, boxes, names, use);
    }

    uint8_t Attribute(uint16_t address) {
        MachineGuard guard(frame->engine());
        return frame->machine().memory.attributes[address];
    }

    CpuState Cpu() {
        MachineGuard guard(frame->engine());
        return frame->machine().cpu;
    }

    // Runs until the worker is well into its loop: a Stop given before the
    // worker has even started would be lost to its start.
    void StartRun() {
        const uint32_t ticks = Cpu().EClockTicks;
        frame->OnCommand(kCmdRun);
        QVERIFY(QTest::qWaitFor([&] { return Cpu().EClockTicks > ticks + 1000; }, 10000));
    }

    bool WaitForIdle() {
        return QTest::qWaitFor([this] { return !frame->engine().IsRunning(); }, 10000);
    }

    MemorySettingsStore store;
    RecordingBoxes boxes;
    std::deque<QString> s19Answers;
    std::vector<QString> s19Folders;
    std::deque<int> addressAnswers;
    std::deque<QString> addressTexts;  // typed into the real dialog, before addressAnswers
    std::vector<int> addressInitials;
    std::vector<const DebugInfo*> addressNames;
    std::deque<QString> symbolsAnswers;
    std::vector<QString> modalClasses;
    std::function<void(QDialog&)> onModal;
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::vector<QString> saveSuggestions;
    std::deque<SaveChangesAnswer> saveChangesAnswers;
    std::vector<QString> savePrompts;
    QString printFile;
    std::unique_ptr<CMainFrame> frame;  // last: goes first, before what its seams use
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A menu as its items read: "-" for a separator, else the label, a "|" and
// the shortcuts, a "#" and the command the item gives, and " (grey)" when
// disabled. Hidden items are left out.
QStringList MenuItems(CMainFrame& frame, QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        if (action->isSeparator()) {
            items << "-";
            continue;
        }
        QStringList keys;
        for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::PortableText);
        int number = 0;
        for (int candidate = 32768; candidate < 60000 && number == 0; ++candidate) {
            if (frame.commandAction(candidate) == action) number = candidate;
        }
        if (number == 0) number = frame.debugSession()->commandOf(action);
        if (number == 0) number = action->data().toInt();
        QString item = action->text();
        if (!keys.isEmpty()) item += "|" + keys.join(',');
        item += "#" + QString::number(number);
        if (!action->isEnabled()) item += " (grey)";
        items << item;
    }
    return items;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void menuHasEveryItemInOrderWithItsKeys();
    void toolbarHasElevenDrawnButtonsWithTheirTooltips();
    void statusBarShowsPromptsAndLockIndicators();
    void simulatorCommandsAreNeverDisabled();
    void startsEmptyWithoutArguments();
    void startsWithTheProgramAndItsMapFile();
    void startFindsTheListingOrOpensAnEmptyOne();
    void programNamesComeWithTheElfOrFromBesideIt();
    void settingsLiveInQSettings();
    void loadCommandRemembersTheFolderAndResets();
    void loadDialogsOfferEveryProgramKind();
    void loadReplacesAndLoadAdditionalKeeps();
    void addressFieldsRefuseGarbageAndTakeNames();
    void runRefreshesTheWindowsAndStopEndsIt();
    void registerEditsDuringARunKeepItRunning();
    void runningProgramTakesAPastedLine();
    void pastedInputWaitingIsDroppedAtResetAndLoad();
    void buzzerLightsTheLcdIndicatorWhileItSounds();
    void singleStepAndSlowMotion();
    void resetFromMenuAndToolbar();
    void saveAndRecallState();
    void breakpointsAndWatchpoints();
    void setupAndInfoDialogsRunModally();
    void callSubroutineKeepsItsAddressAndNeverBlocks();
    void toolWindowsAreMadeOnceAndMaximizedStaysAlone();
    void deviceWindowsAreMadeOnceAndMaximizedStaysAlone();
    void listingRoundTripsRawBytes();
    void listingRoundTripsItsLineEnds();
    void failedSaveSaysSoAndKeepsTheText();
    void editedListingIsOfferedForSaving();
    void editCommandsFollowWhatTheyCanDo();
    void recentFilesKeepSixNewestFirst();
    void printWritesTheListing();
    void barsToggleFromTheViewMenu();
    void frameGoesAwayDuringATracedRun();
    void stepBackAndReverseRunGoBackOverTheRun();
};

void MainFrameTest::menuHasEveryItemInOrderWithItsKeys() {
    Rig rig;
    const QList<QAction*> menus = rig.frame->menuBar()->actions();
    QStringList titles;
    for (QAction* menu : menus) titles << menu->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "Run", "&Build", "&Debug", "Breakpoints", "Watchpoints",
                                  "Setup", "Info"}));

    const QList<QStringList> expected = {
        // The EEPROM's submenu is the EVB's: grey under the teaching board.
        {"Load S19 File#32776", "Load Additional...#32810", "Symbols...#32811", "EEPROM#0 (grey)", "-",
         "New Source|Ctrl+Shift+N#32870", "Open Source...|Ctrl+Shift+O#32871", "Recent Sources#0 (grey)", "-",
         "&New|Ctrl+N#57600", "&Open...|Ctrl+O#57601", "&Save|Ctrl+S#57603", "Save &As...#57604", "-",
         "&Print...|Ctrl+P#57607", "-", "Recent File#57616 (grey)", "-", "E&xit#57665"},
        {"&Undo|Ctrl+Z,Alt+Backspace#57643 (grey)", "-", "Cu&t|Ctrl+X,Shift+Del#57635 (grey)",
         "&Copy|Ctrl+C,Ctrl+Ins#57634 (grey)", "&Paste|Ctrl+V,Shift+Ins#57637", "-", "&Find...|Ctrl+F#32874",
         "Find &Next|F3#32875", "Find &Previous|Shift+F3#32876"},
        {"Registers#32771", "Trace#32773", "Memory#32774", "SCI Console#32775", "Keypad#32803", "LCD#32804",
         "Ports#32807", "A/D Inputs#32808", "-", "&Toolbar#59392", "&Status Bar#59393"},
        {"Single step#32778", "Slow Motion#32779", "Run#32780", "Reset#32797", "-", "Step Back|Ctrl+Shift+F11#32812",
         "Reverse Run|Ctrl+Shift+F5#32813"},
        {"&Assemble|F7#32872", "-", "Problems#32873"},
        // The IDE's keys beside the classic menus; Continue, Stop and Step
        // Into are the classic Run, Stop and Single step.
        {"&Continue|F5#32780", "Sto&p|Shift+F5#32781", "-", "Step &Into|F11#32778", "Step &Over|F10#32830",
         "Step O&ut|Shift+F11#32831", "Run to &Cursor|Ctrl+F10#32832", "-", "Toggle &Breakpoint|F9#32833", "-",
         "Disassembly#32834", "Memory View#32835", "Stack#32836", "Breakpoints#0", "Watch#0", "Output#0"},
        {"Set#32785", "Clear#32786", "Clear all#32787"},
        {"Set#32788", "Clear#32789", "Clear all#32790"},
        {"Hardware#32802", "Protections#32805"},
        {"About#57664", "Copyright#32806"},
    };
    QGuiApplication::clipboard()->setText("something to paste");
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(MenuItems(*rig.frame, menus[i]->menu()), expected[i]);
}

void MainFrameTest::toolbarHasElevenDrawnButtonsWithTheirTooltips() {
    Rig rig;
    QStringList buttons;
    QList<QImage> images;
    for (QAction* action : rig.frame->toolBar()->actions()) {
        if (action->isSeparator()) {
            buttons << "-";
            continue;
        }
        buttons << action->toolTip() + "/" + action->statusTip();
        images << action->icon().pixmap(QSize(16, 15)).toImage();
    }
    QCOMPARE(buttons,
             QStringList({"Load S19/Load Program Image into Memory", "-", "Save State/Save Memory And CPU State",
                          "Recall State/Recall Memory an CPU State", "-", "Reset/Power On Reset", "-",
                          "Run/Execute HC11 Program", "Stop/Stop HC11 Program", "Step/Execute Single Step",
                          "Slow/Execute Slowly", "Step Back/Undo the last instruction executed",
                          "Reverse Run/Go back to where a breakpoint or watchpoint would have stopped the program", "-",
                          "Call /Call Subroutine"}));
    // Pictures, not filled squares or blanks: each leaves part of its button
    // clear and covers part of it, and no two are alike.
    QStringList named = buttons.filter("/");
    for (int i = 0; i < images.size(); ++i) {
        int clear = 0;
        for (int y = 0; y < images[i].height(); ++y) {
            for (int x = 0; x < images[i].width(); ++x) clear += qAlpha(images[i].pixel(x, y)) == 0;
        }
        const int pixels = images[i].width() * images[i].height();
        QVERIFY2(clear > pixels / 10 && clear < pixels * 9 / 10, qPrintable(named[i]));
        for (int j = 0; j < i; ++j) QVERIFY2(images[i] != images[j], qPrintable(named[i] + " / " + named[j]));
    }
}

void MainFrameTest::statusBarShowsPromptsAndLockIndicators() {
    Rig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QStatusBar* bar = rig.frame->statusBar();

    // Fly-by help: the prompt of the button under the mouse.
    QWidget* run = rig.frame->toolBar()->widgetForAction(rig.frame->commandAction(kCmdRun));
    QTest::mouseMove(run);
    QTRY_COMPARE(bar->currentMessage(), QString("Execute HC11 Program"));
    QCOMPARE(run->toolTip(), QString("Run"));
    // ... with room to be seen: the debugging status beside it takes no more
    // than its own text.
    const QLabel* debugStatus = rig.frame->debugSession()->statusField();
    QVERIFY(debugStatus->isVisible());
    QVERIFY(debugStatus->x() > bar->fontMetrics().horizontalAdvance("Execute HC11 Program"));

    for (auto which : {CMainFrame::kIndicatorCaps, CMainFrame::kIndicatorNum, CMainFrame::kIndicatorScroll}) {
        QVERIFY(rig.frame->indicator(which)->isVisible());
        QCOMPARE(rig.frame->indicator(which)->text(), QString());
    }
    struct Case {
        Qt::Key key;
        CMainFrame::Indicator indicator;
        const char* text;
    };
    for (const Case& c : {Case{Qt::Key_CapsLock, CMainFrame::kIndicatorCaps, "CAP"},
                          Case{Qt::Key_NumLock, CMainFrame::kIndicatorNum, "NUM"},
                          Case{Qt::Key_ScrollLock, CMainFrame::kIndicatorScroll, "SCRL"}}) {
        QTest::keyClick(rig.frame->windowHandle(), c.key);
        QCOMPARE(rig.frame->indicator(c.indicator)->text(), QString(c.text));
        QTest::keyClick(rig.frame->windowHandle(), Qt::Key_A);  // other keys leave it alone
        QCOMPARE(rig.frame->indicator(c.indicator)->text(), QString(c.text));
        QTest::keyClick(rig.frame->windowHandle(), c.key);
        QCOMPARE(rig.frame->indicator(c.indicator)->text(), QString());
    }
}

void MainFrameTest::simulatorCommandsAreNeverDisabled() {
    Rig rig;
    rig.Load(Program("engine_loop"));
    const int commands[] = {kCmdViewRegisters,
                            kCmdViewTrace,
                            kCmdViewMemory,
                            kCmdViewSciConsole,
                            kCmdLoadS19,
                            kCmdSingleStep,
                            kCmdSlowMotion,
                            kCmdRun,
                            kCmdStop,
                            kCmdBreakpointSet,
                            kCmdBreakpointClear,
                            kCmdBreakpointClearAll,
                            kCmdWatchpointSet,
                            kCmdWatchpointClear,
                            kCmdWatchpointClearAll,
                            kCmdSaveState,
                            kCmdRecallState,
                            kCmdCallSubroutine,
                            kCmdReset,
                            kCmdPowerOnReset,
                            kCmdSetupHardware,
                            kCmdViewKeypad,
                            kCmdViewLcd,
                            kCmdSetupProtections,
                            kCmdCopyright};
    for (bool running : {false, true}) {
        if (running) rig.StartRun();
        for (int number : commands) {
            QVERIFY2(rig.frame->commandAction(number), qPrintable(QString::number(number)));
            QVERIFY2(rig.frame->commandAction(number)->isEnabled(), qPrintable(QString::number(number)));
        }
    }
    rig.frame->OnCommand(kCmdStop);
    QVERIFY(rig.WaitForIdle());
}

void MainFrameTest::startsEmptyWithoutArguments() {
    Rig rig;
    QVERIFY(rig.frame->ProcessShellCommand(""));
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString());
    QCOMPARE(rig.frame->windowTitle(), QString("Untitled - Zentrel"));
    const CpuState cpu = rig.Cpu();
    QCOMPARE(cpu.PC, uint16_t(0x8000));
    QCOMPARE(cpu.SP, uint16_t(0x7fff));
    QCOMPARE(rig.Attribute(0x8000) & ATTR_CODE, 0);
    // The settings were read with write-back; the Load folder only comes with
    // the first load.
    QCOMPARE(rig.store.Find(kSettingsSection, kKeyRam).value_or(""), std::string("00ff"));
    QCOMPARE(rig.store.Find(kSettingsSection, kKeyEClock).value_or(""), std::string("0"));
    QVERIFY(!rig.store.Find(kSettingsSection, kKeyDefaultS19Dir));
    // The six dump windows exist, hidden and free; timer 3 ticks.
    for (int i = 0; i < MemoryWindowPool::kWindowCount; ++i) {
        QVERIFY(rig.frame->memoryPool()->window(i)->isHidden());
        QVERIFY(rig.frame->memoryPool()->window(i)->IsFree());
    }
    QVERIFY(rig.boxes.boxes.empty());
}

void MainFrameTest::startsWithTheProgramAndItsMapFile() {
    QTemporaryDir dir;
    const QByteArray map = "8000 start: lds #0x7fff\r\n";
    WriteFile(dir.filePath("PROG.S19"), ReadFile(Program("engine_loop")));
    WriteFile(dir.filePath("PROG.MAP"), map);
    WriteFile(dir.filePath("lower.s19"), ReadFile(Program("engine_loop")));

    const CommandLineFiles upper = ParseCommandLineFile(dir.filePath("PROG.S19").toStdString());
    {
        // A power-on PC the program's vector would overrule, were there a reset.
        MemorySettingsStore store;
        store.WriteProfileString(kSettingsSection, kKeyDefaultPc, "8003");
        RecordingBoxes boxes;
        CMainFrame frame(store, &boxes, upper.s19Path);
        QVERIFY(frame.ProcessShellCommand(upper.document));
        QCOMPARE(frame.listingView()->toPlainText(), QString("8000 start: lds #0x7fff\n"));
        QCOMPARE(frame.windowTitle(), QString("PROG.MAP - Zentrel"));
        MachineGuard guard(frame.engine());
        QVERIFY(frame.machine().memory.attributes[0x8000] & ATTR_CODE);
        QCOMPARE(frame.machine().cpu.PC, uint16_t(0x8003));
        QVERIFY(!store.Find(kSettingsSection, kKeyDefaultS19Dir));
        QVERIFY(boxes.boxes.empty());
    }
    // Lower case, as the GNU tools write it, names a program all the same.
    const CommandLineFiles lower = ParseCommandLineFile(dir.filePath("lower.s19").toStdString());
    QCOMPARE(QString::fromStdString(lower.s19Path), dir.filePath("lower.s19"));
    Rig rig(lower.s19Path);
    QVERIFY(rig.frame->ProcessShellCommand(lower));
    QVERIFY(rig.Attribute(0x8000) & ATTR_CODE);
    QCOMPARE(rig.frame->document()->PathName(), QString());
    QCOMPARE(rig.frame->statusBar()->currentMessage(), QString("No listing found for lower.s19"));
    QVERIFY(!rig.frame->loadedProgram().debugInfo());
    // Shown, the message is not drawn over the idle text.
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    for (QLabel* label : rig.frame->statusBar()->findChildren<QLabel*>()) {
        if (label->text() == "Ready") QVERIFY(!label->isVisible());
    }
}

// Started with an ELF program, the frame has its names and lines; started
// with an S-record file whose ELF lies beside it, it takes that file's names
// and says so; the Symbols command gives an S-record program names by hand.
void MainFrameTest::programNamesComeWithTheElfOrFromBesideIt() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("named.elf"), ReadFile(QString(ZENTREL_TEST_PROGRAM_DIR) + "/named.elf"));
    WriteFile(dir.filePath("named.s19"), ReadFile(Program("named")));
    WriteFile(dir.filePath("alone.S19"), ReadFile(Program("named")));
    WriteFile(dir.filePath("named.lst"), "listing");
    const struct {
        const char* start;
        bool names;
        const char* message;
    } cases[] = {
        {"named.elf", true, ""},
        {"named.s19", true, "Names from named.elf"},
        {"alone.S19", false, "No listing found for alone.S19"},
    };
    for (const auto& c : cases) {
        const CommandLineFiles files = ParseCommandLineFile(dir.filePath(c.start).toStdString());
        Rig rig(files.s19Path);
        QVERIFY2(rig.frame->ProcessShellCommand(files), c.start);
        QVERIFY2(rig.boxes.boxes.empty(), c.start);
        QCOMPARE(rig.Attribute(0x8008) & ATTR_CODE, int(ATTR_CODE));
        QCOMPARE(rig.frame->statusBar()->currentMessage(), QString(c.message));
        const DebugInfo* info = rig.frame->loadedProgram().debugInfo();
        QCOMPARE(info != nullptr, c.names);
        if (info) {
            QCOMPARE(info->AddressOf("loop"), std::optional<uint32_t>(0x8008));
            QCOMPARE(rig.frame->loadedProgram().namesFile(), dir.filePath("named.elf"));
        }
    }

    // A Motorola-syntax source is assembled as it loads, with its names, and
    // opens as a source to write in, its listing the document.
    WriteFile(dir.filePath("lab.asm"),
              " ORG $8000\n LDS #$7FFF\n LDAA #1\n LDAB #2\n NOP\nloop BRA loop\n END $8000\n");
    {
        const CommandLineFiles files = ParseCommandLineFile(dir.filePath("lab.asm").toStdString());
        Rig rig(files.s19Path);
        QVERIFY(rig.frame->ProcessShellCommand(files));
        QVERIFY(rig.boxes.boxes.empty());
        QCOMPARE(rig.Attribute(0x8008) & ATTR_CODE, int(ATTR_CODE));
        const DebugInfo* info = rig.frame->loadedProgram().debugInfo();
        QVERIFY(info != nullptr);
        QCOMPARE(info->AddressOf("loop"), std::optional<uint32_t>(0x8008));
        SourceEditor* source = rig.frame->sourceView()->frontSource();
        QVERIFY(source != nullptr && source->editable());
        QCOMPARE(source->path(), dir.filePath("lab.asm"));
        QCOMPARE(rig.frame->sourceView()->FileOf(source), std::optional<uint32_t>(0));
        QCOMPARE(rig.frame->document()->Title(), QString("lab.lst"));
        QVERIFY(rig.frame->listingView()->toPlainText().contains("loop"));
    }

    // Symbols... for the program on its own; a file that is no ELF is
    // refused with a box and the names there are stay.
    Rig rig;
    rig.Load(dir.filePath("alone.S19"));
    QVERIFY(!rig.frame->loadedProgram().debugInfo());
    QSignalSpy changed(&rig.frame->loadedProgram(), &LoadedProgram::Changed);
    rig.symbolsAnswers = {dir.filePath("named.elf"), dir.filePath("named.lst")};
    rig.frame->OnCommand(kCmdLoadSymbols);
    QVERIFY(rig.frame->loadedProgram().debugInfo());
    QCOMPARE(rig.frame->statusBar()->currentMessage(), QString("Names from named.elf"));
    QCOMPARE(changed.count(), 1);
    rig.frame->OnCommand(kCmdLoadSymbols);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0].caption, std::string("Error loading Symbols"));
    QVERIFY(rig.boxes.boxes[0].text.find("named.lst") != std::string::npos);
    QCOMPARE(rig.frame->loadedProgram().namesFile(), dir.filePath("named.elf"));
    // The names reach the address prompts.
    rig.addressAnswers = {0x8000};
    rig.frame->OnCommand(kCmdBreakpointSet);
    QCOMPARE(rig.addressNames.back(), rig.frame->loadedProgram().debugInfo());
}

void MainFrameTest::startFindsTheListingOrOpensAnEmptyOne() {
    // Which of the listing names lie beside the program, and which one opens.
    const struct {
        const char* name;
        QStringList present;
        const char* opened;  // nullptr: an empty unnamed listing
    } cases[] = {
        {"map first", {"PROG.MAP", "PROG.lst", "PROG.LST"}, "PROG.MAP"},
        {"lower lst before upper", {"PROG.lst", "PROG.LST"}, "PROG.lst"},
        {"upper LST alone", {"PROG.LST"}, "PROG.LST"},
        {"other base names do not count", {"OTHER.MAP", "PROG.S19.lst", "prog.lst"}, nullptr},
        {"none", {}, nullptr},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        WriteFile(dir.filePath("PROG.S19"), ReadFile(Program("engine_loop")));
        for (const QString& name : c.present) WriteFile(dir.filePath(name), ("listing " + name).toLatin1());
        Rig rig(dir.filePath("PROG.S19").toStdString());
        QVERIFY2(rig.frame->ProcessShellCommand(ParseCommandLineFile(dir.filePath("PROG.S19").toStdString())), c.name);
        QVERIFY2(rig.Attribute(0x8000) & ATTR_CODE, c.name);
        QVERIFY2(rig.boxes.boxes.empty(), c.name);
        const QString message = rig.frame->statusBar()->currentMessage();
        if (c.opened) {
            QCOMPARE(QFileInfo(rig.frame->document()->PathName()).fileName(), QString(c.opened));
            QCOMPARE(rig.frame->listingView()->toPlainText(), "listing " + QString(c.opened));
            QVERIFY2(message.isEmpty(), c.name);
        } else {
            QCOMPARE(rig.frame->document()->PathName(), QString());
            QCOMPARE(rig.frame->listingView()->toPlainText(), QString());
            QCOMPARE(rig.frame->windowTitle(), QString("Untitled - Zentrel"));
            QCOMPARE(message, QString("No listing found for PROG.S19"));
        }
    }

    // A listing that is there but cannot be read is reported, and the next
    // name is tried; the program still starts.
    QTemporaryDir dir;
    WriteFile(dir.filePath("PROG.S19"), ReadFile(Program("engine_loop")));
    QVERIFY(QDir(dir.path()).mkdir("PROG.MAP"));  // a folder: no file to open
    WriteFile(dir.filePath("PROG.LST"), "upper");
    QFile unreadable(dir.filePath("PROG.lst"));
    WriteFile(unreadable.fileName(), "lower");
    QVERIFY(unreadable.setPermissions(QFileDevice::WriteOwner));
    const bool rootReadsAnyway = unreadable.open(QIODevice::ReadOnly);
    unreadable.close();
    Rig rig(dir.filePath("PROG.S19").toStdString());
    QVERIFY(rig.frame->ProcessShellCommand(ParseCommandLineFile(dir.filePath("PROG.S19").toStdString())));
    if (rootReadsAnyway) {
        QCOMPARE(rig.frame->listingView()->toPlainText(), QString("lower"));
    } else {
        QCOMPARE(rig.frame->listingView()->toPlainText(), QString("upper"));
        QCOMPARE(rig.boxes.boxes.size(), size_t(1));
        QVERIFY(rig.boxes.boxes[0].text.find("PROG.lst") != std::string::npos);
    }

    // A program refused by the memory map reports itself, and the frame opens.
    MemorySettingsStore store;
    store.WriteProfileString(kSettingsSection, kKeyRom, "0000");
    RecordingBoxes boxes;
    CMainFrame frame(store, &boxes, Program("engine_loop").toStdString());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0], (MessageBoxText{"Address: 0x8000 (line 2)", "Error loading Code", BoxIcon::Error}));
}

void MainFrameTest::settingsLiveInQSettings() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        QtSettingsStore store;
        RecordingBoxes boxes;
        CMainFrame frame(store, &boxes);
        QCOMPARE(store.GetProfileString(kSettingsSection, kKeyRtiRate, "x"), std::string("20000"));
        QCOMPARE(store.GetProfileString(kSettingsSection, "NoSuchKey", "fallback"), std::string("fallback"));
        // Texts come back exactly: padded numbers, folders with a comma.
        store.WriteProfileString(kSettingsSection, kKeyCopRate, "   0");
        store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, "/tmp/a,b c/");
    }
    QSettings settings(QDir(dir.path()).filePath("M68HC11/Zentrel.conf"), QSettings::IniFormat);
    QCOMPARE(settings.value("Settings/RAM").toString(), QString("00ff"));
    QCOMPARE(settings.value("Settings/INTsource").toString(), QString("0"));
    QtSettingsStore again;
    QCOMPARE(again.GetProfileString(kSettingsSection, kKeyCopRate, ""), std::string("   0"));
    QCOMPARE(again.GetProfileString(kSettingsSection, kKeyDefaultS19Dir, ""), std::string("/tmp/a,b c/"));
}

void MainFrameTest::loadCommandRemembersTheFolderAndResets() {
    Rig rig;
    rig.store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, "/somewhere/");
    // Cancelled: nothing loaded, nothing remembered.
    rig.frame->OnCommand(kCmdLoadS19);
    QCOMPARE(rig.s19Folders.back(), QString("/somewhere/"));
    QCOMPARE(rig.Attribute(0x8000) & ATTR_CODE, 0);

    rig.Load(Program("engine_loop"));
    QCOMPARE(QString::fromStdString(ReadDefaultS19Dir(rig.store)), QString(ZENTREL_TEST_PROGRAM_DIR) + '/');
    QVERIFY(rig.Attribute(0x8000) & ATTR_CODE);
    // The reset took the loaded vector: SP 0 marks it.
    QCOMPARE(rig.Cpu().PC, uint16_t(0x8000));
    QCOMPARE(rig.Cpu().SP, uint16_t(0x0000));

    // A missing or damaged file is reported, and the machine stays as it
    // was: no reset, the recording of its steps kept.
    rig.frame->OnCommand(kCmdSingleStep);
    {
        MachineGuard guard(rig.frame->engine());
        QCOMPARE(rig.frame->engine().StepsBack(), uint64_t(1));
    }
    const uint16_t pc = rig.Cpu().PC;
    const QString missing = QDir::temp().filePath("no-such-program.s19");
    rig.Load(missing);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0],
             (MessageBoxText{"File " + missing.toStdString() + " not found", "Error loading Code", BoxIcon::Error}));
    QVERIFY(rig.frame->statusBar()->currentMessage().startsWith(missing + " was not loaded"));
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.s19");
    WriteFile(damaged, "S1138000CC0000X0\nS9030000FC\n");
    rig.Load(damaged);
    QCOMPARE(rig.boxes.boxes.size(), size_t(2));
    QCOMPARE(rig.Cpu().PC, pc);
    QVERIFY(rig.Attribute(0x8000) & ATTR_CODE);
    MachineGuard guard(rig.frame->engine());
    QCOMPARE(rig.frame->engine().StepsBack(), uint64_t(1));
}

// The real file dialogs of Load, Load Additional and Symbols: which files
// they offer, and where they open.
void MainFrameTest::loadDialogsOfferEveryProgramKind() {
    MemorySettingsStore store;
    store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, QDir::tempPath().toStdString());
    RecordingBoxes boxes;
    CMainFrame frame(store, &boxes);
    const struct {
        int command;
        QStringList filters;
    } cases[] = {
        {kCmdLoadS19, {"Microprocessor Programs (*.s19 *.S19 *.srec *.elf *.asm *.a11)", "All files (*)"}},
        {kCmdLoadAdditional, {"Microprocessor Programs (*.s19 *.S19 *.srec *.elf *.asm *.a11)", "All files (*)"}},
        {kCmdLoadSymbols, {"ELF Programs (*.elf *.ELF)", "All files (*)"}},
    };
    for (const auto& c : cases) {
        QStringList seen;
        QString folder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = dialog->nameFilters();
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        frame.OnCommand(c.command);
        QCOMPARE(seen, c.filters);
        QCOMPARE(folder, QDir(QDir::tempPath()).absolutePath());
    }
    QVERIFY(boxes.boxes.empty());
}

// Load replaces: the first program's bytes go back to their power-on state
// before the second's are placed, so the one-instruction second program runs
// off its end into no code, not into the first one's LDAB and STOP; Load
// Additional keeps the first and runs on into it. Breakpoints stay either
// way, and a file that places nothing leaves the program there is.
void MainFrameTest::loadReplacesAndLoadAdditionalKeeps() {
    const struct {
        const char* name;
        int command;
        uint8_t attributeAfter;  // of $8002, the first program's LDAB
        uint8_t b;
        const char* box;
    } cases[] = {
        {"replace", kCmdLoadS19, ATTR_ROM, 0x00, "Execution Error"},
        {"additional", kCmdLoadAdditional, ATTR_ROM | ATTR_CODE | ATTR_INIT, 0x33, "Breakpoint"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Load(Program("load_first"));
        rig.Load(QDir::temp().filePath("no-such-program.s19"), c.command);
        QCOMPARE(rig.Attribute(0x8002), uint8_t(ATTR_ROM | ATTR_CODE | ATTR_INIT));
        rig.addressAnswers = {0x8004};
        rig.frame->OnCommand(kCmdBreakpointSet);
        rig.boxes.boxes.clear();

        rig.Load(Program("load_second"), c.command);
        QVERIFY2(rig.boxes.boxes.empty(), c.name);
        QCOMPARE(rig.Attribute(0x8002), c.attributeAfter);
        QCOMPARE(rig.Attribute(0x8004) & ATTR_BREAK, int(ATTR_BREAK));
        QVERIFY(rig.frame->loadedProgram().namesFile().endsWith("load_second.elf"));
        QCOMPARE(rig.Cpu().PC, uint16_t(0x8000));

        rig.frame->OnCommand(kCmdRun);
        QVERIFY(rig.WaitForIdle());
        QCOMPARE(rig.Cpu().GetA(), uint8_t(0x11));
        QCOMPARE(rig.Cpu().GetB(), c.b);
        QCOMPARE(rig.boxes.boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(rig.boxes.boxes[0].caption), QString(c.box));
    }
}

// The four address prompts, typed into as a user would: text that names no
// address is refused with a box quoting it, and the breakpoints, the
// watchpoints, the call and the memory windows stay as they were; with the
// program's names (from the ELF beside its S19) a name is taken.
void MainFrameTest::addressFieldsRefuseGarbageAndTakeNames() {
    const int commands[] = {kCmdBreakpointSet, kCmdWatchpointSet, kCmdCallSubroutine, kCmdViewMemory};
    for (const char* program : {"engine_loop", "named"}) {
        Rig rig;
        rig.Load(Program(program));
        {
            MachineGuard guard(rig.frame->engine());
            rig.frame->machine().cpu.SP = 0x7fff;
        }
        const CpuState before = rig.Cpu();
        for (int command : commands) {
            rig.boxes.boxes.clear();
            rig.addressTexts = {"8O00"};
            rig.frame->OnCommand(command);
            QCOMPARE(rig.boxes.boxes.size(), size_t(1));
            QVERIFY2(rig.boxes.boxes[0].text.find("'8O00'") != std::string::npos, rig.boxes.boxes[0].text.c_str());
            QCOMPARE(rig.boxes.boxes[0].caption, std::string("Error"));
        }
        MachineGuard guard(rig.frame->engine());
        QVERIFY(rig.frame->debugger().points().List(PointKind::Breakpoint).empty());
        QVERIFY(rig.frame->debugger().points().List(PointKind::Watchpoint).empty());
        QCOMPARE(rig.frame->machine().cpu.PC, before.PC);
        QCOMPARE(rig.frame->machine().cpu.SP, before.SP);
        QCOMPARE(rig.frame->lastCallAddress(), 0);
        QVERIFY(rig.frame->memoryPool()->window(0)->IsFree());
    }

    Rig rig;
    rig.Load(Program("named"));
    {
        MachineGuard guard(rig.frame->engine());
        rig.frame->machine().cpu.SP = 0x7fff;
    }
    rig.boxes.boxes.clear();
    rig.addressTexts = {"loop", "total", "delay", "beef+2"};
    for (int command : commands) rig.frame->OnCommand(command);
    QVERIFY(rig.WaitForIdle());
    QVERIFY(rig.boxes.boxes.empty());
    QCOMPARE(rig.Attribute(0x8008) & ATTR_BREAK, int(ATTR_BREAK));
    QCOMPARE(rig.Attribute(0x2000) & ATTR_WATCH, int(ATTR_WATCH));
    QCOMPARE(rig.frame->lastCallAddress(), 0x8025);
    QCOMPARE(rig.Cpu().PC, uint16_t(0x8000));
    QCOMPARE(rig.frame->memoryPool()->window(0)->startAddress(), 0x8020);
    // A source line sets the breakpoint where its statement begins.
    rig.addressTexts = {"named.s:9"};
    rig.frame->OnCommand(kCmdBreakpointSet);
    QCOMPARE(rig.Attribute(0x8003) & ATTR_BREAK, int(ATTR_BREAK));
}

void MainFrameTest::runRefreshesTheWindowsAndStopEndsIt() {
    Rig rig;
    rig.Load(Program("engine_loop"));
    rig.frame->OnCommand(kCmdViewRegisters);
    rig.addressAnswers.push_back(0x2000);
    rig.frame->OnCommand(kCmdViewMemory);
    QLabel* ticks = rig.frame->registerWindow()->ticksText();
    CMemoryDlg* dump = rig.frame->memoryPool()->window(0);

    QSignalSpy refreshes(rig.frame.get(), &CMainFrame::WindowsRefreshed);
    rig.frame->OnCommand(kCmdRun);
    QVERIFY(rig.frame->engine().IsRunning());
    QVERIFY(rig.frame->IsTimerActive(EngineTimer::Refresh));
    // The windows follow the run every 100 ms while the frame stays live.
    std::set<QString> tickTexts;
    std::set<std::string> dumps;
    QVERIFY(QTest::qWaitFor(
        [&] {
            tickTexts.insert(ticks->text());
            dumps.insert(dump->dumpText());
            return tickTexts.size() >= 3 && dumps.size() >= 2;
        },
        10000));
    QVERIFY(refreshes.count() >= 2);

    rig.frame->OnCommand(kCmdRun);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0], AlreadyRunningBox());

    rig.frame->OnCommand(kCmdStop);
    QVERIFY(!rig.frame->IsTimerActive(EngineTimer::Refresh));
    QVERIFY(rig.WaitForIdle());
    // The end of the run refreshed the windows once more: they show the
    // machine as it stopped, and no report was due.
    const CpuState cpu = rig.Cpu();
    QCOMPARE(ticks->text(), QString::number(int32_t(cpu.EClockTicks)));
    QCOMPARE(rig.frame->registerWindow()->registerField(CRegisterDlg::kRegPC)->text(),
             QString::asprintf("%04x", cpu.PC));
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
}

// A user typing into the register window while the program runs: nothing
// reaches the CPU before Enter, the refreshes leave the typing alone, and
// the value lands between two instructions without stopping the run.
void MainFrameTest::registerEditsDuringARunKeepItRunning() {
    Rig rig;
    rig.Load(Program("engine_loop"));  // never touches X or Y
    rig.frame->OnCommand(kCmdViewRegisters);
    CRegisterDlg* registers = rig.frame->registerWindow();
    QVERIFY(QTest::qWaitForWindowActive(registers));
    QLineEdit* y = registers->registerField(CRegisterDlg::kRegY);
    QLineEdit* pc = registers->registerField(CRegisterDlg::kRegPC);
    rig.StartRun();

    y->setFocus();
    QTest::keyClick(y, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(y, "12");
    QSignalSpy refreshes(rig.frame.get(), &CMainFrame::WindowsRefreshed);
    QVERIFY(QTest::qWaitFor([&] { return refreshes.count() >= 3; }, 10000));
    QCOMPARE(y->text(), QStringLiteral("12"));
    QCOMPARE(rig.Cpu().GetY(), uint16_t(0));
    QTest::keyClicks(y, "34");
    QTest::keyClick(y, Qt::Key_Return);
    QCOMPARE(rig.Cpu().GetY(), uint16_t(0x1234));

    // A half-typed PC would send the program where no code is; a refused
    // one leaves it where it runs.
    pc->setFocus();
    QTest::keyClick(pc, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pc, "8g");
    registers->registerField(CRegisterDlg::kRegX)->setFocus();
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0], IllegalValueBox("8g"));
    const uint32_t ticks = rig.Cpu().EClockTicks;
    QVERIFY(QTest::qWaitFor([&] { return rig.Cpu().EClockTicks > ticks + 1000; }, 10000));
    QVERIFY(rig.frame->engine().IsRunning());
    QCOMPARE(rig.Cpu().GetY(), uint16_t(0x1234));

    rig.frame->OnCommand(kCmdStop);
    QVERIFY(rig.WaitForIdle());
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));  // no stop report: nothing went wrong
}

void MainFrameTest::runningProgramTakesAPastedLine() {
    Rig rig;
    rig.Load(Program("echo_sci"));
    rig.frame->OnCommand(kCmdViewSciConsole);
    CSciEdit* edit = rig.frame->sciPort().console()->edit();
    rig.StartRun();
    // Longer than anything the program could take between two refreshes.
    QString line;
    for (int i = 0; i < 200; ++i) line += QChar('a' + i % 16);  // no 'q': that ends the program
    QApplication::clipboard()->setText(line + "\n");
    edit->paste();
    QTRY_COMPARE_WITH_TIMEOUT(edit->toPlainText(), line, 10000);  // its CR echoed shows nothing
    QTRY_COMPARE(rig.frame->sciPort().console()->windowTitle(), QString("SCI Console"));
    QVERIFY(rig.frame->engine().IsRunning());
    rig.frame->OnCommand(kCmdStop);
    QVERIFY(rig.WaitForIdle());
}

void MainFrameTest::pastedInputWaitingIsDroppedAtResetAndLoad() {
    Rig rig;
    rig.Load(Program("echo_sci"));
    rig.frame->OnCommand(kCmdViewSciConsole);
    QtSciPort& port = rig.frame->sciPort();
    CSciEdit* edit = port.console()->edit();
    QApplication::clipboard()->setText("abc");
    for (int command : {kCmdReset, kCmdPowerOnReset, kCmdLoadS19}) {
        edit->paste();
        QCOMPARE(port.Waiting(), size_t(3));
        QCOMPARE(port.console()->windowTitle(), QString("SCI Console - 3 bytes waiting"));
        if (command == kCmdLoadS19) {
            rig.Load(Program("echo_sci"));
        } else {
            rig.frame->OnCommand(command);
        }
        QCOMPARE(port.Waiting(), size_t(0));
        QCOMPARE(port.console()->windowTitle(), QString("SCI Console"));
    }
    // A key typed stays for the program, as the terminal's one typed byte.
    QTest::keyClick(edit, Qt::Key_Z);
    rig.frame->OnCommand(kCmdReset);
    QCOMPARE(port.Waiting(), size_t(1));
}

// Offscreen there is no audio device: the indicator alone shows the sound,
// and nothing waits for a sound server.
void MainFrameTest::buzzerLightsTheLcdIndicatorWhileItSounds() {
    Rig rig;
    Buzzer& buzzer = rig.frame->buzzer();
    QSignalSpy changes(&buzzer, &Buzzer::SoundingChanged);
    // Sounded before the LCD window exists, the window comes up lit.
    rig.frame->sciPort().OnSciOutput(kSciBell);
    QVERIFY(buzzer.sounding());
    rig.frame->OnCommand(kCmdViewLcd);
    QLabel* indicator = rig.frame->lcdWindow()->buzzerIndicator();
    QVERIFY(!indicator->isHidden());
    QTRY_VERIFY(indicator->isHidden());
    QVERIFY(!buzzer.sounding());

    // A buzzer written to again and again stays lit throughout, and the
    // window keeps its size whether lit or not.
    const QSize size = rig.frame->lcdWindow()->size();
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 5; ++i) {
        rig.frame->sciPort().OnSciOutput(kSciBell);
        QVERIFY(!indicator->isHidden());
        QTest::qWait(Buzzer::kSoundingMs / 2);
    }
    QTRY_VERIFY(indicator->isHidden());
    QVERIFY(elapsed.elapsed() >= 5 * Buzzer::kSoundingMs / 2);
    QCOMPARE(rig.frame->lcdWindow()->size(), size);
    QCOMPARE(changes.count(), 4);  // on, off, on, off
    // The bell adds nothing to the terminal.
    QVERIFY(!rig.frame->sciPort().console() || rig.frame->sciPort().console()->edit()->toPlainText().isEmpty());
}

void MainFrameTest::singleStepAndSlowMotion() {
    Rig rig;
    rig.Load(Program("engine_loop"));
    rig.frame->OnCommand(kCmdViewRegisters);
    QLineEdit* pc = rig.frame->registerWindow()->registerField(CRegisterDlg::kRegPC);
    rig.frame->OnCommand(kCmdSingleStep);  // lds #0x7fff
    QCOMPARE(rig.Cpu().PC, uint16_t(0x8003));
    QCOMPARE(pc->text(), QString("8003"));

    rig.frame->OnCommand(kCmdSlowMotion);
    QVERIFY(rig.frame->IsTimerActive(EngineTimer::SlowMotion));
    QTRY_VERIFY_WITH_TIMEOUT(rig.Cpu().EClockTicks > 20, 10000);
    rig.frame->OnCommand(kCmdStop);
    QVERIFY(!rig.frame->IsTimerActive(EngineTimer::SlowMotion));
    const uint32_t stoppedAt = rig.Cpu().EClockTicks;
    QTest::qWait(300);
    QCOMPARE(rig.Cpu().EClockTicks, stoppedAt);
    QCOMPARE(pc->text(), QString::asprintf("%04x", rig.Cpu().PC));
    QVERIFY(rig.boxes.boxes.empty());

    // A step that ends in an error ends slow motion with its report.
    Rig failing;
    failing.Load(Program("rom_write"));
    failing.frame->OnCommand(kCmdSlowMotion);
    QTRY_VERIFY_WITH_TIMEOUT(!failing.boxes.boxes.empty(), 10000);
    QVERIFY(!failing.frame->IsTimerActive(EngineTimer::SlowMotion));
}

void MainFrameTest::resetFromMenuAndToolbar() {
    for (int command : {kCmdReset, kCmdPowerOnReset}) {
        Rig rig;
        rig.Load(Program("engine_loop"));
        rig.addressAnswers.push_back(0x2000);
        rig.frame->OnCommand(kCmdViewMemory);
        rig.frame->OnCommand(kCmdRun);
        QTRY_VERIFY(rig.frame->memoryPool()->window(0)->dumpText().substr(0, 8) != "2000  ..");
        // Reset stops the run, restarts from the vector, and the dump shows
        // RAM without values again at once.
        rig.frame->OnCommand(command);
        QVERIFY(!rig.frame->IsTimerActive(EngineTimer::Refresh));
        QVERIFY(rig.WaitForIdle());
        rig.frame->OnCommand(command);
        const CpuState cpu = rig.Cpu();
        QCOMPARE(cpu.PC, uint16_t(0x8000));
        QCOMPARE(cpu.EClockTicks, 0u);
        QCOMPARE(QString::fromStdString(rig.frame->memoryPool()->window(0)->dumpText()).left(11),
                 QString("2000  .. .."));
        QVERIFY(rig.boxes.boxes.empty());
    }
}

void MainFrameTest::saveAndRecallState() {
    QTemporaryDir dir;
    Rig rig;
    rig.Load(Program("engine_loop"));
    rig.store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, dir.path().toStdString() + "/");
    rig.frame->OnCommand(kCmdViewRegisters);
    {
        MachineGuard guard(rig.frame->engine());
        rig.frame->machine().cpu.SetA(0x5a);
        rig.frame->machine().memory.attributes[0x3000] |= ATTR_WATCH;
    }
    rig.frame->OnCommand(kCmdSaveState);
    QCOMPARE(QFileInfo(dir.filePath(kSnapshotFileName)).size(), qint64(kSnapshotSize));

    {
        MachineGuard guard(rig.frame->engine());
        rig.frame->machine().cpu.SetA(0x00);
        rig.frame->machine().memory.attributes[0x3000] &= uint8_t(~ATTR_WATCH);
    }
    // Recalled during a run: the machine is taken between two instructions.
    rig.StartRun();
    rig.frame->OnCommand(kCmdRecallState);
    rig.frame->OnCommand(kCmdStop);
    QVERIFY(rig.WaitForIdle());
    QVERIFY(rig.Attribute(0x3000) & ATTR_WATCH);
    QVERIFY(rig.boxes.boxes.empty());

    rig.frame->OnCommand(kCmdRecallState);
    QCOMPARE(rig.Cpu().GetA(), uint8_t(0x5a));
    QCOMPARE(rig.frame->registerWindow()->registerField(CRegisterDlg::kRegA)->text(), QString("5a"));

    QTemporaryDir empty;
    rig.store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, empty.path().toStdString() + "/");
    rig.frame->OnCommand(kCmdRecallState);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0], (MessageBoxText{"HC11 State", "Error loading", BoxIcon::Error}));
    QCOMPARE(rig.Cpu().GetA(), uint8_t(0x5a));
}

void MainFrameTest::breakpointsAndWatchpoints() {
    Rig rig;
    rig.Load(Program("engine_loop"));
    rig.addressAnswers = {0x8006, 0x8000, 0x7000};
    for (int i = 0; i < 3; ++i) rig.frame->OnCommand(kCmdBreakpointSet);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0], NoCodeBox());
    QVERIFY(rig.Attribute(0x8000) & ATTR_BREAK);
    QVERIFY(rig.Attribute(0x8006) & ATTR_BREAK);
    QCOMPARE(rig.Attribute(0x7000) & ATTR_BREAK, 0);

    // A run goes past the breakpoint it starts on and stops at the next.
    rig.frame->OnCommand(kCmdRun);
    QVERIFY(rig.WaitForIdle());
    QCOMPARE(rig.Cpu().PC, uint16_t(0x8006));
    QCOMPARE(rig.boxes.boxes.size(), size_t(2));

    rig.addressAnswers = {0x2000, 0x1000};
    for (int i = 0; i < 3; ++i) rig.frame->OnCommand(kCmdWatchpointSet);  // the third is cancelled
    QCOMPARE(rig.addressInitials, std::vector<int>(6, 0));
    QVERIFY(rig.Attribute(0x2000) & ATTR_WATCH);
    QVERIFY(rig.Attribute(0x1000) & ATTR_WATCH);

    // Clear: the list comes up with the breakpoints; its Clear takes the first.
    QStringList listed;
    rig.onModal = [&](QDialog& dialog) {
        auto* points = qobject_cast<CPointListDlg*>(&dialog);
        QVERIFY(points);
        for (int i = 0; i < points->list()->count(); ++i) listed << points->list()->item(i)->text();
        points->clearButton()->click();
    };
    rig.frame->OnCommand(kCmdBreakpointClear);
    QCOMPARE(listed, QStringList({"8000", "8006"}));
    QCOMPARE(rig.Attribute(0x8000) & ATTR_BREAK, 0);
    QVERIFY(rig.Attribute(0x8006) & ATTR_BREAK);
    rig.onModal = {};

    // Each Clear all takes its own kind only.
    rig.frame->OnCommand(kCmdBreakpointClearAll);
    QCOMPARE(rig.Attribute(0x8006) & ATTR_BREAK, 0);
    QVERIFY(rig.Attribute(0x1000) & ATTR_WATCH);
    rig.frame->OnCommand(kCmdWatchpointClear);
    rig.frame->OnCommand(kCmdWatchpointClearAll);
    QCOMPARE(rig.Attribute(0x1000) & ATTR_WATCH, 0);
    QCOMPARE(rig.Attribute(0x2000) & ATTR_WATCH, 0);
    QCOMPARE(rig.modalClasses, std::vector<QString>({"CPointListDlg", "CPointListDlg"}));
    QCOMPARE(rig.boxes.boxes.size(), size_t(2));
}

void MainFrameTest::setupAndInfoDialogsRunModally() {
    Rig rig;
    std::vector<QString> titles;
    std::vector<bool> parented;
    rig.onModal = [&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        parented.push_back(dialog.parentWidget() == rig.frame.get());
    };
    for (int command : {kCmdSetupHardware, kCmdSetupProtections, kCmdAppAbout, kCmdCopyright}) {
        rig.frame->OnCommand(command);
    }
    QCOMPARE(rig.modalClasses, std::vector<QString>({"CHardwareDlg", "CProtectionsDlg", "CAboutDlg", "CCopyrightDlg"}));
    QCOMPARE(titles[2], QString("About Zentrel"));
    QCOMPARE(titles[3], QString("Copyright Notice"));
    // The notice stands on its own, without the frame as its parent.
    QCOMPARE(parented, std::vector<bool>({true, true, true, false}));
}

void MainFrameTest::callSubroutineKeepsItsAddressAndNeverBlocks() {
    Rig rig;
    rig.Load(Program("engine_calls"));
    rig.frame->OnCommand(kCmdSingleStep);  // lds #0x7fff: a stack in RAM
    const CpuState before = rig.Cpu();
    rig.addressAnswers = {0x8004, 0x800b};
    rig.frame->OnCommand(kCmdCallSubroutine);
    QVERIFY(rig.WaitForIdle());
    CpuState after = rig.Cpu();
    QCOMPARE(after.GetA(), uint8_t(0x55));
    QCOMPARE(after.PC, before.PC);
    QCOMPARE(after.SP, before.SP);
    QCOMPARE(rig.Attribute(0x0000) & ATTR_BREAK, 0);
    QVERIFY(rig.boxes.boxes.empty());

    // A routine that never returns runs while the frame answers; Stop ends it.
    rig.frame->OnCommand(kCmdCallSubroutine);
    QCOMPARE(rig.addressInitials, std::vector<int>({0, 0x8004}));
    QCOMPARE(rig.frame->lastCallAddress(), 0x800b);
    QTest::qWait(200);
    QVERIFY(rig.frame->engine().IsRunning());
    rig.frame->OnCommand(kCmdStop);
    QVERIFY(rig.WaitForIdle());
    QCOMPARE(rig.Cpu().PC, before.PC);
    QVERIFY(rig.boxes.boxes.empty());

    // Cancel keeps the last address and does nothing.
    rig.frame->OnCommand(kCmdCallSubroutine);
    QCOMPARE(rig.addressInitials.back(), 0x800b);
    QCOMPARE(rig.frame->lastCallAddress(), 0x800b);
    QVERIFY(!rig.frame->engine().IsRunning());
}

void MainFrameTest::toolWindowsAreMadeOnceAndMaximizedStaysAlone() {
    Rig rig;
    rig.frame->OnCommand(kCmdViewRegisters);
    CRegisterDlg* registers = rig.frame->registerWindow();
    QVERIFY(registers && registers->isVisible());
    QVERIFY(!registers->parentWidget());
    registers->close();
    QVERIFY(registers->isHidden());
    rig.frame->OnCommand(kCmdViewRegisters);
    QCOMPARE(rig.frame->registerWindow(), registers);
    QVERIFY(registers->isVisible());

    QVERIFY(!rig.frame->TraceWindowExists());
    rig.frame->OnCommand(kCmdViewTrace);
    CTraceDlg* trace = rig.frame->traceWindow();
    QVERIFY(trace && trace->isVisible());
    QVERIFY(rig.frame->engine().control().traceOn);
    rig.frame->AppendTraceText("8000\tlds #7fff\r\n");
    trace->close();
    QVERIFY(!rig.frame->engine().control().traceOn);
    rig.frame->OnCommand(kCmdViewTrace);
    QCOMPARE(rig.frame->traceWindow(), trace);
    QVERIFY(trace->isVisible());
    QCOMPARE(trace->traceText().text(), std::string("8000\tlds #7fff\r\n"));

    // Maximized windows are left as they are; tracing still comes on.
    for (QDialog* window : std::initializer_list<QDialog*>{registers, trace}) {
        window->showMaximized();
        window->close();
    }
    QVERIFY(!rig.frame->engine().control().traceOn);
    rig.frame->OnCommand(kCmdViewRegisters);
    rig.frame->OnCommand(kCmdViewTrace);
    QVERIFY(registers->isHidden());
    QVERIFY(trace->isHidden());
    QVERIFY(rig.frame->engine().control().traceOn);

    // Memory: the address asked, then the first free window of the pool.
    rig.addressAnswers = {0x00ff};
    rig.frame->OnCommand(kCmdViewMemory);
    rig.frame->OnCommand(kCmdViewMemory);  // cancelled
    CMemoryDlg* first = rig.frame->memoryPool()->window(0);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), QString("Memory[0x00FF]"));
    QVERIFY(rig.frame->memoryPool()->window(1)->IsFree());
}

void MainFrameTest::deviceWindowsAreMadeOnceAndMaximizedStaysAlone() {
    Rig rig;
    Machine& m = rig.frame->machine();
    // Until the LCD window exists the refresh draws nothing and the flag stays.
    QVERIFY(m.io.lcdDirty);
    rig.frame->OnCommand(kCmdReset);
    QVERIFY(m.io.lcdDirty);

    rig.frame->OnCommand(kCmdViewSciConsole);
    CSciDlg* console = rig.frame->sciPort().console();
    rig.frame->OnCommand(kCmdViewKeypad);
    CKeypadDlg* keypad = rig.frame->keypadWindow();
    rig.frame->OnCommand(kCmdViewLcd);
    CLcdDlg* lcd = rig.frame->lcdWindow();
    QCOMPARE(keypad->windowTitle(), QString("Keypad"));
    QVERIFY(!m.io.lcdDirty);
    QCOMPARE(lcd->panel()->panelText().size(), 220);
    console->edit()->SciAppendChar('x');
    for (QDialog* window : std::initializer_list<QDialog*>{console, keypad, lcd}) {
        QVERIFY(window->isVisible());
        QVERIFY(!window->parentWidget());
        window->close();
        QVERIFY(window->isHidden());
    }
    {
        MachineGuard guard(rig.frame->engine());
        m.memory.data[kLcdBase] = 'Z';
        m.io.lcdDirty = true;
    }
    for (int command : {kCmdViewSciConsole, kCmdViewKeypad}) rig.frame->OnCommand(command);
    QCOMPARE(rig.frame->sciPort().console(), console);
    QCOMPARE(rig.frame->keypadWindow(), keypad);
    QVERIFY(console->isVisible() && keypad->isVisible());
    QCOMPARE(console->edit()->toPlainText(), QString("x"));

    // A maximized LCD is left alone, and so is its panel.
    lcd->showMaximized();
    lcd->close();
    rig.frame->OnCommand(kCmdViewLcd);
    QVERIFY(lcd->isHidden());
    QVERIFY(m.io.lcdDirty);
    lcd->showNormal();
    lcd->close();
    rig.frame->OnCommand(kCmdViewLcd);
    QCOMPARE(rig.frame->lcdWindow(), lcd);
    QVERIFY(lcd->isVisible());
    QVERIFY(lcd->panel()->panelText().startsWith('Z'));
    QVERIFY(rig.boxes.boxes.empty());
}

void MainFrameTest::listingRoundTripsRawBytes() {
    QTemporaryDir dir;
    QByteArray bytes;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 256; ++i) bytes += char(i);
    }
    bytes += "\r\rlast line, no line end\xa0";
    WriteFile(dir.filePath("all.lst"), bytes);

    Rig rig;
    rig.openAnswers = {dir.filePath("all.lst")};
    rig.frame->OnCommand(kCmdFileOpen);
    QCOMPARE(rig.frame->windowTitle(), QString("all.lst - Zentrel"));
    QVERIFY(!rig.frame->document()->IsModified());
    rig.saveAnswers = {dir.filePath("copy.lst")};
    rig.frame->OnCommand(kCmdFileSaveAs);
    QCOMPARE(ReadFile(dir.filePath("copy.lst")), bytes);
    QCOMPARE(rig.frame->windowTitle(), QString("copy.lst - Zentrel"));

    // Typed text lands in the file as typed, with the document's line ends.
    QPlainTextEdit* view = rig.frame->listingView();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, "ldaa");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, "#$41");
    QVERIFY(rig.frame->document()->IsModified());
    rig.frame->OnCommand(kCmdFileSave);
    QCOMPARE(ReadFile(dir.filePath("copy.lst")), bytes + "ldaa\n#$41");
    QVERIFY(!rig.frame->document()->IsModified());

    // New replaces the text only: the machine and its breakpoints stay.
    rig.Load(Program("engine_loop"));
    rig.addressAnswers = {0x8000};
    rig.frame->OnCommand(kCmdBreakpointSet);
    rig.frame->OnCommand(kCmdFileNew);
    QCOMPARE(view->toPlainText(), QString());
    QCOMPARE(rig.frame->windowTitle(), QString("Untitled - Zentrel"));
    QVERIFY(rig.Attribute(0x8000) & ATTR_BREAK);
    QVERIFY(rig.Attribute(0x8000) & ATTR_CODE);
}

void MainFrameTest::listingRoundTripsItsLineEnds() {
    const QByteArray cases[] = {
        "one\r\ntwo\r\n",           // CR LF throughout
        "one\ntwo\n",               // LF throughout
        "one\r\ntwo\nthree\rfour",  // mixed
        "\r\n\r\n",                 // blank lines only
        "",
    };
    QTemporaryDir dir;
    for (const QByteArray& bytes : cases) {
        WriteFile(dir.filePath("in.lst"), bytes);
        Rig rig;
        QVERIFY(rig.frame->document()->OpenDocumentFile(dir.filePath("in.lst")));
        rig.saveAnswers = {dir.filePath("out.lst")};
        QVERIFY(rig.frame->document()->OnFileSaveAs());
        QCOMPARE(ReadFile(dir.filePath("out.lst")), bytes);
    }
    // A CR LF listing keeps CR LF for lines the user adds.
    WriteFile(dir.filePath("crlf.lst"), "a\r\n");
    Rig rig;
    QVERIFY(rig.frame->document()->OpenDocumentFile(dir.filePath("crlf.lst")));
    rig.frame->listingView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(rig.frame->listingView(), "b");
    QTest::keyClick(rig.frame->listingView(), Qt::Key_Return);
    QVERIFY(rig.frame->document()->OnFileSave());
    QCOMPARE(ReadFile(dir.filePath("crlf.lst")), QByteArray("a\r\nb\r\n"));
}

void MainFrameTest::failedSaveSaysSoAndKeepsTheText() {
    QTemporaryDir dir;
    Rig rig;
    QTest::keyClicks(rig.frame->listingView(), "keep me");
    rig.saveAnswers = {dir.filePath("no-such-folder/x.lst")};
    rig.frame->OnCommand(kCmdFileSave);
    QCOMPARE(rig.saveSuggestions, std::vector<QString>({"Untitled.lst"}));
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(rig.boxes.boxes[0].caption, std::string("Zentrel"));
    QCOMPARE(rig.boxes.boxes[0].icon, BoxIcon::Error);
    QVERIFY(rig.boxes.boxes[0].text.find("x.lst") != std::string::npos);
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString("keep me"));
    QVERIFY(rig.frame->document()->IsModified());
    QCOMPARE(rig.frame->windowTitle(), QString("Untitled - Zentrel"));

    // A failed open keeps the text as well.
    rig.openAnswers = {dir.filePath("missing.lst")};
    rig.saveChangesAnswers = {SaveChangesAnswer::Discard};
    rig.frame->OnCommand(kCmdFileOpen);
    QCOMPARE(rig.boxes.boxes.size(), size_t(2));
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString("keep me"));
}

void MainFrameTest::editedListingIsOfferedForSaving() {
    QTemporaryDir dir;
    Rig rig;
    QSignalSpy closed(rig.frame.get(), &CMainFrame::Closed);
    QTest::keyClicks(rig.frame->listingView(), "draft");

    // Cancel keeps everything: the text, and the program running.
    rig.saveChangesAnswers = {SaveChangesAnswer::Cancel};
    rig.frame->OnCommand(kCmdFileNew);
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString("draft"));
    rig.saveChangesAnswers = {SaveChangesAnswer::Cancel};
    rig.frame->OnCommand(kCmdAppExit);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(rig.savePrompts, std::vector<QString>({"Untitled", "Untitled"}));

    // Save goes through Save As for an unnamed listing, then the new one comes.
    rig.saveChangesAnswers = {SaveChangesAnswer::Save};
    rig.saveAnswers = {dir.filePath("draft.lst")};
    rig.frame->OnCommand(kCmdFileNew);
    QCOMPARE(ReadFile(dir.filePath("draft.lst")), QByteArray("draft"));
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString());

    // Opening over an edited listing asks first; Discard drops the edit.
    QTest::keyClicks(rig.frame->listingView(), "scratch");
    rig.saveChangesAnswers = {SaveChangesAnswer::Discard};
    QVERIFY(rig.frame->document()->OpenDocumentFile(dir.filePath("draft.lst")));
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString("draft"));
    QCOMPARE(rig.savePrompts.back(), QString("Untitled"));

    // The end of the program asks for a named listing by its name.
    QTest::keyClicks(rig.frame->listingView(), "!");
    rig.saveChangesAnswers = {SaveChangesAnswer::Save};
    rig.frame->OnCommand(kCmdAppExit);
    QCOMPARE(rig.savePrompts.back(), QString("draft.lst"));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(ReadFile(dir.filePath("draft.lst")), QByteArray("!draft"));

    // Nothing edited, nothing asked.
    Rig clean;
    QSignalSpy cleanClosed(clean.frame.get(), &CMainFrame::Closed);
    clean.frame->OnCommand(kCmdAppExit);
    QCOMPARE(cleanClosed.count(), 1);
    QVERIFY(clean.savePrompts.empty());
}

void MainFrameTest::editCommandsFollowWhatTheyCanDo() {
    Rig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QPlainTextEdit* view = rig.frame->listingView();
    view->setFocus();
    QGuiApplication::clipboard()->clear();
    auto enabled = [&](int command) { return rig.frame->commandAction(command)->isEnabled(); };
    QVERIFY(!enabled(kCmdEditUndo) && !enabled(kCmdEditCut) && !enabled(kCmdEditCopy) && !enabled(kCmdEditPaste));

    QTest::keyClicks(view, "abc def");
    QVERIFY(enabled(kCmdEditUndo));
    QVERIFY(!enabled(kCmdEditCopy));
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);  // selects "def"
    QVERIFY(enabled(kCmdEditCut) && enabled(kCmdEditCopy));

    // The extra keys of the edit commands.
    QTest::keyClick(view, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("def"));
    QVERIFY(enabled(kCmdEditPaste));
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(view->toPlainText(), QString("abc "));
    QVERIFY(!enabled(kCmdEditCopy));
    QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(view->toPlainText(), QString("abc defdef"));
    QTest::keyClick(view, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(view->toPlainText(), QString("abc def"));

    // And the commands by number.
    view->selectAll();
    rig.frame->OnCommand(kCmdEditCopy);
    rig.frame->OnCommand(kCmdEditCut);
    QCOMPARE(view->toPlainText(), QString());
    rig.frame->OnCommand(kCmdEditPaste);
    QCOMPARE(view->toPlainText(), QString("abc def"));
    rig.frame->OnCommand(kCmdEditUndo);
    QCOMPARE(view->toPlainText(), QString());
}

void MainFrameTest::recentFilesKeepSixNewestFirst() {
    QTemporaryDir dir;
    Rig rig;
    for (int i = 1; i <= 7; ++i) {
        WriteFile(dir.filePath(QString("f%1.lst").arg(i)), QByteArray("file ") + QByteArray::number(i));
        QVERIFY(rig.frame->document()->OpenDocumentFile(dir.filePath(QString("f%1.lst").arg(i))));
    }
    QStringList shown;
    for (int i = 0; i < 8; ++i) {
        QAction* action = rig.frame->commandAction(kCmdFileMru1 + i);
        if (action && action->isVisible()) shown << QFileInfo(action->text()).fileName();
    }
    QCOMPARE(shown, QStringList({"f7.lst", "f6.lst", "f5.lst", "f4.lst", "f3.lst", "f2.lst"}));
    QVERIFY(rig.frame->commandAction(kCmdFileMru1)->text().startsWith("&1 "));
    QCOMPARE(rig.frame->commandAction(kCmdFileMru1)->statusTip(), QString("Open this document"));

    // The third entry opens f5 and moves it to the top.
    rig.frame->OnCommand(kCmdFileMru1 + 2);
    QCOMPARE(rig.frame->listingView()->toPlainText(), QString("file 5"));
    QVERIFY(rig.frame->commandAction(kCmdFileMru1)->text().endsWith("f5.lst"));

    // The list outlives the frame; an entry that is gone leaves it when tried.
    QFile::remove(dir.filePath("f7.lst"));
    CMainFrame again(rig.store, &rig.boxes);
    QCOMPARE(again.document()->RecentFiles(), rig.frame->document()->RecentFiles());
    again.OnCommand(kCmdFileMru1 + 1);
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
    QCOMPARE(again.document()->RecentFiles().size(), 5);
    QVERIFY(!again.document()->RecentFiles().contains(dir.filePath("f7.lst")));
}

void MainFrameTest::printWritesTheListing() {
    QTemporaryDir dir;
    Rig rig;
    rig.frame->listingView()->setPlainText("8000 86 2a   ldaa #0x2a");
    rig.frame->OnCommand(kCmdFilePrint);  // cancelled
    rig.printFile = dir.filePath("listing.pdf");
    rig.frame->OnCommand(kCmdFilePrint);
    QVERIFY(ReadFile(rig.printFile).startsWith("%PDF"));
}

void MainFrameTest::barsToggleFromTheViewMenu() {
    Rig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QAction* toolbar = rig.frame->commandAction(kCmdViewToolbar);
    QAction* status = rig.frame->commandAction(kCmdViewStatusBar);
    QVERIFY(toolbar->isChecked() && status->isChecked());
    rig.frame->OnCommand(kCmdViewToolbar);
    QVERIFY(rig.frame->toolBar()->isHidden());
    QVERIFY(!toolbar->isChecked());
    toolbar->trigger();
    QVERIFY(!rig.frame->toolBar()->isHidden());
    QVERIFY(toolbar->isChecked());
    status->trigger();
    QVERIFY(rig.frame->statusBar()->isHidden());
    QVERIFY(!status->isChecked());
    rig.frame->OnCommand(kCmdViewStatusBar);
    QVERIFY(!rig.frame->statusBar()->isHidden());
}

void MainFrameTest::frameGoesAwayDuringATracedRun() {
    // A traced run waits on the frame for every line; the frame must still
    // be able to go away at any moment, with or without the trace.
    for (bool traced : {true, false}) {
        Rig rig;
        rig.Load(Program("engine_loop"));
        if (traced) rig.frame->OnCommand(kCmdViewTrace);
        rig.frame->OnCommand(kCmdRun);
        QTest::qWait(150);
        QVERIFY(rig.frame->engine().IsRunning());
        if (traced) QVERIFY(!rig.frame->traceWindow()->traceText().text().empty());
        rig.frame.reset();
    }
}

// After an execution error, three Step Backs show the program as it was
// three instructions earlier; Reverse Run goes back to the last breakpoint.
void MainFrameTest::stepBackAndReverseRunGoBackOverTheRun() {
    Rig rig;
    const auto stepsBack = [&rig] { return rig.frame->findChild<QLabel*>("stepsBack")->text(); };
    rig.Load(Program("rom_write"));  // LDS, LDAA #$55, STAA $9000 into ROM, STOP
    rig.frame->OnCommand(kCmdRun);
    QVERIFY(rig.WaitForIdle());
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));  // the ROM write
    QCOMPARE(rig.Cpu().PC, uint16_t(0x8008));
    QCOMPARE(stepsBack(), QString("Back: 3"));
    rig.frame->OnCommand(kCmdStepBack);
    QCOMPARE(rig.frame->statusBar()->currentMessage(),
             QString("Stepped back to $8005 (what the program sent to the SCI terminal stays there)"));
    // The debugging status and the current place follow the registers back.
    QVERIFY(rig.frame->debugSession()->statusField()->text().startsWith("Stepped back to 8005"));
    for (int i = 0; i < 2; ++i) rig.frame->OnCommand(kCmdStepBack);
    QCOMPARE(rig.frame->statusBar()->currentMessage(), QString("Stepped back to $8000"));
    QCOMPARE(stepsBack(), QString("Back: 0"));
    {
        MachineGuard guard(rig.frame->engine());
        const Machine& m = rig.frame->machine();
        QCOMPARE(m.cpu.SP, uint16_t(0x0000));
        QCOMPARE(m.cpu.EClockTicks, 0u);
        QVERIFY(!(m.memory.attributes[0x9000] & ATTR_INIT));
    }
    rig.frame->OnCommand(kCmdStepBack);
    QCOMPARE(rig.frame->statusBar()->currentMessage(),
             QString("Nothing recorded to go back to: the recording starts here"));

    // engine_count.s: DEX at $8006, BNE at $8007, STOP at $8009.
    rig.Load(Program("engine_count"));
    QCOMPARE(stepsBack(), QString("Back: 0"));  // a load ends the recording
    rig.frame->OnCommand(kCmdRun);
    QVERIFY(rig.WaitForIdle());
    {
        MachineGuard guard(rig.frame->engine());
        rig.frame->machine().memory.attributes[0x8006] |= ATTR_BREAK;
    }
    rig.frame->OnCommand(kCmdReverseRun);
    QCOMPARE(rig.frame->statusBar()->currentMessage(),
             QString("Reverse Run: at the breakpoint at $8006, 3 steps back"));
    QCOMPARE(rig.Cpu().X, uint16_t(1));
}

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
