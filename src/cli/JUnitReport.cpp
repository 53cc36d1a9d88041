#include "cli/JUnitReport.h"

#include "cli/OutputSpool.h"
#include "platform/StreamDecoder.h"
#include "platform/SystemCodec.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <algorithm>
#include <libxml/xmlwriter.h>

namespace {

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

QString Seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// The line of a composed text that names the error, for the failure's message attribute.
QString ErrorLine(const QString& composed)
{
    const QStringList lines =
        composed.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const char* marker : {"ORA-", "SP2-", "PLS-", "Warning:", "警告:"}) {
        for (const QString& line : lines) {
            if (line.trimmed().startsWith(QString::fromUtf8(marker)))
                return line.trimmed();
        }
    }
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QStringLiteral("失败");
}

// The composed texts break lines with CR LF, as on Windows; the report uses plain LF.
QString Lines(const QString& text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int WriteToSaveFile(void* context, const char* buffer, int length)
{
    auto* file = static_cast<QSaveFile*>(context);
    return file->write(buffer, length) == length ? length : -1;
}

int CloseNothing(void*)
{
    return 0;
}

// The calls of one report; the first failing call is remembered and ends the writing.
class Writer
{
public:
    explicit Writer(xmlTextWriterPtr writer) : m_writer(writer) {}

    bool Ok() const { return m_ok; }

    void Start(const char* element)
    {
        if (m_ok)
            m_ok = xmlTextWriterStartElement(m_writer, X(element)) >= 0;
    }
    void End()
    {
        if (m_ok)
            m_ok = xmlTextWriterEndElement(m_writer) >= 0;
    }
    void Attribute(const char* name, const QString& value)
    {
        if (m_ok)
            m_ok = xmlTextWriterWriteAttribute(m_writer, X(name),
                                               X(JUnitReport::XmlSafe(value).toUtf8().constData())) >= 0;
    }
    void Attribute(const char* name, qint64 value) { Attribute(name, QString::number(value)); }
    void Text(const QString& text)
    {
        if (m_ok)
            m_ok =
                xmlTextWriterWriteString(m_writer, X(JUnitReport::XmlSafe(text).toUtf8().constData())) >= 0;
    }
    void Document(bool begin)
    {
        if (m_ok)
            m_ok = (begin ? xmlTextWriterStartDocument(m_writer, "1.0", "UTF-8", nullptr)
                          : xmlTextWriterEndDocument(m_writer)) >= 0;
    }

private:
    xmlTextWriterPtr m_writer;
    bool m_ok = true;
};

void WriteOutput(Writer& w, const FileResult& file, OutputSpool* spool, const QByteArray& charset)
{
    if (file.outputTotal == 0)
        return;
    w.Start("system-out");
    // A stretch at a time, so a large output never sits in memory whole; the decoder holds back
    // a character cut between two stretches.
    constexpr qint64 kPiece = 256 * 1024;
    StreamDecoder decoder(charset);
    QByteArray utf8;
    for (qint64 done = 0; spool && done < file.outputKept && w.Ok(); done += kPiece) {
        utf8.clear();
        decoder.Decode(spool->Read(file.outputOffset + done, std::min(kPiece, file.outputKept - done)), utf8);
        w.Text(QString::fromUtf8(utf8));
    }
    utf8.clear();
    decoder.Finish(utf8);
    if (!utf8.isEmpty())
        w.Text(QString::fromUtf8(utf8));
    if (file.outputKept < file.outputTotal)
        w.Text(QStringLiteral("\n……（客户端共输出 %1 字节，报告只保留前 %2 字节）\n")
                   .arg(file.outputTotal)
                   .arg(file.outputKept));
    w.End();
}

void WriteSuite(Writer& w, const JUnitReport::Suite& suite, const QByteArray& charset)
{
    const AccountResult& r = *suite.result;
    const int failures = r.Count(FileResult::State::Failed);
    const int skipped = r.Count(FileResult::State::NotRun);
    const int errors = r.logonRefused || !r.error.isEmpty() ? 1 : 0;
    w.Start("testsuite");
    w.Attribute("name", r.name);
    w.Attribute("tests", qint64(r.files.size() + errors));
    w.Attribute("failures", qint64(failures));
    w.Attribute("errors", qint64(errors));
    w.Attribute("skipped", qint64(skipped));
    w.Attribute("time", Seconds(r.durationMs));
    if (r.started.isValid())
        w.Attribute("timestamp", r.started.toString(Qt::ISODate));
    if (errors) {
        w.Start("testcase");
        w.Attribute("name", r.logonRefused ? QStringLiteral("登录检查") : QStringLiteral("运行"));
        w.Attribute("classname", r.name);
        w.Attribute("time", QStringLiteral("0"));
        w.Start("error");
        const QString text = Lines(r.logonRefused ? r.logonMessage : r.error);
        w.Attribute("message", ErrorLine(text));
        w.Text(text);
        w.End();
        w.End();
    }
    for (const FileResult& file : r.files) {
        w.Start("testcase");
        w.Attribute("name", file.path);
        w.Attribute("classname", r.name);
        w.Attribute("time", Seconds(file.durationMs));
        if (file.state == FileResult::State::Failed) {
            w.Start("failure");
            w.Attribute("message", ErrorLine(file.composedText));
            w.Attribute("type", QStringLiteral("ScriptFailed"));
            w.Text(Lines(file.composedText));
            w.End();
        } else if (file.state == FileResult::State::NotRun) {
            w.Start("skipped");
            w.Attribute("message", r.logonRefused  ? QStringLiteral("未执行：登录失败")
                                   : r.interrupted ? QStringLiteral("未执行：运行被中断")
                                                   : QStringLiteral("未执行：之前的脚本失败"));
            w.End();
        }
        WriteOutput(w, file, suite.spool, charset);
        w.End();
    }
    w.End();
}

} // namespace

