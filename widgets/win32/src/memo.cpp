// The text pane's Win32 view: a TextPane shown in a window class of our own
// that lays out only the rows in view, on rows of one fixed height. A line
// longer than the pane core's segment size is laid out one segment at a time
// (velmoor/pane/line_segments.h), and each row in pieces of at most
// kSegmentUnits UTF-16 code units shaped by Uniscribe (ScriptString*). The model changes its text at once and has the
// view catch up on the next pass of the message loop (or when a batch
// closes), so a run of a million appends costs the appends and one update.
#include "velmoor/widgets/memo.h"

#include "velmoor/pane/key_map.h"
#include "velmoor/pane/line_segments.h"
#include "velmoor/pane/row_map.h"
#include "velmoor/pane/text_rules.h"
#include "velmoor/pane/utf16.h"
#include "velmoor/widgets/application.h"
#include "window_routing.h"

#include <imm.h>
#include <usp10.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "pane_access.h"

namespace velmoor {

namespace {

constexpr wchar_t kPaneClass[] = L"VelmoorPane";
constexpr UINT kCatchUpMessage = WM_APP + 17;
constexpr UINT kRangeMessage = WM_APP + 18;
constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr UINT kAutoScrollMs = 50;
constexpr int kSegmentUnits = 1024; // a row is shaped in pieces of at most this many units
constexpr int kWrapChunk = 1024;    // a wrapped row is looked for within this many units
constexpr std::size_t kCachedLayouts = 256;
constexpr std::size_t kLongLines = 256; // segment tables of long lines kept: more than rows in view
constexpr DWORD kPaneExStyle = WS_EX_CLIENTEDGE;

// Context menu commands, as the system's edit box numbers them.
enum : UINT {
    kMenuUndo = 0x0304,
    kMenuCut = 0x0300,
    kMenuCopy = 0x0301,
    kMenuPaste = 0x0302,
    kMenuDelete = 0x0303,
    kMenuSelectAll = 0x00B1
};

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == 0x3000;
}

bool held(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// The byte at which `units` UTF-16 code units of s end (never inside a character).
std::size_t byteAtUnits(std::string_view s, std::int64_t units)
{
    std::size_t i = 0;
    while (i < s.size() && units > 0) {
        units -= utf16UnitsOfCharacter(s[i]);
        ++i;
        while (i < s.size() && isUtf8Continuation(s[i])) ++i;
    }
    return i;
}

// Whether a line runs right to left: its first strong character decides.
bool startsRightToLeft(const std::wstring& text)
{
    const int n = static_cast<int>(std::min<std::size_t>(text.size(), 4096));
    if (n == 0) return false;
    std::vector<WORD> types(static_cast<std::size_t>(n));
    if (!GetStringTypeW(CT_CTYPE2, text.data(), n, types.data())) return false;
    for (WORD t : types) {
        if (t == C2_LEFTTORIGHT) return false;
        if (t == C2_RIGHTTOLEFT) return true;
    }
    return false;
}

// The first few thousand bytes of a line, cut at a character: enough to
// find the line's direction.
std::string_view lineStart(std::string_view line)
{
    std::size_t n = std::min<std::size_t>(line.size(), 4096);
    while (n > 0 && n < line.size() && isUtf8Continuation(line[n])) --n;
    return line.substr(0, n);
}

// A pane's text in UTF-16.
std::wstring wideOf(std::string_view utf8)
{
    return win32::Widen(utf8);
}

// A combining mark, which a segment of a long line never starts with, as
// the system's character types tell (marks beyond U+FFFF are not told).
bool isMark(char32_t cp)
{
    if (cp > 0xFFFF) return false;
    const wchar_t c = static_cast<wchar_t>(cp);
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & (C3_NONSPACING | C3_VOWELMARK)) != 0;
}

// The place for a UTF-16 offset given by a caller, clamped to the text;
// a negative offset is the text's end when `negativeIsEnd`.
PaneText::Pos placeOfOffset(const PaneText& text, LPARAM offset)
{
    if (offset < 0) return text.end();
    return positionAtUtf16In(text, static_cast<std::int64_t>(offset));
}

} // namespace

// One piece of a row, shaped when it is first needed.
struct TMemo::Segment {
    int start = 0, length = 0; // UTF-16 units in the layout's text
    int x = -1, width = 0;     // x from the row's start, known once the segments before it are shaped
    // Text of Latin scripts without tabs, in a line that runs left to right,
    // is measured and drawn by GDI alone (extents[i]: x after unit i);
    // anything else is shaped by Uniscribe.
    SCRIPT_STRING_ANALYSIS ssa = nullptr;
    std::vector<int> extents;
    bool simple = false;
};

// One segment of a line (for most lines the whole line) laid out at the
// pane's width: its text, where its rows start, and each row's pieces.
struct TMemo::CachedLayout {
    std::int64_t piece = 0;
    std::size_t segment = 0;
    std::size_t begin = 0, end = 0; // the segment's bytes in the line
    std::wstring text;
    bool rtl = false;                       // the line's direction
    std::vector<int> rowStarts;             // the first row starts at 0
    std::vector<std::vector<Segment>> rows; // the segments of each row, made when needed
    std::vector<SCRIPT_LOGATTR> attrs;      // caret and word stops, made when needed

    ~CachedLayout()
    {
        for (auto& row : rows)
            for (Segment& s : row)
                if (s.ssa) ScriptStringFree(&s.ssa);
    }
    int rowCount() const { return static_cast<int>(rowStarts.size()); }
    int rowEndIndex(int row) const
    {
        return row + 1 < rowCount() ? rowStarts[static_cast<std::size_t>(row) + 1] : static_cast<int>(text.size());
    }
    // Where the shown text's clusters start as Uniscribe draws them (the
    // width of the character a caret stands at); the caret's stops and
    // words are the pane core's text rules.
    const std::vector<SCRIPT_LOGATTR>& stops()
    {
        if (!attrs.empty() || text.empty()) return attrs;
        const int n = static_cast<int>(text.size());
        attrs.assign(static_cast<std::size_t>(n), SCRIPT_LOGATTR{});
        std::vector<SCRIPT_ITEM> items(static_cast<std::size_t>(n) / 8 + 16);
        int count = 0;
        SCRIPT_CONTROL control{};
        SCRIPT_STATE state{};
        HRESULT hr;
        while ((hr = ScriptItemize(text.data(), n, static_cast<int>(items.size()) - 1, &control, &state, items.data(),
                                   &count)) == E_OUTOFMEMORY)
            items.resize(items.size() * 2);
        if (FAILED(hr)) {
            for (int i = 0; i < n; ++i)
                attrs[static_cast<std::size_t>(i)].fCharStop = !isLowSurrogate(text[static_cast<std::size_t>(i)]);
            return attrs;
        }
        for (int i = 0; i < count; ++i) {
            const int from = items[static_cast<std::size_t>(i)].iCharPos;
            const int to = items[static_cast<std::size_t>(i) + 1].iCharPos;
            if (to > from)
                ScriptBreak(text.data() + from, to - from, &items[static_cast<std::size_t>(i)].a, attrs.data() + from);
        }
        return attrs;
    }
};

// A line of more than one segment: its segments' cuts, measures and places.
struct TMemo::LongLine {
    std::int64_t piece = 0;
    LineSegments segments;
    bool rtl = false; // the line's start sets every segment's direction
    int measures = 0; // unwrapped segments measured so far
};

// The pane as the screen reader's bridge sees it.
struct TMemo::AccessBridge : win32::PaneAccessHost {
    explicit AccessBridge(TMemo& pane) : pane(pane), access(*this) {}
    HWND accessWindow() const override { return pane.Handle(); }
    TextPane& accessModel() override { return pane; }
    std::wstring accessName() const override { return pane.accessName(); }
    std::vector<RECT> accessRangeRects(PaneText::Pos from, PaneText::Pos to) const override
    {
        return pane.accessRangeRects(from, to);
    }
    PaneText::Pos accessPlaceAt(POINT screen) const override { return pane.accessPlaceAt(screen); }
    void accessScrollIntoView(PaneText::Pos at) override { pane.accessScrollIntoView(at); }

    TMemo& pane;
    win32::PaneAccess access;
};

TMemo::TMemo() : TextPane(static_cast<PaneView&>(*this)) {}

TMemo::~TMemo()
{
    access_.reset();
    if (handle_ && IsWindow(handle_)) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    handle_ = nullptr;
    layouts_.clear();
    if (dc_) {
        if (firstBitmap_) SelectObject(dc_, firstBitmap_);
        DeleteDC(dc_);
    }
    if (backBuffer_) DeleteObject(backBuffer_);
}

