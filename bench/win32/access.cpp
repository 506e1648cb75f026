// What a screen reader's questions cost a Windows pane of many lines: the
// pane's MSAA object and UI Automation provider (widgets/win32/src/
// pane_access.cpp) on a hidden window, with a pane model of LINES record lines
// and a view of fixed cells. Prints, per question, the median over many
// rounds in microseconds, with the caret in the middle and at the end:
//
//   velmoor-bench-access [LINES]      LINES defaults to 10000000
//
// The questions: the caret's notice (a move and its WinEvent); the line at
// the caret (the selection, expanded to its line, and that line's text), as
// a screen reader reads after every caret move; a move by a word and its
// text; the first 100 units of the document range; MSAA's value (bounded);
// for scale, the whole text once (the document range's text, unbounded as
// the client asks), with the peak working set before and after it.
#include "pane_access.h"
#include "uia_interfaces.h"
#include "velmoor/pane/text_pane.h"

#include <ole2.h>
#include <oleacc.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace velmoor;
using namespace velmoor::win32;
using namespace velmoor::win32::uia;
using Pos = PaneText::Pos;

namespace {

constexpr GUID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// One row per line, a cell a byte; caret stops and words are the pane core's.
class CellView final : public PaneView {
public:
    TextPane* pane = nullptr;
    bool isRightToLeft(std::int64_t) const override { return false; }
    int rowCount(std::int64_t) const override { return 1; }
    int rowOf(Pos) const override { return 0; }
    Pos rowStart(Pos at) const override { return {at.piece, 0}; }
    Pos rowEnd(Pos at) const override { return {at.piece, pane->content().piece(at.piece).size()}; }
    double xOf(Pos at) const override { return static_cast<double>(at.byte) * 8; }
    Pos placeInRow(std::int64_t piece, int, double x) const override
    {
        return {piece, std::min(pane->content().piece(piece).size(), static_cast<std::size_t>(x / 8))};
    }
    int pageView(bool) override { return 0; }
    void onProgramChanging() override {}
    void onTextReplaced() override {}
    void onCatchUpLater() override {}
    void onCatchUp(bool) override {}
    void onEdited(const PaneEdit&) override {}
    void onCaretMoved() override {}
    void onWordWrapChanged() override {}
};

class Host final : public PaneAccessHost {
public:
    CellView view;
    TextPane model{view};
    HWND window = nullptr;

    Host()
    {
        view.pane = &model;
        window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    }
    HWND accessWindow() const override { return window; }
    TextPane& accessModel() override { return model; }
    std::wstring accessName() const override { return L"Source lines"; }
    std::vector<RECT> accessRangeRects(Pos, Pos) const override { return {}; }
    Pos accessPlaceAt(POINT) const override { return {}; }
    void accessScrollIntoView(Pos) override {}
};

double peakMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
}

template <typename F>
double medianMicroseconds(int rounds, F f)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

ITextRangeProvider* firstOf(SAFEARRAY* array)
{
    LONG index = 0;
    IUnknown* first = nullptr;
    ITextRangeProvider* range = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(array, &index, &first)) && first) {
        first->QueryInterface(kIID_ITextRangeProvider, reinterpret_cast<void**>(&range));
        first->Release();
    }
    SafeArrayDestroy(array);
    return range;
}

} // namespace

int main(int argc, char** argv)
{
    const long long lines = argc > 1 ? std::atoll(argv[1]) : 10000000;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Host host;
    {
        const auto start = std::chrono::steady_clock::now();
        TextPane::Batch batch({&host.model});
        char line[64];
        for (long long i = 0; i < lines; ++i) {
            const int n = std::snprintf(line, sizeof line, "State number %lld,%lld", i, (i * 7919) % 1000000);
            host.model.appendLine(std::string_view(line, static_cast<std::size_t>(n)));
        }
        std::printf("%lld lines, %.1f MiB, loaded in %.2f s\n", lines,
                    static_cast<double>(host.model.content().textBytes()) / (1 << 20),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    PaneAccess access(host);
    IRawElementProviderSimple* provider = access.automationProvider();
    IUnknown* pattern = nullptr;
    ITextProvider* text = nullptr;
    if (provider && SUCCEEDED(provider->GetPatternProvider(kTextPatternId, &pattern)) && pattern)
        pattern->QueryInterface(kIID_ITextProvider, reinterpret_cast<void**>(&text));
    LRESULT result = 0;
    IAccessible* object = nullptr;
    if (access.handleGetObject(0, OBJID_CLIENT, result))
        ObjectFromLresult(result, kIID_IAccessible, 0, reinterpret_cast<void**>(&object));

    const std::int64_t pieces = host.model.content().pieceCount();
    for (const std::int64_t piece : {pieces / 2, pieces - 2}) {
        const Pos caret{piece, 6};
        std::printf("caret on line %lld:\n", static_cast<long long>(piece));
        int step = 0;
        std::printf("  caret move and its notice   %8.2f us\n", medianMicroseconds(2000, [&] {
                        host.model.setCaret({caret.piece + (step++ & 1), caret.byte});
                        access.notifyCaretMoved();
                    }));
        host.model.setCaret(caret);
        if (!text) continue;
        std::wstring read;
        std::printf("  the line at the caret       %8.2f us\n", medianMicroseconds(2000, [&] {
                        SAFEARRAY* selection = nullptr;
                        text->GetSelection(&selection);
                        ITextRangeProvider* range = firstOf(selection);
                        range->ExpandToEnclosingUnit(TextUnit_Line);
                        BSTR s = nullptr;
                        range->GetText(-1, &s);
                        read.assign(s, SysStringLen(s));
                        SysFreeString(s);
                        range->Release();
                    }));
        std::printf("  a word on, and its text     %8.2f us\n", medianMicroseconds(2000, [&] {
                        SAFEARRAY* selection = nullptr;
                        text->GetSelection(&selection);
                        ITextRangeProvider* range = firstOf(selection);
                        int moved = 0;
                        range->Move(TextUnit_Word, 1, &moved);
                        range->ExpandToEnclosingUnit(TextUnit_Word);
                        BSTR s = nullptr;
                        range->GetText(-1, &s);
                        SysFreeString(s);
                        range->Release();
                    }));
    }
    if (text) {
        std::printf("document range, 100 units     %8.2f us\n", medianMicroseconds(2000, [&] {
                        ITextRangeProvider* range = nullptr;
                        text->get_DocumentRange(&range);
                        BSTR s = nullptr;
                        range->GetText(100, &s);
                        SysFreeString(s);
                        range->Release();
                    }));
    }
    if (text) {
        const double before = peakMiB();
        std::size_t units = 0;
        const double us = medianMicroseconds(1, [&] {
            ITextRangeProvider* range = nullptr;
            text->get_DocumentRange(&range);
            BSTR s = nullptr;
            range->GetText(-1, &s);
            units = SysStringLen(s);
            SysFreeString(s);
            range->Release();
        });
        std::printf("the whole text once          %8.0f us (%zu units; peak working set %.0f MiB, before %.0f MiB)\n",
                    us, units, peakMiB(), before);
    }
    if (object) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        std::printf("MSAA value (%ld units at most) %8.2f us\n", PaneAccess::kValueUnits, medianMicroseconds(200, [&] {
                        BSTR s = nullptr;
                        object->get_accValue(self, &s);
                        SysFreeString(s);
                    }));
        object->Release();
    }
    if (text) text->Release();
    if (pattern) pattern->Release();
    if (provider) provider->Release();
    return 0;
}
