#include "scripts/ScanOrder.h"

QString ScanOrder::Key(const QString& name)
{
    // Most names are ASCII; their key is what toUpper gives, at a fraction of its cost.
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return name.toUpper();
        *out++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
    }
    return key;
}
