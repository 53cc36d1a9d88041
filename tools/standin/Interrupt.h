#pragma once

// SIGINT (on Windows Ctrl+C and Ctrl+Break) as the client takes it: the handler only notes the
// request; the running call (an SQLite statement through its progress handler, a PL/SQL loop, a
// sleep) looks at the note and cancels itself with ORA-01013. A request that comes between calls
// cancels the next one.
class Interrupt
{
public:
    static void install();
    static bool pending();
    static void clear();
    // Sleeps up to seconds; false when a request cut it short.
    static bool sleep(double seconds);
};