void TMemo::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kPaneClass, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &WindowRouting::Proc<TMemo>;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513) /* IDC_IBEAM */);
        wc.lpszClassName = kPaneClass;
        if (!RegisterClassExW(&wc)) return;
    }
    setWordWrap(d.boolProperty("WordWrap").value_or(true));
    accessName_ = win32::Widen(d.stringProperty("accessibleName").value_or(d.name));
    dc_ = CreateCompatibleDC(nullptr);
    // The style bits of a multi-line edit box, for tools that read them:
    // Enter makes a line break, and an unwrapped pane scrolls sideways.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                  ES_NOHIDESEL;
    if (!wordWrap()) style |= ES_AUTOHSCROLL;
    const form::Rect& b = d.bounds;
    HWND window = CreateWindowExW(kPaneExStyle, kPaneClass, L"", style, b.left, b.top, b.width, b.height, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    if (!window) return;
    Adopt(window);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
    setFont(font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    access_ = std::make_unique<AccessBridge>(*this);
    setDesignText(d.text());
}

void TMemo::setFont(HFONT font)
{
    font_ = font;
    if (!dc_) return;
    SelectObject(dc_, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    rowHeight_ = std::max<int>(1, metrics.tmHeight);
    averageWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
    marginsFromFont();
    dropLayouts();
    widest_ = 0;
    if (handle_) {
        updateScrollBars();
        invalidate();
    }
}

// ---- what the model tells ----------------------------------------------------

void TMemo::onWordWrapChanged()
{
    if (handle_) {
        LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
        style = wordWrap() ? (style & ~static_cast<LONG_PTR>(ES_AUTOHSCROLL)) : (style | ES_AUTOHSCROLL);
        SetWindowLongPtrW(handle_, GWL_STYLE, style);
    }
    topRow_ = 0;
    hscroll_ = 0;
    dropLayouts();
    if (!handle_) return;
    updateScrollBars();
    invalidate();
}

void TMemo::onTextReplaced()
{
    caughtUpPieces_ = 0;
    topPiece_ = 0;
    topRow_ = 0;
    widest_ = 0;
    dropLayouts();
}

void TMemo::onCatchUpLater()
{
    if (handle_) PostMessageW(handle_, kCatchUpMessage, 0, 0);
}

void TMemo::onCatchUp(bool backToTop)
{
    // Appends fill what was the last, empty line: its layout goes.
    dropLayouts(std::max<std::int64_t>(0, caughtUpPieces_ - 1));
    caughtUpPieces_ = content().pieceCount();
    if (!handle_) return;
    if (backToTop) {
        topPiece_ = 0;
        topRow_ = 0;
        hscroll_ = 0;
    }
    const std::int64_t longest = longestPiece();
    if (!wordWrap() && longest >= 0 && longest < content().pieceCount()) {
        // The sideways range starts from the longest line's width, measured
        // without shaping (a long line's estimated); lines in view widen it
        // when they are wider.
        if (const LongLine* longLine = longLineOf(longest)) {
            widest_ = std::max(widest_, static_cast<int>(std::min(longLine->segments.naturalWidth(), 1e9)));
        } else {
            const std::wstring text = wideOf(content().piece(longest));
            SIZE size{};
            if (!text.empty() && GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size))
                widest_ = std::max<int>(widest_, size.cx);
        }
    }
    updateScrollBars();
    invalidate();
    placeCaret();
    if (access_) access_->access.notifyTextChanged();
}

void TMemo::onEdited(const PaneEdit& edit)
{
    // An edit within one line changes only that line's layout (of a long
    // line, the segments from the edited one on); one that adds or removes
    // line breaks moves every line after it.
    if (edit.removed.find('\n') == std::string_view::npos && edit.inserted.find('\n') == std::string_view::npos &&
        edit.removed.find('\r') == std::string_view::npos && edit.inserted.find('\r') == std::string_view::npos) {
        const std::int64_t piece = edit.at.piece;
        std::size_t first = 0;
        const auto long_ =
            std::find_if(longLines_.begin(), longLines_.end(), [&](const auto& l) { return l->piece == piece; });
        if (long_ != longLines_.end()) {
            const std::string_view line = content().piece(piece);
            first = (*long_)->segments.edited(line, edit.at.byte, edit.removed.size(), edit.inserted.size());
            if (first == 0) (*long_)->rtl = startsRightToLeft(wideOf(lineStart(line)));
        }
        std::erase_if(layouts_, [&](const auto& c) { return c->piece == piece && c->segment >= first; });
        rows_.forget(piece);
    } else {
        dropLayouts(edit.at.piece);
    }
    invalidate();
    if (access_) access_->access.notifyTextChanged();
}

void TMemo::onCaretMoved()
{
    if (!handle_) return;
    ensureCaretVisible();
    invalidate();
    placeCaret();
    if (access_) access_->access.notifyCaretMoved();
}

// ---- layout ------------------------------------------------------------------

int TMemo::clientWidth() const
{
    RECT r{};
    if (handle_) GetClientRect(handle_, &r);
    return r.right - r.left;
}

int TMemo::clientHeight() const
{
    RECT r{};
    if (handle_) GetClientRect(handle_, &r);
    return r.bottom - r.top;
}

int TMemo::textWidth() const
{
    return std::max(1, clientWidth() - textLeft() - textRightGap());
}

void TMemo::marginsFromFont()
{
    // As the edit box sets its margins for a font (EC_USEFONTINFO): half
    // the font's average width of the Latin letters on each side for a
    // TrueType or vector font, none for a raster font; a pane too narrow
    // for them and two such widths keeps the margins it had.
    TEXTMETRICW metrics{};
    SIZE letters{};
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (!dc_ || !GetTextMetricsW(dc_, &metrics) || !GetTextExtentPoint32W(dc_, kLetters, 52, &letters)) return;
    int left = 0, right = 0;
    if (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) {
        const int width = (letters.cx / 26 + 1) / 2;
        left = right = width / 2;
        const int room = handle_ && clientWidth() > 0 ? clientWidth() : 80;
        if (room < left + right + width * 2) {
            left = leftMargin_;
            right = rightMargin_;
        }
    }
    leftMargin_ = left;
    rightMargin_ = right;
}

void TMemo::setMargins(WPARAM which, LPARAM sizes)
{
    const int left = leftMargin_, right = rightMargin_;
    const bool fromFont = LOWORD(sizes) == EC_USEFONTINFO || HIWORD(sizes) == EC_USEFONTINFO;
    if (fromFont) marginsFromFont();
    if (which & EC_LEFTMARGIN) {
        if (LOWORD(sizes) != EC_USEFONTINFO) leftMargin_ = LOWORD(sizes);
    } else {
        leftMargin_ = left;
    }
    if (which & EC_RIGHTMARGIN) {
        if (HIWORD(sizes) != EC_USEFONTINFO) rightMargin_ = HIWORD(sizes);
    } else {
        rightMargin_ = right;
    }
    dropLayouts();
    if (handle_) {
        updateScrollBars();
        invalidate();
        placeCaret();
    }
}

TMemo::LongLine* TMemo::longLineOf(std::int64_t piece) const
{
    for (const auto& l : longLines_)
        if (l->piece == piece) return l.get();
    const std::string_view line = content().piece(piece);
    if (line.size() <= LineSegments::kSegmentBytes) return nullptr;
    if (longLines_.size() >= kLongLines) {
        // The oldest table goes, and with it its segments' layouts: a table
        // cut afresh may cut elsewhere than one that followed edits.
        const std::int64_t gone = longLines_.front()->piece;
        std::erase_if(layouts_, [gone](const auto& c) { return c->piece == gone; });
        longLines_.erase(longLines_.begin());
    }
    const LineSegments::Geometry geometry{wordWrap(), static_cast<double>(textWidth()),
                                          static_cast<double>(averageWidth_)};
    auto made = std::make_unique<LongLine>(LongLine{piece, LineSegments(line, geometry, &isMark), false});
    made->rtl = startsRightToLeft(wideOf(lineStart(line)));
    longLines_.push_back(std::move(made));
    return longLines_.back().get();
}

int TMemo::unitsTo(const CachedLayout& layout, std::size_t byte) const
{
    const std::string_view s = content().piece(layout.piece);
    const std::size_t end = std::min(layout.end, s.size());
    const std::size_t begin = std::min(layout.begin, end);
    byte = std::clamp(byte, begin, end);
    return static_cast<int>(utf16UnitsIn(s.substr(begin, byte - begin)));
}

std::size_t TMemo::byteAt(const CachedLayout& layout, int units) const
{
    const std::string_view s = content().piece(layout.piece);
    const std::size_t end = std::min(layout.end, s.size());
    const std::size_t begin = std::min(layout.begin, end);
    return begin + byteAtUnits(s.substr(begin, end - begin), units);
}

TMemo::CachedLayout* TMemo::layoutOf(std::int64_t piece, std::size_t segment) const
{
    for (const auto& cached : layouts_)
        if (cached->piece == piece && cached->segment == segment) return cached.get();
    LongLine* longLine = longLineOf(piece);
    if (layouts_.size() >= kCachedLayouts) layouts_.erase(layouts_.begin(), layouts_.begin() + kCachedLayouts / 4);
    auto layout = std::make_unique<CachedLayout>();
    layout->piece = piece;
    const std::string_view s = content().piece(piece);
    if (longLine) {
        segment = std::min(segment, longLine->segments.count() - 1);
        layout->segment = segment;
        layout->begin = longLine->segments[segment].begin;
        layout->end = longLine->segments[segment].end;
        layout->rtl = longLine->rtl;
    } else {
        layout->end = s.size();
    }
    layout->text = wideOf(s.substr(layout->begin, layout->end - layout->begin));
    if (!longLine) layout->rtl = startsRightToLeft(layout->text);
    layout->rowStarts.push_back(0);
    const int n = static_cast<int>(layout->text.size());
    if (wordWrap() && n > 0 && dc_) {
        const int width = textWidth();
        for (int i = 0; i < n;) {
            const int next = nextRowStart(layout->text, i, width);
            if (next >= n) break;
            layout->rowStarts.push_back(next);
            i = next;
        }
    }
    layout->rows.resize(layout->rowStarts.size());
    // A wrapped segment's rows replace its estimate now. An unwrapped one's
    // width is known once all its pieces are shaped, which happens only
    // when its end comes into view or is asked for (noteShaped).
    if (longLine && (wordWrap() || n == 0)) longLine->segments.measured(segment, layout->rowCount(), textWidth());
    layouts_.push_back(std::move(layout));
    if (wordWrap()) noteRows(piece, rowsOfLine(piece));
    return layouts_.back().get();
}

int TMemo::nextRowStart(const std::wstring& text, int i, int width) const
{
    // Rows break after the last blank that fits, or where the width ends
    // when a word is wider than the pane. A row holds about width /
    // averageWidth_ units: measuring a few times that is enough, unless
    // they all fit.
    const int n = static_cast<int>(text.size());
    int chunk = std::min(n - i, std::clamp(8 * width / averageWidth_ + 16, 64, kWrapChunk));
    int fit = 0;
    SIZE size{};
    GetTextExtentExPointW(dc_, text.data() + i, chunk, width, &fit, nullptr, &size);
    if (fit >= chunk && chunk < std::min(n - i, kWrapChunk)) {
        chunk = std::min(n - i, kWrapChunk);
        GetTextExtentExPointW(dc_, text.data() + i, chunk, width, &fit, nullptr, &size);
    }
    if (fit >= n - i) return n;
    int next;
    if (fit >= chunk) {
        next = i + chunk;
    } else {
        const int over = i + fit; // the first unit that does not fit
        if (isBlank(text[static_cast<std::size_t>(over)])) {
            next = over + 1;
        } else {
            next = 0;
            for (int k = over - 1; k > i; --k)
                if (isBlank(text[static_cast<std::size_t>(k)])) {
                    next = k + 1;
                    break;
                }
            if (next == 0) next = std::max(i + 1, over);
        }
    }
    if (next < n && isLowSurrogate(text[static_cast<std::size_t>(next)])) ++next;
    return std::min(next, n);
}

void TMemo::dropLayouts(std::int64_t fromPiece) const
{
    std::erase_if(layouts_, [fromPiece](const auto& cached) { return cached->piece >= fromPiece; });
    std::erase_if(longLines_, [fromPiece](const auto& l) { return l->piece >= fromPiece; });
    rows_.forgetFrom(fromPiece);
}

void TMemo::rewrapAll() const
{
    layouts_.clear();
    rows_.forgetFrom(0);
    const LineSegments::Geometry geometry{wordWrap(), static_cast<double>(textWidth()),
                                          static_cast<double>(averageWidth_)};
    for (const auto& l : longLines_) l->segments.setGeometry(content().piece(l->piece), geometry);
}

std::vector<TMemo::Segment>& TMemo::segmentsTo(CachedLayout& layout, int row, int x) const
{
    std::vector<Segment>& segments = layout.rows[static_cast<std::size_t>(row)];
    const int from = layout.rowStarts[static_cast<std::size_t>(row)];
    const int to = layout.rowEndIndex(row);
    if (segments.empty() && to > from) {
        for (int s = from; s < to;) {
            int e = std::min(to, s + kSegmentUnits);
            if (e < to && isLowSurrogate(layout.text[static_cast<std::size_t>(e)])) ++e;
            Segment segment;
            segment.start = s;
            segment.length = e - s;
            segments.push_back(segment);
            s = e;
        }
    }
    int at = 0;
    for (Segment& segment : segments) {
        if (segment.x < 0) shape(layout, segment, at);
        at = segment.x + segment.width;
        if (at > x) break;
    }
    return segments;
}

void TMemo::shape(const CachedLayout& layout, Segment& segment, int x) const
{
    segment.x = x;
    segment.width = 0;
    const wchar_t* text = layout.text.data() + segment.start;
    segment.simple = !layout.rtl;
    for (int k = 0; segment.simple && k < segment.length; ++k) segment.simple = text[k] >= 0x20 && text[k] < 0x0300;
    if (segment.simple) {
        segment.extents.resize(static_cast<std::size_t>(segment.length));
        SIZE size{};
        if (GetTextExtentExPointW(dc_, text, segment.length, 0, nullptr, segment.extents.data(), &size)) {
            segment.width = size.cx;
            return;
        }
        segment.simple = false;
    }
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    state.uBidiLevel = layout.rtl ? 1 : 0;
    int tabStop = 0;
    SCRIPT_TABDEF tabs{0, 0, &tabStop, 0};
    if (FAILED(ScriptStringAnalyse(dc_, text, segment.length, segment.length * 3 / 2 + 16, -1,
                                   SSA_GLYPHS | SSA_FALLBACK | SSA_TAB, 0, &control, &state, nullptr, &tabs, nullptr,
                                   &segment.ssa)))
        segment.ssa = nullptr;
    if (segment.ssa) {
        if (const SIZE* size = ScriptString_pSize(segment.ssa)) segment.width = size->cx;
    }
}

int TMemo::xInRow(CachedLayout& layout, int row, int index) const
{
    std::vector<Segment>& all = segmentsTo(layout, row, 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        Segment& s = all[i];
        if (s.x < 0) shape(layout, s, i == 0 ? 0 : all[i - 1].x + all[i - 1].width);
        if (index > s.start + s.length && i + 1 < all.size()) continue;
        const int cp = std::clamp(index - s.start, 0, s.length);
        int x = 0;
        if (s.simple) x = cp > 0 ? s.extents[static_cast<std::size_t>(cp) - 1] : 0;
        else if (s.ssa && cp < s.length) ScriptStringCPtoX(s.ssa, cp, FALSE, &x);
        else if (s.ssa && cp > 0) ScriptStringCPtoX(s.ssa, cp - 1, TRUE, &x);
        return s.x + x;
    }
    return 0;
}

int TMemo::indexAtX(CachedLayout& layout, int row, int x) const
{
    std::vector<Segment>& all = segmentsTo(layout, row, std::max(0, x));
    const int rowFrom = layout.rowStarts[static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < all.size(); ++i) {
        Segment& s = all[i];
        if (s.x < 0) break;
        if (x >= s.x + s.width && i + 1 < all.size()) continue;
        if (s.simple) {
            // The nearer edge of the character under x.
            int k = 0, left = 0;
            for (; k < s.length; ++k) {
                const int right = s.extents[static_cast<std::size_t>(k)];
                if (x - s.x < (left + right + 1) / 2) break;
                left = right;
            }
            return s.start + k;
        }
        if (!s.ssa) return s.start;
        int cp = 0, trailing = 0;
        ScriptStringXtoCP(s.ssa, std::clamp(x - s.x, 0, std::max(0, s.width)), &cp, &trailing);
        if (x - s.x >= s.width) return s.start + s.length;
        return s.start + std::clamp(cp + trailing, 0, s.length);
    }
    return all.empty() ? rowFrom : all.back().start + all.back().length;
}

int TMemo::rowOfIndex(const CachedLayout& layout, int index) const
{
    const auto it = std::upper_bound(layout.rowStarts.begin(), layout.rowStarts.end(), index);
    return std::max(0, static_cast<int>(it - layout.rowStarts.begin()) - 1);
}

int TMemo::rowsOfLine(std::int64_t piece) const
{
    if (piece < 0 || piece >= content().pieceCount()) return 0;
    if (!wordWrap()) return 1;
    // Rows far beyond any screen are not counted, so that no sum of
    // pixels overflows.
    if (const LongLine* longLine = longLineOf(piece))
        return static_cast<int>(std::min<std::int64_t>(longLine->segments.rowCount(), (1 << 30) / rowHeight()));
    return layoutOf(piece)->rowCount();
}

TMemo::RowPlace TMemo::placeOf(Pos at, int* index, bool before) const
{
    RowPlace place;
    std::size_t segment = 0;
    LongLine* longLine = longLineOf(at.piece);
    if (longLine) segment = longLine->segments.segmentOf(before && at.byte > 0 ? at.byte - 1 : at.byte);
    place.layout = layoutOf(at.piece, segment);
    *index = unitsTo(*place.layout, at.byte);
    place.inner = rowOfIndex(*place.layout, *index);
    place.lastRow = place.inner + 1 >= place.layout->rowCount();
    if (longLine) {
        const LineSegments::Segment& seg = longLine->segments[segment];
        place.firstRow = seg.firstRow;
        place.left = static_cast<int>(std::min(seg.left, 1e9));
        place.lastRow = place.lastRow && segment + 1 == longLine->segments.count();
    }
    return place;
}

void TMemo::measure(std::int64_t piece, std::size_t segment) const
{
    // A layout made measures its segment; one kept from before the line was
    // long enough for segments goes first.
    std::erase_if(layouts_, [&](const auto& c) { return c->piece == piece && c->segment == segment; });
    layoutOf(piece, segment);
}

TMemo::RowPlace TMemo::rowPlace(std::int64_t piece, int row) const
{
    RowPlace place;
    LongLine* longLine = longLineOf(piece);
    if (!longLine || !wordWrap()) {
        if (longLine) return segmentAtX(piece, 0);
        place.layout = layoutOf(piece);
        place.inner = std::clamp(row, 0, place.layout->rowCount() - 1);
        place.lastRow = place.inner + 1 >= place.layout->rowCount();
        return place;
    }
    // The segment that stands on the row once it is laid out: laying one
    // out may move the rows of those after it.
    for (;;) {
        const std::size_t segment = longLine->segments.segmentAtRow(row);
        if (!longLine->segments[segment].measured) {
            measure(piece, segment);
            continue;
        }
        place.layout = layoutOf(piece, segment);
        const LineSegments::Segment& seg = longLine->segments[segment];
        place.firstRow = seg.firstRow;
        place.inner = static_cast<int>(std::clamp<std::int64_t>(row - seg.firstRow, 0, place.layout->rowCount() - 1));
        place.lastRow = place.inner + 1 >= place.layout->rowCount() && segment + 1 == longLine->segments.count();
        return place;
    }
}

bool TMemo::noteShaped(const CachedLayout& layout) const
{
    LongLine* longLine = wordWrap() ? nullptr : longLineOf(layout.piece);
    if (!longLine || longLine->segments[layout.segment].measured) return false;
    const std::vector<Segment>& pieces = layout.rows.front();
    if (pieces.empty() || pieces.back().x < 0) return false;
    longLine->segments.measured(layout.segment, 1, pieces.back().x + pieces.back().width);
    ++longLine->measures;
    return true;
}

TMemo::RowPlace TMemo::segmentAtX(std::int64_t piece, int x) const
{
    RowPlace place;
    LongLine* longLine = longLineOf(piece);
    if (!longLine) {
        place.layout = layoutOf(piece);
        return place;
    }
    // The segment under x once the ones it lies past are measured: its
    // pieces are shaped up to x, and if that reaches its end, its width
    // replaces the estimate and the segments after it move.
    for (;;) {
        const std::size_t segment = longLine->segments.segmentAtX(x);
        if (segment > 0 && !longLine->segments[segment - 1].measured) {
            // The one before may reach past its estimate, over x.
            CachedLayout& before = *layoutOf(piece, segment - 1);
            segmentsTo(before, 0, INT_MAX);
            if (noteShaped(before)) continue;
        }
        place.layout = layoutOf(piece, segment);
        place.left = static_cast<int>(std::min(longLine->segments[segment].left, 1e9));
        place.lastRow = segment + 1 == longLine->segments.count();
        if (!place.lastRow && !longLine->segments[segment].measured) {
            const std::vector<Segment>& pieces = segmentsTo(*place.layout, 0, x - place.left);
            if (!pieces.empty() && pieces.back().x >= 0 && x - place.left >= pieces.back().x + pieces.back().width &&
                noteShaped(*place.layout))
                continue;
        }
        return place;
    }
}

template <class Visit>
void TMemo::forEachSegmentInView(std::int64_t piece, Visit visit) const
{
    // From the segment at the left edge, each shaped up to the right edge:
    // a segment whose end comes into view is measured, and the next one
    // stands after it.
    const int width = clientWidth();
    const int x0 = textLeft() - hscroll_;
    RowPlace place = segmentAtX(piece, -x0);
    for (;;) {
        if (x0 + place.left >= width && place.left > 0) break;
        segmentsTo(*place.layout, 0, width - (x0 + place.left));
        noteShaped(*place.layout);
        visit(place, x0 + place.left);
        if (place.lastRow) break;
        const std::size_t segment = place.layout->segment;
        const LineSegments& segments = longLineOf(piece)->segments;
        if (!segments[segment].measured) break; // its end is beyond the right edge
        place.layout = layoutOf(piece, segment + 1);
        place.left = static_cast<int>(std::min(segments[segment + 1].left, 1e9));
        place.lastRow = segment + 2 == segments.count();
    }
}

bool TMemo::settleSideways(std::int64_t piece) const
{
    LongLine* longLine = longLineOf(piece);
    if (!longLine) return false;
    const int before = longLine->measures;
    forEachSegmentInView(piece, [](const RowPlace&, int) {});
    return longLine->measures != before;
}

template <class Visit>
void TMemo::forEachRowInView(Visit visit) const
{
    const int height = clientHeight();
    const int rh = rowHeight();
    const int x0 = textLeft() - (wordWrap() ? 0 : hscroll_);
    int y = -topRow_ * rh;
    for (std::int64_t p = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
         p < content().pieceCount() && y < height; ++p) {
        if (!wordWrap()) {
            // One row; of a long line, the segments from the one at the
            // left edge to the one past the right.
            if (y + rh > 0) forEachSegmentInView(p, [&](const RowPlace& place, int x) { visit(p, place, x, y); });
            y += rh;
            continue;
        }
        for (int r = std::max(0, -y / rh);; ++r) {
            if (r >= rowsOfLine(p) || y + r * rh >= height) break;
            const RowPlace place = rowPlace(p, r);
            visit(p, place, x0, y + r * rh);
            if (place.lastRow) break;
        }
        y += rowsOfLine(p) * rh;
    }
}

int TMemo::pieceTop(std::int64_t piece) const
{
    constexpr int kOutOfView = 1 << 29;
    if (piece < topPiece_) return -kOutOfView;
    const int height = clientHeight();
    int y = -topRow_ * rowHeight();
    for (std::int64_t p = topPiece_; p < piece; ++p) {
        y += rowsOfLine(p) * rowHeight();
        if (y > height) return kOutOfView;
    }
    return y;
}

// ---- rows and scrolling --------------------------------------------------------

// The vertical scroll bar counts rows as velmoor/pane/row_map.h says.
std::int64_t TMemo::rowValue(std::int64_t piece, int row) const
{
    return rows_.valueOf(piece, row);
}

std::pair<std::int64_t, int> TMemo::placeOfRowValue(std::int64_t value) const
{
    return rows_.placeOf(value, content().pieceCount());
}

void TMemo::noteRows(std::int64_t piece, int rows) const
{
    if (!rows_.note(piece, rows)) return;
    // The range follows on the next pass of the message loop, not in the
    // middle of a paint.
    if (!rangeQueued_ && handle_) {
        rangeQueued_ = true;
        PostMessageW(handle_, kRangeMessage, 0, 0);
    }
}

void TMemo::stepRows(std::int64_t& piece, int& row, int rows) const
{
    velmoor::stepRows(piece, row, rows, content().pieceCount(), [this](std::int64_t p) { return rowsOfLine(p); });
}

void TMemo::setBar(int bar, const SCROLLINFO& info, SCROLLINFO& last)
{
    // Only a change reaches the system: redrawing a bar is far dearer than
    // anything else a scroll step does.
    if (last.cbSize && last.nMax == info.nMax && last.nPage == info.nPage && last.nPos == info.nPos) return;
    const bool shownBefore = last.cbSize && last.nMax >= static_cast<int>(last.nPage);
    const bool shown = info.nMax >= static_cast<int>(info.nPage);
    last = info;
    // While the pane is being resized its frame is painted afresh anyway,
    // with the next paint: a bar drawn now would be drawn twice.
    SetScrollInfo(handle_, bar, &info, resizing_ ? FALSE : TRUE);
    if (shown != shownBefore) barsChanged_ = true;
}

void TMemo::updateScrollBars()
{
    if (!handle_ || settingBars_) return;
    settingBars_ = true;
    // Showing one bar narrows the other's room: two rounds settle both.
    for (int round = 0; round < 2; ++round) {
        const int visibleRows = std::max(1, clientHeight() / rowHeight());
        std::int64_t lastPiece = content().pieceCount() - 1;
        int lastRow = rowsOfLine(lastPiece) - 1;
        stepRows(lastPiece, lastRow, -(visibleRows - 1));
        const std::int64_t last = rowValue(lastPiece, lastRow);
        topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
        if (rowValue(topPiece_, topRow_) > last) {
            topPiece_ = lastPiece;
            topRow_ = lastRow;
        }
        SCROLLINFO v{};
        v.cbSize = sizeof v;
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        v.nMin = 0;
        v.nMax = static_cast<int>(std::min<std::int64_t>(last + visibleRows - 1, INT_MAX - 1));
        v.nPage = static_cast<UINT>(visibleRows);
        v.nPos = static_cast<int>(std::min<std::int64_t>(rowValue(topPiece_, topRow_), INT_MAX));
        // Shown only when the text has more rows than the pane.
        if (last <= 0) v.nMax = 0, v.nPage = 1, v.nPos = 0;
        setBar(SB_VERT, v, lastV_);
        SCROLLINFO h{};
        h.cbSize = sizeof h;
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        const int width = std::max(1, clientWidth());
        if (wordWrap()) {
            hscroll_ = 0;
            h.nMax = 0;
            h.nPage = 1;
        } else {
            const int full = widest_ + textLeft() + textRightGap() + 2;
            hscroll_ = std::clamp(hscroll_, 0, std::max(0, full - width));
            if (full > width) {
                h.nMax = full - 1;
                h.nPage = static_cast<UINT>(width);
                h.nPos = hscroll_;
            } else {
                h.nMax = 0;
                h.nPage = 1;
            }
        }
        setBar(SB_HORZ, h, lastH_);
        // A bar that came or went changed the room: a second round follows.
        if (!barsChanged_) break;
        barsChanged_ = false;
    }
    barsChanged_ = false;
    settingBars_ = false;
}

int TMemo::scrollRows(int rows)
{
    const std::int64_t before = rowValue(topPiece_, topRow_);
    stepRows(topPiece_, topRow_, rows);
    updateScrollBars(); // not beyond the top that shows the last page
    invalidate();
    placeCaret();
    return static_cast<int>(rowValue(topPiece_, topRow_) - before);
}

void TMemo::scrollSideways(int x)
{
    if (wordWrap()) return;
    hscroll_ = std::max(0, x);
    updateScrollBars();
    invalidate();
    placeCaret();
}

void TMemo::scrollToLine(std::int64_t piece)
{
    catchUp();
    topPiece_ = std::clamp<std::int64_t>(piece, 0, content().pieceCount() - 1);
    topRow_ = 0;
    updateScrollBars();
    invalidate();
    placeCaret();
}

int TMemo::pageView(bool down)
{
    ensureCaretVisible();
    const int page = std::max(1, clientHeight() / rowHeight());
    if (down) {
        int rows = -topRow_;
        std::int64_t p = topPiece_;
        for (; p < content().pieceCount() && rows <= page; ++p) rows += rowsOfLine(p);
        if (p >= content().pieceCount() && rows <= page) return 0;
    } else if (topPiece_ == 0 && topRow_ == 0) {
        return 0;
    }
    return scrollRows(down ? page : -page);
}

void TMemo::ensureCaretVisible()
{
    if (!handle_) return;
    const int visibleRows = std::max(1, clientHeight() / rowHeight());
    const int row = rowOf(caret());
    if (caret().piece < topPiece_ || (caret().piece == topPiece_ && row < topRow_)) {
        topPiece_ = caret().piece;
        topRow_ = row;
    } else {
        int rows = -topRow_;
        std::int64_t p = topPiece_;
        for (; p < caret().piece && rows < visibleRows; ++p) rows += rowsOfLine(p);
        if (p < caret().piece || rows + row >= visibleRows) {
            topPiece_ = caret().piece;
            topRow_ = row;
            stepRows(topPiece_, topRow_, -(visibleRows - 1));
        }
    }
    // Sideways: the view's segments of a long line are measured as the
    // paint will measure them, which may move the caret; a second look
    // then finds it where the paint will show it.
    for (int round = 0; !wordWrap() && round < 3; ++round) {
        const int x = static_cast<int>(xOf(caret()));
        const int width = std::max(1, textWidth() - 2);
        widest_ = std::max(widest_, x + averageWidth_);
        if (x < hscroll_) hscroll_ = std::max(0, x - width / 3);
        else if (x > hscroll_ + width) hscroll_ = x - width + width / 3;
        if (!settleSideways(caret().piece)) break;
    }
    updateScrollBars();
}

void TMemo::invalidate()
{
    if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TMemo::placeCaret()
{
    if (!hasCaret_ || !handle_) return;
    const RECT r = characterRect(caret());
    if (r.right <= r.left) SetCaretPos(-100, -100);
    else SetCaretPos(r.left, r.top);
}

// ---- places --------------------------------------------------------------------

TMemo::Pos TMemo::positionAt(POINT point) const
{
    const int wanted = std::max<int>(0, point.y) / rowHeight() + topRow_;
    std::int64_t piece = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
    int row = wanted;
    while (true) {
        const int rows = rowsOfLine(piece);
        if (row < rows || piece + 1 >= content().pieceCount()) {
            row = std::min(row, rows - 1);
            break;
        }
        row -= rows;
        ++piece;
    }
    const int x = point.x - textLeft() + (wordWrap() ? 0 : hscroll_);
    return placeInRow(piece, row, x);
}

RECT TMemo::characterRect(Pos at) const
{
    at = content().clamp(at);
    const int top = pieceTop(at.piece);
    const int height = clientHeight();
    if (top > height || at.piece < topPiece_) return RECT{};
    int index = 0;
    const RowPlace place = placeOf(at, &index);
    const std::int64_t row = place.firstRow + place.inner;
    if (top + row * rowHeight() >= height) return RECT{};
    const int y = top + static_cast<int>(row) * rowHeight();
    if (y + rowHeight() <= 0) return RECT{};
    CachedLayout& layout = *place.layout;
    const int x1 = place.left + xInRow(layout, place.inner, index);
    int x2 = x1 + averageWidth_;
    const std::vector<SCRIPT_LOGATTR>& stops = layout.stops();
    int next = index + 1;
    while (next < static_cast<int>(stops.size()) && !stops[static_cast<std::size_t>(next)].fCharStop) ++next;
    if (index < layout.rowEndIndex(place.inner) && next <= layout.rowEndIndex(place.inner)) {
        const int x = place.left + xInRow(layout, place.inner, next);
        if (x > x1) x2 = x;
    }
    const int x0 = textLeft() - (wordWrap() ? 0 : hscroll_);
    return RECT{x0 + std::min(x1, x2), y, x0 + std::max(x1, x2) + (x1 == x2 ? 1 : 0), y + rowHeight()};
}

bool TMemo::isRightToLeft(std::int64_t piece) const
{
    // A line's first strong character decides: Right goes on through a line
    // that starts left to right and back through one that starts right to left.
    const LongLine* longLine = longLineOf(piece);
    return longLine ? longLine->rtl : layoutOf(piece)->rtl;
}

TMemo::Pos TMemo::rowStart(Pos at) const
{
    if (!wordWrap()) return {at.piece, 0};
    int index = 0;
    const RowPlace place = placeOf(at, &index);
    return {at.piece, byteAt(*place.layout, place.layout->rowStarts[static_cast<std::size_t>(place.inner)])};
}

TMemo::Pos TMemo::rowEnd(Pos at) const
{
    if (!wordWrap()) return {at.piece, content().piece(at.piece).size()};
    int index = 0;
    const RowPlace place = placeOf(at, &index);
    if (place.lastRow) return {at.piece, content().piece(at.piece).size()};
    // A wrapped row ends before the blank it was broken at, or before the
    // next row's first character.
    const CachedLayout& layout = *place.layout;
    int end = layout.rowEndIndex(place.inner);
    if (end > layout.rowStarts[static_cast<std::size_t>(place.inner)]) --end;
    return {at.piece, byteAt(layout, end)};
}

int TMemo::rowOf(Pos at) const
{
    if (!wordWrap()) return 0;
    int index = 0;
    const RowPlace place = placeOf(at, &index);
    return static_cast<int>(std::min<std::int64_t>(place.firstRow + place.inner, rowsOfLine(at.piece) - 1));
}

double TMemo::xOf(Pos at) const
{
    int index = 0;
    const RowPlace place = placeOf(at, &index);
    return place.left + xInRow(*place.layout, place.inner, index);
}

TMemo::Pos TMemo::placeInRow(std::int64_t piece, int row, double x) const
{
    const RowPlace place = wordWrap() ? rowPlace(piece, row) : segmentAtX(piece, static_cast<int>(x));
    const CachedLayout& layout = *place.layout;
    int index = indexAtX(*place.layout, place.inner, static_cast<int>(x) - place.left);
    // Not past the row's end: a wrapped row's last place is before its
    // blank, and so is a segment's last row when more rows follow.
    if (wordWrap() && !place.lastRow)
        index = std::min(index, std::max(layout.rowStarts[static_cast<std::size_t>(place.inner)],
                                         layout.rowEndIndex(place.inner) - 1));
    return {piece, byteAt(layout, index)};
}

std::vector<RECT> TMemo::accessRangeRects(Pos from, Pos to) const
{
    std::vector<RECT> rects;
    if (!handle_) return rects;
    from = content().clamp(from);
    to = content().clamp(to);
    if (to < from) std::swap(from, to);
    const int rh = rowHeight();
    forEachRowInView([&](std::int64_t p, const RowPlace& place, int x, int rowY) {
        if (p < from.piece || p > to.piece || rowY + rh <= 0) return;
        CachedLayout& layout = *place.layout;
        const bool lastSegment = layout.end >= content().piece(p).size();
        // Only the segments the range reaches; an empty range at a cut
        // belongs to the segment after it.
        if (p == from.piece && (from.byte > layout.end || (from.byte == layout.end && from == to && !lastSegment)))
            return;
        if (p == to.piece && to.byte < layout.begin) return;
        const int a = p == from.piece ? unitsTo(layout, from.byte) : 0;
        const int b = p == to.piece ? unitsTo(layout, to.byte) : static_cast<int>(layout.text.size());
        const int ra = std::max(a, layout.rowStarts[static_cast<std::size_t>(place.inner)]);
        const int rb = std::min(b, layout.rowEndIndex(place.inner));
        if (ra > rb || (ra == rb && !(a == b && ra == a))) return;
        const int xa = x + xInRow(layout, place.inner, ra), xb = x + xInRow(layout, place.inner, rb);
        RECT rect{std::min(xa, xb), rowY, std::max(xa, xb), rowY + rh};
        MapWindowPoints(handle_, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
        rects.push_back(rect);
    });
    return rects;
}

TMemo::Pos TMemo::accessPlaceAt(POINT screen) const
{
    if (handle_) ScreenToClient(handle_, &screen);
    return positionAt(screen);
}

void TMemo::accessScrollIntoView(Pos at)
{
    // The view moves; the caret and the selection stay.
    at = content().clamp(at);
    if (pieceTop(at.piece) >= 0 && pieceTop(at.piece) + rowHeight() <= clientHeight()) return;
    scrollToLine(at.piece);
}

// ---- painting ----------------------------------------------------------------

void TMemo::paint()
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(handle_, &ps);
    RECT client{};
    GetClientRect(handle_, &client);
    if (client.right <= 0 || client.bottom <= 0) {
        // A pane of no width or height shows nothing and lays nothing out.
        EndPaint(handle_, &ps);
        return;
    }
    const int width = std::max<int>(1, client.right), height = std::max<int>(1, client.bottom);
    if (!backBuffer_ || backSize_.cx < width || backSize_.cy < height) {
        if (backBuffer_) {
            SelectObject(dc_, firstBitmap_);
            DeleteObject(backBuffer_);
        }
        backSize_ = SIZE{std::max<LONG>(width, backSize_.cx), std::max<LONG>(height, backSize_.cy)};
        backBuffer_ = CreateCompatibleBitmap(target, backSize_.cx, backSize_.cy);
        HGDIOBJ old = SelectObject(dc_, backBuffer_);
        if (!firstBitmap_) firstBitmap_ = old;
    }
    const bool enabled = IsWindowEnabled(handle_) != FALSE;
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    SetTextColor(dc_, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc_, TRANSPARENT);
    topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
    const int rh = rowHeight();
    const Pos selFrom = selectionStart(), selTo = selectionEnd();
    const int widestBefore = widest_;
    forEachRowInView([&](std::int64_t p, const RowPlace& place, int x, int rowY) {
        if (rowY + rh <= 0) return;
        CachedLayout& layout = *place.layout;
        int a = 0, b = 0;
        const bool inSelection = hasSelection() && p >= selFrom.piece && p <= selTo.piece;
        if (inSelection) {
            a = p == selFrom.piece ? unitsTo(layout, selFrom.byte) : 0;
            b = p == selTo.piece ? unitsTo(layout, selTo.byte) : static_cast<int>(layout.text.size());
        }
        // Only the pieces up to the right edge are shaped.
        std::vector<Segment>& segments = segmentsTo(layout, place.inner, width - x);
        int rowRight = 0;
        for (Segment& s : segments) {
            if (s.x < 0) break;
            rowRight = s.x + s.width;
            if (x + s.x >= width) break;
            if (x + s.x + s.width <= 0) continue;
            const int selA = std::clamp(a - s.start, 0, s.length), selB = std::clamp(b - s.start, 0, s.length);
            RECT clip{0, rowY, width, rowY + rh};
            if (s.simple) {
                const wchar_t* text = layout.text.data() + s.start;
                ExtTextOutW(dc_, x + s.x, rowY, ETO_CLIPPED, &clip, text, static_cast<UINT>(s.length), nullptr);
                if (selA < selB) {
                    // The selected part again, in the selection's colours.
                    const int xa = x + s.x + (selA > 0 ? s.extents[static_cast<std::size_t>(selA) - 1] : 0);
                    const int xb = x + s.x + s.extents[static_cast<std::size_t>(selB) - 1];
                    RECT selected{std::max(xa, 0), rowY, std::min(xb, width), rowY + rh};
                    FillRect(dc_, &selected, GetSysColorBrush(COLOR_HIGHLIGHT));
                    SetTextColor(dc_, GetSysColor(COLOR_HIGHLIGHTTEXT));
                    ExtTextOutW(dc_, x + s.x, rowY, ETO_CLIPPED, &selected, text, static_cast<UINT>(s.length), nullptr);
                    SetTextColor(dc_, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                }
                continue;
            }
            if (!s.ssa) continue;
            ScriptStringOut(s.ssa, x + s.x, rowY, ETO_CLIPPED, &clip, selA < selB ? selA : 0, selA < selB ? selB : 0,
                            !enabled);
        }
        const bool lastSegmentShaped = segments.empty() || segments.back().x >= 0;
        if (!wordWrap() && lastSegmentShaped) {
            const LongLine* longLine = longLineOf(p);
            const double lineWidth = longLine ? longLine->segments.naturalWidth() : rowRight;
            widest_ = std::max(widest_, static_cast<int>(std::min(lineWidth, 1e9)));
        }
        // The selected line break: a strip after the line's last row.
        if (inSelection && p < selTo.piece && place.lastRow && lastSegmentShaped) {
            RECT strip{x + rowRight, rowY, x + rowRight + averageWidth_, rowY + rh};
            FillRect(dc_, &strip, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    });
    BitBlt(target, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, dc_, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    EndPaint(handle_, &ps);
    // A wider line came into view: the sideways range follows, after this paint.
    if (widest_ > widestBefore && !rangeQueued_) {
        rangeQueued_ = true;
        PostMessageW(handle_, kRangeMessage, 0, 0);
    }
}

// ---- editing -------------------------------------------------------------------

void TMemo::copy() const
{
    if (!hasSelection() || !handle_) return;
    // CF_UNICODETEXT with CR LF line breaks, as the system's edit box puts it.
    const std::wstring text = win32::Widen(TextPane::selectedText("\r\n"));
    if (!OpenClipboard(handle_)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void TMemo::cut()
{
    if (!hasSelection()) return;
    copy();
    deleteSelection();
}

void TMemo::paste()
{
    if (!handle_ || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(handle_)) return;
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
            std::size_t n = 0;
            while (n < limit && chars[n]) ++n;
            text.assign(chars, n);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!text.empty()) insertText(win32::Narrow(text), false);
}

bool TMemo::clipboardHasText() const
{
    return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
}

// ---- keys ------------------------------------------------------------------------

namespace {

// A virtual key as the key table knows it.
PaneKey paneKeyOf(WPARAM key)
{
    switch (key) {
    case VK_LEFT:
        return PaneKey::Left;
    case VK_RIGHT:
        return PaneKey::Right;
    case VK_UP:
        return PaneKey::Up;
    case VK_DOWN:
        return PaneKey::Down;
    case VK_HOME:
        return PaneKey::Home;
    case VK_END:
        return PaneKey::End;
    case VK_PRIOR:
        return PaneKey::PageUp;
    case VK_NEXT:
        return PaneKey::PageDown;
    case VK_BACK:
        return PaneKey::Backspace;
    case VK_DELETE:
        return PaneKey::Delete;
    case VK_INSERT:
        return PaneKey::Insert;
    case VK_RETURN: // the keypad's Enter too
        return PaneKey::Return;
    default:
        return key >= 'A' && key <= 'Z' ? paneKeyOfLetter(static_cast<char32_t>(key)) : PaneKey::Other;
    }
}

} // namespace

bool TMemo::keyDown(WPARAM key)
{
    // The key table's Windows rows: the edit box's keys. Alt with Ctrl (AltGr) is in no row.
    unsigned modifiers = 0;
    if (held(VK_SHIFT)) modifiers |= kPaneShift;
    if (held(VK_CONTROL)) modifiers |= kPaneCtrl;
    if (held(VK_MENU)) modifiers |= kPaneAlt;
    const std::optional<PaneCommand> command = paneCommandOf(PaneSystem::Windows, paneKeyOf(key), modifiers);
    if (!command) return false;
    catchUp();
    runCommand(*command);
    return true;
}

void TMemo::runCommand(PaneCommand command)
{
    switch (command) {
    case PaneCommand::Cut:
        cut();
        break;
    case PaneCommand::CutOrDeletePreviousChar:
        // Shift+Delete with nothing selected erases back, as in the edit box.
        if (hasSelection()) cut();
        else execute(PaneCommand::DeletePreviousChar);
        break;
    case PaneCommand::Copy:
        copy();
        break;
    case PaneCommand::Paste:
        paste();
        break;
    case PaneCommand::PastePrimary:
        break; // no X selection here
    default:
        execute(command);
        break;
    }
}

void TMemo::typed(wchar_t c)
{
    // Control characters (Ctrl with a letter, Backspace, Enter, Tab, Esc)
    // are keys' work, not text.
    if (c < 0x20 || c == 0x7F) return;
    if (isHighSurrogate(c)) {
        highSurrogate_ = c;
        return;
    }
    wchar_t pair[2] = {c, 0};
    std::wstring_view text(pair, 1);
    if (isLowSurrogate(c)) {
        if (!highSurrogate_) return;
        pair[0] = highSurrogate_;
        pair[1] = c;
        text = std::wstring_view(pair, 2);
    }
    highSurrogate_ = 0;
    insertText(win32::Narrow(text), true);
}

// ---- mouse ------------------------------------------------------------------------

std::pair<TMemo::Pos, TMemo::Pos> TMemo::wordAt(Pos at) const
{
    // The word under the place with the blanks after it, as the system's
    // edit box takes a word on a double click; on blanks, the blanks.
    at = content().clamp(at);
    const text_rules::Span word = text_rules::wordWithBlanksAt(content().piece(at.piece), at.byte);
    return {{at.piece, word.from}, {at.piece, word.to}};
}

void TMemo::mouseDown(POINT point, bool shift)
{
    SetFocus(handle_);
    SetCapture(handle_);
    catchUp();
    const Pos at = positionAt(point);
    const DWORD now = GetTickCount();
    const int dx = GetSystemMetrics(SM_CXDOUBLECLK), dy = GetSystemMetrics(SM_CYDOUBLECLK);
    if (lastDoubleClick_ && now - lastDoubleClick_ <= GetDoubleClickTime() &&
        std::abs(point.x - doubleClickAt_.x) <= dx && std::abs(point.y - doubleClickAt_.y) <= dy) {
        // A third click: the whole line, without its break.
        lastDoubleClick_ = 0;
        startSelecting(SelectUnit::Line, {at.piece, 0}, {at.piece, content().piece(at.piece).size()});
    } else {
        startSelecting(SelectUnit::Character);
        setCaret(at, shift);
    }
    selecting_ = true;
}

void TMemo::extendSelectionTo(POINT point)
{
    point.y = std::clamp<LONG>(point.y, 0, std::max(0, clientHeight() - 1));
    const Pos at = content().clamp(positionAt(point));
    extendSelecting(at, selectingBy() == SelectUnit::Word ? wordAt(at) : std::pair<Pos, Pos>{at, at});
}

void TMemo::autoScrollStep()
{
    if (pointer_.y < 0) scrollRows(-1);
    else if (pointer_.y >= clientHeight()) scrollRows(1);
    if (!wordWrap()) {
        if (pointer_.x < 0) scrollSideways(hscroll_ - averageWidth_ * 2);
        else if (pointer_.x >= clientWidth()) scrollSideways(hscroll_ + averageWidth_ * 2);
    }
    extendSelectionTo(pointer_);
}

void TMemo::wheel(int delta, bool sideways)
{
    catchUp();
    if (sideways) {
        // Tilting right scrolls right.
        hwheelRest_ += delta;
        UINT chars = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars, 0);
        const int notches = hwheelRest_ / WHEEL_DELTA;
        hwheelRest_ -= notches * WHEEL_DELTA;
        if (notches) scrollSideways(hscroll_ + notches * static_cast<int>(chars) * averageWidth_);
        return;
    }
    wheelRest_ += delta;
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int notches = wheelRest_ / WHEEL_DELTA;
    wheelRest_ -= notches * WHEEL_DELTA;
    if (!notches || lines == 0) return;
    const int page = std::max(1, clientHeight() / rowHeight());
    const int rows = lines == WHEEL_PAGESCROLL ? page : static_cast<int>(std::min<UINT>(lines, 1000));
    scrollRows(-notches * rows);
}

void TMemo::vScroll(int code)
{
    catchUp();
    const int page = std::max(1, clientHeight() / rowHeight());
    switch (code) {
    case SB_LINEUP:
        scrollRows(-1);
        break;
    case SB_LINEDOWN:
        scrollRows(1);
        break;
    case SB_PAGEUP:
        scrollRows(-page);
        break;
    case SB_PAGEDOWN:
        scrollRows(page);
        break;
    case SB_TOP:
        scrollToLine(0);
        break;
    case SB_BOTTOM:
        scrollRows(INT_MAX / 2);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(handle_, SB_VERT, &info);
        const auto [piece, row] = placeOfRowValue(info.nTrackPos);
        topPiece_ = piece;
        topRow_ = std::min(row, rowsOfLine(piece) - 1);
        updateScrollBars();
        invalidate();
        placeCaret();
        break;
    }
    default:
        break;
    }
}

void TMemo::hScroll(int code)
{
    catchUp();
    const int page = std::max(1, textWidth());
    switch (code) {
    case SB_LINELEFT:
        scrollSideways(hscroll_ - averageWidth_ * 2);
        break;
    case SB_LINERIGHT:
        scrollSideways(hscroll_ + averageWidth_ * 2);
        break;
    case SB_PAGELEFT:
        scrollSideways(hscroll_ - page);
        break;
    case SB_PAGERIGHT:
        scrollSideways(hscroll_ + page);
        break;
    case SB_LEFT:
        scrollSideways(0);
        break;
    case SB_RIGHT:
        scrollSideways(INT_MAX / 2);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(handle_, SB_HORZ, &info);
        scrollSideways(info.nTrackPos);
        break;
    }
    default:
        break;
    }
}

void TMemo::contextMenu(LPARAM lParam)
{
    catchUp();
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (lParam == -1) {
        // From the keyboard: at the caret.
        const RECT r = characterRect(caret());
        at = POINT{r.left, r.bottom};
        ClientToScreen(handle_, &at);
    }
    SetFocus(handle_);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // The items and their enabling are the key table's; the menu numbers
    // them as the system's edit box does.
    auto idOf = [](PaneCommand command) -> UINT {
        switch (command) {
        case PaneCommand::Undo:
            return kMenuUndo;
        case PaneCommand::Cut:
            return kMenuCut;
        case PaneCommand::Copy:
            return kMenuCopy;
        case PaneCommand::Paste:
            return kMenuPaste;
        case PaneCommand::DeleteSelection:
            return kMenuDelete;
        case PaneCommand::SelectAll:
            return kMenuSelectAll;
        default:
            return 0;
        }
    };
    const std::vector<PaneMenuItem> items = paneContextMenu(PaneSystem::Windows, *this, clipboardHasText());
    for (const PaneMenuItem& item : items) {
        if (item.separatorBefore) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const std::wstring label = win32::Widen(item.label);
        AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), idOf(item.command), label.c_str());
    }
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, handle_, nullptr));
    DestroyMenu(menu);
    for (const PaneMenuItem& item : items) {
        if (chosen != 0 && idOf(item.command) == chosen) {
            runCommand(item.command);
            break;
        }
    }
}

