#pragma once

#include <cstdio>
#include <optional>
#include <string>

// Standard input and output in the locale's encoding, plus the SPOOL file. Internally all text is UTF-8.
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
    // Bytes read from a script file, converted to UTF-8.
    std::string fromLocal(const std::string& bytes) const;

    bool spool(const std::string& path, bool append);
    void stopSpool();
    bool spooling() const { return spool_ != nullptr; }

private:
    std::string convert(const std::string& text, void* cd) const;

    void* toLocal_ = nullptr; // iconv_t (code pages on Windows), null when no conversion is needed
    void* toUtf8_ = nullptr;
    FILE* spool_ = nullptr;
};
