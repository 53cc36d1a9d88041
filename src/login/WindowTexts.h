#pragma once

#include <QString>

// The main window's caption and status label for an account. Every place that changes the
// current account goes through this one function so the two texts never drift apart.
struct WindowTexts
{
    QString caption;
    QString label;

    // An empty user means nobody is logged in; the server may be empty (after Stop twice).
    static WindowTexts ForAccount(const QString& user, const QString& server);
    static WindowTexts Nobody();
};
