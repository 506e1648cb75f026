// The control table read from layout descriptions: the window's own
// description, the XML forms a description may take, and descriptions that
// must be refused with an error rather than give a half-built window.
#include "velmoor/form/description.h"
#include "velmoor/form/errors.h"

#include <gtest/gtest.h>

#include <string>

// The real description is linked in as raw bytes with a separate length. A const at namespace
// scope has internal linkage by default, so extern is what ties these names to the linked symbols.
extern const char kTvelmoorF1Ui[];
extern const std::size_t kTvelmoorF1Ui_size;

using namespace velmoor;
using namespace velmoor::form;

namespace {

// Builds the string from pointer and length, so nothing depends on a terminating NUL after the
// bytes.
std::string windowDescription()
{
    return std::string(kTvelmoorF1Ui, kTvelmoorF1Ui_size);
}

// A description of one window holding the given controls.
std::string wrap(const std::string& controls, const std::string& extra = "")
{
    // The controls land inside the window's widget, as siblings of each other. The extra text
    // lands after that widget but still inside the ui root, which is where the tab stop cases put
    // their tabstops element.
    return "<?xml version=\"1.0\"?>\n<ui version=\"4.0\"><class>TTest</class>"
           "<widget class=\"QWidget\" name=\"w\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
           "<width>100</width><height>50</height></rect></property>" +
           controls + "</widget>" + extra + "</ui>";
}

// Always supplies a name and a geometry, so a refusal case built on it fails because of what it
// adds in the second argument and not for want of these. That argument goes after the geometry, at
// the level of the button's own properties.
std::string button(const std::string& name, const std::string& more = "")
{
    return "<widget class=\"TButton\" name=\"" + name +
           "\"><property name=\"geometry\"><rect><x>1</x><y>2</y><width>3</width><height>4</height></rect>"
           "</property>" +
           more + "</widget>";
}

TEST(WindowDescription, ControlsInCreationOrderWithDesignBoundsAndTexts)
{
    const FormDescription d = ParseFormDescription(windowDescription());
    EXPECT_EQ(d.className, "TvelmoorF1");
    EXPECT_EQ(d.window.name, "velmoorF1");
    EXPECT_EQ(d.window.bounds.width, 545);
    EXPECT_EQ(d.window.bounds.height, 477);
    // Left and Top are read as ordinary number properties, apart from the width and height checked
    // through bounds.
    EXPECT_EQ(d.window.numberProperty("Left"), 933);
    EXPECT_EQ(d.window.numberProperty("Top"), 296);
    EXPECT_EQ(d.window.stringProperty("OnCreate"), "FormCreate");

    struct Expected {
        const char* name;
        const char* cls;
        Rect bounds;
        const char* text;
    };
    // The order of the rows matters: row i is compared with control i, so this table pins the
    // order of creation as well as the values. The splitter's empty text means that text() is
    // expected to give an empty string for it.
    const Expected expected[] = {
        {"buQuit", "TButton", {445, 8, 85, 25}, "buQuit"},
        {"meSourceOfLines", "TMemo", {15, 85, 200, 380}, "meSourceOfLines"},
        {"laTxtResult", "TLabel", {15, 40, 213, 15}, "The total of the numbers in the lines is...."},
        {"laTotal", "TLabel", {15, 56, 86, 15}, "(Not yet known)"},
        {"buDoIt", "TButton", {15, 8, 75, 25}, "Do It"},
        {"meOutput", "TMemo", {231, 85, 299, 380}, "meOutput"},
        {"Splitter1", "TSplitter", {216, 85, 15, 392}, ""},
    };
    // ASSERT rather than EXPECT, because a differing count must end the test here. The loop runs
    // over d.controls and would index past the end of expected if there were more controls than
    // rows.
    ASSERT_EQ(d.controls.size(), std::size(expected));
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(d.controls[i].name, expected[i].name);
        EXPECT_EQ(d.controls[i].className, expected[i].cls);
        EXPECT_EQ(d.controls[i].bounds, expected[i].bounds);
        EXPECT_EQ(d.controls[i].text(), expected[i].text);
    }
    // Four of the seven controls are tab stops, the labels and the splitter being absent. Here the
    // list holds names, not indexes.
    EXPECT_EQ(d.tabOrder, (std::vector<std::string>{"buQuit", "meSourceOfLines", "buDoIt", "meOutput"}));

