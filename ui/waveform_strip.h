// The EVB's pins over the last second, as a logic analyser draws them: one
// digital trace per signal, the right edge at the board's present E clock,
// and a cursor that reads the E clock of an edge.
//
// WaveformModel is what the strip draws: per signal, the level and
// direction at the start of the window and every change after it. It
// forgets what falls out of the window, so a long run costs no more memory
// than one busy second.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "board/pin_recorder.h"

class QMouseEvent;
class QPaintEvent;

class WaveformModel {
public:
    // One second of a 2 MHz E clock.
    static constexpr uint64_t kDefaultWindow = 2'000'000;

    struct Row {
        bool levelBefore = false;  // at the start of what is known, and output then
        bool outputBefore = false;
        std::deque<PinEdge> edges;  // in order of time
    };

    explicit WaveformModel(uint64_t window = kDefaultWindow) : window_(window < 1 ? 1 : window) {}

    // Forgets everything: the pins stand at `levels` from E clock `at` on,
    // and nothing is known before it.
    void Begin(uint64_t at, PinLevelWord levels, PinLevelWord outputs);
    // Nothing recorded at all (the teaching board).
    void Clear();
    bool empty() const { return !begun_; }

    // Changes, each at or after the row's last one; the present moves up to
    // the latest of them.
    void Add(std::span<const PinEdge> edges);
    // The present moves on to `at` (never back); what falls before the
    // window is forgotten, its last level kept.
    void AdvanceTo(uint64_t at);
    // The board's clock went back to `at` (a step back, a reset): the
    // changes after it are forgotten, and the pins stand as `levels` say
    // there. Going back beyond what is known begins afresh.
    void GoBackTo(uint64_t at, PinLevelWord levels, PinLevelWord outputs);
    // Takes on what `later` recorded from this model's present on, and
    // leaves `later` begun at the new present.
    void Absorb(WaveformModel& later);

    // E clocks of the window; a shorter one forgets at once.
    void SetWindow(uint64_t window);
    uint64_t window() const { return window_; }
    uint64_t present() const { return present_; }
    // The left edge of the window (E clock 0 at the least).
    uint64_t windowStart() const { return present_ > window_ ? present_ - window_ : 0; }
    // Levels are known from here on; before it the strip shows nothing.
    uint64_t knownFrom() const { return knownFrom_; }

    const Row& row(PinSignal signal) const { return rows_[size_t(signal)]; }
    bool LevelAt(PinSignal signal, uint64_t at) const;
    PinLevelWord PresentLevels() const { return PresentWord(&Row::levelBefore, &PinEdge::level); }
    PinLevelWord PresentOutputs() const { return PresentWord(&Row::outputBefore, &PinEdge::output); }
    size_t EdgeCount() const;
    // The change of `signal` nearest to `at`, if one lies within `reach`
    // E clocks of it.
    std::optional<PinEdge> EdgeNear(PinSignal signal, uint64_t at, uint64_t reach) const;

private:
    void Forget();  // what lies before the window
    PinLevelWord PresentWord(bool Row::*before, bool PinEdge::*field) const;

    uint64_t window_;
    uint64_t present_ = 0;
    uint64_t knownFrom_ = 0;
    bool begun_ = false;
    std::array<Row, kPinSignalCount> rows_{};
};

class CWaveformStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 14;
    static constexpr int kNameWidth = 44;
    static constexpr int kRulerHeight = 18;
    // How near an edge a click must land, in pixels, to snap to it.
    static constexpr int kSnapPixels = 4;

    explicit CWaveformStrip(QWidget* parent = nullptr);

    WaveformModel& model() { return model_; }
    const WaveformModel& model() const { return model_; }
    // The E clocks of one second, for the ruler's times.
    void SetClocksPerSecond(uint64_t clocks) { clocksPerSecond_ = clocks == 0 ? 1 : clocks; }
    // The 595's rows are drawn greyed while no 595 is wired.
    void SetShiftRegisterWired(bool wired);
    // After the model changed.
    void ModelChanged();
    // For a recording begun afresh: what the cursor read belongs to another.
    void ClearCursor();

    // Where the cursor stands, and what it reads.
    std::optional<uint64_t> cursor() const { return cursor_; }
    const QString& cursorText() const { return cursorText_; }
    // Puts the cursor at E clock `at`, snapping to the nearest change of
    // `row` within `reach` E clocks; the cursor for a click at pixel
    // (x, y) follows from it.
    void PlaceCursor(uint64_t at, std::optional<PinSignal> row, uint64_t reach);

    // The geometry the mouse and the tests share.
    int XOf(uint64_t at) const;
    uint64_t TimeAt(int x) const;
    std::optional<PinSignal> RowAt(int y) const;
    int RowTop(PinSignal signal) const { return kRulerHeight + int(signal) * kRowHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void CursorMoved(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int TraceWidth() const { return width() - kNameWidth - 1 > 1 ? width() - kNameWidth - 1 : 1; }
    void CursorFromMouse(const QPoint& at);
    void PaintRuler(QPainter& painter);
    void PaintRow(QPainter& painter, PinSignal signal);

    WaveformModel model_;
    uint64_t clocksPerSecond_ = WaveformModel::kDefaultWindow;
    bool shiftRegisterWired_ = false;
    std::optional<uint64_t> cursor_;
    QString cursorText_;
};
