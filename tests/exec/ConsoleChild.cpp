// A console program for the process runner's tests; what it does is its first argument:
//   echo <code>     copies its standard input to standard output, writes "err" to standard
//                   error, and exits with <code>
//   flood <lines>   writes <lines> numbered lines and "done", then exits with 0
//   linger          starts a copy of itself that never ends, prints that copy's process id, and
//                   never ends either
//   hang            never ends
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void Hang()
{
#ifdef _WIN32
    // A process's own handle is signalled only when it has ended.
    for (;;)
        WaitForSingleObject(GetCurrentProcess(), INFINITE);
#else
    for (;;)
        pause();
#endif
}

long StartHangingCopy(const char* self)
{
#ifdef _WIN32
    (void)self;
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" hang";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return -1;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return long(started.dwProcessId);
#else
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "hang", static_cast<char*>(nullptr));
        _exit(127);
    }
    return long(pid);
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Bytes as they are, with no line ends made CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "echo") == 0) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            std::fwrite(buffer, 1, got, stdout);
        std::fflush(stdout);
        std::fputs("err", stderr);
        std::fflush(stderr);
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    if (std::strcmp(mode, "flood") == 0) {
        // Written in large pieces, as a client does: each write to a pipe costs a call to the
        // system, whatever the C library buffers.
        const long lines = argc > 2 ? std::atol(argv[2]) : 0;
        std::string text;
        for (long i = 0; i < lines; ++i)
            text += "line " + std::to_string(i) + "\n";
        text += "done\n";
        for (size_t at = 0; at < text.size(); at += 65536)
            std::fwrite(text.data() + at, 1, std::min<size_t>(65536, text.size() - at), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(mode, "linger") == 0) {
        std::printf("%ld\n", StartHangingCopy(argv[0]));
        std::fflush(stdout);
        Hang();
    }
    if (std::strcmp(mode, "hang") == 0)
        Hang();
    return 2;
}
