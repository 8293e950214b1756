#include "ui/waveform_strip.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

bool Bit(PinLevelWord word, int i) { return ((word >> i) & 1) != 0; }

// Keeps a row in order of time; a change normally comes last, but a
// received SCI frame is stamped back to when it was on the line.
void InsertInOrder(std::deque<PinEdge>& edges, const PinEdge& edge) {
    auto it = edges.end();
    while (it != edges.begin() && (it - 1)->at > edge.at) --it;
    edges.insert(it, edge);
}

// The first change after `at`.
std::deque<PinEdge>::const_iterator After(const std::deque<PinEdge>& edges, uint64_t at) {
    return std::upper_bound(edges.begin(), edges.end(), at, [](uint64_t t, const PinEdge& e) { return t < e.at; });
}

const QColor kOutputTrace{0x00, 0x80, 0x30};
const QColor kInputTrace{0x10, 0x50, 0xe0};
const QColor kGreyed{0xa0, 0xa0, 0xa0};
const QColor kCursorColor{0xd0, 0x20, 0x20};

}  // namespace

// ---------------------------------------------------------------------------
// The model

void WaveformModel::Begin(uint64_t at, PinLevelWord levels, PinLevelWord outputs) {
    begun_ = true;
    present_ = knownFrom_ = at;
    for (int i = 0; i < kPinSignalCount; ++i) {
        Row& row = rows_[size_t(i)];
        row.levelBefore = Bit(levels, i);
        row.outputBefore = Bit(outputs, i);
        row.edges.clear();
    }
}

void WaveformModel::Clear() {
    Begin(0, 0, 0);
    begun_ = false;
}

void WaveformModel::Add(std::span<const PinEdge> edges) {
    if (!begun_ || edges.empty()) return;
    for (const PinEdge& edge : edges) {
        if (int(edge.signal) >= kPinSignalCount) continue;
        InsertInOrder(rows_[size_t(edge.signal)].edges, edge);
        present_ = std::max(present_, edge.at);
    }
    Forget();
}

void WaveformModel::AdvanceTo(uint64_t at) {
    if (!begun_ || at <= present_) return;
    present_ = at;
    Forget();
}

void WaveformModel::Forget() {
    const uint64_t start = windowStart();
    if (start <= knownFrom_) return;
    for (Row& row : rows_) {
        while (!row.edges.empty() && row.edges.front().at < start) {
            row.levelBefore = row.edges.front().level;
            row.outputBefore = row.edges.front().output;
            row.edges.pop_front();
        }
    }
    knownFrom_ = start;
}

void WaveformModel::GoBackTo(uint64_t at, PinLevelWord levels, PinLevelWord outputs) {
    if (!begun_ || at < knownFrom_) {
        Begin(at, levels, outputs);
        return;
    }
    for (Row& row : rows_) {
        while (!row.edges.empty() && row.edges.back().at > at) row.edges.pop_back();
    }
    present_ = at;
    // Where the pins stand now differs from what was recorded up to here
    // only when the clock went back past more than the recording saw (a
    // reset): the change shows at the present.
    for (int i = 0; i < kPinSignalCount; ++i) {
        const PinSignal signal = PinSignal(i);
        if (LevelAt(signal, at) != Bit(levels, i)) {
            rows_[size_t(i)].edges.push_back({at, signal, Bit(levels, i), Bit(outputs, i)});
        }
    }
}

void WaveformModel::Absorb(WaveformModel& later) {
    if (!later.begun_) return;
    if (!begun_ || later.knownFrom_ > present_) {
        // `later` already forgot changes after this model's present: all of
        // this model lies before its window.
        std::swap(rows_, later.rows_);
        begun_ = true;
        knownFrom_ = later.knownFrom_;
        present_ = later.present_;
    } else {
        for (size_t i = 0; i < rows_.size(); ++i) {
            for (const PinEdge& edge : later.rows_[i].edges) InsertInOrder(rows_[i].edges, edge);
        }
        present_ = std::max(present_, later.present_);
        Forget();
    }
    later.Begin(present_, PresentLevels(), PresentOutputs());
}

void WaveformModel::SetWindow(uint64_t window) {
    window_ = std::max<uint64_t>(window, 1);
    if (begun_) Forget();
}

bool WaveformModel::LevelAt(PinSignal signal, uint64_t at) const {
    const Row& r = row(signal);
    const auto it = After(r.edges, at);
    return it == r.edges.begin() ? r.levelBefore : (it - 1)->level;
}

PinLevelWord WaveformModel::PresentWord(bool Row::*before, bool PinEdge::*field) const {
    PinLevelWord word = 0;
    for (int i = 0; i < kPinSignalCount; ++i) {
        const Row& r = rows_[size_t(i)];
        if (r.edges.empty() ? r.*before : r.edges.back().*field) word |= PinBit(PinSignal(i));
    }
    return word;
}

