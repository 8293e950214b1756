// The board's character display: 10 lines of 20 characters that the program
// writes straight into display RAM at $1200. Redrawn only when that RAM has
// changed since the last drawing.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <string>

struct Machine;
class QLabel;
class QPaintEvent;

// The panel as text: each of the 10 lines of 20 characters ends in "\r\n".
// Bytes outside $20-$7E show as spaces. Reads the memory image directly: the
// program itself cannot read its display back.
std::string LcdPanelText(const Machine& m);

// The glass of the display: the panel text drawn in character cells.
class CLcdPanel : public QWidget {
    Q_OBJECT

public:
    explicit CLcdPanel(QWidget* parent = nullptr);
    void SetPanelText(const QString& text);
    const QString& panelText() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize CellSize() const;

    QString text_;
};

class CLcdDlg : public QDialog {
    Q_OBJECT

public:
    explicit CLcdDlg(Machine& m, QWidget* parent = nullptr);

    // Called with the machine guard held. Does nothing unless the display
    // RAM was written since the last drawing.
    void RenderLcd();

    // The buzzer indicator, lit while the buzzer sounds.
    void ShowBuzzer(bool sounding);

    CLcdPanel* panel() const { return panel_; }
    QLabel* buzzerIndicator() const { return buzzer_; }

private:
    Machine& m_;
    CLcdPanel* panel_;
    QLabel* buzzer_;
};
