#pragma once

#include "ClientCharset.h"
#include "Console.h"
#include "OraError.h"
#include "OracleHome.h"
#include "PlsqlRunner.h"
#include "ServiceDb.h"
#include "Settings.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class StatementRunner;

// The SQL*Plus command processor: reads commands from scripts and standard input, keeps the SQL buffer,
// substitution variables and SET options, and runs statements through the connected service.
class Session
{
public:
    Session(Console& console, OracleHome home);
    ~Session();

    // argv after the program name; returns the process exit code.
    int main(const std::vector<std::string>& args);

private:
    struct Source
    {
        std::vector<std::string> lines;
        size_t next = 0;
        bool interactive = false; // standard input
        std::string dir;          // folder of the script, for @@
    };
    enum class Kind
    {
        None,
        Sql,
        Plsql
    };
    struct ErrorAction
    {
        bool exit = false;
        std::string code = "SUCCESS";
        std::string txn; // COMMIT, ROLLBACK or empty
    };

    // Connection
    bool logonAtStart(const std::string& logon, bool hasLogon);
    std::optional<OraError> attempt(const std::string& logon);
    void connectCommand(const std::string& args);
    void disconnect(bool message);
    void printLogonError(const OraError& e);

    // Input
    void runSource(Source& source);
    bool startScript(const std::string& args, bool relative, const Source& from);
    std::optional<std::string> nextLine(Source& source, size_t pending);
    std::string substitute(const std::string& line);

    // Commands
    bool command(const std::string& line, Source& source);
    void setCommand(const std::string& args);
    void showCommand(const std::string& args);
    void defineCommand(const std::string& args);
    void spoolCommand(const std::string& args);
    void wheneverCommand(const std::string& args);
    void exitCommand(const std::string& args);
    void acceptCommand(const std::string& args);
    void describeCommand(const std::string& args);
    void showErrors(const std::string& args);
    void columnCommand(const std::string& args);
    void variableCommand(const std::string& args);
    void printCommand(const std::string& args);
    void hostCommand(const std::string& word, const std::string& args);
    // :name in a statement: the bind variables it uses must be declared.
    std::optional<std::string> undeclaredBind(const std::string& text) const;
    // SQL text with the bind variables' values written in as literals.
    std::string withBinds(const std::string& text) const;

    // Statements
    void runBuffer(bool fromSlash);
    void reportError(const OraError& e, const std::vector<std::string>& lines);
    void feedback(const std::string& text);
    void onSqlError(int code);
    void osError();
    void exitWith(const std::string& code, const std::string& txn);

    void out(const std::string& text);
    bool terminal() const;

    Console& console_;
    OracleHome home_;
    ClientCharset charset_;
    std::unique_ptr<PlsqlRunner::State, void (*)(PlsqlRunner::State*)> plsqlState_;
    Settings settings_;
    ServiceDb db_;
    std::unique_ptr<StatementRunner> runner_;
    bool silent_ = false;
    bool logonOnce_ = false; // -L

    std::vector<std::string> buffer_;       // the SQL buffer, after substitution
    std::vector<std::string> bufferSource_; // as written, for VERIFY
    Kind bufferKind_ = Kind::None;

    std::map<std::string, std::string> defines_;
    struct Bind
    {
        std::string type; // NUMBER, VARCHAR2(30), CLOB, ...
        std::optional<std::string> value;
        bool numeric = false;
    };
    std::map<std::string, Bind> binds_;
    int restriction_ = 0; // -R n
    ErrorAction sqlError_;
    ErrorAction osError_;
    int lastSqlCode_ = 0;
    int lastOsCode_ = 0;
    std::string lastUnitOwner_;
    std::string lastUnitName_;
    std::string lastUnitType_;
    int depth_ = 0;
    bool scriptRunning_ = false;
    bool cancelled_ = false; // a call was cancelled: the scripts stop, standard input goes on
    bool exiting_ = false;
    int exitCode_ = 0;
};