// ---- the edit box's text messages ---------------------------------------------

LRESULT TMemo::getText(std::size_t capacity, wchar_t* buffer) const
{
    if (!buffer || capacity == 0) return 0;
    std::size_t at = 0;
    const std::size_t room = capacity - 1;
    // Each line goes straight into the caller's buffer; only a line that
    // does not fit whole is converted apart, for the part that fits.
    for (std::int64_t p = 0; p < content().pieceCount() && at < room; ++p) {
        if (p > 0) {
            buffer[at++] = L'\r';
            if (at < room) buffer[at++] = L'\n';
        }
        const std::string_view s = content().piece(p);
        if (s.empty() || at >= room) continue;
        const std::size_t left = std::min<std::size_t>(room - at, INT_MAX);
        const int n = s.size() <= INT_MAX ? MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                                                                buffer + at, static_cast<int>(left))
                                          : 0;
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        const std::wstring wide = win32::Widen(s);
        const std::size_t part = std::min(wide.size(), room - at);
        std::memcpy(buffer + at, wide.data(), part * sizeof(wchar_t));
        at += part;
    }
    buffer[at] = L'\0';
    return static_cast<LRESULT>(at);
}

LRESULT TMemo::lineIndex(WPARAM line) const
{
    std::int64_t piece = static_cast<std::int64_t>(static_cast<INT_PTR>(line));
    if (static_cast<int>(line) == -1) piece = caret().piece;
    if (piece < 0 || piece >= content().pieceCount()) return -1;
    return static_cast<LRESULT>(utf16OffsetIn(content(), Pos{piece, 0}));
}

