#pragma once
// What the fuzz targets share: the check that aborts with the input, a scratch
// file per input, and a hex dump for messages. The rules they check against
// are the reference model's (velmoor/reference/model.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velmoor::fuzz {

// Aborts with a message; libFuzzer and the replay driver both catch aborts.
[[noreturn]] void fail(const char* what, std::string_view input);

#define FUZZ_CHECK(cond, what, input)                                                                                  \
    do {                                                                                                               \
        if (!(cond)) ::velmoor::fuzz::fail(what " (" #cond ")", input);                                                \
    } while (0)

// A file holding the given bytes in a directory of its own, both removed
// when it goes out of scope (libFuzzer ends without running destructors of
// statics, so nothing is kept between inputs).
class ScratchFile {
public:
    explicit ScratchFile(std::string_view bytes);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return file_; }

private:
    std::string dir_;
    std::string file_;
};

// Hex dump of the first bytes, for failure messages.
std::string hex(std::string_view bytes, std::size_t limit = 256);

} // namespace velmoor::fuzz
