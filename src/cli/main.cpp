#include "cli/CliRun.h"

#include <QCoreApplication>
#include <clocale>

int main(int argc, char** argv)
{
    // The child's output and the wrapper scripts use the locale's character set.
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    CliRun run;
    return run.Exec(QCoreApplication::arguments().mid(1));
}
