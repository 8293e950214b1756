// The Port panel's waveform strip: its model keeps one window of changes
// and the level before them, the cursor snaps to the change nearest a
// click, and fed from a running EVB program it holds each change at the E
// clock the program made it, with memory that stays flat in a long run.
#include "ui/waveform_strip.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/cpu.h"
#include "core/memory_image.h"
#include "run/s19_loader.h"
#include "run/settings.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/ports_dlg.h"
#include "ui/waveform_panel.h"
#include "ui_test_support.h"

using ui_test::ImmediateHost;
using ui_test::RecordingBoxes;

namespace {

constexpr PinSignal kPb0 = PinSignal::PB0;
constexpr PinSignal kPb1 = PinSignal(int(PinSignal::PB0) + 1);

// tests/programs/evb_toggle_pb0.s: PB0 rises at E clock 8 and changes every
// 50000 E clocks after.
const std::string kToggle = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_toggle_pb0.s19";
constexpr uint64_t kFirstEdge = 8;
constexpr uint64_t kInterval = 50000;
constexpr uint16_t kAfterToggle = 0xC006;
// tests/programs/evb_wave_portb.s: a one walking through Port B, 16 changes
// every 77 E clocks.
const std::string kWalk = std::string(ZENTREL_TEST_PROGRAM_DIR) + "/evb_wave_portb.s19";

std::vector<uint64_t> EdgeTimes(const WaveformModel& model, PinSignal signal) {
    std::vector<uint64_t> times;
    for (const PinEdge& edge : model.row(signal).edges) times.push_back(edge.at);
    return times;
}

// An EVB machine with a panel and no worker: the test runs the steps and
// refreshes where the frame's timer would.
struct Rig {
    explicit Rig(const std::string& program, BoardKind board = BoardKind::Evb) {
        MachineGuard guard(engine);
        ChooseBoard(machine, board);
        PowerOn(machine, MemoryConfig{});
        loaded = LoadS19File(machine, boxes, program);
        ResetMachine(machine);
        panel.Refresh();
    }
    // Runs on until the board's clock reaches `until`, refreshing every
    // `refreshEvery` E clocks.
    void RunTo(uint64_t until, uint64_t refreshEvery) {
        MachineGuard guard(engine);
        uint64_t nextRefresh = machine.evb.boardClock + refreshEvery;
        while (machine.evb.boardClock < until) {
            uint32_t executed = 0;
            QCOMPARE(ExecuteSteps(machine, false, 64, executed), ExecStatus(0));
            if (machine.evb.boardClock >= nextRefresh) {
                panel.Refresh();
                nextRefresh = machine.evb.boardClock + refreshEvery;
            }
        }
        panel.Refresh();
    }
    const WaveformModel& model() const { return panel.strip()->model(); }

    Machine machine;
    ImmediateHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    RecordingBoxes boxes{engine};
    CWaveformPanel panel{engine};
    bool loaded = false;
};

}  // namespace

class WaveformStripTest : public QObject {
    Q_OBJECT

private slots:
    void modelKeepsOneWindowAndTheLevelBeforeIt();
    void cursorSnapsToTheNearestEdge_data();
    void cursorSnapsToTheNearestEdge();
    void runHoldsEachEdgeAtItsEClock();
    void clickNearAnEdgeReadsIt();
    void longRunKeepsOnlyTheLastSecond();
    void teachingBoardShowsANote();
    void frameGoesBackWithAStepBack();
};

