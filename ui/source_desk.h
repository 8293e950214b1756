// Writing a program in the main window: sources opened, written and saved
// in the centre's tabs, Build > Assemble with its Problems dock, the recent
// sources, and the find bar. An assembly that succeeds is handed to the
// frame, which loads it as Load does.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "run/debugger.h"
#include "run/message_host.h"
#include "run/settings.h"
#include "ui/listing_view.h"

class FindBar;
class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class SourceEditor;
class SourceView;
struct SourceProblem;

// Where the recent sources are kept in the settings store.
inline constexpr const char* kRecentSourceSection = "Recent Source List";
inline constexpr const char* kSourceFilter = "Assembly Sources (*.asm *.ASM *.a11 *.A11);;All Files (*)";

// The dialogs of the sources; tests put in their own. Empty means cancelled.
struct SourceSeams {
    std::function<QString(QWidget* parent, const QString& folder)> askOpenPath;
    std::function<QString(QWidget* parent, const QString& suggested)> askSavePath;
    std::function<SaveChangesAnswer(QWidget* parent, const QString& title)> askSaveChanges;
};

class SourceDesk : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Gives a command by its number, through the frame's table.
        std::function<void(int)> command;
        // Loads the assembled program in place of the one in memory, as
        // Load does; false when it was refused (its box shown).
        std::function<bool(const QString& path, const AsmResult& result)> load;
        // Opens the listing of a loaded assembly as the document.
        std::function<void(const QString& text, const QString& suggestedPath)> showListing;
    };

    SourceDesk(QMainWindow& window, SourceView& centre, Debugger& debugger, SettingsStore& store, MessageHost& boxes,
               SourceSeams seams, Hooks hooks);

    // The commands this adds to the frame's table.
    std::vector<std::pair<int, std::function<void()>>> Commands();
    // The source items in the File menu before `before`, Find in the Edit
    // menu, and the Build menu before the menu `menuBefore`.
    void BuildMenus(QMenu* file, QAction* before, QMenu* edit, QAction* menuBefore);

    bool NewSource();
    bool OpenSource();
    // Opens a file as a source in front; a failure is reported and false.
    bool OpenSourceFile(const QString& path);
    // The source in front saved; false when there is none in front, or the
    // save was cancelled or failed.
    bool SaveFront(bool askName);
    bool IsSourceInFront() const;
    // Offers to save each edited source: false when the user cancelled.
    bool SaveModifiedSources();

    // Assembles the source in front (or the program's main source, when an
    // INCLUDE file or no source is in front): its problems to the dock, the
    // program loaded on success. True when it was loaded.
    bool Assemble();
    // Before a run: the program's source assembled again when it was edited
    // since. False when that assembly failed and the run must not go.
    bool AssembleIfEdited();
    // The program in memory came from elsewhere now (another Load), or from
    // this source (path) as the command line or Load assembled it.
    void ProgramLoaded(const QString& sourcePath);

    QDockWidget* problemsDock() const { return problemsDock_; }
    QTreeWidget* problems() const { return problems_; }
    FindBar* findBar() const { return findBar_; }
    // The editor in front, source or listing, for the edit commands.
    QPlainTextEdit* frontText() const;
    const QStringList& recentSources() const { return recent_.files(); }

signals:
    // The text in front changed hands: the edit commands follow it.
    void FrontTextChanged();

private:
    SourceEditor* Target();
    // Why a GNU-syntax source (.s) is no work for this assembler; empty for
    // a source that is.
    QString GnuSyntaxHint(const SourceEditor& source) const;
    bool Save(SourceEditor* source, bool askName);
    bool CloseSource(SourceEditor* source);
    bool SaveModified(SourceEditor* source);
    void OpenRecent(int index);
    void UpdateRecentMenu();
    void ShowProblems(const AsmResult& result);
    // The last assembly's problems on the source's lines.
    std::vector<SourceProblem> ProblemsOf(const SourceEditor* source) const;
    void JumpToProblem(int index);
    // The breakpoints on the lines of the program's sources as they stand,
    // and, once the new program is in, on the same lines of it.
    struct KeptBreakpoint {
        std::string file;
        uint32_t textLine;
    };
    struct KeptBreakpoints {
        std::vector<uint16_t> addresses;  // in the program before
        std::vector<KeptBreakpoint> lines;
    };
    KeptBreakpoints TakeBreakpoints();
    // With the new program in; what could not be placed, for the status bar.
    QString PlaceBreakpoints(const KeptBreakpoints& kept);
    void Status(const QString& text);

    QMainWindow& window_;
    SourceView& centre_;
    Debugger& debugger_;
    SettingsStore& store_;
    MessageHost& boxes_;
    SourceSeams seams_;
    Hooks hooks_;
    RecentFileList recent_;
    QString programSource_;     // the source the program in memory was assembled from
    QString lastTarget_;        // the source the last assembly was of
    QStringList lastIncludes_;  // and the files it included
    int untitled_ = 0;
    std::vector<AsmDiagnostic> diagnostics_;
    QMenu* recentMenu_ = nullptr;
    std::vector<QAction*> recentActions_;
    QDockWidget* problemsDock_ = nullptr;
    QTreeWidget* problems_ = nullptr;
    FindBar* findBar_ = nullptr;
};
