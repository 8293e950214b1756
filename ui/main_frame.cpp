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
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <vector>

#include "asm/outputs.h"
#include "debuginfo/debug_info.h"
#include "run/assembled_program.h"
#include "run/points.h"
#include "run/snapshot.h"
#include "run/startup.h"
#include "ui/about_dlg.h"
#include "ui/adc_dlg.h"
#include "ui/address_dlg.h"
#include "ui/commands.h"
#include "ui/debug_session.h"
#include "ui/deferred_boxes.h"
#include "ui/eeprom_store.h"
#include "ui/find_bar.h"
#include "ui/hardware_dlg.h"
#include "ui/icons.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/memory_dlg.h"
#include "ui/point_list_dlg.h"
#include "ui/ports_dlg.h"
#include "ui/protections_dlg.h"
#include "ui/qt_message_host.h"
#include "ui/register_dlg.h"
#include "ui/sci_dlg.h"
#include "ui/source_desk.h"
#include "ui/source_view.h"
#include "ui/trace_dlg.h"
#include "ui/waveform_panel.h"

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
          {"Load Additional...", kCmdLoadAdditional},
          {"Symbols...", kCmdLoadSymbols},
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
          {"Ports", kCmdViewPorts},
          {"A/D Inputs", kCmdViewAdc},
          {nullptr, kSeparator},
          {"&Toolbar", kCmdViewToolbar},
          {"&Status Bar", kCmdViewStatusBar}}},
        {"Run",
         {{"Single step", kCmdSingleStep},
          {"Slow Motion", kCmdSlowMotion},
          {"Run", kCmdRun},
          {"Reset", kCmdReset},
          {nullptr, kSeparator},
          {"Step Back\tCtrl+Shift+F11", kCmdStepBack},
          {"Reverse Run\tCtrl+Shift+F5", kCmdReverseRun}}},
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
constexpr int kToolBarButtons[] = {kCmdLoadS19,      kSeparator,   kCmdSaveState,  kCmdRecallState, kSeparator,
                                   kCmdPowerOnReset, kSeparator,   kCmdRun,        kCmdStop,        kCmdSingleStep,
                                   kCmdSlowMotion,   kCmdStepBack, kCmdReverseRun, kSeparator,      kCmdCallSubroutine};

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

QString AskExistingFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog, the same on every desktop; the filters name both
    // cases for the native ones that would match them exactly.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString DefaultAskS19Path(QWidget* parent, const QString& folder) {
    return AskExistingFile(parent, "Open", folder,
                           "Microprocessor Programs (*.s19 *.S19 *.srec *.elf *.asm *.a11);;All files (*)");
}

QString DefaultAskSymbolsPath(QWidget* parent, const QString& folder) {
    return AskExistingFile(parent, "Symbols", folder, "ELF Programs (*.elf *.ELF);;All files (*)");
}

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

