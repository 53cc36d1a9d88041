// tolmarsh-bench-mktree DIR [FILES] [FOLDERS]
//
// Makes the tree the load benchmark reads: FILES empty files (100,000) spread evenly over FOLDERS
// folders (2,000) of mixed depth, half of them with a script ending. Deterministic, so every
// machine measures the same tree. Refuses a DIR that already exists.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const char* const kScriptEndings[] = {".sql", ".txt", ".pck", ".fnc", ".prc", ".vw",
                                      ".pkb", ".pks", ".trg", ".tpb", ".tps"};
// Near misses included: an ending in the middle, a different case, a longer ending.
const char* const kOtherEndings[] = {".log", ".bak", ".csv", ".sql.bak", ".SQL", ".xml", ".sqlx", ".md"};

// A fixed linear congruential sequence: the same tree everywhere.
struct Sequence
{
    uint64_t state = 20240601;
    uint32_t Next(uint32_t bound)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state >> 33) % bound);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 3)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-mktree DIR [FILES] [FOLDERS]"));
    const QString root = QDir::cleanPath(QDir(args[0]).absolutePath());
    const int files = args.size() > 1 ? args[1].toInt() : 100000;
    const int folders = args.size() > 2 ? args[2].toInt() : 2000;
    if (files <= 0 || folders <= 0)
        bench::Fail(QStringLiteral("FILES and FOLDERS must be positive numbers"));
    if (QFileInfo::exists(root))
        bench::Fail(QStringLiteral("%1 exists already; remove it to make a new tree").arg(root));

    Sequence seq;
    // Each folder hangs below a random earlier one: a few long chains, many shallow branches.
    std::vector<QString> paths(static_cast<size_t>(folders));
    int deepest = 0;
    std::vector<int> depth(static_cast<size_t>(folders), 1);
    for (int i = 0; i < folders; ++i) {
        const QString name = i % 17 == 0 ? QStringLiteral("模块 %1").arg(i) : QStringLiteral("dir%1").arg(i);
        if (i < 8) {
            paths[size_t(i)] = root + QLatin1Char('/') + name;
        } else {
            const int parent = int(seq.Next(uint32_t(i)));
            paths[size_t(i)] = paths[size_t(parent)] + QLatin1Char('/') + name;
            depth[size_t(i)] = depth[size_t(parent)] + 1;
        }
        deepest = std::max(deepest, depth[size_t(i)]);
        if (!QDir().mkpath(paths[size_t(i)]))
            bench::Fail(QStringLiteral("cannot make %1").arg(paths[size_t(i)]));
    }

    int scripts = 0;
    for (int f = 0; f < files; ++f) {
        const QString& folder = paths[size_t(f % folders)];
        const bool script = f % 2 == 0;
        const char* ending = script ? kScriptEndings[seq.Next(std::size(kScriptEndings))]
                                    : kOtherEndings[seq.Next(std::size(kOtherEndings))];
        const QString stem = f % 10 == 4 ? QStringLiteral("升级脚本_%1").arg(f)
                                         : QStringLiteral("obj_%1_%2").arg(f).arg(seq.Next(1000000));
        QFile file(folder + QLatin1Char('/') + stem + QLatin1String(ending));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            bench::Fail(QStringLiteral("cannot make %1: %2").arg(file.fileName(), file.errorString()));
        scripts += script ? 1 : 0;
    }
    std::printf("folders %d\nfiles %d\nscripts %d\ndeepest %d\n", folders, files, scripts, deepest);
    return 0;
}