void WaveformStripTest::modelKeepsOneWindowAndTheLevelBeforeIt() {
    WaveformModel model(1000);
    const PinLevelWord outputs = PinBit(kPb0);
    model.Begin(0, 0, outputs);
    const std::vector<PinEdge> edges = {{100, kPb0, true, true}, {200, kPb0, false, true}, {900, kPb0, true, true}};
    model.Add(edges);
    QCOMPARE(model.present(), uint64_t(900));
    model.AdvanceTo(1150);
    // The change at 100 fell out of the window; its level is the level before.
    QCOMPARE(model.windowStart(), uint64_t(150));
    QCOMPARE(model.knownFrom(), uint64_t(150));
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{200, 900}));
    QVERIFY(model.LevelAt(kPb0, 160));
    QVERIFY(!model.LevelAt(kPb0, 500));
    QVERIFY(model.LevelAt(kPb0, 1150));

    // Going back forgets what came after; a level the record disagrees
    // with shows as a change at the present.
    model.GoBackTo(500, PinBit(kPb1), outputs);
    QCOMPARE(model.present(), uint64_t(500));
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{200}));
    QCOMPARE(EdgeTimes(model, kPb1), (std::vector<uint64_t>{500}));
    QCOMPARE(model.PresentLevels(), PinBit(kPb1));

    // A later recording that forgot its own start replaces all of it; one
    // that did not joins on.
    WaveformModel later(1000);
    later.Begin(500, model.PresentLevels(), outputs);
    const std::vector<PinEdge> next = {{600, kPb0, true, true}};
    later.Add(next);
    model.Absorb(later);
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{200, 600}));
    QCOMPARE(later.present(), uint64_t(600));
    QCOMPARE(later.EdgeCount(), size_t(0));
    const std::vector<PinEdge> far = {{5000, kPb0, false, true}, {5500, kPb0, true, true}};
    later.Add(far);
    later.AdvanceTo(6200);
    model.Absorb(later);
    QCOMPARE(model.knownFrom(), uint64_t(5200));
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{5500}));
    QVERIFY(!model.row(kPb0).levelBefore);
    QCOMPARE(model.PresentLevels(), PinBit(kPb0) | PinBit(kPb1));

    // Going back beyond what is known begins afresh.
    model.GoBackTo(100, 0, outputs);
    QCOMPARE(model.knownFrom(), uint64_t(100));
    QCOMPARE(model.EdgeCount(), size_t(0));
}

void WaveformStripTest::cursorSnapsToTheNearestEdge_data() {
    QTest::addColumn<uint64_t>("at");
    QTest::addColumn<int>("row");
    QTest::addColumn<uint64_t>("cursor");
    QTest::addColumn<QString>("text");
    const int pb0 = int(kPb0), pb1 = int(kPb1);
    QTest::newRow("OnAnEdge") << uint64_t(1000) << pb0 << uint64_t(1000) << "PB0 rises at E 1000";
    QTest::newRow("JustAfter") << uint64_t(1040) << pb0 << uint64_t(1000) << "PB0 rises at E 1000";
    QTest::newRow("JustBefore") << uint64_t(1960) << pb0 << uint64_t(2000) << "PB0 falls at E 2000";
    QTest::newRow("MidwayTakesTheEarlier") << uint64_t(2050) << pb0 << uint64_t(2000) << "PB0 falls at E 2000";
    QTest::newRow("OutOfReach") << uint64_t(1500) << pb0 << uint64_t(1500) << "E 1500: PB0 high";
    QTest::newRow("RowWithoutEdges") << uint64_t(1000) << pb1 << uint64_t(1000) << "E 1000: PB1 low";
    QTest::newRow("OnTheRuler") << uint64_t(1000) << -1 << uint64_t(1000) << "E 1000";
}

void WaveformStripTest::cursorSnapsToTheNearestEdge() {
    QFETCH(uint64_t, at);
    QFETCH(int, row);
    QFETCH(uint64_t, cursor);
    QFETCH(QString, text);
    CWaveformStrip strip;
    strip.model().SetWindow(10000);
    strip.model().Begin(0, 0, PinBit(kPb0));
    const std::vector<PinEdge> edges = {{1000, kPb0, true, true}, {2000, kPb0, false, true}, {2100, kPb0, true, true}};
    strip.model().Add(edges);
    QSignalSpy moved(&strip, &CWaveformStrip::CursorMoved);
    strip.PlaceCursor(at, row < 0 ? std::nullopt : std::optional(PinSignal(row)), 50);
    QCOMPARE(strip.cursor(), std::optional(cursor));
    QCOMPARE(strip.cursorText(), text);
    QCOMPARE(moved.count(), 1);
}

