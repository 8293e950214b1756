// Writing a program in the desktop: sources edited and saved in the centre's
// tabs, Build > Assemble with its Problems, the run that assembles an edited
// source first, and the debugging marks that follow the text while it is
// edited. Every dialog is answered by the test.
#include "ui/source_desk.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeWidget>
#include <QtTest>
#include <deque>
#include <memory>

#include "run/point_table.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/disassembly_view.h"
#include "ui/find_bar.h"
#include "ui/main_frame.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/source_view.h"

namespace {

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

QString TakeFront(std::deque<QString>& answers) {
    if (answers.empty()) return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

struct Rig {
    explicit Rig(SettingsStore* shared = nullptr, const std::string& program = {}) {
        FrameSeams seams;
        seams.askS19Path = [this](QWidget*, const QString&) { return TakeFront(loadAnswers); };
        seams.sources.askOpenPath = [this](QWidget*, const QString&) { return TakeFront(openAnswers); };
        seams.sources.askSavePath = [this](QWidget*, const QString& suggested) {
            saveSuggestions << suggested;
            return TakeFront(saveAnswers);
        };
        seams.sources.askSaveChanges = [this](QWidget*, const QString& title) {
            savePrompts << title;
            return SaveChangesAnswer::Discard;
        };
        seams.listing.askSaveChanges = [](QWidget*, const QString&) { return SaveChangesAnswer::Discard; };
        frame = std::make_unique<CMainFrame>(shared ? *shared : store, &boxes, program, seams);
    }

    SourceEditor* Front() { return frame->sourceView()->frontSource(); }
    SourceDesk& desk() { return *frame->sourceDesk(); }
    QString Status() { return frame->statusBar()->currentMessage(); }
    // A fresh source with text typed in as a user would.
    SourceEditor* Write(const QString& text) {
        frame->OnCommand(kCmdNewSource);
        SourceEditor* source = Front();
        source->insertPlainText(text);
        return source;
    }
    void InsertLineBefore(SourceEditor* source, int line, const QString& text) {
        QTextCursor at(source->document()->findBlockByNumber(line - 1));
        at.insertText(text + "\n");
    }
    uint16_t Pc() {
        MachineGuard guard(frame->engine());
        return frame->machine().cpu.PC;
    }
    // A watchpoint on the byte kProgram stores, and a run into it, to the
    // end of its stop report.
    bool RunToTheWatchedStore() {
        {
            MachineGuard guard(frame->engine());
            RecordingBoxes quiet;
            frame->debugger().points().Add(PointKind::Watchpoint, 0x2000, {}, quiet);
        }
        frame->OnCommand(kCmdRun);
        return QTest::qWaitFor(
            [this] {
                return !frame->engine().IsRunning() &&
                       frame->debugSession()->statusField()->text().contains("atchpoint");
            },
            10000);
    }

    MemorySettingsStore store;
    RecordingBoxes boxes;
    std::deque<QString> loadAnswers, openAnswers, saveAnswers;
    QStringList saveSuggestions, savePrompts;
    std::unique_ptr<CMainFrame> frame;
};

// A store, then a watched byte, then a loop: line 4 is the store.
const QString kProgram =
    "* stores one byte and waits\n"
    "        ORG     $8000\n"
    "start   LDS     #$7FFF\n"
    "        LDAA    #1\n"
    "        STAA    $2000     the watched byte\n"
    "loop    BRA     loop\n"
    "        END     start\n";

}  // namespace

class SourceDeskTest : public QObject {
    Q_OBJECT

private slots:
    void assemblyErrorsGoToProblemsAndTheirLines();
    void assembledSourceLoadsWithItsListing();
    void breakpointsStayOnTheirLinesWhileEditing();
    void runAssemblesAnEditedSourceFirst();
    void sourcesSaveOpenAndComeBackFromTheRecentList();
    void includedFilesAssembleFromTheirTabs();
    void findGoesRoundTheText();
    void disassemblyMarksTheCulpritUntilTheNextStep();
    void loadReplacesTheOldProgramsListingAndStatus();
    void registersAndTerminalComeBackWhereTheyWere();
    void commandLineSourceIsTheDocumentAndLoaded();
};

void SourceDeskTest::assemblyErrorsGoToProblemsAndTheirLines() {
    Rig rig;
    SourceEditor* source = rig.Write(
        "        ORG $8000\n"
        "start   LDAA #1\n"
        "        BRA  nowhere\n"
        "        FROB 3\n"
        "        END start\n");
    rig.frame->OnCommand(kCmdAssemble);
    QTreeWidget* problems = rig.desk().problems();
    QCOMPARE(problems->topLevelItemCount(), 2);
    QCOMPARE(problems->topLevelItem(0)->text(0), QString("Untitled1.asm"));
    QCOMPARE(problems->topLevelItem(0)->text(1), QString("3"));
    QVERIFY(problems->topLevelItem(0)->text(2).startsWith("error: "));
    QVERIFY(problems->topLevelItem(0)->text(2).contains("nowhere"));
    QCOMPARE(problems->topLevelItem(1)->text(1), QString("4"));
    QVERIFY(rig.desk().problemsDock()->isVisibleTo(rig.frame.get()));
    QVERIFY(rig.Status().contains("2 errors"));
    QVERIFY(rig.Status().contains("not loaded"));
    // Nothing was loaded: the machine has no names.
    QVERIFY(rig.frame->loadedProgram().debugInfo() == nullptr);
    QVERIFY(rig.boxes.boxes.empty());
    using Marks = std::vector<std::pair<uint32_t, bool>>;
    QCOMPARE(source->problemLines(), (Marks{{3, true}, {4, true}}));

    // The marks move with the text, and a double click finds the line where it is now.
    rig.InsertLineBefore(source, 1, "* a heading");
    QCOMPARE(source->problemLines(), (Marks{{4, true}, {5, true}}));
    source->moveCursor(QTextCursor::Start);
    emit problems->itemActivated(problems->topLevelItem(1), 0);
    QCOMPARE(source->caretLine(), 5u);
    QCOMPARE(rig.frame->sourceView()->currentWidget(), source);
}

void SourceDeskTest::assembledSourceLoadsWithItsListing() {
    Rig rig;
    SourceEditor* source = rig.Write(kProgram);
    rig.frame->OnCommand(kCmdAssemble);
    QCOMPARE(rig.desk().problems()->topLevelItemCount(), 0);
    // LDS 3, LDAA 2, STAA 3, BRA 2, and the reset vector END placed.
    QCOMPARE(rig.Status(), QString("Assembled Untitled1.asm: 12 bytes loaded"));
    QCOMPARE(rig.Pc(), uint16_t(0x8000));
    const DebugInfo* info = rig.frame->loadedProgram().debugInfo();
    QVERIFY(info != nullptr);
    QCOMPARE(info->AddressOf("loop"), std::optional<uint32_t>(0x8008));
    // The source became the program's tab, the listing its document.
    QCOMPARE(rig.frame->sourceView()->FileOf(source), std::optional<uint32_t>(0));
    QCOMPARE(rig.frame->sourceView()->currentWidget(), source);
    QCOMPARE(source->currentLine(), 3u);
    QCOMPARE(rig.frame->document()->Title(), QString("Untitled1.lst"));
    QVERIFY(!rig.frame->document()->IsModified());
    QVERIFY(rig.frame->listingView()->toPlainText().contains("STAA"));
    QCOMPARE(rig.frame->debugSession()->statusField()->text(), QString("Loaded Untitled1.asm: ready to run"));
}

void SourceDeskTest::breakpointsStayOnTheirLinesWhileEditing() {
    Rig rig;
    SourceEditor* source = rig.Write(kProgram);
    rig.frame->OnCommand(kCmdAssemble);
    emit source->GutterClicked(5);  // STAA
    {
        MachineGuard guard(rig.frame->engine());
        QVERIFY(rig.frame->debugger().points().Has(PointKind::Breakpoint, 0x8005));
    }
    QCOMPARE(source->breakpointLines(), std::set<uint32_t>{5});

    // Two lines written above it: the mark is on the STAA still, line 7 now.
    rig.InsertLineBefore(source, 4, "        NOP");
    rig.InsertLineBefore(source, 4, "        NOP");
    QCOMPARE(source->TextLine(5), 7u);
    QCOMPARE(source->ProgramLine(7), 5u);
    QCOMPARE(source->ProgramLine(4), 0u);
    // A line written since has no address yet: it says so and sets nothing.
    emit source->GutterClicked(source->ProgramLine(4));
    QVERIFY(rig.Status().contains("assemble it (F7) first"));
    // A line taken away has no place any more.
    QTextCursor first(source->document()->findBlockByNumber(0));
    first.select(QTextCursor::BlockUnderCursor);
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    first.removeSelectedText();
    QCOMPARE(source->TextLine(1), 0u);
    QCOMPARE(source->TextLine(5), 6u);

    // Assembled again, the breakpoint moves to the STAA's new address.
    rig.frame->OnCommand(kCmdAssemble);
    MachineGuard guard(rig.frame->engine());
    QVERIFY(!rig.frame->debugger().points().Has(PointKind::Breakpoint, 0x8005));
    QVERIFY(rig.frame->debugger().points().Has(PointKind::Breakpoint, 0x8007));
    QCOMPARE(source->ProgramLine(6), 6u);
}

void SourceDeskTest::runAssemblesAnEditedSourceFirst() {
    Rig rig;
    SourceEditor* source = rig.Write(kProgram);
    // Never assembled: Run assembles it, then runs into the watchpoint.
    QVERIFY(rig.RunToTheWatchedStore());
    QCOMPARE(rig.Pc(), uint16_t(0x8008));
    QVERIFY(!source->editedSinceAssembly());

    // An edit that does not assemble keeps the run from going.
    rig.InsertLineBefore(source, 6, "        JMP  gone");
    const uint16_t pc = rig.Pc();
    rig.frame->OnCommand(kCmdRun);
    QVERIFY(!rig.frame->engine().IsRunning());
    QCOMPARE(rig.Pc(), pc);
    QCOMPARE(rig.desk().problems()->topLevelItemCount(), 1);
}

void SourceDeskTest::sourcesSaveOpenAndComeBackFromTheRecentList() {
    QTemporaryDir dir;
    const QString path = dir.filePath("lab.asm");
    Rig rig;
    SourceEditor* source = rig.Write(kProgram);
    QCOMPARE(rig.frame->sourceView()->tabText(rig.frame->sourceView()->indexOf(source)), QString("Untitled1.asm*"));
    // Save with the source in front saves it, asking for its name once.
    rig.saveAnswers = {path};
    rig.frame->OnCommand(kCmdFileSave);
    QCOMPARE(rig.saveSuggestions.size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()), kProgram);
    file.close();
    QCOMPARE(source->path(), path);
    QCOMPARE(rig.frame->sourceView()->tabText(rig.frame->sourceView()->indexOf(source)), QString("lab.asm"));
    source->insertPlainText("* more\n");
    rig.frame->OnCommand(kCmdFileSave);
    QCOMPARE(rig.saveSuggestions.size(), 1);
    QVERIFY(!source->document()->isModified());
    QCOMPARE(rig.desk().recentSources(), QStringList{path});
    // Undo acts on the source in front, not on the listing.
    rig.frame->OnCommand(kCmdEditUndo);
    QVERIFY(source->document()->isModified());
    QVERIFY(!source->toPlainText().startsWith("* more"));

