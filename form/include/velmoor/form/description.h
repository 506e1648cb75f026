#pragma once
// The control table of a window, read from its layout description: a form
// in the XML layout format of the interface designer, of which this reader
// takes the subset the program's windows use. The window itself, then each
// control in creation order with its class, name, design bounds and
// properties, and the tab order. No toolkit is involved, so every widget set
// builds the same window from the same description.
#include "velmoor/form/geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::form {

struct Value {
    enum class Kind { String, Number, Bool, Rect };
    Kind kind = Kind::String;
    std::string text; // String: also the designer's enum, set and cstring values
    long long number = 0;
    bool boolean = false;
    Rect rect;
};

struct Property {
    std::string name;
    Value value;
    // False for settings of the program's own (stdset="0"), true for the
    // widget's standard ones.
    bool standard = true;
};

struct ControlDescription {
    std::string className;
    std::string name;
    Rect bounds;                      // the "geometry" property, at the design density of 96 dpi
    std::vector<Property> properties; // every property but "geometry", in order

    const Property* find(std::string_view propertyName) const;
    // Typed reads; an absent property gives nullopt, one of another kind
    // raises ELayoutError.
    std::optional<std::string> stringProperty(std::string_view propertyName) const;
    std::optional<long long> numberProperty(std::string_view propertyName) const;
    std::optional<bool> boolProperty(std::string_view propertyName) const;
    // The control's text: "text", else "plainText", else empty.
    std::string text() const;
};

struct FormDescription {
    std::string className;                    // the window class the description is for
    ControlDescription window;                // the window; its bounds' size is the client size
    std::vector<ControlDescription> controls; // in creation order
    std::vector<std::string> tabOrder;        // control names, first to last

    // The index of the named control in `controls`, or -1.
    int indexOf(std::string_view name) const;
};

// Reads a layout description. Raises ELayoutError when the text is not
// well-formed XML or not a window description: no <ui> root, no window, a
// control without a class or name, two controls of one name, a property of a
// kind this reader does not know, a tab stop naming no control, or controls
// nested inside controls.
FormDescription ParseFormDescription(std::string_view document);

} // namespace velmoor::form
