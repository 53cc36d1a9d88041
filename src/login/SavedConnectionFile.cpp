#include "login/SavedConnectionFile.h"

#include "foundation/TolmarshError.h"
#include "platform/FolderWatch.h"
#include "platform/XmlCodePageHandler.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString SavedConnectionFile::FileName = QStringLiteral("set.xml");
const QString SavedConnectionFile::LegacyFileName = QStringLiteral("Set.xml");

namespace {

// A save takes milliseconds; this only has to outlast another instance's save on a slow disk.
constexpr int kLockWaitMs = 10000;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtFree>;

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

QString FromXml(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString ReadError(const QString& path, const QString& detail)
{
    return QStringLiteral("读取账号文件'") + Native(path) + QStringLiteral("'出错：") + detail;
}

QString SaveError(const QString& path, const QString& detail)
{
    return QStringLiteral("保存账号文件'") + Native(path) + QStringLiteral("'出错：") + detail;
}

// Files made while this lives are created readable by the owner alone, whatever the process umask:
// the folder holds passwords in plain text. Setting the mode afterwards would leave a moment in
// which another user could open the file and keep reading it.
auto OwnerOnlyCreation()
{
#ifdef Q_OS_UNIX
    const mode_t previous = ::umask(077);
    return qScopeGuard([previous] { ::umask(previous); });
#else
    return qScopeGuard([] {});
#endif
}

// The lock every instance takes before reading or replacing the file. Null when it could not be
// had within the wait; error then says why. QLockFile breaks locks left by dead processes.
std::unique_ptr<QLockFile> LockFolder(const QString& folder, QString& error)
{
    const QString lockPath = QDir(folder).filePath(SavedConnectionFile::FileName + QStringLiteral(".lock"));
    auto lock = std::make_unique<QLockFile>(lockPath);
    const QDeadlineTimer deadline(kLockWaitMs);
    // Watched before the first try, so that a holder letting go in between still wakes the wait.
    FolderWatch watch(folder);
    bool lastTry = false;
    for (;;) {
        bool locked = false;
        {
            const auto mask = OwnerOnlyCreation();
            locked = lock->tryLock(0);
        }
        if (locked)
            return lock;
        if (lock->error() == QLockFile::PermissionError) {
            error = QStringLiteral("无权创建锁文件'") + Native(lockPath) + QStringLiteral("'");
            return nullptr;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            error = QStringLiteral("无法创建锁文件'") + Native(lockPath) + QStringLiteral("'");
            return nullptr;
        }
        if (lastTry || deadline.hasExpired()) {
            error = QStringLiteral("账号文件正被另一个程序使用（锁文件'") + Native(lockPath) +
                    QStringLiteral("'），请稍后再试");
            return nullptr;
        }
        // Another instance reads or writes the file, which takes it a moment: the wait ends when
        // something in the folder changes (its lock goes), and the lock is tried again. A wait
        // that times out, or a folder that cannot be watched, leaves one last try.
        lastTry = !watch.WaitForChange(int(deadline.remainingTime()));
    }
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

DocPtr ParseXml(xmlParserCtxt* ctxt, const QByteArray& bytes, const QString& path, const char* encoding,
                int extraOptions)
{
    return DocPtr(xmlCtxtReadMemory(
        ctxt, bytes.constData(), int(bytes.size()), QFile::encodeName(path).constData(), encoding,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | extraOptions));
}

void IgnoreMessage(void*, const char*, ...) {}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Why a file's entries could not be had. A file that cannot be opened or read (no permission, an
// I/O error) may be perfectly good, another user's for instance: only content that does not parse
// is damaged.
struct ParseProblem
{
    enum Kind
    {
        None,
        Unreadable,
        Damaged,
    };
    Kind kind = None;
    QString detail;

    bool IsEmpty() const { return kind == None; }
};

// Reads the file's entries into entries; says why it cannot.
ParseProblem ParseFile(const QString& path, QList<TDBInfo>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ParseProblem::Unreadable, file.errorString()};
    // libxml2 takes the length as an int; never hand it a silently shortened document, and never
    // load a file that could not be parsed anyway.
    if (file.size() > std::numeric_limits<int>::max())
        return {ParseProblem::Damaged, QStringLiteral("文件过大")};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {ParseProblem::Unreadable, file.errorString()};
    file.close();
    if (bytes.size() > std::numeric_limits<int>::max())
        return {ParseProblem::Damaged, QStringLiteral("文件过大")};

    // libxml2 prints conversion failures on stderr whatever the options say; the reason is returned.
    const xmlGenericErrorFunc previousHandler = xmlGenericError;
    void* const previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    const auto restoreHandler =
        qScopeGuard([&] { xmlSetGenericErrorFunc(previousContext, previousHandler); });

    XmlCodePageHandler::RegisterOnce();
    CtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return {ParseProblem::Unreadable, QStringLiteral("out of memory")};
    // The encoding argument stays null so that the file's own declaration decides.
    DocPtr doc = ParseXml(ctxt.get(), bytes, path, nullptr, 0);
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        // A file saved by a UTF-8 editor keeps its GB2312 declaration: take its bytes as they are.
        // An encoding nobody knows is reported as such, not guessed at.
        const bool knownEncoding = !error || error->code != XML_ERR_UNSUPPORTED_ENCODING;
        CtxtPtr utf8Ctxt(knownEncoding && IsValidUtf8(bytes) ? xmlNewParserCtxt() : nullptr);
        DocPtr utf8Doc =
            utf8Ctxt ? ParseXml(utf8Ctxt.get(), bytes, path, "UTF-8", XML_PARSE_IGNORE_ENC) : nullptr;
        if (!utf8Doc || !xmlDocGetRootElement(utf8Doc.get())) {
            QString detail = error && error->message ? FromXml(X(error->message)).trimmed()
                                                     : QStringLiteral("not a well-formed XML document");
            if (error && error->line > 0)
                detail = QStringLiteral("第%1行：").arg(error->line) + detail;
            return {ParseProblem::Damaged, detail};
        }
        doc = std::move(utf8Doc);
    }

    // Element names of the root and its entries are not looked at: hand-edited files may differ.
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (entry->type != XML_ELEMENT_NODE)
            continue;
        entries.append(
            {ChildText(entry, "servername"), ChildText(entry, "username"), ChildText(entry, "userpwd")});
    }
    return {};
}

