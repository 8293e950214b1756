// Source-level debugging on an assembled program with its line table: what
// the status field says after each kind of stop, what changed at a step,
// what a click on a source line sets, which rows the disassembly and the
// stack show, the memory view's bytes, and the whole round with the keys of
// the Debug menu in the main window.
#include <QAbstractItemModel>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QtTest>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "debuginfo/debug_info.h"
#include "run/engine.h"
#include "run/point_table.h"
#include "run/points.h"
#include "run/program_loader.h"
#include "run/settings.h"
#include "tests/ui/ui_test_support.h"
#include "ui/asm_highlighter.h"
#include "ui/breakpoints_dock.h"
#include "ui/commands.h"
#include "ui/debug_colors.h"
#include "ui/debug_models.h"
#include "ui/debug_session.h"
#include "ui/disassembly_view.h"
#include "ui/main_frame.h"
#include "ui/memory_view.h"
#include "ui/register_dlg.h"
#include "ui/source_view.h"
#include "ui/stack_view.h"
#include "ui/watch_dock.h"

namespace {

const char* const kFile = "source_debug.s";
const std::string kElf = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/source_debug.elf";

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

// The program loaded into a machine of its own, with its debug information.
struct Loaded {
    Machine m;
    PointTable points{m};
    RecordingBoxes boxes;
    std::shared_ptr<const DebugInfo> info;
    Loaded() {
        PowerOn(m, MemoryConfig{});
        ProgramLoad load;
        if (!LoadProgramFile(m, boxes, kElf, &load)) qFatal("cannot load %s", kElf.c_str());
        info = load.debugInfo;
        ResetMachine(m);
    }
    uint16_t At(const char* symbol) const { return uint16_t(*info->AddressOf(symbol)); }
    uint32_t LineOf(uint16_t address) const { return info->LineAt(address)->line; }
    void StepTo(uint16_t address) {
        for (int i = 0; i < 100 && m.cpu.PC != address; ++i) ExecuteStep(m, false);
        QCOMPARE(m.cpu.PC, address);
    }
};

// A file's line that holds no code: the comment before work.
uint32_t CommentLine(const Loaded& p) { return p.LineOf(p.At("work")) - 1; }

QString Changed(const RegisterChanges& changes) {
    static const char* const names[] = {"A", "B", "X", "Y", "SP", "PC", "S", "X", "H", "I", "N", "Z", "V", "C"};
    QStringList list;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (changes[i]) list << (i >= kChangeRegisterCount ? QString("f") : QString()) + names[i];
    }
    return list.join(' ');
}

// The frame with the program loaded through its own machine, as Load does.
struct FrameRig {
    MemorySettingsStore store;
    RecordingBoxes boxes;
    std::unique_ptr<CMainFrame> frame;
    std::shared_ptr<const DebugInfo> info;

    FrameRig() { Open(); }
    void Open() {
        frame = std::make_unique<CMainFrame>(store, &boxes);
        frame->resize(1200, 900);
        frame->ProcessShellCommand(std::string());
        ProgramLoad load;
        {
            MachineGuard guard(frame->engine());
            if (!LoadProgramFile(frame->machine(), boxes, kElf, &load)) qFatal("cannot load");
        }
        info = load.debugInfo;
        frame->OnCommand(kCmdReset);
        frame->loadedProgram().Set(info, QString::fromStdString(kElf));
    }
    DebugSession& debug() { return *frame->debugSession(); }
    QString status() { return debug().statusField()->text(); }
    uint16_t Pc() {
        MachineGuard guard(frame->engine());
        return frame->machine().cpu.PC;
    }
    uint16_t At(const char* symbol) const { return uint16_t(*info->AddressOf(symbol)); }
    SourceEditor* editor() { return frame->sourceView()->editor(0); }
    void PutCaret(uint32_t line) {
        frame->sourceView()->setCurrentWidget(editor());
        editor()->setFocus();
        editor()->setTextCursor(QTextCursor(editor()->document()->findBlockByNumber(int(line) - 1)));
    }
    void Key(QKeyCombination key) { QTest::keyClick(frame.get(), key.key(), key.keyboardModifiers()); }
    bool Idle() { return !frame->engine().IsRunning(); }
};

// The disassembly's row of PC, or -1 when it is not shown.
int CurrentRow(const DisassemblyView& view) {
    for (size_t i = 0; i < view.rows().size(); ++i) {
        if (view.rows()[i].current) return int(i);
    }
    return -1;
}

}  // namespace

class DebugViewsTest : public QObject {
    Q_OBJECT

private slots:
    void statusTextSaysWhyAndWhere();
    void changedRegistersAfterEachStep();
    void gutterTogglesTheLinesFirstAddress();
    void disassemblyStartsOnInstructions();
    void disassemblyRowsNameAndMark();
    void stackShowsTheCallsAsACallStack();
    void memoryViewShowsColoursAndEditsBytes();
    void highlighterColoursEachPart();
    void debuggingWithTheKeyboard();
    void gutterClickAndStackDoubleClick();
    void aWatchpointMarksTheLineThatMadeIt();
    void layoutComesBackAfterARestart();
    void missingSourcesLeaveTheDisassembly();
    void breakpointsDockListsAndEditsThePoints();
    void breakpointsDockFollowsTheHitsAndLogs();
    void gutterMenuEditsDisablesAndRemoves();
    void watchDockFollowsTheStops();
    void memoryMenuSetsDataBreakpoints();
    void hoverShowsRegistersAndLabels();
};

namespace {

// The report of an instruction at `instruction` that touched `address`.
StopReport Made(ExecStatus status, uint16_t address, uint16_t instruction, uint16_t watchOld = 0,
                uint16_t watchNew = 0) {
    StopReport report{status, address, watchOld, watchNew};
    report.instruction = instruction;
    return report;
}

}  // namespace

