/*
 * Escapes control characters so that any text stays on one visible line.
 */
#include "foundation/VisibleText.h"

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Every character from U+0020 up passes unchanged except DEL, non-ASCII text included.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}
