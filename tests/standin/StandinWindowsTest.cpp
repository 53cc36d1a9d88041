#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <windows.h>

namespace {

// A home of the test's own: the stand-in keeps its services beside its bin folder.
class Home
{
public:
    Home()
    {
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("work");
        for (const char* exe : {"sqlplus.exe", "standin-admin.exe"})
            QFile::copy(QString(STANDIN_BIN_DIR) + "/" + exe, dir.path() + "/bin/" + exe);
    }

    QString path(const QString& relative) const
    {
        return QDir::toNativeSeparators(dir.path() + "/" + relative);
    }

    int admin(const QStringList& args) const
    {
        QProcess p;
        p.start(path("bin/standin-admin.exe"), args);
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The client's output (standard output and error together) as bytes; nothing on standard input.
    // The output goes to a file rather than a pipe: once the client has ended, all it wrote is there.
    // No console is made for it, so that none outlives it holding the working folder.
    QByteArray client(const QStringList& args, const QString& nlsLang) const
    {
        const QString outputPath = path("client-output.txt");
        QFile::remove(outputPath);
        QProcess p;
        p.setWorkingDirectory(path("work"));
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NLS_LANG", nlsLang);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(outputPath);
        p.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
        p.start(path("bin/sqlplus.exe"), args);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
            return "client did not end normally: " + p.errorString().toLocal8Bit();
        QFile output(outputPath);
        if (!output.open(QIODevice::ReadOnly))
            return "no client output file: " + output.errorString().toLocal8Bit();
        QByteArray bytes = output.readAll();
        if (p.exitCode() != 0)
            bytes += "\n(client exit code " + QByteArray::number(p.exitCode()) + ")";
        return bytes;
    }

    QTemporaryDir dir;
};

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The output's lines without their CR LF or LF.
QStringList Lines(const QString& text)
{
    QStringList lines = text.split('\n');
    for (QString& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QString FromGbk(const QByteArray& bytes)
{
    const int size = MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring text(size_t(size), L'\0');
    MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), text.data(), size);
    return QString::fromStdWString(text);
}

} // namespace

// The stand-in as a Windows program: script paths with drives and backslashes, its character set
// through the code pages, HOST through the command interpreter.
class StandinWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptPathsOfWindows();
    void characterSetsThroughCodePages();

private:
    Home m_home;
};

void StandinWindowsTest::initTestCase()
{
    QVERIFY(m_home.dir.isValid());
    QCOMPARE(m_home.admin({"create-service", "WINPATHS"}), 0);
    QCOMPARE(m_home.admin({"create-user", "WINPATHS", "scott", "tiger"}), 0);
}

void StandinWindowsTest::scriptPathsOfWindows()
{
    // main.sql calls a script beside it by a relative path with a backslash, spools to an absolute
    // path with a drive and no extension, and runs a HOST command; the scripts' lines end in CR LF.
    const QString scripts = m_home.path("work/scripts");
    WriteFile(scripts + "\\main.sql", "prompt in main\r\n"
                                      "@@sub\\child\r\n"
                                      "spool " +
                                          m_home.path("work/result").toLocal8Bit() +
                                          "\r\n"
                                          "select 1+1 as two from dual;\r\n"
                                          "spool off\r\n"
                                          "host echo from the host\r\n"
                                          "exit\r\n");
    WriteFile(scripts + "\\sub\\child.sql", "prompt in child\r\n");

    const QString output = QString::fromLatin1(
        m_home.client({"-S", "scott/tiger@WINPATHS", "@" + scripts + "\\main"}, "AMERICAN_AMERICA.US7ASCII"));
    const QStringList lines = Lines(output);
    QVERIFY2(lines.contains("in main"), qPrintable(output));
    QVERIFY2(lines.contains("in child"), qPrintable(output));
    QVERIFY2(lines.contains("from the host"), qPrintable(output));
    QVERIFY2(!output.contains("SP2-"), qPrintable(output));

    QFile spooled(m_home.path("work/result.lst"));
    QVERIFY(spooled.open(QIODevice::ReadOnly));
    const QStringList result = Lines(QString::fromLatin1(spooled.readAll()));
    QVERIFY(result.contains("       TWO"));
    QVERIFY(result.contains("         2"));
}

void StandinWindowsTest::characterSetsThroughCodePages()
{
    // Stored through a UTF-8 client, shown to a GBK client in GBK, and to a Western one with '?'
    // for what its code page lacks; a GBK script's bytes reach the database as the same text.
    WriteFile(m_home.path("work/store.sql"), "create table t (s varchar2(20));\n"
                                             "insert into t values ('中文ก');\n"
                                             "commit;\n"
                                             "exit\n");
    const QByteArray stored =
        m_home.client({"-S", "scott/tiger@WINPATHS", "@store"}, "AMERICAN_AMERICA.AL32UTF8");
    QVERIFY2(stored.contains("Commit complete.") && !stored.contains("ORA-"), stored.constData());

    WriteFile(m_home.path("work/show.sql"), "select s from t;\nexit\n");
    const QByteArray gbkBytes =
        m_home.client({"-S", "scott/tiger@WINPATHS", "@show"}, "AMERICAN_AMERICA.ZHS16GBK");
    const QString gbk = FromGbk(gbkBytes);
    QVERIFY2(Lines(gbk).contains("中文?"), qPrintable(gbk + " [" + gbkBytes.toHex(' ') + "]"));
    const QByteArray western =
        m_home.client({"-S", "scott/tiger@WINPATHS", "@show"}, "AMERICAN_AMERICA.WE8MSWIN1252");
    QVERIFY2(Lines(QString::fromLatin1(western)).contains("???"), western.constData());

    WriteFile(m_home.path("work/find.sql"),
              "select count(*) as found from t where s like '\xD6\xD0\xCE\xC4%';\nexit\n");
    const QString found = QString::fromLatin1(
        m_home.client({"-S", "scott/tiger@WINPATHS", "@find"}, "AMERICAN_AMERICA.ZHS16GBK"));
    QVERIFY2(Lines(found).contains("         1"), qPrintable(found));
}

QTEST_GUILESS_MAIN(StandinWindowsTest)
#include "StandinWindowsTest.moc"
