#include "ui/sci_dlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/fixed_font.h"

namespace {

constexpr int kTerminalColumns = 60;
constexpr int kTerminalLines = 16;
constexpr int kFontPoints = 10;
constexpr char16_t kStandIn = 0x0192;  // what 0x83 is in Windows-1252

void AddByteText(QString& text, uint8_t byte) {
    // CR LF is the line break programs send: the LF breaks the line, and the
    // CR, which would only move the caret back, shows nothing.
    if (byte == '\r') return;
    if (byte == '\n') {
        text += QLatin1Char('\n');
    } else if (byte >= 0x20 && byte <= 0x7E) {
        text += QLatin1Char(char(byte));
    } else if (byte != kSciBell) {
        text += QChar(kStandIn);
    }
}

}  // namespace

QString SciByteText(uint8_t byte) {
    QString text;
    AddByteText(text, byte);
    return text;
}

std::string SciTypedBytes(const QString& text, bool pasted) {
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (pasted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (pasted && c == '\n') {
            bytes += '\r';
        } else if (c > 0xFF) {
            bytes += '?';
        } else if (c != 0) {
            bytes += char(c);
        }
    }
    return bytes;
}

CSciEdit::CSciEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(CourierFont(kFontPoints));
    // A terminal scrolls sideways rather than folding long lines.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setTabChangesFocus(false);
}

void CSciEdit::SciAppendChar(uint8_t byte) { AppendText(SciByteText(byte)); }

void CSciEdit::SciAppendBytes(const uint8_t* bytes, size_t count) {
    QString text;
    text.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) AddByteText(text, bytes[i]);
    AppendText(text);
}

void CSciEdit::AppendText(const QString& text) {
    // The document counts one separator more than it shows.
    const qsizetype room = kTextLimit - (document()->characterCount() - 1);
    if (text.isEmpty() || room <= 0) return;
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    insertPlainText(text.size() > room ? text.left(room) : text);
    ensureCursorVisible();
}

void CSciEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) {
        // Keys that type nothing move the caret and scroll, as in any text field.
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    TypeBytes(SciTypedBytes(typed, false), false);
    if (localEcho_) {
        QPlainTextEdit::keyPressEvent(event);
    } else {
        event->accept();
    }
}

namespace {

// The files a paste or a drop brings, when it brings local files only.
QStringList LocalFiles(const QMimeData* source) {
    QStringList files;
    if (!source || !source->hasUrls()) return files;
    for (const QUrl& url : source->urls()) {
        if (!url.isLocalFile()) return {};
        files.push_back(url.toLocalFile());
    }
    return files;
}

}  // namespace

bool CSciEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !LocalFiles(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void CSciEdit::insertFromMimeData(const QMimeData* source) {
    if (const QStringList files = LocalFiles(source); !files.isEmpty()) {
        // A file's bytes, not its name, and nothing echoed: they may be anything.
        if (fileTypist_) {
            for (const QString& file : files) fileTypist_(file);
        }
        return;
    }
    if (!source || !source->hasText()) return;
    TypeBytes(SciTypedBytes(source->text(), true), true);
    // With echo on, a paste shows as the same keys typed would.
    if (localEcho_) QPlainTextEdit::insertFromMimeData(source);
}

void CSciEdit::TypeBytes(const std::string& bytes, bool pasted) {
    if (typist_ && !bytes.empty()) typist_(bytes, pasted);
}

CSciDlg::CSciDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kSciTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    edit_ = new CSciEdit;
    localEcho_ = new QCheckBox(QStringLiteral("Local Echo"));
    // The label stands to the left of its box.
    localEcho_->setLayoutDirection(Qt::RightToLeft);
    localEcho_->setFocusPolicy(Qt::NoFocus);
    clear_ = new QPushButton(QStringLiteral("Clear Screen"));
    clear_->setAutoDefault(false);
    clear_->setFocusPolicy(Qt::NoFocus);

    connect(localEcho_, &QCheckBox::clicked, this, [this] {
        localEchoOn_ = !localEchoOn_;
        edit_->SetLocalEcho(localEchoOn_);
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // The text goes, and the port drops what was pasted and still waits;
        // a key typed and not yet read stays for the program.
        edit_->clear();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(localEcho_);
    buttons->addStretch(1);
    buttons->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(edit_, 1);
    layout->addLayout(buttons);

    const QFontMetrics metrics(edit_->font());
    resize(metrics.horizontalAdvance(QString(kTerminalColumns, QLatin1Char('M'))) + 40,
           metrics.lineSpacing() * kTerminalLines + clear_->sizeHint().height() + 40);
    edit_->setFocus();
}
