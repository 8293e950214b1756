// The desktop's EEPROM file: what a program programs is there after the
// frame is made anew, a file that cannot be taken is said once and never
// written over, and File > EEPROM's Erase, Load... and Save as... keep the
// machine and the file together.
#include "ui/eeprom_store.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/evb/evb.h"
#include "run/settings.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

namespace {

// tests/programs/evb_eeprom.s: erases $B600 and programs $A5 into it,
// programs $3C over $B601, then stops.
const std::string kProgram = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_eeprom.s19";
constexpr int kWaitMs = 10000;

class QuietBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    // The captions of the EEPROM's boxes; the program's own stop has one too.
    QStringList eeprom() const {
        QStringList list;
        for (const MessageBoxText& box : boxes) {
            if (box.caption.find("EEPROM") != std::string::npos) list << QString::fromStdString(box.caption);
        }
        return list;
    }
    std::vector<MessageBoxText> boxes;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Bytes(const evb::EepromImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// A recognisable EEPROM: each cell its own low address byte, CONFIG $05.
evb::EepromImage Pattern() {
    evb::EepromImage image;
    for (size_t i = 0; i < evb::kEepromSize; ++i) image[i] = uint8_t(i * 7);
    image[evb::kEepromSize] = 0x05;
    return image;
}

// A frame over a data folder of its own, with the board chosen in its
// settings and the dialogs answered from the lists below.
struct Rig {
    explicit Rig(const QString& folder, BoardKind board = BoardKind::Evb) {
        WriteBoardSetting(store, board);
        FrameSeams seams;
        seams.askS19Path = [](QWidget*, const QString&) { return QString::fromStdString(kProgram); };
        seams.eeprom.folder = folder;
        seams.eeprom.askLoadPath = [this](QWidget*, const QString&) { return loadPath; };
        seams.eeprom.askSavePath = [this](QWidget*, const QString&) { return savePath; };
        seams.eeprom.confirmErase = [this](QWidget*, const QString&) {
            ++eraseQuestions;
            return eraseAnswer;
        };
        frame = std::make_unique<CMainFrame>(store, &boxes, std::string(), seams);
        frame->ProcessShellCommand(std::string());
    }
    // Loads the programming program, runs it to its STOP and waits for the
    // stop to be taken.
    void RunProgram() {
        frame->OnCommand(kCmdLoadS19);
        frame->OnCommand(kCmdRun);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->engine().IsRunning(), kWaitMs);
    }
    evb::EepromImage Contents() {
        MachineGuard guard(frame->engine());
        evb::EepromImage image;
        std::copy_n(frame->machine().memory.data.begin() + evb::kEepromBase, evb::kEepromSize, image.begin());
        image[evb::kEepromSize] = frame->machine().hardware.CONFIG;
        return image;
    }

    MemorySettingsStore store;
    QuietBoxes boxes;
    QString loadPath, savePath;
    bool eraseAnswer = true;
    int eraseQuestions = 0;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

class EepromStoreTest : public QObject {
    Q_OBJECT

private slots:
    void programmedBytesSurviveARestart();
    void unusableFileIsSaidOnceAndNeverWrittenOver_data();
    void unusableFileIsSaidOnceAndNeverWrittenOver();
    void loadOfABadFileChangesNothing_data();
    void loadOfABadFileChangesNothing();
    void eraseLoadAndSaveAsRoundTrip();
    void unwritableFolderIsSaidOnce();
    void followsTheBoardInEffect();
};

void EepromStoreTest::programmedBytesSurviveARestart() {
    QTemporaryDir data;
    // A folder not there yet: made when the EEPROM is first written.
    const QString folder = data.filePath("share/zentrel");
    {
        Rig rig(folder);
        QCOMPARE(rig.Contents(), evb::ErasedEeprom());
        rig.RunProgram();
        QCOMPARE(rig.Contents()[0], uint8_t(0xA5));
        // Written when the run stopped, not only at the end.
        const QByteArray kept = ReadAll(rig.frame->eeprom().path());
        QCOMPARE(kept.size(), qsizetype(evb::kEepromImageSize));
        QCOMPARE(uint8_t(kept[0]), uint8_t(0xA5));
        QCOMPARE(uint8_t(kept[1]), uint8_t(0x3C));
        QVERIFY(rig.boxes.eeprom().isEmpty());
    }
    Rig again(folder);
    evb::EepromImage expected = evb::ErasedEeprom();
    expected[0] = 0xA5;
    expected[1] = 0x3C;
    QCOMPARE(again.Contents(), expected);
    QVERIFY(again.boxes.eeprom().isEmpty());
}

void EepromStoreTest::unusableFileIsSaidOnceAndNeverWrittenOver_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::newRow("short") << QByteArray(10, 'x') << false;
    QTest::newRow("long") << QByteArray(evb::kEepromImageSize + 1, '\0') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a folder") << QByteArray() << true;
}

void EepromStoreTest::unusableFileIsSaidOnceAndNeverWrittenOver() {
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QTemporaryDir data;
    const QString path = data.filePath("eeprom.bin");
    if (folder) {
        QVERIFY(QDir(data.path()).mkdir("eeprom.bin"));
    } else {
        WriteAll(path, content);
    }
    {
        Rig rig(data.path());
        QCOMPARE(rig.boxes.eeprom(), QStringList{"Error loading EEPROM"});
        QVERIFY(rig.frame->eeprom().keptAside());
        QCOMPARE(rig.Contents(), evb::ErasedEeprom());
        // The program's bytes go nowhere, at the stop nor at the end.
        rig.RunProgram();
        QCOMPARE(rig.Contents()[0], uint8_t(0xA5));
        rig.frame->OnCommand(kCmdReset);
        QCOMPARE(rig.boxes.eeprom(), QStringList{"Error loading EEPROM"});
    }
    QCOMPARE(QFileInfo(path).isDir(), folder);
    if (!folder) QCOMPARE(ReadAll(path), content);

    // An explicit Erase is the user's word that the file may go.
    if (folder) return;
    Rig rig(data.path());
    rig.frame->OnCommand(kCmdEepromErase);
    QVERIFY(!rig.frame->eeprom().keptAside());
    QCOMPARE(ReadAll(path), Bytes(evb::ErasedEeprom()));
}

void EepromStoreTest::loadOfABadFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("missing");
    QTest::newRow("short") << QByteArray(512, 'x') << false;
    QTest::newRow("long") << QByteArray(514, 'x') << false;
    QTest::newRow("missing") << QByteArray() << true;
}

