// The placing rules on the window's real description: bounds of every
// control at the design size, after resizing, at other densities, with labels
// of other widths, and the splitter's limits and drag steps.
#include "velmoor/form/description.h"
#include "velmoor/form/errors.h"
#include "velmoor/form/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

extern const char kTvelmoorF1Ui[];
extern const std::size_t kTvelmoorF1Ui_size;

using namespace velmoor;
using namespace velmoor::form;

namespace {

const FormDescription& description()
{
    static const FormDescription d = ParseFormDescription(std::string(kTvelmoorF1Ui, kTvelmoorF1Ui_size));
    return d;
}

std::size_t indexOf(const char* name)
{
    const int i = description().indexOf(name);
    EXPECT_GE(i, 0) << name;
    return static_cast<std::size_t>(i);
}

// Bounds by control name; labels measured as the given text widths and height.
std::map<std::string, Rect> place(const FormLayout& layout, Size client, int captionWidth, int totalWidth,
                                  int labelHeight)
{
    const std::size_t caption = indexOf("laTxtResult");
    const std::size_t total = indexOf("laTotal");
    const std::vector<Rect> bounds = layout.Place(client, [&](std::size_t i) {
        EXPECT_TRUE(i == caption || i == total) << "only auto-sized controls are measured";
        return Size{i == caption ? captionWidth : totalWidth, labelHeight};
    });
    std::map<std::string, Rect> byName;
    for (std::size_t i = 0; i < bounds.size(); ++i) byName[description().controls[i].name] = bounds[i];
    return byName;
}

struct DensityCase {
    int ppi;
    Size client;
    std::map<std::string, Rect> bounds; // labels measured at their scaled design size
};

class Density : public ::testing::TestWithParam<DensityCase> {};

// Each control's position and size is its design value times the factor,
// rounded on its own with halves away from zero; the layout rules then give
// those bounds back at the scaled client size.
TEST_P(Density, EveryControlAtItsScaledDesignBounds)
{
    const DensityCase& c = GetParam();
    FormLayout layout(description());
    EXPECT_EQ(layout.ScaleTo(c.ppi), c.ppi != 96);
    EXPECT_EQ(layout.pixelsPerInch(), c.ppi);
    EXPECT_EQ(layout.designClient(), c.client);
    EXPECT_EQ(layout.position(), (Point{933, 296})) << "the screen position is not scaled";
    const Rect caption = layout.placement(indexOf("laTxtResult")).design;
    const Rect total = layout.placement(indexOf("laTotal")).design;
    ASSERT_EQ(caption.height, total.height);
    const auto placed = place(layout, c.client, caption.width, total.width, caption.height);
    for (const auto& [name, rect] : c.bounds) {
        SCOPED_TRACE(name);
        EXPECT_EQ(placed.at(name), rect);
        EXPECT_EQ(layout.placement(indexOf(name.c_str())).design, rect);
    }
    EXPECT_EQ(layout.SplitterMinSize(indexOf("Splitter1")), 30) << "the minimum size is not scaled";
    EXPECT_FALSE(layout.ScaleTo(c.ppi)) << "a second check at the same density changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Densities, Density,
                         ::testing::Values(DensityCase{96,
                                                       {545, 477},
                                                       {{"buQuit", {445, 8, 85, 25}},
                                                        {"buDoIt", {15, 8, 75, 25}},
                                                        {"laTxtResult", {15, 40, 213, 15}},
                                                        {"laTotal", {15, 56, 86, 15}},
                                                        {"meSourceOfLines", {15, 85, 200, 380}},
                                                        {"Splitter1", {216, 85, 15, 392}},
                                                        {"meOutput", {231, 85, 299, 380}}}},
                                           DensityCase{120,
                                                       {681, 596},
                                                       {{"buQuit", {556, 10, 106, 31}},
                                                        {"buDoIt", {19, 10, 94, 31}},
                                                        {"laTxtResult", {19, 50, 266, 19}},
                                                        {"laTotal", {19, 70, 108, 19}},
                                                        {"meSourceOfLines", {19, 106, 250, 475}},
                                                        {"Splitter1", {270, 106, 19, 490}},
                                                        {"meOutput", {289, 106, 374, 475}}}},
                                           DensityCase{144,
                                                       {818, 716},
                                                       {{"buQuit", {668, 12, 128, 38}},
                                                        {"buDoIt", {23, 12, 113, 38}},
                                                        {"laTxtResult", {23, 60, 320, 23}},
                                                        {"laTotal", {23, 84, 129, 23}},
                                                        {"meSourceOfLines", {23, 128, 300, 570}},
                                                        {"Splitter1", {324, 128, 23, 588}},
                                                        {"meOutput", {347, 128, 449, 570}}}},
                                           DensityCase{192,
                                                       {1090, 954},
                                                       {{"buQuit", {890, 16, 170, 50}},
                                                        {"buDoIt", {30, 16, 150, 50}},
                                                        {"laTxtResult", {30, 80, 426, 30}},
                                                        {"laTotal", {30, 112, 172, 30}},
                                                        {"meSourceOfLines", {30, 170, 400, 760}},
                                                        {"Splitter1", {432, 170, 30, 784}},
                                                        {"meOutput", {462, 170, 598, 760}}}}));

struct ResizeCase {
    const char* what;
    Size client;
    std::map<std::string, Rect> bounds;
};

class Resize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, ControlsFollowTheirAnchors)
{
    const FormLayout layout(description());
    const auto placed = place(layout, GetParam().client, 213, 86, 15);
    for (const auto& [name, rect] : GetParam().bounds)
        EXPECT_EQ(placed.at(name), rect) << GetParam().what << ": " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Resize,
    ::testing::Values(
        ResizeCase{"100 wider: quit button and output pane follow, run button and labels keep their centres",
                   {645, 477},
                   {{"buQuit", {545, 8, 85, 25}},
                    {"buDoIt", {25, 8, 75, 25}},
                    {"laTxtResult", {37, 40, 213, 15}},
                    {"laTotal", {26, 56, 86, 15}},
                    {"meSourceOfLines", {15, 85, 200, 380}},
                    {"Splitter1", {216, 85, 15, 392}},
                    {"meOutput", {231, 85, 399, 380}}}},
        ResizeCase{"100 higher: the panes' bottoms stay 12 above the client's, the splitter reaches down",
                   {545, 577},
                   {{"buQuit", {445, 8, 85, 25}},
                    {"meSourceOfLines", {15, 85, 200, 480}},
                    {"Splitter1", {216, 85, 15, 492}},
                    {"meOutput", {231, 85, 299, 480}}}},
        ResizeCase{"narrower than the splitter plus 30: output pane of width 0, splitter unmoved",
                   {240, 477},
                   {{"buQuit", {140, 8, 85, 25}},
                    {"buDoIt", {-14, 8, 75, 25}},
                    {"meSourceOfLines", {15, 85, 200, 380}},
                    {"Splitter1", {216, 85, 15, 392}},
                    {"meOutput", {231, 85, 0, 380}}}},
        ResizeCase{"no client at all: widths and heights never below 0",
                   {0, 0},
                   {{"buQuit", {-100, 8, 85, 25}},
                    {"buDoIt", {-37, 8, 75, 25}},
                    {"laTxtResult", {-106, 40, 213, 15}},
                    {"laTotal", {-43, 56, 86, 15}},
                    {"meSourceOfLines", {15, 85, 200, 0}},
                    {"Splitter1", {216, 85, 15, 0}},
                    {"meOutput", {231, 85, 0, 0}}}}));

