#include "exec/InvalidObjectsProbe.h"

#include "exec/ConnectLine.h"
#include "exec/PasswordRule.h"
#include "foundation/VisibleText.h"
#include "platform/ChildSession.h"
#include "platform/SystemCodec.h"

#include <QProcess>
#include <QStringList>

namespace {

const QString kFailed = QStringLiteral("失效对象检查失败：");

// Result lines start with a marker and a tab; the queries build the markers from the same
// literal, so an echoed query, where the marker is followed by a quote, never reads as a result.
const QString kInvalidMarker = QStringLiteral("TOLMARSH_INVALID\t");
const QString kErrorMarker = QStringLiteral("TOLMARSH_ERROR\t");
// Printed by the last query: the client got to the end of the script connected. Split in the
// query, as in the logon check.
const QString kDoneMarker = QStringLiteral("TOLMARSH_CHECK_DONE");

// Warnings a logon can give while it still succeeds: the password or the account is about to expire.
bool LogonWarning(const QString& line)
{
    return line.startsWith(QLatin1String("ORA-28002:")) || line.startsWith(QLatin1String("ORA-28011:"));
}

} // namespace

InvalidObjectsProbe::InvalidObjectsProbe(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_process->kill();
    });
}

InvalidObjectsProbe::~InvalidObjectsProbe()
{
    if (m_process) {
        // Nothing of the client may reach this object any more. Killed, it ends at once; its
        // QProcess goes once the event loop has collected it, so nothing waits here.
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process->kill();
    }
}

QString InvalidObjectsProbe::Script(const ScriptAccount& account)
{
    return ConnectLine::Of(account.user, account.password, account.server) +
           QStringLiteral(
               "\n"
               "set heading off\n"
               "set feedback off\n"
               "set pagesize 0\n"
               "set linesize 32767\n"
               "set trimout on\n"
               "set tab off\n"
               "select 'TOLMARSH_INVALID' || chr(9) || object_type || chr(9) || object_name"
               " from user_objects where status = 'INVALID' order by object_type, object_name;\n"
               "select 'TOLMARSH_ERROR' || chr(9) || type || chr(9) || name || chr(9) || line"
               " || chr(9) || position || chr(9) || replace(replace(text, chr(10), ' '), chr(9), ' ')"
               " from user_errors order by type, name, sequence;\n"
               "select 'TOLMARSH' || '_CHECK_DONE' from dual;\n"
               "exit\n");
}

InvalidObjectsSnapshot InvalidObjectsProbe::Parse(const QString& output)
{
    InvalidObjectsSnapshot snapshot;
    QList<QStringList> errorRows;
    QStringList ora;
    QStringList sp2;
    QString garbled;
    bool done = false;
    for (QString line : output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(kInvalidMarker)) {
            const QStringList fields = line.mid(kInvalidMarker.size()).split(QLatin1Char('\t'));
            if (fields.size() < 2 && garbled.isEmpty())
                garbled = line;
            snapshot.objects << InvalidObject{fields.value(0).trimmed(), fields.value(1).trimmed(), {}};
        } else if (line.startsWith(kErrorMarker)) {
            errorRows << line.mid(kErrorMarker.size()).split(QLatin1Char('\t'));
            if (errorRows.last().size() < 5 && garbled.isEmpty())
                garbled = line;
        } else if (line.startsWith(kInvalidMarker.chopped(1)) || line.startsWith(kErrorMarker.chopped(1))) {
            // A result line whose fields did not come apart: reading on would miss objects silently.
            if (garbled.isEmpty())
                garbled = line;
        } else {
            const QString trimmed = line.trimmed();
            if (trimmed == kDoneMarker)
                done = true;
            else if (trimmed.startsWith(QLatin1String("ORA-")) && !LogonWarning(trimmed))
                ora << trimmed;
            else if (trimmed.startsWith(QLatin1String("SP2-")))
                sp2 << trimmed;
        }
    }

    // A query that failed leaves the answer incomplete, even when the client went on to the end.
    snapshot.errorLines = ora.isEmpty() ? sp2 : ora;
    if (!snapshot.errorLines.isEmpty())
        snapshot.message = kFailed + snapshot.errorLines.join(QStringLiteral("\r\n"));
    else if (!done)
        snapshot.message = kFailed + QStringLiteral("客户端程序没有完成检查");
    else if (!garbled.isEmpty())
        snapshot.message = kFailed + QStringLiteral("客户端的回答无法识别：") + VisibleText(garbled);
    if (!snapshot.message.isEmpty()) {
        snapshot.objects.clear();
        return snapshot;
    }

    // user_errors also holds warnings of valid objects; only the invalid ones keep theirs.
    for (const QStringList& row : errorRows) {
        const InvalidObject key{row.value(0).trimmed(), row.value(1).trimmed(), {}};
        for (InvalidObject& object : snapshot.objects) {
            if (object.SameObject(key)) {
                // The query replaced the text's own tabs; any field after the position is still text.
                object.errors << InvalidObject::Error{row.value(2).trimmed().toInt(),
                                                      row.value(3).trimmed().toInt(),
                                                      row.mid(4).join(QLatin1Char(' ')).trimmed()};
                break;
            }
        }
    }
    snapshot.ok = true;
    return snapshot;
}

