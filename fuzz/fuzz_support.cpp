// The fuzz targets' shared helpers: failure report, scratch files, hex dumps.
#include "fuzz_support.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace velmoor::fuzz {

void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\ninput (%zu bytes): %s\n", what, input.size(), hex(input).c_str());
    std::abort();
}

std::string hex(std::string_view bytes, std::size_t limit)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

ScratchFile::ScratchFile(std::string_view bytes)
{
    // Memory-backed storage when there is some: the targets write a file per input.
    const std::string base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string templ = base + "/velmoor-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    dir_ = templ;
    file_ = dir_ + "/source.txt";
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open scratch file");
        std::abort();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            std::perror("write scratch file");
            std::abort();
        }
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

ScratchFile::~ScratchFile()
{
    ::unlink(file_.c_str());
    ::rmdir(dir_.c_str());
}

} // namespace velmoor::fuzz