TEST(Labels, GrowAndShrinkAboutTheirCentres)
{
    const FormLayout layout(description());
    struct Case {
        int captionWidth;
        int totalWidth;
        int captionLeft;
        int totalLeft;
    };
    // 741 is narrower than "(Not yet known)": its left edge lies right of the
    // caption's. A caption wider than 242 begins left of the client.
    for (const Case& c : {Case{213, 86, 15, 15}, Case{213, 21, 15, 48}, Case{248, 22, -3, 47}, Case{242, 0, 0, 58},
                          Case{243, 1, 0, 58}}) {
        const auto placed = place(layout, {545, 477}, c.captionWidth, c.totalWidth, 17);
        EXPECT_EQ(placed.at("laTxtResult"), (Rect{c.captionLeft, 40, c.captionWidth, 17}));
        EXPECT_EQ(placed.at("laTotal"), (Rect{c.totalLeft, 56, c.totalWidth, 17}));
    }
}

// A window that holds only a layout: the host a drag talks to.
class LayoutOnly : public LayoutHost {
public:
    explicit LayoutOnly(int ppi = 96, Size client = {545, 477}) : layout(description()), client(client)
    {
        layout.ScaleTo(ppi);
    }
    void ContentChanged(std::size_t) override {}
    int LimitSplitterOffset(std::size_t bar, int offset) const override
    {
        return layout.LimitSplitterOffset(bar, offset, client);
    }
    void MoveSplitter(std::size_t bar, int newLeft) override
    {
        layout.MoveSplitter(bar, newLeft);
        ++moves;
    }
    Rect bounds(const char* name) const { return place(layout, client, 1, 1, 1).at(name); }
    int left() const { return layout.SplitterLeft(indexOf("Splitter1")); }