void DebugViewsTest::statusTextSaysWhyAndWhere() {
    const Loaded p;
    const uint16_t main = p.At("main");
    const uint16_t work = p.At("work");
    const QString mainLine = QString("(%1:%2)").arg(kFile).arg(p.LineOf(main));
    const QString workLine = QString("(%1:%2)").arg(kFile).arg(p.LineOf(uint16_t(work + 2)));
    const QString mainAt = QString("%1 main ").arg(main, 4, 16, QChar('0')) + mainLine;
    const QString workAt = QString("%1 work+2 ").arg(work + 2, 4, 16, QChar('0')) + workLine;
    struct Case {
        const char* name;
        StopReport report;
        StopCause cause;
        uint16_t pc;
        QString text;
    };
    const Case cases[] = {
        {"breakpoint", {ST_BREAKPOINT, main}, StopCause::Run, main, "Breakpoint at " + mainAt},
        {"error", Made(ST_INVALID_OPCODE, uint16_t(work + 2), uint16_t(work + 2)), StopCause::Run, uint16_t(work + 2),
         "Execution error in " + workAt + ": INVALID OPCODE"},
        {"stop", {ST_STOP, main}, StopCause::Run, main, "STOP at " + mainAt},
        {"watch", Made(ST_WATCHPOINT, 0x40, uint16_t(work + 2), 0x01, 0x02), StopCause::Run, main,
         "Watchpoint 0040: 0001->0002 in " + workAt + ", stopped at " + mainAt},
        {"stopped", {0, 0}, StopCause::Run, main, "Stopped at " + mainAt},
        {"step", {0, 0}, StopCause::Step, uint16_t(work + 2), "Stepped to " + workAt},
        {"over", {0, 0, 0, 0, true}, StopCause::StepOver, main, "Stepped over to " + mainAt},
        {"out", {0, 0, 0, 0, true}, StopCause::StepOut, main, "Stepped out to " + mainAt},
        {"runTo", {0, 0, 0, 0, true}, StopCause::RunTo, main, "Ran to " + mainAt},
        // Stopped by the user before it got there.
        {"overStopped", {0, 0}, StopCause::StepOver, main, "Stopped at " + mainAt},
        {"callReturned", {ST_BREAKPOINT, 0}, StopCause::Call, main, "Subroutine returned at " + mainAt},
    };
    for (const Case& c : cases) {
        QCOMPARE(QString::fromStdString(StopStatusText(c.report, c.cause, c.pc, p.info.get())), c.text);
    }
    // Without debug information the address stands alone.
    QCOMPARE(QString::fromStdString(StopStatusText({ST_BREAKPOINT, 0x8123}, StopCause::Run, 0, nullptr)),
             QString("Breakpoint at 8123"));
    QCOMPARE(QString::fromStdString(RunningStatusText(false)), QString("Running"));
    QCOMPARE(QString::fromStdString(RunningStatusText(true)), QString("Waiting (WAI)"));
    QCOMPARE(QString::fromStdString(EClockText(0x80000005u)), QString("E clock 2147483653"));
    QCOMPARE(QString::fromStdString(EClockText(0x100000005ull)), QString("E clock 4294967301"));
}

void DebugViewsTest::changedRegistersAfterEachStep() {
    Loaded p;
    ChangeTracker changes;
    changes.Rebase(p.m);
    QCOMPARE(Changed(changes.registers()), QString());
    // lds, clr (sets Z, clears the others), jsr, ldaa #1 (clears Z).
    const char* const expected[] = {"SP PC", "PC fZ", "SP PC", "A PC fZ"};
    for (const char* step : expected) {
        const uint16_t count = 0x40;
        ExecuteStep(p.m, false);
        changes.Stopped(p.m);
        QCOMPARE(Changed(changes.registers()), QString(step));
        // clr writes count: it reads as changed at that stop, and no more after the next.
        QCOMPARE(changes.ByteChanged(count), std::string(step) == "PC fZ");
    }
    // The stack bytes jsr pushed changed at that stop.
    Loaded q;
    changes.Rebase(q.m);
    q.StepTo(q.At("work"));
    changes.Stopped(q.m);
    QVERIFY(changes.ByteChanged(0x7fff) && changes.ByteChanged(0x7ffe));
    QVERIFY(!changes.ByteChanged(0x7ffd));
}

void DebugViewsTest::gutterTogglesTheLinesFirstAddress() {
    Loaded p;
    const uint16_t work = p.At("work");
    const uint32_t line = p.LineOf(work);
    QCOMPARE(ToggleLineBreakpoint(p.points, p.boxes, *p.info, kFile, line), LineToggle::Set);
    QVERIFY(p.m.memory.attributes[work] & ATTR_BREAK);
    QCOMPARE(BreakpointLines(p.m, *p.info, 0), std::set<uint32_t>{line});
    // A breakpoint set by address inside a line marks that line too.
    QVERIFY(p.points.Add(PointKind::Breakpoint, uint16_t(p.At("leaf") + 1), "", p.boxes));
    QCOMPARE(BreakpointLines(p.m, *p.info, 0), (std::set<uint32_t>{line, p.LineOf(uint16_t(p.At("leaf") + 1))}));
    QCOMPARE(ToggleLineBreakpoint(p.points, p.boxes, *p.info, kFile, line), LineToggle::Cleared);
    QVERIFY(!(p.m.memory.attributes[work] & ATTR_BREAK));
    QVERIFY(p.boxes.boxes.empty());

    // A line without code is refused with Set Breakpoint's own box.
    QCOMPARE(ToggleLineBreakpoint(p.points, p.boxes, *p.info, kFile, CommentLine(p)), LineToggle::Refused);
    QCOMPARE(p.boxes.boxes.size(), size_t(1));
    QCOMPARE(p.boxes.boxes[0], NoCodeBox());
    // So is an address that holds no code; the disassembly's gutter toggles
    // the address it was clicked at.
    QCOMPARE(ToggleAddressBreakpoint(p.points, p.boxes, 0x0100), LineToggle::Refused);
    QCOMPARE(p.boxes.boxes.back(), NoCodeBox());
    QCOMPARE(ToggleAddressBreakpoint(p.points, p.boxes, work), LineToggle::Set);
    QCOMPARE(ToggleAddressBreakpoint(p.points, p.boxes, work), LineToggle::Cleared);
}

void DebugViewsTest::disassemblyStartsOnInstructions() {
    const Loaded p;
    // Every statement of the program starts an instruction: from each, the
    // one k instructions before is found with the symbols and without.
    std::vector<uint16_t> starts;
    for (uint32_t line = 1; line < 40; ++line) {
        for (uint32_t address : p.info->LineAddresses(kFile, line)) starts.push_back(uint16_t(address));
    }
    std::sort(starts.begin(), starts.end());
    QVERIFY(starts.size() >= 9);
    for (size_t i = 0; i < starts.size(); ++i) {
        for (int k = 1; k <= 3 && size_t(k) <= i; ++k) {
            const QByteArray where = QString("%1 back %2").arg(starts[i], 4, 16).arg(k).toLatin1();
            QVERIFY2(DisassemblyStartBefore(p.m, p.info.get(), starts[i], k) == starts[i - size_t(k)], where);
            QVERIFY2(DisassemblyStartBefore(p.m, nullptr, starts[i], k) == starts[i - size_t(k)], where);
        }
    }
    // Nothing comes before $0000.
    QCOMPARE(DisassemblyStartBefore(p.m, nullptr, 0, 3), uint16_t(0));
}

