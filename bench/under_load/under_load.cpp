// The desktop program under load, measured rather than asserted:
//  1. an untraced run of a few hundred million instructions with the
//     register window and four memory windows refreshed every 100 ms: the
//     longest gap between two refreshes, the worst lateness of the user
//     interface's event loop, and peak memory before and after;
//  2. a traced run of a million instructions: the trace window's text stays
//     below 8192 characters throughout, and memory stays flat.
// Runs offscreen: zentrel_under_load [MIXED.s19 COUNTDOWN.s19]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "run/engine.h"
#include "run/settings.h"
#include "ui/commands.h"
#include "ui/main_frame.h"
#include "ui/memory_dlg.h"
#include "ui/trace_dlg.h"

namespace {

class CountingBoxes : public MessageHost {
public:
    void ShowMessageBox(const MessageBoxText& box) override { boxes.push_back(box); }
    std::vector<MessageBoxText> boxes;
};

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Watch {
    qint64 worstRefreshGapMs = 0;
    qint64 worstLoopLatenessMs = 0;
    size_t longestTrace = 0;
    uint64_t eclocks = 0;
    double seconds = 0;
    qint64 stopMs = 0;  // from the Stop command to the end of the run
};

// Runs until the machine has spent `eclocks` E clocks (or it stops), while
// measuring the refreshes and the event loop.
Watch RunWhileWatching(QApplication& app, CMainFrame& frame, uint64_t eclocks) {
    Watch watch;
    QElapsedTimer clock;
    clock.start();
    qint64 lastRefresh = 0;
    QObject::connect(&frame, &CMainFrame::WindowsRefreshed, &frame, [&] {
        const qint64 now = clock.elapsed();
        if (lastRefresh != 0) watch.worstRefreshGapMs = std::max(watch.worstRefreshGapMs, now - lastRefresh);
        lastRefresh = now;
        if (frame.traceWindow())
            watch.longestTrace = std::max(watch.longestTrace, frame.traceWindow()->traceText().text().size());
    });
    // A 10 ms tick: how late it comes is how long the user would wait.
    QTimer probe;
    qint64 lastProbe = clock.elapsed();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        watch.worstLoopLatenessMs = std::max(watch.worstLoopLatenessMs, now - lastProbe - 10);
        lastProbe = now;
        uint64_t spent;
        {
            MachineGuard guard(frame.engine());
            spent = frame.machine().cpu.EClockTicks;
        }
        if (spent >= eclocks || !frame.engine().IsRunning()) {
            watch.eclocks = spent;
            frame.OnCommand(kCmdStop);
            probe.stop();
            app.quit();
        }
    });
    frame.OnCommand(kCmdRun);
    probe.start(10);
    app.exec();
    const qint64 stopAt = clock.elapsed();
    while (frame.engine().IsRunning()) app.processEvents();
    watch.seconds = double(clock.elapsed()) / 1000.0;
    watch.stopMs = clock.elapsed() - stopAt;
    QObject::disconnect(&frame, &CMainFrame::WindowsRefreshed, &frame, nullptr);
    return watch;
}

// A frame started on the program, reset to its reset vector, with the
// windows given open.
void OpenWindows(CMainFrame& frame, std::initializer_list<int> views) {
    frame.ProcessShellCommand("");
    frame.OnCommand(kCmdReset);
    for (int view : views) frame.OnCommand(view);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mixed = argc > 2 ? argv[1] : ZENTREL_BENCH_PROGRAM;
    const std::string countdown = argc > 2 ? argv[2] : ZENTREL_BENCH_COUNTDOWN;

    MemorySettingsStore store;
    CountingBoxes boxes;
    {
        CMainFrame frame(store, &boxes, mixed);
        OpenWindows(frame, {kCmdViewRegisters});
        for (uint16_t at : {0x0000, 0x0100, 0x2000, 0x7F00}) frame.memoryPool()->OpenAt(at);
        const long before = PeakRssKiB();
        // About 4 E clocks an instruction: some 300 million instructions.
        const Watch w = RunWhileWatching(app, frame, 1200000000ull);
        std::printf(
            "untraced run: %.0f M E clocks in %.2f s, refreshes every 100 ms: worst gap %lld ms, "
            "worst event-loop lateness %lld ms; peak memory %ld KiB before, %ld KiB after\n",
            double(w.eclocks) / 1e6, w.seconds, (long long)w.worstRefreshGapMs, (long long)w.worstLoopLatenessMs,
            before, PeakRssKiB());
    }
    {
        CMainFrame frame(store, &boxes, countdown);
        OpenWindows(frame, {kCmdViewTrace});
        const long before = PeakRssKiB();
        // dex and bne are 3 E clocks each: a million instructions.
        const Watch w = RunWhileWatching(app, frame, 3000000ull);
        std::printf(
            "traced run: %.1f M E clocks (about %.2f M instructions) in %.2f s, %.0f lines/s; longest "
            "trace text %zu characters; peak memory %ld KiB before, %ld KiB after\n",
            double(w.eclocks) / 1e6, double(w.eclocks) / 3e6, w.seconds, double(w.eclocks) / 3.0 / w.seconds,
            w.longestTrace, before, PeakRssKiB());
    }
    {
        // The benchmark workload traced for some ten million instructions:
        // the window keeps up, the user interface answers, Stop is quick.
        CMainFrame frame(store, &boxes, mixed);
        OpenWindows(frame, {kCmdViewTrace, kCmdViewRegisters});
        const long before = PeakRssKiB();
        const Watch w = RunWhileWatching(app, frame, 40000000ull);
        std::printf(
            "traced run of the workload: %.1f M E clocks in %.2f s; worst event-loop lateness %lld ms, "
            "worst refresh gap %lld ms, Stop took %lld ms; longest trace text %zu characters; peak memory %ld KiB "
            "before, %ld KiB after\n",
            double(w.eclocks) / 1e6, w.seconds, (long long)w.worstLoopLatenessMs, (long long)w.worstRefreshGapMs,
            (long long)w.stopMs, w.longestTrace, before, PeakRssKiB());
    }
    for (const MessageBoxText& box : boxes.boxes) std::printf("box: %s: %s\n", box.caption.c_str(), box.text.c_str());
    return boxes.boxes.empty() ? 0 : 1;
}
