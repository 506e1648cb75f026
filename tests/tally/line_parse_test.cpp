// Line categories and number extraction, checked on the library and on the
// reference model alike, so a wrong table row cannot hide in either.
#include "velmoor/reference/model.h"
#include "test_support.h"
#include "velmoor/tally/line_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::string_literals;

namespace velmoor::test {
namespace {

constexpr std::int32_t kNone = -999;

struct LineCase {
    std::string line;
    std::uint8_t category;
    std::int32_t number; // only looked at for category 0
};

std::string show(const std::string& s)
{
    std::string out(1, '"');
    out.append(s, 0, 60);
    out += s.size() > 60 ? "...\" [" : "\" [";
    out += hex(s.substr(0, 24));
    out += ']';
    return out;
}

void verifyLine(const LineCase& c)
{
    SCOPED_TRACE(show(c.line));
    EXPECT_EQ(int(bCatLine(c.line)), int(c.category));
    EXPECT_EQ(int(ref::categoryOf(c.line)), int(c.category)) << "reference";
    if (c.category == 0) {
        EXPECT_EQ(iParseLine(c.line), c.number);
        EXPECT_EQ(ref::numberOf(c.line), c.number) << "reference";
    }
}

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

TEST(LineParse, Categories)
{
    const LineCase cases[] = {
        {"", 2, 0},
        {"*", 1, 0},
        {"*,12", 1, 0},
        {"**", 1, 0},
        {" *,12", 0, 12},
        {"\t*", 0, kNone},
        {"a*", 0, kNone},
        {"   ", 0, kNone},
        {"\t", 0, kNone},
        {"\xEF\xBB\xBF*,12", 0, 12}, // a byte-order mark in front of "*"
        {"\xEF\xBB\xBF", 0, kNone},
        {"\xE2\x88\x97,12", 0, 12}, // a star beyond ASCII is no comment mark
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, NumberFieldAndCommas)
{
    const LineCase cases[] = {
        {"Name", 0, kNone},
        {"Name,", 0, kNone},
        {",", 0, kNone},
        {"Name,,,", 0, kNone},
        {",12", 0, 12},
        {"Name,12", 0, 12},
        {"Name, 12 ", 0, 12},
        {"Name,\t12", 0, 12},
        {"Name,12\t", 0, 12},
        {"Name,1,23", 0, 123},
        {"Name,12,3", 0, 123},
        {"Name,1,,2", 0, 12},
        {"Name,2,147,483,647", 0, 2147483647},
        {"Name,12 ,", 0, kNone}, // the blank before the trailing comma stays
        {"Name,12, ", 0, 12},
        {"Name,,  12", 0, 12},
        {"Name,, -5", 0, -5},
        {"Name,  +0012  ", 0, 12},
        {"Name,1 23", 0, kNone},
        {"Name, 1 , 2 ", 0, kNone},
        {"Name, Jr.,68", 0, kNone},          // the number field starts after the first comma
        {"Name,\x01\x1F 12\x1F\x01", 0, 12}, // every byte up to 32 is trimmed
        {"Name,12\x7F", 0, kNone},
        {"Name,12\xC2\xA0", 0, kNone},               // a no-break space is not trimmed
        {"Name,\xEF\xBC\x91\xEF\xBC\x92", 0, kNone}, // full-width 1 and 2
        {"Z\xC3\xBCrich,12", 0, 12},
        {"Name,\t,\t5", 0, 5},   // a tab after a removed comma is skipped
        {"Name,,\v5", 0, kNone}, // a vertical tab after a comma is not
        {"Name,,\t,", 0, kNone}, // only a tab is left: nothing to convert
    };
    for (const auto& c : cases) verifyLine(c);
}

// One-byte cleaned texts are converted like longer ones; an empty one is not.
TEST(LineParse, OneByteNumberTexts)
{
    const LineCase cases[] = {
        {"Name,5", 0, 5},     {"Name,0", 0, 0},     {"Name,7,", 0, 7},    {"Name,,7", 0, 7},       {"Name, 9 ", 0, 9},
        {"Name,-", 0, kNone}, {"Name,+", 0, kNone}, {"Name,$", 0, kNone}, {"Name,x", 0, kNone},    {"Name,%", 0, kNone},
        {"Name,&", 0, kNone}, {"Name,a", 0, kNone}, {"Name,,", 0, kNone}, {"Name,\x01", 0, kNone},
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, SignsAndZeros)
{
    const LineCase cases[] = {
        {"Name,05", 0, 5},       {"Name,+5", 0, 5},        {"Name,-5", 0, -5},       {"Name,00", 0, 0},
        {"Name,-0", 0, 0},       {"Name,+0", 0, 0},        {"Name,-\t5", 0, kNone},  {"Name,- 5", 0, kNone},
        {"Name,--5", 0, kNone},  {"Name,+-5", 0, kNone},   {"Name,-+5", 0, kNone},   {"Name,5-", 0, kNone},
        {"Name,12a", 0, kNone},  {"Name,1e3", 0, kNone},   {"Name,1.5", 0, kNone},   {"Name,0b101", 0, kNone},
        {"Name,-999", 0, kNone}, {"Name,-0999", 0, kNone}, {"Name,-9,99", 0, kNone}, {"Name,999", 0, 999},
        {"Name,-998", 0, -998},
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, BasePrefixes)
{
    const LineCase cases[] = {
        {"Name,$3E7", 0, 999},    {"Name,-$3E7", 0, kNone}, {"Name,-&1747", 0, kNone}, {"Name,-%1111100111", 0, kNone},
        {"Name,0x1f", 0, 31},     {"Name,0X1F", 0, 31},     {"Name,x1F", 0, 31},       {"Name,X1f", 0, 31},
        {"Name,+0x1F", 0, 31},    {"Name,-0X1f", 0, -31},   {"Name,%101", 0, 5},       {"Name,&17", 0, 15},
        {"Name,-&7", 0, -7},      {"Name,-x1", 0, -1},      {"Name,$0", 0, 0},         {"Name,$00", 0, 0},
        {"Name,0x0", 0, 0},       {"Name,$000A", 0, 10},    {"Name,$", 0, kNone},      {"Name,0x", 0, kNone},
        {"Name,x", 0, kNone},     {"Name,%", 0, kNone},     {"Name,&", 0, kNone},      {"Name,$-10", 0, kNone},
        {"Name,00x10", 0, kNone}, {"Name,%2", 0, kNone},    {"Name,&8", 0, kNone},     {"Name,$g", 0, kNone},
        {"Name,+$", 0, kNone},    {"Name,$$1", 0, kNone},   {"Name,0xx1", 0, kNone},   {"Name,$0x1", 0, kNone},
        {"Name,x0x1", 0, kNone},  {"Name,$ 1", 0, kNone},   {"Name,&0", 0, 0},         {"Name,%0", 0, 0},
        {"Name, $1F", 0, 31},     {"Name,1F", 0, kNone},    {"Name,0F", 0, kNone},
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, Limits)
{
    const LineCase cases[] = {
        {"Name,2147483647", 0, 2147483647},
        {"Name,+2147483647", 0, 2147483647},
        {"Name,2147483648", 0, kNone},
        {"Name,+2147483648", 0, kNone},
        {"Name,-2147483648", 0, -2147483647 - 1},
        {"Name,-2147483649", 0, kNone},
        {"Name,-002147483648", 0, -2147483647 - 1},
        {"Name,99999999999999999999", 0, kNone},
        {"Name,$7FFFFFFF", 0, 2147483647},
        {"Name,$80000000", 0, -2147483647 - 1},
        {"Name,$FFFFFFFF", 0, -1},
        {"Name,$ffffffff", 0, -1},
        {"Name,$100000000", 0, kNone},
        {"Name,$0000000100000000", 0, kNone},
        {"Name,$00000000FFFFFFFF", 0, -1},
        {"Name,-$FFFFFFFF", 0, 1},
        {"Name,-$80000000", 0, -2147483647 - 1},
        {"Name,-0x7FFFFFFF", 0, -2147483647},
        {"Name,&" + repeat('7', 1) + "", 0, 7},
        {"Name,&3" + repeat('7', 10), 0, -1},
        {"Name,&4" + repeat('0', 10), 0, kNone},
        {"Name,%" + repeat('1', 32), 0, -1},
        {"Name,%" + repeat('1', 33), 0, kNone},
        {"Name,%1" + repeat('0', 31), 0, -2147483647 - 1},
        {"Name,4,294,967,295", 0, kNone},
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, LengthLimitOf255Bytes)
{
    const LineCase cases[] = {
        {"Name," + repeat('0', 254) + "7", 0, 7},
        {"Name," + repeat('0', 255) + "7", 0, kNone},
        {"Name," + repeat('0', 254) + ",7", 0, 7},
        {"Name," + repeat(',', 300) + repeat('0', 254) + "7", 0, 7},
        {"Name," + repeat(' ', 300) + "12" + repeat(' ', 300), 0, 12}, // trimmed before the limit
        {"Name,,,,,,," + repeat(' ', 253) + "12", 0, 12},              // blanks that reach the conversion count
        {"Name,,,,,,," + repeat(' ', 254) + "12", 0, kNone},
        {"Name," + repeat('0', 256), 0, kNone},
        {"Name," + repeat('0', 255), 0, 0},
    };
    for (const auto& c : cases) verifyLine(c);
}

TEST(LineParse, NulBytes)
{
    const LineCase cases[] = {
        {"Name,12\0"s, 0, 12},      // the NUL is trimmed
        {"Name,1\0002"s, 0, 1},     // the NUL ends the digits
        {"Name,-\0005"s, 0, kNone}, // no digit before it
        {"Name,$\0001"s, 0, kNone},
        {"Name,$0\0001"s, 0, 0}, // a skipped zero counts as a digit
        {"Name,00\0009"s, 0, 0},
        {"Name,12\0x"s, 0, 12},      // after the NUL nothing is looked at
        {"Name,\0\00012"s, 0, 12},   // trimmed at the start
        {"Name,,\00012"s, 0, kNone}, // behind a comma it is not trimmed, and not skipped
        {"Name,2147483647\0009"s, 0, 2147483647},
        {"Name,\0"s, 0, kNone},
        {"\0,5"s, 0, 5},
    };
    for (const auto& c : cases) verifyLine(c);
}

// The conversion alone, on texts that the line would not let through as such.
TEST(LineParse, ConvertNumberText)
{
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\t", std::nullopt},
        {"5", 5},
        {" \t -5", -5},
        {"\n5", std::nullopt},
        {"5 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-999", -999},
        {"0", 0},
        {"-0", 0},
        {"-$0", 0},
        {"0x", std::nullopt},
        {"0X10", 16},
        {" 0x10", 16},
        {"00", 0},
        {"$", std::nullopt},
        {std::string(255, '1'), std::nullopt},
        {std::string(256, '0'), std::nullopt},
        {std::string(255, '0'), 0},
        {"1\0"s, 1},
        {"\0"s, std::nullopt},
        {"0\0"s, 0},
        {"-\0"s, std::nullopt},
        {"x\0"s, std::nullopt},
        {"0x\0"s, std::nullopt},
        {"x0\0"s, 0},
        {"1\0zz"s, 1},
        {"\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(convertNumberText(c.text), c.value);
        EXPECT_EQ(ref::convertNumber(c.text), c.value) << "reference";
    }
}

} // namespace
} // namespace velmoor::test
