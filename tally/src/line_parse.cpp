// Number extraction, the general path exact for every line, and the entry
// that tries the common record shape first; the line categories are inline
// in the header.
#include "velmoor/tally/line_parse.h"

#include "velmoor/tally/record_shape.h"
#include "velmoor/tally/fast_paths.h"

#include <cstring>

namespace velmoor {
namespace {

constexpr std::size_t kMaxNumberText = 255;

constexpr unsigned digitValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

} // namespace

std::optional<std::int32_t> convertNumberText(std::string_view text)
{
    if (text.size() > kMaxNumberText) return std::nullopt;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;

    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;

    bool negative = false;
    if (i < n && t[i] == '+') {
        ++i;
    } else if (i < n && t[i] == '-') {
        negative = true;
        ++i;
    }

    unsigned base = 10;
    if (i < n) {
        const unsigned char c = t[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '0' && i + 1 < n && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }

    // Leading zeros go, but never the last byte; a skipped zero is still a digit.
    bool sawDigit = false;
    while (n - i > 1 && t[i] == '0') {
        ++i;
        sawDigit = true;
    }
    if (i >= n) return std::nullopt;

    const std::uint64_t limit = base == 10 ? (negative ? 2147483648u : 2147483647u) : 0xFFFFFFFFu;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        if (t[i] == 0) {
            if (!sawDigit) return std::nullopt;
            break;
        }
        const unsigned digit = digitValue(t[i]);
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
        sawDigit = true;
    }

    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t iParseLineGeneral(std::string_view sToParse)
{
    const std::size_t comma = sToParse.find(',');
    if (comma == std::string_view::npos) return kNoNumber;

    // The number field, trimmed of bytes 0..32 at both ends, then without its commas.
    const auto* b = reinterpret_cast<const unsigned char*>(sToParse.data()) + comma + 1;
    const auto* e = reinterpret_cast<const unsigned char*>(sToParse.data()) + sToParse.size();
    while (e > b && e[-1] <= 32) --e;
    while (b < e && *b <= 32) ++b;

    char cleaned[kMaxNumberText + 1];
    std::size_t n = 0;
    for (; b < e; ++b) {
        if (*b == ',') continue;
        if (n == sizeof cleaned) return kNoNumber; // longer than any text the conversion accepts
        cleaned[n++] = static_cast<char>(*b);
    }
    if (n == 0) return kNoNumber;

    const auto value = convertNumberText({cleaned, n});
    if (!value || *value == kNoNumber) return kNoNumber;
    return *value;
}

std::int32_t iParseLine(std::string_view sToParse)
{
    if (fastPathsEnabled() && !sToParse.empty() && sToParse.size() <= 32) {
        std::int32_t value;
        if (sToParse.size() >= 16) {
            if (detail::commonRecordNumber(sToParse.data(), sToParse.data() + sToParse.size(), value)) return value;
        } else {
            // Short lines are looked at from a copy, so that the 16 bytes before
            // its end (and after its start) can be read.
            char padded[32] = {};
            char* const at = padded + (16 - sToParse.size());
            std::memcpy(at, sToParse.data(), sToParse.size());
            if (detail::commonRecordNumber(at, at + sToParse.size(), value)) return value;
        }
    }
    return iParseLineGeneral(sToParse);
}

} // namespace velmoor
