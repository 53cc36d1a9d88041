#include "login/SavedConnectionFile.h"

#include "app/TolmarshError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits>
#include <memory>

const QString SavedConnectionFile::FileName = QStringLiteral("set.xml");
const QString SavedConnectionFile::LegacyFileName = QStringLiteral("Set.xml");

namespace {

struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CtxtFree
{
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XmlCharFree
{
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

QString FromXml(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QString ReadError(const QString& path, const QString& detail)
{
    return QStringLiteral("读取账号文件'") + QDir::toNativeSeparators(path) + QStringLiteral("'出错：") +
           detail;
}

// Missing and empty elements both read as empty text; only elements count, so comments and
// the whitespace of an indented file are passed over.
QString ChildText(const xmlNode* entry, const char* name)
{
    for (const xmlNode* child = entry->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, X(name)) == 0) {
            std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeGetContent(child));
            return text ? FromXml(text.get()) : QString();
        }
    }
    return {};
}

void AddText(xmlNode* parent, const char* name, const QString& value)
{
    // xmlNewTextChild escapes what XML needs escaped; the encoder turns characters GB2312 lacks
    // into character references when the document is saved.
    xmlNewTextChild(parent, nullptr, X(name), X(value.toUtf8().constData()));
}

} // namespace

QString SavedConnectionFile::ExistingPath(const QString& folder)
{
    const QDir dir(folder);
    // Where names are case-sensitive both may exist; the writer's own name is the current one.
    for (const QString& name : {FileName, LegacyFileName}) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void SavedConnectionFile::ReadInto(const QString& folder, QList<TDBInfo>& list)
{
    const QString path = ExistingPath(folder);
    if (path.isEmpty())
        return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TolmarshError(ReadError(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TolmarshError(ReadError(path, file.errorString()));
    file.close();
    // libxml2 takes the length as an int; never hand it a silently shortened document.
    if (bytes.size() > std::numeric_limits<int>::max())
        throw TolmarshError(ReadError(path, QStringLiteral("文件过大")));

    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw TolmarshError(ReadError(path, QStringLiteral("out of memory")));
    // The encoding argument stays null so that the file's own declaration decides.
    DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(), int(bytes.size()),
                                 QFile::encodeName(path).constData(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        QString detail = error && error->message ? FromXml(X(error->message)).trimmed()
                                                 : QStringLiteral("not a well-formed XML document");
        if (error && error->line > 0)
            detail = QStringLiteral("第%1行：").arg(error->line) + detail;
        throw TolmarshError(ReadError(path, detail));
    }

    // Element names of the root and its entries are not looked at: hand-edited files may differ.
    QList<TDBInfo> read;
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (entry->type != XML_ELEMENT_NODE)
            continue;
        read.append(
            {ChildText(entry, "servername"), ChildText(entry, "username"), ChildText(entry, "userpwd")});
    }
    list.append(read);
}

void SavedConnectionFile::Write(const QString& folder, const QList<TDBInfo>& list)
{
    const QDir dir(folder);
    const QString path = dir.filePath(FileName);

    // XML 1.0 cannot carry control characters, not even as references: a file holding one could
    // never be read again, and the next save would then drop every older account. Refuse before
    // the old file is touched.
    for (const TDBInfo& info : list) {
        for (const QString* value : {&info.ServerName, &info.UserName, &info.UserPwd}) {
            for (QChar c : *value) {
                const char16_t u = c.unicode();
                if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
                    const QString code =
                        QString::number(int(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
                    throw TolmarshError(QStringLiteral("保存账号文件'") + QDir::toNativeSeparators(path) +
                                        QStringLiteral("'出错：账号") + info.UserName +
                                        QStringLiteral("含有无法保存的控制字符 U+") + code);
                }
            }
        }
    }

    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = xmlNewNode(nullptr, X("SetDB"));
    xmlDocSetRootElement(doc.get(), root);
    for (const TDBInfo& info : list) {
        xmlNode* entry = xmlNewChild(root, nullptr, X("SetInfo"), nullptr);
        AddText(entry, "servername", info.ServerName);
        AddText(entry, "username", info.UserName);
        AddText(entry, "userpwd", info.UserPwd);
    }

    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, "GB2312", 0);
    std::unique_ptr<xmlChar, XmlCharFree> bytes(raw);
    if (!raw || size <= 0)
        throw TolmarshError(QStringLiteral("保存账号文件'") + QDir::toNativeSeparators(path) +
                            QStringLiteral("'出错：无法生成GB2312编码的内容"));

    QSaveFile out(path);
    const auto fail = [&] {
        const QString reason = out.errorString();
        if (out.isOpen())
            out.cancelWriting();
        throw TolmarshError(QStringLiteral("保存账号文件'") + QDir::toNativeSeparators(path) +
                            QStringLiteral("'出错：") + reason);
    };
    if (!out.open(QIODevice::WriteOnly))
        fail();
    if (out.write(reinterpret_cast<const char*>(raw), size) != size)
        fail();
    if (!out.commit())
        fail();

    // Only now is the stale capitalised copy safe to drop. Listing the folder tells whether it
    // really is a second file: where names ignore case it is the file just written.
    const QStringList names =
        dir.entryList({FileName, LegacyFileName}, QDir::Files | QDir::Hidden, QDir::NoSort);
    if (names.contains(FileName) && names.contains(LegacyFileName))
        QFile::remove(dir.filePath(LegacyFileName));
}
