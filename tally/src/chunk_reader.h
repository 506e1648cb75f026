#pragma once
// Reading an opened source file in large blocks into a caller's buffer.
#include "velmoor/tally/system_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmoor::detail {

class ChunkReader {
public:
    // Throws EFOpenError when the file cannot be opened for reading. Opening
    // never waits for a writer: a FIFO without one reads as empty.
    explicit ChunkReader(const std::string& fileName);
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Reads up to `size` bytes; 0 at the end. Throws EReadError when a read fails.
    std::size_t read(char* into, std::size_t size);

    // True when the bytes can be read again at an offset (a regular file).
    bool rereadable() const { return rereadable_; }
    // Reads up to `size` bytes from `offset` on; 0 at the end. Leaves read()
    // where it was. Throws EReadError when the read fails.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t size);
    const std::string& fileName() const { return fileName_; }

private:
    std::string fileName_;
    sys::ReadOnlyFile file_;
    bool rereadable_ = false;
};

} // namespace velmoor::detail
