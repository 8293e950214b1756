#include "ui/waveform_panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "run/engine.h"

namespace {

// One second of the E clock set in the hardware settings; when the board
// runs as fast as it can, a second of the 2 MHz chip.
uint64_t ClocksPerSecond(const Machine& m) {
    const uint32_t kHz = m.hardware.EClock.load(std::memory_order_relaxed);
    return kHz == 0 ? WaveformModel::kDefaultWindow : uint64_t(kHz) * 1000;
}

const QString kReadoutHint = QStringLiteral(
    "Click or drag on the waveforms for a cursor: it reads the E clock there, or that of a change near it");

}  // namespace

CWaveformPanel::CWaveformPanel(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    note_ = new QLabel(QStringLiteral("The waveforms are the EVB's pins: choose the EVB board in Setup > Hardware, "
                                      "then reset."),
                       this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    strip_ = new CWaveformStrip(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(strip_);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(CWaveformStrip::kRulerHeight + 16 * CWaveformStrip::kRowHeight);
    layout->addWidget(scroll, 1);
    readout_ = new QLabel(kReadoutHint, this);
    readout_->setWordWrap(true);
    layout->addWidget(readout_);
    connect(strip_, &CWaveformStrip::CursorMoved, readout_,
            [this](const QString& text) { readout_->setText(text.isEmpty() ? kReadoutHint : text); });
}

CWaveformPanel::~CWaveformPanel() {
    MachineGuard guard(engine_);
    Machine& m = engine_.machine();
    if (m.pinRecorder == &recorder_) m.pinRecorder = nullptr;
}

void CWaveformPanel::Restart() {
    Machine& m = engine_.machine();
    if (m.board != BoardKind::Evb) return;  // the refresh empties the strip
    AttachPinRecorder(m, &recorder_);
    strip_->model().Begin(m.evb.boardClock, recorder_.InitialLevels(), recorder_.InitialOutputs());
    pending_.Begin(m.evb.boardClock, recorder_.InitialLevels(), recorder_.InitialOutputs());
    strip_->ClearCursor();
    strip_->ModelChanged();
}

void CWaveformPanel::Refresh() {
    Machine& m = engine_.machine();
    WaveformModel& shown = strip_->model();
    const bool evb = m.board == BoardKind::Evb;
    note_->setVisible(!evb);
    if (!evb) {
        if (m.pinRecorder == &recorder_) m.pinRecorder = nullptr;
        if (!shown.empty()) {
            shown.Clear();
            pending_.Clear();
            strip_->ModelChanged();
        }
        return;
    }
    const uint64_t second = ClocksPerSecond(m);
    strip_->SetClocksPerSecond(second);
    shown.SetWindow(second);
    pending_.SetWindow(second);
    strip_->SetShiftRegisterWired(m.evb.spiDevice == SpiDevice::ShiftRegister595);
    if (m.pinRecorder != &recorder_ || shown.empty()) {
        Restart();
        return;
    }
    taken_.clear();
    recorder_.Take(taken_);
    pending_.Add(taken_);
    const uint64_t now = m.evb.boardClock;
    if (now < pending_.present()) {
        // The clock went back: a step back restored an earlier board, or a
        // reset started it again (the recorder stamped what came after on
        // from the old count). What was recorded up to the jump stays; the
        // recorder starts again from here.
        shown.Absorb(pending_);
        AttachPinRecorder(m, &recorder_);
        shown.GoBackTo(now, recorder_.InitialLevels(), recorder_.InitialOutputs());
        pending_.Begin(now, shown.PresentLevels(), shown.PresentOutputs());
    } else {
        pending_.AdvanceTo(now);
        shown.Absorb(pending_);
    }
    strip_->ModelChanged();
}
