#pragma once
// A small reader for the XML that layout descriptions are written in:
// elements, attributes, character data with the predefined and numeric
// entities, CDATA sections, comments and processing instructions. Document
// type declarations are refused. Nothing here belongs to any toolkit.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoor::form::xml {

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // the character data directly inside, concatenated
    std::vector<Element> children;

    // The attribute's value, or nullptr.
    const std::string* attribute(std::string_view key) const;
    // The first child of that name, or nullptr.
    const Element* child(std::string_view childName) const;
};

// Parses a whole document and returns its root element. Throws ELayoutError
// with the byte offset of the fault for anything that is not well-formed, and
// for nesting deeper than kMaxDepth, so hostile input cannot exhaust the stack.
Element Parse(std::string_view document);

inline constexpr int kMaxDepth = 64;

} // namespace velmoor::form::xml
