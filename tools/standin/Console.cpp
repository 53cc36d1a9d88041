#include "Console.h"

#include "TextUtil.h"

#include <clocale>
#include <iconv.h>
#include <langinfo.h>

namespace {

char stdoutBuffer[1 << 15];

} // namespace

Console::Console()
{
    std::setlocale(LC_ALL, "");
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
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
}

Console::~Console()
{
    flush();
    stopSpool();
    if (toLocal_)
        iconv_close(iconv_t(toLocal_));
    if (toUtf8_)
        iconv_close(iconv_t(toUtf8_));
}

std::string Console::convert(const std::string& text, void* cd) const
{
    if (!cd || text.empty())
        return text;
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
