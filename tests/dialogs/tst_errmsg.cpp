// The error dialog answers with what the operator chose, once, when it closes.
#include "TestSeams.h"
#include "dialogs/UntErrMsg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

// Each row closes the dialog that ShowErrorDialog leaves open in a different way, then checks that
// exactly one answer came, what text was shown, and that nothing went to reportError.
class TestErrMsg : public QObject
{
    Q_OBJECT

    // Opens the dialog with text, does what `act` does with it once it shows, and returns the
    // answer (nothing when none came).
    std::optional<ErrorChoice> Answer(const QString& text, const std::function<void(TfrmErrMsg&)>& act,
                                      QString* shown = nullptr)
    {
        // The answers are collected in a list so that a second callback raises the count to two,
        // and Answer then returns nothing instead of the first choice.
        QList<ErrorChoice> answers;
        ShowErrorDialog(text, nullptr, [&](ErrorChoice choice) { answers << choice; });
        // Opened, not waited for: the call is back before anyone answered.
        auto* dialog = qobject_cast<TfrmErrMsg*>(QApplication::activeModalWidget());
        if (!dialog || !answers.isEmpty())
            return std::nullopt;
        if (shown)
            *shown = dialog->edtMsg->toPlainText();
        // The QPointer turns null once the dialog is deleted, so the wait below ends only after
        // the answer has come and the dialog is gone.
        const QPointer<TfrmErrMsg> alive(dialog);
        act(*dialog);
        if (!QTest::qWaitFor([&] { return !answers.isEmpty() && !alive; }, 60000))
            return std::nullopt;
        // Once only.
        QTest::qWait(0);
        return answers.size() == 1 ? std::optional<ErrorChoice>(answers.first()) : std::nullopt;
    }

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("choice");
        QTest::newRow("确定") << "ok" << int(ErrorChoice::Ok);
        QTest::newRow("忽略") << "ignore" << int(ErrorChoice::Ignore);
        QTest::newRow("close box") << "close" << int(ErrorChoice::Closed);
        // Escape and Return must leave the dialog open with no answer; only the click on 忽略 that
        // follows answers.
        QTest::newRow("Esc and Enter do nothing, then 忽略") << "keys" << int(ErrorChoice::Ignore);
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(int, choice);
        TestSeams recorded;
        const QString text = QStringLiteral("命令: scott@ORCL @/app/Temp/Import_a.sql \r\nORA-00942: x\r\n");
        QString shown;
        const std::optional<ErrorChoice> answer = Answer(
            text,
            [&](TfrmErrMsg& d) {
                if (how == "ok")
                    QTest::mouseClick(d.btnExecute, Qt::LeftButton);
                else if (how == "ignore")
                    QTest::mouseClick(d.btnIgnore, Qt::LeftButton);
                else if (how == "close")
                    d.close();
                else {
                    QTest::keyClick(&d, Qt::Key_Escape);
                    QTest::keyClick(&d, Qt::Key_Return);
                    QVERIFY(d.isVisible());
                    QTest::mouseClick(d.btnIgnore, Qt::LeftButton);
                }
            },
            &shown);
        QVERIFY(answer.has_value());
        QCOMPARE(int(*answer), choice);
        // The dialog shows the text with each "\r\n" turned into "\n".
        QCOMPARE(shown, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // A fresh dialog for the next error.
        QVERIFY(frmErrMsg == nullptr);
        QVERIFY(recorded.errors.isEmpty());
    }
};

QTEST_MAIN(TestErrMsg)
#include "tst_errmsg.moc"
