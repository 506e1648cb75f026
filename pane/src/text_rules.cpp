// The text rules of a pane's lines (see text_rules.h): grapheme cluster and
// word boundaries by UAX #29, and the editing words built on them. Each
// boundary is decided from the characters around it alone (the rules that
// need more context look back over a run of attached characters or of
// regional indicators), so the walks below only read near where they start.
#include "velmoor/pane/text_rules.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmoor::text_rules {

namespace {

struct UnicodeRange {
    char32_t first, last;
    std::uint8_t value;
};

#include "unicode_tables.inc"

// ---- the properties of a code point ----------------------------------------

// All properties of a code point in 16 bits: the grapheme break value in bits
// 0-3, the word break value in bits 4-8, then one bit a binary property.
constexpr std::uint16_t kPictographic = 1u << 9;
constexpr std::uint16_t kWhiteSpace = 1u << 10;
constexpr std::uint16_t kIdeographic = 1u << 11;
constexpr std::uint16_t kPunctuation = 1u << 12;
constexpr char32_t kCodePoints = 0x110000;
constexpr unsigned kBlockShift = 7;
constexpr char32_t kBlockSize = 1u << kBlockShift;

// The properties of every code point in two stages: blocks of 128 code
// points, each block's values stored once however many blocks share them.
// Built from the range tables on first use (about a millisecond).
class PropertyTable {
public:
    PropertyTable()
    {
        std::vector<std::uint16_t> flat(kCodePoints, 0);
        auto fill = [&](const auto& ranges, auto set) {
            for (const UnicodeRange& r : ranges)
                for (char32_t c = r.first; c <= r.last && c < kCodePoints; ++c) flat[c] = set(flat[c], r.value);
        };
        fill(kGraphemeBreakRanges, [](std::uint16_t v, std::uint8_t x) { return static_cast<std::uint16_t>(v | x); });
        fill(kWordBreakRanges, [](std::uint16_t v, std::uint8_t x) { return static_cast<std::uint16_t>(v | x << 4); });
        auto flag = [](std::uint16_t bit) {
            return [bit](std::uint16_t v, std::uint8_t) { return static_cast<std::uint16_t>(v | bit); };
        };
        fill(kExtendedPictographicRanges, flag(kPictographic));
        fill(kWhiteSpaceRanges, flag(kWhiteSpace));
        fill(kIdeographicScriptRanges, flag(kIdeographic));
        fill(kPunctuationRanges, flag(kPunctuation));

        stage1_.resize(kCodePoints / kBlockSize);
        std::unordered_map<std::u16string, std::uint32_t> seen;
        for (char32_t block = 0; block < kCodePoints / kBlockSize; ++block) {
            const std::u16string key(reinterpret_cast<const char16_t*>(flat.data() + block * kBlockSize), kBlockSize);
            const auto [it, added] = seen.emplace(key, static_cast<std::uint32_t>(stage2_.size()));
            if (added)
                stage2_.insert(stage2_.end(), flat.begin() + block * kBlockSize,
                               flat.begin() + (block + 1) * kBlockSize);
            stage1_[block] = it->second;
        }
    }

    std::uint16_t at(char32_t c) const
    {
        if (c >= kCodePoints) return 0;
        return stage2_[stage1_[c >> kBlockShift] + (c & (kBlockSize - 1))];
    }

private:
    std::vector<std::uint32_t> stage1_;
    std::vector<std::uint16_t> stage2_;
};

const PropertyTable& properties()
{
    static const PropertyTable table;
    return table;
}

// ---- UTF-8 -------------------------------------------------------------------

// One character of the line: its code point and where it ends. A byte that
// does not start well-formed UTF-8 is a character of its own (U+FFFD).
struct Char {
    char32_t cp = 0;
    std::size_t end = 0;
};

Char decodeAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) return {b0, i + 1};
    int length = 0;
    char32_t cp = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {0xFFFD, i + 1};
    }
    if (s.size() - i < static_cast<std::size_t>(length)) return {0xFFFD, i + 1};
    for (int k = 1; k < length; ++k) {
        const unsigned b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) return {0xFFFD, i + 1};
        cp = cp << 6 | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, i + 1};
    return {cp, i + static_cast<std::size_t>(length)};
}

