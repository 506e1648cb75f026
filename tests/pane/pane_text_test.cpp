// Tests of the text pane's text store, with no toolkit: appending lines,
// building from the line model's decoder, edits and their places, and a long
// run of random edits checked against a plain string edited by the same rules;
// each also with tiny blocks, so that pieces, edits and UTF-16 counts meet the
// blocks' edges within a few lines.
#include "velmoor/tally/line_decoder.h"
#include "velmoor/pane/pane_text.h"
#include "velmoor/pane/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace velmoor;
using Pos = PaneText::Pos;

namespace velmoor {
// Places print as {piece,byte} in failure messages.
void PrintTo(const PaneText::Pos& p, std::ostream* os)
{
    *os << '{' << p.piece << ',' << p.byte << '}';
}
} // namespace velmoor

namespace {

using namespace std::string_literals;

// ---- the reference --------------------------------------------------------
// The whole text as one string with CR LF breaks, edited with plain string
// operations; its pieces are that string cut at every CR LF.

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence starting at s[i], or 0, by the
// table of well-formed byte sequences: the ranges each byte may take.
std::size_t wellFormedAt(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    const unsigned char c = b(0);
    auto in = [](unsigned char x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
    if (c <= 0x7F) return 1;
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(b(1), 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return left >= 3 && in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF))
        return left >= 3 && in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return left >= 3 && in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return left >= 4 && in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (in(c, 0xF1, 0xF3))
        return left >= 4 && in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return left >= 4 && in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Inserted text as the text will hold it: every break (CR LF, lone CR, lone
// LF) as CR LF, without NUL characters and without bytes that are not UTF-8.
std::string normalised(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        if (in[i] == '\r' || in[i] == '\n') {
            out += "\r\n";
            i += in.compare(i, 2, "\r\n") == 0 ? 2 : 1;
            continue;
        }
        const std::size_t n = wellFormedAt(in, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (in[i] != '\0') out.append(in.substr(i, n));
        i += n;
    }
    return out;
}

class Reference {
public:
    explicit Reference(std::string whole = {}) : whole_(std::move(whole)) {}

    const std::string& whole() const { return whole_; }

    std::vector<std::string> pieces() const
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = whole_.find("\r\n", start);
            if (at == std::string::npos) break;
            out.push_back(whole_.substr(start, at - start));
            start = at + 2;
        }
        out.push_back(whole_.substr(start));
        return out;
    }
    std::int64_t lineCount() const
    {
        const auto p = pieces();
        return static_cast<std::int64_t>(p.size()) - (p.back().empty() ? 1 : 0);
    }

    Pos clamp(Pos at) const
    {
        const auto p = pieces();
        const auto last = static_cast<std::int64_t>(p.size()) - 1;
        // Places are ordered by piece, then byte: before the first piece
        // nothing is valid but the start; past the last one, the end is the
        // nearest valid place before.
        if (at.piece < 0) return {0, 0};
        if (at.piece > last) return {last, p.back().size()};
        const std::string& s = p[static_cast<std::size_t>(at.piece)];
        if (at.byte > s.size()) at.byte = s.size();
        while (at.byte > 0 && at.byte < s.size() && isContinuation(static_cast<unsigned char>(s[at.byte]))) --at.byte;
        return at;
    }
    std::size_t offsetOf(Pos at) const
    {
        at = clamp(at);
        const auto p = pieces();
        std::size_t offset = 0;
        for (std::int64_t i = 0; i < at.piece; ++i) offset += p[static_cast<std::size_t>(i)].size() + 2;
        return offset + at.byte;
    }
    Pos posAt(std::size_t offset) const
    {
        const auto p = pieces();
        std::int64_t piece = 0;
        for (const std::string& s : p) {
            if (offset <= s.size()) return {piece, offset};
            offset -= s.size() + 2;
            ++piece;
        }
        ADD_FAILURE() << "offset past the text";
        return {};
    }

    Pos insert(Pos at, std::string_view utf8)
    {
        const std::size_t offset = offsetOf(at);
        const std::string added = normalised(utf8);
        whole_.insert(offset, added);
        return posAt(offset + added.size());
    }
    void erase(Pos from, Pos to)
    {
        std::size_t a = offsetOf(from), b = offsetOf(to);
        if (b < a) std::swap(a, b);
        whole_.erase(a, b - a);
    }
    std::string text(Pos from, Pos to) const
    {
        std::size_t a = offsetOf(from), b = offsetOf(to);
        if (b < a) std::swap(a, b);
        return whole_.substr(a, b - a);
    }
    void appendLine(std::string_view line)
    {
        if (!whole_.empty() && !whole_.ends_with("\r\n")) whole_ += "\r\n";
        whole_.append(line);
        whole_ += "\r\n";
    }

private:
    std::string whole_;
};

// Everything the store tells of its text, against the reference.
void expectSame(const PaneText& t, const Reference& ref, const std::string& context = {})
{
    SCOPED_TRACE(context);
    const auto pieces = ref.pieces();
    ASSERT_EQ(t.text(), ref.whole());
    ASSERT_EQ(t.pieceCount(), static_cast<std::int64_t>(pieces.size()));
    for (std::size_t i = 0; i < pieces.size(); ++i) ASSERT_EQ(t.piece(static_cast<std::int64_t>(i)), pieces[i]) << i;
    EXPECT_EQ(t.lineCount(), ref.lineCount());
    EXPECT_EQ(t.textBytes(), ref.whole().size());
    std::size_t pieceBytes = 0;
    for (const std::string& p : pieces) pieceBytes += p.size();
    EXPECT_EQ(t.pieceBytes(), pieceBytes);
    EXPECT_EQ(t.empty(), ref.whole().empty());
    EXPECT_EQ(t.end(), (Pos{static_cast<std::int64_t>(pieces.size()) - 1, pieces.back().size()}));
}

// A store given the text (CR LF breaks only) by one insert.
void fill(PaneText& t, std::string_view whole)
{
    t.insert({0, 0}, whole);
}

// A text with CR LF breaks, each break as the given one instead.
std::string withBreaks(std::string_view crlf, std::string_view lineBreak)
{
    std::string out;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf.compare(i, 2, "\r\n") == 0) {
            out += lineBreak;
            ++i;
        } else {
            out += crlf[i];
        }
    }
    return out;
}

