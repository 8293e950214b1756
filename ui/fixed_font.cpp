#include "ui/fixed_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace {

QFont FixedFace() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

QFont CourierFont(int points) {
    QFont font = FixedFace();
    font.setPointSize(points);
    return font;
}

QFont ReadableCourierFont(int minimumPoints) {
    QFont font = FixedFace();
    if (font.pointSizeF() < minimumPoints) font.setPointSize(minimumPoints);
    return font;
}

QPoint DialogUnits(const QFont& font, int x, int y) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (letters / 26 + 1) / 2;
    return QPoint(x * baseX / 4, y * metrics.height() / 8);
}