CMainFrame::CMainFrame(SettingsStore& store, MessageHost* boxes, const std::string& s19Path, FrameSeams seams)
    : store_(store),
      boxes_(boxes),
      seams_(std::move(seams)),
      debugger_(machine_, *this, syncEvent_),
      engine_(debugger_.engine()) {
    if (!boxes_) {
        ownBoxes_ = std::make_unique<QtMessageHost>(this);
        boxes_ = ownBoxes_.get();
    }
    if (!seams_.askS19Path) seams_.askS19Path = DefaultAskS19Path;
    if (!seams_.askSymbolsPath) seams_.askSymbolsPath = DefaultAskSymbolsPath;
    if (!seams_.askAddress) seams_.askAddress = CAddressDlg::AskAll;
    if (!seams_.runModal) seams_.runModal = [](QDialog& dialog) { dialog.exec(); };
    if (!seams_.eeprom.askLoadPath) {
        seams_.eeprom.askLoadPath = [](QWidget* parent, const QString& folder) {
            return AskExistingFile(parent, "Load EEPROM", folder, "EEPROM images (*.bin *.BIN);;All files (*)");
        };
    }
    eeprom_ = new EepromStore(engine_, machine_, *boxes_, seams_.eeprom, this);

    setWindowIcon(MainIcon());
    view_ = new CRivoView(this);
    centre_ = new SourceView(view_, this);
    // The find bar goes under the tabs when the source desk is built.
    auto* centreBox = new QWidget(this);
    auto* centreLayout = new QVBoxLayout(centreBox);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    centreLayout->addWidget(centre_);
    setCentralWidget(centreBox);
    doc_ = new CRivoDoc(*view_, store_, *boxes_, seams_.listing, this);

    BuildCommandTable();
    BuildMenus();
    BuildEepromMenu();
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
    ProgramLoad startLoad;
    // The EEPROM comes first: a program on the command line may load over it.
    eeprom_->Open(ReadBoardSetting(store_) == BoardKind::Evb);
    {
        MachineGuard guard(engine_);
        StartUpMachine(machine_, store_, *this, s19Path, {}, &startLoad);
        engine_.RestartEClockCount();
    }
    eeprom_->Sync();
    if (!s19Path.empty()) {
        namesNote_ = AdoptNames(startLoad, QFile::decodeName(QByteArray::fromStdString(s19Path)), LoadMode::Replace);
    }

    // Recorded from the start, so the first stop can already be gone back from.
    engine_.SetRecording(true, ReadHistoryBytes(store_));
    BuildDebugSession();
    BuildSourceDesk();

    lastCallAddress_ = 0;
    memoryPool_ = std::make_unique<MemoryWindowPool>(engine_, *boxes_, &store_);

    connect(&slowMotionTimer_, &QTimer::timeout, this, [this] { SingleStep(); });
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { engine_.RefreshTick(); });
    connect(&syncTimer_, &QTimer::timeout, this, [this] { engine_.SyncTick(); });
    syncTimer_.start(kSyncTickMs);

    qApp->installEventFilter(this);
    SizeToListing();
    debug_->RestoreLayout();
    RestoreToolWindowPlaces();
}

// ---------------------------------------------------------------------------
// Writing programs: the sources, Build > Assemble and the Problems dock

void CMainFrame::BuildSourceDesk() {
    SourceDesk::Hooks hooks;
    hooks.command = [this](int number) { OnCommand(number); };
    hooks.load = [this](const QString& path, const AsmResult& result) { return LoadAssembly(path, result); };
    hooks.showListing = [this](const QString& text, const QString& suggested) { doc_->ShowGenerated(text, suggested); };
    desk_ = new SourceDesk(*this, *centre_, debugger_, store_, *boxes_, seams_.sources, std::move(hooks));
    for (auto& [number, command] : desk_->Commands()) commands_[number] = std::move(command);
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(desk_->findBar());
    QMenu* file = menuBar()->actions().first()->menu();
    QMenu* edit = menuBar()->actions().at(1)->menu();
    desk_->BuildMenus(file, commandAction(kCmdFileNew), edit, debug_->menu()->menuAction());
    // The edit commands act on the text in front, the listing or a source.
    connect(desk_, &SourceDesk::FrontTextChanged, this, [this] {
        QPlainTextEdit* text = ActiveText();
        connect(text, &QPlainTextEdit::undoAvailable, this, &CMainFrame::UpdateEditActions, Qt::UniqueConnection);
        connect(text, &QPlainTextEdit::copyAvailable, this, &CMainFrame::UpdateEditActions, Qt::UniqueConnection);
        connect(text, &QPlainTextEdit::selectionChanged, this, &CMainFrame::UpdateEditActions, Qt::UniqueConnection);
        UpdateEditActions();
    });
}

QPlainTextEdit* CMainFrame::ActiveText() const { return desk_ ? desk_->frontText() : view_; }

