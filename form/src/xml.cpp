// The XML reader behind the layout descriptions: one recursive descent over
// the bytes, with every fault reported as an ELayoutError at its offset.
#include "xml.h"

#include "velmoor/form/errors.h"

#include <cstdint>

namespace velmoor::form::xml {

// Turns the bytes of a document into a tree of Elements, or throws at the first fault. Parse runs
// a Reader whose methods share one cursor, pos_, and advance it over what they accept. element()
// reads a start tag and leaves the rest to content(), which calls element() again for every child,
// so the recursion follows the nesting. The lookups scan in document order and return pointers
// into the tree, which last only as long as the element they point into.
const std::string* Element::attribute(std::string_view key) const
{
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

const Element* Element::child(std::string_view childName) const
{
    for (const Element& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

namespace {

// Holds only a view of the document, so the bytes must outlive the Reader; names, values and text
// are copied into the tree.
class Reader {
public:
    explicit Reader(std::string_view doc) : doc_(doc) {}

    Element document()
    {
        skipMisc();
        // Tested before the root is read, because "<!DOCTYPE" also begins with '<' and would
        // otherwise fail as a missing name.
        if (starts("<!DOCTYPE")) fail("document type declarations are not accepted");
        if (!starts("<")) fail("the document has no root element");
        Element root = element(1);
        skipMisc();
        // Blanks, comments and processing instructions are already skipped here, so whatever
        // remains, a second root included, is a fault.
        if (pos_ != doc_.size()) fail("text after the root element");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw ELayoutError("The layout description is not well-formed at byte " + std::to_string(pos_) + ": " + what);
    }

    // Near the end substr returns fewer bytes, which simply compare unequal. pos_ must not pass
    // the end of doc_, or substr throws.
    bool starts(std::string_view s) const { return doc_.substr(pos_, s.size()) == s; }
    bool atEnd() const { return pos_ >= doc_.size(); }
    // The '\0' at the end matches none of the characters callers look for, so a cut-off document
    // takes their ordinary error paths.
    char peek() const { return atEnd() ? '\0' : doc_[pos_]; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameChar(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are accepted undecoded, which lets UTF-8 names through whole.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '-' || c == '.' || u >= 0x80;
    }

    void skipSpace()
    {
        while (!atEnd() && isSpace(doc_[pos_])) ++pos_;
    }

    void skipPast(std::string_view terminator, const char* what)
    {
        const auto end = doc_.find(terminator, pos_);
        if (end == std::string_view::npos) fail(std::string("unterminated ") + what);
        // pos_ moves only after the terminator is found, so an unterminated construct is reported
        // at its opening.
        pos_ = end + terminator.size();
    }

    // Blanks, comments and processing instructions (the XML declaration among them).
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (starts("<?")) skipPast("?>", "processing instruction");
            else if (starts("<!--")) skipPast("-->", "comment");
            else return;
        }
    }

    std::string name()
    {
        const std::size_t start = pos_;
        while (!atEnd() && isNameChar(doc_[pos_])) ++pos_;
        if (pos_ == start) fail("a name was expected");
        return std::string(doc_.substr(start, pos_ - start));
    }

    // Expects a code point up to 0x10FFFF, which entity() ensures. Each continuation byte carries
    // six bits: 0x20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // At '&': one entity reference, appended to out decoded.
    void entity(std::string& out)
    {
        const auto semi = doc_.find(';', pos_);
        // Allows at most 11 bytes between '&' and ';', so a stray '&' is not paired with a distant
        // semicolon.
        if (semi == std::string_view::npos || semi - pos_ > 12) fail("unterminated entity reference");
        const std::string_view ref = doc_.substr(pos_ + 1, semi - pos_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) fail("empty character reference");
            std::uint32_t cp = 0;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else fail("bad character reference");
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
                // Checked after each digit, so cp is at most 0x10FFFF before the next
                // multiplication and cannot overflow 32 bits. For "&#65;" cp goes 6, then 65.
                if (cp > 0x10FFFF) fail("character reference beyond Unicode");
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                fail("character reference to a character XML does not allow");
            appendUtf8(out, cp);
        } else {
            fail("unknown entity &" + std::string(ref) + ";");
        }
        // pos_ stays on the '&' until now, so the faults above are reported where the reference
        // begins.
        pos_ = semi + 1;
    }

    std::string attributeValue()
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'') fail("an attribute value must be quoted");
        ++pos_;
        std::string value;
        for (;;) {
            if (atEnd()) fail("unterminated attribute value");
            const char c = doc_[pos_];
            if (c == quote) break;
            if (c == '<') fail("'<' inside an attribute value");
            if (c == '&') {
                // The decoded character goes straight into value and is not scanned again: "&lt;"
                // is accepted where a bare '<' is not, and "&amp;lt;" yields the text "&lt;".
                entity(value);
                continue;
            }
            value += c;
            ++pos_;
        }
        ++pos_;
        return value;
    }

    Element element(int depth)
    {
        // The root has depth 1, so kMaxDepth levels are accepted and the next one fails before
        // recursing further.
        if (depth > kMaxDepth) fail("elements nested too deeply");
        ++pos_; // '<'
        Element e;
        e.name = name();
        for (;;) {
            // Remembered to tell whether skipSpace moved. In a="1"b="2" it does not, and the
            // second attribute is refused; "/>" and '>' need no blank before them.
            const std::size_t before = pos_;
            skipSpace();
            if (starts("/>")) {
                pos_ += 2;
                return e;
            }
            if (peek() == '>') {
                ++pos_;
                break;
            }
            if (pos_ == before) fail("a blank was expected before an attribute");
            std::string key = name();
            skipSpace();
            if (peek() != '=') fail("'=' was expected after an attribute name");
            ++pos_;
            skipSpace();
            std::string value = attributeValue();
            // Must come before the emplace_back, which moves key away. It also keeps names unique,
            // so attribute() has one possible answer.
            if (e.attribute(key)) fail("attribute " + key + " given twice");
            e.attributes.emplace_back(std::move(key), std::move(value));
        }
        content(e, depth);
        return e;
    }

    // Reads up to and including the closing tag of e. Text on both sides of a child lands in the
    // same e.text, blanks included. The longer openings are tested before "<!", which would
    // otherwise match comments and CDATA sections too.
    void content(Element& e, int depth)
    {
        for (;;) {
            if (atEnd()) fail("element " + e.name + " is not closed");
            const char c = doc_[pos_];
            if (c == '&') {
                entity(e.text);
            } else if (c != '<') {
                e.text += c;
                ++pos_;
            } else if (starts("</")) {
                pos_ += 2;
                // Each call closes only its own element, so "<a><b></a>" fails while b is being
                // read.
                if (name() != e.name) fail("closing tag does not match " + e.name);
                skipSpace();
                if (peek() != '>') fail("'>' was expected");
                ++pos_;
                return;
            } else if (starts("<!--")) {
                skipPast("-->", "comment");
            } else if (starts("<![CDATA[")) {
                const std::size_t start = pos_ + 9;
                skipPast("]]>", "CDATA section");
                // pos_ is now past the "]]>", hence the 3 taken off; an empty section gives length
                // 0. The bytes are added as they stand, with no entity decoding.
                e.text.append(doc_.substr(start, pos_ - 3 - start));
            } else if (starts("<?")) {
                skipPast("?>", "processing instruction");
            } else if (starts("<!")) {
                fail("declarations are not accepted inside elements");
            } else {
                // pos_ is still on the '<', which element() steps over itself.
                e.children.push_back(element(depth + 1));
            }
        }
    }

    std::string_view doc_;
    std::size_t pos_ = 0;
};

} // namespace

Element Parse(std::string_view document)
{
    return Reader(document).document();
}

} // namespace velmoor::form::xml
