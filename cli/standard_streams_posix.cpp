// The runner's standard streams and arguments on POSIX systems: bytes in,
// bytes out, nothing to convert.
#include "standard_streams.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velmoor::cli {
namespace {
int gWriteErrno = 0; // errno of the last failed write
} // namespace

void prepareStandardStreams() {}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool isTerminal(int stream)
{
    return ::isatty(stream) == 1;
}

bool writeAll(int stream, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(stream, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            gWriteErrno = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string writeFailureReason()
{
    // The phrases the Windows runner uses for the same failures.
    switch (gWriteErrno) {
    case ENOSPC:
        return "No space left on device";
    case EPIPE:
        return "Broken pipe";
    default:
        return gWriteErrno == 0 ? std::string("Input/output error") : std::string(std::strerror(gWriteErrno));
    }
}

} // namespace velmoor::cli
