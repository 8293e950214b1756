// The SCI terminal: what the program transmits appears as text, and what the
// user types becomes the byte the program receives next.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <atomic>
#include <cstdint>

class QCheckBox;
class QKeyEvent;
class QPushButton;

// The text one transmitted byte adds to the terminal: a line break for LF,
// printable ASCII as itself, and the stand-in character U+0192 (0x83 in the
// Windows-1252 code page) for every other byte. BEL gives no text: it beeps.
QString SciByteText(uint8_t byte);

inline constexpr uint8_t kSciBell = 7;

// The text area. It holds the one-byte typed slot: there is no queue, and a
// key typed before the program read the last one replaces it.
class CSciEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    // The most the text area holds; past it, appending has no effect until
    // Clear Screen empties it.
    static constexpr int kTextLimit = 1'000'000;

    explicit CSciEdit(QWidget* parent = nullptr);

    // Appends the text for one byte at the very end and scrolls it into view.
    void SciAppendChar(uint8_t byte);
    // Appends many bytes at once, each as SciAppendChar would.
    void SciAppendBytes(const uint8_t* bytes, size_t count);

    void SetLocalEcho(bool on) { localEcho_ = on; }

    // The slot: written here on the user-interface thread, read and emptied
    // by whichever thread executes the program; 0 means empty.
    std::atomic<uint8_t>& typedSlot() { return typed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AppendText(const QString& text);

    bool localEcho_ = false;
    std::atomic<uint8_t> typed_{0};
};

class CSciDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSciDlg(QWidget* parent = nullptr);

    CSciEdit* edit() const { return edit_; }
    QCheckBox* localEchoBox() const { return localEcho_; }
    QPushButton* clearButton() const { return clear_; }
    bool localEcho() const { return localEchoOn_; }

    void SciAppendChar(uint8_t byte) { edit_->SciAppendChar(byte); }

public slots:
    // Enter belongs to the terminal, never to the dialog.
    void accept() override {}

private:
    CSciEdit* edit_;
    QCheckBox* localEcho_;
    QPushButton* clear_;
    bool localEchoOn_ = false;
};
