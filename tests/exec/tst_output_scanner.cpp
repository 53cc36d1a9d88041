// What the runner reads from a client's output, fed read by read: the composed error text, the
// marker split between two reads, and the early stop.
#include "exec/ErrorComposer.h"
#include "exec/OutputScanner.h"

#include <QTest>

namespace {

const QString kTrailer = QStringLiteral("请检查命令或者脚本\r\n");

// The text composed from one read alone, as it has always been.
QString FromOneRead(const QString& arguments, const QByteArray& read)
{
    const QString chunk = ChunkText(read, SystemCodec("UTF-8"));
    return ComposeErrorMessage(arguments, chunk, MarkerPosition(chunk));
}

QString Scan(const QList<QByteArray>& reads, const QByteArray& charset = "UTF-8",
             const QString& arguments = "x")
{
    OutputScanner scanner(arguments, SystemCodec(charset));
    for (const QByteArray& read : reads)
        scanner.Feed(read);
    return scanner.Message();
}

} // namespace

class TestOutputScanner : public QObject
{
    Q_OBJECT

private slots:
    void splitMarkers_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QString>("message");

        QTest::newRow("ORA- after its first two letters")
            << QList<QByteArray>{"OR", "A-01555: snapshot too old\n"}
            << QString("命令: x\r\n\r\n\r\nORA-01555: snapshot too old\r\r\n" + kTrailer);
        QTest::newRow("SP2- after three letters")
            << QList<QByteArray>{"SP2", "-0310: unable to open file\n"}
            << QString("命令: x\r\n\r\n\r\nSP2-0310: unable to open file\r\r\n" + kTrailer);
        QTest::newRow("over three reads") << QList<QByteArray>{"P", "L", "S-00103: x\n"}
                                          << QString("命令: x\r\n\r\n\r\nPLS-00103: x\r\r\n" + kTrailer);
        // The lines above the marker's line come from the joined reads, as from one.
        QTest::newRow("lines above in the earlier read")
            << QList<QByteArray>{"first\nsecond\nthird*\nfourth:\nOR", "A-7: sample\ntail\n"}
            << QStringLiteral("命令: x\r\nt\r\nsecond\r\n*\r\nfourth\r\nORA-7: sample\r\ntail\r\r\n") +
                   kTrailer;
        QTest::newRow("the line's start in the earlier read")
            << QList<QByteArray>{"done\nERROR at line 1: OR", "A-00942: missing\n"}
            << QString("命令: x\r\n\r\ne\r\nERROR at line \r\nORA-00942: missing\r\r\n" + kTrailer);
        QTest::newRow("a compile warning cut in the middle")
            << QList<QByteArray>{"Warning: Procedure created with compil", "ation errors.\n"}
            << QString("命令: x\r\n\r\n\r\nWarning: Procedure created with compilation errors.\r\r\n" +
                       kTrailer);
    }
    void splitMarkers()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QString, message);
        QCOMPARE(Scan(reads), message);
        // The same output in one read gives the same text.
        QCOMPARE(Scan({reads.join()}), message);
    }

    void unsplitMarkersComposeFromTheirReadAlone_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<int>("composedFrom"); // the read whose text the message is

        QTest::newRow("an unfinished line before the read with the marker")
            << QList<QByteArray>{"SQL> sel", "ect 1;\nplain\nORA-00904: invalid\nmore\n"} << 1;
        QTest::newRow("a marker in a read after lines without")
            << QList<QByteArray>{"one\ntwo\n", "three\nSP2-0734: unknown\n"} << 1;
        QTest::newRow("a marker only in an early read stays")
            << QList<QByteArray>{"ORA-00001: unique\n", "later\n", "and later\n"} << 0;
        // A marker in an unfinished line was seen with its read; the line's end adds no second.
        QTest::newRow("the rest of a line that showed its marker")
            << QList<QByteArray>{"x\nORA-00001: unique constraint (A.B", ") violated\nnext\n"} << 0;
        QTest::newRow("a later marker replaces an earlier one")
            << QList<QByteArray>{"ORA-00001: first\n", "PLS-00103: second\n"} << 1;
    }
    void unsplitMarkersComposeFromTheirReadAlone()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(int, composedFrom);
        QCOMPARE(Scan(reads), FromOneRead("x", reads.at(composedFrom)));
    }

    void noMarkerNoText()
    {
        // Many reads, lines cut anywhere, markers' letters about but never a marker.
        QList<QByteArray> reads;
        for (int i = 0; i < 2000; ++i)
            reads << QByteArray("ORACLE SP2 PLS Warning Table created.\nOR").append(QByteArray(i % 7, 'x'));
        reads << "A\n";
        QCOMPARE(Scan(reads), QString());
    }

    void zeroBytesJoinTheLettersOfAMarker()
    {
        QCOMPARE(Scan({QByteArray("O\0RA-\0\0"
                                  "0942: x\n",
                                  15)}),
                 QString("命令: x\r\n\r\n\r\nORA-0942: x\r\r\n" + kTrailer));
        QCOMPARE(Scan({QByteArray("O\0", 2), QByteArray("RA-1: y\n")}),
                 QString("命令: x\r\n\r\n\r\nORA-1: y\r\r\n" + kTrailer));
    }

    void chineseWarningInTheLocalesEncoding_data()
    {
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("UTF-8") << QByteArray("UTF-8");
        QTest::newRow("GB18030") << QByteArray("GB18030");
    }
    void chineseWarningInTheLocalesEncoding()
    {
        QFETCH(QByteArray, charset);
        const SystemCodec codec(charset);
        const QByteArray line = codec.encode(QStringLiteral("警告: 创建的过程带有编译错误。\n"));
        // Cut inside the lead's bytes, and again inside the text it must mention.
        const QList<QByteArray> reads{line.left(3), line.mid(3, 9), line.mid(12)};
        QCOMPARE(Scan(reads, charset),
                 QString("命令: x\r\n\r\n\r\n警告: 创建的过程带有编译错误。\r\r\n" + kTrailer));
    }

    void earlyStopSeesSp2AcrossReads()
    {
        // The composed text is over 2,048 characters once the arguments are long.
        const QString arguments(2100, QLatin1Char('a'));
        OutputScanner scanner(arguments, SystemCodec("UTF-8"));
        scanner.Feed("ORA-00001: unique\nSP");
        QVERIFY(!scanner.EarlyStop());
        scanner.Feed("2-0734: unknown command\n");
        QVERIFY(scanner.EarlyStop());

        OutputScanner shortText(QStringLiteral("x"), SystemCodec("UTF-8"));
        shortText.Feed("SP2-0734: unknown command\n");
        QVERIFY(!shortText.EarlyStop());
    }
};

QTEST_GUILESS_MAIN(TestOutputScanner)
#include "tst_output_scanner.moc"
