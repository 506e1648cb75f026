// The rows a pane's scroll bar counts, against a model that lists every
// line's rows, and stepping rows across lines and at the text's ends.
#include "velmoor/pane/row_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velmoor {
namespace {

// The model: each line's rows as the view knows them (1 when not known).
struct Model {
    std::vector<int> rows;
    std::int64_t valueOf(std::int64_t piece, int row) const
    {
        std::int64_t v = 0;
        for (std::int64_t p = 0; p < piece; ++p) v += rows[static_cast<std::size_t>(p)];
        return v + row;
    }
};

void expectSame(const RowMap& map, const Model& model)
{
    const auto pieces = static_cast<std::int64_t>(model.rows.size());
    std::int64_t value = 0;
    for (std::int64_t p = 0; p < pieces; ++p) {
        for (int r = 0; r < model.rows[static_cast<std::size_t>(p)]; ++r, ++value) {
            ASSERT_EQ(map.valueOf(p, r), value) << "line " << p << " row " << r;
            ASSERT_EQ(map.placeOf(value, pieces), (std::pair<std::int64_t, int>{p, r})) << "value " << value;
        }
    }
    // Past the rows known: the last line's first row.
    EXPECT_EQ(map.placeOf(value + 5, pieces).first, pieces - 1);
    EXPECT_EQ(map.placeOf(-3, pieces), (std::pair<std::int64_t, int>{0, 0}));
}

TEST(RowMap, FollowsTheRowsNotedAndForgotten)
{
    std::mt19937 random(20261217);
    RowMap map;
    Model model{std::vector<int>(40, 1)};
    for (int step = 0; step < 400; ++step) {
        const auto piece = static_cast<std::int64_t>(random() % model.rows.size());
        switch (random() % 6) {
        case 0:
            map.forget(piece);
            model.rows[static_cast<std::size_t>(piece)] = 1;
            break;
        case 1:
            map.forgetFrom(piece);
            for (std::size_t p = static_cast<std::size_t>(piece); p < model.rows.size(); ++p) model.rows[p] = 1;
            break;
        default: {
            const int rows = 1 + static_cast<int>(random() % 5);
            const bool changes = model.rows[static_cast<std::size_t>(piece)] != rows;
            EXPECT_EQ(map.note(piece, rows), changes) << "line " << piece << " to " << rows;
            model.rows[static_cast<std::size_t>(piece)] = rows;
            break;
        }
        }
        expectSame(map, model);
        if (HasFatalFailure()) return;
    }
}

TEST(RowMap, StepsRowsAcrossLinesAndStopsAtTheEnds)
{
    const std::vector<int> rows{1, 3, 1, 2};
    auto rowsOf = [&](std::int64_t p) { return rows[static_cast<std::size_t>(p)]; };
    struct Case {
        std::int64_t piece;
        int row, by;
        std::int64_t toPiece;
        int toRow;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0},   {0, 0, 3, 1, 2},  {0, 0, 4, 2, 0},  {0, 0, 6, 3, 1},  // down through a wrapped line
        {0, 0, 99, 3, 1},                                                        // stops at the last row
        {3, 1, -1, 3, 0},  {3, 0, -2, 1, 2}, {2, 0, -3, 1, 0}, {2, 0, -4, 0, 0}, // up into a line's last row
        {1, 1, -99, 0, 0},                                                       // stops at the first row
        {1, 2, 0, 1, 2},
    };
    for (const Case& c : cases) {
        std::int64_t piece = c.piece;
        int row = c.row;
        stepRows(piece, row, c.by, static_cast<std::int64_t>(rows.size()), rowsOf);
        EXPECT_EQ(piece, c.toPiece) << c.piece << "," << c.row << " by " << c.by;
        EXPECT_EQ(row, c.toRow) << c.piece << "," << c.row << " by " << c.by;
    }
}

} // namespace
} // namespace velmoor
