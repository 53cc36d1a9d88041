/*
 * Tests the lookup of the Oracle client home. A locator is built over an in-memory registry, a
 * fake PATH and a fake set of existing files under Windows path rules, and is checked for the home
 * it returns, the order of its file probes and the errors it raises on non-text values. The
 * environment-backed registry is checked on its own. On non-Windows hosts the native
 * FindOracleHome runs against real files in a temporary folder, with ORACLE_HOME, ORA_CRS_HOME and
 * PATH overridden per scope. FakeWindows records whether PATH was read and every file probed, so a
 * test can tell a registry answer from a PATH answer.
 */
#include "exec/OracleLocator.h"
#include "foundation/TolmarshError.h"
#include "platform/MemoryRegistry.h"
#include "platform/PosixRegistry.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Registry content written as "key|name|value"; a value starting with '#' is a number (not
// text), one starting with '%' is expandable text, and "key|" alone is a key without values.
std::shared_ptr<MemoryRegistry> RegistryFrom(const QStringList& entries)
{
    auto registry = std::make_shared<MemoryRegistry>();
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        // "key|" splits into two parts, so it only creates the key; an empty name does the same.
        // Such a key opens but holds no values.
        if (parts.size() < 3 || parts.at(1).isEmpty()) {
            registry->AddKey(parts.at(0));
            continue;
        }
        // The marker character stays in the stored value: "#1" is stored as "#1" with type Other,
        // and "%ORACLE_BASE%\\c" keeps its '%'. Values cannot contain '|', since the entry is
        // split on it.
        const QString& value = parts.at(2);
        IRegistry::ValueType type = IRegistry::ValueType::Text;
        if (value.startsWith(QLatin1Char('#')))
            type = IRegistry::ValueType::Other;
        else if (value.startsWith(QLatin1Char('%')))
            type = IRegistry::ValueType::ExpandableText;
        registry->SetValue(parts.at(0), parts.at(1), type, value);
    }
    return registry;
}

// A Windows machine made of a registry, a PATH and a set of existing files.
struct FakeWindows
{
    FakeWindows(std::shared_ptr<MemoryRegistry> r, QString p, QSet<QString> f)
        : registry(std::move(r)), path(std::move(p)), files(std::move(f))
    {
    }

    std::shared_ptr<MemoryRegistry> registry;
    QString path;
    QSet<QString> files;
    // Set when the locator asks the environment for PATH. Rows expecting false prove the registry
    // home alone decided.
    bool pathRead = false;
    // Every existence query, in order and with repeats kept; fileSearchOrder expects the bare name
    // twice.
    QStringList probes;

    OracleLocator Locator()
    {
        // The callbacks capture this, so the FakeWindows must outlive the returned locator; the
        // tests use it within one expression.
        return OracleLocator(
            registry,
            [this](const QString& name) {
                if (name == QLatin1String("PATH"))
                    pathRead = true;
                // Any variable other than PATH reads as empty.
                return name == QLatin1String("PATH") ? path : QString();
            },
            [this](const QString& file) {
                probes << file;
                return files.contains(file);
            },
            PathStyle::Windows());
    }
};

const QString kKey11Client = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraClient11g_home1\\");
const QString kClientHome = QStringLiteral("C:\\oracle\\product\\11.2.0\\client_1");

} // namespace

class TestExecLocate : public QObject
{
    Q_OBJECT

private slots:
    void windowsRules_data();
    void windowsRules();
    void fileSearchOrder();
    void pathOnly_data();
    void pathOnly();
    void nonTextValue_data();
    void nonTextValue();
    void posixRegistry();
    void nativeOnDisk_data();
    void nativeOnDisk();
    void nativeCurrentFolder();
};

