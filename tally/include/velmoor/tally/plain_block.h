#pragma once
// A growable block of trivially copyable values from malloc, grown with
// realloc, for the runner's streamed and held runs. Unlike the line store's
// arrays it asks for no huge pages: the runs fill their blocks once and read
// them once or twice, which gains less than the kernel spends compacting
// memory to find huge pages, and makes the time of a long line grow faster
// than its length. Only blocks of a size known at once may ask for them
// (reserveHuge), never a block that grows with a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmoor::detail {

#if defined(_WIN32)
// Address space without memory, committed as a block grows (pod_buffer.cpp):
// the Windows heap grows a large block by copying it to a new one, and every
// page of the copy is fresh memory, which costs a page fault each.
void* reserveRegion(std::size_t bytes) noexcept; // null when refused
bool commitRegion(void* region, std::size_t bytes) noexcept;
void releaseRegion(void* region) noexcept;
inline constexpr std::size_t kRegionGrain = std::size_t{64} << 10;
#endif

template <typename T>
class PlainBlock {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainBlock() = default;
    ~PlainBlock() { release(); }
    PlainBlock(const PlainBlock&) = delete;
    PlainBlock& operator=(const PlainBlock&) = delete;

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    // Keeps the values; afterwards at least `capacity` fit.
    void reserve(std::size_t capacity)
    {
        if (capacity <= capacity_) return;
#if defined(_WIN32)
        if (region_ > 0) {
            growRegion(capacity);
            return;
        }
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // A block of huge pages grows into huge pages: realloc copies an
        // aligned block into fresh 4 KiB pages, a page fault each.
        if (huge_) {
            const std::size_t had = capacity_;
            void* block = allocateHuge(capacity);
            std::memcpy(block, data_, had * sizeof(T));
            std::free(data_);
            data_ = static_cast<T*>(block);
            return;
        }
#endif
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
    }
    // The first reservation of a block that is filled at once (the held
    // run's copy of a whole file, the threads' blocks of the streamed run):
    // rounded up to whole huge pages, which on Linux it gets
    // where the kernel has them, which makes touching it many times cheaper
    // than 4 KiB page faults (a tenth of the time on the development
    // machine). Elsewhere, or once the block holds memory, reserve(); on
    // Windows a block of a megabyte or more is a region (reserveGrowing)
    // that may grow in place to `mayGrowTo` values.
    void reserveHuge(std::size_t capacity, std::size_t mayGrowTo = 0)
    {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        if (data_ == nullptr && capacity * sizeof(T) >= kHuge / 2) {
            data_ = static_cast<T*>(allocateHuge(capacity));
            huge_ = true;
            return;
        }
#endif
        reserveGrowing(capacity, mayGrowTo);
    }
    // The first reservation of a block that may grow to `mayGrowTo` values
    // (the held run's copy of a file, as far as the file's size says): on
    // Windows the address space for all of it is reserved and memory is
    // committed only as the block grows, in place; elsewhere reserve(), whose
    // realloc moves the pages of a large block rather than copying them.
    void reserveGrowing(std::size_t capacity, std::size_t mayGrowTo)
    {
#if defined(_WIN32)
        if (reserveRoom(capacity, mayGrowTo)) return;
#else
        (void)mayGrowTo;
#endif
        reserve(capacity);
    }
    // Only where reserve() has made room for it.
    void push_back_reserved(T value)
    {
        data_[size_++] = value;
    }
    void push_back(T value)
    {
        if (size_ == capacity_) reserve(capacity_ < 1024 ? 1024 : 2 * capacity_);
        data_[size_++] = value;
    }

private:
    void release() noexcept
    {
#if defined(_WIN32)
        if (region_ > 0) {
            releaseRegion(data_);
            return;
        }
#endif
        std::free(data_);
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole huge pages for at least `capacity` values, advised as such; sets capacity_.
    void* allocateHuge(std::size_t capacity)
    {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        const std::size_t bytes = (capacity * sizeof(T) + kHuge - 1) & ~(kHuge - 1);
        void* block = std::aligned_alloc(kHuge, bytes);
        if (block == nullptr) throw std::bad_alloc();
        ::madvise(block, bytes, MADV_HUGEPAGE);
        capacity_ = bytes / sizeof(T);
        return block;
    }
    bool huge_ = false; // reserveHuge() gave it huge pages
#endif
#if defined(_WIN32)
    static std::size_t roundToGrain(std::size_t bytes)
    {
        return (bytes + kRegionGrain - 1) & ~(kRegionGrain - 1);
    }
    // A region for a new block of a megabyte or more; false to use the heap.
    bool reserveRoom(std::size_t capacity, std::size_t mayGrowTo)
    {
        if (data_ != nullptr || capacity * sizeof(T) < (std::size_t{1} << 20)) return false;
        const std::size_t bytes = roundToGrain((mayGrowTo > capacity ? mayGrowTo : capacity) * sizeof(T));
        void* region = reserveRegion(bytes);
        if (region == nullptr) return false;
        if (!commitRegion(region, capacity * sizeof(T))) {
            releaseRegion(region);
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(region);
        region_ = bytes;
        capacity_ = capacity;
        return true;
    }
    // In place within the region; beyond it, a region twice as large and the
    // values copied once.
    void growRegion(std::size_t capacity)
    {
        const std::size_t bytes = capacity * sizeof(T);
        if (bytes <= region_) {
            if (!commitRegion(data_, bytes)) throw std::bad_alloc();
            capacity_ = capacity;
            return;
        }
        const std::size_t size = roundToGrain(bytes > 2 * region_ ? bytes : 2 * region_);
        void* region = reserveRegion(size);
        if (region == nullptr || !commitRegion(region, bytes)) {
            if (region != nullptr) releaseRegion(region);
            throw std::bad_alloc();
        }
        std::memcpy(region, data_, capacity_ * sizeof(T));
        releaseRegion(data_);
        data_ = static_cast<T*>(region);
        region_ = size;
        capacity_ = capacity;
    }
    std::size_t region_ = 0; // bytes of address space reserved, when the block is a region
#endif
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace velmoor::detail