const QString kLeftAlone = QStringLiteral("；文件保持原样，未作改动");

bool IsTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves a file that could not be read to a name of its own beside it, so that nothing written
// later can replace it. Moving keeps every byte (even of a file nobody may read) and leaves no
// damaged file behind to be reported, and kept again, at every start. An earlier kept copy is
// never replaced. Returns the kept copy's path, or empty with error set.
QString KeepAside(const QString& path, const Clock& clock, QString& error)
{
    const QString stem =
        path + QStringLiteral(".damaged-") + clock.Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= 1000; ++n) {
        const QString kept = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (IsTaken(kept))
            continue;
#ifdef Q_OS_UNIX
        // A hard link never replaces what is there, not even a link planted at the name meanwhile.
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(kept);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            QFile::setPermissions(kept, kOwnerOnly);
            return kept;
        }
        if (errno == EEXIST)
            continue;
#endif
        // Where there are no hard links: a rename, which refuses a name that is taken.
        QFile file(path);
        if (file.rename(kept)) {
            QFile::setPermissions(kept, kOwnerOnly);
            return kept;
        }
        if (IsTaken(kept))
            continue;
        error = file.errorString();
        return {};
    }
    error = QStringLiteral("备份文件名已用尽");
    return {};
}

QString KeptAsideNote(const QString& kept)
{
    return QStringLiteral("；原文件已另存为'") + Native(kept) + QStringLiteral("'");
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

void SavedConnectionFile::ReadInto(const QString& folder, QList<TDBInfo>& list, const Clock& clock)
{
    if (ExistingPath(folder).isEmpty())
        return;

    // Without the lock (a read-only folder, another instance stuck saving) the file is still read,
    // but a damaged one is left where it is: the next save deals with it under the lock.
    QString lockError;
    const std::unique_ptr<QLockFile> lock = LockFolder(folder, lockError);
    const QString path = ExistingPath(folder);
    if (path.isEmpty())
        return;

    QList<TDBInfo> read;
    const ParseProblem problem = ParseFile(path, read);
    if (problem.IsEmpty()) {
        list.append(read);
        return;
    }
    if (problem.kind == ParseProblem::Unreadable)
        throw TolmarshError(ReadError(path, problem.detail) + kLeftAlone);
    QString keepError = lockError;
    const QString kept = lock ? KeepAside(path, clock, keepError) : QString();
    throw TolmarshError(
        ReadError(path, problem.detail) +
        (kept.isEmpty() ? QStringLiteral("；未能另存原文件：") + keepError : KeptAsideNote(kept)));
}

void SavedConnectionFile::ReadFile(const QString& path, QList<TDBInfo>& list)
{
    QList<TDBInfo> read;
    const ParseProblem problem = ParseFile(path, read);
    if (!problem.IsEmpty())
        throw TolmarshError(ReadError(path, problem.detail) + kLeftAlone);
    list.append(read);
}

QString SavedConnectionFile::ReadSaved(const QString& folder, const QString& startingFolder,
                                       QList<TDBInfo>& list, const Clock& clock)
{
    const QString own = ExistingPath(folder);
    if (!own.isEmpty() || startingFolder.isEmpty()) {
        ReadInto(folder, list, clock);
        return own;
    }
    const QString starting = ExistingPath(startingFolder);
    if (!starting.isEmpty())
        ReadFile(starting, list);
    return starting;
}

SavedConnectionFile::WriteResult SavedConnectionFile::Write(const QString& folder, const QList<TDBInfo>& list,
                                                            const Clock& clock)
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
                    throw TolmarshError(SaveError(path, QStringLiteral("账号") + info.UserName +
                                                            QStringLiteral("含有无法保存的控制字符 U+") +
                                                            code));
                }
            }
        }
    }

    // Another instance may have saved since this one read the file: merge with what is there now,
    // and hold the lock until the merged file has replaced it.
    QString lockError;
    const std::unique_ptr<QLockFile> lock = LockFolder(folder, lockError);
    if (!lock)
        throw TolmarshError(SaveError(path, lockError));

    WriteResult result;
    QList<TDBInfo> merged;
    const QString existing = ExistingPath(folder);
    if (!existing.isEmpty()) {
        const ParseProblem problem = ParseFile(existing, merged);
        if (problem.kind == ParseProblem::Unreadable) {
            // Its accounts are unknown here, and replacing it would lose them.
            throw TolmarshError(SaveError(path, QStringLiteral("现有文件'") + Native(existing) +
                                                    QStringLiteral("'无法读取（") + problem.detail +
                                                    QStringLiteral("），为免丢失其中的账号，没有覆盖它")));
        }
        if (problem.kind == ParseProblem::Damaged) {
            merged.clear();
            QString keepError;
            const QString kept = KeepAside(existing, clock, keepError);
            if (kept.isEmpty())
                throw TolmarshError(SaveError(path, QStringLiteral("现有文件无法读取（") + problem.detail +
                                                        QStringLiteral("），且未能另存：") + keepError));
            result.Notice = ReadError(existing, problem.detail) + KeptAsideNote(kept);
        }
    }
    // Same account means same server, user name and password, compared exactly: entries that differ
    // in any of them are all kept, so nothing is dropped; an exact copy is not written twice. Sets
    // keep this linear: a file of a hundred thousand accounts is merged while the lock is held.
    const QSet<TDBInfo> inList(list.cbegin(), list.cend());
    QSet<TDBInfo> inMerged;
    inMerged.reserve(merged.size() + list.size());
    for (const TDBInfo& info : std::as_const(merged)) {
        if (inMerged.contains(info))
            continue;
        inMerged.insert(info);
        if (!inList.contains(info))
            result.Learned.append(info);
    }
    for (const TDBInfo& info : list) {
        if (inMerged.contains(info))
            continue;
        inMerged.insert(info);
        merged.append(info);
    }

    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = xmlNewNode(nullptr, X("SetDB"));
    xmlDocSetRootElement(doc.get(), root);
    for (const TDBInfo& info : merged) {
        xmlNode* entry = xmlNewChild(root, nullptr, X("SetInfo"), nullptr);
        AddText(entry, "servername", info.ServerName);
        AddText(entry, "username", info.UserName);
        AddText(entry, "userpwd", info.UserPwd);
    }

    XmlCodePageHandler::RegisterOnce();
    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, "GB2312", 0);
    std::unique_ptr<xmlChar, XmlCharFree> bytes(raw);
    if (!raw || size <= 0)
        throw TolmarshError(SaveError(path, QStringLiteral("无法生成GB2312编码的内容")));

    QSaveFile out(path);
    const auto fail = [&] {
        const QString reason = out.errorString();
        if (out.isOpen())
            out.cancelWriting();
        throw TolmarshError(SaveError(path, reason));
    };
    bool opened = false;
    {
        // QSaveFile gives the copy of an existing file that file's mode, but makes a new one as the
        // umask allows.
        const auto mask = OwnerOnlyCreation();
        opened = out.open(QIODevice::WriteOnly);
    }
    if (!opened)
        fail();
    // The file holds passwords: the owner's alone, whatever mode the file it replaces had.
    if (!out.setPermissions(kOwnerOnly))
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
    return result;
}
