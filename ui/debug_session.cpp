#include "ui/debug_session.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "debuginfo/debug_info.h"
#include "debuginfo/where.h"
#include "run/points.h"
#include "run/stop_hint.h"
#include "ui/breakpoints_dock.h"
#include "ui/commands.h"
#include "ui/deferred_boxes.h"
#include "ui/disassembly_view.h"
#include "ui/icons.h"
#include "ui/memory_view.h"
#include "ui/register_dlg.h"
#include "ui/source_view.h"
#include "ui/stack_view.h"
#include "ui/watch_dock.h"

namespace {

QString ToolTipOf(int command) {
    const std::string_view tip = ToolTipPrompt(command);
    return QString::fromUtf8(tip.data(), qsizetype(tip.size()));
}

}  // namespace

DebugSession::DebugSession(QMainWindow& window, Debugger& debugger, MessageHost& boxes, SettingsStore& store,
                           SourceView& centre, Hooks hooks)
    : QObject(&window),
      window_(window),
      debugger_(debugger),
      engine_(debugger.engine()),
      boxes_(boxes),
      store_(store),
      centre_(centre),
      hooks_(std::move(hooks)) {
    disassembly_ = new DisassemblyView(engine_);
    memory_ = new MemoryView(engine_, boxes_);
    memory_->SetChanges(&changes_);
    stack_ = new StackView(engine_);
    window_.setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    disassemblyDock_ = MakeDock("Disassembly", "disassemblyDock", disassembly_, Qt::RightDockWidgetArea);
    stackDock_ = MakeDock("Stack", "stackDock", stack_, Qt::RightDockWidgetArea);
    window_.splitDockWidget(disassemblyDock_, stackDock_, Qt::Vertical);
    memoryDock_ = MakeDock("Memory View", "memoryDock", memory_, Qt::BottomDockWidgetArea);
    window_.resizeDocks({disassemblyDock_, stackDock_}, {3, 1}, Qt::Vertical);
    // The points and the logpoints' lines share the memory view's room, a
    // tab each, as the watch and output panes of a desktop debugger do.
    breakpoints_ = new BreakpointsView(engine_, debugger_.points());
    output_ = new OutputPane;
    breakpointsDock_ = MakeDock("Breakpoints", "breakpointsDock", breakpoints_, Qt::BottomDockWidgetArea);
    outputDock_ = MakeDock("Output", "outputDock", output_, Qt::BottomDockWidgetArea);
    window_.tabifyDockWidget(memoryDock_, breakpointsDock_);
    window_.tabifyDockWidget(breakpointsDock_, outputDock_);
    watch_ = new WatchView([this](const std::string& text) { return debugger_.Evaluate(text, info_.get()); });
    watchDock_ = MakeDock("Watch", "watchDock", watch_, Qt::BottomDockWidgetArea);
    window_.tabifyDockWidget(outputDock_, watchDock_);
    connect(&centre_, &SourceView::WatchRequested, this, [this](const QString& text) {
        watch_->Add(text);
        watchDock_->show();
        watchDock_->raise();
    });
    memoryDock_->raise();
    connect(output_, &OutputPane::Logged, this,
            [this](const QString& line) { window_.statusBar()->showMessage(line, 5000); });
    connect(breakpoints_, &BreakpointsView::PointsChanged, this, [this] {
        MachineGuard guard(engine_);
        PointsChanged();
    });
    centre_.SetHover([this](const QString& word) { return HoverText(word); });
    connect(memory_, &MemoryView::DataBreakpointRequested, this, &DebugSession::SetDataBreakpoint);
    connect(&centre_, &SourceView::PointMenuRequested, this, [this](uint32_t file, uint32_t line, const QPoint& at) {
        if (QMenu* menu = GutterMenu(file, line)) menu->popup(at);
    });

    connect(disassembly_, &DisassemblyView::ToggleRequested, this, &DebugSession::ToggleAddress);
    connect(&centre_, &SourceView::ToggleRequested, this, &DebugSession::ToggleLine);
    connect(stack_, &StackView::PlaceRequested, this, [this](uint16_t address) {
        if (centre_.ShowAddress(address)) return;
        MachineGuard guard(engine_);
        disassembly_->ShowAddress(address);
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == disassembly_) disassemblyHasCaret_ = true;
        if (qobject_cast<SourceEditor*>(now) != nullptr) disassemblyHasCaret_ = false;
    });

    status_ = new QLabel("Ready to run");
    eClock_ = new QLabel(QString::fromStdString(EClockText(0)));
    for (QLabel* label : {status_, eClock_}) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Beside the message pane, before the keyboard indicators, and no wider
    // than its text: a stretching pane would leave the menu prompts and the
    // program's messages no room to show in.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    window_.statusBar()->insertPermanentWidget(1, status_);
    window_.statusBar()->insertPermanentWidget(2, eClock_);
    {
        MachineGuard guard(engine_);
        Rebase();
        disassembly_->FollowPc();
        // Called on the worker with the machine held: the line is queued
        // for the pane, and said in the message pane as the run goes on.
        debugger_.points().SetLogSink([output = output_](const DebugPoint& point, const std::string& message) {
            output->Post("log " + point.location + ": " + message);
        });
    }
}

