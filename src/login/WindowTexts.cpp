/*
 * Both texts come from one account string: caption is the prefix plus "user@server" or the
 * no-login text; label omits the prefix.
 */
#include "login/WindowTexts.h"

namespace {
const QString kCaptionPrefix = QStringLiteral("Tolmarsh2.0  ");
const QString kNobody = QStringLiteral("无登录");
} // namespace

WindowTexts WindowTexts::ForAccount(const QString& user, const QString& server)
{
    const QString account = user + QLatin1Char('@') + server;
    return {kCaptionPrefix + account, account};
}

WindowTexts WindowTexts::Nobody()
{
    return {kCaptionPrefix + kNobody, kNobody};
}
