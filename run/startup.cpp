#include "run/startup.h"

#include "board/board.h"
#include "run/s19_loader.h"

CommandLineFiles ParseCommandLineFile(const std::string& argument) {
    const size_t at = argument.find(".S19");
    if (at == std::string::npos) return {"", argument};
    return {argument, argument.substr(0, at) + ".MAP"};
}

void StartUpMachine(Machine& m, SettingsStore& store, MessageHost& host, const std::string& s19Path,
                    const StartupHooks& hooks) {
    PowerOn(m, ReadMemorySettings(store));
    // Loaded over the fresh map without a reset: the PC stays where power-on
    // put it, even when the file brings its own reset vector.
    if (!s19Path.empty()) LoadS19File(m, host, s19Path);
    ReadHardwareSettings(store, m.hardware);
    m.protections.reportRomWrite = ReadReportRomWrite(store);
    if (hooks.buildOpcodeTables) hooks.buildOpcodeTables();
    IoReset(m);
}
