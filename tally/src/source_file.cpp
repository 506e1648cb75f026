// The portable side of reading a source file: the existence test, and reading
// the bytes in chunks into the line decoder. The system calls themselves are
// in system_file.h.
#include "velmoor/tally/source_file.h"

#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/line_decoder.h"

#include <cstring>

namespace velmoor {

bool fileExists(const std::string& fileName)
{
    return sys::isFile(fileName);
}

std::size_t fileSizeHint(const std::string& fileName)
{
    return sys::regularFileSize(fileName);
}

SourceReader::SourceReader(const std::string& fileName) : fileName_(fileName)
{
    if (!file_.open(fileName)) throw EFOpenError(fileName);
    buffer_.reset(new char[kChunk + 8]);
}

SourceReader::~SourceReader() = default;

bool SourceReader::step(LineDecoder& decoder)
{
    if (done_) return false;
    const std::ptrdiff_t got = file_.read(buffer_.get() + kept_, kChunk);
    if (got < 0) throw EReadError(fileName_);
    if (got == 0) {
        decoder.decode(buffer_.get(), kept_, true);
        done_ = true;
        return false;
    }
    const std::size_t have = kept_ + static_cast<std::size_t>(got);
    const std::size_t used = decoder.decode(buffer_.get(), have, false);
    if (decoder.finished()) {
        done_ = true;
        return false;
    }
    // The few bytes the decoder could not decide on yet go in front of the next read.
    kept_ = have - used;
    std::memmove(buffer_.get(), buffer_.get() + used, kept_);
    return true;
}

void readFileInto(const std::string& fileName, LineDecoder& decoder)
{
    SourceReader reader(fileName);
    while (reader.step(decoder)) {}
}

} // namespace velmoor
