// The command numbers of the menu, the toolbar and the accelerators, and the
// prompt string of each: the part before "\n" goes to the status bar while
// the item or button is highlighted, the part after it is the tooltip.
#pragma once

#include <string_view>

// The simulator's own commands, handled by the main frame.
inline constexpr int kCmdViewRegisters = 32771;
inline constexpr int kCmdViewTrace = 32773;
inline constexpr int kCmdViewMemory = 32774;
inline constexpr int kCmdViewSciConsole = 32775;
inline constexpr int kCmdLoadS19 = 32776;
inline constexpr int kCmdSingleStep = 32778;
inline constexpr int kCmdSlowMotion = 32779;
inline constexpr int kCmdRun = 32780;
inline constexpr int kCmdStop = 32781;
inline constexpr int kCmdBreakpointSet = 32785;
inline constexpr int kCmdBreakpointClear = 32786;
inline constexpr int kCmdBreakpointClearAll = 32787;
inline constexpr int kCmdWatchpointSet = 32788;
inline constexpr int kCmdWatchpointClear = 32789;
inline constexpr int kCmdWatchpointClearAll = 32790;
inline constexpr int kCmdSaveState = 32791;
inline constexpr int kCmdRecallState = 32793;
inline constexpr int kCmdCallSubroutine = 32795;
inline constexpr int kCmdReset = 32797;
inline constexpr int kCmdPowerOnReset = 32798;
inline constexpr int kCmdSetupHardware = 32802;
inline constexpr int kCmdViewKeypad = 32803;
inline constexpr int kCmdViewLcd = 32804;
inline constexpr int kCmdSetupProtections = 32805;
inline constexpr int kCmdCopyright = 32806;
// The EVB's port pins, shown and driven from outside, and its analog inputs.
inline constexpr int kCmdViewPorts = 32807;
inline constexpr int kCmdViewAdc = 32808;
// Loading beyond the first program: another one kept beside it, and the
// names of an S-record program from its ELF file.
inline constexpr int kCmdLoadAdditional = 32810;
inline constexpr int kCmdLoadSymbols = 32811;
// Going back over the recording of the run.
inline constexpr int kCmdStepBack = 32812;
inline constexpr int kCmdReverseRun = 32813;

// The EVB's EEPROM, kept in the user's data folder between sessions.
inline constexpr int kCmdEepromErase = 32840;
inline constexpr int kCmdEepromLoad = 32841;
inline constexpr int kCmdEepromSaveAs = 32842;

// Source-level debugging: the steps that end at a place in the program,
// the breakpoint of the caret's line, and the debugging views.
inline constexpr int kCmdStepOver = 32830;
inline constexpr int kCmdStepOut = 32831;
inline constexpr int kCmdRunToCursor = 32832;
inline constexpr int kCmdToggleBreakpoint = 32833;
inline constexpr int kCmdViewDisassembly = 32834;
inline constexpr int kCmdViewMemoryView = 32835;
inline constexpr int kCmdViewStack = 32836;

// Writing a program: the sources, assembling them, and finding in a text.
inline constexpr int kCmdNewSource = 32870;
inline constexpr int kCmdOpenSource = 32871;
inline constexpr int kCmdAssemble = 32872;
inline constexpr int kCmdViewProblems = 32873;
inline constexpr int kCmdFind = 32874;
inline constexpr int kCmdFindNext = 32875;
inline constexpr int kCmdFindPrevious = 32876;
inline constexpr int kCmdRecentSource1 = 32880;  // the six recent sources are 32880 to 32885

// The listing, the edit commands, the bars and the application.
inline constexpr int kCmdFileNew = 57600;
inline constexpr int kCmdFileOpen = 57601;
inline constexpr int kCmdFileSave = 57603;
inline constexpr int kCmdFileSaveAs = 57604;
inline constexpr int kCmdFilePrint = 57607;
inline constexpr int kCmdFileMru1 = 57616;  // the six recent files are 57616 to 57621
inline constexpr int kRecentFileCount = 6;
inline constexpr int kCmdEditCopy = 57634;
inline constexpr int kCmdEditCut = 57635;
inline constexpr int kCmdEditPaste = 57637;
inline constexpr int kCmdEditUndo = 57643;
inline constexpr int kCmdAppAbout = 57664;
inline constexpr int kCmdAppExit = 57665;
inline constexpr int kCmdViewToolbar = 59392;
inline constexpr int kCmdViewStatusBar = 59393;

struct CommandPromptRow {
    int number;
    const char* prompt;
};

