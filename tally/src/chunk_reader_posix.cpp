// The streamed run's block reader on POSIX systems.
#include "chunk_reader.h"

#include "velmoor/tally/exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmoor::detail {

ChunkReader::ChunkReader(const std::string& fileName) : fileName_(fileName)
{
    // Non-blocking open, so that a FIFO without a writer does not wait for one;
    // reads are blocking again afterwards.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError(fileName);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

ChunkReader::~ChunkReader()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t ChunkReader::read(char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw EReadError(fileName_);
    }
}

} // namespace velmoor::detail