void DebugViewsTest::disassemblyRowsNameAndMark() {
    Loaded p;
    p.StepTo(p.At("work"));
    QVERIFY(p.points.Add(PointKind::Breakpoint, p.At("leaf"), "", p.boxes));
    const uint16_t start = DisassemblyStartBefore(p.m, p.info.get(), p.m.cpu.PC, DisassemblyView::kRowsBeforePc);
    const std::vector<DisassemblyRow> rows = DisassemblyRows(p.m, p.info.get(), start, 8);
    QStringList shown;
    for (const DisassemblyRow& row : rows) {
        shown << QString("%1%2 %3%4%5")
                     .arg(row.label.empty() ? "" : QString::fromStdString(row.label) + ": ")
                     .arg(row.address - start)
                     .arg(QString::fromStdString(row.text).replace('\t', ' ').trimmed())
                     .arg(row.current ? " <pc" : "")
                     .arg(row.breakpoint ? " *" : "");
    }
    // Three before PC, labels where symbols begin, targets by name.
    QCOMPARE(shown, QStringList({"main: 0 jsr work", "3 inc 0040", "6 bra main", "work: 8 ldaa #01 <pc", "10 jsr leaf",
                                 "13 rts", "leaf: 14 nop *", "15 rts"}));
    QCOMPARE(rows[0].bytes, std::string("bd 80 0e"));

    // Bytes never loaded read as such, one to a row, up to the program.
    const Loaded fresh;
    const std::vector<DisassemblyRow> before = DisassemblyRows(fresh.m, fresh.info.get(), 0x7ffe, 3);
    QCOMPARE(before[0].bytes, std::string(".."));
    QCOMPARE(before[0].text, std::string());
    QCOMPARE(before[1].address, uint16_t(0x7fff));
    QCOMPARE(before[2].address, uint16_t(0x8000));
    QCOMPARE(before[2].label, std::string("start"));
    QCOMPARE(DisassemblyStartBefore(fresh.m, fresh.info.get(), 0x8000, 2), uint16_t(0x7ffe));
}

void DebugViewsTest::stackShowsTheCallsAsACallStack() {
    Loaded p;
    p.StepTo(p.At("leaf"));
    // The stack's first byte is the last of RAM: the program above it is no
    // part of the stack.
    const std::vector<StackRow> rows = StackRows(p.m, p.info.get());
    QCOMPARE(rows.size(), size_t(2));
    const uint16_t innerCall = uint16_t(p.At("work") + 2);
    QCOMPARE(rows[0].slot, uint16_t(0x7ffc));
    QCOMPARE(rows[0].place, std::optional<uint16_t>(innerCall));
    QCOMPARE(QString::fromStdString(rows[0].text),
             QString("%1 work+2 (%2:%3)").arg(innerCall, 4, 16).arg(kFile).arg(p.LineOf(innerCall)));
    QCOMPARE(rows[1].slot, uint16_t(0x7ffe));
    QCOMPARE(QString::fromStdString(rows[1].text),
             QString("%1 main (%2:%3)").arg(p.At("main"), 4, 16).arg(kFile).arg(p.LineOf(p.At("main"))));
    const unsigned back = p.At("main") + 3u;
    QCOMPARE(QString::fromStdString(rows[1].bytes),
             QString("%1 %2").arg(back >> 8, 2, 16, QChar('0')).arg(back & 0xff, 2, 16, QChar('0')));
    // A byte pushed that is no return address stands alone, and a limit
    // below the frames cuts them off.
    p.m.cpu.SetSP(0x7ffa);
    p.m.memory.data[0x7ffb] = 0x4a;
    p.m.memory.attributes[0x7ffb] |= ATTR_INIT;
    const std::vector<StackRow> pushed = StackRows(p.m, p.info.get(), 2);
    QCOMPARE(pushed.size(), size_t(2));
    QCOMPARE(pushed[0].bytes, std::string("4a"));
    QVERIFY(!pushed[0].place);
    QCOMPARE(pushed[1].slot, uint16_t(0x7ffc));
    QVERIFY(!pushed[1].place);
}

void DebugViewsTest::memoryViewShowsColoursAndEditsBytes() {
    Machine machine;
    ui_test::ImmediateHost host;
    SyncEvent sync;
    Engine engine(machine, host, sync);
    RecordingBoxes boxes;
    ProgramLoad load;
    ChangeTracker changes;
    {
        MachineGuard guard(engine);
        PowerOn(machine, MemoryConfig{});
        QVERIFY(LoadProgramFile(machine, boxes, kElf, &load));
        ResetMachine(machine);
        changes.Rebase(machine);
        ExecuteStep(machine, false);  // lds
        ExecuteStep(machine, false);  // clr count
        changes.Stopped(machine);
    }
    MemoryView view(engine, boxes);
    view.SetChanges(&changes);
    view.SetDebugInfo(load.debugInfo);
    {
        MachineGuard guard(engine);
        view.Refresh();
    }
    MemoryViewModel& model = *view.model();
    QCOMPARE(model.rowCount(), 4096);
    const QModelIndex count = model.index(4, 0);
    const QModelIndex unset = model.index(4, 1);
    QCOMPARE(model.data(count, Qt::DisplayRole).toString(), QString("00"));
    QCOMPARE(model.data(count, Qt::ForegroundRole).value<QColor>(), kChangedValueColor);
    QCOMPARE(model.data(unset, Qt::DisplayRole).toString(), QString(".."));
    QVERIFY(!model.data(unset, Qt::ForegroundRole).isValid());
    QCOMPARE(model.data(model.index(0x800, 0), Qt::DisplayRole).toString(), QString("8e"));
    QCOMPARE(model.headerData(0x800, Qt::Vertical, Qt::DisplayRole).toString(), QString("8000"));

    // A byte typed in place lands in memory with a value; a text that is
    // no byte is refused as a register field refuses it.
    QVERIFY(model.setData(unset, "5a", Qt::EditRole));
    {
        MachineGuard guard(engine);
        QCOMPARE(machine.memory.data[0x41], uint8_t(0x5a));
        QVERIFY(machine.memory.attributes[0x41] & ATTR_INIT);
    }
    QCOMPARE(model.data(unset, Qt::DisplayRole).toString(), QString("5a"));
    QCOMPARE(model.data(model.index(4, MemoryViewModel::kTextColumn), Qt::DisplayRole).toString().mid(1, 1),
             QString("Z"));
    QVERIFY(!model.setData(unset, "1ff", Qt::EditRole));
    QCOMPARE(boxes.boxes.back(), IllegalValueBox("1ff"));
    QCOMPARE(machine.memory.data[0x41], uint8_t(0x5a));
    // The I/O block is not for typing into. Its registers show what a read
    // would give (SCSR: the transmitter free), its gaps nothing.
    QVERIFY(!(model.flags(model.index(0x1000 / 16, 0)) & Qt::ItemIsEditable));
    QCOMPARE(model.data(model.index(0x1020 / 16, 0xE), Qt::DisplayRole).toString(), QString("80"));
    QCOMPARE(model.data(model.index(0x1020 / 16, 0x1), Qt::DisplayRole).toString(), QString(".."));

    // Jumping by symbol, and a name it does not know.
    view.addressField()->setText("leaf");
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    const uint16_t leaf = uint16_t(*load.debugInfo->AddressOf("leaf"));
    QCOMPARE(view.table()->currentIndex(), model.index(leaf / 16, leaf % 16));
    QVERIFY(view.problem()->text().isEmpty());
    view.addressField()->setText("nowhere");
    QTest::keyClick(view.addressField(), Qt::Key_Return);
    QVERIFY(view.problem()->text().contains("nowhere"));
    QCOMPARE(view.table()->currentIndex(), model.index(leaf / 16, leaf % 16));
}

