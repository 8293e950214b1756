// Setup, Protections: which misuses of memory and I/O stop the program, and
// how many bytes from $0000 a reset takes away. Kept for this session only,
// but for the report of ROM writes, which is kept in the settings.
#pragma once

#include <QDialog>
#include <cstdint>

#include "run/message_host.h"

class Engine;
class SettingsStore;
class QCheckBox;
class QLineEdit;

class CProtectionsDlg : public QDialog {
    Q_OBJECT

public:
    CProtectionsDlg(Engine& engine, SettingsStore& store, MessageHost& boxes, QWidget* parent = nullptr);

    QCheckBox* stackPullBox() const { return stackPull_; }
    QCheckBox* uninitializedReadBox() const { return uninitializedRead_; }
    QCheckBox* codeFetchBox() const { return codeFetch_; }
    QCheckBox* unsupportedIoBox() const { return unsupportedIo_; }
    QCheckBox* romWriteBox() const { return romWrite_; }
    QLineEdit* noAccessEdit() const { return noAccess_; }

    // Set: closes only when the byte count is valid.
    void accept() override;
    // Set, Escape and the close box all end here.
    void done(int result) override;

private:
    struct Fields {
        uint32_t noAccessBytes = 0;
        bool reportUninitializedRead = false;
        bool reportUnsupportedIo = false;
        bool stackPullUninitializes = false;
        bool reportCodeFetchFromRam = false;
        bool reportRomWrite = false;
    };

    bool TakeFields();

    Engine& engine_;
    SettingsStore& store_;
    MessageHost& boxes_;
    Fields fields_;
    QCheckBox* stackPull_;
    QCheckBox* uninitializedRead_;
    QCheckBox* codeFetch_;
    QCheckBox* unsupportedIo_;
    QCheckBox* romWrite_;
    QLineEdit* noAccess_;
};
