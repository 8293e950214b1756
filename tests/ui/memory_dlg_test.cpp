// The memory dump windows and their pool: the dump as the user reads it,
// the captions, first-free allocation and the refusal of a seventh window,
// resizing by whole lines, and where each window opens.
#include "ui/memory_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/engine.h"
#include "run/s19_loader.h"
#include "run/settings.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::ImmediateHost;
using ui_test::RecordingBoxes;

// A terminal with a key always waiting: reading SCDR the way the CPU does
// would take it.
class WaitingKeyPort : public SciPort {
public:
    void SciSend(uint8_t) override {}
    bool SciInputPending() override { return true; }
    uint8_t SciTakeInput() override {
        ++taken;
        return 'k';
    }
    std::optional<uint8_t> SciPeekInput() override { return 'k'; }
    int taken = 0;
};

struct Fixture {
    Machine machine;
    ImmediateHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    RecordingBoxes boxes{engine};
    MemoryWindowPool pool{engine, boxes};

    // engine_count: lds #$7fff, ldx #5000, dex, bne, stop at $8000.
    bool LoadCounter() {
        MachineGuard guard(engine);
        PowerOn(machine, MemoryConfig{});
        return LoadS19File(machine, boxes, ZENTREL_TEST_PROGRAM_DIR "/engine_count.s19");
    }
    void RefreshInUse() {
        MachineGuard guard(engine);
        pool.RefreshInUse();
    }
};

QStringList Lines(const CMemoryDlg* window) { return window->dumpView()->text().split('\n', Qt::SkipEmptyParts); }

}  // namespace

class MemoryDlgTest : public QObject {
    Q_OBJECT

private slots:
    void dumpShowsSixteenLinesFromTheAddress_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("secondLine");
        QTest::addColumn<QString>("lastLine");

