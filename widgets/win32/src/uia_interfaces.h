/*
 * Fixes by hand the binary contract between the pane's provider objects and the system: clients
 * name patterns and properties by number, ask for interfaces by GUID, and call through the vtable
 * slots laid out here. The simple provider is the entry point, handed over in reply to
 * WM_GETOBJECT; the other interfaces are reached from it through QueryInterface or
 * GetPatternProvider. Numbers, GUIDs, method order and signatures must match the system's exactly,
 * because the compiler has nothing to check them against. The flat functions are pointers that
 * start null, so a caller tests them before use.
 */
#pragma once
// The UI Automation provider interfaces, identifiers and flat functions the
// pane's accessibility uses, declared from the system's API documentation:
// the cross compiler's own declarations of them are incomplete, and the
// system library that exports the functions has no import library there, so
// UiaFunctions finds them at run time. On a system without that library the
// pane answers MSAA alone.
#include "velmoor/tally/win32_api.h"

#include <ole2.h>

namespace velmoor::win32::uia {

// ---- identifiers ----
inline constexpr LONG kRootObjectId = -25; // UiaRootObjectId, the lParam of WM_GETOBJECT

// Passed to GetPatternProvider, which answers a pattern it lacks with success and a null pointer,
// not with an error.
inline constexpr int kValuePatternId = 10002;
inline constexpr int kTextPatternId = 10014;

// Passed to GetPropertyValue. Leaving the VARIANT as VT_EMPTY says the provider has no answer of
// its own, which differs from answering false.
inline constexpr int kControlTypePropertyId = 30003;
inline constexpr int kNamePropertyId = 30005;
inline constexpr int kHasKeyboardFocusPropertyId = 30008;
inline constexpr int kIsKeyboardFocusablePropertyId = 30009;
inline constexpr int kIsEnabledPropertyId = 30010;
inline constexpr int kIsControlElementPropertyId = 30016;
inline constexpr int kIsContentElementPropertyId = 30017;
inline constexpr int kIsPasswordPropertyId = 30019;
inline constexpr int kIsTextPatternAvailablePropertyId = 30040;
inline constexpr int kIsValuePatternAvailablePropertyId = 30043;
inline constexpr int kValueValuePropertyId = 30045;
inline constexpr int kValueIsReadOnlyPropertyId = 30046;

inline constexpr int kEditControlTypeId = 50004;

inline constexpr int kAutomationFocusChangedEventId = 20005;
inline constexpr int kTextSelectionChangedEventId = 20014;
inline constexpr int kTextChangedEventId = 20015;

// A text attribute, asked of a range through GetAttributeValue; it is a different number from the
// value pattern's read-only property, 30046, and the two can't be swapped.
inline constexpr int kIsReadOnlyAttributeId = 40015;

// The top bit marks failure, so the cast must yield a negative HRESULT: 0x80040201 becomes
// -2147220991, which FAILED() recognises.
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201L); // UIA_E_ELEMENTNOTAVAILABLE
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509L);    // UIA_E_INVALIDOPERATION

enum ProviderOptions : int { ProviderOptions_ClientSideProvider = 1, ProviderOptions_ServerSideProvider = 2 };
enum NavigateDirection : int {
    NavigateDirection_Parent = 0,
    NavigateDirection_NextSibling = 1,
    NavigateDirection_PreviousSibling = 2,
    NavigateDirection_FirstChild = 3,
    NavigateDirection_LastChild = 4,
};
enum SupportedTextSelection : int {
    SupportedTextSelection_None = 0,
    SupportedTextSelection_Single = 1,
    SupportedTextSelection_Multiple = 2,
};
// The values run from the smallest unit to the largest, so a provider without a given unit can go
// on to the next larger one it supports.
enum TextUnit : int {
    TextUnit_Character = 0,
    TextUnit_Format = 1,
    TextUnit_Word = 2,
    TextUnit_Line = 3,
    TextUnit_Paragraph = 4,
    TextUnit_Page = 5,
    TextUnit_Document = 6,
};
enum TextPatternRangeEndpoint : int { TextPatternRangeEndpoint_Start = 0, TextPatternRangeEndpoint_End = 1 };

// Holds a width and height where a Win32 RECT holds right and bottom, so converting needs a
// subtraction: a RECT of 10, 20, 110, 50 becomes 10, 20, 100, 30. Coordinates are physical screen
// pixels, not client ones.
struct UiaRect {
    double left, top, width, height;
};
struct UiaPoint {
    double x, y;
};