void DebugViewsTest::highlighterColoursEachPart() {
    QTextDocument document;
    AsmHighlighter highlighter(&document);
    document.setPlainText(
        "loop:   ldaa    #0x1f   ; count\n"
        "        .ascii  \"a;b\" ; text\n"
        "* a comment line\n"
        "        bne     loop\n"
        "        cmpa    #'q'");
    highlighter.rehighlight();
    const auto kindIn = [](const AsmHighlighter& colours, const QTextDocument& text, int line, int column) -> int {
        const QTextBlock block = text.findBlockByNumber(line);
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (column < range.start || column >= range.start + range.length) continue;
            for (int kind = 0; kind < AsmHighlighter::kKindCount; ++kind) {
                const QTextCharFormat& format = colours.format(AsmHighlighter::Kind(kind));
                if (range.format.foreground() == format.foreground()) return kind;
            }
        }
        return -1;
    };
    const auto kindAt = [&](int line, int column) { return kindIn(highlighter, document, line, column); };
    struct Case {
        int line, column, kind;
    };
    const Case cases[] = {
        {0, 0, AsmHighlighter::kLabel},
        {0, 4, AsmHighlighter::kLabel},
        {0, 8, AsmHighlighter::kMnemonic},
        {0, 17, AsmHighlighter::kNumber},
        {0, 20, AsmHighlighter::kNumber},
        {0, 24, AsmHighlighter::kComment},
        {0, 30, AsmHighlighter::kComment},
        {1, 8, AsmHighlighter::kDirective},
        {1, 17, AsmHighlighter::kString},
        {1, 18, AsmHighlighter::kString},
        {1, 22, AsmHighlighter::kComment},
        {2, 5, AsmHighlighter::kComment},
        {3, 16, -1},
        {4, 17, AsmHighlighter::kString},
        {4, 8, AsmHighlighter::kMnemonic},
    };
    for (const Case& c : cases) {
        QVERIFY2(kindAt(c.line, c.column) == c.kind, qPrintable(QString("%1:%2").arg(c.line).arg(c.column)));
    }

    // The Motorola dialect: bare directives, and a comment after the operand
    // field without ';', an inherent instruction's whole rest included.
    QTextDocument motorolaText;
    AsmHighlighter motorola(&motorolaText, AsmHighlighter::Dialect::Motorola);
    motorolaText.setPlainText(
        "start   ORG     $8000    where it goes\n"
        "        FCC     /a b/    text\n"
        "        RTS              back\n"
        "        LDAA    #@17     octal\n");
    motorola.rehighlight();
    const auto motorolaKindAt = [&](int line, int column) { return kindIn(motorola, motorolaText, line, column); };
    const Case motorolaCases[] = {
        {0, 0, AsmHighlighter::kLabel},
        {0, 8, AsmHighlighter::kDirective},
        {0, 17, AsmHighlighter::kNumber},
        {0, 26, AsmHighlighter::kComment},
        {1, 19, -1},
        {1, 26, AsmHighlighter::kComment},
        {2, 8, AsmHighlighter::kMnemonic},
        {2, 25, AsmHighlighter::kComment},
        {3, 18, AsmHighlighter::kNumber},
        {3, 26, AsmHighlighter::kComment},
    };
    for (const Case& c : motorolaCases) {
        QVERIFY2(motorolaKindAt(c.line, c.column) == c.kind,
                 qPrintable(QString("Motorola %1:%2").arg(c.line).arg(c.column)));
    }
}

