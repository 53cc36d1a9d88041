#pragma once

#include <string>

// The client's character set as NLS_LANG names it (the part after the dot; US7ASCII when NLS_LANG
// is unset or names none). The database stores AL32UTF8: text the client sends is converted from
// the client's set, text it shows is converted into it, each with '?' for what the other side
// cannot hold, as Oracle's conversion does. When both sides are UTF-8 nothing is converted or
// checked, so bytes of another encoding reach the database as they are.
class ClientCharset
{
public:
    static ClientCharset fromEnvironment();
    explicit ClientCharset(const std::string& oracleName);
    ~ClientCharset();
    ClientCharset(const ClientCharset&) = delete;
    ClientCharset& operator=(const ClientCharset&) = delete;
    ClientCharset(ClientCharset&& other) noexcept;

    const std::string& name() const { return name_; }
    std::string toDatabase(const std::string& bytes) const;
    std::string toClient(const std::string& utf8) const;

private:
    enum class Kind
    {
        Same,  // AL32UTF8, UTF8 and names the stand-in does not know
        Ascii, // US7ASCII
        System // through iconv, on Windows through the set's code page
    };
    Kind kind_ = Kind::Same;
    std::string name_;
    void* toUtf8_ = nullptr; // iconv_t
    void* fromUtf8_ = nullptr;
    unsigned codePage_ = 0; // Windows
};