void TestExecLocate::windowsRules_data()
{
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("pathRead");

    const QString oracle = QStringLiteral("\\SOFTWARE\\ORACLE\\");
    const QString db10 = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb10g_home1\\");
    const QString client10 = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraClient10g_home1\\");
    const QString db11 = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb11g_home1\\");
    const QString wowClient11 = QStringLiteral("\\SOFTWARE\\Wow6432Node\\ORACLE\\KEY_OraClient11g_home1\\");
    const QString clientExe = kClientHome + QStringLiteral("\\BIN\\sqlplus.exe");

    QTest::newRow("example 1: 11g client key, BIN holds the client")
        << QStringList{kKey11Client + "|ORACLE_HOME|" + kClientHome} << "C:\\Windows"
        << QStringList{clientExe} << kClientHome << false;
    // The answer comes from the entry "D:\\ora\\bin\\": its trailing backslash and then its
    // "\\bin" suffix are dropped, giving "D:\\ora". The empty entry between ";;" is skipped.
    QTest::newRow("example 2: registry home without client, found on PATH")
        << QStringList{kKey11Client + "|ORACLE_HOME|" + kClientHome}
        << "C:\\Windows\\system32;C:\\Windows;;D:\\ora\\bin\\;E:\\tools"
        << QStringList{"D:\\ora\\bin\\sqlplus.exe"} << "D:\\ora" << true;
    QTest::newRow("example 3: PATH folder without BIN")
        << QStringList{} << "C:\\Windows;D:\\sqltools" << QStringList{"D:\\sqltools\\sqlplus.exe"}
        << "D:\\sqltools" << true;
    // Removing "\\BIN" from "C:\\BIN" leaves "C:", with no backslash added back.
    QTest::newRow("example 4: C:\\BIN gives C:")
        << QStringList{} << "C:\\BIN" << QStringList{"C:\\BIN\\sqlplus.exe"} << "C:" << true;
    QTest::newRow("example 5: nothing anywhere")
        << QStringList{} << "C:\\Windows;D:\\x" << QStringList{} << "" << true;

    QTest::newRow("ORACLE_HOME beats ORA_CRS_HOME")
        << QStringList{oracle + "|ORACLE_HOME|C:\\a", oracle + "|ORA_CRS_HOME|C:\\b"} << ""
        << QStringList{"C:\\a\\BIN\\sqlplus.exe", "C:\\b\\BIN\\sqlplus.exe"} << "C:\\a" << false;
    QTest::newRow("ORA_CRS_HOME when ORACLE_HOME is empty")
        << QStringList{oracle + "|ORACLE_HOME|", oracle + "|ORA_CRS_HOME|C:\\b"} << ""
        << QStringList{"C:\\b\\BIN\\sqlplus.exe"} << "C:\\b" << false;
    // The 10g server key opens but holds no value. The 10g client value is still never used: the
    // answer comes from the 11g server key.
    QTest::newRow("opened 10g server key hides the 10g client key")
        << QStringList{db10 + "|", client10 + "|ORACLE_HOME|C:\\c10", db11 + "|ORACLE_HOME|C:\\d11"} << ""
        << QStringList{"C:\\c10\\BIN\\sqlplus.exe", "C:\\d11\\BIN\\sqlplus.exe"} << "C:\\d11" << false;
    QTest::newRow("10g server key value")
        << QStringList{db10 + "|ORACLE_HOME|C:\\d10", db11 + "|ORACLE_HOME|C:\\d11"} << ""
        << QStringList{"C:\\d10\\BIN\\sqlplus.exe", "C:\\d11\\BIN\\sqlplus.exe"} << "C:\\d10" << false;
    QTest::newRow("10g client key when the server key is missing")
        << QStringList{client10 + "|ORACLE_HOME|C:\\c10"} << "" << QStringList{"C:\\c10\\BIN\\sqlplus.exe"}
        << "C:\\c10" << false;
    // The 11g server key opens empty, so the 11g client key is not read. PATH is then consulted,
    // but it is empty, so the home is "".
    QTest::newRow("first opened 11g key decides, even empty")
        << QStringList{db11 + "|", kKey11Client + "|ORACLE_HOME|C:\\c11"} << ""
        << QStringList{"C:\\c11\\BIN\\sqlplus.exe"} << "" << true;
    QTest::newRow("Wow6432Node client key") << QStringList{wowClient11 + "|ORACLE_HOME|C:\\w"} << ""
                                            << QStringList{"C:\\w\\BIN\\sqlplus.exe"} << "C:\\w" << false;
    QTest::newRow("registry home without client and nothing on PATH")
        << QStringList{oracle + "|ORACLE_HOME|C:\\a"} << "C:\\Windows" << QStringList{} << "" << true;
    // The bare name "sqlplus.exe" exists, so the empty registry home is returned and PATH is never
    // read.
    QTest::newRow("client in current folder returns the empty registry home")
        << QStringList{} << "D:\\ora\\bin" << QStringList{"sqlplus.exe", "D:\\ora\\bin\\sqlplus.exe"} << ""
        << false;
    QTest::newRow("client in current folder returns a registry home without client")
        << QStringList{oracle + "|ORACLE_HOME|C:\\a"} << "" << QStringList{"sqlplus.exe"} << "C:\\a" << false;
    // Quotes are not stripped: the probe becomes "\"D:\\ora\\bin\"\\sqlplus.exe", which matches no
    // file.
    QTest::newRow("quoted PATH entry never matches")
        << QStringList{} << "\"D:\\ora\\bin\"" << QStringList{"D:\\ora\\bin\\sqlplus.exe"} << "" << true;
    QTest::newRow("blank in PATH entry stays")
        << QStringList{} << "D:\\ora\\bin " << QStringList{"D:\\ora\\bin\\sqlplus.exe"} << "" << true;
    // An empty registry home probes "\\BIN\\sqlplus.exe", and that file exists here.
    QTest::newRow("empty registry home accepted when \\BIN holds the client")
        << QStringList{} << "D:\\ora\\bin" << QStringList{"\\BIN\\sqlplus.exe", "D:\\ora\\bin\\sqlplus.exe"}
        << "" << false;
    QTest::newRow("\\Bin removed ignoring case")
        << QStringList{} << "D:\\ora\\Bin" << QStringList{"D:\\ora\\Bin\\sqlplus.exe"} << "D:\\ora" << true;
    // Only a "\\bin" preceded by a separator counts as a suffix; "orabin" keeps its letters.
    QTest::newRow("\\bin inside a name is not a suffix")
        << QStringList{} << "D:\\orabin" << QStringList{"D:\\orabin\\sqlplus.exe"} << "D:\\orabin" << true;
    // The probe is "C:\\sqlplus.exe", with no doubled backslash, and the home keeps the root's
    // backslash.
    QTest::newRow("drive root keeps its backslash")
        << QStringList{} << "C:\\" << QStringList{"C:\\sqlplus.exe"} << "C:\\" << true;
    QTest::newRow("drive without backslash")
        << QStringList{} << "C:" << QStringList{"C:sqlplus.exe"} << "C:" << true;
    QTest::newRow("expandable value taken unexpanded")
        << QStringList{oracle + "|ORACLE_HOME|%ORACLE_BASE%\\c"} << ""
        << QStringList{"%ORACLE_BASE%\\c\\BIN\\sqlplus.exe"} << "%ORACLE_BASE%\\c" << false;
    // A registry home is joined as stored, so its trailing backslash doubles in the probe. PATH
    // entries are trimmed instead.
    QTest::newRow("home with trailing backslash returned as stored")
        << QStringList{oracle + "|ORACLE_HOME|C:\\ora\\"} << "" << QStringList{"C:\\ora\\\\BIN\\sqlplus.exe"}
        << "C:\\ora\\" << false;
}

