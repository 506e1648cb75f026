#pragma once
// Buffered output to a standard stream, written in large blocks; or, without a
// stream, bytes collected in memory to be written out later in one piece.
#include "velmoor/tally/line_store.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace velmoor::cli {

class Output {
public:
    // `fd` is kStdout or kStderr. When the stream is a terminal or a console,
    // control characters other than tab are shown visibly (^X, <U+0085>)
    // instead of being sent to it.
    explicit Output(int fd);
    // Collects in memory; held() gives the bytes.
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes)
    {
        if (visibleControls_) writeVisible(bytes);
        else if (bytes.size() <= room()) copyIn(bytes.data(), bytes.size());
        else raw(bytes.data(), bytes.size());
    }
    void put(char c)
    {
        if (visibleControls_ || room() == 0) putSlow(c);
        else buffer_.data()[used_++] = c;
    }
    // Room for n bytes written straight into the buffer, then advance(n); null
    // when the bytes must go through write() (no room, or shown on a terminal).
    char* spare(std::size_t n) { return visibleControls_ || room() < n ? nullptr : buffer_.data() + used_; }
    void advance(std::size_t n) { used_ += n; }
    void flush();
    // Writes a large block to the stream as it is, after what is held; no copy.
    void writeThrough(std::string_view bytes);
    bool terminalSafe() const { return visibleControls_; }
    // False once a write to the stream has failed (a closed pipe, a full disk).
    bool ok() const { return ok_; }
    // The bytes collected so far (in memory) or not yet flushed (to a stream).
    std::string_view held() const { return {buffer_.data(), used_}; }
    void clearHeld() { used_ = 0; }

private:
    std::size_t room() const { return capacity_ - used_; }
    void copyIn(const char* data, std::size_t size)
    {
        if (size == 0) return; // data may be null then, which memcpy must not see
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    void putSlow(char c);
    void raw(const char* data, std::size_t size);
    void writeAll(const char* data, std::size_t size);
    void writeVisible(std::string_view bytes);

    int fd_;
    bool visibleControls_;
    bool ok_ = true;
    // buffer_ holds capacity_ bytes, used_ of them filled; its own size is unused.
    velmoor::detail::PodBuffer<char> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

} // namespace velmoor::cli
