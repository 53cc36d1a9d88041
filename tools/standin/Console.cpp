#include "Console.h"

#include "TextUtil.h"

#include <clocale>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#endif

namespace {

char stdoutBuffer[1 << 15];

#ifdef _WIN32
// Windows has no iconv: a converter is a pair of code pages, the text goes through UTF-16.
struct CodePages
{
    UINT from;
    UINT to;
};

std::string recode(const std::string& text, const CodePages& cp)
{
    int wideSize = MultiByteToWideChar(cp.from, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(wideSize), L'\0');
    MultiByteToWideChar(cp.from, 0, text.data(), int(text.size()), wide.data(), wideSize);
    // Characters the target lacks become the code page's default character.
    int size = WideCharToMultiByte(cp.to, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(cp.to, 0, wide.data(), wideSize, out.data(), size, nullptr, nullptr);
    return out;
}
#endif

} // namespace

Console::Console()
{
    std::setlocale(LC_ALL, "");
#ifdef _WIN32
    // As with the real client on Windows, output, input and script files are in the ANSI code page.
    UINT acp = GetACP();
    if (acp != CP_UTF8) {
        toLocal_ = new CodePages{CP_UTF8, acp};
        toUtf8_ = new CodePages{acp, CP_UTF8};
    }
#else
    std::string codeset = TextUtil::upper(nl_langinfo(CODESET));
    // Bytes pass through for UTF-8 and for the C locale, which cannot tell encodings apart anyway.
    if (codeset != "UTF-8" && codeset != "UTF8" && codeset != "ANSI_X3.4-1968" && codeset != "ASCII") {
        iconv_t a = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
        iconv_t b = iconv_open("UTF-8", codeset.c_str());
        if (a != iconv_t(-1) && b != iconv_t(-1)) {
            toLocal_ = a;
            toUtf8_ = b;
        } else {
            if (a != iconv_t(-1))
                iconv_close(a);
            if (b != iconv_t(-1))
                iconv_close(b);
        }
    }
#endif
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
}

Console::~Console()
{
    flush();
    stopSpool();
#ifdef _WIN32
    delete static_cast<CodePages*>(toLocal_);
    delete static_cast<CodePages*>(toUtf8_);
#else
    if (toLocal_)
        iconv_close(iconv_t(toLocal_));
    if (toUtf8_)
        iconv_close(iconv_t(toUtf8_));
#endif
}

std::string Console::convert(const std::string& text, void* cd) const
{
    if (!cd || text.empty())
        return text;
#ifdef _WIN32
    return recode(text, *static_cast<const CodePages*>(cd));
#else
    std::string out;
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(iconv_t(cd), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(iconv_t(cd), &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            // Unconvertible byte: keep a marker and go on.
            if (outLeft == 0)
                break;
            *o++ = '?';
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    out.resize(out.size() - outLeft);
    return out;
#endif
}

void Console::write(const std::string& text, bool toTerminal)
{
    std::string local = convert(text, toLocal_);
    if (toTerminal)
        std::fwrite(local.data(), 1, local.size(), stdout);
    if (spool_)
        std::fwrite(local.data(), 1, local.size(), spool_);
}

void Console::flush()
{
    std::fflush(stdout);
    if (spool_)
        std::fflush(spool_);
}

std::optional<std::string> Console::readLine()
{
    flush();
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return convert(line, toUtf8_);
}

std::string Console::fromLocal(const std::string& bytes) const
{
    return convert(bytes, toUtf8_);
}

bool Console::spool(const std::string& path, bool append)
{
    stopSpool();
    spool_ = std::fopen(path.c_str(), append ? "a" : "w");
    return spool_ != nullptr;
}

void Console::stopSpool()
{
    if (spool_)
        std::fclose(spool_);
    spool_ = nullptr;
}
