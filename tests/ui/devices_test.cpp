// The board's devices on the desktop: the SCI terminal and its port, the
// keypad and the LCD panel, each driven the way the program and the user
// drive them.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "ui/keypad_dlg.h"
#include "ui/lcd_dlg.h"
#include "ui/qt_sci_port.h"
#include "ui/sci_dlg.h"

namespace {

const QString kStandIn = QString(QChar(0x0192));

class RecordingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

// A port whose beeps are counted rather than heard.
struct Terminal {
    Terminal() {
        port.SetBeep([this] { ++beeps; });
        port.SetMessageHost(&boxes);
    }
    // What the program reads until nothing waits.
    std::string TakeAll() {
        std::string taken;
        while (port.SciInputPending()) taken += char(port.SciTakeInput());
        return taken;
    }
    QString Text() const { return port.console() ? port.console()->edit()->toPlainText() : QString(); }
    // Lets the queued deliveries run.
    void Deliver() { QCoreApplication::processEvents(); }

    RecordingBoxes boxes;
    QtSciPort port;
    int beeps = 0;
};

// Mouse events as the window system hands them over: Qt keeps sending a
// held button's moves and release to the window it was pressed in, wherever
// the pointer goes.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

QPoint KeyCentre(int row, int column) { return CKeypadDlg::KeyRect(row, column).center(); }

std::string Blank(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(kLcdColumns, ' ') + "\r\n";
    return text;
}

// Whether any pixel of an area is nearly black: the LCD's ink.
bool HasInk(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 60) return true;
        }
    }
    return false;
}

}  // namespace

class DevicesTest : public QObject {
    Q_OBJECT

private slots:
    void byteToTextRule();
    void sentBytesArriveInOrderAndBellOnlyBeeps();
    void hiddenTerminalComesBackWithTheNextByte();
    void typedKeysQueueForTheProgram();
    void typedTextBecomesBytes();
    void pasteIsTypedAsTheProgramReads();
    void clearScreenDropsWhatWasPastedNotWhatWasTyped();
    void aPastedFileIsTypedAsItsBytes();
    void localEchoAndClearScreen();
    void keyFromPointCoversTheWholeWindow();
    void pressDragAndReleaseSetTheCodeAndRaiseIrq();
    void releaseAwayFromTheKeypadGoesUnheard();
    void lcdShowsThePanelAndRedrawsOnlyWhenDirty();
};

void DevicesTest::byteToTextRule() {
    const struct {
        uint8_t byte;
        QString text;
    } cases[] = {
        {0x0A, "\n"},     {0x20, " "},      {0x41, "A"},      {0x7E, "~"},      {0x0D, ""},
        {0x09, kStandIn}, {0x08, kStandIn}, {0x00, kStandIn}, {0x1F, kStandIn}, {0x7F, kStandIn},
        {0x80, kStandIn}, {0x83, kStandIn}, {0xFF, kStandIn}, {0x07, ""},
    };
    for (const auto& c : cases) QCOMPARE(SciByteText(c.byte), c.text);

    // A program that ends its lines with CR LF shows them as line breaks.
    CSciEdit edit;
    for (uint8_t byte : {0x41, 0x42, 0x0D, 0x0A, 0x43}) edit.SciAppendChar(byte);
    QCOMPARE(edit.toPlainText(), QString("AB\nC"));
    QCOMPARE(edit.textCursor().position(), edit.document()->characterCount() - 1);
}

void DevicesTest::sentBytesArriveInOrderAndBellOnlyBeeps() {
    Terminal t;
    // A bell alone beeps, adds nothing and opens no terminal.
    t.port.SciSend(kSciBell);
    QCOMPARE(t.Text(), QString());
    t.Deliver();
    QCOMPARE(t.beeps, 1);
    QVERIFY(t.port.console() == nullptr);

    // The executing thread only queues; the window sees every byte, in order.
    QString expected;
    std::thread worker([&t] {
        for (int i = 0; i < 2000; ++i) t.port.SciSend(uint8_t('a' + i % 26));
        t.port.SciSend(kSciBell);
        t.port.SciSend('\n');
        t.port.SciSend(kSciBell);
    });
    worker.join();
    for (int i = 0; i < 2000; ++i) expected += QChar('a' + i % 26);
    QVERIFY(t.port.console() == nullptr);  // nothing reaches a window before the user-interface thread runs
    t.Deliver();
    QCOMPARE(t.Text(), expected + "\n");
    QCOMPARE(t.beeps, 3);
    QVERIFY(t.port.console()->isVisible());

    // The user-interface thread's own sending is queued just the same.
    t.port.OnSciOutput('!');
    t.port.SciSend('?');
    QVERIFY(t.Text().endsWith("\n!"));
    t.Deliver();
    QVERIFY(t.Text().endsWith("\n!?"));
}

