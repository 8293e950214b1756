#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <vector>

#include "run/points.h"
#include "run/s19_loader.h"
#include "run/snapshot.h"
#include "run/startup.h"
#include "ui/about_dlg.h"
#include "ui/address_dlg.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/deferred_boxes.h"
#include "ui/hardware_dlg.h"
#include "ui/icons.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/memory_dlg.h"
#include "ui/point_list_dlg.h"
#include "ui/protections_dlg.h"
#include "ui/qt_message_host.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/source_view.h"
#include "ui/trace_dlg.h"

namespace {

constexpr int kSeparator = 0;

struct MenuEntry {
    const char* label;  // "text\taccelerator"
    int command;        // kSeparator for a separator
};

struct MenuDefinition {
    const char* title;
    std::vector<MenuEntry> entries;
};

const std::vector<MenuDefinition>& MenuBarDefinition() {
    static const std::vector<MenuDefinition> menus = {
        {"&File",
         {{"Load S19 File", kCmdLoadS19},
          {nullptr, kSeparator},
          {"&New\tCtrl+N", kCmdFileNew},
          {"&Open...\tCtrl+O", kCmdFileOpen},
          {"&Save\tCtrl+S", kCmdFileSave},
          {"Save &As...", kCmdFileSaveAs},
          {nullptr, kSeparator},
          {"&Print...\tCtrl+P", kCmdFilePrint},
          {nullptr, kSeparator},
          {"Recent File", kCmdFileMru1},
          {nullptr, kSeparator},
          {"E&xit", kCmdAppExit}}},
        {"&Edit",
         {{"&Undo\tCtrl+Z", kCmdEditUndo},
          {nullptr, kSeparator},
          {"Cu&t\tCtrl+X", kCmdEditCut},
          {"&Copy\tCtrl+C", kCmdEditCopy},
          {"&Paste\tCtrl+V", kCmdEditPaste}}},
        {"&View",
         {{"Registers", kCmdViewRegisters},
          {"Trace", kCmdViewTrace},
          {"Memory", kCmdViewMemory},
          {"SCI Console", kCmdViewSciConsole},
          {"Keypad", kCmdViewKeypad},
          {"LCD", kCmdViewLcd},
          {nullptr, kSeparator},
          {"&Toolbar", kCmdViewToolbar},
          {"&Status Bar", kCmdViewStatusBar}}},
        {"Run",
         {{"Single step", kCmdSingleStep}, {"Slow Motion", kCmdSlowMotion}, {"Run", kCmdRun}, {"Reset", kCmdReset}}},
        {"Breakpoints",
         {{"Set", kCmdBreakpointSet}, {"Clear", kCmdBreakpointClear}, {"Clear all", kCmdBreakpointClearAll}}},
        {"Watchpoints",
         {{"Set", kCmdWatchpointSet}, {"Clear", kCmdWatchpointClear}, {"Clear all", kCmdWatchpointClearAll}}},
        {"Setup", {{"Hardware", kCmdSetupHardware}, {"Protections", kCmdSetupProtections}}},
        {"Info", {{"About", kCmdAppAbout}, {"Copyright", kCmdCopyright}}},
    };
    return menus;
}

// The toolbar, left to right.
constexpr int kToolBarButtons[] = {kCmdLoadS19,      kSeparator, kCmdSaveState,     kCmdRecallState, kSeparator,
                                   kCmdPowerOnReset, kSeparator, kCmdRun,           kCmdStop,        kCmdSingleStep,
                                   kCmdSlowMotion,   kSeparator, kCmdCallSubroutine};

// The keys each edit command answers to besides the one its menu shows.
struct ExtraShortcut {
    int command;
    QKeyCombination key;
};
const ExtraShortcut kExtraShortcuts[] = {
    {kCmdEditUndo, Qt::ALT | Qt::Key_Backspace},
    {kCmdEditCut, Qt::SHIFT | Qt::Key_Delete},
    {kCmdEditCopy, Qt::CTRL | Qt::Key_Insert},
    {kCmdEditPaste, Qt::SHIFT | Qt::Key_Insert},
};

constexpr const char* kIndicatorTexts[] = {"CAP", "NUM", "SCRL"};

// The X server's modifier bits for the two locks it reports with every key.
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11NumLockMask = 0x10;

QString FromPrompt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString DefaultAskS19Path(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Open", folder, "Microprocessor Programs (*.s19)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("s19");
    // Qt's own dialog matches the filter without regard to case, so PROG.S19
    // is offered as well as prog.s19.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile("*.s19");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

CMainFrame::CMainFrame(SettingsStore& store, MessageHost* boxes, const std::string& s19Path, FrameSeams seams)
    : store_(store), boxes_(boxes), seams_(std::move(seams)), engine_(machine_, *this, syncEvent_) {
    if (!boxes_) {
        ownBoxes_ = std::make_unique<QtMessageHost>(this);
        boxes_ = ownBoxes_.get();
    }
    if (!seams_.askS19Path) seams_.askS19Path = DefaultAskS19Path;
    if (!seams_.askAddress) seams_.askAddress = CAddressDlg::Ask;
    if (!seams_.runModal) seams_.runModal = [](QDialog& dialog) { dialog.exec(); };

    setWindowIcon(MainIcon());
    view_ = new CRivoView(this);
    centre_ = new SourceView(view_, this);
    setCentralWidget(centre_);
    doc_ = new CRivoDoc(*view_, store_, *boxes_, seams_.listing, this);

    BuildCommandTable();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    connect(doc_, &CRivoDoc::TitleChanged, this, &CMainFrame::UpdateTitle);
    connect(doc_, &CRivoDoc::RecentFilesChanged, this, &CMainFrame::UpdateRecentFileMenu);
    UpdateTitle();
    UpdateRecentFileMenu();
    UpdateEditActions();

    // The machine comes up in its fixed order; the command-line program's
    // errors show over the frame as it is being built. The opcode tables are
    // constant data and need no building.
    machine_.sci = &sciPort_;
    sciPort_.SetMessageHost(boxes_);
    // The bell and the buzzer are one sound: the display server's bell is
    // silent on most desktops.
    sciPort_.SetBeep([this] { buzzer_.Sound(); });
    connect(&buzzer_, &Buzzer::SoundingChanged, this, [this](bool on) {
        if (lcdDlg_) lcdDlg_->ShowBuzzer(on);
    });
    {
        MachineGuard guard(engine_);
        StartUpMachine(machine_, store_, *this, s19Path);
    }

    BuildDebugSession();

    lastCallAddress_ = 0;
    memoryPool_ = std::make_unique<MemoryWindowPool>(engine_, *boxes_, &store_);

    connect(&slowMotionTimer_, &QTimer::timeout, this, [this] { engine_.SingleStep(); });
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { engine_.RefreshTick(); });
    connect(&syncTimer_, &QTimer::timeout, this, [this] { engine_.SyncTick(); });
    syncTimer_.start(kSyncTickMs);

    qApp->installEventFilter(this);
    SizeToListing();
    debug_->RestoreLayout();
}

// The debugging views, their commands in the table and the Debug menu after
// the Run menu, with the F-keys.
void CMainFrame::BuildDebugSession() {
    DebugSession::Hooks hooks;
    hooks.command = [this](int number) { OnCommand(number); };
    hooks.registers = [this] { return registerDlg_.get(); };
    debug_ = new DebugSession(*this, engine_, *boxes_, store_, *centre_, std::move(hooks));
    for (auto& [number, command] : debug_->Commands()) commands_[number] = std::move(command);
    QAction* before = nullptr;
    for (QAction* menu : menuBar()->actions()) {
        if (menu->text() == "Breakpoints") before = menu;
    }
    debug_->BuildMenuAndToolBar(before);
}

void CMainFrame::SetDebugInfo(std::shared_ptr<const DebugInfo> info) { debug_->SetDebugInfo(std::move(info)); }

void CMainFrame::RunStopped(const StopReport& report) { debug_->RunStopped(report); }

void CMainFrame::OnReset() {
    engine_.ResetSequence();
    // What a reset set is no change of the program's.
    MachineGuard guard(engine_);
    debug_->Rebase();
}

// Wide enough for the lines of an assembler listing, as far as the screen
// allows; longer lines wrap.
void CMainFrame::SizeToListing() {
    constexpr int kListingColumns = 110;
    constexpr int kListingRows = 32;
    const QFontMetrics metrics(view_->font());
    const int margins = 2 * (view_->frameWidth() + int(view_->document()->documentMargin())) +
                        view_->verticalScrollBar()->sizeHint().width();
    QSize size(metrics.horizontalAdvance(QString(kListingColumns, '0')) + margins,
               metrics.lineSpacing() * kListingRows + menuBar()->sizeHint().height() + toolBar_->sizeHint().height() +
                   statusBar()->sizeHint().height());
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
    resize(size);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    // The worker may be waiting on a call into this frame; it has to be gone
    // before the windows it writes to are.
    engine_.Shutdown();
    slowMotionTimer_.stop();
    refreshTimer_.stop();
    syncTimer_.stop();
    registerDlg_.reset();
    traceDlg_.reset();
    memoryPool_.reset();
    keypadDlg_.reset();
    lcdDlg_.reset();
}

bool CMainFrame::ProcessShellCommand(const std::string& document) {
    if (document.empty()) return doc_->OnFileNew();
    return doc_->OpenDocumentFile(QFile::decodeName(QByteArray::fromStdString(document)));
}

bool CMainFrame::ProcessShellCommand(const CommandLineFiles& files) {
    if (files.s19Path.empty()) return ProcessShellCommand(files.document);
    const QFileInfo program(QFile::decodeName(QByteArray::fromStdString(files.s19Path)));
    // The assembler names its listing after the program; which of the three
    // names it used depends on the tool and on how the user spelt the file.
    const QString base = program.dir().filePath(program.completeBaseName());
    for (const char* extension : {".MAP", ".lst", ".LST"}) {
        const QString candidate = base + extension;
        if (QFileInfo(candidate).isFile() && doc_->OpenDocumentFile(candidate)) return true;
    }
    doc_->OnFileNew();
    statusBar()->showMessage(QString("No listing found for %1").arg(program.fileName()));
    return true;
}

// ---------------------------------------------------------------------------
// The command table

void CMainFrame::BuildCommandTable() {
    commands_ = {
        {kCmdLoadS19, [this] { OnLoadS19(); }},
        {kCmdFileNew, [this] { doc_->OnFileNew(); }},
        {kCmdFileOpen, [this] { doc_->OnFileOpen(); }},
        {kCmdFileSave, [this] { doc_->OnFileSave(); }},
        {kCmdFileSaveAs, [this] { doc_->OnFileSaveAs(); }},
        {kCmdFilePrint, [this] { doc_->OnFilePrint(); }},
        {kCmdAppExit, [this] { close(); }},
        {kCmdEditUndo, [this] { view_->undo(); }},
        {kCmdEditCut, [this] { view_->cut(); }},
        {kCmdEditCopy, [this] { view_->copy(); }},
        {kCmdEditPaste, [this] { view_->paste(); }},
        {kCmdViewRegisters, [this] { OnViewRegisters(); }},
        {kCmdViewTrace, [this] { OnViewTrace(); }},
        {kCmdViewMemory, [this] { OnViewMemory(); }},
        {kCmdViewSciConsole, [this] { ShowSciConsole(); }},
        {kCmdViewKeypad, [this] { ShowKeypad(); }},
        {kCmdViewLcd, [this] { ShowLcd(); }},
        {kCmdViewToolbar, [this] { ToggleBar(*toolBar_, kCmdViewToolbar); }},
        {kCmdViewStatusBar, [this] { ToggleBar(*statusBar(), kCmdViewStatusBar); }},
        {kCmdSingleStep,
         [this] {
             debug_->SetCause(StopCause::Step);
             engine_.SingleStep();
         }},
        {kCmdSlowMotion,
         [this] {
             debug_->SetCause(StopCause::Step);
             engine_.SlowMotion();
         }},
        {kCmdRun,
         [this] {
             debug_->SetCause(StopCause::Run);
             engine_.Run();
         }},
        {kCmdStop, [this] { engine_.Stop(); }},
        {kCmdReset, [this] { OnReset(); }},
        {kCmdPowerOnReset, [this] { OnReset(); }},
        {kCmdBreakpointSet, [this] { OnSetPoint(ATTR_BREAK); }},
        {kCmdBreakpointClear, [this] { OnClearPoint(ATTR_BREAK); }},
        {kCmdBreakpointClearAll, [this] { OnClearAllPoints(ATTR_BREAK); }},
        {kCmdWatchpointSet, [this] { OnSetPoint(ATTR_WATCH); }},
        {kCmdWatchpointClear, [this] { OnClearPoint(ATTR_WATCH); }},
        {kCmdWatchpointClearAll, [this] { OnClearAllPoints(ATTR_WATCH); }},
        {kCmdSaveState, [this] { OnSaveState(); }},
        {kCmdRecallState, [this] { OnRecallState(); }},
        {kCmdCallSubroutine, [this] { OnCallSubroutine(); }},
        {kCmdSetupHardware,
         [this] {
             CHardwareDlg dialog(engine_, store_, *boxes_, this);
             seams_.runModal(dialog);
         }},
        {kCmdSetupProtections,
         [this] {
             CProtectionsDlg dialog(engine_, store_, *boxes_, this);
             seams_.runModal(dialog);
         }},
        {kCmdAppAbout,
         [this] {
             CAboutDlg dialog(this);
             seams_.runModal(dialog);
         }},
        {kCmdCopyright,
         [this] {
             // Without a parent, as every window of its kind.
             CCopyrightDlg dialog;
             seams_.runModal(dialog);
         }},
    };
    for (int i = 0; i < kRecentFileCount; ++i) {
        commands_[kCmdFileMru1 + i] = [this, i] { doc_->OnFileOpenRecent(i); };
    }
}

void CMainFrame::OnCommand(int number) {
    const auto command = commands_.find(number);
    if (command != commands_.end()) command->second();
}

QAction* CMainFrame::commandAction(int number) const {
    const auto action = actions_.find(number);
    return action == actions_.end() ? nullptr : action->second;
}

QAction* CMainFrame::MakeAction(int number, const QString& text) {
    if (QAction* existing = commandAction(number)) return existing;
    auto* action = new QAction(text, this);
    action->setStatusTip(FromPrompt(StatusPrompt(number)));
    const std::string_view tip = ToolTipPrompt(number);
    if (!tip.empty()) action->setToolTip(FromPrompt(tip));
    connect(action, &QAction::triggered, this, [this, number] { OnCommand(number); });
    actions_[number] = action;
    return action;
}

// ---------------------------------------------------------------------------
// Menu, toolbar, status bar

void CMainFrame::BuildMenus() {
    for (const auto& definition : MenuBarDefinition()) {
        QMenu* menu = menuBar()->addMenu(definition.title);
        for (const auto& entry : definition.entries) {
            if (entry.command == kSeparator) {
                menu->addSeparator();
                continue;
            }
            const QString label = entry.label;
            const qsizetype tab = label.indexOf('\t');
            QAction* action = MakeAction(entry.command, label.left(tab));
            QList<QKeySequence> keys;
            if (tab >= 0) keys.append(QKeySequence(label.mid(tab + 1)));
            for (const auto& extra : kExtraShortcuts) {
                if (extra.command == entry.command) keys.append(QKeySequence(extra.key));
            }
            if (!keys.isEmpty()) action->setShortcuts(keys);
            menu->addAction(action);
            if (entry.command == kCmdFileMru1) {
                // The recent files follow the first entry, each its own item.
                for (int i = 1; i < kRecentFileCount; ++i) menu->addAction(MakeAction(kCmdFileMru1 + i, {}));
            }
        }
    }
    for (int command : {kCmdViewToolbar, kCmdViewStatusBar}) commandAction(command)->setCheckable(true);

    connect(view_, &QPlainTextEdit::undoAvailable, this, &CMainFrame::UpdateEditActions);
    connect(view_, &QPlainTextEdit::copyAvailable, this, &CMainFrame::UpdateEditActions);
    connect(view_, &QPlainTextEdit::selectionChanged, this, &CMainFrame::UpdateEditActions);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::UpdateEditActions);
}