void TestExecLocate::windowsRules()
{
    QFETCH(QStringList, registry);
    QFETCH(QString, path);
    QFETCH(QStringList, files);
    QFETCH(QString, home);
    QFETCH(bool, pathRead);

    // The set collapses duplicate file names; only membership matters.
    FakeWindows machine{RegistryFrom(registry), path, QSet<QString>(files.begin(), files.end())};
    QCOMPARE(machine.Locator().FindOracleHome(), home);
    QCOMPARE(machine.pathRead, pathRead);
}

void TestExecLocate::fileSearchOrder()
{
    // Example 2, probe by probe: bare name first, then the home's BIN, then PATH left to right,
    // the empty entry skipped and no backslash doubled.
    FakeWindows machine{RegistryFrom({kKey11Client + "|ORACLE_HOME|" + kClientHome}),
                        "C:\\Windows\\system32;C:\\Windows;;D:\\ora\\bin\\;E:\\tools",
                        {"D:\\ora\\bin\\sqlplus.exe"}};
    QCOMPARE(machine.Locator().FindOracleHome(), QStringLiteral("D:\\ora"));
    // The bare name is probed before the registry home's BIN and again at the start of the PATH
    // search. "E:\\tools" is never probed because the search stops at the first hit.
    const QStringList expected{"sqlplus.exe",
                               kClientHome + "\\BIN\\sqlplus.exe",
                               "sqlplus.exe",
                               "C:\\Windows\\system32\\sqlplus.exe",
                               "C:\\Windows\\sqlplus.exe",
                               "D:\\ora\\bin\\sqlplus.exe"};
    QCOMPARE(machine.probes, expected);
}