    FormLayout layout;
    Size client;
    int moves = 0;
};

struct LimitCase {
    const char* what;
    int ppi;
    Size client;
    int offset;
    int limited;
    int sourceWidth; // after the move
    int outputWidth;
};

class SplitterLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SplitterLimit, KeepsTheBarAndItsNeighboursInTheClient)
{
    const LimitCase& c = GetParam();
    LayoutOnly host(c.ppi, c.client);
    const std::size_t bar = indexOf("Splitter1");
    const int before = host.left();
    EXPECT_EQ(host.LimitSplitterOffset(bar, c.offset), c.limited) << c.what;
    host.MoveSplitter(bar, before + c.limited);
    EXPECT_EQ(host.bounds("meSourceOfLines").width, c.sourceWidth) << c.what;
    EXPECT_EQ(host.bounds("meOutput").width, c.outputWidth) << c.what;
    EXPECT_EQ(host.bounds("Splitter1").left, before + c.limited) << c.what;
    EXPECT_EQ(host.bounds("meOutput").left, host.bounds("Splitter1").right()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Drags, SplitterLimit,
    ::testing::Values(LimitCase{"far left stops at the minimum size 30", 96, {545, 477}, -1000, -186, 14, 485},
                      LimitCase{"far right stops at W - 30", 96, {545, 477}, 1000, 299, 499, 0},
                      LimitCase{"a move inside the limits is kept", 96, {545, 477}, -16, -16, 184, 315},
                      LimitCase{"no offset", 96, {545, 477}, 0, 0, 200, 299},
                      LimitCase{"output pane already 0 wide: no move right", 96, {240, 477}, 10, 0, 200, 0},
                      LimitCase{"output pane already 0 wide: moves left", 96, {240, 477}, -10, -10, 190, 4},
                      LimitCase{"at 144 dpi the minimum 30 is not scaled", 144, {818, 716}, -1000, -294, 6, 743},
                      LimitCase{"at 144 dpi far right", 144, {818, 716}, 1000, 449, 749, 0}));

TEST(SplitterDrag, ProposesFromThePressPointLimitsOffersAndMoves)
{
    LayoutOnly host;
    const std::size_t bar = indexOf("Splitter1");
    SplitterDrag drag;
    std::vector<int> offered;
    const SplitterDrag::CanOffset record = [&](int& offset, bool& accept) {
        EXPECT_TRUE(accept) << "accept is true on entry";
        offered.push_back(offset);
    };
    EXPECT_FALSE(drag.Move(100, host.left(), host, bar, record)) << "no drag before a press";
    drag.Press(500, host.left());
    EXPECT_TRUE(drag.Active());
    EXPECT_TRUE(drag.Move(490, host.left(), host, bar, record));
    EXPECT_EQ(host.left(), 206);
    EXPECT_TRUE(drag.Move(470, host.left(), host, bar, record)); // travel -30 from the press
    EXPECT_EQ(host.left(), 186);
    EXPECT_FALSE(drag.Move(470, host.left(), host, bar, record)) << "no travel, no move";
    EXPECT_TRUE(drag.Move(100, host.left(), host, bar, record)); // far left: limited
    EXPECT_EQ(host.left(), 30);
    EXPECT_TRUE(drag.Release(520, host.left(), host, bar, record)); // the release moves to its point
    EXPECT_EQ(host.left(), 236);
    EXPECT_FALSE(drag.Active());
    EXPECT_FALSE(drag.Move(600, host.left(), host, bar, record));
    EXPECT_EQ(offered, (std::vector<int>{-10, -20, 0, -156, 206}));
    EXPECT_EQ(host.moves, 4);
}

TEST(SplitterDrag, TheHandlerMayChangeOrRefuseTheOffset)
{
    LayoutOnly host;
    const std::size_t bar = indexOf("Splitter1");
    SplitterDrag drag;
    drag.Press(300, host.left());
    EXPECT_FALSE(drag.Move(310, host.left(), host, bar, [](int&, bool& accept) { accept = false; }));
    EXPECT_EQ(host.left(), 216);
    EXPECT_TRUE(drag.Move(320, host.left(), host, bar, [](int& offset, bool&) { offset /= 2; }));
    EXPECT_EQ(host.left(), 226);
    EXPECT_TRUE(drag.Move(320, host.left(), host, bar, {})) << "no handler: the limited offset is applied";
    EXPECT_EQ(host.left(), 236);
}

TEST(Anchors, NamesJoinedByCommas)
{
    EXPECT_EQ(ParseAnchors(""), 0u);
    EXPECT_EQ(ParseAnchors("akTop"), unsigned(akTop));
    EXPECT_EQ(ParseAnchors("akLeft, akTop,akRight ,akBottom"), unsigned(akLeft | akTop | akRight | akBottom));
    EXPECT_THROW(ParseAnchors("akLeft,akMiddle"), ELayoutError);
    EXPECT_THROW(ParseAnchors("aktop"), ELayoutError);
}

TEST(Rounding, HalvesAwayFromZero)
{
    struct Case {
        long long n, d;
        int q;
    };
    for (const Case& c :
         {Case{3, 2, 2}, Case{5, 2, 3}, Case{-3, 2, -2}, Case{-5, 2, -3}, Case{7, 3, 2}, Case{8, 3, 3}, Case{-7, 3, -2},
          Case{-8, 3, -3}, Case{3, -2, -2}, Case{0, 5, 0}, Case{1, 3, 0}, Case{-1, 3, 0}})
        EXPECT_EQ(RoundDiv(c.n, c.d), c.q) << c.n << "/" << c.d;
    EXPECT_EQ(Scale(445, 144, 96), 668);
    EXPECT_EQ(Scale(-15, 144, 96), -23);
}

TEST(LayoutDescription, RefusesSplittersNamingNoControlAndUnknownAnchors)
{
    FormDescription e = description();
    for (Property& p : e.controls[static_cast<std::size_t>(e.indexOf("Splitter1"))].properties)
        if (p.name == "RightControl") p.value.text = "meNothing";
    EXPECT_THROW(FormLayout{e}, ELayoutError);
    FormDescription f = description();
    for (Property& p : f.controls[0].properties)
        if (p.name == "Anchors") p.value.text = "akTop,akSideways";
    EXPECT_THROW(FormLayout{f}, ELayoutError);
}

} // namespace
