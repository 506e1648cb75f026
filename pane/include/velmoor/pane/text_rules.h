#pragma once
// Where a caret may stop and where words start and end in a line of a
// pane's text, the same on every system: grapheme cluster boundaries and
// word boundaries by the Unicode text segmentation rules (UAX #29, extended
// grapheme clusters), and the editing words the keys and the mouse go by.
//
// Editing words are the UAX #29 word segments tailored as a plain-text
// editor's users expect them: punctuation never joins letters or digits
// ("can't" and "3.14" are three words each), a run of punctuation marks and
// symbols is a word of its own, and a run of Han, Hiragana and Katakana is
// one word. Blanks (White_Space) make no word.
//
// Everything works on a line's UTF-8 bytes with byte offsets, and looks only
// at the characters near the place asked about, so a line of many megabytes
// costs no more than a short one (a cluster or a word is read whole, so
// finding the end of a word of a million letters reads that word). A byte
// that is not part of well-formed UTF-8 counts as one character of its own.
// The character properties come from tables generated at build time from
// the Unicode Character Database.
#include <cstddef>
#include <string_view>

namespace velmoor::text_rules {

// The version of the Unicode Character Database the tables were made from.
const char* unicodeVersion();

// ---- grapheme clusters -----------------------------------------------------

// Whether a cluster boundary stands at a byte offset (the line's two ends
// always are; a place inside a character never is).
bool isGraphemeBoundary(std::string_view line, std::size_t at);
// The first boundary after `at` (the line's size at its end), and the last
// one before it (0 at its start).
std::size_t nextGraphemeBoundary(std::string_view line, std::size_t at);
std::size_t previousGraphemeBoundary(std::string_view line, std::size_t at);

// ---- word boundaries -------------------------------------------------------

enum class WordRules {
    Standard, // UAX #29 word boundaries as written
    Editing,  // tailored for editing (see above)
};

bool isWordBoundary(std::string_view line, std::size_t at, WordRules rules);
std::size_t nextWordBoundary(std::string_view line, std::size_t at, WordRules rules);
std::size_t previousWordBoundary(std::string_view line, std::size_t at, WordRules rules);

// ---- editing words ---------------------------------------------------------

// What an editing word segment holds, by its first character.
enum class WordKind { Blank, Punctuation, Word };
WordKind wordKindAt(std::string_view line, std::size_t segmentStart);

// The stops of Ctrl+Right and Ctrl+Left within a line, in the line's
// order: forward over the word or punctuation at the place, then over the
// blanks after it (so to the start of the next word); back over blanks,
// then to the start of the word or punctuation before them. At the line's
// end (start) the place itself.
std::size_t nextWordStop(std::string_view line, std::size_t at);
std::size_t previousWordStop(std::string_view line, std::size_t at);

struct Span {
    std::size_t from = 0, to = 0;
    bool operator==(const Span&) const = default;
};

// The word at a place, as a double click in Qt's plain-text editor and the
// desktop's screen readers take it: it starts where a step back by one word
// from just after the place lands (at the line's start, there), and ends at
// the end of the segment it starts with; empty where that segment is blanks,
// and at the end of a line that ends in blanks or punctuation.
Span wordAt(std::string_view line, std::size_t at);
// The word at a place as the Windows edit box takes it on a double click:
// the segment of the character after the place (before it at the line's
// end) with the blanks after it; on blanks, all the blanks there.
Span wordWithBlanksAt(std::string_view line, std::size_t at);

} // namespace velmoor::text_rules
