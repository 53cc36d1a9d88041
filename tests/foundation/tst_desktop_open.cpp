// What the window program's own seams do when no test stands in for them: a file handed to the
// desktop, and the message boxes.
#include "TestFiles.h"
#include "TestSeams.h"
#include "app/DefaultSeams.h"
#include "app/DesktopOpen.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

class TestDesktopOpen : public QObject
{
    Q_OBJECT
private slots:
    void openerSaysWhetherAProgramTookTheFile_data()
    {
        QTest::addColumn<bool>("withOpener");
        QTest::addColumn<int>("openerExit"); // -1: it runs the program itself and waits for it
        QTest::addColumn<bool>("opened");
        QTest::newRow("a program took it") << true << 0 << true;
        // xdg-open's statuses: 3 no program for the file, 4 the program failed, 2 no such file.
        QTest::newRow("no program for the file") << true << 3 << false;
        QTest::newRow("the program failed") << true << 4 << false;
        QTest::newRow("file not found") << true << 2 << false;
        QTest::newRow("the opener runs the program itself") << true << -1 << true;
        QTest::newRow("no desktop opener at all") << false << 0 << false;
    }
    void openerSaysWhetherAProgramTookTheFile()
    {
        QFETCH(bool, withOpener);
        QFETCH(int, openerExit);
        QFETCH(bool, opened);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        const QString file = dir.path() + "/my script.sql";
        QVERIFY(!WriteTestFile(file, "select 1 from dual;\n").isEmpty());
        if (withOpener) {
            // The stand-in for a program in the foreground runs until the test closes it.
            const QByteArray end = openerExit >= 0
                                       ? "exit " + QByteArray::number(openerExit)
                                       : "while [ ! -e \"$0.closed\" ] && [ -e \"$0\" ]; do sleep 0.05; done";
            const QByteArray opener =
                "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + end + "\n";
            QVERIFY(!WriteTestFile(bin + "/xdg-open", opener, true).isEmpty());
        }
        // Only the fixture's programs are found: no opener of this machine runs.
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        qputenv("PATH", QFile::encodeName(bin));

        // The verdict waits long for an opener that ends, and not at all for one that does not.
        const bool foreground = openerExit < 0;
        std::optional<bool> answer;
        OpenWithDesktop(
            file, [&](bool took) { answer = took; }, foreground ? 0 : 120000);
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 150000));
        QCOMPARE(*answer, opened);
        if (withOpener) {
            QFile args(bin + "/xdg-open.args");
            QTRY_VERIFY_WITH_TIMEOUT(args.exists(), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(args.size(), qint64(file.toUtf8().size() + 1), 60000);
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(args.readAll()), file + "\n"); // one argument, whole
        }
        // The opener left running goes once the program is closed.
        QVERIFY(!WriteTestFile(bin + "/xdg-open.closed", "").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
    }

    void messagesCanBeSelected_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << 0;
        QTest::newRow("question") << 1;
        QTest::newRow("error") << 2;
    }
    void messagesCanBeSelected()
    {
        QFETCH(int, kind);
        TestSeams saved; // puts the test's seams back afterwards
        InstallDefaultSeams();
        // Whatever the style offers of itself: this one makes a message box's text only clickable.
        const QString style = QApplication::style()->name();
        const auto restore = qScopeGuard([&] { QApplication::setStyle(style); });
        QVERIFY(QApplication::setStyle(QStringLiteral("Windows")));
        QStringList texts;
        QList<bool> selectable;
        QTimer closer;
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            selectable << bool(box->textInteractionFlags() & Qt::TextSelectableByMouse);
            box->done(QMessageBox::No);
        });
        closer.start();
        const QString text =
            QStringLiteral("无法打开脚本：本机没有可以打开此文件的程序。\r\n请手动打开：\r\n/s/a.sql");
        if (kind == 0)
            seams().showMessage(text);
        else if (kind == 1)
            seams().askYesNo(text, [](bool) {});
        else
            seams().reportError(text);
        // The box is shown without waiting for it; the timer closes it from the event loop.
        QVERIFY(QTest::qWaitFor([&] { return !texts.isEmpty(); }, 60000));
        closer.stop();
        QCOMPARE(texts, QStringList{text});
        QCOMPARE(selectable, QList<bool>{true});
    }
};

QTEST_MAIN(TestDesktopOpen)
#include "tst_desktop_open.moc"
