// The report's text and the title that stands in before the program sets one.
#include "velmoor/form/report.h"

#include <gtest/gtest.h>

using namespace velmoor::form;

namespace {

constexpr const char* kTail =
    "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";

struct TextCase {
    const char* what;
    std::string message;
    std::string shown; // the message part of the report
};

class Report : public ::testing::TestWithParam<TextCase> {};

TEST_P(Report, MessageWithItsFullStopThenTheInstructions)
{
    EXPECT_EQ(ReportText(GetParam().message), GetParam().shown + kTail) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Report,
    ::testing::Values(TextCase{"the open error", "Unable to open file \"StatesWithArea.txt\"",
                               "Unable to open file \"StatesWithArea.txt\"."},
                      TextCase{"already ends with a full stop", "Done.", "Done."},
                      TextCase{"empty stays empty", "", ""}, TextCase{"a lone full stop", ".", "."},
                      TextCase{"ends with a blank", "x ", "x ."}, TextCase{"ends with a line break", "x\r\n", "x\r\n."},
                      TextCase{"UTF-8 kept as it is", "Caf\xC3\xA9", "Caf\xC3\xA9."},
                      TextCase{"four-byte UTF-8 kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80."},
                      TextCase{"not UTF-8: taken in the code page",
                               "Montr\xE9"
                               "al",
                               "Montr\xC3\xA9"
                               "al."},
                      TextCase{"a stray last byte from the code page", "x\xE9", "x\xC3\xA9."},
                      TextCase{"overlong form is not UTF-8", "\xC1\x81", "\xC3\x81\xC2\x81."},
                      TextCase{"surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80."}));

TEST(Report, CodePageDecoderIsOnlyAskedForTextThatIsNotUtf8)
{
    static int calls = 0;
    calls = 0;
    const CodePageDecoder upper = [](std::string_view bytes) {
        ++calls;
        return std::string("decoded:") + std::string(bytes.size(), '?');
    };
    EXPECT_EQ(ReportMessage("plain", upper), "plain.");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ReportMessage("a\xFF", upper), "decoded:??.");
    EXPECT_EQ(calls, 1);
}

TEST(Utf8, WellFormedOnly)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    for (const Case& c :
         {Case{"", true}, Case{"abc", true}, Case{"\xC2\x80", true}, Case{"\xDF\xBF", true}, Case{"\xE0\xA0\x80", true},
          Case{"\xEF\xBF\xBF", true}, Case{"\xF0\x90\x80\x80", true}, Case{"\xF4\x8F\xBF\xBF", true},
          Case{"\x80", false}, Case{"\xC0\x80", false}, Case{"\xC2", false}, Case{"\xE0\x80\x80", false},
          Case{"\xED\xBF\xBF", false}, Case{"\xF0\x80\x80\x80", false}, Case{"\xF4\x90\x80\x80", false},
          Case{"\xF8\x88\x80\x80\x80", false}, Case{"\xE2\x82", false}, Case{"a\xC3(", false}})
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Title, ProgramFileNameWithoutFolderAndExtension)
{
    struct Case {
        const char* path;
        const char* title;
    };
    for (const Case& c :
         {Case{"C:\\Program Files\\Velmoor\\velmoor.exe", "velmoor"}, Case{"/usr/bin/velmoor", "velmoor"},
          Case{"velmoor", "velmoor"}, Case{"./build/app/velmoor.test.exe", "velmoor.test"},
          Case{"Z:/x/y\\prog.EXE", "prog"}, Case{"", ""}, Case{"dir.d/prog", "prog"}})
        EXPECT_EQ(TitleFromProgramPath(c.path), c.title) << c.path;
}

} // namespace
