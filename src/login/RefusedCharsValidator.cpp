/*
 * Holds the refused characters and removes them, together with control characters, from text.
 * Strip works on whole strings. validate does the same while editing and keeps the cursor in
 * place.
 */
#include "login/RefusedCharsValidator.h"

const QString RefusedCharsValidator::Refused = QStringLiteral("&\"<>[]|-/'%");

bool RefusedCharsValidator::IsRefused(QChar c)
{
    return Refused.contains(c);
}

namespace {

bool IsStripped(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || RefusedCharsValidator::IsRefused(c);
}

} // namespace

QString RefusedCharsValidator::Strip(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (!IsStripped(c))
            kept += c;
    }
    return kept;
}

QValidator::State RefusedCharsValidator::validate(QString& input, int& pos) const
{
    // The line edit takes a changed text from here, so the cursor must follow the removals.
    QString kept;
    kept.reserve(input.size());
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (IsStripped(input.at(i))) {
            // Each removed character before the cursor moves it back one: "a&b" with the cursor at
            // 3 becomes "ab" with the cursor at 2.
            if (i < pos)
                --newPos;
        } else {
            kept += input.at(i);
        }
    }
    if (kept.size() != input.size()) {
        input = kept;
        pos = newPos;
    }
    // Always acceptable, since offending characters are already gone.
    return Acceptable;
}