void CMainFrame::BuildToolBar() {
    toolBar_ = new QToolBar("Toolbar", this);
    toolBar_->setObjectName("toolBar");
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setMovable(true);
    for (int command : kToolBarButtons) {
        if (command == kSeparator) {
            toolBar_->addSeparator();
            continue;
        }
        // Commands that are only buttons are named by their tooltip.
        QAction* action = MakeAction(command, FromPrompt(ToolTipPrompt(command)));
        action->setIcon(ToolbarIcon(command));
        toolBar_->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    QAction* toggle = commandAction(kCmdViewToolbar);
    toggle->setChecked(true);
    // The toolbar can also be closed from its own context menu.
    connect(toolBar_, &QToolBar::visibilityChanged, toggle,
            [this, toggle] { toggle->setChecked(!toolBar_->isHidden()); });
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    // The idle text; prompts cover it while an item or button is highlighted.
    bar->addWidget(new QLabel("Ready"), 1);
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < kIndicatorCount; ++i) {
        auto* label = new QLabel;
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(metrics.horizontalAdvance(kIndicatorTexts[i]) + 2 * metrics.averageCharWidth());
        bar->addPermanentWidget(label);
        indicators_[size_t(i)] = label;
    }
    ShowIndicators();
    commandAction(kCmdViewStatusBar)->setChecked(true);
}

