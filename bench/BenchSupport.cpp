#include "BenchSupport.h"

#include "exec/ConsoleProcess.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    // The file is small and generated on read: one readAll sees a consistent snapshot.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool ResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly))
        return false;
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    return clearRefs.write("5") == 1 && clearRefs.flush();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

void PrintMessagesToStderr()
{
    // Everything a run needs, as the program has it; nothing here prompts anybody.
    seams().startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
    seams().findOracleHome = [] { return FindOracleHome(); };
    seams().showMessage = [](const QString& text) {
        std::fprintf(stderr, "message: %s\n", qUtf8Printable(text));
    };
    seams().reportError = [](const QString& text) {
        std::fprintf(stderr, "error: %s\n", qUtf8Printable(text));
    };
}

void RunUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::exit(2);
}

} // namespace bench
