/*
 * Runs a SQL*Plus-like Session over the program's arguments and returns its exit code; any
 * escaping std::exception becomes an SP2-0642 internal error with status 1.
 */
#include "Console.h"
#include "Interrupt.h"
#include "OracleHome.h"
#include "Session.h"

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Console console;
    Interrupt::install();
    try {
        Session session(console, OracleHome::ofRunningProgram());
        std::vector<std::string> args(argv + 1, argv + argc);
        int code = session.main(args);
        console.flush();
        return code;
    } catch (const std::exception& e) {
        console.write(std::string("SP2-0642: SQL*Plus internal error: ") + e.what() + "\n");
        console.flush();
        return 1;
    }
}
