// Child processes for the tests on POSIX systems: fork and exec, with stdout
// and stderr read through pipes (or stdout through a pty).
#include "velmoor_test/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmoor_test {

std::string findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
{
    // Everything the child needs is prepared before fork: the test may have
    // threads, so the child does only async-signal-safe calls.
    std::vector<std::string> argvStrings = options.wrapper;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string exe = argvStrings.front();
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    std::vector<std::string> extra = options.environment;
    for (auto& setting : extra) envp.push_back(setting.data());
    envp.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2];
    if (options.childStdout < 0 && ::pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
    if (::pipe2(errPipe, O_CLOEXEC) != 0) std::abort();
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::dup2(devNull, 0);
        ::dup2(options.childStdout >= 0 ? options.childStdout : outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    if (outPipe[1] >= 0) ::close(outPipe[1]);
    // Only the child may hold the slave, or the master never sees its end.
    if (options.childStdout >= 0) ::close(options.childStdout);
    ::close(errPipe[1]);

    RunResult result;
    const int outFd = options.childStdout >= 0 ? options.parentStdout : outPipe[0];
    bool outOpen = true;
    bool errOpen = true;
    bool sawOutput = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    std::string buffer(1 << 16, '\0');
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) std::abort();
        if (ready <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t got = ::read(fds[k].fd, buffer.data(), buffer.size());
            if (got <= 0) {
                // EOF on a pipe; EIO on a pty master once the slave side is gone.
                if (got == 0 || errno != EINTR) (k == 0 ? outOpen : errOpen) = false;
                continue;
            }
            if (k == 0 && options.onStdout) options.onStdout({buffer.data(), static_cast<std::size_t>(got)});
            else (k == 0 ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(got));
            if (k == 0 && !sawOutput) {
                sawOutput = true;
                if (options.onFirstOutput) options.onFirstOutput();
            }
        }
    }
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    ::close(errPipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

} // namespace velmoor_test
