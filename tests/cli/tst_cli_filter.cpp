/*
 * Tests PathFilter. Each pattern is matched against the whole path of a script below the folder of
 * the folder list it lies in. Apply keeps a path that matches any include, or every path when no
 * include is given, unless an exclude matches it. The pattern rows cover *, **, ?, sets, ranges,
 * negation, escapes and case, each checked as both an include and an exclude. The other rows cover
 * how the relative path is found when folders share a prefix, nest, are quoted, are padded with
 * blanks, are relative, or do not contain the path.
 */
#include "cli/PathFilter.h"

#include <QTest>

// Which loaded scripts --include and --exclude keep: the patterns' wildcards, matched against the
// path below the listed folder the loader found each script in.
class TestCliFilter : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("* within a folder") << "*.sql"
                                           << "01_ddl.sql" << true;
        QTest::newRow("* not across /") << "*.sql"
                                        << "sub/01_ddl.sql" << false;
        // * also matches zero characters.
        QTest::newRow("* empty") << "a*.sql"
                                 << "a.sql" << true;
        QTest::newRow("*/ one folder") << "*/*.sql"
                                       << "sub/01.sql" << true;
        QTest::newRow("*/ not two folders") << "*/*.sql"
                                            << "a/b/01.sql" << false;
        QTest::newRow("**/ at any depth") << "**/*.sql"
                                          << "a/b/c/01.sql" << true;
        QTest::newRow("**/ also at the top") << "**/*.sql"
                                             << "01.sql" << true;
        QTest::newRow("**/ in the middle, no folder") << "rel/**/*.pks"
                                                      << "rel/pkg.pks" << true;
        QTest::newRow("**/ in the middle, two folders") << "rel/**/*.pks"
                                                        << "rel/a/b/pkg.pks" << true;
        QTest::newRow("**/ keeps the folder before it") << "rel/**/*.pks"
                                                        << "other/rel/pkg.pks" << false;
        QTest::newRow("trailing ** below a folder") << "old/**"
                                                    << "old/x/y.sql" << true;
        QTest::newRow("trailing ** not beside it") << "old/**"
                                                   << "older/y.sql" << false;
        // Inside a name, ** matches across /, unlike *.
        QTest::newRow("** inside a name crosses /") << "a**z.sql"
                                                    << "ab/cz.sql" << true;
        // A pattern must cover the whole relative path; matching a leading folder or a prefix is
        // not enough.
        QTest::newRow("whole path, not a part") << "ddl"
                                                << "ddl/01.sql" << false;
        QTest::newRow("whole path, no suffix") << "01.sql"
                                               << "01.sql.bak.sql" << false;
        QTest::newRow("? one character") << "0?.sql"
                                         << "01.sql" << true;
        QTest::newRow("? not two") << "0?.sql"
                                   << "012.sql" << false;
        QTest::newRow("? not /") << "a?b.sql"
                                 << "a/b.sql" << false;
        // ? matches one character, not one byte: the three-byte UTF-8 character counts as one.
        QTest::newRow("? one Chinese character") << "?表.sql" << QStringLiteral("建表.sql") << true;
        QTest::newRow("set") << "0[12].sql"
                             << "02.sql" << true;
        QTest::newRow("set, other") << "0[12].sql"
                                    << "03.sql" << false;
        QTest::newRow("range") << "[a-c]*.sql"
                               << "b_x.sql" << true;
        // Both [! and [^ negate a set.
        QTest::newRow("negated with !") << "[!a]*.sql"
                                        << "a1.sql" << false;
        QTest::newRow("negated with ^") << "[^a]*.sql"
                                        << "b1.sql" << true;
        // A negated set never matches /, though / is not among its characters.
        QTest::newRow("negated set never /") << "a[!x]b.sql"
                                             << "a/b.sql" << false;
        QTest::newRow("set never /") << "a[/x]b.sql"
                                     << "a/b.sql" << false;
        // A ] placed first in a set is a member, not the set's end.
        QTest::newRow("] first in a set") << "[]x].sql"
                                          << "].sql" << true;
        // Regular-expression characters such as + and parentheses match only themselves.
        QTest::newRow("regex characters are plain") << "a+(b).sql"
                                                    << "a+(b).sql" << true;
        QTest::newRow("dot is plain") << "a.sql"
                                      << "axsql" << false;
        // A backslash makes the next character literal, so \* matches only a real asterisk.
        QTest::newRow("backslash escapes") << "\\*.sql"
                                           << "*.sql" << true;
        QTest::newRow("backslash escapes, not a wildcard") << "\\*.sql"
                                                           << "x.sql" << false;
        QTest::newRow("escaped bracket") << "\\[1].sql"
                                         << "[1].sql" << true;
        QTest::newRow("case-sensitive") << "*.SQL"
                                        << "a.sql" << false;
        QTest::newRow("Chinese names")
            << QStringLiteral("报表/*.sql") << QStringLiteral("报表/月报.sql") << true;
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        // An empty result means PatternRefusal accepts the pattern; every row here is expected to
        // pass.
        QCOMPARE(PathFilter::PatternRefusal(pattern), QString());
        // Used as the only include, the pattern keeps exactly what it matches; used as the only
        // exclude, it keeps exactly the rest.
        QCOMPARE(PathFilter({pattern}, {}, "/s").KeepsRelative(path), matches);
        QCOMPARE(PathFilter({}, {pattern}, "/s").KeepsRelative(path), !matches);
    }

    void includesAndExcludes_data()
    {
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QStringList>("kept");
        // Apply is expected to keep the input order, so kept lists follow this order.
        const QStringList all{"01.sql", "02.pks", "old/03.sql", "old/keep/04.sql", "tmp/05.sql"};
        QTest::newRow("nothing given keeps all") << QStringList{} << QStringList{} << all;
        QTest::newRow("any include") << QStringList{"*.pks", "old/*.sql"} << QStringList{}
                                     << QStringList{"02.pks", "old/03.sql"};
        QTest::newRow("excludes only")
            << QStringList{} << QStringList{"old/**", "tmp/*"} << QStringList{"01.sql", "02.pks"};
        QTest::newRow("an exclude beats an include")
            << QStringList{"**/*.sql"} << QStringList{"old/**"} << QStringList{"01.sql", "tmp/05.sql"};
        // An include list where no pattern matches keeps nothing, unlike an empty include list,
        // which keeps everything.
        QTest::newRow("nothing matches") << QStringList{"*.trg"} << QStringList{} << QStringList{};
    }
    void includesAndExcludes()
    {
        QFETCH(QStringList, includes);
        QFETCH(QStringList, excludes);
        QFETCH(QStringList, kept);
        QStringList paths;
        for (const char* p : {"01.sql", "02.pks", "old/03.sql", "old/keep/04.sql", "tmp/05.sql"})
            paths << QStringLiteral("/srv/rel/") + p;
        QStringList expected;
        for (const QString& p : kept)
            expected << "/srv/rel/" + p;
        const PathFilter filter(includes, excludes, "/srv/rel");
        // IsEmpty holds only when both lists are empty.
        QCOMPARE(filter.IsEmpty(), includes.isEmpty() && excludes.isEmpty());
        QCOMPARE(filter.Apply(paths), expected);
    }

    void relativePaths_data()
    {
        QTest::addColumn<QString>("folderList");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative");
        QTest::newRow("below the only folder") << "/srv/rel"
                                               << "/srv/rel/a/01.sql"
                                               << "a/01.sql";
        // A trailing / on the listed folder gives the same relative path.
        QTest::newRow("folder given with /") << "/srv/rel/"
                                             << "/srv/rel/01.sql"
                                             << "01.sql";
        QTest::newRow("second folder") << "/srv/a;/srv/b"
                                       << "/srv/b/x/01.sql"
                                       << "x/01.sql";
        // /srv/ab/01.sql is not taken as below /srv/a even though the string begins with it: the
        // folder must end at a /.
        QTest::newRow("not a prefix by name alone") << "/srv/a;/srv/ab"
                                                    << "/srv/ab/01.sql"
                                                    << "01.sql";
        // A folder below a listed one was scanned where it was first reached.
        QTest::newRow("nested, outer listed first") << "/srv;/srv/rel"
                                                    << "/srv/rel/01.sql"
                                                    << "rel/01.sql";
        QTest::newRow("nested, inner listed first") << "/srv/rel;/srv"
                                                    << "/srv/rel/01.sql"
                                                    << "01.sql";
        // Semicolons separate the folders, and double quotes keep a blank inside one of them.
        QTest::newRow("quoted folder with a blank") << "\"/srv/my rel\";/srv/b"
                                                    << "/srv/my rel/01.sql"
                                                    << "01.sql";
        QTest::newRow("blanks around the list") << "  /srv/rel  "
                                                << "/srv/rel/01.sql"
                                                << "01.sql";
        // A relative folder is stripped from a relative path in the same way.
        QTest::newRow("relative folder") << "rel"
                                         << "rel/sub/01.sql"
                                         << "sub/01.sql";
        // A path outside every listed folder is returned unchanged.
        QTest::newRow("outside every folder") << "/srv/rel"
                                              << "/other/01.sql"
                                              << "/other/01.sql";
    }
    void relativePaths()
    {
        QFETCH(QString, folderList);
        QFETCH(QString, path);
        QFETCH(QString, relative);
        // The include "**" is given so the filter has a pattern; only RelativePath is compared
        // here.
        const PathFilter filter({"**"}, {}, folderList);
        QCOMPARE(filter.RelativePath(path), relative);
        // Matched below the folder, not as the full path.
        if (relative != path)
            QVERIFY(PathFilter({relative}, {}, folderList).Keeps(path));
    }
};

QTEST_GUILESS_MAIN(TestCliFilter)
#include "tst_cli_filter.moc"
