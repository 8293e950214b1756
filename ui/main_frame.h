// The main window: menu, toolbar and status bar around the listing, the one
// machine with its engine, the tool windows, and the table through which
// every command is given by its number.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/machine.h"
#include "run/debugger.h"
#include "run/engine.h"
#include "run/program_address.h"
#include "run/program_loader.h"
#include "run/settings.h"
#include "run/startup.h"
#include "ui/buzzer.h"
#include "ui/eeprom_store.h"
#include "ui/listing_view.h"
#include "ui/loaded_program.h"
#include "ui/qt_sci_port.h"
#include "ui/source_desk.h"

class CKeypadDlg;
class DebugInfo;
class DebugSession;
class SourceView;
class CLcdDlg;
class CAdcDlg;
class CPortsDlg;
class CRegisterDlg;
class CTraceDlg;
class MemoryWindowPool;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;

// The frame's dialogs that would wait for a user; tests put in their own.
struct FrameSeams {
    ListingSeams listing;
    // The Load S19 File dialog (Load Additional's too): the chosen path,
    // empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> askS19Path;
    // The Symbols dialog: the chosen ELF file, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> askSymbolsPath;
    // Select Address: the addresses the text names (FILE:LINE may name
    // several, for a breakpoint), empty when cancelled.
    std::function<std::vector<uint16_t>(QWidget* parent, int initial, MessageHost& boxes, const DebugInfo* names,
                                        AddressUse use)>
        askAddress;
    // Runs one of the frame's modal dialogs (point list, setup, Info) to its end.
    std::function<void(QDialog& dialog)> runModal;
    // Where the EVB's EEPROM is kept, and its commands' dialogs.
    EepromSeams eeprom;
    // The sources' open, save and save-prompt dialogs.
    SourceSeams sources;
};

class CMainFrame : public QMainWindow, public EngineHost {
    Q_OBJECT

public:
    // The keyboard indicators of the status bar, left to right.
    enum Indicator { kIndicatorCaps, kIndicatorNum, kIndicatorScroll, kIndicatorCount };

    // Builds the frame and brings the machine up, loading s19Path when it is
    // not empty. Boxes go to boxes, or to message boxes over the frame when
    // none is given.
    CMainFrame(SettingsStore& store, MessageHost* boxes = nullptr, const std::string& s19Path = {},
               FrameSeams seams = {});
    ~CMainFrame() override;

    // The command line's document: opened when named, a new listing
    // otherwise. False when it could not be opened: the program ends.
    bool ProcessShellCommand(const std::string& document);
    // As above, but a program named on the command line brings its listing
    // along: the first of its .MAP, .lst and .LST that exists is opened, and
    // without any an empty unnamed listing, with word in the status bar. A
    // missing or unreadable listing never ends the program.
    bool ProcessShellCommand(const CommandLineFiles& files);

    // Gives the command of that number, from any state of the simulator.
    void OnCommand(int number);

    // What the engine asks of the user interface.
    void ShowMessageBox(const MessageBoxText& box) override;
    void PostToUi(std::function<void()> task) override;
    void StartTimer(EngineTimer timer, int intervalMs) override;
    void StopTimer(EngineTimer timer) override;
    void RefreshAllWindows() override;
    bool TraceWindowExists() override;
    void AppendTraceText(const std::string& line) override;
    void RunStopped(const StopReport& report) override;

    // Source-level debugging: the source tabs and the debugging views, which
    // show the loaded program's names and lines.
    DebugSession* debugSession() const { return debug_; }
    SourceView* sourceView() const { return centre_; }
    // Writing and assembling programs: the sources, Build, Problems, Find.
    SourceDesk* sourceDesk() const { return desk_; }