LRESULT TMemo::lineLength(WPARAM index) const
{
    auto units = [&](std::int64_t piece, std::size_t from, std::size_t to) {
        const std::string_view s = content().piece(piece);
        return utf16UnitsIn(s.substr(from, to - from));
    };
    if (static_cast<int>(index) == -1) {
        // The characters on the selection's lines that are not selected.
        const Pos a = selectionStart(), b = selectionEnd();
        if (a == b) return static_cast<LRESULT>(units(a.piece, 0, content().piece(a.piece).size()));
        return static_cast<LRESULT>(units(a.piece, 0, a.byte) +
                                    units(b.piece, b.byte, content().piece(b.piece).size()));
    }
    const Pos at = placeOfOffset(content(), static_cast<LPARAM>(static_cast<int>(index)));
    return static_cast<LRESULT>(units(at.piece, 0, content().piece(at.piece).size()));
}

LRESULT TMemo::getLine(WPARAM line, wchar_t* buffer) const
{
    if (!buffer) return 0;
    const std::size_t capacity = *reinterpret_cast<const WORD*>(buffer);
    const auto piece = static_cast<std::int64_t>(line);
    if (piece < 0 || piece >= content().pieceCount() || capacity == 0) return 0;
    const std::wstring wide = win32::Widen(content().piece(piece));
    const std::size_t n = std::min(wide.size(), capacity);
    std::memcpy(buffer, wide.data(), n * sizeof(wchar_t));
    // A line that fills the buffer has no terminator, as in the edit box.
    if (n < capacity) buffer[n] = L'\0';
    return static_cast<LRESULT>(n);
}