void EepromStoreTest::loadOfABadFileChangesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QTemporaryDir data;
    const QString kept = data.filePath("eeprom.bin");
    WriteAll(kept, Bytes(Pattern()));
    Rig rig(data.path());
    rig.loadPath = data.filePath("other.bin");
    if (!missing) WriteAll(rig.loadPath, content);
    rig.frame->OnCommand(kCmdEepromLoad);
    QCOMPARE(rig.boxes.eeprom(), QStringList{"Error loading EEPROM"});
    QVERIFY(QString::fromStdString(rig.boxes.boxes[0].text).contains("other.bin"));
    QCOMPARE(rig.Contents(), Pattern());
    QCOMPARE(ReadAll(kept), Bytes(Pattern()));
}

void EepromStoreTest::eraseLoadAndSaveAsRoundTrip() {
    QTemporaryDir data;
    const QString kept = data.filePath("eeprom.bin");
    Rig rig(data.path());
    QVERIFY(rig.frame->commandAction(kCmdEepromErase)->isEnabled());

    rig.loadPath = data.filePath("settings.bin");
    WriteAll(rig.loadPath, Bytes(Pattern()));
    rig.frame->OnCommand(kCmdEepromLoad);
    QCOMPARE(rig.Contents(), Pattern());
    QCOMPARE(ReadAll(kept), Bytes(Pattern()));
    // CONFIG is read at a reset, as on the chip.
    QCOMPARE(rig.frame->machine().evb.regs[evb::CONFIG], uint8_t(0x0F));
    rig.frame->OnCommand(kCmdReset);
    QCOMPARE(rig.frame->machine().evb.regs[evb::CONFIG], uint8_t(0x05));

    rig.savePath = data.filePath("copy.bin");
    rig.frame->OnCommand(kCmdEepromSaveAs);
    QCOMPARE(ReadAll(rig.savePath), Bytes(Pattern()));

    // A No keeps everything; a Yes erases the machine and the file.
    WriteDefaultS19Dir(rig.store, data.path().toStdString());
    rig.frame->OnCommand(kCmdSaveState);
    rig.eraseAnswer = false;
    rig.frame->OnCommand(kCmdEepromErase);
    QCOMPARE(rig.Contents(), Pattern());
    rig.eraseAnswer = true;
    rig.frame->OnCommand(kCmdEepromErase);
    QCOMPARE(rig.eraseQuestions, 2);
    QCOMPARE(rig.Contents(), evb::ErasedEeprom());
    QCOMPARE(ReadAll(kept), Bytes(evb::ErasedEeprom()));
    // The EEPROM outlives a snapshot taken before the erase.
    rig.frame->OnCommand(kCmdRecallState);
    QCOMPARE(rig.Contents(), evb::ErasedEeprom());
    QCOMPARE(ReadAll(kept), Bytes(evb::ErasedEeprom()));

    rig.loadPath = rig.savePath;
    rig.frame->OnCommand(kCmdEepromLoad);
    QCOMPARE(rig.Contents(), Pattern());
    QVERIFY(rig.boxes.eeprom().isEmpty());
}

