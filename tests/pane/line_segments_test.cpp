// The segments a long line is cut into: where the cuts fall (a table, and
// random lines against the rule's invariants), how the estimates and the
// view's measures place them, and what an edit keeps.
#include "velmoor/pane/line_segments.h"

#include "velmoor/pane/pane_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velmoor {
namespace {

constexpr std::size_t kSeg = LineSegments::kSegmentBytes;

// The test's combining marks: the block of combining diacritics only.
bool isMark(char32_t cp)
{
    return cp >= 0x300 && cp <= 0x36F;
}

std::vector<std::size_t> ends(const LineSegments& segments)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < segments.count(); ++i) out.push_back(segments[i].end);
    return out;
}

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(LineSegments, CutsWhereTheRuleSays)
{
    const std::string a16k = std::string(kSeg, 'a');
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::size_t> ends;
    };
    const std::vector<Case> cases = {
        {"empty", "", {0}},
        {"one segment exactly", a16k, {kSeg}},
        {"no blank: at the size", std::string(2 * kSeg + 5, 'a'), {kSeg, 2 * kSeg, 2 * kSeg + 5}},
        {"after a near blank", std::string(16000, 'a') + " " + std::string(1000, 'b'), {16001, 17001}},
        {"a blank too far back is not used", std::string(15800, 'a') + " " + std::string(1000, 'b'), {kSeg, 16801}},
        {"a tab counts as a blank", std::string(16200, 'a') + "\t" + std::string(400, 'b'), {16201, 16601}},
        // 5461 characters of three bytes end at 16383: the cut backs off
        // the character that 16384 falls inside.
        {"never inside a character", repeat("\xE2\x82\xAC", 6000), {16383, 18000}},
        // 'e' at 16382 carries an acute accent (16383-16384): the cut goes
        // before the 'e'.
        {"never before a combining mark",
         std::string(16382, 'a') + "e\xCC\x81" + std::string(100, 'z'),
         {16382, 16485}},
        {"never before a joiner",
         std::string(16381, 'a') + "x\xE2\x80\x8D" + "y" + std::string(50, 'z'),
         {16381, 16436}},
        // In a run of nothing but marks the cut gives up 32 characters back.
        {"marks only", repeat("\xCC\x81", 9000), {kSeg - 64, 18000}},
    };
    for (const Case& c : cases) {
        const LineSegments segments(c.line, {false, 100, 10}, &isMark);
        EXPECT_EQ(ends(segments), c.ends) << c.what;
        EXPECT_EQ(segments.size(), c.line.size()) << c.what;
    }
}

TEST(LineSegments, RandomLinesAreCoveredBySegmentsThatSplitNoCluster)
{
    const std::vector<std::string> alphabet = {
        "a", "b", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xCC\x81", "\xE2\x80\x8D"};
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::string line;
        const std::size_t length = random() % (5 * kSeg);
        // Lines with few blanks, so that the other rules are the ones used.
        while (line.size() < length) {
            const std::size_t k = random() % alphabet.size();
            if (k == 2 && random() % 64 != 0) continue;
            line += alphabet[k];
        }
        const LineSegments segments(line, {true, 300, 7}, &isMark);
        std::size_t at = 0;
        for (std::size_t i = 0; i < segments.count(); ++i) {
            const auto& seg = segments[i];
            ASSERT_EQ(seg.begin, at) << "round " << round << " segment " << i;
            ASSERT_GT(seg.end, seg.begin) << "round " << round << " segment " << i;
            ASSERT_LE(seg.end - seg.begin, kSeg);
            if (seg.end < line.size()) {
                ASSERT_FALSE(isUtf8Continuation(line[seg.end])) << "round " << round << " cut at " << seg.end;
                // Marks and joiners after a cut only where 32 of them run
                // on, or after a blank, which is always cut after.
                const std::string next = line.substr(seg.end, 3);
                const bool joins = next.rfind("\xCC\x81", 0) == 0 || next.rfind("\xE2\x80\x8D", 0) == 0;
                if (joins && line[seg.end - 1] != ' ') {
                    std::size_t run = 0;
                    for (std::size_t q = seg.end; q > seg.begin && run < 40; ++run) {
                        do --q;
                        while (q > seg.begin && isUtf8Continuation(line[q]));
                        const std::string c = line.substr(q, 3);
                        if (!(c.rfind("\xCC\x81", 0) == 0 || c.rfind("\xE2\x80\x8D", 0) == 0)) break;
                    }
                    EXPECT_GE(run, 32u) << "round " << round << " cut before a mark at " << seg.end;
                }
            }
            at = seg.end;
        }
        EXPECT_EQ(at, line.size());
    }
}