// Lines of a stem and their number, each with CR LF.
std::string manyLines(int n, const std::string& stem)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += stem + std::to_string(i) + "\r\n";
    return s;
}

std::string describe(Pos p)
{
    std::ostringstream out;
    out << '{' << p.piece << ',' << p.byte << '}';
    return out.str();
}

// Block bounds to run the cases with: the store's own, and tiny ones that put
// the edges of blocks every piece or every few bytes.
struct NamedBounds {
    const char* name;
    PaneText::BlockBounds bounds;
};
const NamedBounds kBounds[] = {
    {"default", PaneText::BlockBounds{}},
    {"onePieceABlock", {1, 1}},
    {"fourBytesOrTwoPieces", {4, 2}},
    {"sixteenBytesOrThreePieces", {16, 3}},
};

// The line model's lines of a text, as its decoder hands them out.
struct CollectLines final : LineSink {
    std::vector<std::string> lines{""};
    void lineBytes(const char* data, std::size_t size) override { lines.back().append(data, size); }
    void lineEnd() override { lines.emplace_back(); }
    std::vector<std::string> complete() const { return {lines.begin(), lines.end() - 1}; }
};

// ---- the empty text and counts -----------------------------------------------

TEST(PaneTextShape, TheEmptyTextIsOneEmptyPiece)
{
    const PaneText t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.pieceCount(), 1);
    EXPECT_EQ(t.lineCount(), 0);
    EXPECT_EQ(t.piece(0), "");
    EXPECT_EQ(t.textBytes(), 0u);
    EXPECT_EQ(t.pieceBytes(), 0u);
    EXPECT_EQ(t.end(), (Pos{0, 0}));
    EXPECT_EQ(t.text(), "");
}

struct CountCase {
    const char* name;
    std::string whole;
    std::int64_t pieces;
    std::int64_t lines;
};

class PaneTextCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(PaneTextCounts, LinesArePiecesLessAnEmptyLastOne)
{
    const CountCase& c = GetParam();
    PaneText t;
    fill(t, c.whole);
    EXPECT_EQ(t.text(), c.whole);
    EXPECT_EQ(t.pieceCount(), c.pieces);
    EXPECT_EQ(t.lineCount(), c.lines);
    EXPECT_EQ(t.empty(), c.whole.empty());
    expectSame(t, Reference(c.whole));
}

