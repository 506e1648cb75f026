// velmoor-test-holder MODE FILE: holds a file the way another Windows program
// might, until its standard input closes, so that the tests can run the
// tally against it. It prints "ready" once the file is held.
//   exclusive  open for reading with no sharing at all
//   writer     open for writing, sharing reading and writing
//   locked     open for reading and lock every byte against all others
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) {
        std::fputs("usage: velmoor-test-holder exclusive|writer|locked FILE\n", stderr);
        return 2;
    }
    const std::wstring mode = argv[1];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mode == L"exclusive") file = ::CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    else if (mode == L"writer")
        file = ::CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    else if (mode == L"locked")
        file = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "velmoor-test-holder: cannot open the file (error %lu)\n", ::GetLastError());
        return 1;
    }
    if (mode == L"locked") {
        OVERLAPPED whole{};
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            std::fprintf(stderr, "velmoor-test-holder: cannot lock the file (error %lu)\n", ::GetLastError());
            return 1;
        }
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char c;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got > 0) {}
    ::CloseHandle(file);
    ::LocalFree(argv);
    return 0;
}
