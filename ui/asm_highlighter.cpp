#include "ui/asm_highlighter.h"

#include <QRegularExpression>
#include <QStringList>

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

// The Motorola assembler's directives.
bool IsMotorolaDirective(const QString& word) {
    static const QStringList directives = {"ORG", "EQU",  "SET", "FCB",  "FDB", "FCC", "RMB", "BSZ",
                                           "ZMB", "FILL", "OPT", "PAGE", "TTL", "NAM", "END", "INCLUDE"};
    return directives.contains(word, Qt::CaseInsensitive);
}

// The operations that take no operand: all the rest of their line is comment.
bool TakesNoOperand(const QString& word) {
    static const QStringList inherent = {
        "ABA",  "ABX",  "ABY",  "ASLA", "ASLB", "ASLD", "ASRA", "ASRB", "CBA",  "CLC",  "CLI",  "CLRA", "CLRB",
        "CLV",  "COMA", "COMB", "DAA",  "DECA", "DECB", "DES",  "DEX",  "DEY",  "FDIV", "IDIV", "INCA", "INCB",
        "INS",  "INX",  "INY",  "LSLA", "LSLB", "LSLD", "LSRA", "LSRB", "LSRD", "MUL",  "NEGA", "NEGB", "NOP",
        "PSHA", "PSHB", "PSHX", "PSHY", "PULA", "PULB", "PULX", "PULY", "ROLA", "ROLB", "RORA", "RORB", "RTI",
        "RTS",  "SBA",  "SEC",  "SEI",  "SEV",  "STOP", "SWI",  "TAB",  "TAP",  "TBA",  "TEST", "TPA",  "TSTA",
        "TSTB", "TSX",  "TSY",  "TXS",  "TYS",  "WAI",  "XGDX", "XGDY", "PAGE"};
    return inherent.contains(word, Qt::CaseInsensitive);
}

}  // namespace

AsmHighlighter::AsmHighlighter(QTextDocument* document, Dialect dialect)
    : QSyntaxHighlighter(document), dialect_(dialect) {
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

qsizetype AsmHighlighter::OperandFieldEnd(const QString& text, const QString& operation, qsizetype from,
                                          qsizetype end) const {
    if (operation.isEmpty()) return -1;
    qsizetype i = from;
    while (i < end && text[i].isSpace()) ++i;
    if (i >= end) return -1;
    if (TakesNoOperand(operation)) return i;
    // FCC's text runs to its closing delimiter, blanks and all.
    const bool fcc = operation.compare("FCC", Qt::CaseInsensitive) == 0;
    const qsizetype operand = i;
    while (i < end && !text[i].isSpace()) {
        const QChar c = text[i];
        const bool delimiter = fcc && i == operand && !c.isLetterOrNumber() && c != '$' && c != '%' && c != '@';
        if (c == '"' || (c == '\'' && fcc) || delimiter) {
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 || close >= end ? end : close + 1;
        } else if (c == '\'') {
            i += 2;  // a character constant, blank or not
        } else {
            ++i;
        }
    }
    while (i < end && text[i].isSpace()) ++i;
    return i < end ? i : -1;
}

void AsmHighlighter::highlightBlock(const QString& text) {
    qsizetype comment = CommentStart(text);
    qsizetype end = comment < 0 ? text.size() : comment;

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
        const QString operation = text.mid(word, i - word);
        const bool directive = dialect_ == Dialect::Motorola ? IsMotorolaDirective(operation) : text[word] == '.';
        setFormat(int(word), int(i - word), directive ? formats_[kDirective] : formats_[kMnemonic]);
        if (dialect_ == Dialect::Motorola) {
            if (const qsizetype after = OperandFieldEnd(text, operation, i, end); after >= 0) {
                comment = after;
                end = after;
            }
        }
    }
    if (comment >= 0) setFormat(int(comment), int(text.size() - comment), formats_[kComment]);

    // The operands: strings, character constants and numbers.
    static const QRegularExpression operand(
        R"("(?:[^"\\]|\\.)*"?|'.|(?<![\w.$])(?:0[xX][0-9a-fA-F]+|\$[0-9a-fA-F]+|%[01]+|@[0-7]+|[0-9][0-9a-fA-F]*[hH]?)(?![\w.$]))");
    const QString operands = text.left(end);
    for (auto match = operand.globalMatch(operands, i); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const bool quoted = m.captured(0).startsWith('"') || m.captured(0).startsWith('\'');
        setFormat(int(m.capturedStart()), int(m.capturedLength()), quoted ? formats_[kString] : formats_[kNumber]);
    }
}
