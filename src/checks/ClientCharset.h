#pragma once

#include "checks/ScriptEncoding.h"

#include <QString>

// The character set the Oracle client reads scripts in, from the NLS_LANG it runs with
// (LANGUAGE_TERRITORY.CHARSET, the part after the dot, any case). Without NLS_LANG, or without a
// character set in it, the client reads US7ASCII.
struct ClientCharset
{
    enum Kind
    {
        Ascii,
        Utf8,
        Gbk,
        Gb18030,
        NoCheck, // a character set scripts are not checked against; still named in the log
    };

    Kind kind = Ascii;
    QString name = QStringLiteral("US7ASCII"); // upper-cased, as the client knows it
    bool defaulted = true;                     // NLS_LANG unset, empty or without a character set

    // nlsLang: the value the client gets; a null or empty string when it gets none.
    static ClientCharset FromNlsLang(const QString& nlsLang);
    // The clients the tool starts get its own environment: its NLS_LANG decides.
    static ClientCharset OfEnvironment();

    // For the question and the log, for instance "AL32UTF8（UTF-8）",
    // "US7ASCII（NLS_LANG未指定字符集时客户端的默认值）" or "WE8ISO8859P1（不检查脚本编码）".
    QString DisplayName() const;

    // Whether the client reads a file in this encoding as it was written: a file of ASCII alone
    // suits every client; a GBK file suits a GB18030 client too, GBK being part of GB18030.
    bool Accepts(ScriptEncoding::Kind file) const;
};
