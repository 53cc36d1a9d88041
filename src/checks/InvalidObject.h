#pragma once

#include <QList>
#include <QString>

// An object of the account that the database holds as INVALID (user_objects), with the errors
// user_errors keeps for it.
struct InvalidObject
{
    struct Error
    {
        int line = 0;
        int position = 0;
        QString text; // line breaks and tabs replaced by blanks
    };

    QString type; // as the database names it: "PACKAGE BODY", "VIEW", ...
    QString name;
    QList<Error> errors; // in the database's order (sequence); may be empty, as for a view

    bool SameObject(const InvalidObject& other) const { return type == other.type && name == other.name; }
};