void DevicesTest::hiddenTerminalComesBackWithTheNextByte() {
    Terminal t;
    CSciDlg& console = t.port.Console();
    QVERIFY(!console.isVisible());  // made hidden; the command shows it
    t.port.SciSend('x');
    t.Deliver();
    QVERIFY(console.isVisible());
    console.close();
    QVERIFY(!console.isVisible());
    QCOMPARE(t.Text(), QString("x"));  // closing only hides
    t.port.SciSend(kSciBell);
    t.Deliver();
    QVERIFY(!console.isVisible());
    t.port.SciSend('y');
    t.Deliver();
    QVERIFY(console.isVisible());
    QCOMPARE(&t.port.Console(), &console);
    QCOMPARE(t.Text(), QString("xy"));
}

void DevicesTest::typedKeysQueueForTheProgram() {
    Terminal t;
    // Before the terminal exists nothing can have been typed.
    QVERIFY(!t.port.SciInputPending());
    QCOMPARE(t.port.SciTakeInput(), uint8_t(0));

    CSciDlg& console = t.port.Console();
    console.show();
    CSciEdit* edit = console.edit();
    QTest::keyClick(edit, Qt::Key_A);
    QVERIFY(t.port.SciInputPending());
    QVERIFY(t.port.SciInputPending());  // looking does not take it
    QTest::keyClick(edit, 'B');
    // Typed faster than the program reads: both wait, in order.
    QCOMPARE(console.windowTitle(), QString("SCI Console - 2 bytes waiting"));
    QCOMPARE(t.port.SciTakeInput(), uint8_t('a'));
    QVERIFY(t.port.SciInputPending());
    QCOMPARE(t.port.SciTakeInput(), uint8_t('B'));
    QVERIFY(!t.port.SciInputPending());
    QCOMPARE(t.port.SciTakeInput(), uint8_t(0));

    const struct {
        Qt::Key key;
        uint8_t byte;
    } keys[] = {{Qt::Key_Return, 0x0D}, {Qt::Key_Backspace, 0x08}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Tab, 0x09}};
    for (const auto& k : keys) {
        QTest::keyClick(edit, k.key);
        QCOMPARE(t.port.SciTakeInput(), k.byte);
    }
    QVERIFY(console.isVisible());              // Escape belongs to the program, not to the window
    QCOMPARE(edit->toPlainText(), QString());  // without echo nothing typed shows
    QTRY_COMPARE(console.windowTitle(), QString("SCI Console"));
}

void DevicesTest::typedTextBecomesBytes() {
    const struct {
        const char* name;
        QString text;
        bool pasted;
        std::string bytes;
    } cases[] = {
        {"keys as they are", "a\r\n\t", false, "a\r\n\t"},
        {"pasted line ends as Enter", "one\r\ntwo\nthree\r", true, "one\rtwo\rthree\r"},
        {"Latin-1 as its byte", QString::fromUtf8("\xc3\xa9"), true, "\xe9"},
        {"beyond Latin-1 as ?",
         QString::fromUtf8("\xe2\x82\xac"
                           "1"),
         false, "?1"},
        {"no NUL", QString("a") + QChar(0) + "b", true, "ab"},
    };
    for (const auto& c : cases) QVERIFY2(SciTypedBytes(c.text, c.pasted) == c.bytes, c.name);
}

