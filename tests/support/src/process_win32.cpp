// Child processes for the tests on Windows: CreateProcessW with stdout and
// stderr read through pipes, each on its own thread, and a watchdog that ends
// a child which runs too long.
#include "velmoor_test/process.h"
#include "velmoor_test/temp_dir.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <stdexcept>
#include <thread>

namespace velmoor_test {
namespace {

std::wstring wide(const std::string& utf8)
{
    return utf8Path(utf8).wstring();
}

// One argument as the C runtime and CommandLineToArgvW read it back.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring commandLine(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += L' ';
        line += quoted(wide(arg));
    }
    return line;
}

// A pipe whose child end is inheritable and whose parent end is not.
void makePipe(HANDLE& parentEnd, HANDLE& childEnd, bool childWrites)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &sa, 0)) std::abort();
    parentEnd = childWrites ? read : write;
    childEnd = childWrites ? write : read;
    ::SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
}

HANDLE inheritableNul()
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

void restoreEnvironment(const std::vector<std::pair<std::wstring, std::optional<std::wstring>>>& previous)
{
    for (const auto& [name, value] : previous)
        ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

// Starts the program with the given standard handles; without them (null),
// with this process's console.
PROCESS_INFORMATION start(const std::vector<std::string>& argv, const std::string& cwd, HANDLE in, HANDLE out,
                          HANDLE err, const std::vector<std::string>& environment = {})
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const bool handles = out != nullptr;
    if (handles) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = out;
        si.hStdError = err;
    }
    std::wstring line = commandLine(argv);
    const std::wstring dir = cwd.empty() ? std::wstring() : wide(cwd);
    // The child's environment: this process's with the settings added. The
    // tests start their children one at a time, so they are set here for the
    // moment of the start and then put back.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> previous;
    for (const auto& setting : environment) {
        const std::wstring w = wide(setting);
        const std::size_t eq = w.find(L'=');
        const std::wstring name = w.substr(0, eq);
        std::optional<std::wstring> old;
        if (const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0); n > 0) {
            std::wstring value(n, L'\0');
            value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), n));
            old = value;
        }
        previous.emplace_back(name, old);
        ::SetEnvironmentVariableW(name.c_str(), eq == std::wstring::npos ? L"" : w.c_str() + eq + 1);
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, handles, 0, nullptr,
                          dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        restoreEnvironment(previous);
        throw std::runtime_error("cannot start " + argv.front());
    }
    restoreEnvironment(previous);
    ::CloseHandle(pi.hThread);
    return pi;
}

// Reads the pipe to its end, handing each piece to `take`.
template <typename Take>
void drain(HANDLE pipe, Take take)
{
    std::string buffer(1 << 16, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) return;
        take(std::string_view(buffer.data(), got));
    }
}

} // namespace

std::string findInPath(const std::string& name)
{
    wchar_t found[MAX_PATH];
    const DWORD n = ::SearchPathW(nullptr, wide(name).c_str(), L".exe", MAX_PATH, found, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    const std::u8string utf8 = std::filesystem::path(found).u8string();
    return std::string(utf8.begin(), utf8.end());
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    std::vector<std::string> argv = options.wrapper;
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());

    RunResult result;
    if (options.toConsole) {
        const PROCESS_INFORMATION pi = start(argv, options.cwd, nullptr, nullptr, nullptr, options.environment);
        if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
            result.timedOut = true;
            ::TerminateProcess(pi.hProcess, 1);
            ::WaitForSingleObject(pi.hProcess, INFINITE);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hProcess);
        result.exitCode = result.timedOut ? -1 : static_cast<int>(code);
        return result;
    }

    HANDLE outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite, true);
    makePipe(errRead, errWrite, true);
    const HANDLE nul = inheritableNul();
    const PROCESS_INFORMATION pi = start(argv, options.cwd, nul, outWrite, errWrite, options.environment);
    ::CloseHandle(nul);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);

    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
            timedOut = true;
            ::TerminateProcess(pi.hProcess, 1);
        }
    });
    std::thread errReader([&] { drain(errRead, [&](std::string_view bytes) { result.err.append(bytes); }); });
    bool sawOutput = false;
    drain(outRead, [&](std::string_view bytes) {
        if (options.onStdout) options.onStdout(bytes);
        else result.out.append(bytes);
        if (!sawOutput) {
            sawOutput = true;
            if (options.onFirstOutput) options.onFirstOutput();
        }
    });
    errReader.join();
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    watchdog.join();
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    result.timedOut = timedOut;
    result.exitCode = result.timedOut ? -1 : static_cast<int>(code);
    return result;
}

Background::Background(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    HANDLE inRead, inWrite, outRead, outWrite;
    makePipe(inWrite, inRead, false);
    makePipe(outRead, outWrite, true);
    const PROCESS_INFORMATION pi = start(argv, {}, inRead, outWrite, ::GetStdHandle(STD_ERROR_HANDLE));
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    process_ = pi.hProcess;
    input_ = inWrite;
    output_ = outRead;
}

Background::~Background()
{
    ::CloseHandle(static_cast<HANDLE>(input_)); // the helper's cue to end
    if (::WaitForSingleObject(static_cast<HANDLE>(process_), 30000) == WAIT_TIMEOUT)
        ::TerminateProcess(static_cast<HANDLE>(process_), 1);
    ::WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    ::CloseHandle(static_cast<HANDLE>(output_));
    ::CloseHandle(static_cast<HANDLE>(process_));
}

bool Background::waitForLine(const std::string& line, int timeoutSeconds)
{
    // Read on a thread so that the wait can time out; the read ends with the
    // line, the helper's end, or the pipe being cancelled.
    std::atomic<bool> found{false};
    std::thread reader([&] {
        std::string seen;
        char c = 0;
        DWORD got = 0;
        while (::ReadFile(static_cast<HANDLE>(output_), &c, 1, &got, nullptr) && got == 1) {
            if (c == '\n') {
                if (!seen.empty() && seen.back() == '\r') seen.pop_back();
                if (seen == line) {
                    found = true;
                    return;
                }
                seen.clear();
            } else {
                seen += c;
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!found && std::chrono::steady_clock::now() < deadline &&
           ::WaitForSingleObject(static_cast<HANDLE>(process_), 50) == WAIT_TIMEOUT) {}
    if (!found) ::TerminateProcess(static_cast<HANDLE>(process_), 1); // ends the read with the pipe
    reader.join();
    return found;
}

} // namespace velmoor_test