// Where the character that ends at `i` starts.
std::size_t startBefore(std::string_view s, std::size_t i)
{
    for (std::size_t k = 1; k <= 4 && k <= i; ++k) {
        const auto b = static_cast<unsigned char>(s[i - k]);
        if ((b & 0xC0) != 0x80) return decodeAt(s, i - k).end == i ? i - k : i - 1;
    }
    return i - 1;
}

std::size_t nextChar(std::string_view s, std::size_t i)
{
    return decodeAt(s, i).end;
}

// A character with its properties, as the rules see it.
struct Unit {
    std::size_t start = 0, end = 0;
    std::uint16_t props = 0;
    bool found = false;
    GraphemeBreak grapheme() const { return static_cast<GraphemeBreak>(props & 0xF); }
    WordBreak word() const { return static_cast<WordBreak>(props >> 4 & 0x1F); }
    bool is(std::uint16_t bit) const { return (props & bit) != 0; }
};

Unit unitAt(std::string_view s, std::size_t i)
{
    const Char c = decodeAt(s, i);
    return {i, c.end, properties().at(c.cp), true};
}

Unit unitBefore(std::string_view s, std::size_t i)
{
    return unitAt(s, startBefore(s, i));
}

// Places a walk may stop at: a character's start, or the line's end.
std::size_t snap(std::string_view s, std::size_t at)
{
    if (at >= s.size()) return s.size();
    std::size_t k = at;
    while (k > 0 && at - k < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return k < at && decodeAt(s, k).end > at ? k : at;
}

// ---- grapheme clusters -------------------------------------------------------

bool graphemeControl(GraphemeBreak g)
{
    return g == GraphemeBreak::Control || g == GraphemeBreak::CR || g == GraphemeBreak::LF;
}

bool graphemeBreakAt(std::string_view s, std::size_t i)
{
    using G = GraphemeBreak;
    if (i == 0 || i >= s.size()) return true; // GB1, GB2
    const Unit a = unitBefore(s, i), b = unitAt(s, i);
    const G ga = a.grapheme(), gb = b.grapheme();
    if (ga == G::CR && gb == G::LF) return false;                                              // GB3
    if (graphemeControl(ga) || graphemeControl(gb)) return true;                               // GB4, GB5
    if (ga == G::L && (gb == G::L || gb == G::V || gb == G::LV || gb == G::LVT)) return false; // GB6
    if ((ga == G::LV || ga == G::V) && (gb == G::V || gb == G::T)) return false;               // GB7
    if ((ga == G::LVT || ga == G::T) && gb == G::T) return false;                              // GB8
    if (gb == G::Extend || gb == G::ZWJ) return false;                                         // GB9
    if (gb == G::SpacingMark) return false;                                                    // GB9a
    if (ga == G::Prepend) return false;                                                        // GB9b
    if (ga == G::ZWJ && b.is(kPictographic)) {
        // GB11: a pictograph, attached characters, ZWJ, and a pictograph.
        std::size_t k = a.start;
        while (k > 0) {
            const Unit c = unitBefore(s, k);
            if (c.grapheme() == G::Extend) {
                k = c.start;
                continue;
            }
            return !c.is(kPictographic);
        }
        return true;
    }
    if (ga == G::Regional_Indicator && gb == G::Regional_Indicator) {
        // GB12, GB13: flags pair up from the run's start.
        std::size_t run = 0;
        for (std::size_t k = i; k > 0;) {
            const Unit c = unitBefore(s, k);
            if (c.grapheme() != G::Regional_Indicator) break;
            ++run;
            k = c.start;
        }
        return run % 2 == 0;
    }
    return true; // GB999
}

// ---- words --------------------------------------------------------------------

bool ignorable(WordBreak w)
{
    return w == WordBreak::Extend || w == WordBreak::Format || w == WordBreak::ZWJ;
}

bool lineBreak(WordBreak w)
{
    return w == WordBreak::CR || w == WordBreak::LF || w == WordBreak::Newline;
}

// The character before `i` as the word rules see it (WB4): attached
// characters (Extend, Format, ZWJ) belong to the one before them, unless
// that is a line break or there is none, when the first of them stands for
// itself. None at the line's start.
Unit effectiveBefore(std::string_view s, std::size_t i)
{
    if (i == 0) return {};
    Unit u = unitBefore(s, i);
    if (!ignorable(u.word())) return u;
    Unit first = u;
    while (first.start > 0) {
        const Unit c = unitBefore(s, first.start);
        if (ignorable(c.word())) {
            first = c;
            continue;
        }
        return lineBreak(c.word()) ? first : c;
    }
    return first;
}

// The character after the one at `i` as the word rules see it: past its
// attached characters. None at the line's end.
Unit effectiveAfter(std::string_view s, std::size_t i)
{
    std::size_t k = nextChar(s, i);
    while (k < s.size()) {
        const Unit c = unitAt(s, k);
        if (!ignorable(c.word())) return c;
        k = nextChar(s, k);
    }
    return {};
}

bool letter(const Unit& u)
{
    return u.found && (u.word() == WordBreak::ALetter || u.word() == WordBreak::Hebrew_Letter);
}

bool hebrew(const Unit& u)
{
    return u.found && u.word() == WordBreak::Hebrew_Letter;
}

bool numeric(const Unit& u)
{
    return u.found && u.word() == WordBreak::Numeric;
}

bool katakana(const Unit& u)
{
    return u.found && u.word() == WordBreak::Katakana;
}

bool midLetterQ(WordBreak w)
{
    return w == WordBreak::MidLetter || w == WordBreak::MidNumLet || w == WordBreak::Single_Quote;
}

bool midNumQ(WordBreak w)
{
    return w == WordBreak::MidNum || w == WordBreak::MidNumLet || w == WordBreak::Single_Quote;
}

// The editing rules' additions: East Asian ideographs and kana, and
// punctuation and symbols that are neither word connectors nor pictographs.
bool ideographic(const Unit& u)
{
    return u.is(kIdeographic) || u.word() == WordBreak::Katakana;
}

bool punctuation(const Unit& u)
{
    return u.is(kPunctuation) && !u.is(kPictographic) && u.word() != WordBreak::ExtendNumLet;
}

bool wordBreakAt(std::string_view s, std::size_t i, WordRules rules)
{
    using W = WordBreak;
    if (i == 0 || i >= s.size()) return true; // WB1, WB2
    const Unit raw = unitBefore(s, i), b = unitAt(s, i);
    const W ra = raw.word(), wb = b.word();
    if (ra == W::CR && wb == W::LF) return false;               // WB3
    if (lineBreak(ra) || lineBreak(wb)) return true;            // WB3a, WB3b
    if (ra == W::ZWJ && b.is(kPictographic)) return false;      // WB3c
    if (ra == W::WSegSpace && wb == W::WSegSpace) return false; // WB3d
    if (ignorable(wb)) return false;                            // WB4
    const Unit a = effectiveBefore(s, i);
    const W wa = a.word();
    const bool standard = rules == WordRules::Standard;
    if (letter(a) && letter(b)) return false; // WB5
    if (standard) {
        if (letter(a) && midLetterQ(wb) && letter(effectiveAfter(s, i))) return false;               // WB6
        if (letter(effectiveBefore(s, a.start)) && midLetterQ(wa) && letter(b)) return false;        // WB7
        if (hebrew(a) && wb == W::Single_Quote) return false;                                        // WB7a
        if (hebrew(a) && wb == W::Double_Quote && hebrew(effectiveAfter(s, i))) return false;        // WB7b
        if (hebrew(effectiveBefore(s, a.start)) && wa == W::Double_Quote && hebrew(b)) return false; // WB7c
    }
    if (numeric(a) && numeric(b)) return false; // WB8
    if (letter(a) && numeric(b)) return false;  // WB9
    if (numeric(a) && letter(b)) return false;  // WB10
    if (standard) {
        if (numeric(effectiveBefore(s, a.start)) && midNumQ(wa) && numeric(b)) return false; // WB11
        if (numeric(a) && midNumQ(wb) && numeric(effectiveAfter(s, i))) return false;        // WB12
    }
    if (katakana(a) && katakana(b)) return false; // WB13
    if ((letter(a) || numeric(a) || katakana(a) || wa == W::ExtendNumLet) && wb == W::ExtendNumLet)
        return false;                                                                    // WB13a
    if (wa == W::ExtendNumLet && (letter(b) || numeric(b) || katakana(b))) return false; // WB13b
    if (wa == W::Regional_Indicator && wb == W::Regional_Indicator) {
        // WB15, WB16: flags pair up from the run's start.
        std::size_t run = 0;
        for (Unit c = a; c.found && c.word() == W::Regional_Indicator; c = effectiveBefore(s, c.start)) ++run;
        return run % 2 == 0;
    }
    if (!standard) {
        // Invisible characters at the line's start (a byte order mark, a
        // direction mark) belong to the word after them.
        if (ignorable(wa) && !b.is(kWhiteSpace)) return false;
        if (ideographic(a) && ideographic(b)) return false;
        if (punctuation(a) && punctuation(b)) return false;
    }
    return true; // WB999
}

// ASCII letters and digits: any two side by side stay in one word.
bool asciiWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether two neighbouring characters, neither an attached one, stay in one
// word whatever stands around them (letters and digits, kana, and for
// editing ideographs and punctuation): the walks below take such pairs
// without asking the whole rule, which keeps a long word quick to cross.
bool joinsAlways(const Unit& a, const Unit& b, WordRules rules)
{
    if (ignorable(a.word()) || ignorable(b.word())) return false;
    if ((letter(a) || numeric(a)) && (letter(b) || numeric(b))) return true; // WB5, WB8-WB10
    if (katakana(a) && katakana(b)) return true;                             // WB13
    return rules == WordRules::Editing && ((ideographic(a) && ideographic(b)) || (punctuation(a) && punctuation(b)));
}

// The start of the editing word segment that holds the character at `at`.
std::size_t segmentStart(std::string_view s, std::size_t at)
{
    return isWordBoundary(s, at, WordRules::Editing) ? at : previousWordBoundary(s, at, WordRules::Editing);
}

bool blankAt(std::string_view s, std::size_t segment)
{
    return segment < s.size() && wordKindAt(s, segment) == WordKind::Blank;
}

// Back over the blanks before a place, then to the start of the segment
// before them (the line's start when there is none).
std::size_t backOneWord(std::string_view s, std::size_t at)
{
    constexpr WordRules rules = WordRules::Editing;
    std::size_t j = at;
    while (j > 0) {
        const std::size_t start = previousWordBoundary(s, j, rules);
        if (!blankAt(s, start)) break;
        j = start;
    }
    return j > 0 ? previousWordBoundary(s, j, rules) : 0;
}

} // namespace