INSTANTIATE_TEST_SUITE_P(Texts, PaneTextCounts,
                         ::testing::Values(CountCase{"empty", "", 1, 0}, CountCase{"oneLineNoBreak", "a", 1, 1},
                                           CountCase{"oneLine", "a\r\n", 2, 1}, CountCase{"oneEmptyLine", "\r\n", 2, 1},
                                           CountCase{"twoEmptyLines", "\r\n\r\n", 3, 2},
                                           CountCase{"lineThenEmptyLine", "a\r\n\r\n", 3, 2},
                                           CountCase{"twoLinesLastOpen", "a\r\nb", 2, 2},
                                           CountCase{"multiByte", "\xC3\xA9\r\n\xF0\x9F\x98\x80", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- appending -----------------------------------------------------------------

struct AppendCase {
    const char* name;
    std::string before;
    std::vector<std::string> appended;
    std::string after;
};

class PaneTextAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(PaneTextAppend, TheLineBecomesTheLastLineFollowedByABreak)
{
    const AppendCase& c = GetParam();
    for (const NamedBounds& b : kBounds) {
        SCOPED_TRACE(b.name);
        PaneText t(b.bounds);
        fill(t, c.before);
        Reference ref(c.before);
        for (const std::string& line : c.appended) {
            t.appendLine(line);
            ref.appendLine(line);
        }
        EXPECT_EQ(t.text(), c.after);
        expectSame(t, ref);
        EXPECT_EQ(t.piece(t.lineCount() - 1), c.appended.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneTextAppend,
                         ::testing::Values(AppendCase{"toEmptyText", "", {"one"}, "one\r\n"},
                                           AppendCase{"emptyLineToEmptyText", "", {""}, "\r\n"},
                                           AppendCase{"afterABreak", "one\r\n", {"two"}, "one\r\ntwo\r\n"},
                                           AppendCase{
                                               "afterAnOpenLine", "one\r\nthree", {"four"}, "one\r\nthree\r\nfour\r\n"},
                                           AppendCase{"afterAnEmptyLine", "\r\n", {"x"}, "\r\nx\r\n"},
                                           AppendCase{"several", "", {"a", "", "\xC3\xA9"}, "a\r\n\r\n\xC3\xA9\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaneTextAppendAfterEdit, KeepsTheEditedLines)
{
    PaneText t;
    t.appendLine("first");
    const Pos at = t.insert(t.end(), "typed\r\nmore"); // the user's open last line
    EXPECT_EQ(at, (Pos{2, 4}));
    t.appendLine("last");
    EXPECT_EQ(t.text(), "first\r\ntyped\r\nmore\r\nlast\r\n");
    EXPECT_EQ(t.lineCount(), 4);
}

// ---- building from the decoder ----------------------------------------------------

struct BuildCase {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
};

class PaneTextBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PaneTextBuild, TheTextIsTheDecodedLinesEachFollowedByABreak)
{
    const BuildCase& c = GetParam();
    std::string whole;
    for (const std::string& line : c.lines) whole += line + "\r\n";
    for (const NamedBounds& b : kBounds) {
        SCOPED_TRACE(b.name);
        PaneText t(b.bounds);
        fill(t, "old text\r\nto be replaced");
        t.build();
        LineDecoder::decodeAll(c.file, t);
        t.finishBuild();

        EXPECT_EQ(t.text(), whole);
        EXPECT_EQ(t.lineCount(), static_cast<std::int64_t>(c.lines.size()));
        EXPECT_EQ(t.pieceCount(), static_cast<std::int64_t>(c.lines.size()) + 1);
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(t.piece(static_cast<std::int64_t>(i)), c.lines[i]) << i;
        EXPECT_EQ(t.piece(t.pieceCount() - 1), "");
        expectSame(t, Reference(whole));
    }

    // The same lines as the decoder hands to any other sink.
    CollectLines collected;
    LineDecoder::decodeAll(c.file, collected);
    EXPECT_EQ(collected.complete(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Files, PaneTextBuild,
                         ::testing::Values(BuildCase{"empty", "", {}},
                                           BuildCase{"oneLineWithoutBreak", "Alpha,420", {"Alpha,420"}},
                                           BuildCase{"mixedBreaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                                           BuildCase{"blankLines", "a\n\n\r\n", {"a", "", ""}},
                                           BuildCase{"lfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                                           BuildCase{"zeroEndsTheText", "ab\ncd\0ef\ngh"s, {"ab", "cd"}},
                                           BuildCase{"notUtf8BecomesQuestionMark",
                                                     "Montr\xE9"
                                                     "al\n",
                                                     {"Montr?al"}},
                                           BuildCase{"multiByte",
                                                     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n",
                                                     {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaneTextBuildFromChunks, DecodingInChunksGivesTheSameText)
{
    const std::string file = "one\r\ntw\xC3\xA9\r\n\nthree";
    PaneText whole;
    whole.build();
    LineDecoder::decodeAll(file, whole);
    whole.finishBuild();
    for (std::size_t chunk = 1; chunk <= 4; ++chunk) {
        PaneText t(PaneText::BlockBounds{2, 2});
        t.build();
        LineDecoder decoder(t);
        std::string pending;
        for (std::size_t at = 0; at < file.size(); at += chunk) {
            pending += file.substr(at, chunk);
            const bool last = at + chunk >= file.size();
            pending.erase(0, decoder.decode(pending.data(), pending.size(), last));
        }
        t.finishBuild();
        EXPECT_EQ(t.text(), whole.text()) << chunk;
        EXPECT_EQ(t.lineCount(), 4) << chunk;
    }
}

// ---- inserting -------------------------------------------------------------------

struct InsertCase {
    const char* name;
    std::string before;
    Pos at;
    std::string inserted;
    std::string after;
    Pos returned;
};

class PaneTextInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(PaneTextInsert, CutsAtBreaksDropsWhatIsNoTextAndReturnsThePlaceAfter)
{
    const InsertCase& c = GetParam();
    for (const NamedBounds& b : kBounds) {
        SCOPED_TRACE(b.name);
        PaneText t(b.bounds);
        fill(t, c.before);
        Reference ref(c.before);
        const Pos got = t.insert(c.at, c.inserted);
        const Pos expected = ref.insert(c.at, c.inserted);
        EXPECT_EQ(t.text(), c.after);
        EXPECT_EQ(got, c.returned) << describe(got);
        EXPECT_EQ(expected, c.returned) << "the reference disagrees with the case";
        expectSame(t, ref);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneTextInsert,
    ::testing::Values(InsertCase{"plainIntoEmpty", "", {0, 0}, "abc", "abc", {0, 3}},
                      InsertCase{"inTheMiddleOfAPiece", "abcd", {0, 2}, "XY", "abXYcd", {0, 4}},
                      InsertCase{"crLf", "abcd", {0, 2}, "1\r\n2", "ab1\r\n2cd", {1, 1}},
                      InsertCase{"loneCr", "abcd", {0, 2}, "1\r2", "ab1\r\n2cd", {1, 1}},
                      InsertCase{"loneLf", "abcd", {0, 2}, "1\n2", "ab1\r\n2cd", {1, 1}},
                      InsertCase{"lfCrIsTwoBreaks", "abcd", {0, 2}, "1\n\r2", "ab1\r\n\r\n2cd", {2, 1}},
                      InsertCase{"crCrLf", "", {0, 0}, "\r\r\n", "\r\n\r\n", {2, 0}},
                      InsertCase{"breakAlone", "abcd", {0, 2}, "\r\n", "ab\r\ncd", {1, 0}},
                      InsertCase{"breakAtTheEnd", "ab", {0, 2}, "\n", "ab\r\n", {1, 0}},
                      InsertCase{"breakAtTheStart", "ab", {0, 0}, "\r", "\r\nab", {1, 0}},
                      InsertCase{"multiLineInTheMiddle",
                                 "one\r\nabcd\r\nthree",
                                 {1, 2},
                                 "x\ny\r\nz",
                                 "one\r\nabx\r\ny\r\nzcd\r\nthree",
                                 {3, 1}},
                      InsertCase{"nulDropped", "ab", {0, 1}, "x\0y"s, "axyb", {0, 3}},
                      InsertCase{"onlyNul", "ab", {0, 1}, "\0\0"s, "ab", {0, 1}},
                      InsertCase{"nulBeforeABreak", "", {0, 0}, "cd\0\r\nef"s, "cd\r\nef", {1, 2}},
                      InsertCase{"latin1ByteDropped",
                                 "",
                                 {0, 0},
                                 "Montr\xE9"
                                 "al",
                                 "Montral",
                                 {0, 7}},
                      InsertCase{"strayContinuationDropped",
                                 "",
                                 {0, 0},
                                 "a\x80\xBF"
                                 "b",
                                 "ab",
                                 {0, 2}},
                      InsertCase{"truncatedSequenceDropped",
                                 "",
                                 {0, 0},
                                 "a\xE2\x82"
                                 "b",
                                 "ab",
                                 {0, 2}},
                      InsertCase{"truncatedAtTheEnd", "z", {0, 1}, "a\xF0\x9F\x98", "za", {0, 2}},
                      InsertCase{"overlongDropped",
                                 "",
                                 {0, 0},
                                 "a\xC0\x80\xC1\xBF\xE0\x80\xAF"
                                 "b",
                                 "ab",
                                 {0, 2}},
                      InsertCase{"surrogateDropped",
                                 "",
                                 {0, 0},
                                 "a\xED\xA0\x80"
                                 "b",
                                 "ab",
                                 {0, 2}},
                      InsertCase{"pastUnicodeDropped",
                                 "",
                                 {0, 0},
                                 "a\xF4\x90\x80\x80\xF5\x80\x80\x80\xFF"
                                 "b",
                                 "ab",
                                 {0, 2}},
                      InsertCase{"wellFormedKept",
                                 "",
                                 {0, 0},
                                 "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                                 "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                                 {0, 16}},
                      InsertCase{"badLeadBeforeBreak", "", {0, 0}, "a\xC3\nb", "a\r\nb", {1, 1}},
                      InsertCase{"nothing", "ab", {0, 1}, "", "ab", {0, 1}},
                      InsertCase{
                          "insideACharacterGoesToItsStart", "\xE2\x82\xAC", {0, 2}, "x", "x\xE2\x82\xAC", {0, 1}},
                      InsertCase{"pastThePieceEnd", "ab\r\ncd", {0, 99}, "x", "abx\r\ncd", {0, 3}},
                      InsertCase{"pastTheLastPiece", "ab\r\ncd", {7, 0}, "x", "ab\r\ncdx", {1, 3}},
                      InsertCase{"beforeTheFirstPiece", "ab\r\ncd", {-3, 1}, "x", "xab\r\ncd", {0, 1}},
                      InsertCase{"intoTheEmptyLastPiece", "ab\r\n", {1, 0}, "c\r\n", "ab\r\nc\r\n", {2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- erasing ------------------------------------------------------------------------

struct EraseCase {
    const char* name;
    std::string before;
    Pos from, to;
    std::string after;
};

class PaneTextErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(PaneTextErase, RemovesTheTextBetweenBothPlacesEitherWayRound)
{
    const EraseCase& c = GetParam();
    for (const NamedBounds& b : kBounds)
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(b.name);
            SCOPED_TRACE(reversed ? "reversed" : "in order");
            PaneText t(b.bounds);
            fill(t, c.before);
            Reference ref(c.before);
            const Pos a = reversed ? c.to : c.from, b = reversed ? c.from : c.to;
            t.erase(a, b);
            ref.erase(a, b);
            EXPECT_EQ(t.text(), c.after);
            EXPECT_EQ(ref.whole(), c.after) << "the reference disagrees with the case";
            expectSame(t, ref);
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneTextErase,
                         ::testing::Values(EraseCase{"withinAPiece", "abcd", {0, 1}, {0, 3}, "ad"},
                                           EraseCase{"nothing", "abcd", {0, 2}, {0, 2}, "abcd"},
                                           EraseCase{"theBreakJoinsTwoLines", "ab\r\ncd", {0, 2}, {1, 0}, "abcd"},
                                           EraseCase{"acrossPieces", "abc\r\ndef\r\nghi", {0, 2}, {2, 1}, "abhi"},
                                           EraseCase{"wholePieces", "a\r\nb\r\nc\r\n", {1, 0}, {3, 0}, "a\r\n"},
                                           EraseCase{"theLastBreak", "a\r\n", {0, 1}, {1, 0}, "a"},
                                           EraseCase{"everything", "abc\r\ndef\r\n", {0, 0}, {2, 0}, ""},
                                           EraseCase{"clampedEnds", "abc\r\ndef", {-1, 0}, {9, 9}, ""},
                                           EraseCase{"endInsideACharacter",
                                                     "a\xE2\x82\xAC"
                                                     "b",
                                                     {0, 0},
                                                     {0, 3},
                                                     "\xE2\x82\xAC"
                                                     "b"},
                                           EraseCase{"startInsideACharacter",
                                                     "a\xE2\x82\xAC"
                                                     "b",
                                                     {0, 2},
                                                     {0, 5},
                                                     "a"},
                                           EraseCase{"bothInsideOneCharacter",
                                                     "a\xF0\x9F\x98\x80"
                                                     "b",
                                                     {0, 2},
                                                     {0, 4},
                                                     "a\xF0\x9F\x98\x80"
                                                     "b"},
                                           EraseCase{"pastAPieceEnd", "ab\r\ncd", {0, 50}, {1, 1}, "abd"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- places: clamp, offsets, text between ----------------------------------------------

struct ClampCase {
    const char* name;
    Pos at;
    Pos clamped;
    std::uint64_t offset;
};

class PaneTextPlaces : public ::testing::TestWithParam<ClampCase> {
protected:
    // Pieces: "a€b" (5 bytes), "" , "😀" (4 bytes), and the empty last piece.
    const std::string whole = "a\xE2\x82\xAC"
                              "b\r\n\r\n\xF0\x9F\x98\x80\r\n";
};

TEST_P(PaneTextPlaces, ClampMovesToTheNearestValidPlaceAtOrBefore)
{
    const ClampCase& c = GetParam();
    PaneText t;
    fill(t, whole);
    const Reference ref(whole);
    EXPECT_EQ(t.clamp(c.at), c.clamped) << describe(t.clamp(c.at));
    EXPECT_EQ(ref.clamp(c.at), c.clamped) << "the reference disagrees with the case";
    EXPECT_EQ(t.offsetOf(c.at), c.offset);
    EXPECT_EQ(t.offsetOf(c.at), ref.offsetOf(c.at));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneTextPlaces,
    ::testing::Values(ClampCase{"start", {0, 0}, {0, 0}, 0}, ClampCase{"onALead", {0, 1}, {0, 1}, 1},
                      ClampCase{"secondByteOfThree", {0, 2}, {0, 1}, 1},
                      ClampCase{"thirdByteOfThree", {0, 3}, {0, 1}, 1},
                      ClampCase{"afterTheCharacter", {0, 4}, {0, 4}, 4}, ClampCase{"pieceEnd", {0, 5}, {0, 5}, 5},
                      ClampCase{"pastThePieceEnd", {0, 6}, {0, 5}, 5}, ClampCase{"emptyPiece", {1, 3}, {1, 0}, 7},
                      ClampCase{"insideFourBytes", {2, 3}, {2, 0}, 9}, ClampCase{"afterFourBytes", {2, 4}, {2, 4}, 13},
                      ClampCase{"lastEmptyPiece", {3, 0}, {3, 0}, 15},
                      ClampCase{"pastTheLastPiece", {4, 2}, {3, 0}, 15},
                      ClampCase{"beforeTheFirstPiece", {-1, 2}, {0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One step before or after a place passes exactly one character or one line
// break of the whole text, and the text's ends stay.
TEST(PaneTextSteps, BeforeAndAfterPassOneCharacterOrOneBreak)
{
    // Pieces: "a€b", "", "😀", and the empty last piece.
    const std::string whole = "a\xE2\x82\xAC"
                              "b\r\n\r\n\xF0\x9F\x98\x80\r\n";
    PaneText t;
    fill(t, whole);
    // The offsets at which the characters and breaks of the whole text start.
    const std::vector<std::uint64_t> starts = {0, 1, 4, 5, 7, 9, 13, 15};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The place of each start, found through the offsets.
        PaneText::Pos at{};
        for (std::int64_t p = 0; p < t.pieceCount(); ++p)
            for (std::size_t b = 0; b <= t.piece(p).size(); ++b)
                if (t.clamp({p, b}) == PaneText::Pos{p, b} && t.offsetOf({p, b}) == starts[i]) at = {p, b};
        const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1] : starts[i];
        const std::uint64_t previous = i > 0 ? starts[i - 1] : starts[i];
        EXPECT_EQ(t.offsetOf(t.after(at)), next) << describe(at);
        EXPECT_EQ(t.offsetOf(t.before(at)), previous) << describe(at);
    }
    // From inside a character: the character's start is where the step begins.
    EXPECT_EQ(t.after({0, 2}), (PaneText::Pos{0, 4}));
    EXPECT_EQ(t.before({2, 3}), (PaneText::Pos{1, 0}));
}

TEST(PaneTextBetween, TextBetweenPlacesHasCrLfBreaksEitherWayRound)
{
    const std::string whole = "one\r\ntw\xC3\xA9\r\n\r\nfour";
    PaneText t;
    fill(t, whole);
    const Reference ref(whole);
    EXPECT_EQ(t.text({0, 1}, {1, 2}), "ne\r\ntw");
    EXPECT_EQ(t.text({1, 2}, {0, 1}), "ne\r\ntw");
    EXPECT_EQ(t.text({1, 3}, {3, 0}), "\xC3\xA9\r\n\r\n"); // inside é: from its start
    EXPECT_EQ(t.text({0, 3}, {1, 0}), "\r\n");
    EXPECT_EQ(t.text({2, 0}, {2, 0}), "");
    EXPECT_EQ(t.text({-5, 0}, {99, 99}), whole);
    EXPECT_EQ(t.text(), whole);
    EXPECT_EQ(t.textBytes(), whole.size());
    EXPECT_EQ(t.pieceBytes(), whole.size() - 6);
    // Every pair of places, against the reference.
    for (std::int64_t p1 = 0; p1 < t.pieceCount(); ++p1)
        for (std::size_t b1 = 0; b1 <= t.piece(p1).size(); ++b1)
            for (std::int64_t p2 = 0; p2 < t.pieceCount(); ++p2)
                for (std::size_t b2 = 0; b2 <= t.piece(p2).size(); ++b2)
                    ASSERT_EQ(t.text({p1, b1}, {p2, b2}), ref.text({p1, b1}, {p2, b2}))
                        << describe({p1, b1}) << describe({p2, b2});
}

// ---- clear, swap, reserve ---------------------------------------------------------

TEST(PaneTextWhole, ClearSwapAndReserve)
{
    PaneText a;
    fill(a, "one\r\ntwo");
    PaneText b;
    b.reserve(1000, 100);
    EXPECT_TRUE(b.empty());
    b.appendLine("x");
    a.swap(b);
    EXPECT_EQ(a.text(), "x\r\n");
    EXPECT_EQ(b.text(), "one\r\ntwo");
    b.clear();
    expectSame(b, Reference());
    b.insert({0, 0}, "again");
    EXPECT_EQ(b.text(), "again");
}

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const AppendCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const BuildCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const EraseCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const NamedBounds& b, std::ostream* os)
{
    *os << b.name;
}

// ---- random edits against the reference ----------------------------------------------

// Pieces of inserted text: characters of every length, every kind of break,
// NUL and bytes that are not UTF-8 (alone or completing one another).
const std::vector<std::string> kFragments = {
    "a",
    "Z",
    ",",
    " ",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\r",
    "\n",
    "\r\n",
    "\n\r",
    "\0"s,
    "\xFF",
    "\xC3",
    "\x80",
    "\xE2\x82",
    "\xED\xA0\x80",
    "\xC0\x80",
    "\xF4\x90\x80\x80",
    "\xF0\x9F",
    "\xBF",
};

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // Any place, valid or not: pieces one beyond either end, bytes up to two
    // past a piece's end, so inside characters too.
    Pos anyPlace(const PaneText& t)
    {
        const auto piece = static_cast<std::int64_t>(below(static_cast<std::size_t>(t.pieceCount()) + 2)) - 1;
        const std::size_t size = piece >= 0 && piece < t.pieceCount() ? t.piece(piece).size() : 3;
        return {piece, below(size + 3)};
    }
    std::string anyInsert()
    {
        std::string s;
        const std::size_t n = below(7);
        for (std::size_t i = 0; i < n; ++i) s += kFragments[below(kFragments.size())];
        return s;
    }
    std::string anyLine()
    {
        std::string s;
        const std::size_t n = below(4);
        for (std::size_t i = 0; i < n; ++i) s += kFragments[below(7)]; // well-formed, no breaks
        return s;
    }

private:
    std::mt19937 rng_;
};

std::string escaped(std::string_view s)
{
    std::ostringstream out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) out << c;
        else out << "\\x" << std::hex << static_cast<int>(u) << std::dec;
    }
    return out.str();
}

class PaneTextRandom : public ::testing::TestWithParam<NamedBounds> {};

TEST_P(PaneTextRandom, ManyEditsMatchTheReference)
{
    for (const unsigned seed : {1u, 20261216u, 77u}) {
        RandomEdits r(seed);
        PaneText t(GetParam().bounds);
        Reference ref;
        std::int64_t mostPieces = 0;
        for (int step = 0; step < 4000; ++step) {
            std::string op;
            const std::size_t kind = r.below(10);
            if (kind < 5) {
                const Pos at = r.anyPlace(t);
                const std::string s = r.anyInsert();
                op = "insert " + describe(at) + " \"" + escaped(s) + "\"";
                const Pos got = t.insert(at, s);
                const Pos expected = ref.insert(at, s);
                ASSERT_EQ(got, expected) << "seed " << seed << " step " << step << ": " << op << " returned "
                                         << describe(got) << ", wanted " << describe(expected);
            } else if (kind < 8 || (kind == 8 && ref.whole().size() > 400)) {
                const Pos from = r.anyPlace(t), to = r.anyPlace(t);
                op = "erase " + describe(from) + " " + describe(to);
                t.erase(from, to);
                ref.erase(from, to);
            } else if (kind == 8) {
                const std::string line = r.anyLine();
                op = "appendLine \"" + escaped(line) + "\"";
                t.appendLine(line);
                ref.appendLine(line);
            } else {
                const Pos from = r.anyPlace(t), to = r.anyPlace(t);
                op = "text " + describe(from) + " " + describe(to);
                ASSERT_EQ(t.text(from, to), ref.text(from, to)) << "seed " << seed << " step " << step << ": " << op;
                ASSERT_EQ(t.clamp(from), ref.clamp(from))
                    << "seed " << seed << " step " << step << ": clamp " << describe(from);
                ASSERT_EQ(t.offsetOf(to), ref.offsetOf(to))
                    << "seed " << seed << " step " << step << ": offsetOf " << describe(to);
                std::string lf = "before:";
                t.appendText(from, to, lf, "\n");
                ASSERT_EQ(lf, "before:" + withBreaks(ref.text(from, to), "\n"))
                    << "seed " << seed << " step " << step << ": appendText " << op;
            }
            expectSame(t, ref, "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + op);
            if (::testing::Test::HasFatalFailure()) return;
            mostPieces = std::max(mostPieces, t.pieceCount());
        }
        // The walk reached texts of many lines, not only tiny ones.
        EXPECT_GE(mostPieces, 20) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, PaneTextRandom, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- edits at and across the blocks' edges -----------------------------------------

// A text of many short lines in blocks of two or three pieces: every piece
// is next to an edge of a block, so edits at each piece meet every edge.
class PaneTextBlockEdges : public ::testing::Test {
protected:
    static constexpr PaneText::BlockBounds kTiny{16, 3};
    static constexpr std::int64_t kLines = 40;

    void SetUp() override
    {
        for (std::int64_t i = 0; i < kLines; ++i) {
            const std::string line = "line " + std::to_string(100 + i);
            text.appendLine(line);
            ref.appendLine(line);
        }
    }
    // A copy to edit, with the same blocks as the text.
    void copyInto(PaneText& t, Reference& r) const
    {
        for (std::int64_t i = 0; i < kLines; ++i) t.appendLine(text.piece(i));
        r = ref;
    }

    PaneText text{kTiny};
    Reference ref;
};

TEST_F(PaneTextBlockEdges, EveryBreakJoinsAndSplitsAgain)
{
    for (std::int64_t p = 0; p + 1 < text.pieceCount(); ++p) {
        SCOPED_TRACE("piece " + std::to_string(p));
        PaneText t(kTiny);
        Reference r;
        copyInto(t, r);
        const Pos endOfP{p, t.piece(p).size()};
        t.erase(endOfP, {p + 1, 0});
        r.erase(endOfP, {p + 1, 0});
        expectSame(t, r, "joined");
        EXPECT_EQ(t.insert(endOfP, "\r\n"), r.insert(endOfP, "\r\n"));
        expectSame(t, r, "split again");
        EXPECT_EQ(t.text(), text.text());
        if (::testing::Test::HasFatalFailure()) return;
    }
}

struct SpanCase {
    const char* name;
    Pos from, to;
    std::string inserted; // replaces the span
};

class PaneTextAcrossBlocks : public PaneTextBlockEdges, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(PaneTextAcrossBlocks, ReplacingASpanOfSeveralBlocksMatchesTheReference)
{
    const SpanCase& c = GetParam();
    PaneText t(kTiny);
    Reference r;
    copyInto(t, r);
    t.erase(c.from, c.to);
    r.erase(c.from, c.to);
    expectSame(t, r, "erased");
    const Pos at = std::min(t.clamp(c.from), t.clamp(c.to));
    EXPECT_EQ(t.insert(at, c.inserted), r.insert(at, c.inserted));
    expectSame(t, r, "inserted");
    // Then appending and editing at the end still go by the rules.
    t.appendLine("after");
    r.appendLine("after");
    EXPECT_EQ(t.insert(t.end(), "tail"), r.insert(r.posAt(r.whole().size()), "tail"));
    expectSame(t, r, "appended");
}

INSTANTIATE_TEST_SUITE_P(
    Spans, PaneTextAcrossBlocks,
    ::testing::Values(SpanCase{"insideOnePieceAtAnEdge", {1, 2}, {1, 4}, "XY"},
                      SpanCase{"twoNeighbourPieces", {1, 3}, {2, 3}, ""}, SpanCase{"manyBlocks", {2, 3}, {30, 5}, ""},
                      SpanCase{"manyBlocksReplacedByLines", {2, 3}, {30, 5}, "a\r\nb\r\nc"},
                      SpanCase{"wholeLinesFromTheStart", {0, 0}, {20, 0}, ""},
                      SpanCase{"toTheEnd", {10, 0}, {99, 0}, ""}, SpanCase{"everything", {0, 0}, {99, 0}, ""},
                      SpanCase{"everythingByManyLines", {0, 0}, {99, 0}, manyLines(50, "n")},
                      SpanCase{"manyLinesInTheMiddle", {20, 4}, {20, 4}, manyLines(60, "m")},
                      SpanCase{"oneLongLine", {5, 1}, {5, 1}, std::string(1000, 'L')},
                      SpanCase{"longLinesAcrossBlocks",
                               {3, 2},
                               {33, 1},
                               std::string(300, 'a') + "\r\n" + std::string(500, 'b') + "\n\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const SpanCase& c, std::ostream* os)
{
    *os << c.name;
}

// A line far longer than a block stays one piece, and edits inside it and at
// its ends keep to the rules.
TEST(PaneTextLongPiece, ALongLineInTinyBlocksIsOnePieceAndEditsInItWork)
{
    PaneText t(PaneText::BlockBounds{8, 2});
    Reference ref;
    for (const std::string& line : {"a"s, std::string(5000, 'x'), "b"s, std::string(3000, 'y')}) {
        t.appendLine(line);
        ref.appendLine(line);
    }
    expectSame(t, ref, "appended");
    EXPECT_EQ(t.piece(1).size(), 5000u);
    EXPECT_EQ(t.insert({1, 2500}, "\xE2\x82\xAC"), ref.insert({1, 2500}, "\xE2\x82\xAC"));
    expectSame(t, ref, "inserted inside");
    t.erase({1, 10}, {3, 20});
    ref.erase({1, 10}, {3, 20});
    expectSame(t, ref, "erased into the next long line");
    EXPECT_EQ(t.insert({1, 5}, "\r\n"), ref.insert({1, 5}, "\r\n"));
    expectSame(t, ref, "cut in two");
}

// ---- UTF-16 offsets against a count from the rules -----------------------------

// UTF-16 code units of well-formed UTF-8 by the rules: each character up to
// U+FFFF one unit, each above it two; CR and LF are characters of one unit.
std::int64_t unitsByRules(std::string_view s)
{
    std::int64_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        units += cp > 0xFFFF ? 2 : 1;
        i += n;
    }
    return units;
}

// Every place of the reference in order with its offset, each break written
// as CR LF (2 units) or LF (1 unit).
struct Placed {
    Pos at;
    std::int64_t offset;
};
std::vector<Placed> placesByRules(const Reference& ref, int breakUnits)
{
    const std::string whole = withBreaks(ref.whole(), breakUnits == 2 ? "\r\n" : "\n");
    std::vector<Placed> out;
    const auto pieces = ref.pieces();
    std::string before;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const std::string& s = pieces[p];
        for (std::size_t b = 0; b <= s.size(); ++b) {
            if (b < s.size() && isContinuation(static_cast<unsigned char>(s[b]))) continue;
            out.push_back({{static_cast<std::int64_t>(p), b}, unitsByRules(before + s.substr(0, b))});
        }
        before += s + (breakUnits == 2 ? "\r\n" : "\n");
    }
    EXPECT_EQ(out.back().offset, unitsByRules(whole));
    return out;
}

// Offsets of every place, the places of every offset (the last place at or
// before it; for ceil the first at or after it), and the length.
void expectUtf16Like(const PaneText& t, const Reference& ref, int breakUnits, const std::string& context)
{
    SCOPED_TRACE(context + ", breakUnits " + std::to_string(breakUnits));
    const std::vector<Placed> places = placesByRules(ref, breakUnits);
    const std::int64_t length = places.back().offset;
    ASSERT_EQ(utf16LengthOf(t, breakUnits), length);
    for (const Placed& p : places) {
        ASSERT_EQ(utf16OffsetIn(t, p.at, breakUnits), p.offset) << describe(p.at);
        ASSERT_EQ(positionAtUtf16In(t, p.offset, breakUnits), p.at) << p.offset;
    }
    Utf16Walk walk(t, breakUnits);
    std::size_t next = 0;
    for (std::int64_t offset = -1; offset <= length + 2; ++offset) {
        while (next < places.size() && places[next].offset <= offset) ++next;
        const Placed& floor = next == 0 ? places[0] : places[next - 1];
        const Placed& ceil =
            next == 0 || places[next - 1].offset == offset || next == places.size() ? floor : places[next];
        std::int64_t at = 0;
        ASSERT_EQ(walk.floor(offset, &at), floor.at) << offset;
        ASSERT_EQ(at, floor.offset) << offset;
        ASSERT_EQ(walk.pieceStart(), utf16OffsetIn(t, {floor.at.piece, 0}, breakUnits)) << offset;
        ASSERT_EQ(walk.ceil(offset, &at), ceil.at) << offset;
        ASSERT_EQ(at, ceil.offset) << offset;
        // A fresh walk finds the same, and so does one going backwards.
        ASSERT_EQ(Utf16Walk(t, breakUnits).floor(length - offset, &at),
                  positionAtUtf16In(t, length - offset, breakUnits));
    }
}

struct Utf16Case {
    const char* name;
    std::string whole;
};

class PaneTextUtf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(PaneTextUtf16, OffsetsAndPlacesRoundTripByTheRules)
{
    for (const NamedBounds& b : kBounds) {
        PaneText t(b.bounds);
        fill(t, GetParam().whole);
        const Reference ref(GetParam().whole);
        for (const int breakUnits : {1, 2}) expectUtf16Like(t, ref, breakUnits, b.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PaneTextUtf16,
    ::testing::Values(Utf16Case{"empty", ""}, Utf16Case{"oneBreak", "\r\n"}, Utf16Case{"ascii", "ab\r\ncd\r\n\r\nef"},
                      Utf16Case{"fourByteCharacters", "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80\r\n\xF0\x9F\x98\x80\r\n"},
                      Utf16Case{"mixed",
                                "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\r\n\xE6\x9D\xB1\r\nz\xF4\x8F\xBF\xBF"},
                      // More pieces than the count takes in one stride, in one default block.
                      Utf16Case{"manyLines", manyLines(120, "\xF0\x9F\x98\x80\xC3\xA9") + "end"}),
    [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const Utf16Case& c, std::ostream* os)
{
    *os << c.name;
}

// The counts the text keeps for its blocks follow every kind of change.
TEST(PaneTextUtf16Edits, CountsFollowEditsAppendsAndBuilds)
{
    for (const NamedBounds& b : kBounds) {
        SCOPED_TRACE(b.name);
        RandomEdits r(5);
        PaneText t(b.bounds);
        Reference ref;
        for (int step = 0; step < 300; ++step) {
            const std::size_t kind = r.below(4);
            if (kind < 2) {
                const Pos at = r.anyPlace(t);
                const std::string s = r.anyInsert();
                t.insert(at, s);
                ref.insert(at, s);
            } else if (kind == 2) {
                const Pos from = r.anyPlace(t), to = r.anyPlace(t);
                t.erase(from, to);
                ref.erase(from, to);
            } else {
                const std::string line = r.anyLine();
                t.appendLine(line);
                ref.appendLine(line);
            }
            const int breakUnits = step % 2 == 0 ? 2 : 1;
            const std::vector<Placed> places = placesByRules(ref, breakUnits);
            ASSERT_EQ(utf16LengthOf(t, breakUnits), places.back().offset) << step;
            const Placed& p = places[r.below(places.size())];
            ASSERT_EQ(utf16OffsetIn(t, p.at, breakUnits), p.offset) << step << " " << describe(p.at);
            ASSERT_EQ(positionAtUtf16In(t, p.offset, breakUnits), p.at) << step << " " << p.offset;
        }
        expectUtf16Like(t, ref, 2, "after the edits");
        expectUtf16Like(t, ref, 1, "after the edits");
        // A build replaces the counts with those of the new text.
        t.build();
        LineDecoder::decodeAll("\xF0\x9F\x98\x80\nab\n\n\xC3\xA9", t);
        t.finishBuild();
        const Reference built("\xF0\x9F\x98\x80\r\nab\r\n\r\n\xC3\xA9\r\n");
        expectUtf16Like(t, built, 2, "built");
        expectUtf16Like(t, built, 1, "built");
    }
}

} // namespace
