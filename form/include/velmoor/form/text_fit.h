#pragma once
// The window's font rule: the desktop's font, made smaller where a
// self-sizing label's text would not fit the room the layout gives it. Both
// widget sets follow it; they only measure a text at a candidate size. Sizes
// count whole steps of the font's own unit: tenths of a point for a font set
// in points, pixels for one set in pixels.
#include "velmoor/form/description.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::form {

// The width in pixels that `text` takes, as its label measures it, in the
// font at a size of `steps`. Asked at the base size, it gives the width in
// the base font itself, whose size may lie between two steps.
using TextWidthAt = std::function<int(std::string_view text, int steps)>;

// The largest size no larger than baseSteps at which the text is at most
// maxWidth pixels wide. Returns baseSteps, meaning the base font as it is,
// when the text fits already, when the text or the room is empty (a width
// of 0 or less) or when the base is a single step; otherwise a smaller size,
// at least 1 (1 when not even that fits). Widths grow about in proportion to
// the size but hinting makes the last steps uneven: the proportional guess
// is walked down until the text fits, then up while one step more still fits.
int FitTextSize(int baseSteps, std::string_view text, int maxWidth, const TextWidthAt& widthAt);

// A self-sizing label that keeps its centre (anchored at neither side), and
// the widest its text may be: twice the distance from its design centre to
// the nearer side of the design client area, seen at the density in force,
// so that the label placed about that centre stays inside the client.
struct LabelRoom {
    std::size_t control; // index in the description's controls
    std::string text;
    int maxWidth;
};

// The rooms of the description's labels at the density pixelsPerInch, in
// creation order. Raises ELayoutError for an unknown anchor name.
std::vector<LabelRoom> LabelRooms(const FormDescription& description, int pixelsPerInch);

// The size for the window and every control in it: baseSteps fitted to each
// label's room in turn, each fit starting from the size the one before chose.
int FitFontToLabels(int baseSteps, const FormDescription& description, int pixelsPerInch, const TextWidthAt& widthAt);

} // namespace velmoor::form