bool InvalidObjectsProbe::Start(const QString& program, const ScriptAccount& account, int timeoutMs)
{
    if (m_running)
        return false;
    m_running = true;
    m_output.clear();
    m_timedOut = false;
    m_cancelled = false;
    m_program = program;
    m_timeoutMs = timeoutMs;

    // The password becomes part of a client command line on the client's input.
    const QString refusal = PasswordRefusal(account.password);
    if (program.isEmpty() || !refusal.isEmpty()) {
        InvalidObjectsSnapshot snapshot;
        snapshot.message =
            kFailed +
            (refusal.isEmpty()
                 ? QStringLiteral("找不到Oracle客户端程序sqlplus，请安装Oracle客户端或设置ORACLE_HOME")
                 : refusal);
        QMetaObject::invokeMethod(
            this, [this, snapshot] { Complete(snapshot); }, Qt::QueuedConnection);
        return true;
    }

    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    if (m_environment)
        m_process->setProcessEnvironment(*m_environment);
    // No terminal to prompt on, and it goes with the tool.
    m_process->setChildProcessModifier(&ChildSession::DetachFromTool);

    const QByteArray input = SystemCodec::Current().encode(Script(account));
    connect(m_process, &QProcess::started, this, [this, input] {
        m_process->write(input);
        // End of input lets a client that prompts again after a refused logon give up instead of hanging.
        m_process->closeWriteChannel();
    });
    connect(m_process, &QProcess::readyRead, this, [this] { m_output += m_process->readAll(); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        InvalidObjectsSnapshot snapshot;
        snapshot.message = kFailed + QStringLiteral("无法启动客户端程序'") + m_program +
                           QStringLiteral("'：") + m_process->errorString();
        Complete(snapshot);
    });
    connect(m_process, &QProcess::finished, this, &InvalidObjectsProbe::ClientFinished);
    m_timer.start(timeoutMs);
    m_process->start(program, {QStringLiteral("-L"), QStringLiteral("-S"), QStringLiteral("/nolog")});
    return true;
}

void InvalidObjectsProbe::Cancel()
{
    if (!m_process)
        return;
    m_cancelled = true;
    m_process->kill();
}

void InvalidObjectsProbe::ClientFinished()
{
    m_output += m_process->readAll();
    InvalidObjectsSnapshot snapshot;
    if (m_cancelled) {
        snapshot.message = kFailed + QStringLiteral("检查已取消");
    } else if (m_timedOut) {
        snapshot.message =
            kFailed + QStringLiteral("客户端程序在%1秒内没有完成，已终止").arg(m_timeoutMs / 1000.0);
    } else {
        snapshot = Parse(SystemCodec::Current().decode(m_output));
        if (snapshot.ok && m_process->exitStatus() != QProcess::NormalExit) {
            snapshot = {};
            snapshot.message = kFailed + QStringLiteral("客户端程序异常终止");
        } else if (!snapshot.ok && snapshot.errorLines.isEmpty()) {
            if (m_process->exitStatus() != QProcess::NormalExit)
                snapshot.message = kFailed + QStringLiteral("客户端程序异常终止");
            else if (m_process->exitCode() != 0)
                snapshot.message =
                    kFailed + QStringLiteral("客户端程序退出码为%1").arg(m_process->exitCode());
        }
    }
    Complete(snapshot);
}

void InvalidObjectsProbe::Complete(InvalidObjectsSnapshot snapshot)
{
    m_timer.stop();
    if (m_process) {
        // Called from the process's own signals: it goes once they have returned.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_running = false;
    // Last, so that a receiver may start the next check.
    emit Finished(snapshot);
}