    // A second start finds it among the recent sources; opening it twice is one tab.
    MemorySettingsStore& store = rig.store;
    Rig again(&store);
    QCOMPARE(again.desk().recentSources(), QStringList{path});
    again.frame->OnCommand(kCmdRecentSource1);
    QCOMPARE(again.Front()->path(), path);
    again.openAnswers = {path};
    again.frame->OnCommand(kCmdOpenSource);
    QCOMPARE(again.frame->sourceView()->sources().size(), size_t(1));
    // Closing an edited source asks first.
    again.Front()->insertPlainText("x");
    emit again.frame->sourceView()->CloseRequested(again.Front());
    QCOMPARE(again.savePrompts, QStringList{"lab.asm"});
    QVERIFY(again.frame->sourceView()->sources().empty());
    // A file that is gone leaves the list.
    QFile::remove(path);
    again.frame->OnCommand(kCmdRecentSource1);
    QVERIFY(again.desk().recentSources().isEmpty());
    QVERIFY(again.frame->sourceView()->sources().empty());
}

void SourceDeskTest::includedFilesAssembleFromTheirTabs() {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("main.asm",
          "        ORG     $8000\nstart   LDS     #$7FFF\n        INCLUDE \"sub.asm\"\n        END     start\n");
    write("sub.asm", "        LDAA    #1\n        JMP     missing\n");
    Rig rig;
    rig.openAnswers = {dir.filePath("main.asm")};
    rig.frame->OnCommand(kCmdOpenSource);
    rig.frame->OnCommand(kCmdAssemble);
    QTreeWidget* problems = rig.desk().problems();
    QCOMPARE(problems->topLevelItemCount(), 1);
    QCOMPARE(problems->topLevelItem(0)->text(0), QString("sub.asm"));
    QCOMPARE(problems->topLevelItem(0)->text(1), QString("2"));
    // The file the problem is in opens at its line, marked.
    emit problems->itemActivated(problems->topLevelItem(0), 0);
    SourceEditor* sub = rig.Front();
    QCOMPARE(sub->path(), dir.filePath("sub.asm"));
    QCOMPARE(sub->caretLine(), 2u);
    QCOMPARE(sub->problemLines(), (std::vector<std::pair<uint32_t, bool>>{{2, true}}));
    // Mended in its tab and not saved, F7 there builds main.asm with the tab's text.
    sub->moveCursor(QTextCursor::End);
    sub->insertPlainText("missing BRA     missing\n");
    rig.frame->OnCommand(kCmdAssemble);
    // The JMP is left with a warning that a branch would reach.
    QCOMPARE(problems->topLevelItemCount(), 1);
    QVERIFY(problems->topLevelItem(0)->text(2).startsWith("warning: "));
    QCOMPARE(sub->problemLines(), (std::vector<std::pair<uint32_t, bool>>{{2, false}}));
    QCOMPARE(rig.Status(), QString("Assembled main.asm: 12 bytes loaded, 1 warning"));
    const DebugInfo* info = rig.frame->loadedProgram().debugInfo();
    QVERIFY(info != nullptr);
    QCOMPARE(info->AddressOf("missing"), std::optional<uint32_t>(0x8008));
    QCOMPARE(rig.frame->sourceView()->FileOf(sub), std::optional<uint32_t>(1));
}

