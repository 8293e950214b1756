// Colours M68HC11 assembly: labels in the first column, the mnemonic or
// directive after them, numbers in any of the assembler's bases, strings,
// and comments after ';' or a line that begins with '*'. The GNU dialect
// names its directives with a '.'; the Motorola dialect names them bare
// (ORG, FCB) and takes whatever follows the operand field as a comment.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class AsmHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    enum Kind { kLabel, kMnemonic, kDirective, kNumber, kString, kComment, kKindCount };
    enum class Dialect { Gnu, Motorola };

    explicit AsmHighlighter(QTextDocument* document, Dialect dialect = Dialect::Gnu);
    const QTextCharFormat& format(Kind kind) const { return formats_[kind]; }
    Dialect dialect() const { return dialect_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    // Where the Motorola dialect's comment after the operand field begins,
    // from the end of the operation word; -1 when there is none.
    qsizetype OperandFieldEnd(const QString& text, const QString& operation, qsizetype from, qsizetype end) const;

    Dialect dialect_;
    QTextCharFormat formats_[kKindCount];
};
