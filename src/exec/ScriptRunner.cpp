#include "exec/ScriptRunner.h"

#include "app/Seams.h"
#include "app/TolmarshError.h"
#include "exec/ConsoleRunner.h"
#include "exec/OracleLocator.h"
#include "login/LoginState.h"
#include "platform/FileTest.h"
#include "platform/SystemCodec.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace {

// Runs a step on every way out of a scope.
template <typename Fn> class OnExit
{
public:
    explicit OnExit(Fn fn) : m_fn(std::move(fn)) {}
    ~OnExit() { m_fn(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Fn m_fn;
};

void RaiseIoError(const QFile& file)
{
    throw TolmarshError(file.errorString());
}

// A wrapper that could not be deleted gets the new lines appended to its old content. On any
// failure the file is left as it is and the error goes to the caller.
void WriteWrapper(const QString& path, const QString& scriptPath)
{
    // The client on this system reads LF scripts; a CR would end up in the script path.
    const QString text = QStringLiteral("set define off\n@ '") + scriptPath + QStringLiteral("';\nExit;\n");
    const QByteArray bytes = SystemCodec::Current().encode(text);

    QFile file(path);
    const QIODevice::OpenMode mode =
        IsExistingFile(path) ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly;
    if (!file.open(mode))
        RaiseIoError(file);
    if (file.write(bytes) != bytes.size() || !file.flush())
        RaiseIoError(file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        RaiseIoError(file);
}

} // namespace

QString WrapperNameFor(const QString& scriptPath, const PathStyle& style)
{
    qsizetype i = scriptPath.size() - 1;
    while (i >= 0 && !style.EndsFolder(scriptPath.at(i)))
        --i;
    QString name = scriptPath.mid(i + 1);
    name.remove(QLatin1Char(' '));
    // No full stop at all leaves nothing in front of it: such scripts share "Import_.sql".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QString SqlPlusProgramIn(const QString& home)
{
    const QString inBin = home + QStringLiteral("/bin/sqlplus");
    if (IsExistingFile(inBin))
        return inBin;
    const QString direct = home + QStringLiteral("/sqlplus");
    if (IsExistingFile(direct))
        return direct;
    // Not there either: the start failure names this path.
    return inBin;
}

bool RunScriptFile(const QString& fileName, QString& message, const ScriptRunContext& ctx)
{
    bool result = false;
    if (ctx.showBusy)
        ctx.showBusy();
    const auto hideBusy = [&ctx] {
        if (ctx.hideBusy)
            ctx.hideBusy();
    };
    const OnExit<decltype(hideBusy)> busyNotice(hideBusy);

    const QString home = ctx.findOracleHome ? ctx.findOracleHome() : FindOracleHome();
    const QString program = SqlPlusProgramIn(home);

    const QString tempFolder = ctx.appFolder + QStringLiteral("Temp/");
    const QString wrapperPath =
        tempFolder + QStringLiteral("Import_") + WrapperNameFor(fileName) + QStringLiteral(".sql");
    // A folder that could not be made shows up as the failure to write the wrapper.
    QDir().mkpath(tempFolder);
    if (IsExistingFile(wrapperPath))
        QFile::remove(wrapperPath);
    WriteWrapper(wrapperPath, fileName);

    {
        const auto removeWrapper = [&wrapperPath] {
            if (IsExistingFile(wrapperPath))
                QFile::remove(wrapperPath);
        };
        const OnExit<decltype(removeWrapper)> wrapperCleanup(removeWrapper);

        const ScriptAccount account =
            ctx.account ? ctx.account() : ScriptAccount{CurrentUser, CurrentPassword, CurrentServer};
        const QString arguments =
            QStringLiteral("%1/%2@%3 @%4 ").arg(account.user, account.password, account.server, wrapperPath);
        const int code = seams().runConsoleProcess ? seams().runConsoleProcess(program, arguments, message)
                                                   : RunConsoleProcess(program, arguments, message);
        result = code == 0;
    }
    return result;
}