void TestExecLocate::pathOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("folder");

    // An entry that is exactly "\\BIN" is not cut down to an empty folder.
    QTest::newRow("\\BIN of four characters stays")
        << "\\BIN" << QStringList{"\\BIN\\sqlplus.exe"} << "\\BIN";
    QTest::newRow("root") << "\\" << QStringList{"\\sqlplus.exe"} << "\\";
    // With PATH unset there are no entries to try, so "C:\\sqlplus.exe" is never probed.
    QTest::newRow("PATH not set") << QString() << QStringList{"C:\\sqlplus.exe"} << "";
    // A hit on the bare name gives an empty folder, not the PATH entry.
    QTest::newRow("bare name in the current folder") << "C:\\ora\\bin" << QStringList{"sqlplus.exe"} << "";
}

void TestExecLocate::pathOnly()
{
    QFETCH(QString, path);
    QFETCH(QStringList, files);
    QFETCH(QString, folder);

    FakeWindows machine{RegistryFrom({}), path, QSet<QString>(files.begin(), files.end())};
    QCOMPARE(machine.Locator().FindSqlPlusOnPath(), folder);
}

void TestExecLocate::nonTextValue_data()
{
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QString>("error"); // empty: no error

    const QString oracle = QStringLiteral("\\SOFTWARE\\ORACLE\\");
    QTest::newRow("ORACLE_HOME is a number")
        << QStringList{oracle + "|ORACLE_HOME|#1"} << "Invalid data type for 'ORACLE_HOME'";
    QTest::newRow("ORA_CRS_HOME is a number")
        << QStringList{oracle + "|ORA_CRS_HOME|#1"} << "Invalid data type for 'ORA_CRS_HOME'";
    QTest::newRow("11g key value is a number")
        << QStringList{kKey11Client + "|ORACLE_HOME|#1"} << "Invalid data type for 'ORACLE_HOME'";
    // The base key's ORACLE_HOME answers first, so the numbers under ORA_CRS_HOME and the 11g key
    // are never read and raise nothing.
    QTest::newRow("number under a key never read")
        << QStringList{oracle + "|ORACLE_HOME|C:\\a", oracle + "|ORA_CRS_HOME|#1",
                       kKey11Client + "|ORACLE_HOME|#1"}
        << "";
}

void TestExecLocate::nonTextValue()
{
    QFETCH(QStringList, registry);
    QFETCH(QString, error);

    // PATH is empty and only C:\\a holds a client, so success must come from the registry.
    FakeWindows machine{RegistryFrom(registry), "", {"C:\\a\\BIN\\sqlplus.exe"}};
    try {
        const QString home = machine.Locator().FindOracleHome();
        QVERIFY2(error.isEmpty(), "no error raised");
        QCOMPARE(home, QStringLiteral("C:\\a"));
    } catch (const TolmarshError& e) {
        QCOMPARE(e.message(), error);
        // The error stops the search before the PATH fallback.
        QVERIFY(!machine.pathRead);
    }
}

