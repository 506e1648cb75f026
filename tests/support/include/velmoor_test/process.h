#pragma once
// Runs a program as a child process and collects what it writes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor_test {

struct RunOptions {
    std::string cwd;                      // working directory of the child; empty: the test's
    std::vector<std::string> wrapper;     // e.g. setpriv and its options, put before the program
    std::vector<std::string> environment; // NAME=VALUE settings added to the child's environment
    // POSIX only: the child's stdout (a pty slave; closed here after fork) ...
    int childStdout = -1;
    int parentStdout = -1;                          // ... and the descriptor read in its place (the master)
    std::function<void(std::string_view)> onStdout; // when set, stdout goes here instead of into out
    std::function<void()> onFirstOutput;            // called once, when the first stdout bytes arrive
    int timeoutSeconds = 120;                       // the child is killed after this; a hang fails the test
    // Windows only: the child writes to this process's console instead of
    // into out and err.
    bool toConsole = false;
};

struct RunResult {
    int exitCode = -1; // -1 when it did not exit normally
    int signal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
};

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Absolute path of a program found in PATH, or empty.
std::string findInPath(const std::string& name);

#if defined(_WIN32)
// A helper program that runs beside a test: started with its standard input
// and output connected to the test, ended when the object goes. The helper is
// expected to end once its standard input closes.
class Background {
public:
    Background(const std::string& program, const std::vector<std::string>& args);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    // Waits for the helper to print this line; false on its end or a timeout.
    bool waitForLine(const std::string& line, int timeoutSeconds = 60);

private:
    void* process_ = nullptr;
    void* input_ = nullptr;  // the write end of the helper's stdin
    void* output_ = nullptr; // the read end of the helper's stdout
};
#endif

} // namespace velmoor_test