    Machine& machine() { return machine_; }
    Engine& engine() { return engine_; }
    Debugger& debugger() { return debugger_; }
    CRivoView* listingView() const { return view_; }
    CRivoDoc* document() const { return doc_; }
    CRegisterDlg* registerWindow() const { return registerDlg_.get(); }
    CTraceDlg* traceWindow() const { return traceDlg_.get(); }
    MemoryWindowPool* memoryPool() const { return memoryPool_.get(); }
    QtSciPort& sciPort() { return sciPort_; }
    CKeypadDlg* keypadWindow() const { return keypadDlg_.get(); }
    CLcdDlg* lcdWindow() const { return lcdDlg_.get(); }
    CPortsDlg* portsWindow() const { return portsDlg_.get(); }
    CAdcDlg* adcWindow() const { return adcDlg_.get(); }
    Buzzer& buzzer() { return buzzer_; }
    EepromStore& eeprom() { return *eeprom_; }
    // The names and lines of the program in memory.
    LoadedProgram& loadedProgram() { return loadedProgram_; }
    QToolBar* toolBar() const { return toolBar_; }
    QLabel* indicator(Indicator which) const { return indicators_[size_t(which)]; }
    // The menu item or button of a command; none for an unknown number.
    QAction* commandAction(int number) const;
    bool IsTimerActive(EngineTimer timer) const;
    int lastCallAddress() const { return lastCallAddress_; }

signals:
    // After every refresh of the machine windows, with the machine held.
    void WindowsRefreshed();
    // The user closed the main window and the listing let it go.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommandTable();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildDebugSession();
    // The source editing and Build > Assemble, kept apart from the rest.
    void BuildSourceDesk();
    bool LoadAssembly(const QString& path, const AsmResult& result);
    QPlainTextEdit* ActiveText() const;
    // The tool windows' places and whether they were shown, for the next start.
    void SaveToolWindowPlaces();
    void RestoreToolWindowPlaces();
    void OnReset();
    void SingleStep();
    QAction* MakeAction(int number, const QString& text);
    void SizeToListing();
    void ToggleBar(QWidget& bar, int command);
    void UpdateTitle();
    void UpdateRecentFileMenu();
    void UpdateEditActions();
    void TrackLockKeys(const QKeyEvent& event);
    void ShowIndicators();

    std::vector<uint16_t> AskAddresses(int initial, AddressUse use = AddressUse::Address);
    void ShowToolWindow(QWidget& window);
    // Takes the names a load brought, or those of the ELF file beside an
    // S-record file; gives what the status bar should say of them.
    QString AdoptNames(const ProgramLoad& load, const QString& path, LoadMode mode);

    // The simulator's commands.
    void OnLoadProgram(LoadMode mode);
    // One load, tried on a machine of its own first so that a refused file
    // leaves this one as it was, then made here with the reset after it.
    // False when it was refused.
    using ProgramLoader = std::function<bool(Machine& m, MessageHost& host, ProgramLoad* load, LoadMode mode)>;
    bool LoadIntoMachine(const QString& path, LoadMode mode, const ProgramLoader& loader, ProgramLoad& load);
    // After a load replaced the program: what showed the old one goes.
    void ShowNewProgram(const QString& path, const QString& note);
    // The listing beside a program, .MAP, .lst or .LST, as the document; an
    // empty one when there is none. False when none was found.
    bool OpenListingBeside(const QString& program);
    void OnLoadSymbols();
    void OnSaveState();
    void OnRecallState();
    void OnCallSubroutine();
    // Step Back, or Reverse Run; what came of it goes to the status bar.
    void OnGoBack(bool toPoint);
    void OnSetPoint(PointKind kind);
    void OnClearPoint(PointKind kind);
    void OnClearAllPoints(PointKind kind);
    void OnViewRegisters();
    void OnViewTrace();
    void OnViewMemory();

    void ShowSciConsole();
    void ShowKeypad();
    void ShowLcd();
    void RenderLcd();
    void ShowPorts();
    void ShowAdc();
    void BuildEepromMenu();

    SettingsStore& store_;
    std::unique_ptr<MessageHost> ownBoxes_;
    MessageHost* boxes_;
    FrameSeams seams_;

    Machine machine_;
    SyncEvent syncEvent_;
    Debugger debugger_;
    Engine& engine_;  // the debugger's
    int lastCallAddress_ = 0;
    LoadedProgram loadedProgram_;
    QString namesNote_;            // what the command-line load found of names
    QLabel* stepsBack_ = nullptr;  // the status bar's count of steps that can be gone back
    bool sciNoteShown_ = false;    // going back has said once that sent SCI bytes stay

    CRivoView* view_ = nullptr;
    SourceView* centre_ = nullptr;
    DebugSession* debug_ = nullptr;
    SourceDesk* desk_ = nullptr;
    CRivoDoc* doc_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::array<QLabel*, kIndicatorCount> indicators_{};
    std::array<bool, kIndicatorCount> lockOn_{};
    std::unordered_map<int, std::function<void()>> commands_;
    std::unordered_map<int, QAction*> actions_;

    QTimer slowMotionTimer_;  // timer 1
    QTimer refreshTimer_;     // timer 2
    QTimer syncTimer_;        // timer 3

    // Tool windows: top-level, made on first use, freed only with the frame.
    std::unique_ptr<CRegisterDlg> registerDlg_;
    std::unique_ptr<CTraceDlg> traceDlg_;
    std::unique_ptr<MemoryWindowPool> memoryPool_;
    // The terminal belongs to the port: the program's bytes reach it there.
    QtSciPort sciPort_;
    Buzzer buzzer_;
    std::unique_ptr<CKeypadDlg> keypadDlg_;
    std::unique_ptr<CLcdDlg> lcdDlg_;
    std::unique_ptr<CPortsDlg> portsDlg_;
    std::unique_ptr<CAdcDlg> adcDlg_;
    EepromStore* eeprom_ = nullptr;
};
