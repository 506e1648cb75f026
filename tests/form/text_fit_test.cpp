// The window's font rule with fake measures: the stepping of one fit (the
// guess walked down and up, the sizes that must stay as they are), a sweep
// against the largest fitting size found by trying every size, the rooms of
// the self-sizing labels, and the fit of the window's own labels in turn.
#include "velmoor/form/description.h"
#include "velmoor/form/errors.h"
#include "velmoor/form/text_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

extern const char kTvelmoorF1Ui[];
extern const std::size_t kTvelmoorF1Ui_size;

using namespace velmoor;
using namespace velmoor::form;

namespace {

const char* const kCaption = "The total of the numbers in the lines is....";

// A fake font: the width of any text at a size in steps.
using Widths = std::function<int(int steps)>;

// Widths of a few shapes a real font's take: in proportion to the size, with
// a fixed margin (the proportional guess is too large), growing faster than
// the size (the guess is too small), and in stairs as hinting makes them.
int proportional(int steps)
{
    return 27 * steps / 10;
}
int withMargin(int steps)
{
    return 40 + 2 * steps;
}
int steep(int steps)
{
    return std::max(1, 3 * steps - 60);
}
int stairs(int steps)
{
    return 10 * ((steps + 4) / 5);
}

struct FitCase {
    const char* name;
    Widths widths;
    int baseSteps;
    int maxWidth;
    int expected;
};

class FitText : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitText, LargestSizeThatFits)
{
    const FitCase& c = GetParam();
    std::vector<int> asked;
    const int steps = FitTextSize(c.baseSteps, kCaption, c.maxWidth, [&](std::string_view text, int s) {
        EXPECT_EQ(text, kCaption);
        asked.push_back(s);
        return c.widths(s);
    });
    EXPECT_EQ(steps, c.expected);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), c.baseSteps) << "the base font is measured first";
    for (int s : asked) {
        EXPECT_GE(s, 1);
        EXPECT_LE(s, c.baseSteps);
    }
    EXPECT_EQ(std::count(asked.begin(), asked.end(), c.baseSteps), 1) << "the base is measured once";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FitText,
    ::testing::Values(
        // 243 pixels at 9 points against a room of 242: one tenth smaller.
        FitCase{"one_step_smaller", proportional, 90, 242, 89}, FitCase{"fits_already", proportional, 90, 243, 90},
        FitCase{"much_room", proportional, 90, 10000, 90},
        // 40 + 2s <= 150: the guess of 61 walks down to 55.
        FitCase{"guess_too_large", withMargin, 90, 150, 55},
        // 3s - 60 <= 150: the guess of 64 walks up to 70.
        FitCase{"guess_too_small", steep, 90, 150, 70},
        // 10 pixels a stair of five steps: 175 pixels hold 85 steps, not 86 to 89.
        FitCase{"hinting_stairs", stairs, 90, 175, 85}, FitCase{"nothing_fits_gives_one_step", withMargin, 90, 30, 1},
        FitCase{"pixels_16_into_30", proportional, 16, 30, 11}, FitCase{"a_single_step_stays", withMargin, 1, 10, 1},
        FitCase{"no_room_keeps_the_font", proportional, 90, 0, 90},
        FitCase{"negative_room_keeps_the_font", proportional, 90, -5, 90},
        FitCase{"empty_text_keeps_the_font", [](int) { return 0; }, 90, 10, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest size that fits, found by trying every size: what the rule must
// give for widths that never shrink as the size grows.
int tryEverySize(const Widths& widths, int base, int maxWidth)
{
    if (widths(base) <= maxWidth || maxWidth <= 0 || base <= 1) return base;
    for (int s = base - 1; s >= 1; --s)
        if (widths(s) <= maxWidth) return s;
    return 1;
}

TEST(FitText, EveryRoomGivesTheLargestFittingSize)
{
    const std::vector<std::pair<const char*, Widths>> shapes = {
        {"proportional", proportional}, {"withMargin", withMargin}, {"steep", steep}, {"stairs", stairs}};
    for (const auto& [name, widths] : shapes) {
        for (int base : {2, 16, 90, 200}) {
            for (int room = -1; room <= widths(base) + 2; ++room) {
                const int got = FitTextSize(base, kCaption, room, [&](std::string_view, int s) { return widths(s); });
                ASSERT_EQ(got, tryEverySize(widths, base, room)) << name << ", base " << base << ", room " << room;
            }
        }
    }
}

// ---- the labels' rooms ----------------------------------------------------------

const FormDescription& windowDescription()
{
    static const FormDescription d = ParseFormDescription(std::string(kTvelmoorF1Ui, kTvelmoorF1Ui_size));
    return d;
}

std::string label(const std::string& name, int left, int width, const std::string& more)
{
    return "<widget class=\"TLabel\" name=\"" + name + "\"><property name=\"geometry\"><rect><x>" +
           std::to_string(left) + "</x><y>0</y><width>" + std::to_string(width) +
           "</width><height>10</height></rect></property><property name=\"text\"><string>" + name +
           "</string></property>" + more + "</widget>";
}

const std::string kAutoSize = "<property name=\"AutoSize\" stdset=\"0\"><bool>true</bool></property>";

std::string anchors(const std::string& list)
{
    return "<property name=\"Anchors\" stdset=\"0\"><string>" + list + "</string></property>";
}

// A window 100 pixels wide holding the given controls.
FormDescription describe(const std::string& controls)
{
    return ParseFormDescription("<?xml version=\"1.0\"?>\n<ui version=\"4.0\"><class>TTest</class>"
                                "<widget class=\"QWidget\" name=\"w\"><property name=\"geometry\"><rect><x>0</x>"
                                "<y>0</y><width>100</width><height>50</height></rect></property>" +
                                controls + "</widget></ui>");
}

struct RoomCase {
    int ppi;
    int caption;
    int total;
};

class WindowLabelRooms : public ::testing::TestWithParam<RoomCase> {};

// Twice the design centres, 121 and 58, seen at the density, rounded down.
TEST_P(WindowLabelRooms, TwiceTheDesignCentre)
{
    const RoomCase& c = GetParam();
    const std::vector<LabelRoom> rooms = LabelRooms(windowDescription(), c.ppi);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].control, static_cast<std::size_t>(windowDescription().indexOf("laTxtResult")));
    EXPECT_EQ(rooms[0].text, kCaption);
    EXPECT_EQ(rooms[0].maxWidth, c.caption);
    EXPECT_EQ(rooms[1].control, static_cast<std::size_t>(windowDescription().indexOf("laTotal")));
    EXPECT_EQ(rooms[1].text, "(Not yet known)");
    EXPECT_EQ(rooms[1].maxWidth, c.total);
}

