#pragma once
// Reading one line: its category and the number a record line carries.
// Pure functions on bytes; they never throw and keep no state.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmoor {

inline constexpr std::uint8_t kOrdinaryLine = 0;
inline constexpr std::uint8_t kCommentLine = 1;
inline constexpr std::uint8_t kBlankLine = 2;
inline constexpr std::int32_t kNoNumber = -999;

// 2 for a line with no bytes, 1 when the first byte is "*", else 0. Inline:
// the runs that keep their own buffers ask it for every line.
inline std::uint8_t bCatLine(std::string_view sToCatogorize)
{
    if (sToCatogorize.empty()) return kBlankLine;
    if (sToCatogorize.front() == '*') return kCommentLine;
    return kOrdinaryLine;
}

// The number of a record line "name,number", or kNoNumber.
std::int32_t iParseLine(std::string_view sToParse);
// The same, always by the general path (the one the fast paths are checked
// against); iParseLine takes it whenever the fast paths are off.
std::int32_t iParseLineGeneral(std::string_view sToParse);

// The number-text conversion on an already cleaned text: sign, base prefix,
// digits, 32-bit limits, two's-complement result. Empty when it fails.
std::optional<std::int32_t> convertNumberText(std::string_view text);

} // namespace velmoor
