// The board's buzzer on the desktop: a short tone through the default audio
// output, and a state the LCD panel shows while the buzzer sounds. Without
// an audio device (a headless machine, a test) only the state changes.
#pragma once

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QAudioSink;

class Buzzer : public QObject {
    Q_OBJECT

public:
    // As long as the program's pause for one bell.
    static constexpr int kSoundingMs = 200;
    static constexpr int kToneMs = 120;
    static constexpr int kToneHz = 2000;

    explicit Buzzer(QObject* parent = nullptr);
    ~Buzzer() override;

    // Starts the tone again from its beginning; a buzzer written to again
    // while it sounds simply sounds longer.
    void Sound();
    bool sounding() const { return off_.isActive(); }

signals:
    void SoundingChanged(bool on);

private:
    // The audio output is looked for at the first sound, not at start-up:
    // a program that never buzzes never talks to the sound server.
    void OpenOutput();

    QTimer off_;
    bool opened_ = false;
    std::unique_ptr<QAudioSink> sink_;
    QByteArray tone_;
    QBuffer playing_;
};
