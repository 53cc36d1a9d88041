#include "login/ConnectionTester.h"

#include "exec/ConnectLine.h"
#include "exec/PasswordRule.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "platform/ChildSession.h"
#include "platform/SystemCodec.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace {

const QString kFailed = QStringLiteral("连接失败：");

// The client's own error lines: the ORA- lines, or the SP2- lines when there is none (after a
// refused logon the check's query only adds "SP2-0640: Not connected").
QStringList ErrorLines(const QString& output)
{
    QStringList ora;
    QStringList sp2;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("ORA-")))
            ora << line;
        else if (line.startsWith(QLatin1String("SP2-")))
            sp2 << line;
    }
    return ora.isEmpty() ? sp2 : ora;
}

bool Answered(const QString& output)
{
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        if (raw.trimmed() == QLatin1String("TOLMARSH_LOGON_OK"))
            return true;
    }
    return false;
}

// A line break in a name read from a saved-accounts file would end the connect line just as one
// in a password would.
bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool ConnectionTester::Test(const QString& server, const QString& user, const QString& password,
                            QString& message)
{
    return seams().testConnection(server, user, password, message);
}

bool ConnectionTester::TestInstalledClient(const QString& server, const QString& user,
                                           const QString& password, QString& message)
{
    // The check uses its own client process, so it may run while a script runs.
    const QString home = seams().findOracleHome();
    const QString program = home.isEmpty() ? QString() : SqlPlusProgramIn(home);
    return TestWithClient(program, server, user, password, message);
}

bool ConnectionTester::TestWithClient(const QString& program, const QString& server, const QString& user,
                                      const QString& password, QString& message, int timeoutMs)
{
    // Refused before any client starts: these values go into the client's input as they are.
    const QString refusal = PasswordRefusal(password);
    if (!refusal.isEmpty()) {
        message = kFailed + refusal;
        return false;
    }
    if (HasControlCharacter(user) || HasControlCharacter(server)) {
        message = kFailed + QStringLiteral("用户名或服务名中含有控制字符，不能安全地交给Oracle客户端程序");
        return false;
    }
    if (program.isEmpty()) {
        message =
            kFailed + QStringLiteral("找不到Oracle客户端程序sqlplus，请安装Oracle客户端或设置ORACLE_HOME");
        return false;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&process, &QProcess::readyRead, [&] { output += process.readAll(); });

    // No terminal to prompt on, and it goes with the tool.
    process.setChildProcessModifier(&ChildSession::DetachFromTool);
    process.start(program, {QStringLiteral("-L"), QStringLiteral("-S"), QStringLiteral("/nolog")});
    if (!process.waitForStarted()) {
        message = kFailed + QStringLiteral("无法启动客户端程序'") + program + QStringLiteral("'：") +
                  process.errorString();
        return false;
    }

    // A logon can succeed with a warning (ORA-28002, the password will expire), so success is
    // told by a query that only a connected session answers, not by the absence of ORA- lines.
    // The literal is split so that an echoed command never looks like the answer.
    const QString script =
        ConnectLine::Of(user, password, server) +
        QStringLiteral("\nselect 'TOLMARSH' || '_LOGON_OK' as logon_check from dual;\nexit\n");
    const SystemCodec codec = SystemCodec::Current();
    process.write(codec.encode(script));
    // End of input lets a client that prompts again after a refused logon give up instead of hanging.
    process.closeWriteChannel();

    bool timedOut = false;
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
    }
    if (timedOut) {
        process.kill();
        process.waitForFinished(5000);
        message = kFailed + QStringLiteral("客户端程序在%1秒内没有响应，已终止").arg(timeoutMs / 1000.0);
        return false;
    }
    output += process.readAll();

    const QString text = codec.decode(output);
    if (Answered(text) && process.exitStatus() == QProcess::NormalExit)
        return true;
    const QStringList errors = ErrorLines(text);
    if (!errors.isEmpty()) {
        message = kFailed + errors.join(QStringLiteral("\r\n"));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        message = kFailed + QStringLiteral("客户端程序异常终止：") + process.errorString();
        return false;
    }
    message = process.exitCode() != 0
                  ? kFailed + QStringLiteral("客户端程序退出码为%1").arg(process.exitCode())
                  : kFailed + QStringLiteral("客户端程序没有确认登录");
    return false;
}
