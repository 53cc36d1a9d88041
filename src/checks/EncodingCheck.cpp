/*
 * Runs the encoding check over a list of files and turns the result into log lines and a mismatch
 * list for the operator.
 */
#include "checks/EncodingCheck.h"

#include "foundation/VisibleText.h"

EncodingCheck EncodingCheck::Run(const QStringList& paths, const ClientCharset& client)
{
    EncodingCheck check;
    check.client = client;
    for (const QString& path : paths) {
        File file;
        file.path = path;
        // An unreadable file keeps Unknown and gets its error, so it never counts as a mismatch.
        const std::optional<ScriptEncoding::Kind> encoding = ScriptEncoding::OfFile(path, &file.error);
        if (encoding)
            file.encoding = *encoding;
        check.files << file;
        if (encoding && !client.Accepts(*encoding))
            check.mismatches << file;
    }
    return check;
}

QString EncodingCheck::Describe(const File& file) const
{
    if (!file.error.isEmpty())
        return QStringLiteral("未检查（") + file.error + QStringLiteral("）");
    const QString name = ScriptEncoding::DisplayName(file.encoding);
    // Accepts is asked again, so the files marked here are the same ones Run put in mismatches.
    return client.Accepts(file.encoding) ? name : name + QStringLiteral("（与客户端字符集不符）");
}

QStringList EncodingCheck::LogLines() const
{
    // The client's line always comes first, even when no paths were given.
    QStringList lines{QStringLiteral("客户端字符集: ") + client.DisplayName()};
    for (const File& file : files)
        lines << QStringLiteral("脚本编码: ") + Describe(file) + QStringLiteral(": ") +
                     VisibleText(file.path);
    return lines;
}

QStringList EncodingCheck::MismatchLines() const
{
    QStringList lines;
    for (const File& file : mismatches)
        lines << QStringLiteral("%1：%2，客户端字符集为 %3")
                     .arg(VisibleText(file.path), ScriptEncoding::DisplayName(file.encoding), client.name);
    return lines;
}
