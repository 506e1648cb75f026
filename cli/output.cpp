// Buffered output to a standard stream, or collected in memory.
#include "output.h"

#include "standard_streams.h"

namespace velmoor::cli {
namespace {
// Writes go to the stream in blocks of this size; large enough that the
// cost of a write call vanishes, small enough to stay in the cache.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// First size of an in-memory collection; it doubles as needed.
constexpr std::size_t kMemoryStart = std::size_t{1} << 16;
} // namespace

Output::Output(int fd) : fd_(fd), visibleControls_(isTerminal(fd))
{
    buffer_.reserve(kBufferSize);
    capacity_ = kBufferSize;
}

Output::Output() : fd_(-1), visibleControls_(false)
{
    buffer_.reserve(kMemoryStart);
    capacity_ = kMemoryStart;
}

Output::~Output()
{
    flush();
}

void Output::flush()
{
    if (fd_ < 0) return;
    writeAll(buffer_.data(), used_);
    used_ = 0;
}

void Output::writeThrough(std::string_view bytes)
{
    if (fd_ < 0 || visibleControls_) {
        write(bytes);
        return;
    }
    flush();
    writeAll(bytes.data(), bytes.size());
}

void Output::writeAll(const char* p, std::size_t left)
{
    if (ok_ && left > 0) ok_ = cli::writeAll(fd_, p, left);
}

void Output::raw(const char* data, std::size_t size)
{
    if (size <= room()) {
        copyIn(data, size);
        return;
    }
    if (fd_ < 0) {
        // In memory: grow, doubling, so that collecting stays linear.
        std::size_t capacity = capacity_ * 2;
        if (capacity < used_ + size) capacity = used_ + size;
        buffer_.reserve(capacity);
        capacity_ = capacity;
        copyIn(data, size);
        return;
    }
    flush();
    if (size >= kBufferSize) {
        writeAll(data, size); // large pieces go out directly, without a copy
        return;
    }
    copyIn(data, size);
}

void Output::putSlow(char c)
{
    if (visibleControls_ && c != '\n' && ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127)) {
        writeVisible({&c, 1});
        return;
    }
    raw(&c, 1);
}

void Output::writeVisible(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool c0 = (c < 32 && c != '\t') || c == 127;
        const bool c1 = c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if (!c0 && !c1) continue;
        raw(bytes.data() + start, i - start);
        if (c0) {
            const char shown[2] = {'^', static_cast<char>(c == 127 ? '?' : c + 64)};
            raw(shown, 2);
            start = i + 1;
        } else {
            const auto cp = static_cast<unsigned char>(bytes[i + 1]);
            const char shown[8] = {'<', 'U', '+', '0', '0', hex[cp >> 4], hex[cp & 15], '>'};
            raw(shown, 8);
            start = i + 2;
            ++i;
        }
    }
    raw(bytes.data() + start, bytes.size() - start);
}

} // namespace velmoor::cli
