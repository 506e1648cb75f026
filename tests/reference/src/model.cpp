// The reference model, step by step as the rules state them. See model.h.
#include "velmoor/reference/model.h"

#include <cstddef>

namespace velmoor::ref {

namespace {

bool isContinuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

// How many bytes must follow a lead byte, by the decoding table.
std::size_t bytesNeeded(unsigned char lead)
{
    if (lead <= 0x7F) return 0;
    if (lead >= 0xC0 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF7) return 3;
    return 3; // 0x80..0xBF and 0xF8..0xFF: never decoded
}

// A line break among the decoded characters: a CR LF pair, or an overlong
// form that spells CR or LF (this program breaks the line there too).
constexpr std::int64_t kBreak = -1;

// Step 3 on the normalised text: the characters, with kBreak for line breaks.
std::vector<std::int64_t> decode(const std::string& text)
{
    std::vector<std::int64_t> chars;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t need = bytesNeeded(lead);
        // Fewer bytes left than the lead byte needs: it and all after it go.
        if (n - i - 1 < need) break;
        if (lead == '\r') { // after step 2 every CR has its LF right after it
            chars.push_back(kBreak);
            i += 2;
            continue;
        }
        if (need == 0) {
            chars.push_back(lead);
            i += 1;
            continue;
        }

        bool allContinuations = true;
        for (std::size_t k = 1; k <= need; ++k)
            if (!isContinuation(static_cast<unsigned char>(text[i + k]))) allContinuations = false;

        bool decoded = false;
        std::uint32_t cp = 0;
        if (allContinuations) {
            auto six = [&](std::size_t k) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k]) - 0x80u);
            };
            if (lead >= 0xC0 && lead <= 0xDF) {
                cp = (lead - 0xC0u) * 64u + six(1);
                decoded = true; // overlong forms included
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                cp = (lead - 0xE0u) * 4096u + six(1) * 64u + six(2);
                decoded = !(cp >= 0xD800 && cp <= 0xDFFF);
            } else if (lead >= 0xF0 && lead <= 0xF7) {
                cp = (lead - 0xF0u) * 262144u + six(1) * 4096u + six(2) * 64u + six(3);
                // Planes 1 to 16 only; every other four-byte form is one "?".
                decoded = cp >= 0x10000 && cp <= 0x10FFFF;
            }
        }

        if (decoded) {
            chars.push_back(cp == '\r' || cp == '\n' ? kBreak : static_cast<std::int64_t>(cp));
            i += need + 1;
        } else {
            chars.push_back('?');
            // Resume at the first byte after the lead byte that is not a
            // continuation byte, skipping at most `need` bytes.
            std::size_t j = i + 1;
            while (j < i + 1 + need && isContinuation(static_cast<unsigned char>(text[j]))) ++j;
            i = j;
        }
    }
    return chars;
}

bool isTrimmed(unsigned char b)
{
    return b <= 32;
}

// A natural number of any size, little-endian digits in base 2^16.
class BigNat {
public:
    void mulAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint32_t carry = addend;
        for (auto& limb : limbs_) {
            const std::uint32_t v = limb * factor + carry; // below 2^16 * 16 + 2^16
            limb = v % 65536u;
            carry = v / 65536u;
        }
        while (carry != 0) {
            limbs_.push_back(carry % 65536u);
            carry /= 65536u;
        }
    }
    // The value when it is at most `limit`; empty when it is above.
    std::optional<std::uint64_t> upTo(std::uint64_t limit) const
    {
        std::size_t top = limbs_.size();
        while (top > 0 && limbs_[top - 1] == 0) --top;
        if (top > 3) return std::nullopt; // at least 2^48, above every limit
        std::uint64_t v = 0;
        for (std::size_t k = top; k > 0; --k) v = v * 65536u + limbs_[k - 1];
        if (v > limit) return std::nullopt;
        return v;
    }

private:
    std::vector<std::uint32_t> limbs_;
};

int digitOf(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string normaliseLineBreaks(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i; // CR LF is one break
        } else if (bytes[i] == '\n') {
            out += "\r\n"; // an LF not directly after a CR
        } else {
            out += bytes[i];
        }
    }
    return out;
}