bool CMainFrame::LoadAssembly(const QString& path, const AsmResult& result) {
    const std::string name = QFile::encodeName(path).toStdString();
    ProgramLoad load;
    const bool loaded = LoadIntoMachine(
        path, LoadMode::Replace,
        [&](Machine& m, MessageHost& host, ProgramLoad* out, LoadMode mode) {
            return LoadAssembledProgram(m, host, name, result, out, mode);
        },
        load);
    if (!loaded) return false;
    AdoptNames(load, path, LoadMode::Replace);
    debug_->NewProgram(FileName(path));
    return true;
}

// Kept as "x y width height" of the frame (the window manager's), and
// whether the window was up.
void CMainFrame::SaveToolWindowPlaces() {
    const auto save = [this](const char* name, const QWidget* window) {
        const bool shown = window != nullptr && window->isVisible();
        store_.WriteProfileString(kLayoutSection, std::string(name) + "Shown", shown ? "1" : "0");
        if (window == nullptr) return;
        const QRect place(window->pos(), window->size());
        store_.WriteProfileString(
            kLayoutSection, name,
            QString("%1 %2 %3 %4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()).toStdString());
    };
    save("Registers", registerDlg_.get());
    save("SciConsole", sciPort_.console());
}

void CMainFrame::RestoreToolWindowPlaces() {
    const auto restore = [this](const char* name, const std::function<QWidget*()>& show) {
        if (store_.GetProfileString(kLayoutSection, std::string(name) + "Shown", "0") != "1") return;
        QWidget* window = show();
        const QStringList numbers =
            QString::fromStdString(store_.GetProfileString(kLayoutSection, name, "")).split(' ', Qt::SkipEmptyParts);
        std::array<int, 4> place{};
        bool ok = numbers.size() == 4;
        for (int i = 0; ok && i < 4; ++i) place[size_t(i)] = numbers[i].toInt(&ok);
        // A place that does not read, or no longer fits a screen, leaves the window where it came up.
        if (!ok || place[2] <= 0 || place[3] <= 0) return;
        const QRect wanted(place[0], place[1], place[2], place[3]);
        bool onScreen = false;
        for (const QScreen* shown : QGuiApplication::screens()) {
            if (shown->availableGeometry().intersects(wanted)) onScreen = true;
        }
        if (!onScreen) return;
        window->resize(wanted.size());
        window->move(wanted.topLeft());
    };
    restore("Registers", [this]() -> QWidget* {
        OnViewRegisters();
        return registerDlg_.get();
    });
    restore("SciConsole", [this]() -> QWidget* {
        ShowSciConsole();
        return &sciPort_.Console();
    });
}

// The debugging views, their commands in the table and the Debug menu after
// the Run menu, with the F-keys.
void CMainFrame::BuildDebugSession() {
    DebugSession::Hooks hooks;
    hooks.command = [this](int number) { OnCommand(number); };
    hooks.registers = [this] { return registerDlg_.get(); };
    debug_ = new DebugSession(*this, debugger_, *boxes_, store_, *centre_, std::move(hooks));
    for (auto& [number, command] : debug_->Commands()) commands_[number] = std::move(command);
    QAction* before = nullptr;
    for (QAction* menu : menuBar()->actions()) {
        if (menu->text() == "Breakpoints") before = menu;
    }
    debug_->BuildMenuAndToolBar(before);
    // Each load's names and lines reach the views, the command line's included.
    connect(&loadedProgram_, &LoadedProgram::Changed, debug_,
            [this] { debug_->SetDebugInfo(loadedProgram_.sharedDebugInfo()); });
    if (loadedProgram_.debugInfo() != nullptr) debug_->SetDebugInfo(loadedProgram_.sharedDebugInfo());
}

void CMainFrame::RunStopped(const StopReport& report) {
    // Kept at once, so a crash later loses none of what the run wrote.
    eeprom_->Sync();
    debug_->RunStopped(report);
}

// A single step hands its report back rather than to the host: the views
// follow it as they follow a run's end.
void CMainFrame::SingleStep() {
    debug_->SetCause(StopCause::Step);
    if (const std::optional<StopReport> report = engine_.SingleStep()) RunStopped(*report);
}

void CMainFrame::OnReset() {
    // A paste meant for the run that ends here is not the next one's input.
    sciPort_.DropPasted();
    // The board may change at the reset: the EEPROM is taken from the one
    // going and put into the one coming.
    eeprom_->Sync();
    engine_.ResetSequence();
    eeprom_->Sync();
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
    // The debugging docks beside and below it.
    size += debug_->DockRoom();
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
    resize(size);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    // The worker may be waiting on a call into this frame; it has to be gone
    // before the windows it writes to are.
    debugger_.Shutdown();
    eeprom_->Sync();
    slowMotionTimer_.stop();
    refreshTimer_.stop();
    syncTimer_.stop();
    registerDlg_.reset();
    traceDlg_.reset();
    memoryPool_.reset();
    keypadDlg_.reset();
    lcdDlg_.reset();
    portsDlg_.reset();
    adcDlg_.reset();
}

bool CMainFrame::ProcessShellCommand(const std::string& document) {
    if (document.empty()) return doc_->OnFileNew();
    return doc_->OpenDocumentFile(QFile::decodeName(QByteArray::fromStdString(document)));
}

bool CMainFrame::ProcessShellCommand(const CommandLineFiles& files) {
    if (files.s19Path.empty()) return ProcessShellCommand(files.document);
    const QFileInfo program(QFile::decodeName(QByteArray::fromStdString(files.s19Path)));
    // A source is the document to write in, loaded already when it assembled.
    if (IsAssemblySourceName(files.s19Path) && desk_->OpenSourceFile(program.filePath())) {
        if (loadedProgram_.debugInfo() == nullptr) {
            // Its problems go to their lines; nothing of it is in memory.
            desk_->Assemble();
            return true;
        }
        desk_->ProgramLoaded(program.filePath());
        const AsmResult result = AssembleFile(QFile::encodeName(program.filePath()).toStdString());
        doc_->ShowGenerated(QString::fromStdString(FormatListing(result)),
                            program.dir().filePath(program.completeBaseName() + ".lst"));
        return true;
    }
    if (OpenListingBeside(program.filePath())) {
        if (!namesNote_.isEmpty()) statusBar()->showMessage(namesNote_);
        return true;
    }
    QString message = QString("No listing found for %1").arg(program.fileName());
    if (!namesNote_.isEmpty()) message += "; " + namesNote_;
    statusBar()->showMessage(message);
    return true;
}

bool CMainFrame::OpenListingBeside(const QString& programPath) {
    const QFileInfo program(programPath);
    // The assembler names its listing after the program; which of the three
    // names it used depends on the tool and on how the user spelt the file.
    const QString base = program.dir().filePath(program.completeBaseName());
    for (const char* extension : {".MAP", ".lst", ".LST"}) {
        const QString candidate = base + extension;
        if (QFileInfo(candidate).isFile() && doc_->OpenDocumentFile(candidate)) return true;
    }
    doc_->OnFileNew();
    return false;
}

// ---------------------------------------------------------------------------
// The command table

void CMainFrame::BuildCommandTable() {
    commands_ = {
        {kCmdLoadS19, [this] { OnLoadProgram(LoadMode::Replace); }},
        {kCmdLoadAdditional, [this] { OnLoadProgram(LoadMode::Additional); }},
        {kCmdLoadSymbols, [this] { OnLoadSymbols(); }},
        {kCmdFileNew, [this] { doc_->OnFileNew(); }},
        {kCmdFileOpen, [this] { doc_->OnFileOpen(); }},
        {kCmdFileSave, [this] { desk_->IsSourceInFront() ? void(desk_->SaveFront(false)) : void(doc_->OnFileSave()); }},
        {kCmdFileSaveAs,
         [this] { desk_->IsSourceInFront() ? void(desk_->SaveFront(true)) : void(doc_->OnFileSaveAs()); }},
        {kCmdFilePrint,
         [this] {
             SourceEditor* source = centre_->frontSource();
             source ? doc_->OnFilePrint(source, source->TabTitle().remove('*')) : doc_->OnFilePrint();
         }},
        {kCmdAppExit, [this] { close(); }},
        {kCmdEditUndo, [this] { ActiveText()->undo(); }},
        {kCmdEditCut, [this] { ActiveText()->cut(); }},
        {kCmdEditCopy, [this] { ActiveText()->copy(); }},
        {kCmdEditPaste, [this] { ActiveText()->paste(); }},
        {kCmdViewRegisters, [this] { OnViewRegisters(); }},
        {kCmdViewTrace, [this] { OnViewTrace(); }},
        {kCmdViewMemory, [this] { OnViewMemory(); }},
        {kCmdViewSciConsole, [this] { ShowSciConsole(); }},
        {kCmdViewKeypad, [this] { ShowKeypad(); }},
        {kCmdViewLcd, [this] { ShowLcd(); }},
        {kCmdViewPorts, [this] { ShowPorts(); }},
        {kCmdViewAdc, [this] { ShowAdc(); }},
        {kCmdViewToolbar, [this] { ToggleBar(*toolBar_, kCmdViewToolbar); }},
        {kCmdViewStatusBar, [this] { ToggleBar(*statusBar(), kCmdViewStatusBar); }},
        {kCmdSingleStep, [this] { SingleStep(); }},
        {kCmdSlowMotion,
         [this] {
             debug_->SetCause(StopCause::Step);
             engine_.SlowMotion();
         }},
        {kCmdStepBack, [this] { OnGoBack(false); }},
        {kCmdReverseRun, [this] { OnGoBack(true); }},
        {kCmdRun,
         [this] {
             // An edited source is assembled first; its errors keep the run from going.
             if (!desk_->AssembleIfEdited()) return;
             debug_->SetCause(StopCause::Run);
             debugger_.Run();
         }},
        {kCmdStop, [this] { engine_.Stop(); }},
        {kCmdReset, [this] { OnReset(); }},
        {kCmdPowerOnReset, [this] { OnReset(); }},
        {kCmdBreakpointSet, [this] { OnSetPoint(PointKind::Breakpoint); }},
        {kCmdBreakpointClear, [this] { OnClearPoint(PointKind::Breakpoint); }},
        {kCmdBreakpointClearAll, [this] { OnClearAllPoints(PointKind::Breakpoint); }},
        {kCmdWatchpointSet, [this] { OnSetPoint(PointKind::Watchpoint); }},
        {kCmdWatchpointClear, [this] { OnClearPoint(PointKind::Watchpoint); }},
        {kCmdWatchpointClearAll, [this] { OnClearAllPoints(PointKind::Watchpoint); }},
        {kCmdSaveState, [this] { OnSaveState(); }},
        {kCmdRecallState, [this] { OnRecallState(); }},
        {kCmdCallSubroutine, [this] { OnCallSubroutine(); }},
        {kCmdEepromErase, [this] { eeprom_->Erase(); }},
        {kCmdEepromLoad, [this] { eeprom_->Load(); }},
        {kCmdEepromSaveAs, [this] { eeprom_->SaveAs(); }},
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

// File > EEPROM, after the program's files.
void CMainFrame::BuildEepromMenu() {
    QMenu* file = menuBar()->actions().first()->menu();
    const QList<QAction*> items = file->actions();
    const qsizetype after = items.indexOf(commandAction(kCmdLoadSymbols)) + 1;
    auto* menu = new QMenu("EEPROM", file);
    file->insertMenu(after > 0 && after < items.size() ? items[after] : nullptr, menu);
    menu->addAction(MakeAction(kCmdEepromErase, "Erase"));
    menu->addAction(MakeAction(kCmdEepromLoad, "Load..."));
    menu->addAction(MakeAction(kCmdEepromSaveAs, "Save as..."));
    eeprom_->SetMenu(menu);
    connect(eeprom_, &EepromStore::Note, this, [this](const QString& text) { statusBar()->showMessage(text); });
    connect(eeprom_, &EepromStore::ContentsReplaced, this, [this] {
        MachineGuard guard(engine_);
        RefreshAllWindows();
    });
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
    stepsBack_ = new QLabel;
    stepsBack_->setObjectName("stepsBack");
    stepsBack_->setToolTip("Steps of the run that Step Back and Reverse Run can go back");
    bar->addPermanentWidget(stepsBack_);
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
    const QPlainTextEdit* text = ActiveText();
    const bool selection = text->textCursor().hasSelection();
    commandAction(kCmdEditUndo)->setEnabled(text->document()->isUndoAvailable());
    commandAction(kCmdEditCut)->setEnabled(selection && !text->isReadOnly());
    commandAction(kCmdEditCopy)->setEnabled(selection);
    commandAction(kCmdEditPaste)->setEnabled(text->canPaste());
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

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A message given while the frame was being built (no listing found,
    // names taken from an ELF) came before the status bar's idle text was
    // visible, so that text was never hidden under it: give it again.
    if (const QString message = statusBar()->currentMessage(); !message.isEmpty()) {
        statusBar()->clearMessage();
        statusBar()->showMessage(message);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!desk_->SaveModifiedSources() || !doc_->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
    eeprom_->Sync();
    debug_->SaveLayout();
    SaveToolWindowPlaces();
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
    if (stepsBack_) stepsBack_->setText(QString("Back: %1").arg(engine_.StepsBack()));
    if (registerDlg_) registerDlg_->Refresh();
    RenderLcd();
    if (portsDlg_) portsDlg_->Refresh();
    if (adcDlg_) adcDlg_->Refresh();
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

std::vector<uint16_t> CMainFrame::AskAddresses(int initial, AddressUse use) {
    return seams_.askAddress(this, initial, *boxes_, loadedProgram_.debugInfo(), use);
}

void CMainFrame::ShowToolWindow(QWidget& window) {
    // A maximized window stays as the user left it.
    if (window.isMaximized()) return;
    window.show();
    window.raise();
    window.activateWindow();
}

namespace {

void RememberFolder(SettingsStore& store, const QString& path) {
    QString chosenFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!chosenFolder.endsWith(QDir::separator())) chosenFolder += QDir::separator();
    WriteDefaultS19Dir(store, chosenFolder.toStdString());
}

}  // namespace

QString CMainFrame::AdoptNames(const ProgramLoad& load, const QString& path, LoadMode mode) {
    // A load that placed nothing left the machine, and so its names, as they were.
    if (load.bytesLoaded == 0) return {};
    if (load.debugInfo) {
        loadedProgram_.Set(load.debugInfo, path);
        return {};
    }
    const std::string beside = FindElfBeside(QFile::encodeName(path).toStdString());
    if (!beside.empty()) {
        const QString elf = QFile::decodeName(QByteArray::fromStdString(beside));
        std::string error;
        if (std::optional<DebugInfo> info = DebugInfo::FromElfFile(beside, &error)) {
            loadedProgram_.Set(std::make_shared<const DebugInfo>(std::move(*info)), elf);
            return QString("Names from %1").arg(FileName(elf));
        }
        if (mode == LoadMode::Replace) loadedProgram_.Set(nullptr, {});
        return QString("No names taken from %1: %2").arg(FileName(elf), QString::fromStdString(error));
    }
    // Another program beside a monitor keeps the names there are.
    if (mode == LoadMode::Replace) loadedProgram_.Set(nullptr, {});
    return {};
}

void CMainFrame::OnLoadProgram(LoadMode mode) {
    const QString folder = QString::fromStdString(ReadDefaultS19Dir(store_));
    const QString path = seams_.askS19Path(this, folder);
    if (path.isEmpty()) return;
    RememberFolder(store_, path);
    // A source taking the program's place opens to be written in, and is
    // assembled from there, so what runs is what the tab shows.
    if (mode == LoadMode::Replace && IsAssemblySourceName(QFile::encodeName(path).toStdString())) {
        if (desk_->OpenSourceFile(path)) desk_->Assemble();
        return;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    ProgramLoad load;
    const bool loaded = LoadIntoMachine(
        path, mode,
        [&](Machine& m, MessageHost& host, ProgramLoad* out, LoadMode how) {
            return LoadProgramFile(m, host, file, out, how);
        },
        load);
    if (!loaded && load.bytesLoaded == 0) return;
    const QString note = AdoptNames(load, path, mode);
    if (mode == LoadMode::Replace) {
        ShowNewProgram(path, note);
    } else if (!note.isEmpty()) {
        statusBar()->showMessage(note);
    }
}

bool CMainFrame::LoadIntoMachine(const QString& path, LoadMode mode, const ProgramLoader& loader, ProgramLoad& load) {
    // Tried on a machine of its own first: a file that is refused leaves
    // this one as it was, its run going and its recording kept.
    {
        auto trial = std::make_unique<Machine>();
        {
            MachineGuard guard(engine_);
            trial->hardware.board = machine_.board;
            PowerOn(*trial, ReadMemorySettings(store_));
            trial->memory = machine_.memory;
            trial->protections = machine_.protections;
        }
        DeferredBoxes refusals;
        if (!loader(*trial, refusals, nullptr, mode)) {
            refusals.ShowAll(*this);
            statusBar()->showMessage(QString("%1 was not loaded: the program in memory is as it was").arg(path));
            return false;
        }
    }

    engine_.Stop();
    DeferredBoxes boxes;
    bool loaded;
    {
        MachineGuard guard(engine_);
        loaded = loader(machine_, boxes, &load, mode);
    }
    boxes.ShowAll(*this);
    if (load.bytesLoaded != 0) debugger_.NewProgram();
    if (load.format != ProgramFormat::Assembly) desk_->ProgramLoaded({});
    {
        MachineGuard guard(engine_);
        RefreshAllWindows();
    }
    OnReset();
    return loaded || load.bytesLoaded != 0;
}

void CMainFrame::ShowNewProgram(const QString& path, const QString& note) {
    // The old program's listing, status and disassembly are no help now.
    const bool listing = OpenListingBeside(path);
    debug_->NewProgram(FileName(path));
    QString message = QString("Loaded %1").arg(FileName(path));
    if (!listing) message += QString("; no listing found for %1").arg(FileName(path));
    if (!note.isEmpty()) message += "; " + note;
    statusBar()->showMessage(message);
}

void CMainFrame::OnGoBack(bool toPoint) {
    const Engine::GoneBack back = toPoint ? debugger_.ReverseRun() : debugger_.StepBack();
    if (back.stop == Engine::BackStop::Running) return;  // refused with its box
    debug_->WentBack(toPoint ? "Reverse Run" : "Stepped back");
    uint16_t pc;
    {
        MachineGuard guard(engine_);
        pc = machine_.cpu.PC;
    }
    const QString at = QString("$%1").arg(pc, 4, 16, QChar('0'));
    QString message;
    if (back.steps == 0) {
        message = "Nothing recorded to go back to: the recording starts here";
    } else if (!toPoint) {
        message = QString("Stepped back to %1").arg(at);
    } else {
        const QString steps = QString("%1 step%2 back").arg(back.steps).arg(back.steps == 1 ? "" : "s");
        const QString point = QString("$%1").arg(back.address, 4, 16, QChar('0'));
        switch (back.stop) {
            case Engine::BackStop::Breakpoint:
                message = QString("Reverse Run: at the breakpoint at %1, %2").arg(point, steps);
                break;
            case Engine::BackStop::Watchpoint:
                message =
                    QString("Reverse Run: before the access of the watchpoint at %1, at %2, %3").arg(point, at, steps);
                break;
            default: message = QString("Reverse Run: at the beginning of the recording, %1, %2").arg(at, steps); break;
        }
    }
    if (back.steps != 0 && !sciNoteShown_) {
        sciNoteShown_ = true;
        message += " (what the program sent to the SCI terminal stays there)";
    }
    statusBar()->showMessage(message);
}

void CMainFrame::OnLoadSymbols() {
    const QString folder = QString::fromStdString(ReadDefaultS19Dir(store_));
    const QString path = seams_.askSymbolsPath(this, folder);
    if (path.isEmpty()) return;
    RememberFolder(store_, path);
    std::string error;
    std::optional<DebugInfo> info = DebugInfo::FromElfFile(QFile::encodeName(path).toStdString(), &error);
    if (!info) {
        // The names there were stay: nothing is lost to a wrong file.
        ShowMessageBox({QFile::encodeName(path).toStdString() + ": " + error, "Error loading Symbols", BoxIcon::Error});
        return;
    }
    loadedProgram_.Set(std::make_shared<const DebugInfo>(std::move(*info)), path);
    statusBar()->showMessage(QString("Names from %1").arg(FileName(path)));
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
    eeprom_->Detach();
    const bool recalled = RecallState(machine_, SnapshotPath(store_), *this, access);
    eeprom_->Sync();
    // The snapshot brought its points as bits of its attributes.
    if (recalled) debugger_.NewProgram();
    MachineGuard guard(engine_);
    engine_.RestartEClockCount();
    // The recalled pins are no continuation of the recorded ones.
    if (portsDlg_) portsDlg_->waveforms()->Restart();
    RefreshAllWindows();
}

void CMainFrame::OnCallSubroutine() {
    const std::vector<uint16_t> addresses = AskAddresses(lastCallAddress_);
    if (addresses.empty()) return;
    lastCallAddress_ = addresses.front();
    debug_->SetCause(StopCause::Call);
    debugger_.Call(addresses.front());
}

void CMainFrame::OnSetPoint(PointKind kind) {
    // A source line may begin a statement at several addresses: each gets one.
    const std::vector<uint16_t> addresses =
        AskAddresses(0, kind == PointKind::Breakpoint ? AddressUse::Breakpoint : AddressUse::Address);
    DeferredBoxes boxes;
    {
        MachineGuard guard(engine_);
        for (uint16_t address : addresses) debugger_.points().Add(kind, address, {}, boxes);
    }
    boxes.ShowAll(*this);
}

void CMainFrame::OnClearPoint(PointKind kind) {
    CPointListDlg dialog(debugger_, kind, this);
    seams_.runModal(dialog);
}

void CMainFrame::OnClearAllPoints(PointKind kind) {
    MachineGuard guard(engine_);
    debugger_.points().Clear(kind);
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

void CMainFrame::ShowPorts() {
    if (!portsDlg_) portsDlg_ = std::make_unique<CPortsDlg>(engine_);
    ShowToolWindow(*portsDlg_);
    MachineGuard guard(engine_);
    portsDlg_->Refresh();
}

void CMainFrame::ShowAdc() {
    if (!adcDlg_) adcDlg_ = std::make_unique<CAdcDlg>(engine_);
    ShowToolWindow(*adcDlg_);
    MachineGuard guard(engine_);
    adcDlg_->Refresh();
}

void CMainFrame::OnViewMemory() {
    const std::vector<uint16_t> addresses = AskAddresses(0);
    if (addresses.empty()) return;
    memoryPool_->OpenAt(addresses.front());
}
