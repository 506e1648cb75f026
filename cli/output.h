#pragma once
// Buffered output to a file descriptor, written in large blocks.
#include <cstddef>
#include <memory>
#include <string_view>

namespace velmoor::cli {

class Output {
public:
    // When the descriptor is a terminal, control characters other than tab are
    // shown visibly (^X, <U+0085>) instead of being sent to it.
    explicit Output(int fd);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes);
    void put(char c);
    void flush();
    bool terminalSafe() const { return visibleControls_; }
    // False once a write to the descriptor has failed (a closed pipe, a full disk).
    bool ok() const { return ok_; }

private:
    void raw(const char* data, std::size_t size);
    void writeAll(const char* data, std::size_t size);
    void writeVisible(std::string_view bytes);

    int fd_;
    bool visibleControls_;
    bool ok_ = true;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

} // namespace velmoor::cli
