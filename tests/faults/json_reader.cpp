/*
 * Turns JSON text into a tree of JsonValue nodes by recursive descent, and gives two checked ways
 * of taking values out of that tree. parseJson() runs one Reader over the text: document() asks
 * value() for the root, and value() calls itself for array elements and object members, and
 * string() for keys and text. These steps share one cursor, pos_, which only moves forward, so
 * each must leave it just past what it consumed. After the root, document() accepts nothing but
 * whitespace.
 */
#include "json_reader.h"

#include "velmoor/reference/model.h"

#include <stdexcept>

namespace faults {
namespace {

class Reader {
public:
    // Keeps a reference, so the text must outlive the reader. parseJson() meets this by using a
    // temporary within one expression.
    explicit Reader(const std::string& text) : s_(text) {}

    JsonValue document()
    {
        JsonValue v = value();
        space();
        if (pos_ != s_.size()) throw std::runtime_error("trailing bytes after the JSON value");
        return v;
    }

private:
    void space()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Skips whitespace, then looks without consuming: pos_ is left on the returned byte, so a
    // caller can step over it with a plain increment.
    char peek()
    {
        space();
        if (pos_ >= s_.size()) throw std::runtime_error("unexpected end of JSON");
        return s_[pos_];
    }
    void expect(char c)
    {
        if (peek() != c) throw std::runtime_error(std::string("expected '") + c + "' at " + std::to_string(pos_));
        ++pos_;
    }
    JsonValue value()
    {
        JsonValue v;
        const char c = peek();
        if (c == '{') {
            v.kind = JsonValue::Kind::Object;
            ++pos_;
            // The empty object is settled before the loop, since the loop insists on a key. For
            // the same reason {"a":1,} is refused: after the comma, string() finds } where it
            // expects a quote.
            if (peek() == '}') {
                ++pos_;
                return v;
            }
            for (;;) {
                std::string key = string();
                expect(':');
                // A repeated key overwrites the earlier member: {"a":1,"a":2} keeps 2.
                v.object[key] = value();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Kind::Array;
            ++pos_;
            if (peek() == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.array.push_back(value());
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.string = string();
            return v;
        }
        if (s_.compare(pos_, 4, "null") == 0) {
            pos_ += 4;
            return v;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Kind::Number;
            std::size_t used = 0;
            // Parsing stops at the first byte that cannot belong to an integer: for 12,3 it gives
            // 12 and used is 2. For 1.5 the .5 stays unread, and the next check in the caller
            // throws.
            v.number = std::stoll(s_.substr(pos_), &used);
            pos_ += used;
            return v;
        }
        throw std::runtime_error("unexpected JSON byte at " + std::to_string(pos_));
    }
    unsigned hex4()
    {
        if (pos_ + 4 > s_.size()) throw std::runtime_error("short \\u escape");
        const unsigned v = static_cast<unsigned>(std::stoul(s_.substr(pos_, 4), nullptr, 16));
        pos_ += 4;
        return v;
    }
    std::string string()
    {
        expect('"');
        std::string out;
        // Past the opening quote, bytes are taken straight from s_, because peek() would swallow
        // spaces that belong to the string.
        for (;;) {
            if (pos_ >= s_.size()) throw std::runtime_error("unterminated JSON string");
            const auto c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20 || c >= 0x80) throw std::runtime_error("raw control or non-ASCII byte in a JSON string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            const char e = s_.at(pos_++);
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (s_.compare(pos_, 2, "\\u") != 0) throw std::runtime_error("lone high surrogate");
                    pos_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) throw std::runtime_error("bad low surrogate");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    throw std::runtime_error("lone low surrogate");
                }
                velmoor::ref::appendUtf8(out, cp);
                break;
            }
            default:
                throw std::runtime_error("bad JSON escape");
            }
        }
    }

    const std::string& s_;
    std::size_t pos_ = 0;
};

} // namespace

// The reference points into this value's own map, so it lasts only as long as that member does.
// Any kind but Object throws just as a missing key does.
const JsonValue& JsonValue::at(const std::string& key) const
{
    const auto it = object.find(key);
    if (kind != Kind::Object || it == object.end()) throw std::runtime_error("no JSON member " + key);
    return it->second;
}

// All or nothing: one element of another kind throws, while an empty array gives an empty vector.
std::vector<std::string> JsonValue::strings() const
{
    if (kind != Kind::Array) throw std::runtime_error("not a JSON array");
    std::vector<std::string> out;
    for (const auto& v : array) {
        if (v.kind != Kind::String) throw std::runtime_error("not a JSON string");
        out.push_back(v.string);
    }
    return out;
}

JsonValue parseJson(const std::string& text)
{
    return Reader(text).document();
}

} // namespace faults
