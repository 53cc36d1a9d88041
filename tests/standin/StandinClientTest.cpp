#include "CaseFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A fresh Oracle home per test: the binaries are copied, so that their home resolves to the copy.
class Home
{
public:
    Home()
    {
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("work");
        for (const char* exe : {"sqlplus", "standin-admin"}) {
            QString target = bin(exe);
            QFile::copy(QString(STANDIN_BIN_DIR) + "/" + exe, target);
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
        }
    }
    QString bin(const QString& exe) const { return dir.path() + "/bin/" + exe; }
    QString work() const { return dir.path() + "/work"; }
    QString root() const { return dir.path(); }

    int admin(const QStringList& args) const
    {
        QProcess p;
        p.start(bin("standin-admin"), args);
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QProcess* client(const QStringList& args, const QString& input, bool hasInput) const
    {
        auto* p = new QProcess;
        p->setWorkingDirectory(work());
        p->setProcessChannelMode(QProcess::MergedChannels);
        if (!hasInput)
            p->setStandardInputFile(QProcess::nullDevice());
        p->start(bin("sqlplus"), args);
        if (hasInput) {
            p->write(input.toUtf8());
            p->closeWriteChannel();
        }
        return p;
    }

    QTemporaryDir dir;
};

QString normalize(QString text, const Home& home)
{
    static const QRegularExpression date(
        "Production on [A-Z][a-z]{2} [A-Z][a-z]{2} \\d+ \\d\\d:\\d\\d:\\d\\d \\d{4}");
    text.replace(date, "Production on <date>");
    text.replace(home.root(), "<home>");
    return text;
}

QString firstDifference(const QString& actual, const QString& expected)
{
    const QStringList a = actual.split('\n'), e = expected.split('\n');
    for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
        QString x = i < a.size() ? a[i] : "<missing>", y = i < e.size() ? e[i] : "<missing>";
        if (x != y)
            return QString("line %1\n  actual:   [%2]\n  expected: [%3]").arg(i + 1).arg(x, y);
    }
    return {};
}

} // namespace

class StandinClientTest : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void concurrentClientsKeepTheDatabaseConsistent();
};

void StandinClientTest::scripts_data()
{
    QTest::addColumn<QString>("path");
    QDir dir(STANDIN_CASES_DIR);
    for (const QString& f : dir.entryList({"*.case"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void StandinClientTest::scripts()
{
    QFETCH(QString, path);
    QString error;
    CaseFile c = CaseFile::load(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Home home;
    QVERIFY(home.dir.isValid());
    const QStringList setup =
        c.setup.isEmpty() ? QStringList{"create-service orcl", "create-user ORCL scott tiger"} : c.setup;
    for (const QString& line : setup)
        QCOMPARE(home.admin(QProcess::splitCommand(line)), 0); // "pass word" stays one argument
    for (const auto& [name, text] : c.files) {
        QFile f(home.work() + "/" + name);
        QDir().mkpath(QFileInfo(f).absolutePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    std::unique_ptr<QProcess> p(home.client(c.args, c.stdinText, c.hasStdin));
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    const QString actual = normalize(QString::fromUtf8(p->readAll()), home);
    if (actual != c.output)
        QFAIL(qPrintable("output differs at " + firstDifference(actual, c.output) + "\n--- actual output:\n" +
                         actual));
    QCOMPARE(p->exitCode(), c.exitCode);
}

void StandinClientTest::concurrentClientsKeepTheDatabaseConsistent()
{
    Home home;
    QCOMPARE(home.admin({"create-service", "orcl"}), 0);
    QCOMPARE(home.admin({"create-user", "orcl", "scott", "tiger"}), 0);
    {
        std::unique_ptr<QProcess> p(
            home.client({"-S", "scott/tiger@orcl"},
                        "create table log_t (client number, n number, primary key (client, n));\n"
                        "create sequence log_s;\nexit\n",
                        true));
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
    }
    const int clients = 4, rows = 150;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int c = 0; c < clients; ++c) {
        QString script = "whenever sqlerror exit failure\nset feedback off\n";
        for (int n = 0; n < rows; ++n) {
            script += QString("insert into log_t values (%1, %2);\n").arg(c).arg(n);
            if (n % 10 == 9)
                script += "commit;\n";
            if (n % 25 == 0)
                script += "select log_s.nextval from dual;\n";
        }
        script += "exit\n";
        running.emplace_back(home.client({"-S", "scott/tiger@orcl"}, script, true));
    }
    for (auto& p : running) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    sqlite3* db = nullptr;
    QCOMPARE(
        sqlite3_open_v2(qPrintable(home.root() + "/oradata/ORCL.db"), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        QString r = sqlite3_step(st) == SQLITE_ROW
                        ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                        : QString();
        sqlite3_finalize(st);
        return r;
    };
    QCOMPARE(scalar("PRAGMA integrity_check"), QString("ok"));
    QCOMPARE(scalar("SELECT count(*) FROM LOG_T"), QString::number(clients * rows));
    QCOMPARE(scalar("SELECT count(DISTINCT client) FROM LOG_T"), QString::number(clients));
    // Every NEXTVAL handed out a distinct number.
    QCOMPARE(scalar("SELECT next_value FROM standin_sequences WHERE name = 'LOG_S'"),
             QString::number(1 + clients * ((rows + 24) / 25)));
    sqlite3_close(db);
}

QTEST_GUILESS_MAIN(StandinClientTest)
#include "StandinClientTest.moc"
