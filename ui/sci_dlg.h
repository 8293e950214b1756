// The SCI terminal: what the program transmits appears as text, and what the
// user types becomes the byte the program receives next.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The terminal's window title; bytes pasted and not yet read follow it.
inline const QString kSciTitle = QStringLiteral("SCI Console");

class QCheckBox;
class QKeyEvent;
class QMimeData;
class QPushButton;

// The text one transmitted byte adds to the terminal: a line break for LF,
// printable ASCII as itself, and the stand-in character U+0192 (0x83 in the
// Windows-1252 code page) for every other byte. BEL gives no text: it beeps.
QString SciByteText(uint8_t byte);

inline constexpr uint8_t kSciBell = 7;

// The bytes typed text gives the program: each character its Latin-1 byte,
// '?' for one beyond Latin-1, nothing for NUL (no key types it). Pasted
// (pasted) text has its line ends typed as the Enter key types them: CR.
std::string SciTypedBytes(const QString& text, bool pasted);

// The text area. What the user types or pastes goes to the typist, which
// queues it for the program and is told which of the two it was. A file
// pasted or dropped (from a file manager) goes to the file typist by name:
// its bytes are the program's input as they stand.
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
    void SetTypist(std::function<void(std::string_view, bool)> typist) { typist_ = std::move(typist); }
    void SetFileTypist(std::function<void(const QString&)> typist) { fileTypist_ = std::move(typist); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Paste from the keys, the context menu, the middle button or a drop.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void AppendText(const QString& text);
    void TypeBytes(const std::string& bytes, bool pasted);

    bool localEcho_ = false;
    std::function<void(std::string_view, bool)> typist_;
    std::function<void(const QString&)> fileTypist_;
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
