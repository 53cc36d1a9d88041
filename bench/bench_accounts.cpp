// tolmarsh-bench-accounts [ACCOUNTS] [ROUNDS]
//
// A login of a new user with a large set.xml (ACCOUNTS saved accounts, 100,000): the save merges
// the list in memory with what the file holds now, under the lock, while the window waits. Prints
// the read and the save time, each the median of ROUNDS (3) after a warm-up: wall time, and the
// processor time the save took, which the other programs on a shared machine do not inflate.
#include "BenchSupport.h"
#include "login/SavedConnectionFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CpuMs()
{
    timespec t = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int count = args.size() > 0 ? args.at(0).toInt() : 100000;
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 3;
    if (count < 1 || rounds < 1 || args.size() > 2)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-accounts [ACCOUNTS] [ROUNDS]"));

    QTemporaryDir dir;
    if (!dir.isValid())
        bench::Fail(QStringLiteral("no temporary folder: ") + dir.errorString());
    // Distinct accounts on a handful of services, as a large shared file holds them.
    QList<TDBInfo> accounts;
    accounts.reserve(count);
    for (int i = 0; i < count; ++i) {
        accounts.append({QStringLiteral("DB%1").arg(i % 16), QStringLiteral("user%1").arg(i),
                         QStringLiteral("pw%1").arg(i * 7919)});
    }
    SavedConnectionFile::Write(dir.path(), accounts);

    std::vector<double> readMs;
    std::vector<double> saveMs;
    std::vector<double> saveCpuMs;
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QList<TDBInfo> saved;
        SavedConnectionFile::ReadInto(dir.path(), saved);
        const double read = double(timer.nsecsElapsed()) / 1e6;
        if (saved.size() != count + round)
            bench::Fail(
                QStringLiteral("the file holds %1 accounts, not %2").arg(saved.size()).arg(count + round));

        // The login dialog's save: the whole list with the new user appended.
        saved.append({QStringLiteral("DB0"), QStringLiteral("new%1").arg(round), QStringLiteral("pw")});
        const double cpuBefore = CpuMs();
        timer.restart();
        const SavedConnectionFile::WriteResult result = SavedConnectionFile::Write(dir.path(), saved);
        const double save = double(timer.nsecsElapsed()) / 1e6;
        const double saveCpu = CpuMs() - cpuBefore;
        if (!result.Learned.isEmpty())
            bench::Fail(QStringLiteral("the save learned accounts nobody else saved"));
        // Round 0 warms the caches up and is not counted.
        if (round > 0) {
            readMs.push_back(read);
            saveMs.push_back(save);
            saveCpuMs.push_back(saveCpu);
        }
    }
    std::printf("accounts %d\n", count);
    std::printf("read_ms %.1f\n", bench::Median(readMs));
    std::printf("save_ms %.1f\n", bench::Median(saveMs));
    std::printf("save_cpu_ms %.1f\n", bench::Median(saveCpuMs));
    return 0;
}
