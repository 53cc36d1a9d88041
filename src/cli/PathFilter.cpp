/*
 * Translates glob patterns into anchored regular expressions. A path is kept when its part below
 * the first listed folder it begins with matches some include (or there are no includes) and
 * matches no exclude. Patterns are compiled once, in the constructor. A pattern that Translate
 * refuses becomes a regular expression that never matches.
 */
#include "cli/PathFilter.h"

#include "foundation/StartupChecks.h"
#include "scripts/FolderLoader.h"

namespace {

// The regular expression for a pattern, or an empty text with the reason in refusal. Qt's own
// wildcard conversion has no "**", so the pattern is translated here.
QString Translate(const QString& pattern, QString& refusal)
{
    refusal.clear();
    if (pattern.isEmpty()) {
        refusal = QStringLiteral("模式为空");
        return {};
    }
    if (pattern.startsWith(QLatin1Char('/'))) {
        refusal = QStringLiteral("模式以 / 开头：模式与所列文件夹之下的相对路径比较，例如 sub/*.sql");
        return {};
    }
    QString regex;
    QString literal;
    // Ordinary characters collect in literal and are escaped together when a wildcard, a set or
    // the end of the pattern comes.
    const auto flush = [&] {
        regex += QRegularExpression::escape(literal);
        literal.clear();
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            flush();
            // A run of stars is one token: one star, or two and more, which count as "**".
            qsizetype stars = 1;
            while (i + 1 < n && pattern.at(i + 1) == QLatin1Char('*')) {
                ++stars;
                ++i;
            }
            if (stars == 1) {
                regex += QStringLiteral("[^/]*");
            } else if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('/') &&
                       (i + 1 == stars || pattern.at(i - stars) == QLatin1Char('/'))) {
                // A whole "**/" step: no folder or any number of them.
                regex += QStringLiteral("(?:.*/)?");
                // Skips the '/' that the optional group already covers.
                ++i;
            } else {
                regex += QStringLiteral(".*");
            }
        } else if (c == QLatin1Char('?')) {
            flush();
            regex += QStringLiteral("[^/]");
        } else if (c == QLatin1Char('[')) {
            // Finds the closing ']' after an optional '!' or '^' and a leading literal ']'. first
            // marks where the set's members begin.
            qsizetype j = i + 1;
            const bool negated =
                j < n && (pattern.at(j) == QLatin1Char('!') || pattern.at(j) == QLatin1Char('^'));
            if (negated)
                ++j;
            const qsizetype first = j;
            // A ']' right after the opening stands for itself.
            if (j < n && pattern.at(j) == QLatin1Char(']'))
                ++j;
            while (j < n && pattern.at(j) != QLatin1Char(']'))
                ++j;
            if (j >= n) {
                refusal = QStringLiteral("“[”没有对应的“]”（要匹配“[”本身，请写作 \\[）");
                return {};
            }
            flush();
            QString set;
            // Backslash, brackets and caret are escaped so that each stands for itself inside the
            // regex class. '-' is left alone so that ranges such as a-z still work.
            for (qsizetype k = first; k < j; ++k) {
                const QChar m = pattern.at(k);
                if (m == QLatin1Char('\\') || m == QLatin1Char('[') || m == QLatin1Char(']') ||
                    m == QLatin1Char('^'))
                    set += QLatin1Char('\\');
                set += m;
            }
            // A set never matches the folder separator, whatever it names.
            regex += negated ? QStringLiteral("[^/") + set + QLatin1Char(']')
                             : QStringLiteral("(?!/)[") + set + QLatin1Char(']');
            i = j;
        } else if (c == QLatin1Char('\\')) {
            // A trailing backslash has nothing to quote, so the pattern is refused.
            if (i + 1 >= n) {
                refusal = QStringLiteral("模式以 \\ 结尾");
                return {};
            }
            literal += pattern.at(++i);
        } else {
            literal += c;
        }
    }
    flush();
    return QRegularExpression::anchoredPattern(regex);
}

QList<QRegularExpression> Compile(const QStringList& patterns)
{
    QList<QRegularExpression> compiled;
    for (const QString& pattern : patterns) {
        QString refusal;
        const QString regex = Translate(pattern, refusal);
        // A refused pattern matches nothing: the command line refuses it before any filter is made.
        compiled << QRegularExpression(regex.isEmpty() ? QStringLiteral("(?!)") : regex);
    }
    return compiled;
}

bool AnyMatches(const QList<QRegularExpression>& patterns, const QString& path)
{
    for (const QRegularExpression& p : patterns) {
        if (p.match(path).hasMatch())
            return true;
    }
    return false;
}

} // namespace

PathFilter::PathFilter(const QStringList& includes, const QStringList& excludes, const QString& folderList)
    : m_includes(Compile(includes)), m_excludes(Compile(excludes)), m_folders(ListedFolders(folderList))
{
}

// Translate only checks the glob syntax. A set it passes can still fail to compile, such as the
// backwards range [z-a], and that failure is reported with the regex engine's own message.
QString PathFilter::PatternRefusal(const QString& pattern)
{
    QString refusal;
    const QString regex = Translate(pattern, refusal);
    if (refusal.isEmpty() && !QRegularExpression(regex).isValid())
        refusal =
            QStringLiteral("字符集无效（") + QRegularExpression(regex).errorString() + QStringLiteral("）");
    return refusal;
}

QStringList PathFilter::ListedFolders(const QString& folderList)
{
    // Read as FolderLoader::Load reads the list, so each loaded path begins with one of these.
    QStringList folders = FolderLoader::SplitFolderList(TrimText(folderList));
    // The trailing '/' keeps folder "sql" from matching the start of "sqlold/x.sql".
    for (QString& folder : folders) {
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    return folders;
}

QString PathFilter::RelativePath(const QString& path) const
{
    for (const QString& folder : m_folders) {
        if (path.startsWith(folder))
            return path.mid(folder.size());
    }
    return path;
}

bool PathFilter::KeepsRelative(const QString& relativePath) const
{
    // With no includes, every path passes this step; an exclude still removes a path that an
    // include matched.
    if (!m_includes.isEmpty() && !AnyMatches(m_includes, relativePath))
        return false;
    return !AnyMatches(m_excludes, relativePath);
}

QStringList PathFilter::Apply(const QStringList& paths) const
{
    // Without patterns, the list comes back whole and no matching is done.
    if (IsEmpty())
        return paths;
    QStringList kept;
    for (const QString& path : paths) {
        if (Keeps(path))
            kept << path;
    }
    return kept;
}