const char* unicodeVersion()
{
    return kUnicodeVersion;
}

// ---- grapheme clusters ---------------------------------------------------------

bool isGraphemeBoundary(std::string_view line, std::size_t at)
{
    if (at > line.size() || snap(line, at) != at) return false;
    return graphemeBreakAt(line, at);
}

std::size_t nextGraphemeBoundary(std::string_view line, std::size_t at)
{
    if (at >= line.size()) return line.size();
    std::size_t j = nextChar(line, snap(line, at));
    while (j < line.size() && !graphemeBreakAt(line, j)) j = nextChar(line, j);
    return j;
}

std::size_t previousGraphemeBoundary(std::string_view line, std::size_t at)
{
    at = std::min(at, line.size());
    if (at == 0) return 0;
    const std::size_t snapped = snap(line, at);
    std::size_t j = snapped < at ? snapped : startBefore(line, at);
    while (j > 0 && !graphemeBreakAt(line, j)) j = startBefore(line, j);
    return j;
}

// ---- words ------------------------------------------------------------------------

bool isWordBoundary(std::string_view line, std::size_t at, WordRules rules)
{
    if (at > line.size() || snap(line, at) != at) return false;
    return wordBreakAt(line, at, rules);
}

std::size_t nextWordBoundary(std::string_view line, std::size_t at, WordRules rules)
{
    if (at >= line.size()) return line.size();
    Unit before = unitAt(line, snap(line, at));
    while (before.end < line.size()) {
        if (asciiWordByte(line[before.start]) && asciiWordByte(line[before.end])) {
            // Over a run of ASCII letters and digits, a byte at a time.
            std::size_t k = before.end;
            while (k + 1 < line.size() && asciiWordByte(line[k + 1])) ++k;
            before = unitAt(line, k);
            continue;
        }
        const Unit after = unitAt(line, before.end);
        if (!joinsAlways(before, after, rules) && wordBreakAt(line, after.start, rules)) return after.start;
        before = after;
    }
    return line.size();
}

