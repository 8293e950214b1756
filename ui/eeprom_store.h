// The EVB's EEPROM kept in a file of the user's data folder, as a chip's
// EEPROM keeps its bytes with the power off, and the File > EEPROM commands
// that erase it, load it from a file and save it to one.
//
// The array lives in the machine's memory only while the EVB is the board
// in effect; under the teaching board the store holds it, and puts it back
// when the EVB comes up again. CONFIG is always the machine's CONFIG cell.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "board/evb/eeprom.h"
#include "run/engine.h"
#include "run/message_host.h"

class QMenu;
class QWidget;

// What the commands would ask a user; tests put in their own.
struct EepromSeams {
    // The folder that keeps eeprom.bin; empty: the user's data folder.
    QString folder;
    // The file to load or to save to, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> askLoadPath;
    std::function<QString(QWidget* parent, const QString& folder)> askSavePath;
    // Whether the user really wants the EEPROM erased.
    std::function<bool(QWidget* parent, const QString& question)> confirmErase;
};

class EepromStore : public QObject {
    Q_OBJECT

public:
    EepromStore(Engine& engine, Machine& machine, MessageHost& boxes, EepromSeams seams, QWidget* parent);

    // The file the EEPROM is kept in.
    QString path() const { return path_; }
    // True while the file could not be taken and is left alone.
    bool keptAside() const { return keptAside_; }

    // Before the machine comes up: the file's contents, CONFIG included, so
    // the first reset already takes its CONFIG. A file that cannot be taken
    // is said once, and the EEPROM starts erased.
    void Open(bool evbComesUp);
    // Follows the board in effect and writes the file when the contents
    // changed. Takes the machine itself; boxes are shown after letting go.
    void Sync();
    // Before a snapshot is recalled over the machine's memory: the contents
    // are taken, and the next Sync puts them back, since the EEPROM outlives
    // the snapshot.
    void Detach();

    // The commands; each says what it did with Note.
    void Erase();
    void Load();
    void SaveAs();

    // Greyed, with a note saying why, under the teaching board.
    void SetMenu(QMenu* menu);

signals:
    void Note(const QString& text);
    // The commands changed the machine's memory: the windows show it anew.
    void ContentsReplaced();

private:
    // With the machine held: the array taken from, or put into, memory as
    // the board in effect says; the contents as they stand.
    evb::EepromImage Track();
    // Written unless the file is kept aside or already holds these.
    void Save(const evb::EepromImage& contents);
    void Replace(const evb::EepromImage& image, const QString& note);
    bool RefuseUnlessEvb();
    void ShowBoardState();

    Engine& engine_;
    Machine& machine_;
    MessageHost& boxes_;
    EepromSeams seams_;
    QWidget* parent_;
    QPointer<QMenu> menu_;

    QString path_;
    QString lastFolder_;  // where the Load and Save as dialogs open
    evb::EepromImage image_ = evb::ErasedEeprom();
    std::optional<evb::EepromImage> inFile_;  // what the file holds, when known
    bool attached_ = false;                   // the array is in the machine's memory
    bool evb_ = false;                        // the board in effect at the last look
    bool keptAside_ = false;
    bool writeFailed_ = false;  // said once until a write succeeds again
};