// The log sink keeps the pane's address: the frame shuts the worker down
// before its windows go, so no hit calls it after.
DebugSession::~DebugSession() = default;

QDockWidget* DebugSession::MakeDock(const QString& title, const char* name, QWidget* view, Qt::DockWidgetArea area) {
    auto* dock = new QDockWidget(title, &window_);
    dock->setObjectName(name);
    dock->setWidget(view);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    window_.addDockWidget(area, dock);
    return dock;
}

QDockWidget* DebugSession::dock(int command) const {
    switch (command) {
        case kCmdViewDisassembly: return disassemblyDock_;
        case kCmdViewMemoryView: return memoryDock_;
        case kCmdViewStack: return stackDock_;
        default: return nullptr;
    }
}

void DebugSession::ShowDock(int command) {
    QDockWidget* shown = dock(command);
    shown->show();
    shown->raise();
    shown->widget()->setFocus();
}

std::vector<std::pair<int, std::function<void()>>> DebugSession::Commands() {
    return {
        {kCmdStepOver,
         [this] {
             SetCause(StopCause::StepOver);
             debugger_.StepOver();
         }},
        {kCmdStepOut,
         [this] {
             SetCause(StopCause::StepOut);
             debugger_.StepOut();
         }},
        {kCmdRunToCursor, [this] { RunToCaret(); }},
        {kCmdToggleBreakpoint, [this] { ToggleBreakpointAtCaret(); }},
        {kCmdViewDisassembly, [this] { ShowDock(kCmdViewDisassembly); }},
        {kCmdViewMemoryView, [this] { ShowDock(kCmdViewMemoryView); }},
        {kCmdViewStack, [this] { ShowDock(kCmdViewStack); }},
    };
}

QAction* DebugSession::DebugAction(const QString& text, int command, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The keys work from the free tool windows too (registers, terminal),
        // as a debugger's do; a modal dialog still keeps them to itself.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    QString tip = QString(text).remove('&');
    if (!key.isEmpty()) tip += " (" + key.toString(QKeySequence::NativeText) + ")";
    action->setToolTip(tip);
    const std::string_view status = StatusPrompt(command);
    action->setStatusTip(QString::fromUtf8(status.data(), qsizetype(status.size())));
    const QIcon icon = ToolbarIcon(command);
    if (!icon.isNull()) action->setIcon(icon);
    connect(action, &QAction::triggered, this, [this, command] { hooks_.command(command); });
    actions_.emplace_back(action, command);
    return action;
}

int DebugSession::commandOf(const QAction* action) const {
    for (const auto& [made, command] : actions_) {
        if (made == action) return command;
    }
    return 0;
}

