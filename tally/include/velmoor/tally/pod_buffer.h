#pragma once
// The growable byte and offset arrays behind the line store.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velmoor {

namespace detail {

// A growable array of trivially copyable values. It grows with realloc, which
// for large blocks moves pages instead of copying bytes, and asks for huge
// pages on large blocks, so that filling hundreds of megabytes costs few page
// faults.
template <typename T>
class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodBuffer() = default;
    ~PodBuffer();
    PodBuffer(const PodBuffer&) = delete;
    PodBuffer& operator=(const PodBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    void reserve(std::size_t n)
    {
        if (n > capacity_) reallocate(n);
    }
    void push_back(T value)
    {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t n)
    {
        if (n == 0) return; // values may be null then
        if (n > capacity_ - size_) grow(size_ + n);
        std::memcpy(data_ + size_, values, n * sizeof(T));
        size_ += n;
    }
    void clear() { size_ = 0; }
    // Puts n values at position at, moving the values from there on back.
    void insert(std::size_t at, const T* values, std::size_t n)
    {
        if (n == 0) return;
        if (n > capacity_ - size_) grow(size_ + n);
        std::memmove(data_ + at + n, data_ + at, (size_ - at) * sizeof(T));
        std::memcpy(data_ + at, values, n * sizeof(T));
        size_ += n;
    }
    // Removes the n values from position at on, keeping the rest in order.
    void erase(std::size_t at, std::size_t n)
    {
        if (n == 0) return;
        std::memmove(data_ + at, data_ + at + n, (size_ - at - n) * sizeof(T));
        size_ -= n;
    }
    // Drops the first n values, keeping the rest in order.
    void eraseFront(std::size_t n)
    {
        if (n == 0) return;
        std::memmove(data_, data_ + n, (size_ - n) * sizeof(T));
        size_ -= n;
    }
    void swap(PodBuffer& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    void grow(std::size_t needed);
    void reallocate(std::size_t capacity);

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Out of line and shared by every PodBuffer: realloc that throws
// std::bad_alloc, with huge pages asked for on large blocks.
void* growBlock(void* block, std::size_t bytes);
void freeBlock(void* block) noexcept;

template <typename T>
PodBuffer<T>::~PodBuffer()
{
    freeBlock(data_);
}

template <typename T>
void PodBuffer<T>::grow(std::size_t needed)
{
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
    if (capacity < needed) capacity = needed;
    reallocate(capacity);
}

template <typename T>
void PodBuffer<T>::reallocate(std::size_t capacity)
{
    data_ = static_cast<T*>(growBlock(data_, capacity * sizeof(T)));
    capacity_ = capacity;
}

} // namespace detail

} // namespace velmoor
