#pragma once
// The file system side of the source of lines.
#include "velmoor/tally/system_file.h"

#include <cstddef>
#include <memory>
#include <string>

namespace velmoor {

class LineDecoder;

// True when the name denotes an entry that is not a directory. A name that
// resolves to nothing (no entry, a dangling link) is no file; an entry that
// exists but cannot be resolved (a link loop) counts as a file, so the load
// reports it.
bool fileExists(const std::string& fileName);

// Opens the file for reading and feeds all its bytes to the decoder, stopping
// early once the text has ended. Throws EFOpenError when the open fails and
// EReadError when a read fails after it. FIFOs and devices are read like
// files; a FIFO without a writer reads as empty.
void readFileInto(const std::string& fileName, LineDecoder& decoder);

// Reads an opened file chunk by chunk into a decoder; the streaming runner
// keeps one open while it fetches lines.
class SourceReader {
public:
    // Throws EFOpenError when the file cannot be opened for reading.
    explicit SourceReader(const std::string& fileName);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Reads and decodes one chunk; false once the text is complete.
    // Throws EReadError when a read fails.
    bool step(LineDecoder& decoder);

    // The most bytes one step reads. The decoder hands on at most these
    // plus the few it kept from the step before.
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

private:
    std::string fileName_;
    sys::ReadOnlyFile file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t kept_ = 0;
    bool done_ = false;
};

// The file's size when it is a regular file, else 0; a hint for reserving.
std::size_t fileSizeHint(const std::string& fileName);

} // namespace velmoor