void WaveformStripTest::runHoldsEachEdgeAtItsEClock() {
    Rig rig(kToggle);
    QVERIFY(rig.loaded);
    // Refreshed at odd moments, as a frame's timer would be.
    rig.RunTo(2'600'000, 123'457);
    const WaveformModel& model = rig.model();
    QCOMPARE(model.present(), rig.machine.evb.boardClock);
    QCOMPARE(model.window(), WaveformModel::kDefaultWindow);
    std::vector<uint64_t> expected;
    for (uint64_t at = kFirstEdge; at <= model.present(); at += kInterval) {
        if (at >= model.windowStart()) expected.push_back(at);
    }
    QCOMPARE(EdgeTimes(model, kPb0), expected);
    for (const PinEdge& edge : model.row(kPb0).edges) {
        QCOMPARE(edge.level, (edge.at - kFirstEdge) / kInterval % 2 == 0);
        QVERIFY(edge.output);
    }
    QCOMPARE(model.EdgeCount(), expected.size());  // nothing else moves

    // After a reset the strip starts again from E clock 0, not stamped on
    // from the count before it, and a cursor on the old run reads nothing.
    rig.panel.strip()->PlaceCursor(expected.back(), kPb0, 10);
    QVERIFY(rig.panel.strip()->cursor());
    {
        MachineGuard guard(rig.engine);
        ResetMachine(rig.machine);
        rig.machine.cpu.PC = 0xC000;  // the program from its start again
        rig.panel.Refresh();
    }
    QCOMPARE(rig.model().present(), uint64_t(0));
    QCOMPARE(rig.model().EdgeCount(), size_t(0));
    QVERIFY(!rig.panel.strip()->cursor());
    rig.RunTo(kInterval + 100, 1000);
    QCOMPARE(EdgeTimes(rig.model(), kPb0), (std::vector<uint64_t>{kFirstEdge, kFirstEdge + kInterval}));
}

void WaveformStripTest::clickNearAnEdgeReadsIt() {
    Rig rig(kToggle);
    QVERIFY(rig.loaded);
    rig.panel.resize(1100, 800);
    rig.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.panel));
    rig.RunTo(2'200'000, 100'000);
    CWaveformStrip* strip = rig.panel.strip();
    const uint64_t edge = kFirstEdge + 30 * kInterval;  // a rise
    QVERIFY(edge > rig.model().windowStart());
    const int y = strip->RowTop(kPb0) + CWaveformStrip::kRowHeight / 2;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->XOf(edge) + 2, y));
    QCOMPARE(strip->cursor(), std::optional(edge));
    const QString text = QStringLiteral("PB0 rises at E %1").arg(edge);
    QCOMPARE(strip->cursorText(), text);
    QCOMPARE(rig.panel.readout()->text(), text);

    // Between two edges, far from either: the cursor stays where clicked.
    const int between = strip->XOf(edge + kInterval / 2);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(between, y));
    QCOMPARE(strip->cursor(), std::optional(strip->TimeAt(between)));
    QVERIFY2(strip->cursorText().endsWith(": PB0 high"), qPrintable(strip->cursorText()));
}

void WaveformStripTest::longRunKeepsOnlyTheLastSecond() {
    Rig rig(kWalk);
    QVERIFY(rig.loaded);
    // Far more changes between two refreshes than the recorder holds, so its
    // overflow feeds the strip too; six seconds of them in all.
    constexpr uint64_t kEdgesPerSecond = WaveformModel::kDefaultWindow * 16 / 77;
    rig.RunTo(6'000'000, 1'500'000);
    const WaveformModel& model = rig.model();
    QVERIFY2(model.EdgeCount() + 16 >= kEdgesPerSecond && model.EdgeCount() <= kEdgesPerSecond + 16,
             qPrintable(QString::number(model.EdgeCount())));
    QCOMPARE(model.knownFrom(), model.windowStart());
    MachineGuard guard(rig.engine);
    QCOMPARE(model.PresentLevels(), BoardPinLevelWord(rig.machine));
}