TEST(LineSegments, EstimatesAndMeasuresPlaceTheSegments)
{
    const std::string line = std::string(3 * kSeg, 'a'); // three segments of 16,384 characters
    {
        // Wrapped at 100 px, 10 px a character: 1,639 rows a segment until measured.
        LineSegments wrapped(line, {true, 100, 10}, &isMark);
        ASSERT_EQ(wrapped.count(), 3u);
        EXPECT_EQ(wrapped[0].rows, 1639);
        EXPECT_EQ(wrapped.rowCount(), 3 * 1639);
        EXPECT_EQ(wrapped[2].firstRow, 2 * 1639);
        wrapped.measured(1, 10, 95);
        EXPECT_TRUE(wrapped[1].measured);
        EXPECT_EQ(wrapped[2].firstRow, 1639 + 10);
        EXPECT_EQ(wrapped.rowCount(), 1639 + 10 + 1639);
        EXPECT_EQ(wrapped.segmentAtRow(0), 0u);
        EXPECT_EQ(wrapped.segmentAtRow(1638), 0u);
        EXPECT_EQ(wrapped.segmentAtRow(1639), 1u);
        EXPECT_EQ(wrapped.segmentAtRow(1648), 1u);
        EXPECT_EQ(wrapped.segmentAtRow(1649), 2u);
        EXPECT_EQ(wrapped.segmentAtRow(1 << 30), 2u); // clamped
        EXPECT_EQ(wrapped.segmentAtRow(-5), 0u);
        EXPECT_EQ(wrapped[2].left, 0);
        EXPECT_EQ(wrapped.naturalWidth(), 163840);
        // A new width estimates again and keeps the cuts.
        wrapped.setGeometry(line, {true, 200, 10});
        EXPECT_FALSE(wrapped[1].measured);
        EXPECT_EQ(wrapped.rowCount(), 3 * 820);
        EXPECT_EQ(ends(wrapped), (std::vector<std::size_t>{kSeg, 2 * kSeg, 3 * kSeg}));
    }
    {
        LineSegments unwrapped(line, {false, 100, 10}, &isMark);
        EXPECT_EQ(unwrapped.rowCount(), 1);
        EXPECT_EQ(unwrapped[1].left, 163840);
        unwrapped.measured(0, 7, 1000); // rows count for nothing unwrapped
        EXPECT_EQ(unwrapped[0].rows, 1);
        EXPECT_EQ(unwrapped[2].left, 1000 + 163840);
        EXPECT_EQ(unwrapped.naturalWidth(), 1000 + 2 * 163840);
        EXPECT_EQ(unwrapped.segmentAtX(-4), 0u);
        EXPECT_EQ(unwrapped.segmentAtX(999), 0u);
        EXPECT_EQ(unwrapped.segmentAtX(1000), 1u);
        EXPECT_EQ(unwrapped.segmentAtX(1e12), 2u);
        EXPECT_EQ(unwrapped.segmentOf(0), 0u);
        EXPECT_EQ(unwrapped.segmentOf(kSeg - 1), 0u);
        EXPECT_EQ(unwrapped.segmentOf(kSeg), 1u);
        EXPECT_EQ(unwrapped.segmentOf(3 * kSeg), 2u); // the line's end
    }
}

TEST(LineSegments, AnEditKeepsWhatComesBeforeIt)
{
    struct Case {
        const char* what;
        std::size_t at, removed;
        std::string inserted;
        std::size_t first;             // the first segment whose layout goes
        std::vector<std::size_t> ends; // after the edit
        std::vector<bool> measured;    // after the edit
    };
    // Four segments, all measured before each edit.
    const std::vector<Case> cases = {
        {"typing in the second",
         kSeg + 5,
         0,
         "xyz",
         1,
         {kSeg, 2 * kSeg + 3, 3 * kSeg + 3, 4 * kSeg + 3},
         {true, false, true, true}},
        {"removing in the last",
         3 * kSeg + 1,
         10,
         "",
         3,
         {kSeg, 2 * kSeg, 3 * kSeg, 4 * kSeg - 10},
         {true, true, true, false}},
        {"at a segment's start: the segment it starts",
         kSeg,
         0,
         "q",
         1,
         {kSeg, 2 * kSeg + 1, 3 * kSeg + 1, 4 * kSeg + 1},
         {true, false, true, true}},
        {"across two: cut again from the first",
         kSeg - 2,
         4,
         "",
         0,
         {kSeg, 2 * kSeg, 3 * kSeg, 4 * kSeg - 4},
         {false, false, false, false}},
        {"grown past twice the size: cut into parts",
         2 * kSeg + 1,
         0,
         std::string(kSeg + 10, 'g'),
         2,
         {kSeg, 2 * kSeg, 3 * kSeg, 4 * kSeg, 4 * kSeg + 10, 5 * kSeg + 10},
         {true, true, false, false, false, true}},
    };
    for (const Case& c : cases) {
        std::string line(4 * kSeg, 'a');
        LineSegments segments(line, {true, 100, 10}, &isMark);
        for (std::size_t i = 0; i < segments.count(); ++i) segments.measured(i, 3, 50);
        line.replace(c.at, c.removed, c.inserted);
        EXPECT_EQ(segments.edited(line, c.at, c.removed, c.inserted.size()), c.first) << c.what;
        EXPECT_EQ(ends(segments), c.ends) << c.what;
        std::vector<bool> measured;
        for (std::size_t i = 0; i < segments.count(); ++i) measured.push_back(segments[i].measured);
        EXPECT_EQ(measured, c.measured) << c.what;
        // Rows follow: three for each measured segment, the estimate for the others.
        std::int64_t rows = 0;
        for (std::size_t i = 0; i < segments.count(); ++i) {
            EXPECT_EQ(segments[i].firstRow, rows) << c.what << " segment " << i;
            rows += segments[i].rows;
        }
        EXPECT_EQ(segments.rowCount(), rows) << c.what;
    }
}

} // namespace
} // namespace velmoor
