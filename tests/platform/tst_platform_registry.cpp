/*
 * Checks the Windows registry reader and the client locator against real keys below
 * HKEY_LOCAL_MACHINE that reg.exe writes in both the 64-bit and the 32-bit view. initTestCase runs
 * first: it builds a key unique to the process holding text, expandable, number, binary and
 * view-specific values, and skips the whole case when reg.exe cannot write there, while
 * cleanupTestCase deletes that key from both views. The key and value tests go through
 * WindowsRegistry. The locator tests point an ORACLE_HOME value, or a PATH entry, at a temporary
 * folder holding an empty sqlplus.exe and compare the folder the locator reports.
 */
#include "exec/OracleLocator.h"
#include "platform/NativeRegistry.h"
#include "platform/WindowsRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// reg.exe, as an installer or an administrator fills the registry; true when it succeeded.
bool Reg(const QStringList& arguments)
{
    QProcess reg;
    reg.setProcessChannelMode(QProcess::MergedChannels);
    reg.start(QStringLiteral("reg.exe"), arguments);
    // Waits at most two minutes; a timeout counts as failure, the same as an abnormal exit or a
    // nonzero exit code.
    if (!reg.waitForFinished(120000))
        return false;
    return reg.exitStatus() == QProcess::NormalExit && reg.exitCode() == 0;
}

bool AddValue(const QString& key, const QString& name, const QString& type, const QString& data,
              const QString& view)
{
    // /f overwrites an existing value without asking, and the view flag picks the registry view
    // reg.exe writes to, so one name can hold different data in each view.
    return Reg({"add", "HKLM\\" + key, "/v", name, "/t", type, "/d", data, "/f", view});
}

void DeleteKey(const QString& key)
{
    // Deletes from both views because a test may have written to either; each result is ignored,
    // since the key may exist in one view only or in none.
    for (const QString view : {"/reg:64", "/reg:32"})
        Reg({"delete", "HKLM\\" + key, "/f", view});
}

// Touched only by the locator tests, and only when no such key exists beforehand, because their
// guards delete the whole key.
const QString kOracle = QStringLiteral("SOFTWARE\\ORACLE");

} // namespace

// The registry below HKEY_LOCAL_MACHINE, filled with reg.exe under a key of the test's own, in both
// the 64-bit and the 32-bit view.
class TestPlatformRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensKeysInEitherView_data();
    void opensKeysInEitherView();
    void readsValuesAsStored_data();
    void readsValuesAsStored();
    void locatorFindsTheClientOfEitherView_data();
    void locatorFindsTheClientOfEitherView();
    void locatorFallsBackToPath();

private:
    // Set in initTestCase before anything can skip, and read by the _data functions, which QtTest
    // calls after initTestCase.
    QString m_key;
};

void TestPlatformRegistry::initTestCase()
{
    // The process id keeps this key apart from the key of any other run.
    m_key = QStringLiteral("SOFTWARE\\TolmarshTest%1").arg(QCoreApplication::applicationPid());
    // The first write doubles as the privilege probe: writing below HKLM needs an administrator,
    // so a failure skips every test instead of failing each one.
    if (!AddValue(m_key, "Home", "REG_SZ", "C:\\oracle\\product\\11.2.0\\client_1", "/reg:64"))
        QSKIP("reg.exe cannot write below HKEY_LOCAL_MACHINE here (not an administrator?)");
    QVERIFY(AddValue(m_key, "Chinese", "REG_SZ", "D:\\甲骨文\\客户端", "/reg:64"));
    QVERIFY(AddValue(m_key, "Expandable", "REG_EXPAND_SZ", "%SystemDrive%\\oracle", "/reg:64"));
    QVERIFY(AddValue(m_key, "Number", "REG_DWORD", "5", "/reg:64"));
    QVERIFY(AddValue(m_key, "Binary", "REG_BINARY", "4300", "/reg:64"));
    QVERIFY(AddValue(m_key, "Both", "REG_SZ", "from the 64-bit view", "/reg:64"));
    // Both holds different text in each view, so reading it shows which view the reader tries
    // first.
    QVERIFY(AddValue(m_key, "Both", "REG_SZ", "from the 32-bit view", "/reg:32"));
    QVERIFY(AddValue(m_key, "Only32", "REG_SZ", "C:\\ora32", "/reg:32"));
    // Client32 exists only in the 32-bit view, and Empty only in the 64-bit view, with no values.
    QVERIFY(AddValue(m_key + "\\Client32", "ORACLE_HOME", "REG_SZ", "C:\\oracle32", "/reg:32"));
    QVERIFY(Reg({"add", "HKLM\\" + m_key + "\\Empty", "/f", "/reg:64"}));
}

void TestPlatformRegistry::cleanupTestCase()
{
    // Deleting through both views also removes the parts that exist only in the 32-bit view.
    if (!m_key.isEmpty())
        DeleteKey(m_key);
}