std::size_t previousWordBoundary(std::string_view line, std::size_t at, WordRules rules)
{
    at = std::min(at, line.size());
    if (at == 0) return 0;
    const std::size_t snapped = snap(line, at);
    Unit after = unitAt(line, snapped < at ? snapped : startBefore(line, at));
    while (after.start > 0) {
        if (asciiWordByte(line[after.start]) && asciiWordByte(line[after.start - 1])) {
            std::size_t k = after.start - 1;
            while (k > 0 && asciiWordByte(line[k - 1])) --k;
            after = unitAt(line, k);
            continue;
        }
        const Unit before = unitBefore(line, after.start);
        if (!joinsAlways(before, after, rules) && wordBreakAt(line, after.start, rules)) return after.start;
        after = before;
    }
    return 0;
}

// ---- editing words ---------------------------------------------------------------

WordKind wordKindAt(std::string_view line, std::size_t segment)
{
    if (segment >= line.size()) return WordKind::Blank;
    // The first character that is not an invisible one at the line's start.
    Unit u = unitAt(line, segment);
    for (std::size_t k = nextChar(line, segment);
         ignorable(u.word()) && k < line.size() && !wordBreakAt(line, k, WordRules::Editing); k = nextChar(line, k))
        u = unitAt(line, k);
    if (u.is(kWhiteSpace)) return WordKind::Blank;
    return punctuation(u) ? WordKind::Punctuation : WordKind::Word;
}

