#include "exec/MarkerWatch.h"

#include "exec/ErrorComposer.h"

#include <QStringView>
#include <utility>

namespace {

// Three characters on either side of a boundary hold every four-character marker that spans it.
constexpr qsizetype kSpan = 3;
// How much of a line that goes on without a break is kept for the next read: one read's worth.
constexpr qsizetype kKeep = 65536;

} // namespace

MarkerWatch::MarkerWatch(QString arguments) : m_arguments(std::move(arguments)) {}

void MarkerWatch::Add(const QString& chunk)
{
    if (chunk.isEmpty())
        return;
    const QString seam = m_previous.right(kSpan) + chunk.left(kSpan);
    m_sawSp2 = m_sawSp2 || chunk.contains(QLatin1String("SP2-")) || seam.contains(QLatin1String("SP2-"));
    if (SplitMarker(seam, chunk)) {
        const QString joined = m_previous + chunk;
        m_message = ComposeErrorMessage(m_arguments, joined, MarkerPosition(joined));
    } else if (const qsizetype marker = MarkerPosition(chunk); marker > 0) {
        m_message = ComposeErrorMessage(m_arguments, chunk, marker);
    }
    // A read without a line break only lengthens the unfinished line: the lines above it and the
    // whole line stay for the next read to be joined with.
    if (chunk.contains(QLatin1Char('\n')))
        m_previous = chunk;
    else if (m_previous.size() + chunk.size() <= kKeep)
        m_previous += chunk;
    else
        m_previous = (m_previous + chunk).right(kKeep);
}

bool MarkerWatch::SplitMarker(const QString& seam, const QString& chunk) const
{
    if (m_previous.isEmpty())
        return false;
    for (const char* marker : {"ORA-", "SP2-", "PLS-"}) {
        if (seam.contains(QLatin1String(marker)))
            return true;
    }
    // A compile warning is a whole line: the unfinished line joined with the start of this read,
    // when the unfinished line alone was not one already.
    const QStringView before = QStringView(m_previous).mid(m_previous.lastIndexOf(QLatin1Char('\n')) + 1);
    if (before.isEmpty() || IsCompileWarningLine(before))
        return false;
    qsizetype end = 0;
    while (end < chunk.size() && chunk.at(end) != QLatin1Char('\r') && chunk.at(end) != QLatin1Char('\n'))
        ++end;
    return IsCompileWarningLine(before.toString() + chunk.left(end));
}
