// tolmarsh-bench-ledger make DIR
// tolmarsh-bench-ledger check DIR [ROUNDS]
//
// make: DIR/history.db, a run ledger of 1,000,000 runs on 20 accounts, and DIR/files, the 2,000
// scripts of 4 KiB a batch start checks (20 folders of 100). Of those files on app@DB00 a quarter
// is applied (half of them through a copy at another path), a quarter changed, a quarter failed
// last time, a quarter new. Deterministic; refuses a DIR that exists.
//
// check: what a batch start does on app@DB00: opens the ledger, computes the digests of the 2,000
// files and looks their states up in one call. A warm-up round, then ROUNDS (5) measured ones;
// prints the medians (wall time, and the processor time the process used) and how many files came
// out in each state.
#include "BenchSupport.h"
#include "history/RunLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 1000000;
constexpr int kAccounts = 20;
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr int kFileBytes = 4096;
constexpr int kBatch = 20000;
const QString kAccount = QStringLiteral("app@DB00");

QString FilePath(const QString& dir, int i)
{
    return QStringLiteral("%1/files/r%2/%3_obj_%4.sql")
        .arg(dir)
        .arg(i / kFilesPerFolder, 2, 10, QLatin1Char('0'))
        .arg(i % kFilesPerFolder, 3, 10, QLatin1Char('0'))
        .arg(i);
}

// 4 KiB of plausible script text, different for every i (and for every version of it).
QByteArray Script(int i, int version = 0)
{
    QByteArray text =
        "-- object " + QByteArray::number(i) + " version " + QByteArray::number(version) + "\r\n";
    for (int line = 0; text.size() < kFileBytes; ++line)
        text += "insert into t_" + QByteArray::number(i) + " (id, name) values (" + QByteArray::number(line) +
                ", 'row " + QByteArray::number(line) + "');\r\n";
    text.truncate(kFileBytes - 2);
    return text + "\r\n";
}

// The processor time this process used, in ms: steadier than the wall clock on a busy machine.
double CpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A fixed linear congruential sequence: the same ledger everywhere.
struct Sequence
{
    uint64_t state = 20261213;
    uint32_t Next(uint32_t bound)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state >> 33) % bound);
    }
};

int Make(QString dir)
{
    if (QFileInfo::exists(dir))
        bench::Fail(QStringLiteral("%1 exists already; remove it to make a new ledger").arg(dir));
    if (!QDir().mkpath(dir))
        bench::Fail(QStringLiteral("cannot make %1").arg(dir));
    // The paths as check will spell them, whatever links lead to the folder.
    dir = QFileInfo(dir).canonicalFilePath();
    const int files = kFolders * kFilesPerFolder;
    for (int i = 0; i < files; ++i) {
        const QString path = FilePath(dir, i);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(Script(i)) != kFileBytes)
            bench::Fail(QStringLiteral("cannot write %1").arg(path));
    }

    RunLedger ledger;
    if (!ledger.Open(dir + QStringLiteral("/history.db")))
        bench::Fail(ledger.Error());
    const QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    Sequence seq;
    QList<LedgerEntry> batch;
    int recorded = 0;
    const auto add = [&](const QString& account, const QString& path, const QByteArray& content,
                         LedgerResult result) {
        LedgerEntry e;
        e.account = account;
        e.path = path;
        e.digest = ScriptDigest::OfBytes(content);
        e.started = start.addMSecs(qint64(recorded) * 60000);
        e.durationMs = 200 + seq.Next(5000);
        e.result = result;
        e.exitCode = result == LedgerResult::Succeeded ? 0 : 1;
        e.logFile = e.started.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
        e.osUser = QStringLiteral("deploy");
        e.host = QStringLiteral("build01");
        batch << e;
        ++recorded;
        if (batch.size() == kBatch) {
            if (!ledger.Record(batch))
                bench::Fail(ledger.Error());
            batch.clear();
        }
    };
    // The checked files' own history, spread through the ledger's.
    const int background = kRuns - files - files / 4;
    int next = 0;
    for (int r = 0; r < background; ++r) {
        const int release = int(seq.Next(2000));
        const int step = int(seq.Next(200));
        const QString path = QStringLiteral("/srv/deploy/release-%1/%2_step.sql").arg(release).arg(step);
        const QByteArray content = "release " + QByteArray::number(release) + " step " +
                                   QByteArray::number(step) + " edit " + QByteArray::number(seq.Next(3));
        const uint32_t roll = seq.Next(100);
        add(QStringLiteral("app@DB%1").arg(seq.Next(kAccounts), 2, 10, QLatin1Char('0')), path, content,
            roll < 90   ? LedgerResult::Succeeded
            : roll < 98 ? LedgerResult::Failed
                        : LedgerResult::Stopped);
        // One of the checked files' runs about every 400 background runs.
        if (r % 400 == 0 && next < files) {
            const int i = next++;
            const QString here = FilePath(dir, i);
            switch (i % 4) {
            case 0: // applied, every other one through an older copy elsewhere
                add(kAccount, i % 8 == 0 ? here : QStringLiteral("/srv/deploy/old/%1.sql").arg(i), Script(i),
                    LedgerResult::Succeeded);
                break;
            case 1: // changed: an earlier version succeeded here, the new one failed once
                add(kAccount, here, Script(i, 1), LedgerResult::Succeeded);
                add(kAccount, here, Script(i), LedgerResult::Failed);
                break;
            case 2: // failed last time
                add(kAccount, here, Script(i), LedgerResult::Failed);
                break;
            default: // new here: it ran on another account only
                add(QStringLiteral("app@DB01"), here, Script(i), LedgerResult::Succeeded);
                break;
            }
        }
    }
    while (recorded < kRuns)
        add(QStringLiteral("app@DB19"), QStringLiteral("/srv/deploy/tail/%1.sql").arg(recorded), "tail",
            LedgerResult::Succeeded);
    if (!batch.isEmpty() && !ledger.Record(batch))
        bench::Fail(ledger.Error());
    std::printf("runs %d\nfiles %d\n", recorded, files);
    return 0;
}