void DebugViewsTest::debuggingWithTheKeyboard() {
    FrameRig rig;
    rig.frame->show();
    QApplication::setActiveWindow(rig.frame.get());
    QVERIFY(QTest::qWaitForWindowActive(rig.frame.get()));
    QCOMPARE(rig.frame->sourceView()->sourceTabCount(), 1);
    const uint16_t main = rig.At("main");
    const auto lineOf = [&](uint16_t address) { return rig.info->LineAt(address)->line; };
    const QString where = QString(" (%1:%2)").arg(kFile);

    // F9 on the call's line, F5 runs to it.
    rig.PutCaret(lineOf(main));
    rig.Key(Qt::Key_F9);
    QCOMPARE(rig.editor()->breakpointLines(), std::set<uint32_t>{lineOf(main)});
    rig.Key(Qt::Key_F5);
    QTRY_COMPARE(rig.status(), QString("Breakpoint at %1 main").arg(main, 4, 16) + where.arg(lineOf(main)));
    QCOMPARE(rig.editor()->currentLine(), lineOf(main));
    QCOMPARE(rig.frame->sourceView()->currentWidget(), rig.editor());
    QCOMPARE(rig.boxes.boxes.back().caption, std::string("Breakpoint"));

    // F10 runs the whole call and lands on the next line.
    rig.frame->OnCommand(kCmdViewRegisters);
    rig.frame->activateWindow();
    rig.Key(Qt::Key_F10);
    const uint16_t next = uint16_t(main + 3);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Stepped over to"));
    QCOMPARE(rig.Pc(), next);
    QCOMPARE(rig.editor()->currentLine(), lineOf(next));
    // ldaa #1 inside cleared the Z that clr had set.
    QCOMPARE(Changed(rig.frame->registerWindow()->changes()), QString("A PC fZ"));
    QCOMPARE(rig.frame->registerWindow()->registerField(CRegisterDlg::kRegA)->palette().color(QPalette::Text),
             kChangedValueColor);
    QVERIFY(rig.frame->registerWindow()->registerField(CRegisterDlg::kRegX)->palette().color(QPalette::Text) !=
            kChangedValueColor);

    // F11 into the subroutine, from the register window as from the main
    // one; Shift+F11 back out to the caller.
    rig.frame->registerWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.frame->registerWindow()));
    QTest::keyClick(rig.frame->registerWindow(), Qt::Key_F11);
    QCOMPARE(rig.Pc(), uint16_t(next + 3));
    rig.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.frame.get()));
    for (int i = 0; i < 2; ++i) rig.Key(Qt::Key_F11);
    QCOMPARE(rig.Pc(), rig.At("work"));
    QVERIFY(rig.status().startsWith("Stepped to "));
    QVERIFY(CurrentRow(*rig.debug().disassemblyView()) >= 0);
    rig.Key(Qt::SHIFT | Qt::Key_F11);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Stepped out to"));
    QCOMPARE(rig.Pc(), next);
    // inc count ran inside: its byte is coloured in the memory view.
    MemoryViewModel* memory = rig.debug().memoryView()->model();
    rig.Key(Qt::Key_F11);
    QCOMPARE(memory->data(memory->index(4, 0), Qt::ForegroundRole).value<QColor>(), kChangedValueColor);

    // Ctrl+F10 to the caret's line in the innermost subroutine.
    // F9 again on the call's line clears its breakpoint, or the run would stop there.
    rig.PutCaret(lineOf(main));
    rig.Key(Qt::Key_F9);
    QVERIFY(rig.editor()->breakpointLines().empty());
    const uint16_t leaf = rig.At("leaf");
    rig.PutCaret(lineOf(leaf));
    rig.Key(Qt::CTRL | Qt::Key_F10);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Ran to"));
    QCOMPARE(rig.Pc(), leaf);
    QCOMPARE(rig.status(), QString("Ran to %1 leaf").arg(leaf, 4, 16) + where.arg(lineOf(leaf)));
    QVERIFY(rig.debug().eClockField()->text().startsWith("E clock "));
    // The stack view reads the two calls.
    QCOMPARE(rig.debug().stackView()->topLevelItem(0)->text(2).section(' ', 1, 1), QString("work+2"));

    // In the disassembly the arrows move its caret, and F9 acts there.
    DisassemblyView* disassembly = rig.debug().disassemblyView();
    disassembly->setFocus();
    QTest::keyClick(disassembly, Qt::Key_Down);
    QCOMPARE(disassembly->caretAddress(), std::optional<uint16_t>(uint16_t(leaf + 1)));
    QTest::keyClick(disassembly, Qt::Key_Up);
    QTest::keyClick(disassembly, Qt::Key_Up);
    const uint16_t beforeLeaf = uint16_t(leaf - 1);  // work's rts
    QCOMPARE(disassembly->caretAddress(), std::optional<uint16_t>(beforeLeaf));
    rig.Key(Qt::Key_F9);
    {
        MachineGuard guard(rig.frame->engine());
        QVERIFY(rig.frame->machine().memory.attributes[beforeLeaf] & ATTR_BREAK);
    }
    QCOMPARE(rig.editor()->breakpointLines(), std::set<uint32_t>{lineOf(beforeLeaf)});

    // F9 on a line without code is refused with the Set Breakpoint box.
    rig.PutCaret(lineOf(rig.At("work")) - 1);
    const size_t boxes = rig.boxes.boxes.size();
    rig.Key(Qt::Key_F9);
    QCOMPARE(rig.boxes.boxes.size(), boxes + 1);
    QCOMPARE(rig.boxes.boxes.back(), NoCodeBox());
}

// A watchpoint stops the run after the instruction that touched the byte:
// that line gets a mark of its own beside the current line's, until the
// next run.
void DebugViewsTest::aWatchpointMarksTheLineThatMadeIt() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    {
        MachineGuard guard(rig.frame->engine());
        QVERIFY(rig.frame->debugger().points().Add(PointKind::Watchpoint, 0x0040, "count", rig.boxes));
    }
    rig.frame->OnCommand(kCmdRun);  // the clr of count, then the run stands at main
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Watchpoint 0040"));
    SourceEditor* editor = rig.editor();
    QCOMPARE(editor->currentLine(), rig.info->LineAt(rig.At("main"))->line);
    QCOMPARE(editor->culpritLine(), editor->currentLine() - 1);
    rig.frame->OnCommand(kCmdSingleStep);
    QCOMPARE(editor->culpritLine(), 0u);
}

void DebugViewsTest::gutterClickAndStackDoubleClick() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    rig.frame->sourceView()->setCurrentWidget(rig.editor());
    const uint16_t work = rig.At("work");
    const uint32_t line = rig.info->LineAt(work)->line;
    SourceEditor* editor = rig.editor();
    const QTextCursor atLine(editor->document()->findBlockByNumber(int(line) - 1));
    const auto inGutter = [&] { return QPoint(4, editor->cursorRect(atLine).center().y()); };
    QTest::mouseClick(editor->gutter(), Qt::LeftButton, {}, inGutter());
    QCOMPARE(editor->breakpointLines(), std::set<uint32_t>{line});
    {
        MachineGuard guard(rig.frame->engine());
        QVERIFY(rig.frame->machine().memory.attributes[work] & ATTR_BREAK);
    }
    rig.frame->OnCommand(kCmdRun);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Breakpoint at"));
    QCOMPARE(rig.Pc(), work);

    // The caller's frame on the stack shows its line in the source.
    rig.frame->sourceView()->setCurrentIndex(0);
    StackView* stack = rig.debug().stackView();
    QTreeWidgetItem* caller = stack->topLevelItem(0);
    QVERIFY(caller->text(2).contains(" main "));
    // The view takes a double click on the item its press went to.
    QTest::mouseClick(stack->viewport(), Qt::LeftButton, {}, stack->visualItemRect(caller).center());
    QTest::mouseDClick(stack->viewport(), Qt::LeftButton, {}, stack->visualItemRect(caller).center());
    QCOMPARE(rig.frame->sourceView()->currentWidget(), editor);
    QCOMPARE(editor->caretLine(), rig.info->LineAt(rig.At("main"))->line);

    // A second click clears it, in the disassembly's gutter as well.
    QTest::mouseClick(editor->gutter(), Qt::LeftButton, {}, inGutter());
    QVERIFY(editor->breakpointLines().empty());
    DisassemblyView* disassembly = rig.debug().disassemblyView();
    const int row = CurrentRow(*disassembly);
    QVERIFY(row >= 0);
    QCOMPARE(disassembly->rows()[size_t(row)].address, work);
    // Labels take a row each above their instruction.
    int y = 0;
    for (int i = 0; i <= row; ++i) y += disassembly->rows()[size_t(i)].label.empty() ? 1 : 2;
    QTest::mouseClick(disassembly->viewport(), Qt::LeftButton, {},
                      QPoint(3, (y - 1) * disassembly->rowHeight() + disassembly->rowHeight() / 2));
    QVERIFY(disassembly->rows()[size_t(row)].breakpoint);
    QCOMPARE(editor->breakpointLines(), std::set<uint32_t>{line});
}

