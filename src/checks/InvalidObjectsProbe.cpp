#include "checks/InvalidObjectsProbe.h"

#include "exec/ConnectLine.h"
#include "exec/PasswordRule.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"
#include "foundation/VisibleText.h"
#include "platform/SystemCodec.h"

#include <QStringList>
#include <utility>

namespace {

const QString kFailed = QStringLiteral("失效对象检查失败：");
// How a console run says its program could not be started.
const QString kStartFailure = QStringLiteral("错误信息码：");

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
        if (m_client)
            m_client->End();
    });
}

// The client's handle goes with the object and ends the client with its group.
InvalidObjectsProbe::~InvalidObjectsProbe() = default;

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
    const quint64 generation = ++m_generation;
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
        CompleteLater(snapshot);
        return true;
    }

    ConsoleRun run;
    run.exePath = program;
    run.arguments = Arguments();
    run.input = SystemCodec::Current().encode(Script(account));
    run.output = [this, generation](QByteArrayView bytes) {
        if (generation == m_generation)
            m_output += bytes;
    };
    run.finished = [this, generation](const ConsoleResult& result) {
        if (generation == m_generation && m_running)
            ClientFinished(result);
    };
    m_timer.start(timeoutMs);
    std::unique_ptr<IClientProcess> client = seams().startClient(std::move(run));
    if (generation == m_generation && m_running)
        m_client = std::move(client);
    else
        DeleteSoon(std::move(client)); // a client that answered before its start returned
    return true;
}

void InvalidObjectsProbe::Cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    m_timer.stop();
    if (m_client)
        m_client->End();
}

void InvalidObjectsProbe::ClientFinished(const ConsoleResult& result)
{
    // Stops the timer: a timeout from here on would end a client that is gone.
    m_timer.stop();
    InvalidObjectsSnapshot snapshot;
    if (m_cancelled) {
        snapshot.message = kFailed + QStringLiteral("检查已取消");
    } else if (m_timedOut) {
        snapshot.message =
            kFailed + QStringLiteral("客户端程序在%1秒内没有完成，已终止").arg(m_timeoutMs / 1000.0);
    } else if (result.exitCode < 0 && !result.signalled && m_output.isEmpty() &&
               result.message.startsWith(kStartFailure)) {
        // "错误信息码：<errno>" and the program on a line of its own: it never ran.
        const QString code = result.message.section(QStringLiteral("\r\n"), 0, 0).mid(kStartFailure.size());
        snapshot.message = kFailed + QStringLiteral("无法启动客户端程序'") + VisibleText(m_program) +
                           QStringLiteral("'：") + qt_error_string(code.toInt());
    } else {
        snapshot = Parse(SystemCodec::Current().decode(m_output));
        if (snapshot.ok && result.signalled) {
            snapshot = {};
            snapshot.message = kFailed + QStringLiteral("客户端程序异常终止");
        } else if (!snapshot.ok && snapshot.errorLines.isEmpty()) {
            if (result.signalled)
                snapshot.message = kFailed + QStringLiteral("客户端程序异常终止");
            else if (result.exitCode > 0)
                snapshot.message = kFailed + QStringLiteral("客户端程序退出码为%1").arg(result.exitCode);
        }
    }
    // Never from inside the client's own report, nor from inside Start.
    CompleteLater(snapshot);
}

void InvalidObjectsProbe::CompleteLater(const InvalidObjectsSnapshot& snapshot)
{
    QMetaObject::invokeMethod(
        this,
        [this, snapshot, generation = m_generation] {
            if (generation == m_generation)
                Complete(snapshot);
        },
        Qt::QueuedConnection);
}

void InvalidObjectsProbe::Complete(const InvalidObjectsSnapshot& snapshot)
{
    m_timer.stop();
    // Its own report has returned by now, but a handle is never destroyed near its callback.
    DeleteSoon(std::move(m_client));
    m_running = false;
    // Last, so that a receiver may start the next check.
    emit Finished(snapshot);
}
