// Source-level debugging in the main window: the source tabs, the
// disassembly, memory and stack views in docks, the status field that says
// why and where the program stopped, the changed registers, the F-keys and
// the Debug menu and toolbar. The frame hands it the machine's refreshes and
// stops; the commands go through the frame's table by number.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run/debugger.h"
#include "run/engine.h"
#include "run/message_host.h"
#include "run/settings.h"
#include "ui/debug_models.h"

class BreakpointsView;
class CRegisterDlg;
class DebugInfo;
class DisassemblyView;
class MemoryView;
class OutputPane;
class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;
class SourceView;
class StackView;
class WatchView;

// Where the layout of the docks is kept in the settings store.
inline constexpr const char* kLayoutSection = "Layout";

class DebugSession : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Gives a command by its number, through the frame's table.
        std::function<void(int)> command;
        // The register window, when it exists.
        std::function<CRegisterDlg*()> registers;
    };

    DebugSession(QMainWindow& window, Debugger& debugger, MessageHost& boxes, SettingsStore& store, SourceView& centre,
                 Hooks hooks);
    ~DebugSession() override;

    // The commands this adds to the frame's table.
    std::vector<std::pair<int, std::function<void()>>> Commands();
    // The Debug menu, before the menu `before` (or last), and the Debug toolbar.
    void BuildMenuAndToolBar(QAction* before);

    // The program's symbols and lines, or null when it has none. Files that
    // could not be found are named once in the status bar.
    void SetDebugInfo(std::shared_ptr<const DebugInfo> info);
    const std::shared_ptr<const DebugInfo>& debugInfo() const { return info_; }

    // How the next stop came about; the frame says so for its own commands.
    // A run or a step begins: what it is for, and the last stop's culprit
    // mark goes.
    void SetCause(StopCause cause);
    // With the machine held: every view redrawn, and the status field while
    // the worker runs.
    void Refresh();
    // A run or step has ended (machine not held).
    void RunStopped(const StopReport& report);
    // Going back moved the machine without a run: the status, the current
    // line and the views follow it as after a stop. what is "Stepped back"
    // or "Reverse Run".
    void WentBack(const std::string& what);
    // A program replaced the one before (machine not held): the last stop's
    // status and marks go, and the views show where the new one stands.
    void NewProgram(const QString& file);
    // With the machine held: the state nothing is compared against yet, as
    // after a load or a reset.
    void Rebase();
    // The register window was just made: it shows the changes at once.
    void ShowChangesInRegisters();

    // What the docks take beside and below the centre in the default layout.
    QSize DockRoom() const;
    // Closes the docks and gives their room back: for the pictures of the
    // listing and the board, which are about the other windows.
    void PutDocksAway();
    // The layout of the docks and bars, kept in the settings store.
    void SaveLayout();
    void RestoreLayout();

    QLabel* statusField() const { return status_; }
    QLabel* eClockField() const { return eClock_; }
    DisassemblyView* disassemblyView() const { return disassembly_; }
    MemoryView* memoryView() const { return memory_; }
    StackView* stackView() const { return stack_; }
    BreakpointsView* breakpointsView() const { return breakpoints_; }
    OutputPane* outputPane() const { return output_; }
    QDockWidget* breakpointsDock() const { return breakpointsDock_; }
    QDockWidget* outputDock() const { return outputDock_; }
    WatchView* watchView() const { return watch_; }
    QDockWidget* watchDock() const { return watchDock_; }
    QDockWidget* dock(int command) const;
    QToolBar* toolBar() const { return toolBar_; }
    QMenu* menu() const { return menu_; }
    // The command a Debug menu item or button gives; 0 for another action.
    int commandOf(const QAction* action) const;
    // The Debug menu's item of a command (Continue for Run), or null.
    QAction* action(int command) const;
    const ChangeTracker& changes() const { return changes_; }
    // The breakpoint of the caret's line: the source tab in front, else the
    // disassembly's caret instruction.
    void ToggleBreakpointAtCaret();
    // The gutter's menu of a program line (0: written since), null when the
    // line is outside the program: the line's breakpoint turned on or off,
    // edited, removed, or a new one set.
    QMenu* GutterMenu(uint32_t file, uint32_t line);
    // "Edit Breakpoint...": the settings of the line's breakpoint, or of a new
    // one set there when OK is pressed, in a dialog of its own.
    void EditLinePoint(uint32_t file, uint32_t line);
    // Watchpoints on count bytes from first: a word point on two, one per
    // byte otherwise, at most kMaxDataBytes; said in the status bar.
    static constexpr int kMaxDataBytes = 16;
    // A source's hover over a word: a register's value, a label's address,
    // and for both the byte and the word there; empty while the program
    // runs or for any other word.
    QString HoverText(const QString& word);
    void SetDataBreakpoint(uint16_t first, int count, uint8_t access);
    void RunToCaret();

private:
    QDockWidget* MakeDock(const QString& title, const char* name, QWidget* view, Qt::DockWidgetArea area);
    QAction* DebugAction(const QString& text, int command, const QKeySequence& key);
    void ToggleLine(uint32_t file, uint32_t line);
    void ToggleAddress(uint16_t address);
    void ShowBreakpoints();
    // The breakpoint or logpoint at the first address of a program line
    // (given in *address when the line has code), or null; machine held.
    const DebugPoint* LinePoint(uint32_t file, uint32_t line, std::optional<uint16_t>* address) const;
    // The marks and views that follow a change of the points; machine held.
    void PointsChanged();
    std::optional<uint16_t> CaretAddress(bool forRun);
    void ShowDock(int command);
    // A program line of 0 is one written after the program was assembled:
    // said in the status bar, and true.
    bool RefuseNewLine(uint32_t line);
    // The source in front is no file of the program: said, and true.
    bool RefuseSourceOutsideProgram();
    // The culprit's marks in the source and the disassembly; none for nothing.
    void ShowCulprit(std::optional<uint16_t> address);

    QMainWindow& window_;
    Debugger& debugger_;
    Engine& engine_;  // the debugger's
    MessageHost& boxes_;
    SettingsStore& store_;
    SourceView& centre_;
    Hooks hooks_;
    std::shared_ptr<const DebugInfo> info_;
    StopCause cause_ = StopCause::Run;
    ChangeTracker changes_;
    // The disassembly has the caret when it was clicked after the source.
    bool disassemblyHasCaret_ = false;

    QLabel* status_ = nullptr;
    QLabel* eClock_ = nullptr;
    DisassemblyView* disassembly_ = nullptr;
    MemoryView* memory_ = nullptr;
    StackView* stack_ = nullptr;
    QDockWidget* disassemblyDock_ = nullptr;
    QDockWidget* memoryDock_ = nullptr;
    QDockWidget* stackDock_ = nullptr;
    BreakpointsView* breakpoints_ = nullptr;
    OutputPane* output_ = nullptr;
    QDockWidget* breakpointsDock_ = nullptr;
    QDockWidget* outputDock_ = nullptr;
    WatchView* watch_ = nullptr;
    QDockWidget* watchDock_ = nullptr;
    std::vector<std::pair<QAction*, int>> actions_;
    QMenu* menu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
};