std::vector<std::string> linesOf(std::string_view fileBytes)
{
    // 1. Read: the caller hands every byte of the file. 2. Line breaks.
    const std::string text = normaliseLineBreaks(fileBytes);
    // 3. Decoding.
    std::vector<std::int64_t> chars = decode(text);
    // 4. Zero cut.
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars[k] == 0) {
            chars.resize(k);
            break;
        }
    }
    // 5. Splitting: n breaks give n + 1 pieces; an empty last piece is dropped.
    // 6. Each piece back in UTF-8.
    std::vector<std::string> pieces(1);
    for (const std::int64_t c : chars) {
        if (c == kBreak) pieces.emplace_back();
        else appendUtf8(pieces.back(), static_cast<std::uint32_t>(c));
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

std::uint8_t categoryOf(std::string_view line)
{
    std::uint8_t category = 0;
    if (line.size() == 0) category = 2;
    else if (line[0] == '*') category = 1;
    return category;
}

std::string cleanedNumberText(std::string_view line)
{
    // 2. The line with one comma appended.
    std::string work = std::string(line) + ",";
    // 3. Drop bytes until the first byte is a comma.
    while (work[0] != ',') work.erase(0, 1);
    // 4. From the second byte to the last but one.
    std::string field = work.size() >= 2 ? work.substr(1, work.size() - 2) : std::string();
    // 5. Trim bytes 0..32 from the end, then from the start.
    while (!field.empty() && isTrimmed(static_cast<unsigned char>(field.back()))) field.pop_back();
    while (!field.empty() && isTrimmed(static_cast<unsigned char>(field.front()))) field.erase(0, 1);
    // 6. Every comma goes.
    std::string cleaned;
    for (const char c : field)
        if (c != ',') cleaned += c;
    return cleaned;
}

std::optional<std::int32_t> convertNumber(std::string_view text)
{
    // 1. Longer than 255 bytes: fails, whatever it holds.
    if (text.size() > 255) return std::nullopt;
    const std::size_t n = text.size();
    std::size_t i = 0;
    // 2. Leading blanks and tabs.
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    // 3. One sign byte.
    bool negative = false;
    if (i < n && text[i] == '+') {
        ++i;
    } else if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    // 4. Base prefix, looked for only while bytes remain.
    std::uint32_t base = 10;
    if (i < n) {
        if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
            base = 16;
            ++i;
        } else if (text[i] == '%') {
            base = 2;
            ++i;
        } else if (text[i] == '&') {
            base = 8;
            ++i;
        } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // 5. Zeros while more than one byte remains.
    bool skippedZero = false;
    while (n - i > 1 && text[i] == '0') {
        ++i;
        skippedZero = true;
    }
    // 6. Nothing left.
    if (i == n) return std::nullopt;
    // 7. Digits of the base; a NUL ends them.
    std::vector<std::uint32_t> digits;
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            if (digits.empty() && !skippedZero) return std::nullopt;
            break;
        }
        const int d = digitOf(c);
        if (d < 0 || static_cast<std::uint32_t>(d) >= base) return std::nullopt;
        digits.push_back(static_cast<std::uint32_t>(d));
    }
    // 8. The whole value, then its limit. Adding digits never makes the value
    // smaller, so being above the limit at the end is being above it anywhere.
    BigNat value;
    for (const std::uint32_t d : digits) value.mulAdd(base, d);
    const std::uint64_t limit = base == 10 ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
    const std::optional<std::uint64_t> magnitude = value.upTo(limit);
    if (!magnitude) return std::nullopt;
    // 9. The 32 bits as two's complement, negated with wrap-around.
    std::int64_t v = static_cast<std::int64_t>(*magnitude);
    if (v >= 2147483648ll) v -= 4294967296ll;
    if (negative) v = -v;
    if (v >= 2147483648ll) v -= 4294967296ll; // -(-2^31) wraps to -2^31
    return static_cast<std::int32_t>(v);
}

std::int32_t numberOf(std::string_view line)
{
    std::int32_t result = -999;
    const std::string cleaned = cleanedNumberText(line);
    // A text of one byte is converted too (this program's choice); an empty one is not.
    if (cleaned.size() >= 1) {
        if (const auto v = convertNumber(cleaned)) result = *v;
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
        if (number == -999)
            tmp = "LineFrmSource \"" + std::string(line) + "\"was nearly okay, but number could not be extracted";
        else r.added = number;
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
            r.source.push_back("Request to open source of lines failed: There was NOTHING, not even a blank line, in "
                               "the source specified.");
        r.output.push_back("See meSource for message about error encountered loading source into meSource from file");
    }
    r.total = std::to_string(accum);
    return r;
}

std::string plainRunnerOutput(const RunResult& run)
{
    std::string out;
    for (const std::string& line : run.output) out += line + "\n";
    return out + "The total of the numbers in the lines is.... " + run.total + "\n";
}

bool isWellFormedUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        std::uint32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC0 && b <= 0xDF) {
            len = 2, cp = b & 0x1Fu, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0Fu, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF7) {
            len = 4, cp = b & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (!isContinuation(c)) return false;
            cp = cp * 64u + (c & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

} // namespace velmoor::ref