void WaveformStripTest::teachingBoardShowsANote() {
    Rig rig(kToggle, BoardKind::Teach);
    QVERIFY(rig.model().empty());
    QVERIFY(rig.panel.boardNote()->isVisibleTo(&rig.panel));
    QCOMPARE(rig.machine.pinRecorder, nullptr);

    // From the EVB to the teaching board: the recorder comes off.
    {
        MachineGuard guard(rig.engine);
        ChooseBoard(rig.machine, BoardKind::Evb);
        ResetMachine(rig.machine);
        rig.panel.Refresh();
        QVERIFY(rig.machine.pinRecorder != nullptr);
        QVERIFY(!rig.panel.boardNote()->isVisibleTo(&rig.panel));
        ChooseBoard(rig.machine, BoardKind::Teach);
        ResetMachine(rig.machine);
        rig.panel.Refresh();
    }
    QVERIFY(rig.model().empty());
    QCOMPARE(rig.machine.pinRecorder, nullptr);
    QVERIFY(rig.panel.boardNote()->isVisibleTo(&rig.panel));
}

void WaveformStripTest::frameGoesBackWithAStepBack() {
    // The breakpoint stops' boxes are not this test's business.
    class QuietBoxes : public MessageHost {
    public:
        void ShowMessageBox(const MessageBoxText&) override {}
    } boxes;
    MemorySettingsStore store;
    FrameSeams seams;
    seams.askS19Path = [](QWidget*, const QString&) { return QString::fromStdString(kToggle); };
    CMainFrame frame(store, &boxes, std::string(), seams);
    frame.ProcessShellCommand(std::string());
    {
        MachineGuard guard(frame.engine());
        ChooseBoard(frame.machine(), BoardKind::Evb);
    }
    frame.OnCommand(kCmdLoadS19);
    frame.OnCommand(kCmdViewPorts);
    const WaveformModel& model = frame.portsWindow()->waveforms()->strip()->model();
    const auto boardClock = [&frame] {
        MachineGuard guard(frame.engine());
        return frame.machine().evb.boardClock;
    };
    // The LDX after the STAA that toggles PB0: each run stops just past a change.
    {
        MachineGuard guard(frame.engine());
        frame.machine().memory.attributes[kAfterToggle] |= ATTR_BREAK;
    }
    const auto run = [&frame] {
        frame.OnCommand(kCmdRun);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.engine().IsRunning(), 10000);
    };
    run();
    QTemporaryDir snapshots;
    store.WriteProfileString(kSettingsSection, kKeyDefaultS19Dir, snapshots.path().toStdString() + "/");
    frame.OnCommand(kCmdSaveState);
    run();
    const uint64_t second = kFirstEdge + kInterval;
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{kFirstEdge, second}));
    QCOMPARE(model.present(), boardClock());

    // Back over the STAA: its change leaves the strip with it.
    frame.OnCommand(kCmdStepBack);
    QCOMPARE(model.present(), boardClock());
    QVERIFY(model.present() < second);
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{kFirstEdge}));
    {
        MachineGuard guard(frame.engine());
        QCOMPARE(model.PresentLevels(), BoardPinLevelWord(frame.machine()));
    }
    // And forward again, the same change at the same E clock.
    frame.OnCommand(kCmdSingleStep);
    QCOMPARE(EdgeTimes(model, kPb0), (std::vector<uint64_t>{kFirstEdge, second}));

    // A recalled state is no continuation of the run: the strip begins
    // afresh at its E clock, and the cursor's reading goes with the old one.
    CWaveformStrip* strip = frame.portsWindow()->waveforms()->strip();
    strip->PlaceCursor(second, kPb0, 10);
    QVERIFY(strip->cursor());
    frame.OnCommand(kCmdRecallState);
    QCOMPARE(model.present(), kFirstEdge);
    QCOMPARE(model.knownFrom(), kFirstEdge);
    QCOMPARE(model.EdgeCount(), size_t(0));
    QVERIFY(model.LevelAt(kPb0, kFirstEdge));
    QVERIFY(!strip->cursor());
}

QTEST_MAIN(WaveformStripTest)
#include "waveform_strip_test.moc"
