#include "exec/ErrorComposer.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The start of the first line that is a compile warning; -1 when there is none.
qsizetype WarningLine(const QString& chunk)
{
    qsizetype start = 0;
    while (start < chunk.size()) {
        qsizetype end = start;
        while (end < chunk.size() && chunk.at(end) != QLatin1Char('\r') && chunk.at(end) != QLatin1Char('\n'))
            ++end;
        if (IsCompileWarningLine(QStringView(chunk).mid(start, end - start)))
            return start;
        const qsizetype next = chunk.indexOf(QLatin1Char('\n'), end);
        if (next < 0)
            break;
        start = next + 1;
    }
    return -1;
}

} // namespace

QString Take(const QString& s, qsizetype start, qsizetype count)
{
    if (start < 1)
        start = 1;
    if (start > s.size() || count <= 0)
        return {};
    return s.mid(start - 1, count);
}

qsizetype CrOffset(const QString& s)
{
    return s.lastIndexOf(QLatin1Char('\r'));
}

bool IsCompileWarningLine(QStringView line)
{
    return (line.startsWith(QLatin1String("Warning:")) &&
            line.contains(QLatin1String("compilation errors"))) ||
           (line.startsWith(QStringLiteral("警告:")) && line.contains(QStringLiteral("编译错误")));
}

qsizetype MarkerPosition(const QString& chunk)
{
    for (const char* marker : {"ORA-", "SP2-", "PLS-"}) {
        const qsizetype at = chunk.indexOf(QLatin1String(marker));
        if (at >= 0)
            return at + 1;
    }
    return WarningLine(chunk) + 1;
}

QString ComposeErrorMessage(const QString& arguments, const QString& chunk, qsizetype p)
{
    // The three characters before the marker go, not two: on a CR LF line that is the last
    // character of the line above as well.
    QString before = Take(chunk, 1, p - 4);
    QString earlier = Take(before, 1, CrOffset(before) - 4);
    earlier = Take(earlier, 1, CrOffset(earlier));
    // The CR offset used as a start position keeps the character in front of that CR.
    earlier = Take(earlier, CrOffset(earlier), earlier.size());
    before = Take(before, CrOffset(before), before.size());
    // One short of the chunk's end: normally drops the LF of the closing CR LF.
    const QString tail = Take(Take(chunk, p, chunk.size() - p), 1, 512);

    return QStringLiteral("命令:") + QLatin1Char(' ') + arguments + kCrLf + earlier + kCrLf + before + kCrLf +
           tail + kCrLf + QStringLiteral("请检查命令或者脚本") + kCrLf;
}

QString ChunkText(QByteArrayView bytes, const SystemCodec& codec)
{
    // A zero byte is dropped, not taken for the end: what follows it may be the marker.
    QByteArray withoutZeros;
    if (bytes.indexOf('\0') >= 0) {
        withoutZeros = bytes.toByteArray();
        withoutZeros.removeIf([](char c) { return c == '\0'; });
        bytes = withoutZeros;
    }
    const QString text = codec.decode(bytes);

    // Copied in runs between line feeds: a client may print a great deal.
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        return text;
    QString result;
    result.reserve(text.size() + text.count(QLatin1Char('\n')));
    qsizetype from = 0;
    for (; lf >= 0; lf = text.indexOf(QLatin1Char('\n'), lf + 1)) {
        result.append(QStringView(text).mid(from, lf - from));
        if (lf == 0 || text.at(lf - 1) != QLatin1Char('\r'))
            result.append(QLatin1Char('\r'));
        result.append(QLatin1Char('\n'));
        from = lf + 1;
    }
    result.append(QStringView(text).mid(from));
    return result;
}
