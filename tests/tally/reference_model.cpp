#include "reference_model.h"

#include <cstddef>

namespace velmoor::ref {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// A break made by an overlong form of CR or LF. Not a code point, so it can sit
// among the decoded characters without being mistaken for one.
constexpr std::uint32_t kOverlongBreak = 0xFFFFFFFFu;

bool isContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// How many bytes a lead byte asks for.
std::size_t bytesNeeded(unsigned char lead)
{
    if (lead <= 0x7F) return 0;
    if (lead >= 0xC0 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF7) return 3;
    return 3; // 0x80..0xBF and 0xF8..0xFF
}

// Decodes the normalised bytes into code points (plus kOverlongBreak).
std::vector<std::uint32_t> decode(const std::string& t)
{
    std::vector<std::uint32_t> out;
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(t[i]);
        const std::size_t need = bytesNeeded(lead);
        if (need == 0) {
            out.push_back(lead);
            i += 1;
            continue;
        }
        // Not enough bytes left for this lead byte: the text ends here.
        if (n - (i + 1) < need) break;

        auto at = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
        bool allContinuation = true;
        for (std::size_t k = 1; k <= need; ++k)
            if (!isContinuation(at(k))) allContinuation = false;

        bool ok = false;
        std::uint32_t cp = 0;
        bool shortForm = false; // a two- or three-byte form
        if (lead >= 0xC0 && lead <= 0xDF) {
            if (allContinuation) {
                cp = ((lead & 0x1Fu) << 6) | (at(1) & 0x3Fu);
                ok = true;
                shortForm = true;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (allContinuation) {
                cp = ((lead & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
                ok = !(cp >= 0xD800 && cp <= 0xDFFF);
                shortForm = true;
            }
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            if (allContinuation) {
                cp = ((lead & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) |
                     (at(3) & 0x3Fu);
                // Only planes 1 to 16; anything else is one "?" for the four bytes.
                ok = cp >= 0x10000 && cp <= 0x10FFFF;
            }
        }

        if (ok) {
            if (shortForm && (cp == 0x0D || cp == 0x0A)) // only an overlong form spells these
                out.push_back(kOverlongBreak);
            else
                out.push_back(cp);
            i += 1 + need;
        } else {
            out.push_back('?');
            // Resume at the first non-continuation byte after the lead byte,
            // skipping no more bytes than the lead byte needs.
            std::size_t j = i + 1;
            while (j < i + 1 + need && isContinuation(static_cast<unsigned char>(t[j]))) ++j;
            i = j;
        }
    }
    return out;
}

void appendUtf8(std::string& s, std::uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isTrimmed(unsigned char b) { return b <= 32; }

} // namespace

std::string normaliseLineBreaks(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == kCR) {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == kLF) ++i; // CR LF is one break
        } else if (b == kLF) {
            out += "\r\n"; // an LF not directly after a CR
        } else {
            out += b;
        }
    }
    return out;
}

std::vector<std::string> linesOf(std::string_view fileBytes)
{
    // 1. read (the caller hands the bytes); 2. line breaks.
    const std::string normalised = normaliseLineBreaks(fileBytes);
    // 3. decode.
    std::vector<std::uint32_t> text = decode(normalised);
    // 4. zero cut.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == 0) {
            text.resize(k);
            break;
        }
    }
    // 5. split into pieces at CR LF and at overlong breaks.
    std::vector<std::vector<std::uint32_t>> pieces(1);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint32_t c = text[k];
        if (c == kOverlongBreak) {
            pieces.emplace_back();
        } else if (c == 0x0D && k + 1 < text.size() && text[k + 1] == 0x0A) {
            pieces.emplace_back();
            ++k;
        } else {
            pieces.back().push_back(c);
        }
    }
    if (pieces.back().empty()) pieces.pop_back();
    // 6. each line back in UTF-8.
    std::vector<std::string> lines;
    for (const auto& piece : pieces) {
        std::string line;
        for (std::uint32_t c : piece) appendUtf8(line, c);
        lines.push_back(line);
    }
    return lines;
}

std::uint8_t categoryOf(std::string_view line)
{
    std::uint8_t category = 0;
    if (line.empty())
        category = 2;
    else if (line[0] == '*')
        category = 1;
    return category;
}

