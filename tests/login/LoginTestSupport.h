#pragma once

#include "login/ConnectionTester.h"
#include "login/TDBInfo.h"

#include <QList>
#include <QMetaType>
#include <QTest>
#include <optional>

Q_DECLARE_METATYPE(TDBInfo)
Q_DECLARE_METATYPE(QList<TDBInfo>)

// Readable failure output for saved entries (found by QCOMPARE through argument lookup).
inline char* toString(const TDBInfo& info)
{
    return QTest::toString(QStringLiteral("{%1|%2|%3}").arg(info.ServerName, info.UserName, info.UserPwd));
}

// A logon check started by start, waited for with the event loop turning. The answer; message
// holds the reason when it is no, and is left as it was otherwise.
template <typename Start> bool CheckLogon(Start start, QString& message)
{
    std::optional<bool> answer;
    const std::unique_ptr<IClientProcess> check = start([&](bool ok, const QString& why) {
        answer = ok;
        if (!ok)
            message = why;
    });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60000))
        message = QStringLiteral("(the check did not answer)");
    return answer.value_or(false);
}

inline bool CheckWithClient(const QString& program, const QString& server, const QString& user,
                            const QString& password, QString& message, int timeoutMs = 60000)
{
    return CheckLogon(
        [&](ConnectionTester::Done done) {
            return ConnectionTester::TestWithClient(program, server, user, password, std::move(done),
                                                    timeoutMs);
        },
        message);
}

inline bool CheckThroughSeam(const QString& server, const QString& user, const QString& password,
                             QString& message)
{
    return CheckLogon(
        [&](ConnectionTester::Done done) {
            return ConnectionTester::Test(server, user, password, std::move(done));
        },
        message);
}
