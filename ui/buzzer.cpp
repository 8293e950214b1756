#include "ui/buzzer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int kSampleRate = 22050;
constexpr double kVolume = 0.3;
// Faded in and out over this long, so the tone starts and ends without a click.
constexpr int kFadeMs = 5;

QByteArray MakeTone() {
    constexpr int samples = kSampleRate * Buzzer::kToneMs / 1000;
    constexpr int fade = kSampleRate * kFadeMs / 1000;
    QByteArray bytes(samples * int(sizeof(int16_t)), Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(bytes.data());
    for (int i = 0; i < samples; ++i) {
        const double envelope = std::min({1.0, double(i) / fade, double(samples - 1 - i) / fade});
        const double wave = std::sin(2 * std::numbers::pi * Buzzer::kToneHz * i / kSampleRate);
        out[i] = int16_t(std::lround(wave * envelope * kVolume * INT16_MAX));
    }
    return bytes;
}

}  // namespace

Buzzer::Buzzer(QObject* parent) : QObject(parent) {
    off_.setSingleShot(true);
    off_.setInterval(kSoundingMs);
    connect(&off_, &QTimer::timeout, this, [this] { emit SoundingChanged(false); });
}

Buzzer::~Buzzer() {
    if (sink_) sink_->stop();
}

void Buzzer::OpenOutput() {
    opened_ = true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return;
    sink_ = std::make_unique<QAudioSink>(device, format);
    tone_ = MakeTone();
}

void Buzzer::Sound() {
    const bool was = sounding();
    off_.start();
    if (!was) emit SoundingChanged(true);
    if (!opened_) OpenOutput();
    if (!sink_) return;
    sink_->stop();
    playing_.close();
    playing_.setData(tone_);
    playing_.open(QIODevice::ReadOnly);
    sink_->start(&playing_);
}