QAction* DebugSession::action(int command) const {
    for (const auto& [made, number] : actions_) {
        if (number == command) return made;
    }
    return nullptr;
}

void DebugSession::BuildMenuAndToolBar(QAction* before) {
    menu_ = new QMenu("&Debug", &window_);
    QAction* run = DebugAction("&Continue", kCmdRun, Qt::Key_F5);
    QAction* stop = DebugAction("Sto&p", kCmdStop, Qt::SHIFT | Qt::Key_F5);
    QAction* into = DebugAction("Step &Into", kCmdSingleStep, Qt::Key_F11);
    QAction* over = DebugAction("Step &Over", kCmdStepOver, Qt::Key_F10);
    QAction* out = DebugAction("Step O&ut", kCmdStepOut, Qt::SHIFT | Qt::Key_F11);
    QAction* toCursor = DebugAction("Run to &Cursor", kCmdRunToCursor, Qt::CTRL | Qt::Key_F10);
    QAction* toggle = DebugAction("Toggle &Breakpoint", kCmdToggleBreakpoint, Qt::Key_F9);
    menu_->addActions({run, stop});
    menu_->addSeparator();
    menu_->addActions({into, over, out, toCursor});
    menu_->addSeparator();
    menu_->addAction(toggle);
    menu_->addSeparator();
    for (int command : {kCmdViewDisassembly, kCmdViewMemoryView, kCmdViewStack}) {
        QAction* view = dock(command)->toggleViewAction();
        // Shown from the menu, the view takes the keyboard, so F9 and the
        // arrows act on it at once.
        connect(view, &QAction::triggered, this, [this, command](bool shown) {
            if (shown) ShowDock(command);
        });
        view->setStatusTip("Show or hide the " + dock(command)->windowTitle().toLower() + " window");
        menu_->addAction(view);
        actions_.emplace_back(view, command);
    }
    for (QDockWidget* pane : {breakpointsDock_, watchDock_, outputDock_}) {
        QAction* view = pane->toggleViewAction();
        connect(view, &QAction::triggered, pane, [pane](bool shown) {
            if (!shown) return;
            pane->raise();
            pane->widget()->setFocus();
        });
        view->setStatusTip("Show or hide the " + pane->windowTitle().toLower() + " window");
        menu_->addAction(view);
    }
    if (before != nullptr) {
        window_.menuBar()->insertMenu(before, menu_);
    } else {
        window_.menuBar()->addMenu(menu_);
    }

    toolBar_ = new QToolBar("Debug", &window_);
    toolBar_->setObjectName("debugToolBar");
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->addActions({run, stop, into, over, out, toCursor});
    toolBar_->addSeparator();
    toolBar_->addAction(toggle);
    // Run, Stop and Step keep the classic tool bar's pictures; their tooltips name the key.
    for (QAction* action : {run, stop, into}) {
        action->setToolTip(ToolTipOf(action == run    ? kCmdRun
                                     : action == stop ? kCmdStop
                                                      : kCmdSingleStep) +
                           " (" + action->shortcut().toString(QKeySequence::NativeText) + ")");
    }
    window_.addToolBar(Qt::TopToolBarArea, toolBar_);
}

void DebugSession::SetDebugInfo(std::shared_ptr<const DebugInfo> info) {
    info_ = std::move(info);
    const std::vector<std::string> missing = centre_.SetDebugInfo(info_);
    disassembly_->SetDebugInfo(info_);
    memory_->SetDebugInfo(info_);
    stack_->SetDebugInfo(info_);
    breakpoints_->SetDebugInfo(info_);
    if (!missing.empty()) {
        QStringList names;
        for (const std::string& name : missing) names << QString::fromStdString(name);
        // Said in the status field too, which keeps it until the first stop
        // when another message takes the message pane.
        const QString note = QString("Source not found: %1; debug in the disassembly").arg(names.join(", "));
        window_.statusBar()->showMessage(note);
        status_->setText(note);
        disassemblyDock_->show();
    }
    MachineGuard guard(engine_);
    Refresh();
    disassembly_->FollowPc();
    centre_.ShowPc(engine_.machine().cpu.PC);
}