void DebugViewsTest::layoutComesBackAfterARestart() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QDockWidget* stack = rig.debug().dock(kCmdViewStack);
    QDockWidget* memory = rig.debug().dock(kCmdViewMemoryView);
    // The default: disassembly and stack on the right, memory below.
    QCOMPARE(rig.frame->dockWidgetArea(rig.debug().dock(kCmdViewDisassembly)), Qt::RightDockWidgetArea);
    QCOMPARE(rig.frame->dockWidgetArea(memory), Qt::BottomDockWidgetArea);
    QVERIFY(stack->isVisible());
    stack->close();
    rig.frame->addDockWidget(Qt::LeftDockWidgetArea, memory);
    QVERIFY(rig.frame->close());

    rig.Open();
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QVERIFY(rig.debug().dock(kCmdViewStack)->isHidden());
    QCOMPARE(rig.frame->dockWidgetArea(rig.debug().dock(kCmdViewMemoryView)), Qt::LeftDockWidgetArea);
    // The command shows it again.
    rig.frame->OnCommand(kCmdViewStack);
    QVERIFY(rig.debug().dock(kCmdViewStack)->isVisible());
}

// The program as if its folder had moved away: the line table names a
// source that is nowhere to be read.
void DebugViewsTest::missingSourcesLeaveTheDisassembly() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QFile elf(QString::fromStdString(kElf));
    QVERIFY(elf.open(QIODevice::ReadOnly));
    QByteArray bytes = elf.readAll();
    const QByteArray folder = QFileInfo(QString::fromStdString(rig.info->Files()[0].path)).absolutePath().toUtf8();
    const qsizetype at = bytes.indexOf(folder);
    QVERIFY(at >= 0);
    bytes[at + 1] = '#';
    QTemporaryDir elsewhere;
    std::optional<DebugInfo> moved =
        DebugInfo::FromElfBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                                elsewhere.path().toStdString());
    QVERIFY(moved && moved->HasLines() && !moved->Files()[0].found);

    rig.debug().dock(kCmdViewDisassembly)->close();
    rig.frame->loadedProgram().Set(std::make_shared<const DebugInfo>(std::move(*moved)), elsewhere.path());
    QCOMPARE(rig.frame->statusBar()->currentMessage(),
             QString("Source not found: %1; debug in the disassembly").arg(kFile));
    QCOMPARE(rig.status(), rig.frame->statusBar()->currentMessage());
    QCOMPARE(rig.frame->sourceView()->count(), 1);
    QVERIFY(rig.debug().dock(kCmdViewDisassembly)->isVisible());
    // The names still reach the disassembly, and a stop says where by them.
    rig.frame->OnCommand(kCmdSingleStep);
    QVERIFY(rig.status().startsWith("Stepped to "));
    QVERIFY(rig.status().contains(QString("start+3 (%1:").arg(kFile)));
    rig.frame->statusBar()->clearMessage();
    rig.frame->OnCommand(kCmdSingleStep);
    QCOMPARE(rig.frame->statusBar()->currentMessage(), QString());
}

// The row of each point: what the dock's columns say, and its box.
QStringList RowOf(const BreakpointsView& view, int row) {
    QStringList cells;
    for (int column = 0; column < BreakpointsView::kColumns; ++column) cells << view.table()->item(row, column)->text();
    cells << (view.table()->item(row, BreakpointsView::kLocation)->checkState() == Qt::Checked ? "on" : "off");
    return cells;
}

// Every kind of point in the list, and the settings typed into its cells:
// what compiles is taken, what does not is refused with its column and
// leaves the point and its cell as they were; the box turns a point off
// and the gutter loses its mark.
void DebugViewsTest::breakpointsDockListsAndEditsThePoints() {
    FrameRig rig;
    const uint16_t main = rig.At("main");
    const uint16_t leaf = rig.At("leaf");
    int logpoint = 0;
    {
        MachineGuard guard(rig.frame->engine());
        PointTable& points = rig.frame->debugger().points();
        std::string refusal;
        QVERIFY(points.Add(PointKind::Breakpoint, main, "main", rig.boxes));
        logpoint = *points.Add(PointKind::Breakpoint, leaf, "leaf", PointSettings{"", "", "A={A}"}, rig.info.get(),
                               rig.boxes, &refusal);
        QVERIFY(points.Add(PointKind::Watchpoint, 0x0040, "0040", PointSettings{"[count] > 3", "", ""}, rig.info.get(),
                           rig.boxes, &refusal, kWatchWrite, 2));
        QVERIFY(points.Add(PointKind::Watchpoint, 0x0050, "0050", rig.boxes, kWatchRead));
        rig.debug().Refresh();
    }
    BreakpointsView& view = *rig.debug().breakpointsView();
    QCOMPARE(view.table()->rowCount(), 4);
    const QString mainAt = QString("main ($%1)").arg(QString::number(main, 16).toUpper().rightJustified(4, '0'));
    QCOMPARE(RowOf(view, 0), QStringList({mainAt, "Breakpoint", "", "", "", "0", "on"}));
    QCOMPARE(RowOf(view, 1).mid(1), QStringList({"Logpoint", "", "", "A={A}", "0", "on"}));
    QCOMPARE(RowOf(view, 2), QStringList({"$0040", "Watchpoint (write, word)", "[count] > 3", "", "", "0", "on"}));
    QCOMPARE(RowOf(view, 3).mid(1, 1), QStringList({"Watchpoint (read)"}));

    struct Case {
        int row;
        int column;
        const char* typed;
        const char* refusal;  // the start of the problem's text; empty: taken
        const char* cell;     // what the cell shows after it
    };
    const Case cases[] = {
        {0, BreakpointsView::kCondition, "X ==", "condition: column", ""},
        {0, BreakpointsView::kCondition, "X == 2010", "", "X == 2010"},
        {0, BreakpointsView::kHitCondition, ">= ", "hit condition", ""},
        {0, BreakpointsView::kHitCondition, "% 3", "", "% 3"},
        {2, BreakpointsView::kCondition, "[count] >", "condition: column", "[count] > 3"},
        {1, BreakpointsView::kLogMessage, "A={A", "log message", "A={A}"},
        {1, BreakpointsView::kLogMessage, "", "", ""},
    };
    for (const Case& c : cases) {
        view.table()->item(c.row, c.column)->setText(c.typed);
        const QString problem = view.problem()->text();
        QVERIFY2(QString(c.refusal).isEmpty() ? problem.isEmpty() : problem.startsWith(c.refusal), qPrintable(problem));
        QCOMPARE(view.table()->item(c.row, c.column)->text(), QString(c.cell));
    }
    {
        MachineGuard guard(rig.frame->engine());
        const PointTable& points = rig.frame->debugger().points();
        QCOMPARE(points.All()[0].condition, std::string("X == 2010"));
        QCOMPARE(points.All()[0].hitCondition, std::string("% 3"));
        QCOMPARE(points.All()[2].condition, std::string("[count] > 3"));
        // Its message gone, the logpoint is a breakpoint again.
        QCOMPARE(points.Find(logpoint)->logMessage, std::string());
    }
    QCOMPARE(view.table()->item(1, BreakpointsView::kKind)->text(), QString("Breakpoint"));

    const uint32_t mainLine = rig.info->LineAt(main)->line;
    QVERIFY(rig.editor()->breakpointLines().count(mainLine) == 1);
    view.table()->item(0, BreakpointsView::kLocation)->setCheckState(Qt::Unchecked);
    {
        MachineGuard guard(rig.frame->engine());
        const PointTable& points = rig.frame->debugger().points();
        QVERIFY(!points.All()[0].enabled);
        QVERIFY(!points.Has(PointKind::Breakpoint, main));
        // Off, it keeps its settings for when it is turned on again.
        QCOMPARE(points.All()[0].condition, std::string("X == 2010"));
    }
    QVERIFY(rig.editor()->breakpointLines().count(mainLine) == 0);
    QCOMPARE(rig.editor()->pointMark(mainLine), uint8_t(SourceEditor::kMarkDisabled));
    QCOMPARE(RowOf(view, 0).last(), QString("off"));
    view.table()->item(0, BreakpointsView::kLocation)->setCheckState(Qt::Checked);
    QVERIFY(rig.editor()->breakpointLines().count(mainLine) == 1);
}