void SourceDeskTest::findGoesRoundTheText() {
    Rig rig;
    SourceEditor* source = rig.Write(kProgram);
    source->moveCursor(QTextCursor::End);
    rig.frame->OnCommand(kCmdFind);
    FindBar* bar = rig.desk().findBar();
    QVERIFY(bar->isVisibleTo(rig.frame.get()));
    bar->field()->setText("loop");
    QVERIFY(bar->Find());
    QCOMPARE(source->caretLine(), 6u);
    QVERIFY(bar->note()->text().contains("start"));
    rig.frame->OnCommand(kCmdFindNext);
    QCOMPARE(source->caretLine(), 6u);  // the second "loop" on the same line
    QCOMPARE(source->textCursor().selectedText(), QString("loop"));
    bar->matchCase()->setChecked(true);
    bar->field()->setText("LOOP");
    QVERIFY(!bar->Find());
    QVERIFY(bar->note()->text().contains("not found"));
}

void SourceDeskTest::disassemblyMarksTheCulpritUntilTheNextStep() {
    Rig rig;
    rig.Write(kProgram);
    rig.frame->OnCommand(kCmdAssemble);
    QVERIFY(rig.RunToTheWatchedStore());
    DisassemblyView* disassembly = rig.frame->debugSession()->disassemblyView();
    // The STAA did it; the run stands after it.
    QCOMPARE(disassembly->culprit(), std::optional<uint16_t>(0x8005));
    QCOMPARE(rig.Front()->culpritLine(), 5u);
    rig.frame->OnCommand(kCmdSingleStep);
    QCOMPARE(disassembly->culprit(), std::nullopt);
    QCOMPARE(rig.Front()->culpritLine(), 0u);
}

