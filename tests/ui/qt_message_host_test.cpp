// The desktop's message boxes: each shows exactly the text, caption and icon
// it was asked for, modal over the window that owns it.
#include "ui/qt_message_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class QtMessageHostTest : public QObject {
    Q_OBJECT

private slots:
    void showsExactlyTheTextCaptionAndIcon();
};

void QtMessageHostTest::showsExactlyTheTextCaptionAndIcon() {
    struct Case {
        MessageBoxText box;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {{"No code\non this address", "Error", BoxIcon::Error}, QMessageBox::Critical},
        {{"Virtual CPU\nis already running", "Run:", BoxIcon::Information}, QMessageBox::Information},
    };
    QWidget owner;
    QtMessageHost host(&owner);
    for (const Case& c : cases) {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        // Looks at the box once it is up, then closes it as the user would.
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            parent = box->parentWidget();
            QTest::keyClick(box, Qt::Key_Enter);
        });
        look.start(10);
        host.ShowMessageBox(c.box);
        QCOMPARE(text, QString::fromStdString(c.box.text));
        QCOMPARE(caption, QString::fromStdString(c.box.caption));
        QCOMPARE(icon, c.icon);
        QCOMPARE(parent, &owner);
    }
}

QTEST_MAIN(QtMessageHostTest)
#include "qt_message_host_test.moc"
