#include "ui/screenshot_grab.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

void GrabWindowsAndExit(const QWidget& main, const std::vector<const QWidget*>& others, int margin,
                        const QString& output) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect covered = main.frameGeometry();
    for (const QWidget* window : others) {
        if (window != nullptr && window->isVisible()) covered |= window->frameGeometry();
    }
    covered = covered.adjusted(0, 0, margin, margin) & screen->geometry();
    const QPixmap shot = screen->grabWindow(0, covered.x(), covered.y(), covered.width(), covered.height());
    QApplication::exit(shot.save(output, "PNG") ? 0 : 1);
}