void DevicesTest::pasteIsTypedAsTheProgramReads() {
    Terminal t;
    CSciDlg& console = t.port.Console();
    console.show();
    CSciEdit* edit = console.edit();
    QApplication::clipboard()->setText("ldaa #1\nq");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(console.windowTitle(), QString("SCI Console - 9 bytes waiting"));
    QCOMPARE(edit->toPlainText(), QString());  // no echo: the paste shows nothing
    QCOMPARE(t.port.SciTakeInput(), uint8_t('l'));
    QTRY_COMPARE(console.windowTitle(), QString("SCI Console - 8 bytes waiting"));
    // Every other way in pastes the same; a key typed meanwhile queues behind.
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(t.TakeAll(), std::string("daa #1\rqldaa #1\rqx"));
    QTRY_COMPARE(console.windowTitle(), QString("SCI Console"));

    // With echo on the paste shows where a typed key would.
    console.localEchoBox()->click();
    edit->paste();
    QCOMPARE(edit->toPlainText(), QString("ldaa #1\nq"));
    QCOMPARE(t.TakeAll(), std::string("ldaa #1\rq"));

    // Far more than the queue holds: what fits waits, the rest is refused
    // in so many words, and nothing already queued is lost.
    console.localEchoBox()->click();
    QTest::keyClick(edit, Qt::Key_Z);
    const QString huge(qsizetype(QtSciPort::kTypeAhead) + 100, QChar('k'));
    QApplication::clipboard()->setText(huge);
    edit->paste();
    QCOMPARE(t.port.Waiting(), QtSciPort::kTypeAhead);
    QCOMPARE(console.windowTitle(), QString("SCI Console - %1 bytes waiting").arg(QtSciPort::kTypeAhead));
    QCOMPARE(t.boxes.boxes.size(), size_t(1));
    QCOMPARE(t.boxes.boxes[0].caption, std::string("SCI Console"));
    QVERIFY(t.boxes.boxes[0].text.find("101 of the 65636 bytes") != std::string::npos);
    const std::string taken = t.TakeAll();
    QCOMPARE(taken.size(), QtSciPort::kTypeAhead);
    QCOMPARE(taken.substr(0, 2), std::string("zk"));
    QCOMPARE(t.beeps, 0);
}

void DevicesTest::clearScreenDropsWhatWasPastedNotWhatWasTyped() {
    Terminal t;
    CSciDlg& console = t.port.Console();
    console.show();
    CSciEdit* edit = console.edit();
    // A key, then a paste queued behind it.
    QTest::keyClick(edit, Qt::Key_Z);
    QApplication::clipboard()->setText("abc\n");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(console.windowTitle(), QString("SCI Console - 5 bytes waiting"));
    console.clearButton()->click();
    QCOMPARE(console.windowTitle(), QString("SCI Console - 1 byte waiting"));
    QCOMPARE(t.TakeAll(), std::string("z"));

    // The pasted byte the program sees next goes too, and a key typed after
    // the paste moves up in its place.
    QApplication::clipboard()->setText("xy");
    edit->paste();
    QCOMPARE(t.port.SciTakeInput(), uint8_t('x'));
    QTest::keyClick(edit, Qt::Key_K);
    QCOMPARE(t.port.DropPasted(), size_t(1));
    QCOMPARE(console.windowTitle(), QString("SCI Console - 1 byte waiting"));
    QCOMPARE(t.TakeAll(), std::string("k"));
    QTRY_COMPARE(console.windowTitle(), QString("SCI Console"));

    // A byte given back by going back over its read is the program's again.
    edit->paste();
    QCOMPARE(t.port.SciTakeInput(), uint8_t('x'));
    t.port.SciReturnInput('x');
    QCOMPARE(t.port.DropPasted(), size_t(1));
    QCOMPARE(t.TakeAll(), std::string("x"));
}

void DevicesTest::aPastedFileIsTypedAsItsBytes() {
    Terminal t;
    CSciDlg& console = t.port.Console();
    console.show();
    CSciEdit* edit = console.edit();
    QTemporaryDir dir;
    const std::string bytes("one\ntwo\r\n\0\xff", 11);
    const QString path = dir.filePath("input.bin");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // Copied in a file manager: the clipboard holds the file, not its text.
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(path)});
    copied->setText(path);
    QApplication::clipboard()->setMimeData(copied);
    edit->paste();
    QCOMPARE(console.windowTitle(), QString("SCI Console - 11 bytes waiting"));
    QCOMPARE(edit->toPlainText(), QString());
    // Line ends and every byte as they stand, and the file is a paste that
    // Clear Screen drops.
    QCOMPARE(t.TakeAll(), bytes);
    edit->paste();
    console.clearButton()->click();
    QCOMPARE(t.port.Waiting(), size_t(0));
    QVERIFY(t.boxes.boxes.empty());

    // Gone, or a folder: refused by name and reason, nothing queued.
    for (const QString& bad : {dir.filePath("gone.bin"), dir.path()}) {
        t.port.TypeFile(bad);
        QCOMPARE(t.port.Waiting(), size_t(0));
        QVERIFY(!t.boxes.boxes.empty());
        QCOMPARE(t.boxes.boxes.back().caption, std::string("SCI Console"));
        QVERIFY2(t.boxes.boxes.back().text.starts_with("Cannot read " + bad.toStdString() + ": "),
                 t.boxes.boxes.back().text.c_str());
    }
    // Larger than the queue: what fits waits and the rest is counted.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(qsizetype(QtSciPort::kTypeAhead) + 5, 'w'));
    }
    t.boxes.boxes.clear();
    t.port.TypeFile(path);
    QCOMPARE(t.port.Waiting(), QtSciPort::kTypeAhead);
    QCOMPARE(t.boxes.boxes.size(), size_t(1));
    QVERIFY(t.boxes.boxes[0].text.find("5 of the 65541 bytes") != std::string::npos);
}

