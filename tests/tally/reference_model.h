#pragma once
// A deliberately plain second implementation of the tally, written for the
// tests only. It does every step on whole strings, one after the other, with
// no streaming and no shortcuts, so that it is easy to check by reading. The
// library is compared against it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::ref {

// The lines that the bytes of a file make.
std::vector<std::string> linesOf(std::string_view fileBytes);

// The intermediate steps, exposed so the tests can look at them.
std::string normaliseLineBreaks(std::string_view bytes);

std::uint8_t categoryOf(std::string_view line);
std::optional<std::int32_t> convertNumber(std::string_view cleaned);
// The cleaned number text of a line (number field, trimmed, commas gone).
std::string cleanedNumberText(std::string_view line);
std::int32_t numberOf(std::string_view line);

// The report line and the amount added to the total for one source line.
struct LineReport {
    std::string report;
    std::int64_t added = 0;
};
LineReport reportOf(std::string_view line);

struct RunResult {
    int openResult = -1;
    std::vector<std::string> source;
    std::vector<std::string> output;
    std::string total;
};

// One run on a file with these bytes, or on a name without a file (nullopt).
RunResult runOnBytes(const std::optional<std::string>& fileBytes);

} // namespace velmoor::ref
