// The Clear dialog of the Breakpoints and Watchpoints menus: lists every
// address that carries the one attribute bit and takes it off entry by entry.
#pragma once

#include <QDialog>
#include <cstdint>

class Engine;
class QListWidget;
class QPushButton;

class CPointListDlg : public QDialog {
    Q_OBJECT

public:
    // mask is ATTR_BREAK or ATTR_WATCH.
    CPointListDlg(Engine& engine, uint8_t mask, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* clearButton() const { return clear_; }

private:
    void OnClear();

    Engine& engine_;
    uint8_t mask_;
    QListWidget* list_;
    QPushButton* clear_;
};
