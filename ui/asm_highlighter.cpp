#include "ui/asm_highlighter.h"

#include <QRegularExpression>

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '.' || c == '$'; }

// Where the comment begins: the first ';' outside a string or a character
// constant ('c), or the whole line after a '*' in its first column.
qsizetype CommentStart(const QString& text) {
    if (text.startsWith('*')) return 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\'') {
            ++i;  // the character itself, whatever it is
        } else if (c == ';') {
            return i;
        }
    }
    return -1;
}

}  // namespace

AsmHighlighter::AsmHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    formats_[kLabel].setForeground(QColor(0x80, 0x00, 0x80));
    formats_[kLabel].setFontWeight(QFont::Bold);
    formats_[kMnemonic].setForeground(QColor(0x00, 0x00, 0xc0));
    formats_[kMnemonic].setFontWeight(QFont::Bold);
    formats_[kDirective].setForeground(QColor(0x00, 0x70, 0x70));
    formats_[kNumber].setForeground(QColor(0xa0, 0x50, 0x00));
    formats_[kString].setForeground(QColor(0x00, 0x80, 0x00));
    formats_[kComment].setForeground(QColor(0x70, 0x70, 0x70));
    formats_[kComment].setFontItalic(true);
}

void AsmHighlighter::highlightBlock(const QString& text) {
    const qsizetype comment = CommentStart(text);
    const qsizetype end = comment < 0 ? text.size() : comment;
    if (comment >= 0) setFormat(int(comment), int(text.size() - comment), formats_[kComment]);

    qsizetype i = 0;
    // A label starts in the first column; the colon is optional.
    if (end > 0 && IsNameChar(text[0]) && !text[0].isDigit()) {
        while (i < end && IsNameChar(text[i])) ++i;
        if (i < end && text[i] == ':') ++i;
        setFormat(0, int(i), formats_[kLabel]);
    }
    while (i < end && text[i].isSpace()) ++i;
    const qsizetype word = i;
    while (i < end && IsNameChar(text[i])) ++i;
    if (i > word) {
        setFormat(int(word), int(i - word), text[word] == '.' ? formats_[kDirective] : formats_[kMnemonic]);
    }

    // The operands: strings, character constants and numbers.
    static const QRegularExpression operand(
        R"("(?:[^"\\]|\\.)*"?|'.|(?<![\w.$])(?:0[xX][0-9a-fA-F]+|\$[0-9a-fA-F]+|%[01]+|[0-9][0-9a-fA-F]*[hH]?)(?![\w.$]))");
    const QString operands = text.left(end);
    for (auto match = operand.globalMatch(operands, i); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const bool quoted = m.captured(0).startsWith('"') || m.captured(0).startsWith('\'');
        setFormat(int(m.capturedStart()), int(m.capturedLength()), quoted ? formats_[kString] : formats_[kNumber]);
    }
}
