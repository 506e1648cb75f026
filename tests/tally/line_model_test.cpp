// How the bytes of a file become lines: line breaks, decoding, the zero cut,
// the end of the text and the dropped last piece. Each row is checked on the
// library's decoder and on the reference model; a few are also loaded from a
// real file into a LineStorePane.
#include "velmoor/reference/model.h"
#include "test_support.h"
#include "velmoor/tally/line_store_pane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace velmoor::test {
namespace {

using Lines = std::vector<std::string>;

struct ModelCase {
    std::string what;
    std::string bytes;
    Lines lines;
};

void verifyModel(const ModelCase& c)
{
    SCOPED_TRACE(c.what + " [" + hex(c.bytes.substr(0, 40)) + "]");
    EXPECT_EQ(decodeLines(c.bytes), c.lines);
    EXPECT_EQ(ref::linesOf(c.bytes), c.lines) << "reference";
}

TEST(LineModel, LineBreaks)
{
    const ModelCase cases[] = {
        {"empty file", "", {}},
        {"CR LF", "\r\n", {""}},
        {"LF", "\n", {""}},
        {"CR", "\r", {""}},
        {"CR LF CR LF", "\r\n\r\n", {"", ""}},
        {"LF LF", "\n\n", {"", ""}},
        {"CR CR", "\r\r", {"", ""}},
        {"LF CR", "\n\r", {"", ""}},
        {"CR CR LF", "\r\r\n", {"", ""}},
        {"LF CR LF", "\n\r\n", {"", ""}},
        {"a", "a", {"a"}},
        {"a CR LF", "a\r\n", {"a"}},
        {"a LF", "a\n", {"a"}},
        {"a CR", "a\r", {"a"}},
        {"two breaks at the end", "a\n\n", {"a", ""}},
        {"three breaks at the end", "a\r\n\r\n\r\n", {"a", "", ""}},
        {"mixed", "a\nb\r\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},
        {"LF only", "x\ny\nz\n", {"x", "y", "z"}},
        {"CR only", "x\ry\rz\r", {"x", "y", "z"}},
        {"blank first line", "\nx", {"", "x"}},
        {"blanks and tabs kept", " \ta\t \r\n\t\r\n", {" \ta\t ", "\t"}},
    };
    for (const auto& c : cases) verifyModel(c);
}

TEST(LineModel, ByteOrderMarkAndZeroCut)
{
    const ModelCase cases[] = {
        {"mark kept", "\xEF\xBB\xBF*x\r\ny", {"\xEF\xBB\xBF*x", "y"}},
        {"only the mark", "\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
        {"zero inside line 1", "a\nb\0c\nd\n"s, {"a", "b"}},
        {"zero first", "\0abc\n"s, {}},
        {"zero at the start of a line", "a\n\0b"s, {"a"}},
        {"zero at the start of line 2 keeps line 1 blank", "a\n\n\0"s, {"a", ""}},
        {"zero right after a CR", "a\r\0\n"s, {"a"}},
        {"UTF-16 little-endian AB",
         "\xFF\xFE"
         "A\0B\0"s,
         {"??A"}},
        {"UTF-16 big-endian AB", "\xFE\xFF\0A\0B"s, {"??"}},
        {"lead byte before the zero, then the end", "ab\xE9\0"s, {"ab"}},
        {"lead byte before the zero, more after", "ab\xE9\0\0"s, {"ab?"}},
    };
    for (const auto& c : cases) verifyModel(c);
}

TEST(LineModel, IllFormedSequences)
{
    const ModelCase cases[] = {
        {"Windows-1252",
         "Montr\xE9"
         "al\r\n",
         {"Montr?al"}},
        {"stray continuation",
         "x\x80"
         "ABC\n",
         {"x?ABC"}},
        {"run of continuations", "\x80\x80\x80\x80\x80x\n", {"??x"}},
        {"two-byte lead without continuation", "\xC3x\n", {"?x"}},
        {"lead then lead", "\xC3\xC3\xA9\n", {"?\xC3\xA9"}},
        {"cut three-byte", "\xE2\x82x\n", {"?x"}},
        {"cut four-byte", "\xF0\x9F\x98x\n", {"?x"}},
        {"F8 lead", "\xF8\x88\x80\x80\x80x\n", {"??x"}},
        {"FF lead", "\xFFx\n", {"?x"}},
        {"euro", "\xE2\x82\xAC\n", {"\xE2\x82\xAC"}},
        {"well-formed mix",
         "Z\xC3\xBCrich \xE6\x97\xA5 \xF0\x9F\x98\x80",
         {"Z\xC3\xBCrich \xE6\x97\xA5 \xF0\x9F\x98\x80"}},
        {"surrogate D800", "\xED\xA0\x80x\n", {"?x"}},
        {"surrogate DFFF", "\xED\xBF\xBFx\n", {"?x"}},
        {"below the surrogates", "\xED\x9F\xBF\n", {"\xED\x9F\xBF"}},
        {"above the surrogates", "\xEE\x80\x80\n", {"\xEE\x80\x80"}},
        {"surrogate pair in three-byte forms", "\xED\xA0\xBD\xED\xB8\x80\n", {"??"}},
        {"U+10000", "\xF0\x90\x80\x80\n", {"\xF0\x90\x80\x80"}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF\n", {"\xF4\x8F\xBF\xBF"}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80x\n", {"?x"}},
        {"F7 sequence", "\xF7\xBF\xBF\xBFx\n", {"?x"}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBFx\n", {"?x"}},
        {"overlong four-byte CR",
         "a\xF0\x80\x80\x8D"
         "b\n",
         {"a?b"}},
    };
    for (const auto& c : cases) verifyModel(c);
}

TEST(LineModel, EndOfText)
{
    const ModelCase cases[] = {
        {"E9 and x at the end", "ab\xE9x", {"ab"}},
        {"E9 and a line break at the end", "ab\xE9\n", {"ab?"}},
        {"E9 and a CR at the end", "ab\xE9\r", {"ab?"}},
        {"only C3", "\xC3", {}},
        {"C3 at the end", "ab\xC3", {"ab"}},
        {"C3 and x at the end", "ab\xC3x", {"ab?x"}},
        {"F0 and a line break", "ab\xF0\n", {"ab"}},
        {"F0 and two line breaks", "ab\xF0\n\n", {"ab?", ""}},
        {"F0 and a break on a line of its own", "ab\n\n\xF0\n", {"ab", ""}},
        {"lone continuation at the end", "ab\x80", {"ab"}},
        {"three continuations at the end", "ab\x80\x80\x80", {"ab"}},
        {"four continuations at the end", "ab\x80\x80\x80\x80", {"ab?"}},
        {"cut euro at the end", "ab\xE2\x82", {"ab"}},
        {"cut euro and a break", "ab\xE2\x82\n", {"ab?"}},
        {"lead on the last line after a break", "a\n\xE9", {"a"}},
        {"C3 before CR LF", "ab\xC3\r\n", {"ab?"}},
        {"E9 before LF before x", "ab\xE9\nx", {"ab?", "x"}},
        {"FF two bytes from the end", "ab\xFF\r\n", {"ab"}},
        {"euro exactly at the end", "ab\xE2\x82\xAC", {"ab\xE2\x82\xAC"}},
        {"four-byte exactly at the end", "\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}},
    };
    for (const auto& c : cases) verifyModel(c);
}

TEST(LineModel, OverlongForms)
{
    const ModelCase cases[] = {
        {"C1 81 is A", "\xC1\x81\n", {"A"}},
        {"E0 81 81 is A", "\xE0\x81\x81\n", {"A"}},
        {"C0 AF is slash", "x\xC0\xAFy", {"x/y"}},
        {"E0 9F BF is U+07FF", "\xE0\x9F\xBF", {"\xDF\xBF"}},
        {"overlong zero ends the text",
         "a\nb\xC0\x80"
         "c\nd",
         {"a", "b"}},
        {"three-byte overlong zero", "\xE0\x80\x80x", {}},
        {"overlong CR",
         "a\xC0\x8D"
         "b",
         {"a", "b"}},
        {"overlong LF",
         "a\xC0\x8A"
         "b",
         {"a", "b"}},
        {"overlong CR then overlong LF",
         "a\xC0\x8D\xC0\x8A"
         "b",
         {"a", "", "b"}},
        {"overlong CR then LF", "a\xC0\x8D\nb", {"a", "", "b"}},
        {"CR then overlong LF",
         "a\r\xC0\x8A"
         "b",
         {"a", "", "b"}},
        {"three-byte overlong CR",
         "a\xE0\x80\x8D"
         "b",
         {"a", "b"}},
        {"overlong break at the end", "a\xC0\x8D", {"a"}},
        {"overlong breaks only", "\xC0\x8A\xC0\x8A", {"", ""}},
        {"overlong tab", "\xC0\x89x", {"\tx"}},
    };
    for (const auto& c : cases) verifyModel(c);
}

TEST(LineModel, LongLines)
{
    const std::string u65534(65534, 'a');
    const std::string u65535(65535, 'b');
    std::string astral; // 32767 characters above U+FFFF: 65,534 UTF-16 units
    for (int i = 0; i < 32767; ++i) astral += "\xF0\x9F\x98\x80";
    std::string astralPlus = astral + "c"; // 65,535 units
    const ModelCase cases[] = {
        {"65534 units", u65534 + "\r\nx", {u65534, "x"}},
        {"65535 units", "x\n" + u65535 + "\n", {"x", u65535}},
        {"65534 units in pairs", astral + "\n", {astral}},
        {"65535 units with pairs", astralPlus, {astralPlus}},
        {"a megabyte", std::string(1 << 20, 'm'), {std::string(1 << 20, 'm')}},
    };
    for (const auto& c : cases) verifyModel(c);
}

class LineModelFile : public ScratchDir {};

// The pane loaded from a real file holds the same lines.
TEST_F(LineModelFile, PaneLoadsTheLinesOfTheFile)
{
    const std::string cases[] = {
        "a\nb\r\nc\rd",
        "\xFF\xFE"
        "A\0B\0"s,
        "Montr\xE9"
        "al\r\n\xEF\xBB\xBF*",
        "ab\xE9x",
        std::string(70000, 'q') + "\n\n",
        "\xC0\x8D\xC1\x81",
        "",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(hex(bytes.substr(0, 40)));
        writeFile("f.txt", bytes);
        LineStorePane pane;
        pane.appendLine("old text");
        pane.loadFromFile("f.txt");
        EXPECT_EQ(linesOfPane(pane), ref::linesOf(bytes));
    }
}

} // namespace
} // namespace velmoor::test
