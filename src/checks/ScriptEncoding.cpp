#include "checks/ScriptEncoding.h"

#include "foundation/VisibleText.h"

#include <QFile>
#include <algorithm>

namespace {

constexpr qint64 kPiece = 64 * 1024;
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

// A four-byte form's place in GB18030's four-byte space; only two ranges are assigned: the
// rest of the Basic Multilingual Plane (81 30 81 30 to 84 31 A4 39) and the planes beyond it
// (90 30 81 30 to E3 32 9A 35).
bool AssignedFourByte(const unsigned char* b)
{
    const int index = (((b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
    return index <= 39419 || (index >= 189000 && index <= 1237575);
}

bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

} // namespace

ScriptEncoding::ScriptEncoding() : m_utf8(QStringDecoder::Utf8) {}

void ScriptEncoding::Feed(QByteArrayView piece)
{
    if (m_head.size() < kBom.size())
        m_head += piece.first(std::min<qsizetype>(piece.size(), kBom.size() - m_head.size()));
    if (!m_nonAscii) {
        // ASCII alone is valid in both and leaves no sequence open: look from the first byte above 7F.
        const auto first = std::find_if(piece.begin(), piece.end(), [](char c) { return (c & 0x80) != 0; });
        if (first == piece.end())
            return;
        m_nonAscii = true;
        piece = piece.sliced(first - piece.begin());
    }
    if (m_utf8Valid) {
        // The decoder works when its result becomes a string, so it is kept.
        const QString decoded = m_utf8.decode(piece);
        m_utf8Valid = !m_utf8.hasError();
    }
    if (m_gbValid)
        FeedGb18030(piece);
}

void ScriptEncoding::FeedGb18030(QByteArrayView piece)
{
    for (const char c : piece) {
        const auto b = static_cast<unsigned char>(c);
        bool ok = true;
        switch (m_gbPending) {
        case 0:
            if (b >= 0x80) {
                ok = InRange(b, 0x81, 0xFE);
                m_gbPending = 1;
            }
            break;
        case 1:
            if (InRange(b, 0x30, 0x39)) {
                m_gbPending = 2;
            } else {
                ok = InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFE);
                m_gbPending = 0;
            }
            break;
        case 2:
            ok = InRange(b, 0x81, 0xFE);
            m_gbPending = 3;
            break;
        default:
            m_gbSequence[3] = b;
            ok = InRange(b, 0x30, 0x39) && AssignedFourByte(m_gbSequence);
            m_fourByte = true;
            m_gbPending = 0;
            break;
        }
        if (!ok) {
            m_gbValid = false;
            return;
        }
        if (m_gbPending > 0)
            m_gbSequence[m_gbPending - 1] = b;
    }
}

ScriptEncoding::Kind ScriptEncoding::Finish()
{
    if (!m_nonAscii)
        return Ascii;
    if (m_utf8Valid) {
        // The decoder keeps an incomplete sequence for the next piece: a line break after the end
        // turns one left at the end into an error.
        const QString decoded = m_utf8.decode(QByteArrayView("\n"));
        m_utf8Valid = !m_utf8.hasError();
    }
    if (m_utf8Valid)
        return m_head == kBom ? Utf8Bom : Utf8;
    if (m_gbValid && m_gbPending == 0)
        return m_fourByte ? Gb18030 : Gbk;
    return Unknown;
}

ScriptEncoding::Kind ScriptEncoding::OfBytes(QByteArrayView bytes)
{
    ScriptEncoding encoding;
    encoding.Feed(bytes);
    return encoding.Finish();
}

std::optional<ScriptEncoding::Kind> ScriptEncoding::OfFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取%1：%2").arg(VisibleText(path), file.errorString());
        return std::nullopt;
    }
    ScriptEncoding encoding;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    while (!encoding.IsDecided()) {
        const qint64 n = file.read(buffer.data(), kPiece);
        if (n < 0) {
            if (error)
                *error = QStringLiteral("无法读取%1：%2").arg(VisibleText(path), file.errorString());
            return std::nullopt;
        }
        if (n == 0)
            break;
        encoding.Feed(QByteArrayView(buffer.constData(), n));
    }
    return encoding.Finish();
}

QString ScriptEncoding::DisplayName(Kind kind)
{
    switch (kind) {
    case Ascii:
        return QStringLiteral("纯ASCII");
    case Utf8:
        return QStringLiteral("UTF-8");
    case Utf8Bom:
        return QStringLiteral("UTF-8（带BOM）");
    case Gbk:
        return QStringLiteral("GBK");
    case Gb18030:
        return QStringLiteral("GB18030");
    case Unknown:
        break;
    }
    return QStringLiteral("无法识别");
}
