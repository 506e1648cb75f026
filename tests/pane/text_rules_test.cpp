// Tests of the pane core's text rules: the grapheme cluster and word
// boundaries against every case of Unicode's own conformance files (read
// from the database the tables were made from), and the editing words'
// tailoring as a table of lines with their words and stops.
#include "velmoor/pane/text_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace velmoor::text_rules;

namespace {

// Names the cases of a table by their `name`, for CTest and for failures.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

template <typename Case>
void printCase(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string utf8Of(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// One line of a conformance file: the text, the starts of its characters
// and whether a boundary stands at each (the text's end included).
struct Case {
    int line = 0;
    std::string source;
    std::string text;
    std::vector<std::size_t> places;
    std::vector<bool> boundary;
};

std::vector<Case> readCases(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Case> cases;
    std::string line;
    const std::string breakMark = "\xC3\xB7", keepMark = "\xC3\x97"; // ÷ and ×
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string body = line.substr(0, line.find('#'));
        std::istringstream tokens(body);
        Case c;
        c.line = number;
        c.source = body;
        for (std::string token; tokens >> token;) {
            if (token == breakMark || token == keepMark) {
                c.places.push_back(c.text.size());
                c.boundary.push_back(token == breakMark);
            } else {
                c.text += utf8Of(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
            }
        }
        if (!c.places.empty()) cases.push_back(std::move(c));
    }
    return cases;
}

// The boundaries a walk forward finds, and a walk back.
template <typename Next>
std::vector<std::size_t> walkForward(std::string_view s, Next next)
{
    std::vector<std::size_t> out{0};
    for (std::size_t at = 0; at < s.size();) out.push_back(at = next(s, at));
    return out;
}

template <typename Previous>
std::vector<std::size_t> walkBack(std::string_view s, Previous previous)
{
    std::vector<std::size_t> out{s.size()};
    for (std::size_t at = s.size(); at > 0;) out.insert(out.begin(), at = previous(s, at));
    return out;
}

std::vector<std::size_t> expected(const Case& c)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < c.places.size(); ++i)
        if (c.boundary[i]) out.push_back(c.places[i]);
    return out;
}

template <typename IsBoundary, typename Next, typename Previous>
void checkFile(const std::string& path, IsBoundary isBoundary, Next next, Previous previous)
{
    const std::vector<Case> cases = readCases(path);
    ASSERT_FALSE(cases.empty()) << "no cases read from " << path;
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.places.size(); ++i)
            EXPECT_EQ(isBoundary(c.text, c.places[i]), c.boundary[i])
                << path << ":" << c.line << " at byte " << c.places[i] << ": " << c.source;
        EXPECT_EQ(walkForward(c.text, next), expected(c)) << path << ":" << c.line << ": " << c.source;
        EXPECT_EQ(walkBack(c.text, previous), expected(c)) << path << ":" << c.line << ": " << c.source;
    }
}

const std::string kTestDir = VELMOOR_UNICODE_TEST_DIR;

TEST(UnicodeConformance, GraphemeClustersBreakAsEveryCaseOfTheConformanceFile)
{
    checkFile(kTestDir + "/GraphemeBreakTest.txt", isGraphemeBoundary, nextGraphemeBoundary, previousGraphemeBoundary);
}

TEST(UnicodeConformance, WordsBreakAsEveryCaseOfTheConformanceFile)
{
    constexpr WordRules rules = WordRules::Standard;
    checkFile(
        kTestDir + "/WordBreakTest.txt",
        [](std::string_view s, std::size_t at) { return isWordBoundary(s, at, rules); },
        [](std::string_view s, std::size_t at) { return nextWordBoundary(s, at, rules); },
        [](std::string_view s, std::size_t at) { return previousWordBoundary(s, at, rules); });
}

// ---- the editing words ----

// A line written with its editing word boundaries marked "|" (the line's
// two ends are boundaries and carry no mark).
struct Segmented {
    std::string text;
    std::vector<std::size_t> boundaries;
};