// At a stop the dock shows the hits so far; a logpoint's lines come out in
// the Output pane and the run goes on past it.
void DebugViewsTest::breakpointsDockFollowsTheHitsAndLogs() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    {
        MachineGuard guard(rig.frame->engine());
        PointTable& points = rig.frame->debugger().points();
        std::string refusal;
        QVERIFY(points.Add(PointKind::Breakpoint, rig.At("main"), "main", PointSettings{"", "3", ""}, rig.info.get(),
                           rig.boxes, &refusal));
        QVERIFY(points.Add(PointKind::Breakpoint, rig.At("leaf"), "leaf", PointSettings{"", "", "A={A}"},
                           rig.info.get(), rig.boxes, &refusal));
    }
    rig.frame->OnCommand(kCmdRun);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Breakpoint"));
    QCOMPARE(rig.Pc(), rig.At("main"));
    const BreakpointsView& view = *rig.debug().breakpointsView();
    QCOMPARE(view.table()->item(0, BreakpointsView::kHits)->text(), QString("3"));
    QCOMPARE(view.table()->item(1, BreakpointsView::kHits)->text(), QString("2"));
    const QPlainTextEdit& output = *rig.debug().outputPane();
    QTRY_COMPARE(output.blockCount(), 2);
    for (const QString& line : output.toPlainText().split('\n'))
        QVERIFY2(line.startsWith("log leaf: A="), qPrintable(line));
}

QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

void Choose(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) action->trigger();
    }
    menu->close();
}

// The gutter's menu on a line: a logpoint set through "Edit Breakpoint..."
// (a bad message refused in the dialog, which stays), its diamond mark,
// hollow once disabled, and gone with the point.
void DebugViewsTest::gutterMenuEditsDisablesAndRemoves() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    const uint16_t leaf = rig.At("leaf");
    const uint32_t line = rig.info->LineAt(leaf)->line;
    SourceEditor* editor = rig.editor();
    QMenu* menu = rig.debug().GutterMenu(0, line);
    QCOMPARE(ActionTexts(*menu), QStringList({"Insert Breakpoint", "Edit Breakpoint..."}));
    Choose(menu, "Edit Breakpoint...");
    auto* dialog = rig.frame->findChild<PointSettingsDlg*>();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    dialog->logMessageField()->setText("A={A");
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->problem()->text().startsWith("log message"), qPrintable(dialog->problem()->text()));
    QVERIFY(editor->breakpointLines().empty());
    dialog->logMessageField()->setText("A={A}");
    dialog->accept();
    QVERIFY(!dialog->isVisible());
    {
        MachineGuard guard(rig.frame->engine());
        const std::vector<DebugPoint>& all = rig.frame->debugger().points().All();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].address, leaf);
        QCOMPARE(all[0].logMessage, std::string("A={A}"));
        QCOMPARE(all[0].location, std::string(kFile) + ":" + std::to_string(line));
    }
    QCOMPARE(editor->breakpointLines(), std::set<uint32_t>{line});
    QCOMPARE(editor->pointMark(line), uint8_t(SourceEditor::kMarkLogpoint));
    const BreakpointsView& view = *rig.debug().breakpointsView();
    QCOMPARE(view.table()->rowCount(), 1);
    QCOMPARE(view.table()->item(0, BreakpointsView::kKind)->text(), QString("Logpoint"));

    menu = rig.debug().GutterMenu(0, line);
    QCOMPARE(ActionTexts(*menu), QStringList({"Edit Breakpoint...", "Disable", "Remove Breakpoint"}));
    Choose(menu, "Disable");
    QVERIFY(editor->breakpointLines().empty());
    QCOMPARE(editor->pointMark(line), uint8_t(SourceEditor::kMarkLogpoint | SourceEditor::kMarkDisabled));
    QCOMPARE(view.table()->item(0, BreakpointsView::kLocation)->checkState(), Qt::Unchecked);
    menu = rig.debug().GutterMenu(0, line);
    QVERIFY(ActionTexts(*menu).contains("Enable"));
    Choose(menu, "Remove Breakpoint");
    QCOMPARE(editor->pointMark(line), uint8_t(0));
    QCOMPARE(view.table()->rowCount(), 0);

    // A line without code: the dialog is never shown, the box says why.
    Choose(rig.debug().GutterMenu(0, CommentLine(Loaded())), "Edit Breakpoint...");
    QVERIFY(rig.frame->findChild<PointSettingsDlg*>() == nullptr ||
            !rig.frame->findChild<PointSettingsDlg*>()->isVisible());
    QCOMPARE(rig.boxes.boxes.size(), size_t(1));
}