void DebugSession::Rebase() {
    changes_.Rebase(engine_.machine());
    ShowChangesInRegisters();
}

void DebugSession::Refresh() {
    const Machine& m = engine_.machine();
    disassembly_->Refresh();
    memory_->Refresh();
    stack_->Refresh();
    ShowBreakpoints();
    eClock_->setText(QString::fromStdString(EClockText(engine_.EClocks().eClocks)));
    if (debugger_.Busy()) status_->setText(QString::fromStdString(RunningStatusText(m.cpu.waitState != 0)));
}

void DebugSession::ShowBreakpoints() {
    // The hits change with every pass of a run: the list follows them at
    // the stops.
    if (!debugger_.Busy()) breakpoints_->Refresh();
    if (!info_ || !info_->HasLines()) return;
    std::vector<std::set<uint32_t>> lines(info_->Files().size());
    for (uint32_t file = 0; file < lines.size(); ++file) {
        if (centre_.editor(file) != nullptr) lines[file] = BreakpointLines(engine_.machine(), *info_, file);
    }
    centre_.ShowBreakpoints(lines);

    // Per line: whether some point there is on, and whether those that count
    // (the ones on, or all when none is) log rather than stop.
    struct LineState {
        bool on = false;
        bool allLogOn = true;
        bool allLogOff = true;
    };
    std::vector<std::map<uint32_t, LineState>> states(info_->Files().size());
    for (const DebugPoint& p : debugger_.points().All()) {
        if (p.kind != PointKind::Breakpoint) continue;
        const std::optional<SourcePosition> at = info_->LineAt(p.address);
        if (!at || at->file >= states.size()) continue;
        LineState& state = states[at->file][at->line];
        const bool log = !p.logMessage.empty();
        if (p.enabled) {
            state.on = true;
            state.allLogOn = state.allLogOn && log;
        } else {
            state.allLogOff = state.allLogOff && log;
        }
    }
    std::vector<std::map<uint32_t, uint8_t>> marks(states.size());
    for (size_t file = 0; file < states.size(); ++file) {
        for (const auto& [line, state] : states[file]) {
            const uint8_t mark =
                uint8_t((state.on ? 0 : SourceEditor::kMarkDisabled) |
                        ((state.on ? state.allLogOn : state.allLogOff) ? SourceEditor::kMarkLogpoint : 0));
            if (mark != 0) marks[file][line] = mark;
        }
    }
    centre_.ShowPointMarks(marks);
}

void DebugSession::PointsChanged() {
    ShowBreakpoints();
    disassembly_->Refresh();
}

const DebugPoint* DebugSession::LinePoint(uint32_t file, uint32_t line, std::optional<uint16_t>* address) const {
    *address = std::nullopt;
    if (!info_ || file >= info_->Files().size() || line == 0) return nullptr;
    const std::vector<uint32_t> addresses = info_->LineAddresses(info_->Files()[file].name, line);
    if (addresses.empty() || addresses.front() > 0xFFFF) return nullptr;
    *address = uint16_t(addresses.front());
    for (const DebugPoint& p : debugger_.points().All()) {
        if (p.kind == PointKind::Breakpoint && p.address == **address) return &p;
    }
    return nullptr;
}

