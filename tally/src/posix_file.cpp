// The file system calls of the source of lines on POSIX systems.
// POSIX has no share modes, so a file being written by another program is
// read as it stands.
#include "velmoor/tally/system_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoor::sys {

bool isFile(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

std::size_t regularFileSize(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::size_t>(st.st_size);
    return 0;
}

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

void ReadOnlyFile::close() noexcept
{
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
    handle_ = kClosed;
}

bool ReadOnlyFile::open(const std::string& name)
{
    close();
    // Non-blocking open, so that a FIFO without a writer does not wait for one;
    // reads are blocking again afterwards, and such a FIFO reads as empty.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    handle_ = fd;
    return true;
}

bool ReadOnlyFile::isRegular() const
{
    struct stat st {};
    return ::fstat(static_cast<int>(handle_), &st) == 0 && S_ISREG(st.st_mode);
}

std::ptrdiff_t ReadOnlyFile::readAt(char* into, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), into, size, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

std::ptrdiff_t ReadOnlyFile::read(char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), into, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

} // namespace velmoor::sys
