#pragma once
// The placing rules of a window's controls. Each control keeps its design
// bounds and its anchors: anchored at both ends of an axis it stretches with
// the client area, at the far end only it keeps its distance to that end, at
// the near end only it stays put, and at neither it keeps its centre at the
// same fraction of the client's length (an auto-sized label grows and shrinks
// about that centre). A splitter bar moves only by dragging; the control
// before it ends at the bar, the control after it starts there. Widths and
// heights are never below 0. The whole window is scaled by one factor to the
// screen density, each control's position and size on its own.
#include "velmoor/form/description.h"
#include "velmoor/form/geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velmoor::form {

enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// "akLeft,akTop": the anchor names joined by commas. Raises ELayoutError on
// an unknown name.
unsigned ParseAnchors(std::string_view text);

inline constexpr int kDesignPixelsPerInch = 96;
// A splitter's least left edge when its description gives none.
inline constexpr int kDefaultSplitterMinSize = 30;

struct ControlPlacement {
    Rect design; // at the density in force
    unsigned anchors = akLeft | akTop;
    bool autoSize = false; // width and height follow the content
};

// What a splitter and an auto-sized control need from the window that holds
// them. The window implements it; the controls never know the window's class.
class LayoutHost {
public:
    virtual ~LayoutHost() = default;
    // The content of an auto-sized control changed: place the controls again.
    virtual void ContentChanged(std::size_t control) = 0;
    // The offset of a drag of the bar, limited to what the layout allows.
    virtual int LimitSplitterOffset(std::size_t bar, int offset) const = 0;
    // The bar's left edge moves to newLeft; the neighbours follow at once.
    virtual void MoveSplitter(std::size_t bar, int newLeft) = 0;
};

// A control that the window's layout places as its control `index` and that
// tells the layout of its changes: an auto-sized label, a splitter bar.
class LayoutMember {
public:
    void AttachToLayout(LayoutHost* host, std::size_t index)
    {
        host_ = host;
        index_ = index;
    }

protected:
    LayoutHost* host_ = nullptr;
    std::size_t index_ = 0;
};

class FormLayout {
public:
    FormLayout() = default;
    // From a description: the anchors ("Anchors"), auto-sizing ("AutoSize"),
    // the window's screen position ("Left", "Top") and the splitters (class
    // TSplitter, with "LeftControl", "RightControl" and "MinSize"). Raises
    // ELayoutError for an unknown anchor or a splitter naming no control.
    explicit FormLayout(const FormDescription& description);

    std::size_t size() const { return placements_.size(); }
    const ControlPlacement& placement(std::size_t control) const { return placements_[control]; }

    // The client size of the design, at the density in force.
    Size designClient() const { return designClient_; }
    // Where the client area's top-left corner goes on the screen; not scaled.
    Point position() const { return position_; }
    int pixelsPerInch() const { return pixelsPerInch_; }

    // Scales the design client size and every control's design position and
    // size, each value on its own, to the density `pixelsPerInch`; the
    // splitters' left edges with them, their minimum sizes not. Gaps between
    // neighbours are read afresh from the scaled bounds. A density of 0 or
    // less, or the one in force, changes nothing. Returns whether it scaled.
    bool ScaleTo(int pixelsPerInch);

    // The bounds of every control in a client area of the given size. The
    // natural size of an auto-sized control is asked of `natural`, which is
    // called for those controls only.
    std::vector<Rect> Place(Size client, const std::function<Size(std::size_t)>& natural) const;

    bool IsSplitter(std::size_t control) const { return splitterOf(control) != nullptr; }
    int SplitterLeft(std::size_t bar) const;
    int SplitterMinSize(std::size_t bar) const;
    // The offset limited: moving left, the bar's left edge stays at its
    // minimum size or more and the control before it keeps a width of 0 or
    // more; moving right, the bar stays within the client and the control
    // after it keeps a width of 0 or more. When that control already has
    // width 0 the bar can only move left.
    int LimitSplitterOffset(std::size_t bar, int offset, Size client) const;
    void MoveSplitter(std::size_t bar, int newLeft);

private:
    struct Splitter {
        std::size_t bar = 0;
        std::optional<std::size_t> before, after;
        int left = 0; // the bar's own left edge
        int minSize = kDefaultSplitterMinSize;
        int gapBefore = 0; // from the control before's right edge to the bar
        int gapAfter = 0;  // from the bar's right edge to the control after
    };
    const Splitter* splitterOf(std::size_t control) const;
    Splitter* splitterOf(std::size_t control);
    void measureGaps(Splitter& s) const;
    Rect placeOne(std::size_t control, Size client, Size natural) const;

    std::vector<ControlPlacement> placements_;
    std::vector<Splitter> splitters_;
    Size designClient_;
    Point position_;
    int pixelsPerInch_ = kDesignPixelsPerInch;
};

// One drag of a splitter bar, from the press of the left button to its
// release. The widget set feeds it the pointer's screen x and the bar's left
// edge; the window limits and applies each step.
class SplitterDrag {
public:
    // Proposed offsets go through this before the move; it may change the
    // offset or refuse the move.
    using CanOffset = std::function<void(int& offset, bool& accept)>;

    void Press(int pointerX, int barLeft);
    bool Active() const { return active_; }
    // A move of the pointer with the button held: the offset is the bar's
    // left edge at the press plus the pointer's travel since, minus the bar's
    // present left edge; limited by the host, offered to canOffset, then
    // applied. Returns whether the bar moved.
    bool Move(int pointerX, int barLeft, LayoutHost& host, std::size_t bar, const CanOffset& canOffset);
    // The release: a last move to the release point, then the drag ends.
    bool Release(int pointerX, int barLeft, LayoutHost& host, std::size_t bar, const CanOffset& canOffset);
    void Cancel() { active_ = false; }

private:
    bool active_ = false;
    int pressX_ = 0;
    int pressLeft_ = 0;
};

} // namespace velmoor::form
