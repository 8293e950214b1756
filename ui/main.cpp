// zentrel [FILE]: the desktop simulator. A FILE holding ".S19" is loaded as
// the program and its ".MAP" listing opened; any other FILE is the listing.
#include <QApplication>

#include "run/startup.h"
#include "ui/icons.h"
#include "ui/main_frame.h"
#include "ui/qt_settings_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(kSettingsOrganization);
    QApplication::setApplicationName(kSettingsApplication);
    QApplication::setWindowIcon(MainIcon());
    // The tool windows are top-level windows of their own; the program ends
    // with the main window, not with the last of them.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of argv by now.
    const CommandLineFiles files = ParseCommandLineFile(argc > 1 ? argv[1] : "");

    QtSettingsStore store;
    CMainFrame frame(store, nullptr, files.s19Path);
    QObject::connect(&frame, &CMainFrame::Closed, &app, &QApplication::quit);
    if (!frame.ProcessShellCommand(files.document)) return 1;
    frame.show();
    return app.exec();
}
