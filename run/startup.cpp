#include "run/startup.h"

#include <filesystem>

#include "board/board.h"
#include "run/assembled_program.h"

CommandLineFiles ParseCommandLineFile(const std::string& argument) {
    if (argument.empty()) return {};
    std::filesystem::path path(argument);
    const std::string extension = LowerCaseExtension(argument);
    // A source is both: assembled as the program, shown as the document.
    if (IsAssemblySourceName(argument)) return {argument, argument};
    const bool program = extension == ".s19" || extension == ".srec" || extension == ".elf";
    if (!program && !LooksLikeProgramFile(argument)) return {"", argument};
    return {argument, path.replace_extension(".MAP").string()};
}

void StartUpMachine(Machine& m, SettingsStore& store, MessageHost& host, const std::string& s19Path,
                    const StartupHooks& hooks, ProgramLoad* load) {
    PowerOn(m, ReadMemorySettings(store));
    // Loaded over the fresh map without a reset: the PC stays where power-on
    // put it, even when the file brings its own reset vector.
    if (!s19Path.empty()) LoadProgramFile(m, host, s19Path, load);
    ReadHardwareSettings(store, m.hardware);
    m.hardware.board = ReadBoardSetting(store);
    m.hardware.spiDevice = ReadSpiDeviceSetting(store);
    m.protections.reportRomWrite = ReadReportRomWrite(store);
    if (hooks.buildOpcodeTables) hooks.buildOpcodeTables();
    IoReset(m);
}