std::optional<std::int32_t> convertNumber(std::string_view text)
{
    // 1. too long.
    if (text.size() > 255) return std::nullopt;
    std::size_t p = 0;
    const std::size_t n = text.size();
    // 2. leading blanks and tabs.
    while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
    // 3. one sign.
    bool negative = false;
    if (p < n && text[p] == '+') {
        ++p;
    } else if (p < n && text[p] == '-') {
        negative = true;
        ++p;
    }
    // 4. base prefix.
    unsigned base = 10;
    if (p < n) {
        const char c = text[p];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++p;
        } else if (c == '%') {
            base = 2;
            ++p;
        } else if (c == '&') {
            base = 8;
            ++p;
        } else if (c == '0' && p + 1 < n && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
            base = 16;
            p += 2;
        }
    }
    // 5. leading zeros, never the last byte.
    bool skippedZero = false;
    while (n - p > 1 && text[p] == '0') {
        ++p;
        skippedZero = true;
    }
    // 6. nothing left.
    if (p >= n) return std::nullopt;
    // 7 and 8. digits, value built unsigned with its limit.
    const std::uint64_t limit = base == 10 ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
    std::uint64_t value = 0;
    bool anyDigit = skippedZero;
    for (; p < n; ++p) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (c == 0) {
            if (!anyDigit) return std::nullopt;
            break;
        }
        unsigned digit = 99;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
        anyDigit = true;
    }
    // 9. two's complement, negated with wrap-around.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = static_cast<std::uint32_t>(0u - bits);
    const std::int64_t asSigned = bits >= 0x80000000u ? static_cast<std::int64_t>(bits) - 4294967296ll
                                                      : static_cast<std::int64_t>(bits);
    return static_cast<std::int32_t>(asSigned);
}

std::string cleanedNumberText(std::string_view line)
{
    // Steps 2 to 4: the work text and the number field.
    std::string work = std::string(line) + ",";
    while (work[0] != ',') work.erase(0, 1);
    std::string field = work.size() >= 2 ? work.substr(1, work.size() - 2) : std::string();
    // 5. trim the end, then the start.
    while (!field.empty() && isTrimmed(static_cast<unsigned char>(field.back()))) field.pop_back();
    while (!field.empty() && isTrimmed(static_cast<unsigned char>(field.front()))) field.erase(0, 1);
    // 6. every comma goes.
    std::string cleaned;
    for (char c : field)
        if (c != ',') cleaned += c;
    return cleaned;
}

std::int32_t numberOf(std::string_view line)
{
    std::int32_t result = -999;
    const std::string cleaned = cleanedNumberText(line);
    // A text of one byte is converted too; only an empty one is not.
    if (cleaned.size() >= 1) {
        if (auto v = convertNumber(cleaned)) result = *v;
    }
    return result;
}

LineReport reportOf(std::string_view line)
{
    LineReport r;
    const std::uint8_t category = categoryOf(line);
    std::string tmp;
    if (category != 0) tmp = "====Ignored > > ";
    tmp += line;
    if (category == 2) tmp += "(The source had a blank line here.)";
    if (category == 0) {
        const std::int32_t number = numberOf(line);
        if (number == -999) {
            tmp = "LineFrmSource \"" + std::string(line) +
                  "\"was nearly okay, but number could not be extracted";
        } else {
            r.added = number;
        }
    }
    r.report = tmp;
    return r;
}

RunResult runOnBytes(const std::optional<std::string>& fileBytes)
{
    RunResult r;
    std::int64_t accum = 0;
    int open = 0;
    if (!fileBytes) {
        open = 1;
    } else {
        r.source = linesOf(*fileBytes);
        if (r.source.empty()) open = 2;
    }
    r.output.push_back("bOpenSrcOfLines function completed");
    r.openResult = open;
    if (open == 0) {
        r.output.push_back("No error encountered loading source into meSource from file");
        for (const std::string& line : r.source) {
            LineReport rep = reportOf(line);
            r.output.push_back(rep.report);
            accum += rep.added;
        }
    } else {
        if (open == 1)
            r.source.push_back("Request to open source of lines failed: There was no source of the name specified.");
        else
            r.source.push_back("Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified.");
        r.output.push_back("See meSource for message about error encountered loading source into meSource from file");
    }
    r.total = std::to_string(accum);
    return r;
}

} // namespace velmoor::ref