void CMainFrame::ToggleBar(QWidget& bar, int command) {
    bar.setVisible(bar.isHidden());
    commandAction(command)->setChecked(!bar.isHidden());
}

void CMainFrame::UpdateTitle() { setWindowTitle(doc_->Title() + " - " + kApplicationTitle); }

void CMainFrame::UpdateRecentFileMenu() {
    const QStringList& files = doc_->RecentFiles();
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = commandAction(kCmdFileMru1 + i);
        if (i < files.size()) {
            QString name = QDir::toNativeSeparators(files[i]);
            name.replace('&', "&&");
            action->setText(QString("&%1 %2").arg(i + 1).arg(name));
            action->setEnabled(true);
            action->setVisible(true);
        } else if (i == 0) {
            // With no recent file the first entry stands in for the list, greyed.
            action->setText("Recent File");
            action->setEnabled(false);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

void CMainFrame::UpdateEditActions() {
    const bool selection = view_->textCursor().hasSelection();
    commandAction(kCmdEditUndo)->setEnabled(view_->document()->isUndoAvailable());
    commandAction(kCmdEditCut)->setEnabled(selection && !view_->isReadOnly());
    commandAction(kCmdEditCopy)->setEnabled(selection);
    commandAction(kCmdEditPaste)->setEnabled(view_->canPaste());
}

// Qt tells no lock state. Each press of a lock key toggles its indicator;
// under X11 every other key event carries the server's Caps Lock and Num
// Lock bits, which set the two right again whatever happened while another
// program had the keyboard. Scroll Lock is no X11 modifier, so its
// indicator follows its key alone.
void CMainFrame::TrackLockKeys(const QKeyEvent& event) {
    if (event.type() == QEvent::KeyPress && !event.isAutoRepeat()) {
        switch (event.key()) {
            case Qt::Key_CapsLock: lockOn_[kIndicatorCaps] = !lockOn_[kIndicatorCaps]; break;
            case Qt::Key_NumLock: lockOn_[kIndicatorNum] = !lockOn_[kIndicatorNum]; break;
            case Qt::Key_ScrollLock: lockOn_[kIndicatorScroll] = !lockOn_[kIndicatorScroll]; break;
            default: break;
        }
    }
    const bool lockKey = event.key() == Qt::Key_CapsLock || event.key() == Qt::Key_NumLock;
    if (!lockKey && QGuiApplication::platformName() == "xcb" && event.nativeModifiers() != 0) {
        lockOn_[kIndicatorCaps] = (event.nativeModifiers() & kX11LockMask) != 0;
        lockOn_[kIndicatorNum] = (event.nativeModifiers() & kX11NumLockMask) != 0;
    }
    ShowIndicators();
}

void CMainFrame::ShowIndicators() {
    for (int i = 0; i < kIndicatorCount; ++i) {
        indicators_[size_t(i)]->setText(lockOn_[size_t(i)] ? kIndicatorTexts[i] : "");
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Key events reach the application's window once before they travel
    // through its widgets; that first stop sees each key exactly once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        TrackLockKeys(*static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!doc_->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
    debug_->SaveLayout();
    emit Closed();
}

// ---------------------------------------------------------------------------
// The engine's host

void CMainFrame::ShowMessageBox(const MessageBoxText& box) { boxes_->ShowMessageBox(box); }

void CMainFrame::PostToUi(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void CMainFrame::StartTimer(EngineTimer timer, int intervalMs) {
    (timer == EngineTimer::SlowMotion ? slowMotionTimer_ : refreshTimer_).start(intervalMs);
}

void CMainFrame::StopTimer(EngineTimer timer) {
    (timer == EngineTimer::SlowMotion ? slowMotionTimer_ : refreshTimer_).stop();
}

bool CMainFrame::IsTimerActive(EngineTimer timer) const {
    return (timer == EngineTimer::SlowMotion ? slowMotionTimer_ : refreshTimer_).isActive();
}

void CMainFrame::RefreshAllWindows() {
    if (registerDlg_) registerDlg_->Refresh();
    RenderLcd();
    if (memoryPool_) memoryPool_->RefreshInUse();
    if (debug_) debug_->Refresh();
    emit WindowsRefreshed();
}

bool CMainFrame::TraceWindowExists() { return traceDlg_ != nullptr; }

void CMainFrame::AppendTraceText(const std::string& line) {
    if (traceDlg_) traceDlg_->AppendTraceText(line);
}

// ---------------------------------------------------------------------------
// The simulator's commands

int CMainFrame::AskAddress(int initial) {
    const int address = seams_.askAddress(this, initial, *boxes_);
    // The prompt refuses anything else already; an address it let through
    // by mistake must still never index the attribute map.
    if (address < 0 || address > 0xFFFF) return kAddressDlgCancel;
    return address;
}

void CMainFrame::ShowToolWindow(QWidget& window) {
    // A maximized window stays as the user left it.
    if (window.isMaximized()) return;
    window.show();
    window.raise();
    window.activateWindow();
}

void CMainFrame::OnLoadS19() {
    engine_.Stop();
    const QString folder = QString::fromStdString(ReadDefaultS19Dir(store_));
    const QString path = seams_.askS19Path(this, folder);
    if (path.isEmpty()) return;
    QString chosenFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!chosenFolder.endsWith(QDir::separator())) chosenFolder += QDir::separator();
    WriteDefaultS19Dir(store_, chosenFolder.toStdString());

    DeferredBoxes boxes;
    {
        MachineGuard guard(engine_);
        LoadS19File(machine_, boxes, QFile::encodeName(path).toStdString());
    }
    boxes.ShowAll(*this);
    {
        MachineGuard guard(engine_);
        RefreshAllWindows();
    }
    // An S-record file brings no names or lines; the old program's are gone.
    SetDebugInfo(nullptr);
    OnReset();
}

void CMainFrame::OnSaveState() {
    const MachineAccess access = [this](const std::function<void()>& touch) {
        MachineGuard guard(engine_);
        touch();
    };
    SaveState(machine_, SnapshotPath(store_), *this, access);
}

void CMainFrame::OnRecallState() {
    const MachineAccess access = [this](const std::function<void()>& touch) {
        MachineGuard guard(engine_);
        touch();
    };
    RecallState(machine_, SnapshotPath(store_), *this, access);
    MachineGuard guard(engine_);
    RefreshAllWindows();
}

void CMainFrame::OnCallSubroutine() {
    const int address = AskAddress(lastCallAddress_);
    if (address == kAddressDlgCancel) return;
    lastCallAddress_ = address;
    debug_->SetCause(StopCause::Call);
    engine_.CallSubroutine(uint16_t(address));
}

void CMainFrame::OnSetPoint(uint8_t mask) {
    const int address = AskAddress(0);
    if (address == kAddressDlgCancel) return;
    DeferredBoxes boxes;
    {
        MachineGuard guard(engine_);
        if (mask == ATTR_BREAK) {
            SetBreakpoint(machine_, boxes, uint16_t(address));
        } else {
            SetWatchpoint(machine_, boxes, uint16_t(address));
        }
    }
    boxes.ShowAll(*this);
}

void CMainFrame::OnClearPoint(uint8_t mask) {
    CPointListDlg dialog(engine_, mask, this);
    seams_.runModal(dialog);
}

void CMainFrame::OnClearAllPoints(uint8_t mask) {
    MachineGuard guard(engine_);
    ClearAllPoints(machine_, mask);
}

void CMainFrame::OnViewRegisters() {
    // The window fills itself as it is made, taking the machine on its own.
    if (!registerDlg_) {
        registerDlg_ = std::make_unique<CRegisterDlg>(engine_, *boxes_);
        debug_->ShowChangesInRegisters();
    }
    ShowToolWindow(*registerDlg_);
}

void CMainFrame::OnViewTrace() {
    if (!traceDlg_) traceDlg_ = std::make_unique<CTraceDlg>(engine_.control());
    ShowToolWindow(*traceDlg_);
    // Tracing goes on even when a maximized window was left alone.
    engine_.control().traceOn = true;
}

void CMainFrame::ShowSciConsole() { ShowToolWindow(sciPort_.Console()); }

void CMainFrame::ShowKeypad() {
    if (!keypadDlg_) keypadDlg_ = std::make_unique<CKeypadDlg>(machine_.io);
    ShowToolWindow(*keypadDlg_);
}

void CMainFrame::ShowLcd() {
    if (!lcdDlg_) {
        lcdDlg_ = std::make_unique<CLcdDlg>(machine_);
        lcdDlg_->ShowBuzzer(buzzer_.sounding());
    }
    if (lcdDlg_->isMaximized()) return;
    ShowToolWindow(*lcdDlg_);
    MachineGuard guard(engine_);
    lcdDlg_->RenderLcd();
}

void CMainFrame::RenderLcd() {
    if (lcdDlg_) lcdDlg_->RenderLcd();
}

void CMainFrame::OnViewMemory() {
    const int address = AskAddress(0);
    if (address == kAddressDlgCancel) return;
    memoryPool_->OpenAt(uint16_t(address));
}