// Watches are evaluated again at each step, and only those whose value
// moved are marked; one that cannot be evaluated says why. The source's
// menu adds the selection; Delete and the list's menu take rows away.
void DebugViewsTest::watchDockFollowsTheStops() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    WatchView& watch = *rig.debug().watchView();
    for (const char* text : {"SP", "  ", "[count]", "X +"}) watch.Add(text);
    QCOMPARE(watch.expressions(), std::vector<std::string>({"SP", "[count]", "X +"}));
    const auto value = [&](int row) { return watch.list()->topLevelItem(row)->text(1); };
    QVERIFY2(value(2).startsWith("<"), qPrintable(value(2)));
    struct Step {
        std::vector<bool> changed;  // SP, [count], X +
    };
    const Step steps[] = {
        {{true, false, false}},  // lds #0x7fff
        {{false, true, false}},  // clr count
        {{true, false, false}},  // jsr work
    };
    for (const Step& step : steps) {
        rig.frame->OnCommand(kCmdSingleStep);
        QTRY_VERIFY(rig.Idle());
        for (int row = 0; row < 3; ++row) QCOMPARE(watch.changed(row), bool(step.changed[size_t(row)]));
    }
    QVERIFY2(value(0).contains("7ffd", Qt::CaseInsensitive), qPrintable(value(0)));
    QVERIFY(watch.list()->topLevelItem(0)->foreground(1).color() == kChangedValueColor);
    QVERIFY(watch.list()->topLevelItem(1)->foreground(1).color() != kChangedValueColor);

    // The word under the point of the source's menu.
    SourceEditor* editor = rig.editor();
    rig.frame->sourceView()->setCurrentWidget(editor);
    const QTextBlock main = editor->document()->findBlockByNumber(int(rig.info->LineAt(rig.At("main"))->line) - 1);
    QTextCursor word(main);
    word.movePosition(QTextCursor::EndOfBlock);
    word.movePosition(QTextCursor::StartOfWord);
    editor->setTextCursor(QTextCursor(main));
    std::unique_ptr<QMenu> menu(editor->ContextMenu(editor->cursorRect(word).center()));
    Choose(menu.get(), "Add Watch");
    QCOMPARE(watch.expressions().back(), std::string("work"));
    // The selection, wherever the point is.
    QTextCursor label(main);
    label.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
    editor->setTextCursor(label);
    menu.reset(editor->ContextMenu(QPoint(1, 1)));
    Choose(menu.get(), "Add Watch");
    QCOMPARE(watch.expressions().back(), std::string("main"));

    watch.Remove(0);
    watch.list()->setFocus();
    watch.list()->setCurrentItem(watch.list()->topLevelItem(1));
    QTest::keyClick(watch.list(), Qt::Key_Delete);
    QCOMPARE(watch.expressions(), std::vector<std::string>({"[count]", "work", "main"}));
}

// The memory view's menu puts a watchpoint of the access chosen on the
// selected bytes: a word on two, a byte each on more, a refusal past the
// limit; the write-only one on count stops the run at the clr.
void DebugViewsTest::memoryMenuSetsDataBreakpoints() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    MemoryView& memory = *rig.debug().memoryView();
    const auto select = [&](int first, int last) {
        QItemSelection selection;
        for (int address = first; address <= last; ++address) {
            const QModelIndex at = memory.model()->index(address / 16, address % 16);
            selection.select(at, at);
        }
        memory.table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    };
    const auto choose = [&](const QString& text) {
        for (QAction* action : memory.breakActions()) {
            if (action->text() == text) action->trigger();
        }
    };
    select(0x40, 0x41);
    choose("Break on Write");
    select(0x50, 0x52);
    choose("Break on Read");
    QCOMPARE(rig.frame->statusBar()->currentMessage(), QString("Data breakpoint on read at $0050-$0052"));
    select(0x60, 0x60 + DebugSession::kMaxDataBytes);
    choose("Break on Access");
    QVERIFY(rig.frame->statusBar()->currentMessage().startsWith("Select at most"));
    const QModelIndex characters = memory.model()->index(0x70 / 16, MemoryViewModel::kTextColumn);
    memory.table()->selectionModel()->select(characters, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(memory.SelectedBytes(), std::make_pair(uint16_t(0x70), 16));
    {
        MachineGuard guard(rig.frame->engine());
        const std::vector<DebugPoint>& all = rig.frame->debugger().points().All();
        QCOMPARE(all.size(), size_t(4));
        QCOMPARE(all[0].address, uint16_t(0x40));
        QCOMPARE(all[0].length, uint8_t(2));
        QCOMPARE(all[0].access, kWatchWrite);
        for (size_t i = 1; i < 4; ++i) {
            QCOMPARE(all[i].address, uint16_t(0x50 + i - 1));
            QCOMPARE(all[i].length, uint8_t(1));
            QCOMPARE(all[i].access, kWatchRead);
        }
    }
    QCOMPARE(rig.debug().breakpointsView()->table()->rowCount(), 4);
    rig.frame->OnCommand(kCmdRun);
    QTRY_VERIFY(rig.Idle() && rig.status().startsWith("Watchpoint"));
    QCOMPARE(rig.Pc(), rig.At("main"));
}

// A hover over a register or a label gives its value and the byte and word
// there; other words give nothing.
void DebugViewsTest::hoverShowsRegistersAndLabels() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    for (int i = 0; i < 2; ++i) {  // lds, clr count
        rig.frame->OnCommand(kCmdSingleStep);
        QTRY_VERIFY(rig.Idle());
    }
    DebugSession& debug = rig.debug();
    QCOMPARE(debug.HoverText("count"), QString("count at $0040: byte $00, word .."));
    // Nothing was pushed yet: the stack's bytes have no value.
    QCOMPARE(debug.HoverText("sp"), QString("SP = $7fff (32767): byte .., word .."));
    QVERIFY2(debug.HoverText("A").startsWith("A = $"), qPrintable(debug.HoverText("A")));
    QVERIFY(debug.HoverText("ldaa").isEmpty());
    QVERIFY(debug.HoverText("nowhere").isEmpty());
    // The editor asks about the word under the mouse.
    SourceEditor* editor = rig.editor();
    rig.frame->sourceView()->setCurrentWidget(editor);
    QTextCursor word(editor->document()->findBlockByNumber(int(rig.info->LineAt(rig.At("main"))->line) - 1));
    word.movePosition(QTextCursor::EndOfBlock);
    word.movePosition(QTextCursor::PreviousCharacter);
    QCOMPARE(editor->HoverText(editor->cursorRect(word).center()), debug.HoverText("work"));
    const QString work = QString("work at $%1: byte $").arg(rig.At("work"), 4, 16, QChar('0'));
    QVERIFY2(debug.HoverText("work").startsWith(work), qPrintable(debug.HoverText("work")));
}

QTEST_MAIN(DebugViewsTest)
#include "debug_views_test.moc"
