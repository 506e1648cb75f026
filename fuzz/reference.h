#pragma once
// Slow, literal transcriptions of the line model and of the number rules, kept
// apart from the library so that the fuzz targets can check it against them.
// Written for clarity, not speed: every step is done on its own, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::fuzz {

// Aborts with a message; libFuzzer and the replay driver both catch aborts.
[[noreturn]] void fail(const char* what, std::string_view input);

#define FUZZ_CHECK(cond, what, input)                                                                        \
    do {                                                                                                     \
        if (!(cond)) ::velmoor::fuzz::fail(what " (" #cond ")", input);                                      \
    } while (0)

// The lines the line model makes of the bytes of a file.
std::vector<std::string> referenceLines(std::string_view file);

// Category: 2 empty, 1 first byte "*", 0 otherwise.
std::uint8_t referenceCategory(std::string_view line);

// The number-text conversion, in arbitrary precision.
std::optional<std::int32_t> referenceConvert(std::string_view text);

// The number of a record line, or -999.
std::int32_t referenceParseLine(std::string_view line);

// Strict UTF-8 check: shortest forms only, no surrogates, at most U+10FFFF.
bool isWellFormedUtf8(std::string_view s);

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
