// The trace window: lines appended at the end, the trim that keeps the text
// short, Clear, and closing as the switch that ends trace mode.
#include "ui/trace_dlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "run/engine.h"
#include "run/s19_loader.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::QueuedHost;

struct Fixture {
    Machine machine;
    QueuedHost host;
    SyncEvent sync;
    Engine engine{machine, host, sync};
    CTraceDlg dlg{engine.control()};

    Fixture() { host.window = &dlg; }
    ~Fixture() { engine.Shutdown(); }
};

// What the view shows of the text: its line ends as paragraph breaks.
QString Shown(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

const std::string kLine = "e000\tldaa\t#41\r\n";

}  // namespace

class TraceDlgTest : public QObject {
    Q_OBJECT

private slots:
    void appendsAtTheEndAndScrollsThere() {
        Fixture f;
        QCOMPARE(f.dlg.windowTitle(), QStringLiteral("HC11 Tracer"));
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        std::string expected;
        for (int i = 0; i < 200; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "%04x\tnop\t\r\n", 0xe000 + i);
            f.dlg.AppendTraceText(line);
            expected += line;
        }
        QCOMPARE(f.dlg.traceText().text(), expected);
        // The view follows by itself, within its update interval.
        QTRY_COMPARE_WITH_TIMEOUT(f.dlg.textView()->toPlainText(), Shown(expected), 5 * CTraceDlg::kViewUpdateMs);
        const QScrollBar* bar = f.dlg.textView()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(f.dlg.textView()->isReadOnly());
    }

    // The append that reaches 8192 characters drops the first 4097, cut
    // wherever it falls; the next append goes on at the end.
    void trimsOnceTheTextReachesTheLimit() {
        Fixture f;
        std::string before;
        while (before.size() + kLine.size() < TraceText::kTrimThreshold) {
            f.dlg.AppendTraceText(kLine);
            before += kLine;
        }
        QCOMPARE(f.dlg.traceText().text(), before);
        f.dlg.AppendTraceText(kLine);
        const std::string trimmed = (before + kLine).substr(4097);
        QCOMPARE(f.dlg.traceText().text(), trimmed);
        f.dlg.UpdateView();
        QCOMPARE(f.dlg.textView()->toPlainText(), Shown(trimmed));
        f.dlg.AppendTraceText("e002\tstop\t\r\n");
        QCOMPARE(f.dlg.traceText().text(), trimmed + "e002\tstop\t\r\n");
        f.dlg.UpdateView();
        QCOMPARE(f.dlg.textView()->toPlainText(), Shown(trimmed + "e002\tstop\t\r\n"));
    }

    void clearEmptiesTheTextAndKeepsTraceMode() {
        Fixture f;
        f.engine.control().traceOn = true;
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        f.dlg.AppendTraceText(kLine);
        QCOMPARE(f.dlg.clearButton()->text(), QStringLiteral("Clear"));
        QTest::mouseClick(f.dlg.clearButton(), Qt::LeftButton);
        QCOMPARE(f.dlg.traceText().text(), std::string());
        f.dlg.UpdateView();
        QCOMPARE(f.dlg.textView()->toPlainText(), QString());
        QVERIFY(f.engine.control().traceOn);
        f.dlg.AppendTraceText("e002\tstop\t\r\n");
        f.dlg.UpdateView();
        QCOMPARE(f.dlg.textView()->toPlainText(), QStringLiteral("e002\tstop\t\n"));
    }

    void closingEndsTraceModeAndKeepsTheText_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }

    void closingEndsTraceModeAndKeepsTheText() {
        QFETCH(bool, escape);
        Fixture f;
        f.engine.control().traceOn = true;
        f.dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dlg));
        f.dlg.AppendTraceText(kLine);
        if (escape) {
            QTest::keyClick(f.dlg.textView(), Qt::Key_Escape);
        } else {
            f.dlg.close();
        }
        QVERIFY(!f.dlg.isVisible());
        QVERIFY(!f.engine.control().traceOn);
        // Single steps go on writing into the hidden window.
        f.dlg.AppendTraceText("e002\tstop\t\r\n");
        f.dlg.show();
        f.dlg.UpdateView();
        QCOMPARE(f.dlg.textView()->toPlainText(), Shown(kLine + "e002\tstop\t\r\n"));
    }

    void tellsWhetherItIsMaximized() {
        Fixture f;
        f.dlg.show();
        QVERIFY(!f.dlg.IsMaximizedWindow());
        f.dlg.showMaximized();
        QVERIFY(f.dlg.IsMaximizedWindow());
    }

    // A traced run writes each line through the window in execution order,
    // and closing the window ends it without a report.
    void closingEndsATracedRun() {
        Fixture f;
        {
            MachineGuard guard(f.engine);
            PowerOn(f.machine, MemoryConfig{});
            QVERIFY(LoadS19File(f.machine, f.host, ZENTREL_TEST_PROGRAM_DIR "/spin.s19"));
            ResetMachine(f.machine);
        }
        f.engine.control().traceOn = true;
        f.dlg.show();
        f.engine.Run();
        QTRY_VERIFY(f.dlg.traceText().text().size() > 1000);
        f.dlg.close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.engine.IsRunning(), 20000);
        QVERIFY(f.host.boxes.empty());

        // spin: lds at $8000, then inx at $8003 and bra at $8004 for ever.
        const QStringList lines = Shown(f.dlg.traceText().text()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 10);
        const int first = lines[1].startsWith(QStringLiteral("8003")) ? 1 : 2;
        for (int i = first; i < lines.size(); ++i) {
            QCOMPARE(lines[i],
                     (i - first) % 2 == 0 ? QStringLiteral("8003\tinx\t") : QStringLiteral("8004\tbra\t8003"));
        }
    }
};

QTEST_MAIN(TraceDlgTest)
#include "trace_dlg_test.moc"
