// Colours M68HC11 assembly as the GNU assembler reads it: labels in the
// first column, the mnemonic or directive after them, numbers in any of
// the assembler's bases, strings, and comments after ';' or a line that
// begins with '*'.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class AsmHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    enum Kind { kLabel, kMnemonic, kDirective, kNumber, kString, kComment, kKindCount };

    explicit AsmHighlighter(QTextDocument* document);
    const QTextCharFormat& format(Kind kind) const { return formats_[kind]; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat formats_[kKindCount];
};