Segmented parseMarked(std::string_view marked)
{
    Segmented s;
    s.boundaries.push_back(0);
    for (const char c : marked) {
        if (c == '|') s.boundaries.push_back(s.text.size());
        else s.text += c;
    }
    if (s.boundaries.back() != s.text.size()) s.boundaries.push_back(s.text.size());
    return s;
}

struct SegmentCase {
    const char* name;
    const char* marked;
};

void PrintTo(const SegmentCase& c, std::ostream* os)
{
    printCase(c, os);
}

class EditingWords : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(EditingWords, SegmentAsAPlainTextEditorsUsersExpect)
{
    const Segmented s = parseMarked(GetParam().marked);
    const auto next = [](std::string_view t, std::size_t at) { return nextWordBoundary(t, at, WordRules::Editing); };
    const auto previous = [](std::string_view t, std::size_t at) {
        return previousWordBoundary(t, at, WordRules::Editing);
    };
    EXPECT_EQ(walkForward(s.text, next), s.boundaries) << GetParam().name;
    EXPECT_EQ(walkBack(s.text, previous), s.boundaries) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditingWords,
    ::testing::Values(SegmentCase{"an apostrophe splits a word in three", "can|'|t| |stop"},
                      SegmentCase{"a full stop splits a number in three", "3|.|14"},
                      SegmentCase{"a comma and a full stop split a number", "1|,|000|.|5"},
                      SegmentCase{"a colon splits letters", "a|:|b"},
                      SegmentCase{"a run of punctuation is one word", "a|..|b| |(|x|);"},
                      SegmentCase{"symbols join punctuation", "x|+=-|y"},
                      SegmentCase{"an underscore joins", "foo_bar| |baz"},
                      SegmentCase{"letters and digits join", "line| |01| |of"},
                      SegmentCase{"Han, Hiragana and Katakana are one word",
                                  "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB\xE3\x83\x8A|abc| "
                                  "|\xE6\xBC\xA2"},
                      SegmentCase{"ideographic punctuation stands apart", "\xE6\xBC\xA2|\xE3\x80\x82|\xE5\xAD\x97"},
                      SegmentCase{"the prolonged sound mark joins kana", "\xE3\x81\x8B\xE3\x83\xBC\xE3\x82\xAB"},
                      SegmentCase{"a combining mark stays with its letter", "e\xCC\x81t\xC3\xA9| |ok"},
                      SegmentCase{"blanks are one segment, a tab another", "x|\t| |y"},
                      SegmentCase{"two emoji are two words", "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80| |a"},
                      SegmentCase{"an emoji ZWJ sequence is one", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB|!"},
                      SegmentCase{"Hebrew words with a geresh split", "\xD7\xA9|'|\xD7\x9C"},
                      SegmentCase{"a quotation mark splits", "\"|hi|\""},
                      SegmentCase{"a byte order mark belongs to the first word", "\xEF\xBB\xBF"
                                                                                 "Alpha|,|1"},
                      SegmentCase{"a direction mark before a blank stands alone", "\xE2\x80\x8F| |x"}),
    CaseName{});

// ---- stops and double clicks ----

struct StopCase {
    const char* name;
    const char* line;
    std::vector<std::size_t> forward; // Ctrl+Right from the start, to the end
    std::vector<std::size_t> back;    // Ctrl+Left from the end, to the start
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    printCase(c, os);
}

class WordStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(WordStops, CtrlRightAndCtrlLeftStopAsThePlainTextEditorDoes)
{
    const StopCase& c = GetParam();
    const std::string_view s = c.line;
    std::vector<std::size_t> forward, back;
    for (std::size_t at = 0; at < s.size();) forward.push_back(at = nextWordStop(s, at));
    for (std::size_t at = s.size(); at > 0;) back.push_back(at = previousWordStop(s, at));
    EXPECT_EQ(forward, c.forward) << c.name;
    EXPECT_EQ(back, c.back) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordStops,
    ::testing::Values(StopCase{"an apostrophe", "can't stop", {3, 4, 6, 10}, {6, 4, 3, 0}},
                      StopCase{"digits with a full stop", "3.14 x", {1, 2, 5, 6}, {5, 2, 1, 0}},
                      StopCase{"a run of full stops", "a..b c", {1, 3, 5, 6}, {5, 3, 1, 0}},
                      StopCase{"several blanks", "ab   cd", {5, 7}, {5, 0}},
                      StopCase{"brackets", "(hi) [x]", {1, 3, 5, 6, 7, 8}, {7, 6, 5, 3, 1, 0}},
                      StopCase{"a tab and a blank", "x\t y", {3, 4}, {3, 0}},
                      StopCase{"a number with separators", "1,000.5", {1, 2, 5, 6, 7}, {6, 5, 2, 1, 0}},
                      StopCase{
                          "ideographs then letters", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B abc", {10, 13}, {10, 0}},
                      StopCase{"blanks at the start", "  ab", {2, 4}, {2, 0}}),
    CaseName{});

struct WordAtCase {
    const char* name;
    const char* line;
    std::size_t at;
    Span word;       // the double click's word in Qt's plain-text editor
    Span withBlanks; // the Windows edit box's
};

void PrintTo(const WordAtCase& c, std::ostream* os)
{
    printCase(c, os);
}

class DoubleClick : public ::testing::TestWithParam<WordAtCase> {};

TEST_P(DoubleClick, TakesTheWordAtThePlace)
{
    const WordAtCase& c = GetParam();
    EXPECT_EQ(wordAt(c.line, c.at), c.word) << c.name;
    EXPECT_EQ(wordWithBlanksAt(c.line, c.at), c.withBlanks) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoubleClick,
    ::testing::Values(
        WordAtCase{"digits between words", "line 01 of", 6, {5, 7}, {5, 8}},
        WordAtCase{"at the start of the digits", "line 01 of", 5, {5, 7}, {5, 8}},
        WordAtCase{"just after a word, before blanks", "ab   cd", 2, {0, 2}, {2, 5}},
        WordAtCase{"within blanks", "ab   cd", 3, {0, 2}, {2, 5}},
        WordAtCase{"at the line's end after a word", "ab cd", 5, {3, 5}, {3, 5}},
        WordAtCase{"at the line's end after punctuation", "(hi) [x]", 8, {8, 8}, {7, 8}},
        WordAtCase{"before a full stop", "1,000.5", 5, {5, 6}, {5, 6}},
        WordAtCase{"within digits", "1,000.5", 3, {2, 5}, {2, 5}},
        WordAtCase{"within a run of full stops", "a..b c", 2, {1, 3}, {1, 3}},
        WordAtCase{"an apostrophe", "can't", 3, {3, 4}, {3, 4}},
        WordAtCase{"a run of ideographs", "x \xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\xAB y", 5, {2, 14}, {2, 15}},
        WordAtCase{"an empty line", "", 0, {0, 0}, {0, 0}},
        WordAtCase{"blanks at the start", "  ab", 0, {0, 0}, {0, 2}}),
    CaseName{});

// ---- caret stops ----

struct ClusterCase {
    const char* name;
    const char* line;
    std::vector<std::size_t> stops; // every caret stop after the start
};

void PrintTo(const ClusterCase& c, std::ostream* os)
{
    printCase(c, os);
}

class CaretStops : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(CaretStops, StepWholeClustersBothWays)
{
    const ClusterCase& c = GetParam();
    const std::string_view s = c.line;
    std::vector<std::size_t> forward, back;
    for (std::size_t at = 0; at < s.size();) forward.push_back(at = nextGraphemeBoundary(s, at));
    for (std::size_t at = s.size(); at > 0;) back.insert(back.begin(), at = previousGraphemeBoundary(s, at));
    back.erase(back.begin());
    back.push_back(s.size());
    EXPECT_EQ(forward, c.stops) << c.name;
    EXPECT_EQ(back, c.stops) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, CaretStops,
                         ::testing::Values(ClusterCase{"an emoji is one stop",
                                                       "a\xF0\x9F\x98\x80"
                                                       "b",
                                                       {1, 5, 6}},
                                           ClusterCase{"a letter with a combining mark", "e\xCC\x81x", {3, 4}},
                                           ClusterCase{
                                               "a flag of two indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x", {8, 9}},
                                           ClusterCase{"CR LF is one", "\r\nx", {2, 3}},
                                           ClusterCase{"a stray byte is a character of its own",
                                                       "a\x80"
                                                       "b",
                                                       {1, 2, 3}},
                                           ClusterCase{"a cut sequence at the end", "a\xE2\x82", {1, 2, 3}}),
                         CaseName{});

TEST(CaretStops, APlaceInsideACharacterIsNoBoundary)
{
    const std::string s = "a\xC3\xA9";
    EXPECT_FALSE(isGraphemeBoundary(s, 2));
    EXPECT_EQ(nextGraphemeBoundary(s, 2), 3u);
    EXPECT_EQ(previousGraphemeBoundary(s, 2), 1u);
}

TEST(CaretStops, AFlagDeepInALongRunOfIndicatorsPairsFromTheRunsStart)
{
    // Flags pair up from the run's start, however far back it is.
    std::string s = "x";
    for (int i = 0; i < 20001; ++i) s += "\xF0\x9F\x87\xAB";
    const std::size_t middle = 1 + 4 * 10000;
    EXPECT_TRUE(isGraphemeBoundary(s, middle + 4 * 1 - 4)); // after 10000 indicators: an even count
    EXPECT_FALSE(isGraphemeBoundary(s, middle + 4));        // after 10001
    EXPECT_EQ(nextGraphemeBoundary(s, middle), middle + 8);
    EXPECT_EQ(previousGraphemeBoundary(s, middle + 4), middle);
}

} // namespace

namespace {

// Any bytes at all, well-formed or not: every walk moves the right way,
// stays within the line, lands on a boundary, and forward and back find the
// same boundaries; the words hold their place.
TEST(TextRulesOnAnyBytes, WalksMoveOnwardAndAgreeBothWays)
{
    std::mt19937 random(20261218);
    const std::string pieces[] = {"a",
                                  "1",
                                  " ",
                                  "\t",
                                  ".",
                                  "'",
                                  "\xC3\xA9",
                                  "\xCC\x81",
                                  "\xE2\x80\x8D",
                                  "\xF0\x9F\x98\x80",
                                  "\xF0\x9F\x87\xAB",
                                  "\xE6\xBC\xA2",
                                  "\xD7\xA9",
                                  "\x80",
                                  "\xE2\x82",
                                  "\xF4\x90\x80\x80",
                                  "\xEF\xBB\xBF",
                                  "\r",
                                  "\n"};
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) s += pieces[random() % std::size(pieces)];
        for (const auto rules : {WordRules::Standard, WordRules::Editing}) {
            const auto next = [rules](std::string_view t, std::size_t at) { return nextWordBoundary(t, at, rules); };
            const auto previous = [rules](std::string_view t, std::size_t at) {
                return previousWordBoundary(t, at, rules);
            };
            EXPECT_EQ(walkForward(s, next), walkBack(s, previous)) << testing::PrintToString(s);
        }
        EXPECT_EQ(walkForward(s, nextGraphemeBoundary), walkBack(s, previousGraphemeBoundary))
            << testing::PrintToString(s);
        for (std::size_t at = 0; at <= s.size(); ++at) {
            if (at < s.size()) {
                EXPECT_GT(nextGraphemeBoundary(s, at), at);
                EXPECT_GT(nextWordStop(s, at), at);
                EXPECT_TRUE(isGraphemeBoundary(s, nextGraphemeBoundary(s, at)));
            }
            if (at > 0) {
                EXPECT_LT(previousGraphemeBoundary(s, at), at);
                EXPECT_LT(previousWordStop(s, at), at);
            }
            for (const Span w : {wordAt(s, at), wordWithBlanksAt(s, at)}) {
                EXPECT_LE(w.from, w.to);
                EXPECT_LE(w.to, s.size());
            }
            EXPECT_LE(nextWordStop(s, at), s.size());
        }
    }
}

} // namespace
