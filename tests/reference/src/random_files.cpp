// A seeded generator of awkward input files for the differential tests.
#include "velmoor/reference/random_files.h"

#include <array>
#include <string_view>

namespace velmoor::ref {

namespace {

using namespace std::string_view_literals;

// Bytes that sit on the edges of the decoding rules.
constexpr std::array<unsigned char, 30> kEdgeBytes = {
    0x00, 0x09, 0x0A, 0x0D, 0x20, 0x2C, 0x2A, 0x30, 0x3F, 0x7F, 0x80, 0x8D, 0x8A, 0x9F, 0xA0,
    0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDF, 0xE0, 0xE9, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF,
};

// Multi-byte forms that single random bytes would seldom build. They include U+10FFFF and the
// value just past it, both ends of the surrogate range with U+D7FF below it, and overlong
// spellings of NUL, CR, LF, comma and star.
constexpr std::array<std::string_view, 24> kSequences = {
    "\xC3\xA9"sv,         "\xE2\x82\xAC"sv,     "\xF0\x9F\x98\x80"sv, "\xF4\x8F\xBF\xBF"sv, "\xF4\x90\x80\x80"sv,
    "\xF0\x8F\xBF\xBF"sv, "\xF7\xBF\xBF\xBF"sv, "\xED\xA0\x80"sv,     "\xED\xBF\xBF"sv,     "\xED\x9F\xBF"sv,
    "\xC0\x80"sv,         "\xC0\x8D"sv,         "\xC0\x8A"sv,         "\xC1\x81"sv,         "\xE0\x80\x8D"sv,
    "\xE0\x80\x8A"sv,     "\xE0\x80\x80"sv,     "\xE0\x9F\xBF"sv,     "\xF0\x80\x80\x8D"sv, "\xEF\xBB\xBF"sv,
    "\xC2\xA0"sv,         "\xEF\xBC\x91"sv,     "\xC0\xAC"sv,         "\xE0\x80\xAA"sv,
};

// Values on either side of each base's limit. 4294967295 is too big in decimal, yet $FFFFFFFF fits
// and converts to -1. -999 and -$3E7 convert to the very number that numberOf returns for a
// failure, so reportOf treats both as not extracted.
constexpr std::array<std::string_view, 22> kLimits = {
    "2147483647"sv,
    "2147483648"sv,
    "-2147483648"sv,
    "-2147483649"sv,
    "$7FFFFFFF"sv,
    "$80000000"sv,
    "$FFFFFFFF"sv,
    "$100000000"sv,
    "-$FFFFFFFF"sv,
    "-$80000000"sv,
    "&37777777777"sv,
    "&40000000000"sv,
    "%11111111111111111111111111111111"sv,
    "%111111111111111111111111111111111"sv,
    "-999"sv,
    "$3E7"sv,
    "-$3E7"sv,
    "0xffffffff"sv,
    "4294967295"sv,
    "-0"sv,
    "0"sv,
    "9"sv,
};

} // namespace

std::string RandomFiles::lineBreak()
{
    // CR LF is listed twice to double its share. "\n\r" and "\r\r\n" each count as two breaks, so
    // they also produce blank lines.
    static constexpr std::array<std::string_view, 6> breaks = {"\r\n"sv, "\n"sv,     "\r"sv,
                                                               "\n\r"sv, "\r\r\n"sv, "\r\n"sv};
    return std::string(breaks[pick(breaks.size())]);
}

std::string RandomFiles::junk()
{
    std::string s;
    // Counts pieces, not bytes: up to five, each of one to four bytes.
    const std::size_t n = pick(6);
    for (std::size_t i = 0; i < n; ++i) {
        switch (pick(4)) {
        case 0:
            s += static_cast<char>(pick(256));
            break;
        case 1:
            s += static_cast<char>(kEdgeBytes[pick(kEdgeBytes.size())]);
            break;
        case 2:
            s += static_cast<char>(0x80 + pick(64));
            break; // continuation byte
        default:
            s += kSequences[pick(kSequences.size())];
            break;
        }
    }
    // NULs end the text, so keep them rare.
    if (s.find('\0') != std::string::npos && !chance(15)) {
        // Only real zero bytes are replaced. The overlong NUL forms in kSequences stay, and they
        // decode to zero and cut the text as well.
        for (char& c : s)
            if (c == '\0') c = '0';
    }
    return s;
}

std::string RandomFiles::name()
{
    static constexpr std::array<std::string_view, 10> names = {
        "Alabama"sv,  ""sv,      " Jr."sv, "*x"sv, "Z\xC3\xBCrich"sv,
        "New York"sv, "a b\t"sv, "\t"sv,   "Q"sv,  "\xE6\x97\xA5"sv};
    std::string s(names[pick(names.size())]);
    if (chance(10)) s += junk();
    return s;
}

std::string RandomFiles::digitsFor(unsigned base)
{
    static constexpr std::string_view all = "0123456789ABCDEFabcdef";
    std::string s;
    // Usually 1 to 11 digits, which can already pass the decimal limit; the long draw of up to 40
    // is what lets a binary number pass 32 bits.
    const std::size_t n = 1 + pick(chance(20) ? 40 : 11);
    for (std::size_t i = 0; i < n; ++i) {
        if (chance(4)) {
            s += all[pick(all.size())]; // maybe no digit of the base
        } else {
            const std::size_t d = pick(base);
            s += d < 10 ? static_cast<char>('0' + d) : static_cast<char>('A' + d - 10 + (chance(50) ? 32 : 0));
        }
    }
    return s;
}

std::string RandomFiles::numberField()
{
    std::string body;
    switch (pick(6)) {
    case 0:
        body = std::string(kLimits[pick(kLimits.size())]);
        break;
    case 1: { // a text near the 255-byte limit
        // 250 to 258 zeros and one digit make 251 to 259 bytes: 255 still convert, 256 fail
        // whatever the value.
        const std::size_t zeros = 250 + pick(9);
        body = std::string(zeros, '0') + std::to_string(pick(10));
        break;
    }
    default: {
        // convertNumber reads one sign and skips blanks only before it, so "--", "+-" and "- "
        // make the number fail, while " -" is accepted.
        static constexpr std::array<std::string_view, 9> signs = {""sv,   ""sv,   "+"sv,  "-"sv, "-"sv,
                                                                  "--"sv, "+-"sv, " -"sv, "- "sv};
        static constexpr std::array<std::string_view, 11> prefixes = {""sv,   ""sv,   ""sv,  "$"sv, "x"sv,  "X"sv,
                                                                      "0x"sv, "0X"sv, "%"sv, "&"sv, "00x"sv};
        const std::string_view prefix = prefixes[pick(prefixes.size())];
        unsigned base = 10;
        // "00x" stays in base ten because the model looks for "0x" only at the first zero; the
        // zeros are then skipped and the x fails as a digit.
        if (prefix == "%") base = 2;
        else if (prefix == "&") base = 8;
        else if (!prefix.empty() && prefix != "00x") base = 16;
        body = std::string(signs[pick(signs.size())]) + std::string(prefix);
        if (chance(30)) body += std::string(pick(4), '0');
        // Sometimes no digits follow, leaving a bare sign or prefix, and sometimes decimal digits
        // follow a binary or octal prefix, where 8 or 9 must fail.
        if (!chance(5)) body += digitsFor(chance(10) ? 10 : base);
        break;
    }
    }
    // Commas anywhere, blanks and tabs at the ends or behind commas, a NUL.
    const std::size_t commas = chance(40) ? pick(4) : 0;
    for (std::size_t i = 0; i < commas; ++i) body.insert(pick(body.size() + 1), 1, ',');
    static constexpr std::array<std::string_view, 6> pads = {""sv, " "sv, "\t"sv, "  "sv, ", "sv, " ,"sv};
    if (chance(30)) body = std::string(pads[pick(pads.size())]) + body;
    // A comma shields a blank from trimming. "7 ," is cleaned to "7 " and fails, whereas ", 7"
    // becomes " 7" and still converts, since leading blanks are skipped.
    if (chance(30)) body += pads[pick(pads.size())];
    if (chance(3)) body.insert(pick(body.size() + 1), 1, '\0');
    if (chance(3)) body += "\xC2\xA0";
    if (chance(2)) body += '\x7F';
    return body;
}

std::string RandomFiles::line()
{
    switch (pick(12)) {
    case 0:
        return "";
    case 1: {
        std::string s(1, '*');
        s += name();
        s += ',';
        s += numberField();
        return s;
    }
    case 2:
        return junk();
    case 3:
        // Blanks alone do not make a blank line: categoryOf gives 2 only for no bytes, so "  " is
        // an ordinary line without a number.
        return std::string(pick(3), ' ') + std::string(pick(2), '\t');
    case 4:
        return name() + junk() + "," + numberField() + junk();
    default:
        return name() + "," + numberField();
    }
}

std::string RandomFiles::file()
{
    std::string f;
    // The model keeps this mark as a character, so a first line starting with "*" behind it is no
    // longer a comment.
    if (chance(5)) f += "\xEF\xBB\xBF";
    if (chance(2)) f += "\xFF\xFE";
    const std::size_t lines = pick(chance(10) ? 40 : 8);
    for (std::size_t i = 0; i < lines; ++i) {
        f += line();
        if (i + 1 < lines || chance(60)) f += lineBreak();
    }
    // Broken UTF-8 at the very end of the file.
    if (chance(25)) {
        // After line breaks are normalised, "\xE9\n" has the two bytes its lead needs and gives
        // "?" and a break, but "\xF0\n" is one byte short and is dropped with its break. The sv
        // suffix keeps the NUL in the last entry.
        static constexpr std::array<std::string_view, 12> tails = {
            "\xC3"sv, "\xE2\x82"sv, "\xF0\x9F\x98"sv, "\xE9x"sv, "\xE9\n"sv,   "\xF0\n"sv,
            "\x80"sv, "\xFF\r\n"sv, "\xF0\r"sv,       "\xE9"sv,  "\xC0\x8D"sv, "\xE9\0"sv};
        f += tails[pick(tails.size())];
    }
    return f;
}

} // namespace velmoor::ref
