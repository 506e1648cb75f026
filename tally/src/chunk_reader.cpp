// The streamed and held runs' block reader, on the system's file layer.
#include "chunk_reader.h"

#include "velmoor/tally/exceptions.h"

namespace velmoor::detail {

ChunkReader::ChunkReader(const std::string& fileName) : fileName_(fileName)
{
    if (!file_.open(fileName)) throw EFOpenError(fileName);
    rereadable_ = file_.isRegular();
}

ChunkReader::~ChunkReader() = default;

std::size_t ChunkReader::read(char* into, std::size_t size)
{
    const std::ptrdiff_t got = file_.read(into, size);
    if (got < 0) throw EReadError(fileName_);
    return static_cast<std::size_t>(got);
}

std::size_t ChunkReader::readAt(std::uint64_t offset, char* into, std::size_t size)
{
    const std::ptrdiff_t got = file_.readAt(into, size, offset);
    if (got < 0) throw EReadError(fileName_);
    return static_cast<std::size_t>(got);
}

} // namespace velmoor::detail
