#include "exec/OutputScanner.h"

#include "exec/ErrorComposer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr qsizetype kEarlyStopLength = 2048;
// Complete lines kept above the unfinished one: the composed text shows at most four lines above
// its marker.
constexpr int kLinesAbove = 8;
// An unfinished line longer than this is no compiler warning; only its end can still hold the
// start of a split marker.
constexpr qsizetype kLineCap = qsizetype(64) * 1024;

bool Contains(QByteArrayView haystack, const QByteArray& needle)
{
    if (haystack.isEmpty())
        return needle.isEmpty();
    return haystack.indexOf(QByteArrayView(needle)) >= 0;
}

// Where the line after the count-th LF from the end begins; -1 when there are fewer LFs.
qsizetype AfterLfFromEnd(QByteArrayView bytes, int count)
{
    qsizetype end = bytes.size();
    for (int i = 0; i < count; ++i) {
        if (end <= 0)
            return -1;
        end = bytes.first(end).lastIndexOf('\n');
        if (end < 0)
            return -1;
    }
    return end + 1;
}

// The text up to its first line break.
QString FirstLine(const QString& text)
{
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    return lf < 0 ? text : text.left(lf);
}

} // namespace

OutputScanner::OutputScanner(QString arguments, SystemCodec codec)
    : FArguments(std::move(arguments)), FCodec(std::move(codec))
{
    FLeads = {"Warning:", FCodec.encode(QStringLiteral("警告:"))};
    FNeedles = QByteArrayList{"ORA-", "SP2-", "PLS-"} + FLeads;
    for (const QByteArray& n : std::as_const(FNeedles))
        FTailLength = std::max(FTailLength, n.size() - 1);
}

bool OutputScanner::EarlyStop() const
{
    return FMessage.size() > kEarlyStopLength && FSawSp2;
}

bool OutputScanner::MayHoldMarker(QByteArrayView bytes) const
{
    // Every marker is ASCII, or the lead of a warning line in the program's own encoding; in the
    // encodings a locale uses, an ASCII character is always that one byte. A zero byte is dropped
    // from the text, which may join the letters of a marker, so that read is read the slow way.
    if (!bytes.isEmpty() && std::memchr(bytes.data(), 0, size_t(bytes.size())) != nullptr)
        return true;
    for (const QByteArray& n : FNeedles) {
        if (Contains(bytes, n))
            return true;
    }
    // Split between the last read and this one.
    QByteArray edge = FTail;
    edge.append(bytes.first(std::min(bytes.size(), FTailLength)));
    for (const QByteArray& n : FNeedles) {
        if (Contains(edge, n))
            return true;
    }
    // A warning line that began in an earlier read and goes on in this one.
    const qsizetype lineStart = AfterLfFromEnd(FLines, 1);
    const QByteArrayView line = QByteArrayView(FLines).sliced(std::max<qsizetype>(lineStart, 0));
    for (const QByteArray& lead : FLeads) {
        if (line.startsWith(lead))
            return true;
    }
    return false;
}

void OutputScanner::Feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (MayHoldMarker(bytes))
        Scan(bytes);
    else
        KeepLastLines(bytes);
    KeepTail(bytes);
}

void OutputScanner::Scan(QByteArrayView bytes)
{
    const QString chunk = ChunkText(bytes, FCodec);

    // The tail of the earlier output catches an "SP2-" split between reads.
    const QString edge = ChunkText(FTail, FCodec) + chunk.left(3);
    FSawSp2 = FSawSp2 || chunk.contains(QLatin1String("SP2-")) || edge.contains(QLatin1String("SP2-"));

    // The unfinished line before this read, looked at joined with it: a marker in the joined
    // line that neither part shows by itself was split between the reads. Bytes are joined, not
    // texts, so a character split between the reads reads right as well.
    bool split = false;
    const qsizetype lineStart = AfterLfFromEnd(FLines, 1);
    const qsizetype unfinished = std::max<qsizetype>(lineStart, 0);
    if (unfinished < FLines.size() && MarkerPosition(FirstLine(chunk)) == 0) {
        QByteArray joinedBytes = FLines.mid(unfinished);
        joinedBytes.append(bytes);
        const QString joined = ChunkText(joinedBytes, FCodec);
        if (MarkerPosition(FirstLine(joined)) > 0) {
            split = true;
            // The lines above come along, as in one read: a line break cannot split a character.
            const QString above = ChunkText(QByteArrayView(FLines).first(unfinished), FCodec);
            FMessage = ComposeErrorMessage(FArguments, above + joined, above.size() + MarkerPosition(joined));
        }
    }
    if (!split) {
        const qsizetype marker = MarkerPosition(chunk);
        if (marker > 0)
            FMessage = ComposeErrorMessage(FArguments, chunk, marker);
    }

    KeepLastLines(bytes);
    // A line that has shown its marker is done with: it must not be found a second time.
    const qsizetype newStart = std::max<qsizetype>(AfterLfFromEnd(FLines, 1), 0);
    if (newStart < FLines.size() &&
        MarkerPosition(ChunkText(QByteArrayView(FLines).sliced(newStart), FCodec)) > 0)
        FLines.truncate(newStart);
}

void OutputScanner::KeepLastLines(QByteArrayView bytes)
{
    const qsizetype start = AfterLfFromEnd(bytes, kLinesAbove + 1);
    if (start >= 0) {
        // Enough lines in this read alone.
        FLines = bytes.sliced(start).toByteArray();
    } else {
        FLines.append(bytes);
        const qsizetype keep = AfterLfFromEnd(FLines, kLinesAbove + 1);
        if (keep > 0)
            FLines.remove(0, keep);
    }
    // A line of no end: only its last bytes can still begin a split marker.
    const qsizetype lineStart = std::max<qsizetype>(AfterLfFromEnd(FLines, 1), 0);
    if (FLines.size() - lineStart > kLineCap)
        FLines = FLines.left(lineStart) + FLines.right(FTailLength);
}

void OutputScanner::KeepTail(QByteArrayView bytes)
{
    // Zero bytes are no part of the text, so none of the tail either.
    QByteArray tail = FTail;
    const QByteArrayView recent = bytes.last(std::min(bytes.size(), FTailLength + 64));
    for (const char c : recent) {
        if (c != '\0')
            tail.append(c);
    }
    FTail = tail.right(FTailLength);
}