void TestPlatformRegistry::opensKeysInEitherView_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("opens");

    // The first two rows spell the key with leading and trailing backslashes and then bare and
    // lower-cased, so OpenKey must accept both forms and ignore case.
    QTest::newRow("as the locator writes it") << "\\" + m_key + "\\" << true;
    QTest::newRow("without backslashes, other case") << m_key.toLower() << true;
    QTest::newRow("a key without values") << "\\" + m_key + "\\Empty\\" << true;
    QTest::newRow("only in the 32-bit view") << "\\" + m_key + "\\Client32\\" << true;
    QTest::newRow("missing") << "\\" + m_key + "\\Missing\\" << false;
}

void TestPlatformRegistry::opensKeysInEitherView()
{
    QFETCH(QString, key);
    QFETCH(bool, opens);
    QCOMPARE(WindowsRegistry().OpenKey(key), opens);
}

void TestPlatformRegistry::readsValuesAsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    // The rows below expect names matched regardless of case, expandable text returned unexpanded,
    // numbers and binary data reported as Other with no text, and the 64-bit view read before the
    // 32-bit one.
    const QString key = "\\" + m_key + "\\";
    using T = IRegistry::ValueType;
    // The type travels as a number through the test data.
    QTest::newRow("text") << key << "Home" << int(T::Text) << "C:\\oracle\\product\\11.2.0\\client_1";
    QTest::newRow("name in another case")
        << key << "HOME" << int(T::Text) << "C:\\oracle\\product\\11.2.0\\client_1";
    QTest::newRow("Chinese text") << key << "Chinese" << int(T::Text) << "D:\\甲骨文\\客户端";
    QTest::newRow("expandable, not expanded")
        << key << "Expandable" << int(T::ExpandableText) << "%SystemDrive%\\oracle";
    QTest::newRow("a number") << key << "Number" << int(T::Other) << QString();
    QTest::newRow("binary") << key << "Binary" << int(T::Other) << QString();
    QTest::newRow("the 64-bit view first") << key << "Both" << int(T::Text) << "from the 64-bit view";
    QTest::newRow("the 32-bit view when the value is only there")
        << key << "Only32" << int(T::Text) << "C:\\ora32";
    QTest::newRow("a key only in the 32-bit view") << key + "Client32\\"
                                                   << "ORACLE_HOME" << int(T::Text) << "C:\\oracle32";
    QTest::newRow("missing value") << key << "Missing" << int(T::Missing) << QString();
    QTest::newRow("missing key") << key + "Missing\\"
                                 << "Home" << int(T::Missing) << QString();
}

void TestPlatformRegistry::readsValuesAsStored()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, text);

    // A fresh WindowsRegistry for each row, so no state carries from one row to the next.
    const IRegistry::Value value = WindowsRegistry().ReadValue(key, name);
    QCOMPARE(int(value.type), type);
    QCOMPARE(value.text, text);
}

void TestPlatformRegistry::locatorFindsTheClientOfEitherView_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("a 64-bit client") << "/reg:64";
    QTest::newRow("a 32-bit client") << "/reg:32";
}

void TestPlatformRegistry::locatorFindsTheClientOfEitherView()
{
    QFETCH(QString, view);
    // Skips rather than write over an installed client's key, since the guard below deletes the
    // whole key.
    if (NativeRegistry()->OpenKey("\\" + kOracle + "\\"))
        QSKIP("an Oracle client is installed here; its keys are left alone");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Native separators, because the locator's answer is compared exactly with the value written
    // to the registry.
    const QString home = QDir::toNativeSeparators(dir.path() + "/client_1");
    QVERIFY(QDir().mkpath(home + "\\BIN"));
    QFile program(home + "\\BIN\\sqlplus.exe");
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();

    // The guard is set up only after a successful write, and it deletes the key from both views
    // even when the comparison fails.
    QVERIFY(AddValue(kOracle, "ORACLE_HOME", "REG_SZ", home, view));
    const auto removeKey = qScopeGuard([] { DeleteKey(kOracle); });
    // Both rows expect the same answer, so the locator must also look in the 32-bit view when the
    // 64-bit one holds no key.
    QCOMPARE(OracleLocator::Native().FindOracleHome(), home);
}

void TestPlatformRegistry::locatorFallsBackToPath()
{
    if (NativeRegistry()->OpenKey("\\" + kOracle + "\\"))
        QSKIP("an Oracle client is installed here; its keys are left alone");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = QDir::toNativeSeparators(dir.path() + "/ora");
    QVERIFY(QDir().mkpath(home + "\\bin"));
    QFile program(home + "\\bin\\sqlplus.exe");
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();

    // Entries as an operator's PATH holds them: an empty one, one ending in a backslash; the
    // found folder's "\bin" goes, whatever its case.
    const QByteArray saved = qgetenv("PATH");
    // Puts PATH back even when a comparison below fails.
    const auto restore = qScopeGuard([&saved] { qputenv("PATH", saved); });
    qputenv("PATH", ("C:\\nowhere;;" + home + "\\bin\\;C:\\Windows").toLocal8Bit());
    QCOMPARE(OracleLocator::Native().FindOracleHome(), home);
    // The PATH search on its own reports the same folder, with bin already removed.
    QCOMPARE(OracleLocator::Native().FindSqlPlusOnPath(), home);
}

QTEST_GUILESS_MAIN(TestPlatformRegistry)
#include "tst_platform_registry.moc"