void TMemo::setSel(WPARAM start, LPARAM end)
{
    catchUp();
    const auto s = static_cast<int>(start);
    const auto e = static_cast<int>(end);
    if (s == -1) {
        // No selection; the caret stays.
        setCaret(caret());
        return;
    }
    const Pos from = placeOfOffset(content(), s);
    const Pos to = placeOfOffset(content(), e);
    select(from, to);
}

// ---- the window procedure --------------------------------------------------------

LRESULT TMemo::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        handle_ = window;
        break;
    case WM_DESTROY:
        // What screen readers still hold lets go while the window is there.
        access_.reset();
        break;
    case WM_NCDESTROY:
        handle_ = nullptr;
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFONT:
        setFont(wParam ? reinterpret_cast<HFONT>(wParam) : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_SIZE: {
        // Rows wrap at the width: a change of height alone keeps them.
        if (wordWrap() && textWidth() != wrapWidth_) {
            rewrapAll();
            // The lines in view are wrapped again now, so that the bars are
            // set once for their rows, not once before the paint learns
            // them and again after it.
            int y = -topRow_ * rowHeight();
            for (std::int64_t p = topPiece_; p < content().pieceCount() && y < clientHeight(); ++p)
                y += rowsOfLine(p) * rowHeight();
        }
        wrapWidth_ = textWidth();
        resizing_ = true;
        updateScrollBars();
        resizing_ = false;
        invalidate();
        placeCaret();
        return 0;
    }
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        invalidate();
        break;
    case kCatchUpMessage:
        catchUp();
        return 0;
    case kRangeMessage:
        rangeQueued_ = false;
        updateScrollBars();
        return 0;
    case WM_SETFOCUS: {
        DWORD caretWidth = 1;
        SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caretWidth, 0);
        CreateCaret(window, nullptr, static_cast<int>(std::max<DWORD>(1, caretWidth)), rowHeight());
        hasCaret_ = true;
        placeCaret();
        ShowCaret(window);
        if (access_) access_->access.notifyFocus();
        return 0;
    }
    case WM_KILLFOCUS:
        if (hasCaret_) {
            hasCaret_ = false;
            DestroyCaret();
        }
        return 0;
    case WM_KEYDOWN:
        if (keyDown(wParam)) return 0;
        break;
    case WM_SYSKEYDOWN:
        // Alt+Backspace undoes, as in the system's edit box; other keys
        // with Alt are the menu's and the system's.
        if (keyDown(wParam)) return 0;
        break;
    case WM_CHAR:
        typed(static_cast<wchar_t>(wParam));
        return 0;
    case WM_UNICHAR:
        if (wParam == UNICODE_NOCHAR) return TRUE;
        if (wParam >= 0x10000) {
            const auto c = static_cast<unsigned>(wParam) - 0x10000;
            typed(static_cast<wchar_t>(0xD800 + (c >> 10)));
            typed(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            typed(static_cast<wchar_t>(wParam));
        }
        return 0;
    case WM_IME_STARTCOMPOSITION:
        if (HIMC context = ImmGetContext(window)) {
            // The composition shows at the caret, in the pane's font.
            const RECT r = characterRect(caret());
            COMPOSITIONFORM form{};
            form.dwStyle = CFS_POINT;
            form.ptCurrentPos = POINT{r.left, r.top};
            ImmSetCompositionWindow(context, &form);
            LOGFONTW font{};
            if (font_ && GetObjectW(font_, sizeof font, &font)) ImmSetCompositionFontW(context, &font);
            ImmReleaseContext(window, context);
        }
        break;
    case WM_IME_COMPOSITION:
        if (lParam & GCS_RESULTSTR) {
            if (HIMC context = ImmGetContext(window)) {
                const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
                if (bytes > 0) {
                    std::wstring result(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
                    ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
                    insertText(win32::Narrow(result), true);
                }
                ImmReleaseContext(window, context);
            }
            // The result is taken here: what goes on to the system's default
            // handling is the composition alone, so no WM_IME_CHAR repeats it.
            lParam &= ~static_cast<LPARAM>(GCS_RESULTSTR | GCS_RESULTCLAUSE | GCS_RESULTREADSTR | GCS_RESULTREADCLAUSE);
            if (!(lParam & (GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS))) return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        mouseDown(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                  (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONDBLCLK: {
        SetFocus(window);
        SetCapture(window);
        catchUp();
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const auto [from, to] = wordAt(positionAt(at));
        startSelecting(SelectUnit::Word, from, to);
        selecting_ = true;
        lastDoubleClick_ = GetTickCount();
        if (!lastDoubleClick_) lastDoubleClick_ = 1;
        doubleClickAt_ = at;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (selecting_ && (wParam & MK_LBUTTON)) {
            pointer_ = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // Outside the pane the view scrolls towards the pointer on a
            // timer, so holding the pointer still goes on scrolling.
            const bool outside = pointer_.y < 0 || pointer_.y >= clientHeight() ||
                                 (!wordWrap() && (pointer_.x < 0 || pointer_.x >= clientWidth()));
            if (outside) {
                autoScrollStep();
                SetTimer(window, kAutoScrollTimer, kAutoScrollMs, nullptr);
            } else {
                KillTimer(window, kAutoScrollTimer);
                extendSelectionTo(pointer_);
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kAutoScrollTimer) {
            if (selecting_) autoScrollStep();
            else KillTimer(window, kAutoScrollTimer);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (selecting_) {
            selecting_ = false;
            KillTimer(window, kAutoScrollTimer);
            if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL:
        wheel(static_cast<short>(HIWORD(wParam)), false);
        return 0;
    case WM_MOUSEHWHEEL:
        wheel(static_cast<short>(HIWORD(wParam)), true);
        return TRUE;
    case WM_VSCROLL:
        vScroll(LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        hScroll(LOWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        contextMenu(lParam);
        return 0;
    // The edit box's messages, for tools and test drivers.
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(std::min<std::int64_t>(utf16LengthOf(content()), INT_MAX));
    case WM_GETTEXT:
        return getText(static_cast<std::size_t>(wParam), reinterpret_cast<wchar_t*>(lParam));
    case WM_SETTEXT:
        setText(lParam ? win32::Narrow(reinterpret_cast<const wchar_t*>(lParam)) : std::string());
        catchUp();
        return TRUE;
    case EM_GETSEL: {
        const auto a = static_cast<DWORD>(utf16OffsetIn(content(), selectionStart()));
        const auto b = static_cast<DWORD>(utf16OffsetIn(content(), selectionEnd()));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
        // The result holds 16-bit offsets only; -1 when one is larger.
        if (a > 0xFFFF || b > 0xFFFF) return -1;
        return static_cast<LRESULT>(MAKELONG(a, b));
    }
    case EM_SETSEL:
        setSel(wParam, lParam);
        return 0;
    case EM_REPLACESEL:
        catchUp();
        insertText(lParam ? win32::Narrow(reinterpret_cast<const wchar_t*>(lParam)) : std::string(), false);
        return 0;
    case EM_SCROLLCARET:
        catchUp();
        ensureCaretVisible();
        invalidate();
        placeCaret();
        return TRUE;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(std::min<std::int64_t>(content().pieceCount(), INT_MAX));
    case EM_LINEINDEX:
        return lineIndex(wParam);
    case EM_LINELENGTH:
        return lineLength(wParam);
    case EM_GETLINE:
        return getLine(wParam, reinterpret_cast<wchar_t*>(lParam));
    case EM_LINEFROMCHAR: {
        const Pos at = static_cast<int>(wParam) == -1 ? caret() : placeOfOffset(content(), static_cast<int>(wParam));
        return static_cast<LRESULT>(at.piece);
    }
    case EM_POSFROMCHAR: {
        // The client point of a character's top left; -1 for one not in view.
        const RECT r = characterRect(placeOfOffset(content(), static_cast<LPARAM>(static_cast<int>(wParam))));
        if (r.right <= r.left) return -1;
        return static_cast<LRESULT>(MAKELONG(static_cast<short>(r.left), static_cast<short>(r.top)));
    }
    case EM_GETMARGINS:
        return static_cast<LRESULT>(MAKELONG(leftMargin_, rightMargin_));
    case EM_SETMARGINS:
        setMargins(wParam, lParam);
        return 0;
    case EM_GETRECT:
        // The rectangle the text is laid out in, as the edit box reports it.
        if (lParam) {
            *reinterpret_cast<RECT*>(lParam) =
                RECT{textLeft(), 0, std::max(textLeft(), clientWidth() - textRightGap()), clientHeight()};
        }
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(topPiece_);
    case EM_CANUNDO:
        return isUndoAvailable() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        undo();
        return TRUE;
    case EM_EMPTYUNDOBUFFER:
    case EM_SETLIMITTEXT:
    case EM_SETMODIFY:
        return 0;
    case WM_CUT:
        cut();
        return 0;
    case WM_COPY:
        copy();
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CLEAR:
        deleteSelection();
        return 0;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (access_ && access_->access.handleGetObject(wParam, lParam, result)) return result;
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace velmoor
