// The standard buttons of message boxes read in Chinese like the rest of the interface.
#include "app/Translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void standardButtonsReadInChinese()
    {
        QVERIFY2(InstallQtTranslations(*QCoreApplication::instance()),
                 "Qt's Simplified Chinese translations are missing (package qt6-translations-l10n)");
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tolmarsh"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
        // Qt's Chinese captions carry the accelerator after the word: "是(&Y)".
        QVERIFY2(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")),
                 qPrintable(box.button(QMessageBox::Ok)->text()));
        QVERIFY2(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")),
                 qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY2(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")),
                 qPrintable(box.button(QMessageBox::No)->text()));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
