// The window's font rule: fitting a size to the self-sizing labels' rooms.
#include "velmoor/form/text_fit.h"

#include "velmoor/form/layout.h"

#include <algorithm>

namespace velmoor::form {

// Finds one font size, in steps, for labels held by neither side of the window. LabelRooms picks
// those labels and works out each one's room, and FitFontToLabels passes the size through
// FitTextSize label by label. Text widths come from the caller's widthAt.
int FitTextSize(int baseSteps, std::string_view text, int maxWidth, const TextWidthAt& widthAt)
{
    const int width = widthAt(text, baseSteps);
    if (width <= maxWidth || width <= 0 || maxWidth <= 0) return baseSteps;
    if (baseSteps <= 1) return baseSteps;
    // The proportional guess need not be exact, so the loops correct it: 12 steps at width 200 for
    // a room of 150 start from 9, then go down or up.
    int steps = std::clamp(static_cast<int>(static_cast<long long>(baseSteps) * maxWidth / width), 1, baseSteps - 1);
    while (steps > 1 && widthAt(text, steps) > maxWidth) --steps;
    while (steps + 1 < baseSteps && widthAt(text, steps + 1) <= maxWidth) ++steps;
    return steps;
}

std::vector<LabelRoom> LabelRooms(const FormDescription& d, int pixelsPerInch)
{
    std::vector<LabelRoom> rooms;
    const int clientWidth = d.window.bounds.width;
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const ControlDescription& c = d.controls[i];
        if (c.className != "TLabel" || !c.boolProperty("AutoSize").value_or(false)) continue;
        // A label without anchors is anchored at the left, as the layout has it.
        const auto anchors = c.stringProperty("Anchors");
        if (!anchors || (ParseAnchors(*anchors) & (akLeft | akRight)) != 0) continue;
        const int centre = (c.bounds.left + c.bounds.right()) / 2;
        const int nearer = std::min(centre, clientWidth - centre);
        // Twice the distance to the nearer edge: centre 100 in a client width of 300 gives 200
        // before scaling. A centre outside gives 0, which FitTextSize takes as no limit.
        rooms.push_back(
            LabelRoom{i, c.text(), static_cast<int>(2LL * std::max(0, nearer) * pixelsPerInch / kDesignPixelsPerInch)});
    }
    return rooms;
}

int FitFontToLabels(int baseSteps, const FormDescription& d, int pixelsPerInch, const TextWidthAt& widthAt)
{
    int steps = baseSteps;
    // Each label starts from the size the last one left, so the result never exceeds baseSteps.
    for (const LabelRoom& room : LabelRooms(d, pixelsPerInch))
        steps = FitTextSize(steps, room.text, room.maxWidth, widthAt);
    return steps;
}

} // namespace velmoor::form