// Commands not listed here have no prompt.
inline constexpr CommandPromptRow kCommandPrompts[] = {
    {kCmdLoadS19, "Load Program Image into Memory\nLoad S19"},
    {kCmdLoadAdditional, "Load a program and keep the one in memory\nLoad Additional"},
    {kCmdLoadSymbols, "Take the program's names and source lines from an ELF file\nSymbols"},
    {kCmdFileNew, "Create a new document\nNew"},
    {kCmdFileOpen, "Open an existing document\nOpen"},
    {kCmdFileSave, "Save the active document\nSave"},
    {kCmdFileSaveAs, "Save the active document with a new name\nSave As"},
    {kCmdFilePrint, "Print the active document\nPrint"},
    {kCmdFileMru1 + 0, "Open this document"},
    {kCmdFileMru1 + 1, "Open this document"},
    {kCmdFileMru1 + 2, "Open this document"},
    {kCmdFileMru1 + 3, "Open this document"},
    {kCmdFileMru1 + 4, "Open this document"},
    {kCmdFileMru1 + 5, "Open this document"},
    {kCmdAppExit, "Quit the application; prompts to save documents\nExit"},
    {kCmdEditUndo, "Undo the last action\nUndo"},
    {kCmdEditCut, "Cut the selection and put it on the Clipboard\nCut"},
    {kCmdEditCopy, "Copy the selection and put it on the Clipboard\nCopy"},
    {kCmdEditPaste, "Insert Clipboard contents\nPaste"},
    {kCmdViewRegisters, "View CPU Registers"},
    {kCmdViewPorts, "Show the EVB's port pins and drive its inputs"},
    {kCmdViewAdc, "Set the voltages on the EVB's analog inputs PE0-PE7"},
    {kCmdViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
    {kCmdViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    {kCmdSingleStep, "Execute Single Step\nStep"},
    {kCmdSlowMotion, "Execute Slowly\nSlow"},
    {kCmdRun, "Execute HC11 Program\nRun"},
    {kCmdStop, "Stop HC11 Program\nStop"},
    {kCmdPowerOnReset, "Power On Reset\nReset"},
    {kCmdBreakpointSet, "Set BreakPoint"},
    {kCmdWatchpointSet, "Set Memory Watchpoint"},
    {kCmdWatchpointClear, "Clear Memory Watchpoint"},
    {kCmdWatchpointClearAll, "Clear all Memory Watchpoints"},
    {kCmdSaveState, "Save Memory And CPU State\nSave State"},
    {kCmdRecallState, "Recall Memory an CPU State\nRecall State"},
    {kCmdCallSubroutine, "Call Subroutine\nCall "},
    {kCmdStepBack, "Undo the last instruction executed\nStep Back"},
    {kCmdReverseRun, "Go back to where a breakpoint or watchpoint would have stopped the program\nReverse Run"},
    {kCmdEepromErase, "Erase the EVB's EEPROM: every byte $FF, CONFIG $0F"},
    {kCmdEepromLoad, "Replace the EVB's EEPROM with the contents of a file"},
    {kCmdEepromSaveAs, "Save the EVB's EEPROM to a file"},
    {kCmdStepOver, "Run the instruction, and a called subroutine to its return\nStep Over (F10)"},
    {kCmdStepOut, "Run until the current subroutine returns to its caller\nStep Out (Shift+F11)"},
    {kCmdRunToCursor, "Run to the line or instruction the caret is on\nRun to Cursor (Ctrl+F10)"},
    {kCmdToggleBreakpoint, "Set or clear the breakpoint of the caret's line\nToggle Breakpoint (F9)"},
    {kCmdNewSource, "Write a new Motorola-syntax program\nNew Source"},
    {kCmdOpenSource, "Open an assembly source to edit and assemble\nOpen Source"},
    {kCmdAssemble, "Assemble the source in front and load the program\nAssemble (F7)"},
    {kCmdViewProblems, "Show or hide the assembler's errors and warnings"},
    {kCmdFind, "Find text in the document in front\nFind"},
    {kCmdFindNext, "Find the next match\nFind Next"},
    {kCmdFindPrevious, "Find the previous match\nFind Previous"},
    {kCmdRecentSource1 + 0, "Open this source"},
    {kCmdRecentSource1 + 1, "Open this source"},
    {kCmdRecentSource1 + 2, "Open this source"},
    {kCmdRecentSource1 + 3, "Open this source"},
    {kCmdRecentSource1 + 4, "Open this source"},
    {kCmdRecentSource1 + 5, "Open this source"},
    {kCmdAppAbout, "Display program information, version number and copyright\nAbout"},
};

// The whole prompt string of a command, empty when it has none.
constexpr std::string_view CommandPrompt(int number) {
    for (const auto& row : kCommandPrompts) {
        if (row.number == number) return row.prompt;
    }
    return {};
}

// What the status bar shows while the item or button is highlighted.
constexpr std::string_view StatusPrompt(int number) {
    const std::string_view prompt = CommandPrompt(number);
    return prompt.substr(0, prompt.find('\n'));
}

// The button's tooltip; empty when the prompt has no second part.
constexpr std::string_view ToolTipPrompt(int number) {
    const std::string_view prompt = CommandPrompt(number);
    const size_t newline = prompt.find('\n');
    return newline == std::string_view::npos ? std::string_view{} : prompt.substr(newline + 1);
}
