#pragma once

#include "ScriptedClient.h"
#include "foundation/ConsoleRun.h"
#include "login/LoginState.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <functional>

// Stands in for the client behind seams().startClient (through ScriptedClient): reads the wrapper
// the tool wrote to learn which script runs, records it with the logon it was given, and answers
// with the outcome the test scripted for that script.
struct FakeClient
{
    QStringList runs;
    // The "<user>@<service>" each run was started with, in order.
    QStringList logons;
    QHash<QString, QString> failures;
    // Runs while a script "runs", before its outcome is known.
    std::function<void(const QString& script)> during;

    int operator()(const ConsoleRun& run, ConsoleResult& result)
    {
        const QStringList parts = run.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QFile wrapper(parts.value(1).mid(1));
        if (!wrapper.open(QIODevice::ReadOnly)) {
            result.message = QStringLiteral("no wrapper");
            return -1;
        }
        QString script;
        for (const QByteArray& line : wrapper.readAll().split('\n')) {
            if (line.startsWith("@ '"))
                script = QString::fromLocal8Bit(line.mid(3, line.size() - 5));
        }
        runs << script;
        logons << parts.value(0);
        if (during)
            during(script);
        if (failures.contains(script)) {
            result.message = failures.value(script);
            return -1;
        }
        result.exitCode = 0;
        return 0;
    }

    // The startClient seam answering through this fake, which must outlive it.
    std::function<std::unique_ptr<IClientProcess>(ConsoleRun)> Seam()
    {
        return ScriptedClient(
            [this](const ConsoleRun& run, ConsoleResult& result) { return (*this)(run, result); });
    }
};

// Stands in for the login dialog behind seams().runLoginDialog: OK (0) logs scott/tiger in when
// nobody is logged in, keeping a service already chosen or taking ORCL; other answers change
// nothing. Returns the answer, which the dialog's done takes as answer == 0.
inline int AnswerLoginDialog(int answer)
{
    if (answer == 0 && CurrentUser.isEmpty()) {
        CurrentUser = QStringLiteral("scott");
        CurrentPassword = QStringLiteral("tiger");
        if (CurrentServer.isEmpty())
            CurrentServer = QStringLiteral("ORCL");
    }
    return answer;
}