void EepromStoreTest::unwritableFolderIsSaidOnce() {
    QTemporaryDir data;
    // A file where the folder should be: it cannot be made.
    const QString blocker = data.filePath("blocker");
    WriteAll(blocker, "x");
    Rig rig(blocker + "/zentrel");
    rig.RunProgram();
    QCOMPARE(rig.boxes.eeprom(), QStringList{"Error saving EEPROM"});
    // Each later look tries again, quietly.
    rig.frame->OnCommand(kCmdReset);
    rig.frame->OnCommand(kCmdSingleStep);
    QCOMPARE(rig.boxes.eeprom(), QStringList{"Error saving EEPROM"});
    QCOMPARE(rig.Contents()[0], uint8_t(0xA5));
}

void EepromStoreTest::followsTheBoardInEffect() {
    QTemporaryDir data;
    const QString kept = data.filePath("eeprom.bin");
    WriteAll(kept, Bytes(Pattern()));
    Rig rig(data.path(), BoardKind::Teach);
    // The teaching board has no EEPROM: the commands are grey and refuse.
    QVERIFY(!rig.frame->commandAction(kCmdEepromErase)->isEnabled());
    rig.frame->OnCommand(kCmdEepromErase);
    QCOMPARE(rig.eraseQuestions, 0);
    {
        MachineGuard guard(rig.frame->engine());
        QCOMPARE(rig.frame->machine().memory.data[evb::kEepromBase], uint8_t(0));
        ChooseBoard(rig.frame->machine(), BoardKind::Evb);
    }
    // The EVB comes up at the reset with the file's contents.
    rig.frame->OnCommand(kCmdReset);
    QCOMPARE(rig.Contents(), Pattern());
    QVERIFY(rig.frame->commandAction(kCmdEepromErase)->isEnabled());
    rig.RunProgram();
    {
        MachineGuard guard(rig.frame->engine());
        ChooseBoard(rig.frame->machine(), BoardKind::Teach);
    }
    // Going back to the teaching board keeps what the program wrote.
    rig.frame->OnCommand(kCmdReset);
    QCOMPARE(uint8_t(ReadAll(kept)[0]), uint8_t(0xA5));
    QVERIFY(!rig.frame->commandAction(kCmdEepromErase)->isEnabled());
    QVERIFY(rig.boxes.eeprom().isEmpty());
}

QTEST_MAIN(EepromStoreTest)
#include "eeprom_store_test.moc"
