#pragma once

// Why a batch was asked to stop before its last file. The engine only records the reason; the
// texts are chosen where they are shown (the window, the run log, tolmarsh-run).
enum class StopReason
{
    Operator,      // Stop was pressed: the running file finishes, nothing more runs
    Logout,        // the account was gone when the next file was due
    WindowClosing, // the window closes: the running client is ended, nobody is asked anything
    Interrupt,     // a signal ends tolmarsh-run: the running client is ended
    LoginRefused,  // the account's logon was refused: nothing of this account runs
    RowsReplaced,  // the rows the batch walks were loaded anew: it ends after the running file
};
