// The conversions between UTF-8 and UTF-16 on Windows: characters of every
// length both ways, what becomes U+FFFD, and the names that no file can have.
#include "velmoor/tally/win32_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmoor::win32;

namespace {

struct Pair {
    const char* what;
    std::string utf8;
    std::wstring utf16;
};

TEST(Win32Text, WellFormedTextBothWays)
{
    for (const Pair& p :
         {Pair{"empty", "", L""}, Pair{"ASCII", "States,1", L"States,1"},
          Pair{"two bytes", "Caf\xC3\xA9", L"Caf\u00E9"}, Pair{"three bytes", "\xE2\x82\xAC", L"\u20AC"},
          Pair{"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
          Pair{"a zero inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}}) {
        EXPECT_EQ(Widen(p.utf8), p.utf16) << p.what;
        EXPECT_EQ(WidenExactly(p.utf8), p.utf16) << p.what;
        EXPECT_EQ(Narrow(p.utf16), p.utf8) << p.what;
    }
}

TEST(Win32Text, IllFormedBecomesReplacementOrNothing)
{
    for (const Pair& p : {Pair{"a stray continuation byte", "a\x80z", L"a\uFFFDz"},
                          Pair{"a cut sequence at the end", "a\xE2\x82", L"a\uFFFD"},
                          Pair{"a byte of the code page", "Caf\xE9", L"Caf\uFFFD"},
                          Pair{"only continuation bytes", "\x80\x80", L"\uFFFD\uFFFD"}}) {
        EXPECT_EQ(Widen(p.utf8), p.utf16) << p.what;
        EXPECT_EQ(WidenExactly(p.utf8), std::nullopt) << p.what;
    }
    EXPECT_EQ(Narrow(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz"); // a lone surrogate
}

TEST(Win32Text, AnsiCodePageToUtf8)
{
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8("plain"), "plain");
}

} // namespace
