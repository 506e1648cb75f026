#include "velmoor/tally/pod_buffer.h"
#include "velmoor/tally/plain_block.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include "velmoor/tally/win32_api.h"
#endif

namespace velmoor {

namespace detail {

void* growBlock(void* block, std::size_t bytes)
{
    void* grown = std::realloc(block, bytes);
    if (!grown) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Large blocks are mapped pages of their own; huge pages there cut the
    // page faults of filling them by a factor of 512. Only whole huge pages
    // inside the block are advised.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes >= 4 * kHuge) {
        const auto at = reinterpret_cast<std::uintptr_t>(grown);
        auto begin = (at + kHuge - 1) & ~(kHuge - 1);
        auto end = (at + bytes) & ~(kHuge - 1);
#if defined(__GLIBC__)
        // A block of its own mapping is advised whole: advice on part of
        // it would split the mapping, and the next realloc could then no
        // longer move its pages but would copy them into fresh ones.
        constexpr std::uintptr_t kPage = 4096;
        const std::uintptr_t mapEnd = at + ::malloc_usable_size(grown);
        if ((at & (kPage - 1)) == 2 * sizeof(std::size_t) && (mapEnd & (kPage - 1)) == 0) {
            begin = at & ~(kPage - 1);
            end = mapEnd;
        }
#endif
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return grown;
}

void freeBlock(void* block) noexcept
{
    std::free(block);
}

#if defined(_WIN32)
void* reserveRegion(std::size_t bytes) noexcept
{
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
}

bool commitRegion(void* region, std::size_t bytes) noexcept
{
    // Committing pages already committed leaves them and their bytes as they are.
    return bytes == 0 || ::VirtualAlloc(region, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void releaseRegion(void* region) noexcept
{
    ::VirtualFree(region, 0, MEM_RELEASE);
}
#endif

} // namespace detail

} // namespace velmoor
