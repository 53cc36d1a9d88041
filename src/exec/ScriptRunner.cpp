#include "exec/ScriptRunner.h"

#include "exec/ConsoleRunner.h"
#include "exec/PasswordRule.h"
#include "exec/WrapperFile.h"
#include "foundation/Seams.h"
#include "foundation/VisibleText.h"
#include "platform/FileTest.h"
#include "platform/SystemCodec.h"

#include <QFile>
#include <QScopeGuard>

namespace {

// Why a path cannot go into the wrapper's start line, empty when it can: a line break would end
// the line and start a statement of the file name's choosing, and the client takes no other
// control character safely either. The path stands between quotes of the kind it does not hold;
// one that holds both kinds would end its quotes early.
QString PathRefusal(const QString& path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("换行符");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("控制字符");
    }
    if (path.contains(QLatin1Char('\'')) && path.contains(QLatin1Char('"')))
        return QStringLiteral("单引号（'）和双引号（\"）");
    return {};
}

// The wrapper's line that starts the script:  @ '<path>';  or, for a path holding a single
// quote,  @ "<path>";  (the client takes either quote). The path is written as the bytes of the
// name on disk, which the client opens as they are: in the locale's character set a name it
// cannot express (Chinese under the C locale) would become '?' and name no file. The rest is
// ASCII, the same in every character set the client reads.
QByteArray StartLine(const QString& path)
{
    const char quote = path.contains(QLatin1Char('\'')) ? '"' : '\'';
    return QByteArray("@ ") + quote + QFile::encodeName(path) + quote + ';';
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
    if (ctx.exitCode)
        *ctx.exitCode = -1;
    seams().busyNotice(true);
    const auto busyNotice = qScopeGuard([] { seams().busyNotice(false); });

    const QString refusal = PathRefusal(fileName);
    if (!refusal.isEmpty()) {
        message = QStringLiteral("脚本的路径含有%1，不能安全地写入包装脚本，脚本未执行：\r\n%2")
                      .arg(refusal, VisibleText(fileName));
        return false;
    }
    // The password goes in as a line of the client's input: a line break in it would run the
    // rest as client commands. Every way in refuses such a password; this is the last guard.
    const QString passwordRefusal = PasswordRefusal(ctx.account.password);
    if (!passwordRefusal.isEmpty()) {
        message = passwordRefusal + QStringLiteral("，脚本未执行");
        return false;
    }

    const QString home = seams().findOracleHome();
    const QString program = SqlPlusProgramIn(home);

    // The client on this system reads LF scripts; a CR would end up in the script path.
    const QByteArray text = QByteArray("set define off\n") + StartLine(fileName) + QByteArray("\nExit;\n");
    WrapperFile wrapper(ctx.appFolder + QStringLiteral("Temp/"),
                        QStringLiteral("Import_") + WrapperNameFor(fileName) + QStringLiteral(".sql"));
    if (!wrapper.Create(text, message))
        return false;

    const ScriptAccount& account = ctx.account;
    // The password goes in on standard input, where the client asks for it when the logon names
    // none: on the command line every local user could read it, and the error text quotes it.
    const QString arguments = QStringLiteral("%1@%2 @%3 ").arg(account.user, account.server, wrapper.Path());
    ConsoleRun run;
    run.exePath = program;
    run.arguments = arguments;
    // In the locale's character set, as the logon check sends it.
    run.input = SystemCodec::Current().encode(account.password + QLatin1Char('\n'));
    run.output = ctx.output;
    const int code = seams().runConsoleProcess(run);
    message = run.message;
    if (ctx.exitCode)
        *ctx.exitCode = run.exitCode;
    return code == 0;
}