void DevicesTest::localEchoAndClearScreen() {
    Terminal t;
    CSciDlg& console = t.port.Console();
    CSciEdit* edit = console.edit();
    QVERIFY(!console.localEchoBox()->isChecked());
    QCOMPARE(console.localEchoBox()->text(), QString("Local Echo"));

    t.port.SciSend('>');
    t.Deliver();
    QTest::keyClicks(edit, "hi");
    QCOMPARE(edit->toPlainText(), QString(">"));
    QCOMPARE(t.TakeAll(), std::string("hi"));

    console.localEchoBox()->click();
    QVERIFY(console.localEcho());
    QTest::keyClicks(edit, "ok");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->toPlainText(), QString(">o"));
    QCOMPARE(t.TakeAll(), std::string("ok\x08"));
    // The program's next byte still goes to the very end.
    t.port.SciSend('!');
    t.Deliver();
    QCOMPARE(edit->toPlainText(), QString(">o!"));

    console.localEchoBox()->click();
    QVERIFY(!console.localEcho());
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->toPlainText(), QString(">o!"));

    // Clear Screen empties the text, not the key typed for the program.
    console.clearButton()->click();
    QCOMPARE(edit->toPlainText(), QString());
    QCOMPARE(t.port.SciTakeInput(), uint8_t('z'));
}

void DevicesTest::keyFromPointCoversTheWholeWindow() {
    const struct {
        int x, y;
        uint16_t code;
    } cases[] = {
        {20, 20, 0x0002},   {20, 140, 0x0400},  {140, 140, 0x8000}, {5, 5, 0x0002},       {-30, -30, 0x0002},
        {1000, 20, 0x1000}, {20, 1000, 0x0400}, {52, 52, 0x0002},   {53, 52, 0x0004},     {52, 53, 0x0010},
        {100, 60, 0x0040},  {140, 60, 0x2000},  {60, 100, 0x0100},  {100, 100, 0x0200},   {140, 100, 0x4000},
        {60, 140, 0x0001},  {100, 140, 0x0800}, {20, 60, 0x0010},   {60, 60, 0x0020},     {20, 100, 0x0080},
        {60, 20, 0x0004},   {100, 20, 0x0008},  {172, 172, 0x8000}, {-1000, 172, 0x0400},
    };
    for (const auto& c : cases) {
        if (KeyFromPoint(c.x, c.y) != c.code) {
            QFAIL(qPrintable(QString("(%1, %2) gave %3").arg(c.x).arg(c.y).arg(KeyFromPoint(c.x, c.y), 4, 16)));
        }
    }
    // Every key is drawn inside its own grid cell, so what the user sees is what is hit.
    Machine m;
    CKeypadDlg keypad(m.io);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRect key = CKeypadDlg::KeyRect(row, column);
            QCOMPARE(key.size(), QSize(34, 34));
            QCOMPARE(KeyFromPoint(key.left(), key.top()), KeyFromPoint(key.right(), key.bottom()));
            QCOMPARE(KeyFromPoint(key.left(), key.top()), KeyFromPoint(13 + 40 * column, 13 + 40 * row));
            QVERIFY(keypad.rect().contains(key));
        }
    }
}

void DevicesTest::pressDragAndReleaseSetTheCodeAndRaiseIrq() {
    Machine m;
    CKeypadDlg keypad(m.io);
    keypad.show();

    SendMouse(keypad, QEvent::MouseButtonPress, KeyCentre(1, 1));  // 5
    QCOMPARE(m.io.keyCode.load(), uint16_t(0x0020));
    QVERIFY(m.io.irqPending.load());
    QVERIFY(keypad.buttonHeld());
    // The program reads the keypad, which answers the request.
    QCOMPARE(IoRead(m, kKeypadLow), uint8_t(0x20));
    QVERIFY(!m.io.irqPending.load());

    SendMouse(keypad, QEvent::MouseMove, KeyCentre(2, 2));  // dragged to 9: a new code, no new request
    QCOMPARE(m.io.keyCode.load(), uint16_t(0x0200));
    QVERIFY(!m.io.irqPending.load());
    QCOMPARE(IoRead(m, kKeypadHigh), uint8_t(0x02));

    SendMouse(keypad, QEvent::MouseButtonRelease, KeyCentre(2, 2));
    QCOMPARE(m.io.keyCode.load(), uint16_t(0));
    QVERIFY(m.io.irqPending.load());
    QVERIFY(!keypad.buttonHeld());

    // Moving with no button held changes nothing.
    m.io.irqPending = false;
    SendMouse(keypad, QEvent::MouseMove, KeyCentre(0, 0));
    QCOMPARE(m.io.keyCode.load(), uint16_t(0));
    QVERIFY(!m.io.irqPending.load());

    // Other buttons are no key presses.
    QTest::mouseClick(&keypad, Qt::RightButton, {}, KeyCentre(3, 3));
    QCOMPARE(m.io.keyCode.load(), uint16_t(0));
    QVERIFY(!m.io.irqPending.load());
}

