#pragma once

#include "checks/InvalidObject.h"
#include "checks/InvalidObjectsSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a batch did to an account's objects: its invalid objects after the batch against those
// before it. Only the objects that became invalid are the batch's; those that were invalid before
// and still are get mentioned as such, never blamed on it.
struct InvalidObjectsReport
{
    static constexpr int kWindowLimit = 50;

    bool checked = false; // both snapshots answered
    QString failure;      // when not checked: which check failed and why (may hold "\r\n")

    QList<InvalidObject> newlyInvalid; // invalid after, not before; in the order of the snapshot after
    QList<InvalidObject> stillInvalid; // invalid before and after

    static InvalidObjectsReport Compare(const InvalidObjectsSnapshot& before,
                                        const InvalidObjectsSnapshot& after);

    // The batch left objects invalid that were not before.
    bool HasNew() const { return !newlyInvalid.isEmpty(); }

    // One object with its first error, for instance
    // "PACKAGE BODY PKG_REPORT 第 12 行第 5 列：PLS-00103: Encountered the symbol ..." or
    // "VIEW V_ORDERS（没有错误信息）".
    static QString Describe(const InvalidObject& object);

    // The one message the window shows after the batch: the new invalid objects with their first
    // errors, at most limit of them and then how many more, and those invalid before (names, at
    // most limit); or why the check failed. Empty when the check found nothing new.
    QString WindowText(int limit = kWindowLimit) const;
    // For the run log: a count line, then every object, one line each; or "未完成" and why the
    // check failed, a line each.
    QStringList LogLines() const;
    // For tolmarsh-run's summary: a head line, then every new object indented, then those invalid
    // before; or why the check failed.
    QStringList SummaryLines() const;
};