void SourceDeskTest::loadReplacesTheOldProgramsListingAndStatus() {
    QTemporaryDir dir;
    Rig rig;
    rig.Write(kProgram);
    rig.frame->OnCommand(kCmdAssemble);
    QVERIFY(rig.frame->listingView()->toPlainText().contains("STAA"));
    // An S-record program without a listing beside it.
    const QString s19 = dir.filePath("other.s19");
    QFile file(s19);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("S10780008601392098\nS105FFFE80007D\nS9030000FC\n");
    file.close();
    rig.loadAnswers = {s19};
    rig.frame->OnCommand(kCmdLoadS19);
    QVERIFY2(rig.boxes.boxes.empty(), rig.boxes.boxes.empty() ? "" : rig.boxes.boxes[0].text.c_str());
    QVERIFY(rig.frame->listingView()->toPlainText().isEmpty());
    QCOMPARE(rig.frame->document()->Title(), QString("Untitled"));
    QCOMPARE(rig.frame->debugSession()->statusField()->text(), QString("Loaded other.s19: ready to run"));
    QVERIFY(rig.Status().startsWith("Loaded other.s19; no listing found"));
    QVERIFY(rig.frame->loadedProgram().debugInfo() == nullptr);
}

void SourceDeskTest::registersAndTerminalComeBackWhereTheyWere() {
    MemorySettingsStore store;
    {
        Rig rig(&store);
        rig.frame->show();
        rig.frame->OnCommand(kCmdViewRegisters);
        rig.frame->registerWindow()->move(140, 90);
        rig.frame->OnCommand(kCmdViewSciConsole);
        rig.frame->sciPort().Console().hide();
        rig.frame->close();
    }
    Rig rig(&store);
    QVERIFY(rig.frame->registerWindow() != nullptr);
    QVERIFY(rig.frame->registerWindow()->isVisible());
    QCOMPARE(rig.frame->registerWindow()->pos(), QPoint(140, 90));
    // Hidden when the program ended: not brought back.
    QVERIFY(rig.frame->sciPort().console() == nullptr || !rig.frame->sciPort().console()->isVisible());
}

void SourceDeskTest::commandLineSourceIsTheDocumentAndLoaded() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.asm");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("        ORG $8000\n        LDAA #1\n        JMP nowhere\n");
    file.close();
    const CommandLineFiles files = ParseCommandLineFile(path.toStdString());
    Rig rig(nullptr, files.s19Path);
    QVERIFY(rig.frame->ProcessShellCommand(files));
    // It did not assemble: open to be mended, its problem on its line.
    QVERIFY(rig.Front() != nullptr && rig.Front()->editable());
    QCOMPARE(rig.Front()->problemLines(), (std::vector<std::pair<uint32_t, bool>>{{3, true}}));
    rig.Front()->moveCursor(QTextCursor::End);
    rig.Front()->insertPlainText("nowhere BRA nowhere\n");
    rig.frame->OnCommand(kCmdAssemble);
    QVERIFY(rig.frame->loadedProgram().debugInfo() != nullptr);
    // What is left are warnings (no start named), no errors.
    for (const auto& [line, error] : rig.Front()->problemLines()) QVERIFY(!error);
}

QTEST_MAIN(SourceDeskTest)
#include "source_desk_test.moc"
