#pragma once
// Reading an opened source file in large blocks into a caller's buffer.
#include "velmoor/tally/system_file.h"

#include <cstddef>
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

private:
    std::string fileName_;
    sys::ReadOnlyFile file_;
};

} // namespace velmoor::detail
