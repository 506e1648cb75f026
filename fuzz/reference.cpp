#include "reference.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace velmoor::fuzz {

void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\ninput (%zu bytes): %s\n", what, input.size(), hex(input).c_str());
    std::abort();
}

std::string hex(std::string_view bytes, std::size_t limit)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

namespace {

bool isContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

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

constexpr std::int64_t kBreak = -1; // a line break among the decoded characters

} // namespace

std::vector<std::string> referenceLines(std::string_view file)
{
    // Step 1 is the caller's: `file` is every byte of the file.

    // Step 2: CR LF, a lone CR and a lone LF each become CR LF.
    std::string text;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r') {
            text += "\r\n";
            if (i + 1 < file.size() && file[i + 1] == '\n') ++i;
        } else if (file[i] == '\n') {
            text += "\r\n";
        } else {
            text += file[i];
        }
    }

    // Step 3: decode into characters.
    std::vector<std::int64_t> chars;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == '\r') {
            // After step 2 every CR is followed by its LF.
            chars.push_back(kBreak);
            i += 2;
            continue;
        }
        if (lead == '\n') std::abort(); // cannot happen after step 2

        std::size_t need;
        if (lead <= 0x7F)
            need = 0;
        else if (lead <= 0xBF)
            need = 3;
        else if (lead <= 0xDF)
            need = 1;
        else if (lead <= 0xEF)
            need = 2;
        else
            need = 3;

        // The end of the text: a lead byte without the bytes it needs drops
        // itself and everything after it.
        const std::size_t remaining = n - i - 1;
        if (remaining < need) break;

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
            if (lead >= 0xC0 && lead <= 0xDF) {
                cp = ((lead - 0xC0u) * 64u) + (static_cast<unsigned char>(text[i + 1]) - 0x80u);
                decoded = true; // overlong forms included
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                cp = (lead - 0xE0u) * 4096u + (static_cast<unsigned char>(text[i + 1]) - 0x80u) * 64u +
                     (static_cast<unsigned char>(text[i + 2]) - 0x80u);
                decoded = !(cp >= 0xD800 && cp <= 0xDFFF);
            } else if (lead >= 0xF0 && lead <= 0xF7) {
                cp = (lead - 0xF0u) * 262144u + (static_cast<unsigned char>(text[i + 1]) - 0x80u) * 4096u +
                     (static_cast<unsigned char>(text[i + 2]) - 0x80u) * 64u +
                     (static_cast<unsigned char>(text[i + 3]) - 0x80u);
                // Only planes 1 to 16; every other four-byte form is one "?".
                decoded = cp >= 0x10000 && cp <= 0x10FFFF;
            }
        }

        if (decoded) {
            // An overlong CR or LF breaks the line like the real byte.
            if (cp == '\r' || cp == '\n')
                chars.push_back(kBreak);
            else
                chars.push_back(cp);
            i += need + 1;
        } else {
            chars.push_back('?');
            // Resume at the first byte after the lead byte that is not a
            // continuation byte, skipping at most `need` bytes.
            std::size_t j = i + 1;
            std::size_t skipped = 0;
            while (skipped < need && j < n && isContinuation(static_cast<unsigned char>(text[j]))) {
                ++j;
                ++skipped;
            }
            i = j;
        }
    }

    // Step 4: the text ends before its first U+0000.
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars[k] == 0) {
            chars.resize(k);
            break;
        }
    }

    // Step 5: n line breaks give n + 1 pieces; an empty last piece is dropped.
    std::vector<std::string> pieces(1);
    for (const std::int64_t c : chars) {
        if (c == kBreak)
            pieces.emplace_back();
        else
            appendUtf8(pieces.back(), static_cast<std::uint32_t>(c));
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

std::uint8_t referenceCategory(std::string_view line)
{
    if (line.size() == 0) return 2;
    if (line[0] == '*') return 1;
    return 0;
}

namespace {

// A natural number of any size: little-endian digits in base 2^16.
struct BigNat {
    std::vector<std::uint32_t> limbs;

    void mulAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint32_t carry = addend;
        for (auto& limb : limbs) {
            const std::uint32_t v = limb * factor + carry; // < 2^16 * 16 + 2^16
            limb = v % 65536u;
            carry = v / 65536u;
        }
        while (carry != 0) {
            limbs.push_back(carry % 65536u);
            carry /= 65536u;
        }
    }
    // The value when it fits 64 bits, which is all the limits need.
    bool above(std::uint64_t limit) const
    {
        std::size_t top = limbs.size();
        while (top > 0 && limbs[top - 1] == 0) --top;
        if (top > 4) return true;
        std::uint64_t v = 0;
        for (std::size_t k = top; k > 0; --k) v = v * 65536u + limbs[k - 1];
        return v > limit;
    }
    std::uint64_t value() const
    {
        std::uint64_t v = 0;
        for (std::size_t k = limbs.size(); k > 0; --k) v = v * 65536u + limbs[k - 1];
        return v;
    }
};

int digitOf(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> referenceConvert(std::string_view text)
{
    // 1. Longer than 255 bytes: fails whatever it holds.
    if (text.size() > 255) return std::nullopt;
    std::size_t i = 0;
    const std::size_t n = text.size();

    // 2. Leading blanks and tabs.
    while (i < n && (text[i] == ' ' || text[i] == '\t')) i++;

    // 3. One sign byte.
    bool negative = false;
    if (i < n && text[i] == '+') {
        i++;
    } else if (i < n && text[i] == '-') {
        negative = true;
        i++;
    }

    // 4. Base prefix, only while bytes remain.
    int base = 10;
    if (i < n) {
        if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
            base = 16;
            i++;
        } else if (text[i] == '%') {
            base = 2;
            i++;
        } else if (text[i] == '&') {
            base = 8;
            i++;
        } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }

    // 5. Zeros while more than one byte remains.
    bool skippedZero = false;
    while (n - i > 1 && text[i] == '0') {
        i++;
        skippedZero = true;
    }

    // 6. Nothing left.
    if (i == n) return std::nullopt;

    // 7. Digits of the base; a NUL ends them.
    std::vector<int> digits;
    for (; i < n; i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            if (digits.empty() && !skippedZero) return std::nullopt;
            break;
        }
        const int d = digitOf(c);
        if (d < 0 || d >= base) return std::nullopt;
        digits.push_back(d);
    }

    // 8. The whole value, then the limit. The value never shrinks as digits
    // are added, so exceeding the limit at the end is exceeding it anywhere.
    BigNat value;
    for (const int d : digits) value.mulAdd(static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(d));
    std::uint64_t limit;
    if (base == 10)
        limit = negative ? 2147483648ull : 2147483647ull;
    else
        limit = 4294967295ull;
    if (value.above(limit)) return std::nullopt;

    // 9. The 32 bits as two's complement, negated with wrap-around.
    std::int64_t v = static_cast<std::int64_t>(value.value());
    if (v >= 2147483648ll) v -= 4294967296ll;
    if (negative) v = -v;
    if (v >= 2147483648ll) v -= 4294967296ll; // -(-2^31) wraps to -2^31
    return static_cast<std::int32_t>(v);
}

