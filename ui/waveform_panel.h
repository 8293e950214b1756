// The waveform strip fed from the EVB's pins: a pin recorder attached to
// the machine while the board is the EVB, taken from at every refresh of
// the windows, and attached again where the board's clock jumps (a reset,
// a step back, a recalled state), so the strip never joins two timelines.
#pragma once

#include <QWidget>
#include <vector>

#include "board/pin_recorder.h"
#include "ui/waveform_strip.h"

class Engine;
class QLabel;

class CWaveformPanel : public QWidget {
    Q_OBJECT

public:
    explicit CWaveformPanel(Engine& engine, QWidget* parent = nullptr);
    ~CWaveformPanel() override;

    // Both with the machine guard held. Refresh takes what the board
    // recorded since the last; Restart begins afresh at the present, for a
    // state that replaced the machine's (a recall).
    void Refresh();
    void Restart();

    CWaveformStrip* strip() const { return strip_; }
    QLabel* boardNote() const { return note_; }
    QLabel* readout() const { return readout_; }

private:
    // What the recorder hands over when its buffer fills between two
    // refreshes; the worker calls it with the machine held.
    class PendingSink : public PinSink {
    public:
        explicit PendingSink(WaveformModel& pending) : pending_(pending) {}
        void TakeEdges(std::span<const PinEdge> edges) override { pending_.Add(edges); }

    private:
        WaveformModel& pending_;
    };

    Engine& engine_;
    // What the board recorded since the last refresh, touched only with the
    // machine held; the strip's own model only on this thread, so painting
    // needs no lock.
    WaveformModel pending_;
    PendingSink sink_{pending_};
    PinRecorder recorder_{PinRecorder::kDefaultCapacity, &sink_};
    std::vector<PinEdge> taken_;
    QLabel* note_;
    CWaveformStrip* strip_;
    QLabel* readout_;
};
