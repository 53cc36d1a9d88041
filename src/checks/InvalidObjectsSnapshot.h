#pragma once

#include "checks/InvalidObject.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// An account's invalid objects at one moment, as the client answered; or why it could not tell.
struct InvalidObjectsSnapshot
{
    bool ok = false;
    // When not ok: "失效对象检查失败：" and the reason (the client's error lines joined by line
    // breaks, a timeout, a client that could not start).
    QString message;
    QStringList errorLines; // the client's ORA-/SP2- lines, when it printed any

    QList<InvalidObject> objects; // ordered by type, then name
};

Q_DECLARE_METATYPE(InvalidObjectsSnapshot)