std::int32_t referenceParseLine(std::string_view line)
{
    // 2. The line with one comma appended.
    std::string work(line);
    work += ',';
    // 3. Drop bytes up to the first comma.
    std::size_t first = 0;
    while (work[first] != ',') first++;
    work = work.substr(first);
    // 4. From the second byte to the last but one.
    work = work.substr(1, work.size() - 2);
    // 5. Trim bytes 0..32 from the end, then from the start.
    while (!work.empty() && static_cast<unsigned char>(work.back()) <= 32) work.pop_back();
    while (!work.empty() && static_cast<unsigned char>(work.front()) <= 32) work.erase(0, 1);
    // 6. Remove every comma.
    std::string cleaned;
    for (const char c : work)
        if (c != ',') cleaned += c;
    // 7. Converted when at least one byte is left (a one-byte text counts).
    std::int32_t result = -999;
    if (cleaned.size() >= 1) {
        const auto value = referenceConvert(cleaned);
        if (value) result = *value;
    }
    return result;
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
            i++;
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

ScratchFile::ScratchFile(std::string_view bytes)
{
    namespace fs = std::filesystem;
    // Memory-backed storage when there is some: the targets write a file per input.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; dir_.empty(); ++attempt) {
        const fs::path candidate = base / ("velmoor-fuzz-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            dir_ = candidate.string();
        } else if (attempt == 100) {
            std::fprintf(stderr, "cannot create a scratch folder in %s\n", base.string().c_str());
            std::abort();
        }
    }
    file_ = (fs::path(dir_) / "source.txt").string();
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", file_.c_str());
        std::abort();
    }
}

ScratchFile::~ScratchFile()
{
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    std::filesystem::remove(dir_, ec);
}

} // namespace velmoor::fuzz
