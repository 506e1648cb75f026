#pragma once
// Plain pixel geometry shared by the form layer and the widget sets, and the
// one rounding rule of all scaling: to the nearest pixel, halves away from zero.
namespace velmoor::form {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

// numerator / denominator rounded to the nearest integer, halves away from
// zero. The denominator must not be 0.
int RoundDiv(long long numerator, long long denominator);

// value * to / from, rounded by RoundDiv: a length at density `from` seen at
// density `to`.
inline int Scale(int value, int to, int from)
{
    return RoundDiv(static_cast<long long>(value) * to, from);
}

} // namespace velmoor::form
