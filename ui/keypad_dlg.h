// The board's 4 x 4 keypad, pressed with the mouse. The key held down is the
// one-hot code the program reads at $1100-$1101; every press and every
// release raises the keypad's IRQ request.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>

struct IoState;
class QMouseEvent;
class QPaintEvent;

// The key under a point of the client area. Every point selects a key: the
// 40-pixel grid starts 13 pixels in, and anything beyond it belongs to the
// nearest row or column.
uint16_t KeyFromPoint(int x, int y);

class CKeypadDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kGridOrigin = 13;
    static constexpr int kCellSize = 40;
    static constexpr int kKeySize = 34;

    explicit CKeypadDlg(IoState& io, QWidget* parent = nullptr);

    // Where the key of a row and column is drawn; inside its grid cell.
    static QRect KeyRect(int row, int column);
    bool buttonHeld() const { return buttonHeld_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Qt delivers a held button's events to the window wherever the pointer
    // goes; the keypad only hears what happens over it.
    bool OverWindow(const QMouseEvent& event) const;

    IoState& io_;
    bool buttonHeld_ = false;
};