        const QString blank = QStringLiteral(" ..").repeated(16);
        QTest::newRow("program") << 0x8000 << "Memory[0x8000]"
                                 << "8000  8e 7f ff ce 13 88 09 26 fd cf .. .. .. .. .. .."
                                 << "8010 " + blank << "80f0 " + blank;
        QTest::newRow("not on 16") << 0x8005 << "Memory[0x8005]"
                                   << "8005  88 09 26 fd cf .. .. .. .. .. .. .. .. .. .. .."
                                   << "8015 " + blank << "80f5 " + blank;
        QTest::newRow("uppercase caption only") << 0x00ff << "Memory[0x00FF]"
                                                << "00ff " + blank << "010f " + blank << "01ef " + blank;
        // Past $FFFF the lines go on from $0000, the reset vector in between.
        QTest::newRow("past the top") << 0xfff8 << "Memory[0xFFF8]"
                                      << "fff8  .. .. .. .. .. .. 80 00 .. .. .. .. .. .. .. .."
                                      << "0008 " + blank << "00e8 " + blank;
    }

    void dumpShowsSixteenLinesFromTheAddress() {
        QFETCH(int, address);
        QFETCH(QString, caption);
        QFETCH(QString, firstLine);
        QFETCH(QString, secondLine);
        QFETCH(QString, lastLine);

        Fixture f;
        QVERIFY(f.LoadCounter());
        f.pool.OpenAt(uint16_t(address));
        CMemoryDlg* window = f.pool.window(0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), caption);
        const QStringList lines = Lines(window);
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines[0], firstLine);
        QCOMPARE(lines[1], secondLine);
        QCOMPARE(lines[15], lastLine);
        for (const QString& line : lines) QCOMPARE(line.size(), 53);
        QCOMPARE(QString::fromStdString(window->dumpText()), window->dumpView()->text());
    }

    // A byte has a value when it is code or initialized; RAM alone, ROM alone
    // or a breakpoint give none.
    void onlyCodeOrInitializedBytesShowAValue() {
        Fixture f;
        MemoryImage& memory = f.machine.memory;
        const uint8_t attributes[] = {
            ATTR_CODE, ATTR_INIT, ATTR_RAM, ATTR_ROM, ATTR_CODE | ATTR_BREAK, ATTR_BREAK, ATTR_INIT | ATTR_WATCH,
            ATTR_IO};
        for (int i = 0; i < 8; ++i) {
            memory.data[0x2000 + i] = uint8_t(0xa0 + i);
            memory.attributes[0x2000 + i] = attributes[i];
        }
        f.pool.OpenAt(0x2000);
        QCOMPARE(Lines(f.pool.window(0))[0], QStringLiteral("2000  a0 a1 .. .. a4 .. a6 .. .. .. .. .. .. .. .. .."));
    }

    // Looking at memory is not an access: no status, no watchpoint, no I/O
    // hook, however many refreshes. The I/O registers show what a read
    // would give, the key waiting in SCDR left there.
    void lookingHasNoSideEffects() {
        Fixture f;
        QVERIFY(f.LoadCounter());
        WaitingKeyPort port;
        f.machine.sci = &port;
        f.machine.memory.attributes[0x0010] |= ATTR_WATCH;
        f.machine.execStatus = 0;
        f.machine.StatusAddress = 0x1234;
        f.pool.OpenAt(0x1020);  // SCSR and SCDR
        f.pool.OpenAt(0x0000);  // RAM never written, one byte watched
        f.RefreshInUse();
        f.RefreshInUse();
        QCOMPARE(port.taken, 0);
        QCOMPARE(f.machine.execStatus, ExecStatus(0));
        QCOMPARE(unsigned(f.machine.StatusAddress), 0x1234u);
        QCOMPARE(Lines(f.pool.window(0))[0], QStringLiteral("1020  00 .. .. .. 00 00 00 .. .. .. .. 00 00 00 a0 6b"));
        for (const QString& line : Lines(f.pool.window(1))) QVERIFY(line.endsWith(" .. .. .."));
    }

    void refreshFollowsMemoryInUseOnly() {
        Fixture f;
        f.pool.OpenAt(0x0040);
        f.pool.OpenAt(0x0040);
        f.pool.window(1)->close();
        MemoryImage& memory = f.machine.memory;
        memory.data[0x0041] = 0x5a;
        memory.attributes[0x0041] = ATTR_RAM | ATTR_INIT;
        QVERIFY(Lines(f.pool.window(0))[0].startsWith(QStringLiteral("0040  .. ..")));
        f.RefreshInUse();
        QVERIFY(Lines(f.pool.window(0))[0].startsWith(QStringLiteral("0040  .. 5a")));
        // A closed window keeps its caption and its last text.
        QCOMPARE(f.pool.window(1)->windowTitle(), QStringLiteral("Memory[0x0040]"));
        QVERIFY(Lines(f.pool.window(1))[0].startsWith(QStringLiteral("0040  .. ..")));
    }

    void poolTakesTheFirstFreeAndRefusesASeventh() {
        Fixture f;
        for (int i = 0; i < MemoryWindowPool::kWindowCount; ++i) f.pool.OpenAt(uint16_t(0x1000 * i));
        for (int i = 0; i < MemoryWindowPool::kWindowCount; ++i) {
            QCOMPARE(f.pool.window(i)->startAddress(), 0x1000 * i);
            QVERIFY(f.pool.window(i)->isVisible());
        }
        QVERIFY(f.boxes.boxes.empty());

        f.pool.OpenAt(0xe000);
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
        QVERIFY((f.boxes.boxes[0] == MessageBoxText{"No More Memory\nWindows available", "Error", BoxIcon::Error}));
        QVERIFY(!f.boxes.heldMachine);
        for (int i = 0; i < MemoryWindowPool::kWindowCount; ++i) QCOMPARE(f.pool.window(i)->startAddress(), 0x1000 * i);

        f.pool.window(4)->close();
        f.pool.window(2)->close();
        QVERIFY(f.pool.window(2)->IsFree());
        QVERIFY(!f.pool.window(2)->isVisible());
        f.pool.OpenAt(0xe000);
        QCOMPARE(f.pool.window(2)->startAddress(), 0xe000);
        QCOMPARE(f.pool.window(2)->windowTitle(), QStringLiteral("Memory[0xE000]"));
        QVERIFY(f.pool.window(4)->IsFree());
        f.pool.OpenAt(0xf000);
        QCOMPARE(f.pool.window(4)->startAddress(), 0xf000);
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
    }

    void dumpGrowsAndShrinksInWholeLines() {
        Fixture f;
        QVERIFY(f.LoadCounter());
        f.pool.OpenAt(0xe000);
        CMemoryDlg* window = f.pool.window(0);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const int lineSpacing = window->fontMetrics().lineSpacing();
        QCOMPARE(window->sizeIncrement().height(), lineSpacing);
        const QSize first = window->size();
        const struct {
            int extraLines;
            int lines;
        } steps[] = {{8, 24}, {-15, 1}, {-30, 1}, {0, 16}};
        for (const auto& step : steps) {
            // A few pixels short of a line more are still the same lines.
            window->resize(first.width(), first.height() + step.extraLines * lineSpacing + lineSpacing / 2);
            QTRY_COMPARE(window->dumpLines(), step.lines);
            QTRY_COMPARE(Lines(window).size(), qsizetype(step.lines));
            QCOMPARE(Lines(window).first().left(4), QStringLiteral("e000"));
            QCOMPARE(Lines(window).last().left(4), QString::asprintf("%04x", 0xe000 + 16 * (step.lines - 1)));
        }
    }

    void windowsCascadeAndComeBackWhereTheyWere() {
        MemorySettingsStore store;
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        QPoint firstAt;
        QRect secondWas;
        {
            Fixture f;
            MemoryWindowPool pool(f.engine, f.boxes, &store);
            pool.OpenAt(0x0000);
            pool.window(0)->move(room.topLeft() + QPoint(40, 40));
            firstAt = pool.window(0)->pos();
            for (uint16_t address : {0x0100, 0x0200}) pool.OpenAt(address);
            // Each one a step from the one opened before, none hiding another.
            for (int i = 1; i < 3; ++i) {
                QCOMPARE(pool.window(i)->pos(), pool.window(i - 1)->pos() + QPoint(MemoryWindowPool::kCascadeOffset,
                                                                                   MemoryWindowPool::kCascadeOffset));
            }
            // The user moves and stretches the second and closes it.
            pool.window(1)->move(room.topLeft() + QPoint(300, 120));
            pool.window(1)->resize(pool.window(1)->width(), pool.window(1)->height() + 60);
            secondWas = QRect(pool.window(1)->pos(), pool.window(1)->size());
            pool.window(1)->reject();
            // Opened again in the same run, it is where the user left it.
            pool.OpenAt(0x0300);
            QCOMPARE(QRect(pool.window(1)->pos(), pool.window(1)->size()), secondWas);
        }
        // The next start: the windows come back where they were, in use or not.
        Fixture f;
        MemoryWindowPool pool(f.engine, f.boxes, &store);
        for (uint16_t address : {0x0000, 0x0100, 0x0200}) pool.OpenAt(address);
        QCOMPARE(pool.window(0)->pos(), firstAt);
        QCOMPARE(QRect(pool.window(1)->pos(), pool.window(1)->size()), secondWas);

        // A place that no screen shows, or that is no place at all, is not used.
        const char* unusable[] = {"-40000 -40000 300 200", "12 34", "a b c d", "10 10 0 100"};
        for (const char* text : unusable) {
            MemorySettingsStore odd;
            odd.WriteProfileString(kMemoryWindowSection, "Window1", text);
            Fixture g;
            MemoryWindowPool other(g.engine, g.boxes, &odd);
            other.OpenAt(0x0000);
            QVERIFY2(room.intersects(other.window(0)->frameGeometry()), text);
            QVERIFY2(other.window(0)->width() > 0, text);
        }
    }

    void keysDoNothing() {
        Fixture f;
        f.pool.OpenAt(0x0000);
        CMemoryDlg* window = f.pool.window(0);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString before = window->dumpView()->text();
        QTest::keyClicks(window, "12ab");
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(window->isVisible());
        QCOMPARE(window->startAddress(), 0);
        QCOMPARE(window->dumpView()->text(), before);
    }
};

QTEST_MAIN(MemoryDlgTest)
#include "memory_dlg_test.moc"
