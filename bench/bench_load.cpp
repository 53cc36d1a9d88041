// tolmarsh-bench-load [--memory] [--sorted] FOLDERLIST
//
// Does what the Refresh button does with the path field's text (split, scan, rows into the grid
// model, footer), without a window, and prints the row count. --memory adds the peak resident
// memory the load added, per row, beyond the paths' own UTF-16 characters. --sorted loads into a
// grid already sorted by file name, as after the operator clicked that header.
#include "BenchSupport.h"
#include "scripts/ListCommands.h"
#include "scripts/TScriptGrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bench::PrintMessagesToStderr();

    bool memory = false;
    bool sorted = false;
    QString folderList;
    bool haveList = false;
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == QLatin1String("--memory"))
            memory = true;
        else if (arg == QLatin1String("--sorted"))
            sorted = true;
        else if (!haveList) {
            folderList = arg;
            haveList = true;
        } else
            bench::Fail(QStringLiteral("usage: tolmarsh-bench-load [--memory] [--sorted] FOLDERLIST"));
    }
    if (!haveList)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-load [--memory] [--sorted] FOLDERLIST"));

    TScriptGrid grid;
    if (sorted)
        grid.HeaderClick(colFileName);

    const bool peakReset = memory && bench::ResetPeak();
    const long baseKiB = memory ? bench::StatusKiB("VmHWM") : 0;

    QElapsedTimer timer;
    timer.start();
    ListCommands::LoadFolders(folderList, grid);
    const qint64 loadNs = timer.nsecsElapsed();

    std::printf("rows %d\n", grid.RowCount());
    std::printf("footer %d\n", grid.FooterCount());
    std::printf("load_ms %.3f\n", double(loadNs) / 1e6);
    if (memory) {
        const long peakKiB = bench::StatusKiB("VmHWM");
        qint64 pathBytes = 0;
        qint64 slackBytes = 0;
        for (int row = 0; row < grid.RowCount(); ++row) {
            const QString& path = grid.Row(row).fileName;
            pathBytes += path.size() * qint64(sizeof(QChar));
            slackBytes += (path.capacity() - path.size()) * qint64(sizeof(QChar));
        }
        const double added = double(peakKiB - baseKiB) * 1024.0;
        std::printf("peak_reset %s\n", peakReset ? "yes" : "no");
        std::printf("base_hwm_kib %ld\n", baseKiB);
        std::printf("peak_hwm_kib %ld\n", peakKiB);
        std::printf("path_utf16_bytes %lld\n", static_cast<long long>(pathBytes));
        if (grid.RowCount() > 0) {
            std::printf("bytes_per_row %.1f\n", (added - double(pathBytes)) / grid.RowCount());
            // Room reserved behind the characters and never used: part of bytes_per_row.
            std::printf("unused_capacity_per_row %.1f\n", double(slackBytes) / grid.RowCount());
        }
    }
    return 0;
}