INSTANTIATE_TEST_SUITE_P(Densities, WindowLabelRooms,
                         ::testing::Values(RoomCase{96, 242, 116}, RoomCase{120, 302, 145}, RoomCase{144, 363, 174},
                                           RoomCase{192, 484, 232}),
                         [](const auto& info) { return std::to_string(info.param.ppi); });

TEST(LabelRooms, OnlyCentredSelfSizingLabelsAndTheNearerSide)
{
    const FormDescription d =
        describe(label("leftAnchored", 10, 20, kAutoSize + anchors("akLeft,akTop")) +
                 label("rightAnchored", 10, 20, kAutoSize + anchors("akTop,akRight")) +
                 label("noAnchors", 10, 20, kAutoSize) + label("fixedSize", 10, 20, anchors("akTop")) +
                 "<widget class=\"TButton\" name=\"button\"><property name=\"geometry\"><rect><x>10</x><y>0</y>"
                 "<width>20</width><height>10</height></rect></property>" +
                 kAutoSize + anchors("akTop") + "</widget>" +
                 // Centre 20: 20 to the left side. Centre 80: 20 to the right side.
                 label("nearLeft", 10, 20, kAutoSize + anchors("akTop")) +
                 label("nearRight", 70, 20, kAutoSize + anchors("akTop")) +
                 label("beyondTheClient", 120, 20, kAutoSize + anchors("akTop")));
    const std::vector<LabelRoom> rooms = LabelRooms(d, 144);
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0].text, "nearLeft");
    EXPECT_EQ(rooms[0].maxWidth, 60);
    EXPECT_EQ(rooms[1].text, "nearRight");
    EXPECT_EQ(rooms[1].maxWidth, 60);
    EXPECT_EQ(rooms[2].text, "beyondTheClient");
    EXPECT_EQ(rooms[2].maxWidth, 0) << "no room, so the font stays as it is";
}

TEST(LabelRooms, AnUnknownAnchorIsALayoutError)
{
    const FormDescription d = describe(label("odd", 10, 20, kAutoSize + anchors("akTop,akMiddle")));
    EXPECT_THROW(LabelRooms(d, 96), ELayoutError);
}

// ---- the window's font ------------------------------------------------------------

// A text takes one pixel per character for every 16 steps of size.
int perCharacter(std::string_view text, int steps)
{
    return static_cast<int>(text.size()) * steps / 16;
}

TEST(FitFontToLabels, TheWindowsCaptionDecides)
{
    // 44 characters: 247 pixels at 90 steps; 242 pixels of room hold 88.
    EXPECT_EQ(FitFontToLabels(90, windowDescription(), 96, perCharacter), 88);
    // At 144 dpi the room is 363 pixels: 132 steps.
    EXPECT_EQ(FitFontToLabels(150, windowDescription(), 144, perCharacter), 132);
    EXPECT_EQ(FitFontToLabels(80, windowDescription(), 96, perCharacter), 80) << "a font that fits stays";
}

TEST(FitFontToLabels, EachLabelStartsFromTheSizeTheOneBeforeChose)
{
    // Rooms of 60 and 20 pixels at 96 dpi; the texts are 4 and 2 characters.
    const FormDescription d =
        describe(label("wide", 0, 60, kAutoSize + anchors("akTop")) + label("na", 0, 20, kAutoSize + anchors("akTop")));
    std::vector<std::pair<std::string, int>> asked;
    const int steps = FitFontToLabels(400, d, 96, [&](std::string_view text, int s) {
        asked.emplace_back(std::string(text), s);
        return perCharacter(text, s);
    });
    // "wide": 4 * s / 16 <= 60 up to 243; "na": 2 * s / 16 <= 20 up to 167.
    EXPECT_EQ(steps, 167);
    const auto firstOfNa = std::find_if(asked.begin(), asked.end(), [](const auto& a) { return a.first == "na"; });
    ASSERT_NE(firstOfNa, asked.end());
    EXPECT_EQ(firstOfNa->second, 243);
    EXPECT_EQ(asked.front(), (std::pair<std::string, int>{"wide", 400}));
}

} // namespace
