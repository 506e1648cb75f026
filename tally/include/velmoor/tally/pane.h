#pragma once
// The two things the tally writes to: a pane seen as an ordered list of lines,
// and a label that holds one caption. The window implements them with widgets,
// the command-line runner with plain stores.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmoor {

class Pane {
public:
    virtual ~Pane() = default;

    // Afterwards the pane does not wrap; its lines are cut at line breaks only.
    virtual void setWordWrapOff() = 0;
    // Replaces the whole text with the lines the line model makes of the file.
    // Throws EFOpenError / EReadError before changing anything.
    virtual void loadFromFile(const std::string& fileName) = 0;
    virtual std::int64_t lineCount() const = 0;
    // Line i, 0 <= i < lineCount(), without its line break. The view stays
    // valid until the pane is next changed.
    virtual std::string_view lineAt(std::int64_t index) const = 0;
    virtual void clear() = 0;
    // The text becomes a new last line; the lines already there are unchanged.
    virtual void appendLine(std::string_view text) = 0;
};

class Label {
public:
    virtual ~Label() = default;
    virtual void setCaption(std::string_view text) = 0;
    virtual std::string caption() const = 0;
};

} // namespace velmoor
