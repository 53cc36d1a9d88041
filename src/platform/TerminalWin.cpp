#include "platform/SystemCodec.h"
#include "platform/Terminal.h"

#include <QScopeGuard>
#include <algorithm>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// To a console as UTF-16, so every character shows whatever its code page; elsewhere (a pipe, a
// file) as the ANSI code page's bytes, which is how programs here write text.
void WriteText(HANDLE handle, const QString& text)
{
    DWORD written = 0;
    if (IsConsole(handle)) {
        WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written,
                      nullptr);
        return;
    }
    const QByteArray bytes = SystemCodec::Current().encode(text);
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

} // namespace

namespace Terminal {

bool IsTerminal(int fd)
{
    // _isatty also says yes for NUL, which is a character device but no console.
    return IsConsole(HandleOf(fd));
}

int Columns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (GetConsoleScreenBufferInfo(HandleOf(fd), &info) && info.srWindow.Right >= info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool ReadSecretLine(const QString& prompt, QString& line, QString& error)
{
    line.clear();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved)) {
        error = QStringLiteral("标准输入不是终端，无法提示输入密码");
        return false;
    }
    // Line input, so the console still lets the operator correct what was typed; no echo.
    const DWORD quiet = (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT);
    // The echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    if (!SetConsoleMode(input, quiet)) {
        error = QStringLiteral("无法关闭终端回显：") + qt_error_string(int(GetLastError()));
        return false;
    }
    const auto restore = qScopeGuard([input, saved] { SetConsoleMode(input, saved); });
    const HANDLE errorOutput = GetStdHandle(STD_ERROR_HANDLE);
    WriteText(errorOutput, prompt);

    // One character at a time: nothing after the line break may be taken from the console.
    std::wstring typed;
    const auto wipe = qScopeGuard([&typed] { std::fill(typed.begin(), typed.end(), L'\0'); });
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        SetLastError(ERROR_SUCCESS);
        if (!ReadConsoleW(input, &c, 1, &got, nullptr)) {
            const DWORD code = GetLastError();
            error = code == ERROR_OPERATION_ABORTED ? QStringLiteral("输入密码时被中断")
                                                    : qt_error_string(int(code));
            return false;
        }
        if (got == 0) {
            // Ctrl+C ends the read with nothing; so does the end of the console's input.
            error = GetLastError() == ERROR_OPERATION_ABORTED
                        ? QStringLiteral("输入密码时被中断")
                        : QStringLiteral("输入在换行之前结束，没有读到密码");
            return false;
        }
        if (c == L'\n')
            break;
        typed.push_back(c);
    }
    // The line break the operator typed was not echoed either.
    WriteText(errorOutput, QStringLiteral("\r\n"));
    if (!typed.empty() && typed.back() == L'\r')
        typed.pop_back();
    line = QString::fromWCharArray(typed.data(), qsizetype(typed.size()));
    return true;
}

} // namespace Terminal