void TestExecLocate::posixRegistry()
{
    const QHash<QString, QString> env{{"ORACLE_HOME", "/opt/oracle"}, {"ORA_CRS_HOME", ""}};
    const PosixRegistry registry([&env](const QString& name) { return env.value(name); });

    QVERIFY(registry.OpenKey(QStringLiteral("\\SOFTWARE\\ORACLE\\")));
    // Key names match ignoring case and the trailing backslash.
    QVERIFY(registry.OpenKey(QStringLiteral("\\software\\oracle")));
    // Only the base key exists; every sub-key fails to open.
    QVERIFY(!registry.OpenKey(QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb11g_home1\\")));
    QVERIFY(!registry.OpenKey(QStringLiteral("\\SOFTWARE\\Wow6432Node\\ORACLE\\KEY_OraClient11g_home1\\")));

    const IRegistry::Value home = registry.ReadValue(QStringLiteral("\\SOFTWARE\\ORACLE\\"), "ORACLE_HOME");
    QCOMPARE(home.type, IRegistry::ValueType::Text);
    QCOMPARE(home.text, QStringLiteral("/opt/oracle"));
    // An empty environment value reads as Missing, not as empty text.
    QCOMPARE(registry.ReadValue(QStringLiteral("\\SOFTWARE\\ORACLE\\"), "ORA_CRS_HOME").type,
             IRegistry::ValueType::Missing);
    // Only the two home values come from the environment.
    QCOMPARE(registry.ReadValue(QStringLiteral("\\SOFTWARE\\ORACLE\\"), "PATH").type,
             IRegistry::ValueType::Missing);
    QCOMPARE(
        registry.ReadValue(QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb11g_home1\\"), "ORACLE_HOME").type,
        IRegistry::ValueType::Missing);
}

namespace {

// Creates the parent folders, then a file that starts with a shell line; it is not marked
// executable.
void MakeClient(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
}

// Sets an environment variable for one scope.
class EnvOverride
{
public:
    // Records whether the variable was set, because an unset variable and an empty one differ and
    // the destructor must bring back whichever it was.
    EnvOverride(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        // A null QString unsets the variable; an empty non-null one sets it to "".
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as a pointer; each caller in this file passes a string literal, which lives for the
    // whole program.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

void TestExecLocate::nativeOnDisk_data()
{
    // Folders are relative to a fresh temporary folder; "@" stands for it in values.
    QTest::addColumn<QStringList>("clients");
    QTest::addColumn<QString>("oracleHome"); // null: unset
    QTest::addColumn<QString>("crsHome");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");

    QTest::newRow("ORACLE_HOME with bin/sqlplus")
        << QStringList{"ora/bin/sqlplus"} << "@/ora" << QString() << ""
        << "@/ora";
    QTest::newRow("ORA_CRS_HOME") << QStringList{"crs/bin/sqlplus"} << QString() << "@/crs"
                                  << ""
                                  << "@/crs";
    // "@/ora/sqlplus" is not at the home's bin, so PATH decides. "@/none" holds nothing, and
    // "@/other/bin" minus "/bin" gives "@/other".
    QTest::newRow("ORACLE_HOME without client falls back to PATH")
        << QStringList{"ora/sqlplus", "other/bin/sqlplus"} << "@/ora" << QString() << "@/none:@/other/bin"
        << "@/other";
    QTest::newRow("PATH entry with trailing slash")
        << QStringList{"other/bin/sqlplus"} << QString() << QString() << "@/other/bin/"
        << "@/other";
    // The empty entry between "::" is skipped; a folder without a bin suffix is returned as it is.
    QTest::newRow("Instant Client folder on PATH")
        << QStringList{"ic/sqlplus"} << QString() << QString() << "/nonexistent::@/ic"
        << "@/ic";
    QTest::newRow("/BIN removed ignoring case")
        << QStringList{"up/BIN/sqlplus"} << QString() << QString() << "@/up/BIN"
        << "@/up";
    // "dir/sqlplus" is a folder, not a client, so the search goes on to "@/real/bin".
    QTest::newRow("a folder named sqlplus is no client")
        << QStringList{"dir/sqlplus/x", "real/bin/sqlplus"} << QString() << QString() << "@/dir:@/real/bin"
        << "@/real";
    // ORACLE_HOME is set but holds no client, and PATH holds none either, so the result is "".
    QTest::newRow("nothing found") << QStringList{} << "@/ora" << QString() << "@/x"
                                   << "";
}

void TestExecLocate::nativeOnDisk()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows the home comes from the registry (tst_platform_registry)");
#endif
    QFETCH(QStringList, clients);
    QFETCH(QString, oracleHome);
    QFETCH(QString, crsHome);
    QFETCH(QString, path);
    QFETCH(QString, home);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A null value stays null, so EnvOverride unsets the variable instead of setting it empty.
    const auto fill = [&dir](QString s) { return s.isNull() ? s : s.replace(QLatin1Char('@'), dir.path()); };
    for (const QString& client : clients)
        MakeClient(dir.filePath(client));

    // The overrides are undone in reverse order when the test returns.
    const EnvOverride o("ORACLE_HOME", fill(oracleHome));
    const EnvOverride c("ORA_CRS_HOME", fill(crsHome));
    const EnvOverride p("PATH", fill(path));
    QCOMPARE(FindOracleHome(), fill(home));
}

void TestExecLocate::nativeCurrentFolder()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows the home comes from the registry (tst_platform_registry)");
#endif
    // A client in the current folder satisfies the search by its bare name: the home is then
    // the environment's value as read, client or not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeClient(dir.filePath("sqlplus"));
    MakeClient(dir.filePath("other/bin/sqlplus"));
    // The current folder is restored before QCOMPARE, because a failing QCOMPARE returns early and
    // would otherwise leave the process in the temporary folder.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // "empty" is never created. The home is still returned as read, because the bare name is found
    // in the current folder.
    const EnvOverride o("ORACLE_HOME", dir.filePath("empty"));
    const EnvOverride p("PATH", dir.filePath("other/bin"));
    const QString home = FindOracleHome();
    QDir::setCurrent(saved);
    QCOMPARE(home, dir.filePath("empty"));
}

QTEST_GUILESS_MAIN(TestExecLocate)
#include "tst_exec_locate.moc"