    // The fixed indexes from here on follow the rows of the table above: 1 is meSourceOfLines, 4
    // is buDoIt, 5 is meOutput, 6 is Splitter1. Reordering the table means renumbering these
    // checks too.
    const ControlDescription& source = d.controls[1];
    EXPECT_EQ(source.boolProperty("WordWrap"), false);
    EXPECT_EQ(source.stringProperty("ScrollBars"), "ssAutoBoth");
    EXPECT_EQ(d.controls[5].boolProperty("WordWrap"), true);
    EXPECT_EQ(d.controls[0].stringProperty("OnClick"), "buQuitClick");
    EXPECT_EQ(d.controls[4].stringProperty("OnClick"), "buDoItClick");
    EXPECT_EQ(d.controls[6].stringProperty("OnCanOffset"), "Splitter1CanOffset");
    EXPECT_EQ(d.controls[6].numberProperty("MinSize"), 30);
    EXPECT_EQ(d.indexOf("meOutput"), 5);
    EXPECT_EQ(d.indexOf("nothing"), -1);
    // No caption carries an access key.
    for (const ControlDescription& c : d.controls) EXPECT_EQ(c.text().find('&'), std::string::npos) << c.name;
}

TEST(Description, PropertyKindsEntitiesAndStandardFlag)
{
    // One button carries each value kind the test needs, with the XML comment placed between two
    // properties to show that it is skipped and does not end the list.
    const FormDescription d = ParseFormDescription(wrap(
        button("b", "<property name=\"text\"><string>a &amp; b &lt;&gt; &quot;&apos; &#233;&#x20AC;</string></property>"
                    "<property name=\"N\" stdset=\"0\"><number> -7 </number></property>"
                    "<property name=\"B\" stdset=\"0\"><bool>true</bool></property>"
                    "<property name=\"E\"><enum>Qt::AlignLeft</enum></property>"
                    "<!-- a comment --><property name=\"C\"><string><![CDATA[<raw & text>]]></string></property>")));
    ASSERT_EQ(d.controls.size(), 1u);
    const ControlDescription& b = d.controls[0];
    // Decimal and hexadecimal references both become UTF-8: 233 is U+00E9, giving the bytes C3 A9,
    // and x20AC gives E2 82 AC.
    EXPECT_EQ(b.text(), "a & b <> \"' \xC3\xA9\xE2\x82\xAC");
    // Blanks around the digits are allowed, whereas the refused cases below include 12x, where
    // other characters follow the number.
    EXPECT_EQ(b.numberProperty("N"), -7);
    EXPECT_EQ(b.boolProperty("B"), true);
    // An enum value is read through stringProperty() and keeps its qualified spelling.
    EXPECT_EQ(b.stringProperty("E"), "Qt::AlignLeft");
    EXPECT_EQ(b.stringProperty("C"), "<raw & text>");
    // A property counts as standard unless it says stdset="0", as N does.
    EXPECT_TRUE(b.find("text")->standard);
    EXPECT_FALSE(b.find("N")->standard);
    // Absence and a wrong kind are told apart: a property that is not there gives nullopt, while
    // asking for one as another kind throws. The casts to void mark the unused results as
    // deliberate.
    EXPECT_EQ(b.stringProperty("absent"), std::nullopt);
    EXPECT_THROW((void)b.stringProperty("N"), ELayoutError);
    EXPECT_THROW((void)b.numberProperty("text"), ELayoutError);
    EXPECT_THROW((void)b.boolProperty("N"), ELayoutError);
}

// The label is printed when a case fails, since the document alone would be hard to recognise.
struct BadCase {
    const char* what;
    std::string document;
};

class RefusedDescription : public ::testing::TestWithParam<BadCase> {};

// Another exception type fails the case just as a normal return does, so errors from lower layers
// have to reach the caller as ELayoutError.
TEST_P(RefusedDescription, RaisesTheLayoutError)
{
    EXPECT_THROW(ParseFormDescription(GetParam().document), ELayoutError) << GetParam().what;
}

// Opens 10000 elements and closes none. A parser that recurses once per element would go that deep
// before it met the missing end tags, so the error has to come without exhausting the stack.
std::string deeplyNested()
{
    std::string s = "<ui>";
    for (int i = 0; i < 10000; ++i) s += "<a>";
    return s;
}

