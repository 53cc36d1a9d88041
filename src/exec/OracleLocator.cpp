#include "exec/OracleLocator.h"

#include "foundation/TolmarshError.h"
#include "platform/FileTest.h"
#include "platform/NativeRegistry.h"

#include <QStringList>
#include <utility>

namespace {

const QString kOracleKey = QStringLiteral("\\SOFTWARE\\ORACLE\\");
const QString kOracleHome = QStringLiteral("ORACLE_HOME");
const QString kCrsHome = QStringLiteral("ORA_CRS_HOME");

} // namespace

OracleLocator::OracleLocator(std::shared_ptr<const IRegistry> registry, EnvironmentReader environment,
                             FileTest isFile, PathStyle style)
    : m_registry(std::move(registry)), m_environment(std::move(environment)), m_isFile(std::move(isFile)),
      m_style(std::move(style))
{
}

OracleLocator OracleLocator::Native()
{
    return OracleLocator(
        NativeRegistry(), [](const QString& name) { return qEnvironmentVariable(qPrintable(name)); },
        IsExistingFile, PathStyle::Native());
}

QString OracleLocator::ReadText(const QString& key, const QString& name) const
{
    if (!m_registry->OpenKey(key))
        return {};
    const IRegistry::Value value = m_registry->ReadValue(key, name);
    switch (value.type) {
    case IRegistry::ValueType::Missing:
        return {};
    case IRegistry::ValueType::Text:
    case IRegistry::ValueType::ExpandableText:
        // Taken as stored: nothing in an expandable value is expanded.
        return value.text;
    case IRegistry::ValueType::Other:
        break;
    }
    throw TolmarshError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

QString OracleLocator::HomeFromRegistry() const
{
    QString home = ReadText(kOracleKey, kOracleHome);
    if (!home.isEmpty())
        return home;
    home = ReadText(kOracleKey, kCrsHome);
    if (!home.isEmpty())
        return home;

    // An opened 10g server key decides on its own, even without a value.
    const QString db10 = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb10g_home1\\");
    const QString client10 = QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraClient10g_home1\\");
    if (m_registry->OpenKey(db10))
        home = ReadText(db10, kOracleHome);
    else if (m_registry->OpenKey(client10))
        home = ReadText(client10, kOracleHome);
    if (!home.isEmpty())
        return home;

    const QString keys11[] = {
        QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraDb11g_home1\\"),
        QStringLiteral("\\SOFTWARE\\ORACLE\\KEY_OraClient11g_home1\\"),
        QStringLiteral("\\SOFTWARE\\Wow6432Node\\ORACLE\\KEY_OraDb11g_home1\\"),
        QStringLiteral("\\SOFTWARE\\Wow6432Node\\ORACLE\\KEY_OraClient11g_home1\\"),
    };
    for (const QString& key : keys11) {
        if (m_registry->OpenKey(key))
            return ReadText(key, kOracleHome);
    }
    return {};
}

QString OracleLocator::FindFileOnList(const QString& name, const QString& list) const
{
    if (m_isFile(name))
        return name;
    // Entries are used as written: blanks and quotes stay part of the folder.
    const QStringList entries = list.split(m_style.listSeparator, Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QString path =
            m_style.EndsFolder(entry.back()) ? entry + name : entry + m_style.separator + name;
        if (m_isFile(path))
            return path;
    }
    return {};
}

QString OracleLocator::FolderPart(const QString& file) const
{
    qsizetype i = file.size() - 1;
    while (i >= 0 && !m_style.EndsFolder(file.at(i)))
        --i;
    if (i < 0)
        return {};
    // A drive colon, or a separator that starts a root ("\", "C:\", "\\"), stays in the folder part.
    const bool keepSeparator =
        file.at(i) != m_style.separator || i == 0 || m_style.EndsFolder(file.at(i - 1));
    return file.left(keepSeparator ? i + 1 : i);
}

QString OracleLocator::FindSqlPlusOnPath() const
{
    // The whole PATH is used however long it is; there is no fixed buffer to overflow here.
    const QString path = m_environment(QStringLiteral("PATH"));
    QString folder = FolderPart(FindFileOnList(m_style.programName, path));
    const qsizetype suffix = m_style.binSuffix.size();
    if (folder.size() > suffix && folder.right(suffix).compare(m_style.binSuffix, Qt::CaseInsensitive) == 0)
        folder.chop(suffix);
    return folder;
}

QString OracleLocator::FindOracleHome() const
{
    const QString home = HomeFromRegistry();
    // The home is kept only when its bin folder really holds the client (or the current folder
    // does: the bare name is tried first).
    if (FindFileOnList(m_style.programName, home + m_style.binSuffix).isEmpty())
        return FindSqlPlusOnPath();
    return home;
}

QString FindOracleHome()
{
    return OracleLocator::Native().FindOracleHome();
}

QString FindSqlPlusOnPath()
{
    return OracleLocator::Native().FindSqlPlusOnPath();
}
