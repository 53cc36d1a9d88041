#include "login/ConnectionTester.h"

#include "exec/ConnectLine.h"
#include "exec/PasswordRule.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "platform/ChildSession.h"
#include "platform/SystemCodec.h"

#include <QStringList>
#include <utility>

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

std::unique_ptr<IClientProcess> ConnectionTester::Test(const QString& server, const QString& user,
                                                       const QString& password, Done done)
{
    return seams().testConnection(server, user, password, std::move(done));
}

std::unique_ptr<IClientProcess> ConnectionTester::TestInstalledClient(const QString& server,
                                                                      const QString& user,
                                                                      const QString& password, Done done)
{
    // The check uses its own client process, so it may run while a script runs.
    const QString home = seams().findOracleHome();
    const QString program = home.isEmpty() ? QString() : SqlPlusProgramIn(home);
    return TestWithClient(program, server, user, password, std::move(done));
}

std::unique_ptr<IClientProcess> ConnectionTester::TestWithClient(const QString& program,
                                                                 const QString& server, const QString& user,
                                                                 const QString& password, Done done,
                                                                 int timeoutMs)
{
    std::unique_ptr<ConnectionTester> check(new ConnectionTester(std::move(done), timeoutMs));
    // Refused before any client starts: these values go into the client's input as they are.
    const QString refusal = PasswordRefusal(password);
    if (!refusal.isEmpty()) {
        check->AnswerLater(false, kFailed + refusal);
        return check;
    }
    if (HasControlCharacter(user) || HasControlCharacter(server)) {
        check->AnswerLater(
            false, kFailed + QStringLiteral("用户名或服务名中含有控制字符，不能安全地交给Oracle客户端程序"));
        return check;
    }
    if (program.isEmpty()) {
        check->AnswerLater(
            false,
            kFailed + QStringLiteral("找不到Oracle客户端程序sqlplus，请安装Oracle客户端或设置ORACLE_HOME"));
        return check;
    }
    // A logon can succeed with a warning (ORA-28002, the password will expire), so success is
    // told by a query that only a connected session answers, not by the absence of ORA- lines.
    // The literal is split so that an echoed command never looks like the answer.
    const QString script =
        ConnectLine::Of(user, password, server) +
        QStringLiteral("\nselect 'TOLMARSH' || '_LOGON_OK' as logon_check from dual;\nexit\n");
    check->Launch(program, SystemCodec::Current().encode(script));
    return check;
}

ConnectionTester::ConnectionTester(Done done, int timeoutMs) : FDone(std::move(done)), FTimeoutMs(timeoutMs)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FTimedOut = true;
        KillGroup();
    });
}

ConnectionTester::~ConnectionTester()
{
    disconnect(&FProcess, nullptr, this, nullptr);
    if (FProcess.state() != QProcess::NotRunning) {
        KillGroup();
        FProcess.waitForFinished(-1);
    }
}

void ConnectionTester::Launch(const QString& program, const QByteArray& input)
{
    FProgram = program;
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    connect(&FProcess, &QProcess::readyRead, this, [this] { FOutput += FProcess.readAll(); });
    connect(&FProcess, &QProcess::finished, this, &ConnectionTester::OnFinished);
    connect(&FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            AnswerLater(false, kFailed + QStringLiteral("无法启动客户端程序'") + FProgram +
                                   QStringLiteral("'：") + FProcess.errorString());
    });
    // No terminal to prompt on, and it goes with the tool.
    ChildSession::PrepareHelper(FProcess);
    FProcess.start(program, {QStringLiteral("-L"), QStringLiteral("-S"), QStringLiteral("/nolog")});
    if (FProcess.state() == QProcess::NotRunning)
        return; // the failure to start is on its way
    ChildSession::HelperStarted(FProcess);
    FProcess.write(input);
    // End of input lets a client that prompts again after a refused logon give up instead of
    // hanging.
    FProcess.closeWriteChannel();
    FTimer.start(FTimeoutMs);
}

void ConnectionTester::OnFinished()
{
    FTimer.stop();
    if (FTimedOut) {
        Answer(false,
               kFailed + QStringLiteral("客户端程序在%1秒内没有响应，已终止").arg(FTimeoutMs / 1000.0));
        return;
    }
    if (FEnding) {
        Answer(false, kFailed + QStringLiteral("登录检查已中止"));
        return;
    }
    FOutput += FProcess.readAll();
    const QString text = SystemCodec::Current().decode(FOutput);
    if (Answered(text) && FProcess.exitStatus() == QProcess::NormalExit) {
        Answer(true, QString());
        return;
    }
    const QStringList errors = ErrorLines(text);
    if (!errors.isEmpty()) {
        Answer(false, kFailed + errors.join(QStringLiteral("\r\n")));
        return;
    }
    if (FProcess.exitStatus() != QProcess::NormalExit) {
        Answer(false, kFailed + QStringLiteral("客户端程序异常终止：") + FProcess.errorString());
        return;
    }
    Answer(false, FProcess.exitCode() != 0
                      ? kFailed + QStringLiteral("客户端程序退出码为%1").arg(FProcess.exitCode())
                      : kFailed + QStringLiteral("客户端程序没有确认登录"));
}

void ConnectionTester::KillGroup()
{
    ChildSession::KillHelper(FProcess);
}

void ConnectionTester::AnswerLater(bool ok, const QString& message)
{
    // Never from inside the call that started the check: the caller has no handle yet.
    QMetaObject::invokeMethod(
        this, [this, ok, message] { Answer(ok, message); }, Qt::QueuedConnection);
}

void ConnectionTester::Answer(bool ok, const QString& message)
{
    if (FAnswered)
        return;
    FAnswered = true;
    FTimer.stop();
    // The last thing done here: whoever hears the answer may let go of this object.
    const Done done = std::move(FDone);
    const auto ended = std::move(FEnded);
    if (done)
        done(ok, message);
    if (ended)
        ended();
}

void ConnectionTester::End(std::function<void()> ended)
{
    if (FAnswered) {
        if (ended)
            ended();
        return;
    }
    ChainEnded(FEnded, std::move(ended));
    FEnding = true;
    if (FProcess.state() != QProcess::NotRunning)
        KillGroup();
    else
        AnswerLater(false, kFailed + QStringLiteral("登录检查已中止"));
}
