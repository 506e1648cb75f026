// The common record shape, decided a vector at a time, against the general
// extraction and the reference: the shapes it must take itself (so that a
// fast path that quietly gives up is caught too), the ones it must leave, and
// a sweep of names and numbers across the 16- and 32-byte edges of its loads.
#include "test_support.h"
#include "velmoor/reference/model.h"
#include "velmoor/reference/random_files.h"
#include "velmoor/tally/line_parse.h"
#include "velmoor/tally/record_shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace velmoor::test {
namespace {

// The record shape's answer for a line laid out as in the runs' buffers:
// readable bytes (here "x,9,999") before it, so that a mistake that looks
// before the line's start shows up as a wrong answer.
std::optional<std::int32_t> shapeOf(const std::string& line)
{
    const std::string buffer = std::string(48, ',') + "x,9,999" + line + std::string(32, '7');
    const char* begin = buffer.data() + 48 + 7;
    std::int32_t value = 0;
    if (!detail::commonRecordNumber(begin, begin + line.size(), value)) return std::nullopt;
    return value;
}

struct ShapeCase {
    std::string line;
    std::optional<std::int32_t> decided; // nullopt: left to the general path
};

TEST(RecordShape, DecidesTheCommonShapesAndLeavesTheRest)
{
    const ShapeCase cases[] = {
        {"Alabama,52,420", 52420},
        {"Alaska,665,384", 665384},
        {"Delaware,7,830,992", 7830992},
        {"Name,12345", 12345},
        {"Name,7", 7}, // one digit counts in this program
        {"Name,0", 0},
        {"Name,007", 7},
        {",12", 12}, // empty name
        {"N,999,999,999", 999999999},
        {"N,2,147,483,647", 2147483647}, // the top of the range
        {"Name,2147483647", 2147483647},
        {"Name,", kNoNumber},                    // nothing after the comma
        {"Name,,,", kNoNumber},                  // commas only
        {"Name", kNoNumber},                     // no comma at all
        {"a-very-long-name-of-the-record,1", 1}, // 32 bytes, the comma past the first 16
        // Left to the general path:
        {"N,2,147,483,648", std::nullopt}, // beyond the limit
        {"Name,12,34", std::nullopt},      // commas not every three digits
        {"Name,1,,234", std::nullopt},
        {"Name,1234,567", std::nullopt},
        {"Name, 12", std::nullopt}, // blanks are trimmed
        {"Name,12 ", std::nullopt},
        {"Name,-5", std::nullopt}, // signs
        {"Name,+5", std::nullopt},
        {"Name,$3E7", std::nullopt}, // base prefixes
        {"Name,0x1f", std::nullopt},
        {"Name,12a", std::nullopt},
        {"Name,1.5", std::nullopt},
        {"Name,12\xC2\xA0", std::nullopt},
        {"Name,12\x7F", std::nullopt},
        {std::string("Name,1\0"
                     "2",
                     8),
         std::nullopt},
        {"Jr.,x,68", std::nullopt}, // the number field starts at the first comma
        {"a-name-that-is-longer-than-32-bytes,12", std::nullopt},
        {"Name,0000000000000012", std::nullopt}, // a field of 16 bytes or more
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shapeOf(c.line), c.decided);
        EXPECT_EQ(iParseLineGeneral(c.line), ref::numberOf(c.line));
        if (c.decided) {
            EXPECT_EQ(*c.decided, ref::numberOf(c.line));
        }
        EXPECT_EQ(iParseLine(c.line), ref::numberOf(c.line));
    }
}

// Names of every length up to 40 with fields of every digit count, grouped and
// not: whatever the shape decides is what the general path and the reference
// say, and every well-grouped number of a line of at most 32 bytes is decided.
TEST(RecordShape, SweepAcrossTheEdgesOfItsLoads)
{
    const std::string digits = "9081726354019283";
    int failures = 0;
    for (std::size_t nameLength = 0; nameLength <= 40 && failures < 5; ++nameLength) {
        const std::string name(nameLength, 'n');
        for (std::size_t count = 1; count <= 14; ++count) {
            const std::string plain = digits.substr(0, count);
            std::string grouped;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0 && (count - i) % 3 == 0) grouped += ',';
                grouped += plain[i];
            }
            const std::string offGroup = count > 1 ? plain.substr(0, 1) + "," + plain.substr(1) : plain;
            for (const std::string& field : {plain, grouped, offGroup, "," + grouped, grouped + ","}) {
                const std::string line = name + "," + field;
                const std::int32_t want = ref::numberOf(line);
                const auto got = shapeOf(line);
                const bool mustDecide =
                    field == grouped && line.size() <= 32 && field.size() < 16 && want != kNoNumber && count <= 10;
                if ((got && *got != want) || (mustDecide && !got) || iParseLine(line) != want ||
                    iParseLineGeneral(line) != want) {
                    ++failures;
                    ADD_FAILURE() << "line \"" << line << "\": shape " << (got ? std::to_string(*got) : "undecided")
                                  << ", iParseLine " << iParseLine(line) << ", reference " << want;
                }
            }
        }
    }
}

// iParseLine gives the same with the fast paths on and off, on the awkward
// lines of the generator.
TEST(RecordShape, FastPathsOnAndOffAgree)
{
    ref::RandomFiles gen(0x5A5Au);
    for (int n = 0; n < 100000; ++n) {
        const std::string line = gen.line();
        std::int32_t on;
        {
            const FastPaths paths(true);
            on = iParseLine(line);
        }
        const FastPaths paths(false);
        ASSERT_EQ(on, iParseLine(line)) << hex(line);
    }
}

} // namespace
} // namespace velmoor::test
