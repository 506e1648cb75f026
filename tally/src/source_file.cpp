#include "velmoor/tally/source_file.h"

#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/line_decoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoor {

bool fileExists(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

std::size_t fileSizeHint(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::size_t>(st.st_size);
    return 0;
}

SourceReader::SourceReader(const std::string& fileName) : fileName_(fileName)
{
    // Non-blocking open, so that a FIFO without a writer does not wait for one;
    // reads are blocking again afterwards, and such a FIFO reads as empty.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError(fileName);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    buffer_.reset(new char[kChunk + 8]);
}

SourceReader::~SourceReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool SourceReader::step(LineDecoder& decoder)
{
    if (done_) return false;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get() + kept_, kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError(fileName_);
        }
        if (got == 0) {
            decoder.decode(buffer_.get(), kept_, true);
            done_ = true;
            return false;
        }
        const std::size_t have = kept_ + static_cast<std::size_t>(got);
        const std::size_t used = decoder.decode(buffer_.get(), have, false);
        if (decoder.finished()) {
            done_ = true;
            return false;
        }
        // The few bytes the decoder could not decide on yet go in front of the next read.
        kept_ = have - used;
        std::memmove(buffer_.get(), buffer_.get() + used, kept_);
        return true;
    }
}

void readFileInto(const std::string& fileName, LineDecoder& decoder)
{
    SourceReader reader(fileName);
    while (reader.step(decoder)) {
    }
}

} // namespace velmoor
