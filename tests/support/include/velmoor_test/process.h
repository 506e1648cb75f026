#pragma once
// Runs a program as a child process and collects what it writes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor_test {

struct RunOptions {
    std::string cwd;                  // working directory of the child; empty: the test's
    std::vector<std::string> wrapper; // e.g. setpriv and its options, put before the program
    int childStdout = -1;             // when set, the child's stdout (a pty slave; closed here after fork) ...
    int parentStdout = -1;            // ... and the descriptor read in its place (the master)
    std::function<void(std::string_view)> onStdout; // when set, stdout goes here instead of into out
    std::function<void()> onFirstOutput; // called once, when the first stdout bytes arrive
    int timeoutSeconds = 120;         // the child is killed after this; a hang fails the test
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

} // namespace velmoor_test
