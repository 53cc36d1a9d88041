#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/CliVersion.h"

#include <QCoreApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // The child's output and the wrapper scripts use the locale's character set.
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // --version needs nothing of a run. Whatever the options refuse, the run says.
    CliOptions options;
    QString error;
    if (CliOptions::Parse(arguments, options, error) && options.version && !options.help) {
        std::fputs(qUtf8Printable(CliVersion::Text(options)), stdout);
        // A pipeline that reads the version must not take a lost one for an answer.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? CliRun::AllSucceeded : CliRun::BadInput;
    }
    CliRun run;
    return run.Exec(arguments);
}