QMenu* DebugSession::GutterMenu(uint32_t file, uint32_t line) {
    if (!info_ || file >= info_->Files().size()) return nullptr;
    auto* menu = new QMenu(&window_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<uint16_t> address;
    int id = 0;
    bool enabled = false;
    {
        MachineGuard guard(engine_);
        if (const DebugPoint* p = LinePoint(file, line, &address)) {
            id = p->id;
            enabled = p->enabled;
        }
    }
    if (id != 0) {
        connect(menu->addAction("Edit Breakpoint..."), &QAction::triggered, this,
                [this, file, line] { EditLinePoint(file, line); });
        connect(menu->addAction(enabled ? "Disable" : "Enable"), &QAction::triggered, this, [this, id, enabled] {
            MachineGuard guard(engine_);
            debugger_.points().Enable(id, !enabled);
            PointsChanged();
        });
        connect(menu->addAction("Remove Breakpoint"), &QAction::triggered, this, [this, id] {
            MachineGuard guard(engine_);
            debugger_.points().Remove(id);
            PointsChanged();
        });
    } else {
        // A line without code still gets the menu: its items say why they
        // cannot set anything when chosen, as F9 does.
        connect(menu->addAction("Insert Breakpoint"), &QAction::triggered, this,
                [this, file, line] { ToggleLine(file, line); });
        connect(menu->addAction("Edit Breakpoint..."), &QAction::triggered, this,
                [this, file, line] { EditLinePoint(file, line); });
    }
    return menu;
}

QString DebugSession::HoverText(const QString& word) {
    if (debugger_.Busy()) return {};
    const QString upper = word.toUpper();
    static const QStringList kByteRegisters = {"A", "B", "CCR"};
    static const QStringList kWordRegisters = {"D", "X", "Y", "SP", "PC"};
    const bool byteRegister = kByteRegisters.contains(upper);
    const bool wordRegister = kWordRegisters.contains(upper);
    const std::string name = word.toStdString();
    if (!byteRegister && !wordRegister && !(info_ && info_->AddressOf(name))) return {};
    const auto evaluate = [this](const std::string& text) { return debugger_.Evaluate(text, info_.get()); };
    // "$2000: $05" gives "$05"; an error its text.
    const auto after = [](const Evaluation& value) {
        if (!value.error.empty()) return QString::fromStdString(value.error);
        const QString result = QString::fromStdString(value.result);
        const qsizetype colon = result.lastIndexOf(": ");
        return colon < 0 ? result : result.mid(colon + 2);
    };
    if (byteRegister) return upper + " = " + QString::fromStdString(evaluate(upper.toStdString()).result);
    const std::string at = wordRegister ? "[" + upper.toStdString() + "]" : name;
    const QString value = wordRegister
                              ? upper + " = " + QString::fromStdString(evaluate(upper.toStdString()).result)
                              : word + " at " + QString::fromStdString(evaluate(name).result).section(':', 0, 0);
    return value + ": byte " + after(evaluate(at)) + ", word " + after(evaluate(at + ":2"));
}

void DebugSession::SetDataBreakpoint(uint16_t first, int count, uint8_t access) {
    if (count > kMaxDataBytes || first + count > int(kMemorySize)) {
        window_.statusBar()->showMessage(
            QString("Select at most %1 bytes for a data breakpoint, or set one on a word").arg(kMaxDataBytes));
        return;
    }
    const auto hex = [](int address) { return QString("%1").arg(address, 4, 16, QChar('0')).toUpper(); };
    DeferredBoxes boxes;
    int set = 0;
    {
        MachineGuard guard(engine_);
        PointTable& points = debugger_.points();
        const int step = count == 2 ? 2 : 1;
        for (int address = first; address < first + count; address += step) {
            if (points.Add(PointKind::Watchpoint, uint16_t(address), hex(address).toStdString(), boxes, access,
                           uint8_t(step))) {
                ++set;
            }
        }
        PointsChanged();
    }
    if (set > 0) {
        const char* kind = access == kWatchRead ? "read" : access == kWatchWrite ? "write" : "access";
        const QString where = count == 1 ? "$" + hex(first) : "$" + hex(first) + "-$" + hex(first + count - 1);
        window_.statusBar()->showMessage(QString("Data breakpoint on %1 at %2").arg(kind, where));
    }
    boxes.ShowAll(boxes_);
}

void DebugSession::EditLinePoint(uint32_t file, uint32_t line) {
    if (!info_ || file >= info_->Files().size() || RefuseNewLine(line)) return;
    std::optional<uint16_t> address;
    PointSettings settings;
    {
        MachineGuard guard(engine_);
        if (const DebugPoint* p = LinePoint(file, line, &address)) {
            settings = {p->condition, p->hitCondition, p->logMessage, p->temporary};
        }
    }
    if (!address) {
        boxes_.ShowMessageBox(NoCodeBox());
        return;
    }
    const std::string location = info_->Files()[file].name + ":" + std::to_string(line);
    auto apply = [this, file, line, location](const PointSettings& typed) {
        std::string refusal;
        DeferredBoxes boxes;
        {
            MachineGuard guard(engine_);
            std::optional<uint16_t> at;
            // Looked up again: the point may have gone while the dialog was up.
            if (const DebugPoint* p = LinePoint(file, line, &at)) {
                refusal = debugger_.points().Configure(p->id, typed, info_.get());
            } else if (at) {
                debugger_.points().Add(PointKind::Breakpoint, *at, location, typed, info_.get(), boxes, &refusal);
            } else {
                refusal = "The line holds no code";
            }
            PointsChanged();
        }
        boxes.ShowAll(boxes_);
        return refusal;
    };
    auto* dialog = new PointSettingsDlg(QString("Breakpoint at %1").arg(QString::fromStdString(location)), settings,
                                        std::move(apply), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DebugSession::RunStopped(const StopReport& report) {
    {
        MachineGuard guard(engine_);
        const Machine& m = engine_.machine();
        changes_.Stopped(m);
        ShowCulprit(MadeByInstruction(report) && report.instruction != m.cpu.PC
                        ? std::optional<uint16_t>(report.instruction)
                        : std::nullopt);
        std::string text = StopStatusText(report, cause_, m.cpu.PC, info_.get());
        if (const std::string hint = StopHint(report, m, info_.get()); !hint.empty()) text += " — " + hint;
        status_->setText(QString::fromStdString(text));
        cause_ = StopCause::Run;
        memory_->Refresh();
        breakpoints_->Refresh();
        disassembly_->FollowPc();
        centre_.ShowPc(m.cpu.PC);
        ShowChangesInRegisters();
    }
    // The evaluator takes the machine itself.
    watch_->Update();
}

void DebugSession::ShowCulprit(std::optional<uint16_t> address) {
    centre_.ShowCulprit(address);
    disassembly_->SetCulprit(address);
}

void DebugSession::SetCause(StopCause cause) {
    cause_ = cause;
    ShowCulprit(std::nullopt);
}

void DebugSession::NewProgram(const QString& file) {
    ShowCulprit(std::nullopt);
    cause_ = StopCause::Run;
    status_->setText(QString("Loaded %1: ready to run").arg(file));
    MachineGuard guard(engine_);
    Refresh();
    disassembly_->FollowPc();
    centre_.ShowPc(engine_.machine().cpu.PC);
}

void DebugSession::WentBack(const std::string& what) {
    ShowCulprit(std::nullopt);
    {
        MachineGuard guard(engine_);
        const Machine& m = engine_.machine();
        changes_.Stopped(m);
        status_->setText(QString::fromStdString(what + " to " + FormatWhere(m.cpu.PC, info_.get()).substr(3)));
        memory_->Refresh();
        disassembly_->FollowPc();
        centre_.ShowPc(m.cpu.PC);
        ShowChangesInRegisters();
    }
    watch_->Update();
}

void DebugSession::ShowChangesInRegisters() {
    if (CRegisterDlg* registers = hooks_.registers ? hooks_.registers() : nullptr) {
        registers->ShowChanges(changes_.registers());
    }
}

bool DebugSession::RefuseNewLine(uint32_t line) {
    if (line != 0) return false;
    window_.statusBar()->showMessage("The line was written after the program was assembled: assemble it (F7) first");
    return true;
}

void DebugSession::ToggleLine(uint32_t file, uint32_t line) {
    if (!info_ || file >= info_->Files().size() || RefuseNewLine(line)) return;
    DeferredBoxes boxes;
    {
        MachineGuard guard(engine_);
        ToggleLineBreakpoint(debugger_.points(), boxes, *info_, info_->Files()[file].name, line);
        ShowBreakpoints();
        disassembly_->Refresh();
    }
    boxes.ShowAll(boxes_);
}

void DebugSession::ToggleAddress(uint16_t address) {
    DeferredBoxes boxes;
    {
        MachineGuard guard(engine_);
        ToggleAddressBreakpoint(debugger_.points(), boxes, address);
        ShowBreakpoints();
        disassembly_->Refresh();
    }
    boxes.ShowAll(boxes_);
}

void DebugSession::ToggleBreakpointAtCaret() {
    uint32_t file = 0;
    if (SourceEditor* editor = centre_.currentEditor(&file); editor != nullptr && !disassemblyHasCaret_) {
        ToggleLine(file, editor->ProgramLine(editor->caretLine()));
        return;
    }
    if (RefuseSourceOutsideProgram()) return;
    if (const std::optional<uint16_t> at = CaretAddress(false)) ToggleAddress(*at);
}

std::optional<uint16_t> DebugSession::CaretAddress(bool forRun) {
    uint32_t file = 0;
    if (SourceEditor* editor = centre_.currentEditor(&file); editor != nullptr && !disassemblyHasCaret_) {
        const uint32_t line = editor->ProgramLine(editor->caretLine());
        if (RefuseNewLine(line)) return std::nullopt;
        const std::vector<uint32_t> addresses = info_->LineAddresses(info_->Files()[file].name, line);
        if (addresses.empty() || addresses.front() > 0xFFFF) {
            boxes_.ShowMessageBox(NoCodeBox());
            return std::nullopt;
        }
        return uint16_t(addresses.front());
    }
    if (const std::optional<uint16_t> caret = disassembly_->caretAddress()) return caret;
    // Without a caret the disassembly's current instruction is meant, which
    // a run to it would never leave.
    if (forRun) return std::nullopt;
    MachineGuard guard(engine_);
    return engine_.machine().cpu.PC;
}

bool DebugSession::RefuseSourceOutsideProgram() {
    const SourceEditor* front = centre_.frontSource();
    if (front == nullptr || disassemblyHasCaret_ || centre_.FileOf(front)) return false;
    window_.statusBar()->showMessage(
        QString("%1 is not part of the program in memory: assemble it (F7) first").arg(front->TabTitle()));
    return true;
}

void DebugSession::RunToCaret() {
    if (RefuseSourceOutsideProgram()) return;
    const std::optional<uint16_t> at = CaretAddress(true);
    if (!at) return;
    SetCause(StopCause::RunTo);
    debugger_.RunTo(*at);
}

QSize DebugSession::DockRoom() const {
    return {disassemblyDock_->sizeHint().width(), memoryDock_->sizeHint().height()};
}

void DebugSession::PutDocksAway() {
    const QSize room = DockRoom();
    for (QDockWidget* shown : {disassemblyDock_, stackDock_, memoryDock_, breakpointsDock_, outputDock_, watchDock_}) {
        shown->close();
    }
    window_.resize(window_.size() - room);
}

void DebugSession::SaveLayout() {
    store_.WriteProfileString(kLayoutSection, "Geometry", window_.saveGeometry().toBase64().toStdString());
    store_.WriteProfileString(kLayoutSection, "State", window_.saveState().toBase64().toStdString());
}

void DebugSession::RestoreLayout() {
    const std::string geometry = store_.GetProfileString(kLayoutSection, "Geometry", "");
    const std::string state = store_.GetProfileString(kLayoutSection, "State", "");
    // A stored layout that does not read leaves the default one.
    if (!geometry.empty()) window_.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
    if (!state.empty()) window_.restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
}