void DevicesTest::releaseAwayFromTheKeypadGoesUnheard() {
    Machine m;
    CKeypadDlg keypad(m.io);
    keypad.show();
    SendMouse(keypad, QEvent::MouseButtonPress, KeyCentre(0, 3));  // +
    m.io.irqPending = false;
    const QPoint away(keypad.width() + 50, keypad.height() / 2);
    SendMouse(keypad, QEvent::MouseMove, away);
    SendMouse(keypad, QEvent::MouseButtonRelease, away);
    QCOMPARE(m.io.keyCode.load(), uint16_t(0x1000));
    QVERIFY(!m.io.irqPending.load());
    QVERIFY(keypad.buttonHeld());

    // Back over the keypad the held key follows the pointer, and the next
    // release there lets it go.
    SendMouse(keypad, QEvent::MouseMove, KeyCentre(3, 0));
    QCOMPARE(m.io.keyCode.load(), uint16_t(0x0400));
    SendMouse(keypad, QEvent::MouseButtonPress, KeyCentre(3, 0));
    SendMouse(keypad, QEvent::MouseButtonRelease, KeyCentre(3, 0));
    QCOMPARE(m.io.keyCode.load(), uint16_t(0));
    QVERIFY(!keypad.buttonHeld());
}

void DevicesTest::lcdShowsThePanelAndRedrawsOnlyWhenDirty() {
    Machine m;
    CLcdDlg lcd(m);
    QCOMPARE(lcd.windowTitle(), QString("LCD"));
    // The first drawing of a fresh board is a blank panel.
    lcd.RenderLcd();
    QCOMPARE(lcd.panel()->panelText().toStdString(), Blank(10));
    QVERIFY(!m.io.lcdDirty.load());

    // Written through the I/O hooks, as the program writes it.
    uint16_t address = kLcdBase;
    for (uint8_t byte : {0x48, 0x45, 0x4C, 0x4C, 0x4F, 0xC1, 0x0D, 0x7F, 0x00, 0x7E}) IoWrite(m, address++, byte);
    IoWrite(m, 0x1214, 'A');
    IoWrite(m, 0x12C7, 'z');
    QVERIFY(m.io.lcdDirty.load());
    lcd.RenderLcd();
    const std::string expected =
        "HELLO    ~          \r\n"
        "A                   \r\n" +
        Blank(7) + std::string(19, ' ') + "z\r\n";
    QCOMPARE(lcd.panel()->panelText().toStdString(), expected);
    QCOMPARE(lcd.panel()->panelText().size(), 220);
    QVERIFY(!m.io.lcdDirty.load());

    // The byte past the panel marks it dirty and shows nothing.
    QVERIFY(IoWrite(m, kLcdLast, 'Q'));
    QVERIFY(m.io.lcdDirty.load());
    lcd.RenderLcd();
    QCOMPARE(lcd.panel()->panelText().toStdString(), expected);

    // A change the flag does not announce is not drawn.
    m.memory.data[kLcdBase] = 'J';
    lcd.RenderLcd();
    QCOMPARE(lcd.panel()->panelText().toStdString(), expected);
    m.io.lcdDirty = true;
    lcd.RenderLcd();
    QVERIFY(lcd.panel()->panelText().startsWith("JELLO"));

    // The text is drawn into its cells: ink on the first line, none on a blank one.
    lcd.show();
    const QImage image = lcd.panel()->grab().toImage();
    const int lineHeight = lcd.panel()->height() / 10;
    QVERIFY(HasInk(image, QRect(0, 0, image.width() / 4, lineHeight + 10)));
    QVERIFY(!HasInk(image, QRect(0, lineHeight * 5 + 10, image.width(), lineHeight)));
}

QTEST_MAIN(DevicesTest)
#include "devices_test.moc"