std::size_t nextWordStop(std::string_view line, std::size_t at)
{
    constexpr WordRules rules = WordRules::Editing;
    if (at >= line.size()) return line.size();
    at = snap(line, at);
    std::size_t j = at;
    if (!blankAt(line, segmentStart(line, at))) j = nextWordBoundary(line, at, rules);
    while (blankAt(line, segmentStart(line, j))) j = nextWordBoundary(line, j, rules);
    return j;
}

std::size_t previousWordStop(std::string_view line, std::size_t at)
{
    return backOneWord(line, std::min(at, line.size()));
}

Span wordAt(std::string_view line, std::size_t at)
{
    const std::size_t n = line.size();
    at = snap(line, std::min(at, n));
    if (at == n && n > 0 && wordKindAt(line, segmentStart(line, startBefore(line, n))) != WordKind::Word) return {n, n};
    std::size_t start = at;
    if (at > 0) start = backOneWord(line, at < n ? nextChar(line, at) : at);
    const std::size_t end =
        blankAt(line, start) || start >= n ? start : nextWordBoundary(line, start, WordRules::Editing);
    return {start, end};
}

Span wordWithBlanksAt(std::string_view line, std::size_t at)
{
    constexpr WordRules rules = WordRules::Editing;
    const std::size_t n = line.size();
    if (n == 0) return {0, 0};
    at = snap(line, std::min(at, n));
    const std::size_t probe = at < n ? at : startBefore(line, n);
    std::size_t start = segmentStart(line, probe);
    std::size_t end = nextWordBoundary(line, probe, rules);
    if (blankAt(line, start)) {
        while (start > 0) {
            const std::size_t before = previousWordBoundary(line, start, rules);
            if (!blankAt(line, before)) break;
            start = before;
        }
    }
    while (blankAt(line, end)) end = nextWordBoundary(line, end, rules);
    return {start, end};
}

} // namespace velmoor::text_rules
