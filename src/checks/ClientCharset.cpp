/*
 * Reads the client's character set from an NLS_LANG value, names it for messages, and decides
 * which script encodings that client reads unchanged.
 */
#include "checks/ClientCharset.h"

ClientCharset ClientCharset::FromNlsLang(const QString& nlsLang)
{
    ClientCharset charset;
    // Only the text after the first dot counts: "AMERICAN_AMERICA.al32utf8" gives AL32UTF8, while
    // a value with no dot, or nothing after it, keeps the US7ASCII default.
    const qsizetype dot = nlsLang.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? QString() : nlsLang.mid(dot + 1).trimmed().toUpper();
    if (name.isEmpty())
        return charset;
    charset.name = name;
    charset.defaulted = false;
    // Both UTF8 and AL32UTF8 count as UTF-8; any other name becomes NoCheck, which is named in
    // messages but never compared.
    if (name == QLatin1String("AL32UTF8") || name == QLatin1String("UTF8"))
        charset.kind = Utf8;
    else if (name == QLatin1String("ZHS16GBK"))
        charset.kind = Gbk;
    else if (name == QLatin1String("ZHS32GB18030"))
        charset.kind = Gb18030;
    else if (name == QLatin1String("US7ASCII"))
        charset.kind = Ascii;
    else
        charset.kind = NoCheck;
    return charset;
}

ClientCharset ClientCharset::OfEnvironment()
{
    return FromNlsLang(qEnvironmentVariable("NLS_LANG"));
}

QString ClientCharset::DisplayName() const
{
    // A defaulted set is explained as the client's default, whatever its kind.
    if (defaulted)
        return name + QStringLiteral("（NLS_LANG未指定字符集时客户端的默认值）");
    switch (kind) {
    case Ascii:
        return name + QStringLiteral("（纯ASCII）");
    case Utf8:
        return name + QStringLiteral("（UTF-8）");
    case Gbk:
        return name + QStringLiteral("（GBK）");
    case Gb18030:
        return name + QStringLiteral("（GB18030）");
    case NoCheck:
        break;
    }
    return name + QStringLiteral("（不检查脚本编码）");
}

bool ClientCharset::Accepts(ScriptEncoding::Kind file) const
{
    // A pure ASCII file passes every client and NoCheck passes every file; an Unknown encoding
    // fails against every checked set.
    if (file == ScriptEncoding::Ascii || kind == NoCheck)
        return true;
    switch (kind) {
    case Utf8:
        return file == ScriptEncoding::Utf8 || file == ScriptEncoding::Utf8Bom;
    case Gbk:
        return file == ScriptEncoding::Gbk;
    case Gb18030:
        return file == ScriptEncoding::Gbk || file == ScriptEncoding::Gb18030;
    case Ascii:
    case NoCheck:
        break;
    }
    return false;
}