// ---- interfaces ----
// {d6dd68d1-86fd-4332-8666-9abedea2d24c}
inline constexpr GUID kIID_IRawElementProviderSimple = {
    0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
// {f7063da8-8359-439c-9297-bbc5299a7d87}
inline constexpr GUID kIID_IRawElementProviderFragment = {
    0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
// {620ce2a5-ab8f-40a9-86cb-de3c75599b58}
inline constexpr GUID kIID_IRawElementProviderFragmentRoot = {
    0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};
// {c7935180-6fb3-4201-b174-7df73adbf64a}
inline constexpr GUID kIID_IValueProvider = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
// {3589c92c-63f3-4367-99bb-ada653b77cf2}
inline constexpr GUID kIID_ITextProvider = {
    0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
// {5347ad7b-c355-46f8-aff5-909033582f63}
inline constexpr GUID kIID_ITextRangeProvider = {
    0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};

// Declared ahead because interfaces below take pointers to these two before their definitions
// appear.
class IRawElementProviderFragmentRoot;
class ITextRangeProvider;

// IUnknown takes the first three vtable slots, so get_ProviderOptions is the fourth. Reordering
// methods, or adding a virtual one such as a destructor, shifts the slots and makes the system
// call the wrong function.
class IRawElementProviderSimple : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPatternProvider(int patternId, IUnknown** pattern) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(int propertyId, VARIANT* value) = 0;
    // For a provider that stands for a window, this is where the result of hostProviderFromHwnd
    // goes, letting the system fill in the window's own properties.
    virtual HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) = 0;
};

// Derives from IUnknown rather than from the simple provider, so an object implementing both has
// two IUnknown bases. Its QueryInterface must cast to the exact interface asked for and return the
// same pointer for IUnknown each time.
class IRawElementProviderFragment : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) = 0;
};

class IRawElementProviderFragmentRoot : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                               IRawElementProviderFragment** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** found) = 0;
};

class IValueProvider : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    // The caller frees the string with SysFreeString, so it must come from the SysAllocString
    // family.
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};

class ITextProvider : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** ranges) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** ranges) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point, ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* selection) = 0;
};

class ITextRangeProvider : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** clone) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* same) = 0;
    // Reports order by sign: an endpoint at 3 compared with a target at 5 gives a negative number,
    // equal positions give zero.
    virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                       TextPatternRangeEndpoint targetEndpoint, int* order) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAttribute(int attributeId, VARIANT value, BOOL backward,
                                                    ITextRangeProvider** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                               ITextRangeProvider** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(int attributeId, VARIANT* value) = 0;
    // A flat array of doubles, four to a rectangle as left, top, width, height: text visible on
    // two lines gives eight.
    virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** rectangles) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** element) = 0;
    // A maxLength of -1 means no limit.
    virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* text) = 0;
    // A negative count moves backward, and moved gets the units really covered: asked for 5 with
    // only 2 left, it reports 2.
    virtual HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count,
                                                         int* moved) = 0;
    // If the moved endpoint would pass the range's other end, that end moves too, so start never
    // lies after end.
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                          TextPatternRangeEndpoint targetEndpoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** children) = 0;
};

// ---- the flat functions, found at run time ----
using HUIANODE = void*;
// Each pointer stands alone: available() vouches only for returnRawElementProvider.
struct UiaFunctions {
    // Its result must be returned as the window procedure's answer to WM_GETOBJECT.
    LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, int) = nullptr;
    BOOL(WINAPI* clientsAreListening)() = nullptr;
    // Can be null even when available() is true, so it needs its own test.
    HRESULT(WINAPI* disconnectProvider)(IRawElementProviderSimple*) = nullptr; // newer systems only
    HRESULT(WINAPI* getReservedNotSupportedValue)(IUnknown**) = nullptr;
    // The client side, for tests.
    HRESULT(WINAPI* nodeFromHandle)(HWND, HUIANODE*) = nullptr;
    HRESULT(WINAPI* getPropertyValue)(HUIANODE, int, VARIANT*) = nullptr;
    // Releases a node obtained from nodeFromHandle.
    BOOL(WINAPI* nodeRelease)(HUIANODE) = nullptr;

    // A provider can be handed out: the library and its first function are there.
    bool available() const { return returnRawElementProvider != nullptr; }
};
// The process's one copy, filled on first use and kept for the process's life.
const UiaFunctions& Uia();

} // namespace velmoor::win32::uia