int Check(const QString& dir, int rounds)
{
    const int count = kFolders * kFilesPerFolder;
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << FilePath(dir, i);

    std::vector<double> total;
    std::vector<double> digests;
    std::vector<double> lookups;
    std::vector<double> cpu;
    int tally[4] = {};
    for (int round = 0; round <= rounds; ++round) {
        const double cpuStart = CpuMs();
        QElapsedTimer timer;
        timer.start();
        RunLedger ledger;
        if (!ledger.Open(dir + QStringLiteral("/history.db")))
            bench::Fail(ledger.Error());
        QList<RunLedger::File> files;
        files.reserve(count);
        for (const QString& path : paths) {
            QString error;
            files.append({path, ScriptDigest::OfFile(path, &error)});
            if (!error.isEmpty())
                bench::Fail(error);
        }
        const qint64 digestNs = timer.nsecsElapsed();
        QList<LedgerState> states;
        if (!ledger.States(kAccount, files, states))
            bench::Fail(ledger.Error());
        const qint64 totalNs = timer.nsecsElapsed();
        const double cpuMs = CpuMs() - cpuStart;
        if (round == 0) {
            for (const LedgerState& s : states)
                ++tally[int(s.kind)];
            continue; // the warm-up round
        }
        total.push_back(double(totalNs) / 1e6);
        digests.push_back(double(digestNs) / 1e6);
        lookups.push_back(double(totalNs - digestNs) / 1e6);
        cpu.push_back(cpuMs);
    }
    std::printf("files %d\n", count);
    std::printf("check_ms %.1f\n", bench::Median(total));
    std::printf("digest_ms %.1f\n", bench::Median(digests));
    std::printf("states_ms %.1f\n", bench::Median(lookups));
    std::printf("cpu_ms %.1f\n", bench::Median(cpu));
    std::printf("new %d\napplied %d\nchanged %d\nfailed_last_time %d\n", tally[int(LedgerStateKind::New)],
                tally[int(LedgerStateKind::Applied)], tally[int(LedgerStateKind::Changed)],
                tally[int(LedgerStateKind::FailedLastTime)]);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString usage = QStringLiteral("usage: tolmarsh-bench-ledger make DIR | check DIR [ROUNDS]");
    if (args.size() == 2 && args[0] == QLatin1String("make"))
        return Make(QDir::cleanPath(QDir(args[1]).absolutePath()));
    if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("check")) {
        const int rounds = args.size() == 3 ? args[2].toInt() : 5;
        if (rounds <= 0)
            bench::Fail(usage);
        const QString dir = QFileInfo(args[1]).canonicalFilePath();
        if (dir.isEmpty())
            bench::Fail(QStringLiteral("%1 does not exist; make it first").arg(args[1]));
        return Check(dir, rounds);
    }
    bench::Fail(usage);
}
