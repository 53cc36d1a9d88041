#pragma once

#include <cstdio>
#include <optional>
#include <string>

// Standard input and output as bytes, plus the SPOOL file. Like the real client, the console does
// not look at the locale: text goes in and out in the client's character set (see ClientCharset).
class Console
{
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // toTerminal false: only the spool file gets the text (SET TERMOUT OFF in scripts).
    void write(const std::string& text, bool toTerminal = true);
    void flush();
    // A line of standard input without its line break; nullopt at end of input.
    std::optional<std::string> readLine();

    bool spool(const std::string& path, bool append);
    void stopSpool();
    bool spooling() const { return spool_ != nullptr; }

private:
    FILE* spool_ = nullptr;
};
