#include "ui/source_desk.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

#include "asm/outputs.h"
#include "debuginfo/debug_info.h"
#include "run/assembled_program.h"
#include "run/point_table.h"
#include "ui/commands.h"
#include "ui/deferred_boxes.h"
#include "ui/find_bar.h"
#include "ui/source_view.h"

namespace {

QString DefaultAskOpenSource(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Open Source", folder, kSourceFilter);
}

QString DefaultAskSaveSource(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, "Save Source As", suggested, kSourceFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("asm");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The bytes of a file as the assembler reads them: one character a byte.
std::string Latin1(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

constexpr int kDiagnosticRole = Qt::UserRole;

}  // namespace

SourceDesk::SourceDesk(QMainWindow& window, SourceView& centre, Debugger& debugger, SettingsStore& store,
                       MessageHost& boxes, SourceSeams seams, Hooks hooks)
    : QObject(&window),
      window_(window),
      centre_(centre),
      debugger_(debugger),
      store_(store),
      boxes_(boxes),
      seams_(std::move(seams)),
      hooks_(std::move(hooks)),
      recent_(store, kRecentSourceSection) {
    if (!seams_.askOpenPath) seams_.askOpenPath = DefaultAskOpenSource;
    if (!seams_.askSavePath) seams_.askSavePath = DefaultAskSaveSource;
    if (!seams_.askSaveChanges) seams_.askSaveChanges = DefaultAskSaveChanges;

    problems_ = new QTreeWidget;
    problems_->setObjectName("problems");
    problems_->setHeaderLabels({"File", "Line", "Message"});
    problems_->setRootIsDecorated(false);
    problems_->setUniformRowHeights(true);
    problems_->header()->setStretchLastSection(true);
    problemsDock_ = new QDockWidget("Problems", &window_);
    problemsDock_->setObjectName("problemsDock");
    problemsDock_->setWidget(problems_);
    problemsDock_->setAllowedAreas(Qt::AllDockWidgetAreas);
    window_.addDockWidget(Qt::BottomDockWidgetArea, problemsDock_);
    problemsDock_->hide();
    connect(problems_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { JumpToProblem(item->data(0, kDiagnosticRole).toInt()); });

    findBar_ = new FindBar([this] { return frontText(); });
    connect(&centre_, &SourceView::CloseRequested, this, [this](SourceEditor* source) { CloseSource(source); });
    connect(&centre_, &QTabWidget::currentChanged, this, [this] { emit FrontTextChanged(); });
}

std::vector<std::pair<int, std::function<void()>>> SourceDesk::Commands() {
    std::vector<std::pair<int, std::function<void()>>> commands = {
        {kCmdNewSource, [this] { NewSource(); }},
        {kCmdOpenSource, [this] { OpenSource(); }},
        {kCmdAssemble, [this] { Assemble(); }},
        {kCmdViewProblems,
         [this] {
             problemsDock_->show();
             problemsDock_->raise();
         }},
        {kCmdFind, [this] { findBar_->Open(); }},
        {kCmdFindNext, [this] { findBar_->field()->text().isEmpty() ? findBar_->Open() : void(findBar_->Find()); }},
        {kCmdFindPrevious,
         [this] { findBar_->field()->text().isEmpty() ? findBar_->Open() : void(findBar_->Find(true)); }},
    };
    for (int i = 0; i < kRecentFileCount; ++i)
        commands.emplace_back(kCmdRecentSource1 + i, [this, i] { OpenRecent(i); });
    return commands;
}

namespace {

QAction* DeskAction(QObject* owner, const QString& text, int command, const QKeySequence& key,
                    const std::function<void(int)>& give) {
    auto* action = new QAction(text, owner);
    if (!key.isEmpty()) action->setShortcut(key);
    const std::string_view status = StatusPrompt(command);
    action->setStatusTip(QString::fromUtf8(status.data(), qsizetype(status.size())));
    action->setData(command);
    QObject::connect(action, &QAction::triggered, owner, [give, command] { give(command); });
    return action;
}

}  // namespace

void SourceDesk::BuildMenus(QMenu* file, QAction* before, QMenu* edit, QAction* menuBefore) {
    // Through the frame's table, so the tests and the menu give the same.
    const std::function<void(int)> give = hooks_.command;
    file->insertAction(before, DeskAction(this, "New Source", kCmdNewSource, Qt::CTRL | Qt::SHIFT | Qt::Key_N, give));
    file->insertAction(before,
                       DeskAction(this, "Open Source...", kCmdOpenSource, Qt::CTRL | Qt::SHIFT | Qt::Key_O, give));
    recentMenu_ = new QMenu("Recent Sources", file);
    for (int i = 0; i < kRecentFileCount; ++i) {
        recentActions_.push_back(DeskAction(this, {}, kCmdRecentSource1 + i, {}, give));
        recentMenu_->addAction(recentActions_.back());
    }
    file->insertMenu(before, recentMenu_);
    file->insertSeparator(before);
    UpdateRecentMenu();

    edit->addSeparator();
    edit->addAction(DeskAction(this, "&Find...", kCmdFind, QKeySequence::Find, give));
    edit->addAction(DeskAction(this, "Find &Next", kCmdFindNext, Qt::Key_F3, give));
    edit->addAction(DeskAction(this, "Find &Previous", kCmdFindPrevious, Qt::SHIFT | Qt::Key_F3, give));

    auto* build = new QMenu("&Build", &window_);
    build->addAction(DeskAction(this, "&Assemble", kCmdAssemble, Qt::Key_F7, give));
    build->addSeparator();
    QAction* problems = problemsDock_->toggleViewAction();
    problems->setStatusTip(FromStd(std::string(StatusPrompt(kCmdViewProblems))));
    problems->setData(kCmdViewProblems);
    build->addAction(problems);
    if (menuBefore != nullptr) {
        window_.menuBar()->insertMenu(menuBefore, build);
    } else {
        window_.menuBar()->addMenu(build);
    }
}

void SourceDesk::UpdateRecentMenu() {
    const QStringList& files = recent_.files();
    for (int i = 0; i < int(recentActions_.size()); ++i) {
        QAction* action = recentActions_[size_t(i)];
        action->setVisible(i < files.size());
        if (i < files.size()) {
            QString name = QDir::toNativeSeparators(files[i]);
            name.replace('&', "&&");
            action->setText(QString("&%1 %2").arg(i + 1).arg(name));
        }
    }
    if (recentMenu_) recentMenu_->setEnabled(!files.isEmpty());
}

void SourceDesk::Status(const QString& text) { window_.statusBar()->showMessage(text); }

QPlainTextEdit* SourceDesk::frontText() const {
    if (SourceEditor* source = centre_.frontSource()) return source;
    return qobject_cast<QPlainTextEdit*>(centre_.widget(0));
}

bool SourceDesk::IsSourceInFront() const {
    const SourceEditor* source = centre_.frontSource();
    return source != nullptr && source->editable();
}

bool SourceDesk::NewSource() {
    ++untitled_;
    SourceEditor* source = centre_.NewSource(QString("Untitled%1.asm").arg(untitled_));
    source->setFocus();
    return true;
}

bool SourceDesk::OpenSource() {
    const QString folder = QString::fromStdString(ReadDefaultS19Dir(store_));
    const QString path = seams_.askOpenPath(&window_, folder.isEmpty() ? QDir::currentPath() : folder);
    if (path.isEmpty()) return false;
    return OpenSourceFile(path);
}

bool SourceDesk::OpenSourceFile(const QString& path) {
    QString error;
    const std::optional<QByteArray> bytes = ReadWholeFile(path, &error);
    if (!bytes) {
        boxes_.ShowMessageBox(
            {QString("Failed to open source %1.\n%2").arg(QDir::toNativeSeparators(path), error).toStdString(),
             kApplicationTitle, BoxIcon::Error});
        return false;
    }
    SourceEditor* source = centre_.OpenSource(path, ListingTextFromBytes(*bytes));
    recent_.Add(source->path());
    UpdateRecentMenu();
    source->setFocus();
    return true;
}

void SourceDesk::OpenRecent(int index) {
    if (index < 0 || index >= recent_.files().size()) return;
    const QString path = recent_.files()[index];
    if (!QFileInfo(path).isFile()) {
        // A file that is gone leaves the list, as it cannot be opened again.
        recent_.Remove(path);
        UpdateRecentMenu();
        Status(QString("%1 is gone: taken off the recent sources").arg(QDir::toNativeSeparators(path)));
        return;
    }
    OpenSourceFile(path);
}

bool SourceDesk::SaveFront(bool askName) {
    SourceEditor* source = centre_.frontSource();
    if (source == nullptr || !source->editable()) return false;
    return Save(source, askName);
}

bool SourceDesk::Save(SourceEditor* source, bool askName) {
    QString path = source->path();
    if (askName || path.isEmpty()) {
        const QString suggested = path.isEmpty() ? QDir::current().filePath(source->key()) : path;
        path = seams_.askSavePath(&window_, suggested);
        if (path.isEmpty()) return false;
    }
    QString error;
    if (!SaveWholeFile(path, source->FileBytes(), &error)) {
        boxes_.ShowMessageBox(
            {QString("Failed to save source %1.\n%2").arg(QDir::toNativeSeparators(path), error).toStdString(),
             kApplicationTitle, BoxIcon::Error});
        return false;
    }
    const QString before = source->key();
    source->Saved(QFileInfo(path).absoluteFilePath());
    if (programSource_ == before) programSource_ = source->key();
    recent_.Add(source->path());
    UpdateRecentMenu();
    Status(QString("Saved %1").arg(QDir::toNativeSeparators(source->path())));
    return true;
}

bool SourceDesk::SaveModified(SourceEditor* source) {
    if (!source->document()->isModified()) return true;
    switch (seams_.askSaveChanges(&window_, source->TabTitle().chopped(1))) {
        case SaveChangesAnswer::Save: return Save(source, false);
        case SaveChangesAnswer::Discard: return true;
        case SaveChangesAnswer::Cancel: return false;
    }
    return false;
}

bool SourceDesk::SaveModifiedSources() {
    for (SourceEditor* source : centre_.sources()) {
        if (!SaveModified(source)) return false;
    }
    return true;
}

bool SourceDesk::CloseSource(SourceEditor* source) {
    if (!SaveModified(source)) return false;
    centre_.CloseSource(source);
    emit FrontTextChanged();
    return true;
}

SourceEditor* SourceDesk::Target() {
    SourceEditor* front = centre_.frontSource();
    SourceEditor* program = programSource_.isEmpty() ? nullptr : centre_.FindSource(programSource_);
    // An INCLUDE file builds the program it is part of: the one in memory,
    // or the one the last assembly, failed or not, read it for.
    if (front != nullptr && front->editable()) {
        if (program != nullptr && centre_.FileOf(front) && front != program) return program;
        SourceEditor* last = lastTarget_.isEmpty() ? nullptr : centre_.FindSource(lastTarget_);
        if (last != nullptr && last != front) {
            for (const QString& file : lastIncludes_) {
                if (centre_.FindSource(file) == front) return last;
            }
        }
        return front;
    }
    return program;
}

QString SourceDesk::GnuSyntaxHint(const SourceEditor& source) const {
    if (source.path().isEmpty()) return {};
    const QByteArray bytes = source.FileBytes();
    const std::string hint = SourceFileHint(
        QFile::encodeName(source.path()).toStdString(),
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    return FromStd(hint);
}

void SourceDesk::ProgramLoaded(const QString& sourcePath) {
    programSource_.clear();
    if (sourcePath.isEmpty()) return;
    if (SourceEditor* source = centre_.FindSource(sourcePath)) programSource_ = source->key();
}

bool SourceDesk::AssembleIfEdited() {
    SourceEditor* target = Target();
    // What only the GNU tools build runs as it was loaded.
    if (target == nullptr || !GnuSyntaxHint(*target).isEmpty()) return true;
    bool edited = target->editedSinceAssembly() || !centre_.FileOf(target);
    // An edited INCLUDE file changes the program as well.
    for (SourceEditor* source : centre_.sources()) {
        if (centre_.FileOf(source) && source->editedSinceAssembly()) edited = true;
    }
    if (!edited) return true;
    return Assemble();
}

SourceDesk::KeptBreakpoints SourceDesk::TakeBreakpoints() {
    KeptBreakpoints kept;
    const DebugInfo* info = centre_.debugInfo();
    if (info == nullptr) return kept;
    MachineGuard guard(debugger_.engine());
    const Machine& m = debugger_.engine().machine();
    std::vector<uint16_t> addresses;
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        if (!(m.memory.attributes[a] & ATTR_BREAK)) continue;
        const std::optional<SourcePosition> at = info->LineAt(uint16_t(a));
        if (!at) continue;
        const SourceEditor* source = centre_.editor(at->file);
        if (source == nullptr || !source->editable()) continue;
        kept.addresses.push_back(uint16_t(a));
        // A line taken away takes its breakpoint with it.
        if (const uint32_t line = source->TextLine(at->line); line != 0) {
            kept.lines.push_back({source->key().toStdString(), line});
        }
    }
    return kept;
}

QString SourceDesk::PlaceBreakpoints(const KeptBreakpoints& kept) {
    const DebugInfo* info = centre_.debugInfo();
    DeferredBoxes quiet;
    QStringList lost;
    {
        MachineGuard guard(debugger_.engine());
        // Gone from the old program's addresses, put on the new one's.
        for (uint16_t address : kept.addresses) debugger_.points().RemoveAt(PointKind::Breakpoint, address);
        for (const KeptBreakpoint& point : kept.lines) {
            if (info == nullptr) break;
            const std::vector<uint32_t> addresses = info->LineAddresses(point.file, point.textLine);
            if (addresses.empty() || addresses.front() > 0xFFFF ||
                !debugger_.points().Add(PointKind::Breakpoint, uint16_t(addresses.front()),
                                        point.file + ":" + std::to_string(point.textLine), quiet)) {
                lost << QString("%1:%2").arg(QFileInfo(FromStd(point.file)).fileName()).arg(point.textLine);
            }
        }
    }
    if (lost.isEmpty()) return {};
    return QString("; breakpoints dropped, no code on their lines now: %1").arg(lost.join(", "));
}

void SourceDesk::ShowProblems(const AsmResult& result) {
    diagnostics_ = result.diagnostics;
    problems_->clear();
    const QIcon errorIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (size_t i = 0; i < diagnostics_.size(); ++i) {
        const AsmDiagnostic& d = diagnostics_[i];
        const bool error = d.severity == AsmSeverity::Error;
        auto* item = new QTreeWidgetItem(problems_);
        item->setText(0, d.file.empty() ? QString("(command line)") : QFileInfo(FromStd(d.file)).fileName());
        item->setToolTip(0, FromStd(d.file));
        item->setText(1, d.line == 0 ? QString() : QString::number(d.line));
        item->setText(2, QString(error ? "error: " : "warning: ") + FromStd(d.message));
        item->setIcon(0, error ? errorIcon : warningIcon);
        item->setData(0, kDiagnosticRole, int(i));
    }
    for (SourceEditor* source : centre_.sources()) source->SetProblems(ProblemsOf(source));
    for (int column = 0; column < 2; ++column) problems_->resizeColumnToContents(column);
    problemsDock_->setWindowTitle(
        diagnostics_.empty() ? QString("Problems")
                             : QString("Problems (%1 errors, %2 warnings)").arg(result.errors).arg(result.warnings));
    if (!diagnostics_.empty()) {
        problemsDock_->show();
        problemsDock_->raise();
    }
}

std::vector<SourceProblem> SourceDesk::ProblemsOf(const SourceEditor* source) const {
    std::vector<SourceProblem> problems;
    for (const AsmDiagnostic& d : diagnostics_) {
        if (d.line != 0 && centre_.FindSource(FromStd(d.file)) == source) {
            problems.push_back({d.line, d.severity == AsmSeverity::Error, FromStd(d.message)});
        }
    }
    return problems;
}

void SourceDesk::JumpToProblem(int index) {
    if (index < 0 || size_t(index) >= diagnostics_.size()) return;
    const AsmDiagnostic& d = diagnostics_[size_t(index)];
    if (d.line == 0 || d.file.empty()) return;
    SourceEditor* source = centre_.FindSource(FromStd(d.file));
    if (source == nullptr) {
        if (!OpenSourceFile(FromStd(d.file))) return;
        source = centre_.FindSource(FromStd(d.file));
        if (source == nullptr) return;
        // Opened after the assembly: its lines are the file's as it was.
        source->SetProblems(ProblemsOf(source));
        source->ShowTextLine(d.line);
    } else {
        // The problem's place among the source's own, which moved with edits.
        size_t own = 0;
        for (int i = 0; i < index; ++i) {
            const AsmDiagnostic& before = diagnostics_[size_t(i)];
            if (before.line != 0 && centre_.FindSource(FromStd(before.file)) == source) ++own;
        }
        source->ShowTextLine(source->ProblemLine(own));
    }
    centre_.setCurrentWidget(source);
    source->setFocus();
}

bool SourceDesk::Assemble() {
    SourceEditor* target = Target();
    if (target == nullptr) {
        Status("No source to assemble: open one with File > Open Source, or write one with File > New Source");
        return false;
    }
    if (const QString hint = GnuSyntaxHint(*target); !hint.isEmpty()) {
        Status(QString("%1 is not assembled here: %2").arg(target->TabTitle().remove('*'), hint));
        return false;
    }
    AsmOptions options;
    // What the tabs hold, saved or not, is what is assembled.
    options.reader = [this](const std::string& path) -> std::optional<std::string> {
        if (SourceEditor* open = centre_.FindSource(FromStd(path))) return Latin1(open->FileBytes());
        const std::optional<QByteArray> bytes = ReadWholeFile(FromStd(path), nullptr);
        if (!bytes) return std::nullopt;
        return Latin1(*bytes);
    };
    const std::string key = target->key().toStdString();
    const AsmResult result = ::Assemble(key, Latin1(target->FileBytes()), options);
    ShowProblems(result);
    lastTarget_ = target->key();
    lastIncludes_.clear();
    for (size_t i = 1; i < result.files.size(); ++i) lastIncludes_ << FromStd(result.files[i].name);
    const QString name = target->TabTitle().remove('*');
    if (result.errors != 0) {
        Status(QString("%1: %2 error%3, %4 warning%5: not loaded")
                   .arg(name)
                   .arg(result.errors)
                   .arg(result.errors == 1 ? "" : "s")
                   .arg(result.warnings)
                   .arg(result.warnings == 1 ? "" : "s"));
        return false;
    }
    const KeptBreakpoints kept = TakeBreakpoints();
    if (!hooks_.load(target->key(), result)) return false;
    programSource_ = target->key();
    QString message = QString("Assembled %1: %2 bytes loaded").arg(name).arg(result.ByteCount());
    if (result.warnings != 0)
        message += QString(", %1 warning%2").arg(result.warnings).arg(result.warnings == 1 ? "" : "s");
    message += PlaceBreakpoints(kept);
    Status(message);
    const QFileInfo file(target->path().isEmpty() ? target->key() : target->path());
    hooks_.showListing(FromStd(FormatListing(result)), file.dir().filePath(file.completeBaseName() + ".lst"));
    return true;
}