QString JUnitReport::XmlSafe(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() &&
            QChar::isLowSurrogate(out.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool allowed = (u >= 0x20 && u != 0xFFFE && u != 0xFFFF && !QChar::isSurrogate(u)) ||
                             u == u'\t' || u == u'\n' || u == u'\r';
        if (!allowed)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

bool JUnitReport::Write(const QString& path, const QList<Suite>& suites, QString& error)
{
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("无法写入 JUnit 报告 %1：%2").arg(path, file.errorString());
        return false;
    }
    // The clients' output is as private here as in the run log; a report already there keeps its
    // mode, as QSaveFile copies it.
    if (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QStringLiteral("无法写入 JUnit 报告 %1：%2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(WriteToSaveFile, CloseNothing, &file, nullptr);
    if (!out) {
        error = QStringLiteral("无法写入 JUnit 报告 %1：内存不足").arg(path);
        return false;
    }
    xmlTextWriterPtr writer = xmlNewTextWriter(out);
    if (!writer) {
        xmlOutputBufferClose(out);
        error = QStringLiteral("无法写入 JUnit 报告 %1：内存不足").arg(path);
        return false;
    }
    bool freed = false;
    const auto freeWriter = qScopeGuard([&] {
        if (!freed)
            xmlFreeTextWriter(writer);
    });
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterSetIndentString(writer, X("  "));

    const QByteArray charset = SystemCodec::Current().charset();
    Writer w(writer);
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    for (const Suite& s : suites) {
        const int e = s.result->logonRefused || !s.result->error.isEmpty() ? 1 : 0;
        tests += int(s.result->files.size()) + e;
        failures += s.result->Count(FileResult::State::Failed);
        skipped += s.result->Count(FileResult::State::NotRun);
        errors += e;
    }
    w.Document(true);
    w.Start("testsuites");
    w.Attribute("name", QStringLiteral("tolmarsh-run"));
    w.Attribute("tests", tests);
    w.Attribute("failures", failures);
    w.Attribute("errors", errors);
    w.Attribute("skipped", skipped);
    for (const Suite& s : suites)
        WriteSuite(w, s, charset);
    w.End();
    w.Document(false);
    const bool written = w.Ok() && xmlTextWriterFlush(writer) >= 0;
    freed = true;
    xmlFreeTextWriter(writer);
    if (!written || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        error = QStringLiteral("无法写入 JUnit 报告 %1：%2").arg(path, file.errorString());
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("无法写入 JUnit 报告 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}
