#pragma once

#include "login/TDBInfo.h"

#include <QList>
#include <QMetaType>
#include <QTest>

Q_DECLARE_METATYPE(TDBInfo)
Q_DECLARE_METATYPE(QList<TDBInfo>)

// Readable failure output for saved entries (found by QCOMPARE through argument lookup).
inline char* toString(const TDBInfo& info)
{
    return QTest::toString(QStringLiteral("{%1|%2|%3}").arg(info.ServerName, info.UserName, info.UserPwd));
}
