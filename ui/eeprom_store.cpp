#include "ui/eeprom_store.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <algorithm>
#include <string>

#include "board/board.h"
#include "run/eeprom_file.h"

namespace {

constexpr const char* kFileName = "eeprom.bin";
constexpr const char* kFilter = "EEPROM images (*.bin *.BIN);;All files (*)";
constexpr const char* kOnlyEvb = "The EEPROM belongs to the EVB: choose it in Setup > Hardware and Reset";

std::string Native(const QString& path) { return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString(); }

QString DefaultAskSavePath(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Save EEPROM As", folder, kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("bin");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool DefaultConfirmErase(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, "Erase EEPROM", question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool SamePath(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

EepromStore::EepromStore(Engine& engine, Machine& machine, MessageHost& boxes, EepromSeams seams, QWidget* parent)
    : QObject(parent), engine_(engine), machine_(machine), boxes_(boxes), seams_(std::move(seams)), parent_(parent) {
    QString folder = seams_.folder;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    path_ = QDir(folder).filePath(kFileName);
    lastFolder_ = QDir::homePath();
    if (!seams_.askSavePath) seams_.askSavePath = DefaultAskSavePath;
    if (!seams_.confirmErase) seams_.confirmErase = DefaultConfirmErase;
}

void EepromStore::Open(bool evbComesUp) {
    std::string error;
    std::optional<evb::EepromImage> read = ReadEepromFile(QFile::encodeName(path_).toStdString(), error);
    if (read) {
        // A missing file reads as the erased EEPROM: nothing to write until
        // the program changes it.
        image_ = *read;
        inFile_ = *read;
    } else {
        keptAside_ = true;
        image_ = evb::ErasedEeprom();
        boxes_.ShowMessageBox({Native(path_) + ": " + error +
                                   "\n\nThe EVB starts with an erased EEPROM. The file is left as it is until "
                                   "File > EEPROM > Erase or Load... replaces it.",
                               "Error loading EEPROM", BoxIcon::Error});
    }
    MachineGuard guard(engine_);
    machine_.hardware.CONFIG = image_[evb::kEepromSize];
    if (evbComesUp) {
        std::copy_n(image_.begin(), evb::kEepromSize, machine_.memory.data.begin() + evb::kEepromBase);
        attached_ = true;
    }
}

evb::EepromImage EepromStore::Track() {
    evb_ = machine_.board == BoardKind::Evb;
    if (evb_ && attached_) {
        // A programming still under way is the program's to finish, so
        // looking never applies it.
        image_ = evb::PeekEeprom(machine_);
        return image_;
    }
    attached_ = evb_;
    if (evb_) std::copy_n(image_.begin(), evb::kEepromSize, machine_.memory.data.data() + evb::kEepromBase);
    image_[evb::kEepromSize] = machine_.hardware.CONFIG;
    return image_;
}

void EepromStore::Sync() {
    evb::EepromImage contents;
    {
        MachineGuard guard(engine_);
        contents = Track();
    }
    ShowBoardState();
    Save(contents);
}

void EepromStore::Detach() {
    Sync();
    attached_ = false;
}

void EepromStore::Save(const evb::EepromImage& contents) {
    if (keptAside_ || inFile_ == contents) return;
    std::string error;
    const QString folder = QFileInfo(path_).absolutePath();
    bool written = false;
    if (!QDir().mkpath(folder)) {
        error = "the folder " + Native(folder) + " cannot be made";
    } else {
        written = WriteEepromFile(QFile::encodeName(path_).toStdString(), contents, error);
    }
    if (written) {
        inFile_ = contents;
        writeFailed_ = false;
        return;
    }
    // Said once: the next stop tries again without another box.
    if (writeFailed_) return;
    writeFailed_ = true;
    boxes_.ShowMessageBox({Native(path_) + ": " + error, "Error saving EEPROM", BoxIcon::Error});
}

void EepromStore::SetMenu(QMenu* menu) {
    menu_ = menu;
    ShowBoardState();
}

void EepromStore::ShowBoardState() {
    if (!menu_) return;
    menu_->setEnabled(evb_);
    menu_->menuAction()->setEnabled(evb_);
    for (QAction* action : menu_->actions()) action->setEnabled(evb_);
    menu_->menuAction()->setStatusTip(
        evb_ ? QString("Erase, load or save the EVB's EEPROM ($B600-$B7FF and CONFIG), kept in %1")
                   .arg(QDir::toNativeSeparators(path_))
             : QString(kOnlyEvb));
}

bool EepromStore::RefuseUnlessEvb() {
    {
        MachineGuard guard(engine_);
        evb_ = machine_.board == BoardKind::Evb;
    }
    ShowBoardState();
    if (!evb_) emit Note(kOnlyEvb);
    return !evb_;
}

void EepromStore::Replace(const evb::EepromImage& image, const QString& note) {
    {
        MachineGuard guard(engine_);
        evb::PutEeprom(machine_, image);
        // Taken back as the model keeps it, CONFIG's unused bits cleared.
        attached_ = true;
        Track();
    }
    // The user chose these contents: a file that was kept aside gives way.
    keptAside_ = false;
    Save(image_);
    emit ContentsReplaced();
    emit Note(note);
}

void EepromStore::Erase() {
    if (RefuseUnlessEvb()) return;
    if (!seams_.confirmErase(parent_,
                             "Erase the EEPROM? Every byte of $B600-$B7FF becomes $FF, and CONFIG "
                             "becomes $0F from the next Reset.")) {
        return;
    }
    Replace(evb::ErasedEeprom(), "EEPROM erased");
}

void EepromStore::Load() {
    if (RefuseUnlessEvb()) return;
    const QString path = seams_.askLoadPath ? seams_.askLoadPath(parent_, lastFolder_) : QString();
    if (path.isEmpty()) return;
    lastFolder_ = QFileInfo(path).absolutePath();
    std::string error;
    std::optional<evb::EepromImage> image;
    // A missing file would read as an erased EEPROM; here it is a mistake.
    if (!QFileInfo::exists(path)) {
        error = "no such file";
    } else {
        image = ReadEepromFile(QFile::encodeName(path).toStdString(), error);
    }
    if (!image) {
        boxes_.ShowMessageBox(
            {Native(path) + ": " + error + "\n\nThe EEPROM is unchanged.", "Error loading EEPROM", BoxIcon::Error});
        return;
    }
    Replace(*image, QString("EEPROM loaded from %1").arg(QFileInfo(path).fileName()));
}

void EepromStore::SaveAs() {
    if (RefuseUnlessEvb()) return;
    const QString path = seams_.askSavePath(parent_, lastFolder_);
    if (path.isEmpty()) return;
    lastFolder_ = QFileInfo(path).absolutePath();
    if (SamePath(path, path_)) keptAside_ = false;  // saving over the kept file is the user's choice
    Sync();
    std::string error;
    if (!WriteEepromFile(QFile::encodeName(path).toStdString(), image_, error)) {
        boxes_.ShowMessageBox({Native(path) + ": " + error, "Error saving EEPROM", BoxIcon::Error});
        return;
    }
    if (SamePath(path, path_)) inFile_ = image_;
    emit Note(QString("EEPROM saved to %1").arg(QFileInfo(path).fileName()));
}
