/*
 * Reports whether a descriptor is a terminal and how wide it is, and reads a secret line from
 * standard input with echo off. ReadSecretLine checks for a terminal, saves its settings, turns
 * echo off, writes the prompt to stderr in the system codec, and then reads single bytes until a
 * newline. A scope guard puts the saved settings back on every return after the switch, including
 * failures.
 */
#include "platform/SystemCodec.h"
#include "platform/Terminal.h"

#include <QByteArray>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Terminal {

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

int Columns(int fd)
{
    struct winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // With no window size, or a width of zero, the width falls back to 80 columns.
    return 80;
}

bool ReadSecretLine(const QString& prompt, QString& line, QString& error)
{
    line.clear();
    if (!IsTerminal(STDIN_FILENO)) {
        error = QStringLiteral("标准输入不是终端，无法提示输入密码");
        return false;
    }
    struct termios saved = {};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        error = QStringLiteral("无法读取终端设置：") + qt_error_string(errno);
        return false;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the newline, so later output starts on a fresh line while the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    // The echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        error = QStringLiteral("无法关闭终端回显：") + qt_error_string(errno);
        return false;
    }
    const auto restore = qScopeGuard([&saved] { ::tcsetattr(STDIN_FILENO, TCSANOW, &saved); });
    const SystemCodec codec = SystemCodec::Current();
    std::fputs(codec.encode(prompt).constData(), stderr);
    std::fflush(stderr);

    // Byte by byte: nothing after the line break may be taken from the terminal.
    QByteArray bytes;
    while (true) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0) {
            error = errno == EINTR ? QStringLiteral("输入密码时被中断") : qt_error_string(errno);
            // The partial input is overwritten with zeros before each return, as it is after a
            // successful decode.
            bytes.fill('\0');
            return false;
        }
        if (got == 0) {
            error = QStringLiteral("输入在换行之前结束，没有读到密码");
            bytes.fill('\0');
            return false;
        }
        if (c == '\n')
            break;
        bytes.append(c);
    }
    // A trailing carriage return before the newline is dropped, so it never becomes part of the
    // secret.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    line = codec.decode(bytes);
    bytes.fill('\0');
    return true;
}

} // namespace Terminal
