/*
 * Tests how DataFolder picks the folder the program writes into and how it makes and checks that
 * folder. All slots share one temporary root: initTestCase creates three executable folders in it
 * (owned and writable, without owner write, and holding the installed marker), which the rows name
 * as "own", "readonly" and "marked", and cleanupTestCase gives the read-only one owner write
 * again. Resolve is checked as a pure decision that creates nothing, yielding a kind, a path with
 * a trailing slash, derived paths and a reason, or an error text. Prepare is checked apart from
 * Resolve, on DataFolder objects built directly for each case.
 */
#include "foundation/StartupChecks.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Where the program keeps what it writes: the executable's folder when the user may write it and
// owns it, else the user's data folder, or the folder named explicitly; and how that folder is
// made and checked before anything is written into it.
class TestDataFolder : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

    QString root() const { return m_root.path(); }

    // Keeps the setuid, setgid and sticky bits as well as the permission bits; a path that cannot
    // be stat'ed gives 0, which matches none of the modes the tests expect.
    static mode_t Mode(const QString& path)
    {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Every name below folder, relative to it.
    static QStringList Tree(const QString& folder)
    {
        // Recurses depth first, so each folder's name comes just before its contents, e.g. "share"
        // then "share/tolmarsh"; symbolic links to folders are listed but not entered.
        QStringList names;
        const QDir dir(folder);
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            names << info.fileName();
            if (info.isDir() && !info.isSymLink()) {
                for (const QString& below : Tree(info.filePath()))
                    names << info.fileName() + "/" + below;
            }
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The executable's folder in each of its states.
        for (const char* name : {"own", "readonly", "marked"})
            QVERIFY(QDir().mkpath(root() + "/app-" + name));
        // Only read and execute bits are set, so the owner has no write permission on this folder;
        // it is the folder the rows expect to resolve to the user's data folder.
        QVERIFY(QFile::setPermissions(root() + "/app-readonly",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
        // An empty file is enough: only its presence is needed to make an owned, writable folder
        // resolve as installed.
        QFile marker(root() + "/app-marked/" + DataFolder::InstalledMarker);
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    void cleanupTestCase()
    {
        // Restores owner write on app-readonly, leaving it as the only folder whose permissions
        // the slots change back.
        QFile::setPermissions(root() + "/app-readonly",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("app");    // which folder the executable lies in
        QTest::addColumn<bool>("otherUser"); // the folders belong to somebody else
        QTest::addColumn<QString>("explicitFolder");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("kind");         // -1: refused
        QTest::addColumn<QString>("expected"); // the folder, or a part of the refusal

        // Kinds travel as int because the column is int, which also leaves -1 free to mean a
        // refusal.
        const int portable = int(DataFolder::Kind::Portable);
        const int installed = int(DataFolder::Kind::Installed);
        const int named = int(DataFolder::Kind::Explicit);
        // For the portable kind the expected value is relative to the temporary root; resolution()
        // prefixes root() + "/", so "app-own/" becomes <root>/app-own/.
        QTest::newRow("writable folder of the user's own: portable") << "own" << false << ""
                                                                     << "/x/share"
                                                                     << "/home/u" << portable << "app-own/";
        QTest::newRow("read-only folder: XDG_DATA_HOME") << "readonly" << false << ""
                                                         << "/x/share"
                                                         << "/home/u" << installed << "/x/share/tolmarsh/";
        // The trailing slash on XDG_DATA_HOME is not doubled: "/x/share/" still gives
        // "/x/share/tolmarsh/".
        QTest::newRow("another user's folder: XDG_DATA_HOME")
            << "own" << true << ""
            << "/x/share/"
            << "/home/u" << installed << "/x/share/tolmarsh/";
        QTest::newRow("installed copy, even for its owner") << "marked" << false << ""
                                                            << "/x/share"
                                                            << "/home/u" << installed << "/x/share/tolmarsh/";
        QTest::newRow("no XDG_DATA_HOME: ~/.local/share")
            << "readonly" << false << ""
            << ""
            << "/home/u" << installed << "/home/u/.local/share/tolmarsh/";
        // A relative XDG_DATA_HOME falls back to the home folder, and the home's trailing slash is
        // not doubled either.
        QTest::newRow("relative XDG_DATA_HOME is ignored")
            << "readonly" << false << ""
            << "share"
            << "/home/u/" << installed << "/home/u/.local/share/tolmarsh/";
        // The explicit folder is normalised: "/srv/ci//data" loses its double slash and gains a
        // trailing one.
        QTest::newRow("--data-dir wins over a portable folder") << "own" << false << "/srv/ci//data"
                                                                << "/x/share"
                                                                << "/home/u" << named << "/srv/ci/data/";
        QTest::newRow("TOLMARSH_DATA wins over the data folder") << "readonly" << false << "/srv/data/"
                                                                 << "/x/share"
                                                                 << "/home/u" << named << "/srv/data/";
        // The expected path is computed when the data is built, from the test's working folder,
        // the same folder Resolve resolves a relative explicit path against.
        QTest::newRow("relative --data-dir: from the working folder")
            << "own" << false << "rel/data"
            << ""
            << "/home/u" << named << QDir::current().absoluteFilePath("rel/data") + "/";
        // The refusal quotes the path with its trailing slash and ends with otherFolderHint, which
        // resolution() sets to "另选。".
        QTest::newRow("refused: a blank in --data-dir")
            << "own" << false << "/srv/my data"
            << ""
            << "/home/u" << -1
            << "数据文件夹'/srv/my data/'包含空格或者括号，客户端的命令行无法使用它。另选。";
        QTest::newRow("refused: a full-width bracket in TOLMARSH_DATA")
            << "own" << false << QStringLiteral("/srv/数据（新）") << ""
            << "/home/u" << -1 << QStringLiteral("数据文件夹'/srv/数据（新）/'包含空格或者括号");
        // The blank lies in the home folder, yet the refusal quotes the full composed data path.
        QTest::newRow("refused: a blank in the home folder")
            << "readonly" << false << ""
            << ""
            << "/home/John Smith" << -1
            << "数据文件夹'/home/John Smith/.local/share/tolmarsh/'包含空格或者括号";
        QTest::newRow("refused: a bracket in XDG_DATA_HOME")
            << "marked" << false << ""
            << "/x/share(1)"
            << "/home/u" << -1 << "数据文件夹'/x/share(1)/tolmarsh/'";
        // With neither XDG_DATA_HOME nor HOME there is no folder to fall back to, so this refusal
        // names the missing HOME instead of a path.
        QTest::newRow("refused: no home folder") << "readonly" << false << ""
                                                 << ""
                                                 << "" << -1 << "用户的主文件夹未知（HOME 未设置）。另选。";
    }
    void resolution()
    {
        QFETCH(QString, app);
        QFETCH(bool, otherUser);
        QFETCH(QString, explicitFolder);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(int, kind);
        QFETCH(QString, expected);

        DataFolder::Inputs inputs;
        inputs.appFolder = root() + "/app-" + app + "/";
        inputs.explicitFolder = explicitFolder;
        inputs.explicitSource = "--data-dir";
        inputs.xdgDataHome = xdg;
        inputs.home = home;
        // A uid other than the effective one makes the executable's folder belong to somebody
        // else, which rules out the portable choice.
        inputs.user = otherUser ? ::geteuid() + 1 : ::geteuid();
        inputs.otherFolderHint = "另选。";
        // Snapshotting the whole root lets the comparison after Resolve prove it created no folder
        // or file, even in a refused case.
        const QStringList before = Tree(root());

        DataFolder folder;
        QString error;
        const bool ok = DataFolder::Resolve(inputs, folder, error);
        // Deciding makes nothing.
        QCOMPARE(Tree(root()), before);
        // Refused rows check only that the error contains the expected text, so a row may give
        // just the start of the message.
        if (kind < 0) {
            QVERIFY2(!ok, qPrintable(folder.Path()));
            QVERIFY2(error.contains(expected), qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(int(folder.GetKind()), kind);
        QCOMPARE(folder.Path(), kind == int(DataFolder::Kind::Portable) ? root() + "/" + expected : expected);
        // Temp carries a trailing slash while Logs does not; both are built by appending to
        // Path(), which already ends in a slash.
        QCOMPARE(folder.TempFolder(), folder.Path() + "Temp/");
        QCOMPARE(folder.LogsFolder(), folder.Path() + "Logs");
        QCOMPARE(folder.HistoryFile(), folder.Path() + "history.db");
        // Only an installed copy starts from the accounts beside the executable.
        QCOMPARE(folder.StartingAccountsFolder(),
                 kind == int(DataFolder::Kind::Installed) ? inputs.appFolder : QString());
        // Every accepted kind must come with a non-empty reason; the exact wording is checked in
        // reasonSaysWhyTheFolderWasChosen.
        QVERIFY(!folder.Reason().isEmpty());
    }

    void reasonSaysWhyTheFolderWasChosen_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("explicitFolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("portable") << "own"
                                  << ""
                                  << "程序所在的文件夹（便携使用）";
        QTest::newRow("read-only") << "readonly"
                                   << ""
                                   << "用户的数据文件夹（当前用户不能写入程序所在的文件夹）";
        QTest::newRow("installed") << "marked"
                                   << ""
                                   << "用户的数据文件夹（程序是安装在系统中的（程序所在的文件夹中有 "
                                      "tolmarsh.installed））";
        QTest::newRow("named") << "own"
                               << "/srv/data"
                               << "指定的文件夹（环境变量 TOLMARSH_DATA）";
    }
    void reasonSaysWhyTheFolderWasChosen()
    {
        QFETCH(QString, app);
        QFETCH(QString, explicitFolder);
        QFETCH(QString, reason);
        DataFolder::Inputs inputs;
        inputs.appFolder = root() + "/app-" + app + "/";
        inputs.explicitFolder = explicitFolder;
        // The explicit source text is copied into the reason of a named folder, as the "named" row
        // shows; for the other rows it is unused.
        inputs.explicitSource = "环境变量 TOLMARSH_DATA";
        inputs.home = "/home/u";
        inputs.user = ::geteuid();
        DataFolder folder;
        QString error;
        QVERIFY2(DataFolder::Resolve(inputs, folder, error), qPrintable(error));
        QCOMPARE(folder.Reason(), reason);
    }

    void refusesWhatTheInstallFolderRefuses_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path :
             {QStringLiteral("/opt/a b/"), QStringLiteral("/opt/a(b/"), QStringLiteral("/opt/a)b/"),
              QStringLiteral("/opt/工具（旧/"), QStringLiteral("/opt/工具）/"), QStringLiteral("/opt/tools/"),
              QStringLiteral("/opt/my-tools_2.0/"), QStringLiteral("/opt/[x]/"),
              QStringLiteral("/opt/a\tb/")})
            QTest::newRow(qPrintable(path)) << path;
    }
    void refusesWhatTheInstallFolderRefuses()
    {
        // The same command line takes both folders: one rule for both.
        QFETCH(QString, path);
        // The rows mix blanks, ASCII and full-width brackets, square brackets, a tab and plain
        // names; each row passes only if a null refused character from DataFolder coincides with
        // an empty install-folder refusal.
        QCOMPARE(DataFolder::RefusedCharacter(path).isNull(), InstallFolderRefusal(path).isEmpty());
    }

    void prepareMakesAPrivateFolder()
    {
        // Nothing under base exists yet, so Prepare has to create three levels: made, share and
        // tolmarsh.
        const QString base = root() + "/made";
        const DataFolder folder(DataFolder::Kind::Installed, base + "/share/tolmarsh/",
                                root() + "/app-readonly/");
        QString error;
        // The second Prepare below finds the folders already there and must succeed, and the tree
        // comparison shows it added nothing.
        QVERIFY2(folder.Prepare(error), qPrintable(error));
        // Every folder it made is the user's alone, whatever the umask.
        for (const QString& made : {base, base + "/share", base + "/share/tolmarsh"})
            QCOMPARE(Mode(made), mode_t(0700));
        // Again: the folder is there and in order.
        QVERIFY2(folder.Prepare(error), qPrintable(error));
        QCOMPARE(Tree(base), QStringList({"share", "share/tolmarsh"}));
    }

    void prepareTakesTheExecutablesFolderAsItIs()
    {
        // A portable copy's folder is the user's own and already there; its mode is the user's.
        const QString app = root() + "/app-open/";
        QVERIFY(QDir().mkpath(app));
        // Mode 0775 lets the group write, which Installed and Explicit folders refuse in
        // prepareRefusesAFolderOthersMayChange.
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 0775), 0);
        QString error;
        // A portable folder is accepted as it stands: Prepare neither refuses it nor tightens its
        // mode to 0700.
        QVERIFY2(DataFolder::Portable(app).Prepare(error), qPrintable(error));
        QCOMPARE(Mode(app), mode_t(0775));
    }

    void prepareRefusesAFolderOthersMayChange_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("group may write") << "group"
                                         << "同组的用户可以写入（权限 0770）";
        QTest::newRow("everybody may write") << "everybody"
                                             << "所有用户都可以写入（权限 0777）";
        QTest::newRow("a file") << "file"
                                << "不是一个文件夹";
        QTest::newRow("another user's") << "other"
                                        << "属于另一个用户";
    }
    void prepareRefusesAFolderOthersMayChange()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        const QString path = root() + "/refused-" + what;
        if (what == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(path));
            if (what == "other") {
                // Only root can give a folder away.
                if (::geteuid() != 0)
                    QSKIP("needs root to give a folder to another user");
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            }
            // The "other" folder gets 0700, so its owner is the only thing that can make Prepare
            // refuse it.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), what == "group"       ? 0770
                                                                  : what == "everybody" ? 0777
                                                                                        : 0700),
                     0);
        }
        // Both non-portable kinds must refuse the same folder, and each error must start with the
        // quoted path before its reason.
        for (const auto kind : {DataFolder::Kind::Installed, DataFolder::Kind::Explicit}) {
            const DataFolder folder(kind, path + "/", root() + "/app-own/");
            QString error;
            QVERIFY(!folder.Prepare(error));
            QVERIFY2(error.startsWith("数据文件夹'" + path + "/'") && error.contains(reason),
                     qPrintable(error));
        }
    }

    void prepareSaysWhyAFolderCannotBeMade()
    {
        // A regular file where a folder is needed makes the creation of share/tolmarsh beneath it
        // fail.
        const QString blocker = root() + "/blocker";
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const DataFolder folder(DataFolder::Kind::Installed, blocker + "/share/tolmarsh/",
                                root() + "/app-own/");
        QString error;
        QVERIFY(!folder.Prepare(error));
        // The error quotes the full folder that was to be made, not the blocking file, followed by
        // a full-width colon and the cause.
        QVERIFY2(error.startsWith("无法创建数据文件夹'" + blocker + "/share/tolmarsh/'："),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_data_folder.moc"