// The cases run roughly from broken XML, through a wrong ui structure, to bad property values and
// tab stops. Boundary values are chosen to be just or clearly outside: x110000 is one past the
// last code point, 10FFFF, and the twenty nines exceed even an unsigned 64-bit integer, whose
// maximum is 18446744073709551615. googletest numbers the cases by position, so inserting one in
// the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedDescription,
    ::testing::Values(
        BadCase{"empty", ""}, BadCase{"only a declaration", "<?xml version=\"1.0\"?>"},
        BadCase{"not closed", "<ui><class>T</class>"}, BadCase{"mismatched tags", "<ui><class>T</klass></ui>"},
        BadCase{"text after the root", wrap("") + "x"}, BadCase{"two roots", wrap("") + "<ui/>"},
        BadCase{"document type", "<!DOCTYPE ui [<!ENTITY x \"y\">]><ui/>"},
        BadCase{"unknown entity", wrap(button("b", "<property name=\"text\"><string>&nbsp;</string></property>"))},
        BadCase{"unterminated entity", wrap(button("b", "<property name=\"text\"><string>&amp</string></property>"))},
        BadCase{"reference to NUL", wrap(button("b", "<property name=\"text\"><string>&#0;</string></property>"))},
        BadCase{"reference beyond Unicode",
                wrap(button("b", "<property name=\"text\"><string>&#x110000;</string></property>"))},
        BadCase{"unquoted attribute", "<ui><widget class=QWidget name=\"w\"/></ui>"},
        BadCase{"attribute twice", "<ui><widget class=\"a\" class=\"b\"/></ui>"},
        BadCase{"nesting without end", deeplyNested()}, BadCase{"root is not ui", "<form><class>T</class></form>"},
        BadCase{"no window", "<ui><class>T</class></ui>"},
        BadCase{"no class name",
                "<ui><widget class=\"QWidget\" name=\"w\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
                "<width>1</width><height>1</height></rect></property></widget></ui>"},
        BadCase{"control without a name",
                wrap("<widget class=\"TButton\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
                     "<width>1</width><height>1</height></rect></property></widget>")},
        BadCase{"control without geometry", wrap("<widget class=\"TButton\" name=\"b\"/>")},
        BadCase{"two controls of one name", wrap(button("b") + button("b"))},
        BadCase{"control named like the window", wrap(button("w"))},
        BadCase{"controls inside a control",
                wrap("<widget class=\"TPanel\" name=\"p\"><property name=\"geometry\"><rect>"
                     "<x>0</x><y>0</y><width>1</width><height>1</height></rect></property>" +
                     button("b") + "</widget>")},
        BadCase{"a layout", wrap("<layout class=\"QVBoxLayout\" name=\"l\"/>")},
        BadCase{"unknown value kind", wrap(button("b", "<property name=\"font\"><font/></property>"))},
        BadCase{"property without value", wrap(button("b", "<property name=\"text\"/>"))},
        BadCase{"property twice", wrap(button("b", "<property name=\"text\"><string>a</string></property>"
                                                   "<property name=\"text\"><string>b</string></property>"))},
        BadCase{"number that is none", wrap(button("b", "<property name=\"N\"><number>12x</number></property>"))},
        BadCase{"huge number",
                wrap(button("b", "<property name=\"N\"><number>99999999999999999999</number></property>"))},
        BadCase{"bool that is none", wrap(button("b", "<property name=\"B\"><bool>yes</bool></property>"))},
        BadCase{"negative size",
                wrap("<widget class=\"TButton\" name=\"b\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
                     "<width>-1</width><height>1</height></rect></property></widget>")},
        BadCase{"rect lacking a part",
                wrap("<widget class=\"TButton\" name=\"b\"><property name=\"geometry\"><rect><x>0</x>"
                     "<y>0</y><width>1</width></rect></property></widget>")},
        BadCase{"tab stop of no control", wrap(button("b"), "<tabstops><tabstop>c</tabstop></tabstops>")},
        BadCase{"tab stop twice", wrap(button("b"), "<tabstops><tabstop>b</tabstop><tabstop>b</tabstop></tabstops>")}));

// Every prefix of the real description is refused cleanly: no crash, no hang,
// never a window with part of its controls.
TEST(Description, EveryTruncationIsRefused)
{
    const std::string full = windowDescription();
    // The last > closes the root element. Prefixes must stop short of it, because one that lost
    // only trailing whitespace would still be a complete document and would be accepted.
    std::size_t end = full.find_last_of('>');
    // Without any > the bound would be npos and the loop would practically never end.
    ASSERT_NE(end, std::string::npos);
    // Tries the lengths 0, 7, 14 and so on, starting with the empty document. A failure prints the
    // length, which is enough to rebuild the prefix.
    for (std::size_t n = 0; n < end; n += 7) EXPECT_THROW(ParseFormDescription(full.substr(0, n)), ELayoutError) << n;
}

} // namespace
