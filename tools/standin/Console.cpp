/*
 * Handles the program's byte input and output. Standard output is fully buffered through a 32 KB
 * static buffer, and each write also goes to the spool file when one is open. readLine flushes the
 * output first so prompts appear before input is awaited. The destructor flushes and closes the
 * spool file.
 */
#include "Console.h"

namespace {

char stdoutBuffer[1 << 15];

} // namespace

Console::Console()
{
    // setvbuf must run before any other operation on stdout, so a Console has to exist before
    // anything is printed.
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
}

Console::~Console()
{
    flush();
    stopSpool();
}

void Console::write(const std::string& text, bool toTerminal)
{
    if (toTerminal)
        std::fwrite(text.data(), 1, text.size(), stdout);
    if (spool_)
        std::fwrite(text.data(), 1, text.size(), spool_);
}

void Console::flush()
{
    std::fflush(stdout);
    if (spool_)
        std::fflush(spool_);
}

std::optional<std::string> Console::readLine()
{
    // Without this flush, a prompt still held in the full buffer would not be shown while the
    // program waits for input.
    flush();
    std::string line;
    int c;
    bool any = false;
    // Reads byte by byte. A final line without a newline is still returned, and an empty line
    // gives "" rather than nullopt.
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (!any)
        return std::nullopt;
    // Removes the CR of a CRLF line ending.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool Console::spool(const std::string& path, bool append)
{
    // Any earlier spool file is closed first. If fopen fails, spool_ stays null and spooling()
    // reports false.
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
