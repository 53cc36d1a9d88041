/*
 * Splits an account's invalid objects after a batch into those the batch made invalid and those
 * already invalid before it, then renders that split three ways: one window message, run-log lines
 * and summary lines. Compare fills the report from two snapshots. The three renderers read only
 * its fields and share the naming helpers, so a change to Named or Describe shows in every output.
 * When either snapshot failed, checked stays false and each renderer shows the failure text
 * instead of the lists.
 */
#include "checks/InvalidObjectsReport.h"

#include "foundation/VisibleText.h"

#include <algorithm>

namespace {

bool Contains(const QList<InvalidObject>& objects, const InvalidObject& object)
{
    // Matching goes through SameObject, not operator==, and each lookup is a linear scan of the
    // before list.
    return std::any_of(objects.begin(), objects.end(),
                       [&](const InvalidObject& o) { return o.SameObject(object); });
}

QString Named(const InvalidObject& object)
{
    // Type and name pass through VisibleText together, separating space included.
    return VisibleText(object.type + QLatin1Char(' ') + object.name);
}

// The names joined; past limit of them, "等" ends the list.
QString NameList(const QList<InvalidObject>& objects, qsizetype limit)
{
    QStringList names;
    for (const InvalidObject& object : objects.mid(0, limit))
        names << Named(object);
    // With three objects and limit 2, the first two names are joined by the enumeration comma and
    // the ending mark follows; with limit 3 or more, all names appear and no mark is added.
    return names.join(QStringLiteral("、")) + (objects.size() > limit ? QStringLiteral("等") : QString());
}

QString StillInvalidLine(const QList<InvalidObject>& objects, qsizetype limit)
{
    // The count covers every still-invalid object, even when the name list after it is cut at
    // limit.
    return QStringLiteral("另有 %1 个对象在执行前就已失效，不是本次执行造成的：").arg(objects.size()) +
           NameList(objects, limit);
}

} // namespace

InvalidObjectsReport InvalidObjectsReport::Compare(const InvalidObjectsSnapshot& before,
                                                   const InvalidObjectsSnapshot& after)
{
    InvalidObjectsReport report;
    // Both failures are gathered before returning, so when both snapshots failed the report names
    // both reasons joined by CRLF, the separator LogLines and SummaryLines split on.
    QStringList failures;
    if (!before.ok)
        failures << QStringLiteral("执行前的") + before.message;
    if (!after.ok)
        failures << QStringLiteral("执行后的") + after.message;
    if (!failures.isEmpty()) {
        report.failure = failures.join(QStringLiteral("\r\n"));
        return report;
    }
    // Reached only when both snapshots answered; otherwise both lists stay empty.
    report.checked = true;
    for (const InvalidObject& object : after.objects)
        (Contains(before.objects, object) ? report.stillInvalid : report.newlyInvalid) << object;
    return report;
}

QString InvalidObjectsReport::Describe(const InvalidObject& object)
{
    if (object.errors.isEmpty())
        return Named(object) + QStringLiteral("（没有错误信息）");
    // Only the first error is shown, however many there are.
    const InvalidObject::Error& first = object.errors.first();
    return Named(object) + QStringLiteral(" 第 %1 行第 %2 列：").arg(first.line).arg(first.position) +
           VisibleText(first.text);
}

QString InvalidObjectsReport::WindowText(int limit) const
{
    if (!checked)
        return failure;
    // Still-invalid objects alone raise no message.
    if (newlyInvalid.isEmpty())
        return {};
    QStringList lines{QStringLiteral("本次执行后有 %1 个对象变为失效：").arg(newlyInvalid.size())};
    for (const InvalidObject& object : newlyInvalid.mid(0, limit))
        lines << Describe(object);
    // With 53 new objects and limit 50: 50 described lines, then one line counting the other 3.
    if (newlyInvalid.size() > limit)
        lines << QStringLiteral("……还有 %1 个新失效的对象未列出，详见运行日志。")
                     .arg(newlyInvalid.size() - limit);
    if (!stillInvalid.isEmpty())
        lines << QString() << StillInvalidLine(stillInvalid, limit);
    return lines.join(QStringLiteral("\r\n"));
}

QStringList InvalidObjectsReport::LogLines() const
{
    if (!checked) {
        QStringList lines{QStringLiteral("失效对象检查: 未完成")};
        // VisibleText is applied to each reason after splitting, one prefixed line per reason.
        for (const QString& line : failure.split(QStringLiteral("\r\n")))
            lines << QStringLiteral("未完成原因: ") + VisibleText(line);
        return lines;
    }
    QStringList lines{QStringLiteral("失效对象检查: 新失效 %1 个，执行前已失效 %2 个")
                          .arg(newlyInvalid.size())
                          .arg(stillInvalid.size())};
    for (const InvalidObject& object : newlyInvalid)
        lines << QStringLiteral("新失效对象: ") + Describe(object);
    for (const InvalidObject& object : stillInvalid)
        lines << QStringLiteral("执行前已失效（与本次执行无关）: ") + Named(object);
    return lines;
}

QStringList InvalidObjectsReport::SummaryLines() const
{
    if (!checked)
        return failure.split(QStringLiteral("\r\n"));
    QStringList lines;
    if (newlyInvalid.isEmpty())
        lines << QStringLiteral("失效对象检查：没有新失效的对象");
    else
        lines << QStringLiteral("失效对象检查：本次执行后有 %1 个对象变为失效").arg(newlyInvalid.size());
    for (const InvalidObject& object : newlyInvalid)
        lines << QStringLiteral("    ") + Describe(object);
    if (!stillInvalid.isEmpty())
        lines << StillInvalidLine(stillInvalid, stillInvalid.size());
    return lines;
}
