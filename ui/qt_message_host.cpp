#include "ui/qt_message_host.h"

#include <QMessageBox>

void QtMessageHost::ShowMessageBox(const MessageBoxText& box) {
    const QMessageBox::Icon icon = box.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox message(icon, QString::fromStdString(box.caption), QString::fromStdString(box.text), QMessageBox::Ok,
                        owner_.data());
    message.exec();
}