size_t WaveformModel::EdgeCount() const {
    size_t count = 0;
    for (const Row& r : rows_) count += r.edges.size();
    return count;
}

std::optional<PinEdge> WaveformModel::EdgeNear(PinSignal signal, uint64_t at, uint64_t reach) const {
    if (int(signal) >= kPinSignalCount) return std::nullopt;
    const std::deque<PinEdge>& edges = row(signal).edges;
    const auto later =
        std::lower_bound(edges.begin(), edges.end(), at, [](const PinEdge& e, uint64_t t) { return e.at < t; });
    std::optional<PinEdge> best;
    uint64_t bestDistance = reach;
    if (later != edges.end() && later->at - at <= bestDistance) {
        best = *later;
        bestDistance = later->at - at;
    }
    // The one before wins a tie: a click on a pixel reads the change drawn there first.
    if (later != edges.begin() && at - (later - 1)->at <= bestDistance) best = *(later - 1);
    return best;
}

// ---------------------------------------------------------------------------
// The strip

CWaveformStrip::CWaveformStrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    // As tall as its rows: a taller window gives the room to the panel, not to blank rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Click or drag to read the E clock; near a change, the cursor snaps to it"));
}

QSize CWaveformStrip::sizeHint() const { return {640, kRulerHeight + kPinSignalCount * kRowHeight + 1}; }

QSize CWaveformStrip::minimumSizeHint() const { return {kNameWidth + 240, sizeHint().height()}; }

void CWaveformStrip::SetShiftRegisterWired(bool wired) {
    if (wired == shiftRegisterWired_) return;
    shiftRegisterWired_ = wired;
    update();
}

void CWaveformStrip::ModelChanged() {
    // A cursor the clock went back past reads nothing any more; one the
    // run scrolled out of the window still says what it read.
    if (cursor_ && (model_.empty() || *cursor_ > model_.present())) ClearCursor();
    update();
}

void CWaveformStrip::ClearCursor() {
    if (!cursor_) return;
    cursor_.reset();
    cursorText_.clear();
    emit CursorMoved(cursorText_);
    update();
}

// The right edge is the present even before a whole window has run: the
// time before E clock 0 is simply unknown.
int CWaveformStrip::XOf(uint64_t at) const {
    const double back = double(int64_t(model_.present() - at));
    return kNameWidth + TraceWidth() - int(std::ceil(back * TraceWidth() / double(model_.window())));
}

uint64_t CWaveformStrip::TimeAt(int x) const {
    const int back = std::clamp(kNameWidth + TraceWidth() - x, 0, TraceWidth());
    const uint64_t clocks = uint64_t(std::llround(double(back) * double(model_.window()) / TraceWidth()));
    return model_.present() > clocks ? model_.present() - clocks : 0;
}

std::optional<PinSignal> CWaveformStrip::RowAt(int y) const {
    if (y < kRulerHeight) return std::nullopt;
    const int index = (y - kRulerHeight) / kRowHeight;
    if (index >= kPinSignalCount) return std::nullopt;
    return PinSignal(index);
}

void CWaveformStrip::PlaceCursor(uint64_t at, std::optional<PinSignal> row, uint64_t reach) {
    if (model_.empty()) return;
    cursor_ = at;
    if (row) {
        const QString name = QString::fromUtf8(PinSignalName(*row));
        if (const std::optional<PinEdge> edge = model_.EdgeNear(*row, at, reach)) {
            cursor_ = edge->at;
            cursorText_ = QStringLiteral("%1 %2 at E %3")
                              .arg(name, edge->level ? QStringLiteral("rises") : QStringLiteral("falls"))
                              .arg(edge->at);
        } else {
            cursorText_ = QStringLiteral("E %1: %2 %3")
                              .arg(at)
                              .arg(name, model_.LevelAt(*row, at) ? QStringLiteral("high") : QStringLiteral("low"));
        }
    } else {
        cursorText_ = QStringLiteral("E %1").arg(at);
    }
    emit CursorMoved(cursorText_);
    update();
}

void CWaveformStrip::CursorFromMouse(const QPoint& at) {
    const uint64_t reach = std::max<uint64_t>(1, kSnapPixels * model_.window() / uint64_t(TraceWidth()));
    PlaceCursor(TimeAt(at.x()), RowAt(at.y()), reach);
}

void CWaveformStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) CursorFromMouse(event->position().toPoint());
}

void CWaveformStrip::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) CursorFromMouse(event->position().toPoint());
}

void CWaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    PaintRuler(painter);
    if (model_.empty()) return;
    // Before the recording began (or after going back further than it
    // kept) nothing is known: hatched, not drawn as a level.
    const int knownX = XOf(model_.knownFrom());
    if (knownX > kNameWidth) {
        const QRect unknown(kNameWidth, kRulerHeight, knownX - kNameWidth, kPinSignalCount * kRowHeight);
        painter.fillRect(unknown, QBrush(kGreyed, Qt::BDiagPattern));
    }
    for (int i = 0; i < kPinSignalCount; ++i) PaintRow(painter, PinSignal(i));
    if (cursor_ && XOf(*cursor_) >= kNameWidth) {
        const int x = XOf(*cursor_);
        painter.setPen(QPen(kCursorColor, 1, Qt::DashLine));
        painter.drawLine(x, 0, x, height());
    }
}

void CWaveformStrip::PaintRuler(QPainter& painter) {
    const QColor text = palette().color(QPalette::WindowText);
    painter.fillRect(QRect(0, 0, width(), kRulerHeight), palette().window());
    painter.setPen(text);
    const QRect band(kNameWidth, 0, TraceWidth(), kRulerHeight);
    QRect presentRect;
    if (!model_.empty()) {
        const QString present = QStringLiteral("E %1").arg(model_.present());
        presentRect = painter.fontMetrics().boundingRect(present).adjusted(-4, 0, 4, 0);
        presentRect.moveRight(band.right());
        presentRect.moveTop(1);
        painter.drawText(presentRect, Qt::AlignCenter, present);
    }
    // A tick each tenth of the window, back from the present, in the
    // chip's time at the set E clock.
    // A label goes where it clears the one to its right; a narrow window
    // labels every other tick or fewer.
    const double tenthMs = double(model_.window()) / 10.0 * 1000.0 / double(clocksPerSecond_);
    int freeRight = presentRect.isNull() ? band.right() : presentRect.left();
    for (int k = 1; k < 10; ++k) {
        const int x = band.right() - int(std::lround(double(k) * band.width() / 10.0));
        painter.drawLine(x, kRulerHeight - 4, x, kRulerHeight - 1);
        const QString label = QStringLiteral("-%1 ms").arg(tenthMs * k, 0, 'g', 4);
        QRect labelRect = painter.fontMetrics().boundingRect(label).adjusted(-3, 0, 3, 0);
        labelRect.moveCenter({x, 0});
        labelRect.moveTop(1);
        if (labelRect.right() < freeRight && labelRect.left() > band.left()) {
            painter.drawText(labelRect, Qt::AlignCenter, label);
            freeRight = labelRect.left();
        }
    }
    painter.drawLine(0, kRulerHeight - 1, width(), kRulerHeight - 1);
}

void CWaveformStrip::PaintRow(QPainter& painter, PinSignal signal) {
    const int top = RowTop(signal);
    const bool greyed = signal >= PinSignal::QA && signal < PinSignal::IRQ && !shiftRegisterWired_;
    if (int(signal) % 2 == 1) {
        painter.fillRect(QRect(0, top, width(), kRowHeight), palette().alternateBase());
    }
    painter.setPen(greyed ? kGreyed : palette().color(QPalette::Text));
    painter.drawText(QRect(4, top, kNameWidth - 6, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromUtf8(PinSignalName(signal)));

    const WaveformModel::Row& row = model_.row(signal);
    const int high = top + 3;
    const int low = top + kRowHeight - 3;
    const auto colour = [greyed](bool output) { return greyed ? kGreyed : output ? kOutputTrace : kInputTrace; };

    const uint64_t from = std::max(model_.windowStart(), model_.knownFrom());
    auto it = After(row.edges, from);
    bool level = it == row.edges.begin() ? row.levelBefore : (it - 1)->level;
    bool output = it == row.edges.begin() ? row.outputBefore : (it - 1)->output;
    int x = XOf(from);
    const int right = XOf(model_.present());
    while (it != row.edges.end() && it->at <= model_.present()) {
        const int ex = XOf(it->at);
        painter.setPen(QPen(colour(output), 1));
        painter.drawLine(x, level ? high : low, ex, level ? high : low);
        // Every change that falls in this column is one vertical stroke:
        // a busy pin shows as a solid band instead of costing a line each.
        const auto next = std::partition_point(
            it, row.edges.cend(), [&](const PinEdge& e) { return e.at <= model_.present() && XOf(e.at) <= ex; });
        const PinEdge& last = *(next - 1);
        painter.setPen(QPen(colour(last.output), 1));
        if (next - it > 1 || last.level != level) painter.drawLine(ex, high, ex, low);
        level = last.level;
        output = last.output;
        x = ex;
        it = next;
    }
    painter.setPen(QPen(colour(output), 1));
    painter.drawLine(x, level ? high : low, right, level ? high : low);
}
