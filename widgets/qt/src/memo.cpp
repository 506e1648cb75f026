// The text pane: its document is its line store. New text is built into a
// fresh document through the widget's loader, which takes the bytes in
// large pieces and sends no notification per line; the document's line index
// answers line count and line at an index; typed text is cut again by the
// tally's line model when it is next read.
#include "velmoor/widgets/memo.h"

#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/source_file.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace velmoor {

namespace detail {

// The widget's document loader, as SCI_CREATELOADER hands it out: bytes are
// added at the end of a document that no view shows yet, which then becomes
// a document like any other. Its headers do not carry the declaration. It
// has external linkage: a class the compiler could see all of would let it
// assume that no object of it exists and turn every call into a fault.
class DocumentLoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
    virtual void* ConvertToDocument() = 0;

protected:
    ~DocumentLoader() = default;
};

} // namespace detail

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kSmallDocument = 64 * 1024;
constexpr unsigned long kUserChanges = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT;

} // namespace

// Changes the pane makes itself: no modification notice reaches the
// container, so neither the edit tracking nor the accessibility layer (which
// would convert every inserted text) sees them.
class TMemo::QuietChanges {
public:
    explicit QuietChanges(TMemo& pane) : pane_(pane)
    {
        if (pane_.quiet_++ == 0) pane_.SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    }
    ~QuietChanges()
    {
        if (--pane_.quiet_ == 0) pane_.SendScintilla(SCI_SETMODEVENTMASK, kUserChanges);
    }
    QuietChanges(const QuietChanges&) = delete;
    QuietChanges& operator=(const QuietChanges&) = delete;

private:
    TMemo& pane_;
};

// Lines on their way into the pane, each followed by CR LF. A fresh builder
// fills a new document through the loader; otherwise the bytes go to the end
// of the document the view shows. Either way they pass through one chunk.
class TMemo::Builder final : public LineSink {
public:
    Builder(TMemo& pane, std::size_t capacity, bool fresh) : pane_(pane), chunk_(new char[kChunk])
    {
        if (!fresh) return;
        loader_ = reinterpret_cast<detail::DocumentLoader*>(pane_.SendScintilla(
            SCI_CREATELOADER, static_cast<unsigned long>(capacity), static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
        if (!loader_) throw std::bad_alloc();
    }
    ~Builder()
    {
        if (loader_) loader_->Release();
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    bool fresh() const { return loader_ != nullptr; }
    std::int64_t lines() const { return lines_; }
    std::size_t longestLine() const { return longest_; }

    void line(std::string_view text)
    {
        if (!text.empty()) lineBytes(text.data(), text.size());
        lineEnd();
    }
    void lineBreak() { put("\r\n", 2); }

    void lineBytes(const char* data, std::size_t size) override
    {
        current_ += size;
        longest_ = std::max(longest_, current_);
        put(data, size);
    }
    void lineEnd() override
    {
        current_ = 0;
        put("\r\n", 2);
        ++lines_;
    }

    // Everything added so far reaches the document. A fresh builder hands
    // over its document, holding one reference for the caller.
    void* finish()
    {
        flush();
        if (!loader_) return nullptr;
        void* document = loader_->ConvertToDocument();
        loader_ = nullptr;
        return document;
    }

private:
    void put(const char* data, std::size_t size)
    {
        if (fill_ + size > kChunk) {
            flush();
            if (size > kChunk) {
                write(data, size);
                return;
            }
        }
        std::memcpy(chunk_.get() + fill_, data, size);
        fill_ += size;
    }
    void flush()
    {
        if (fill_ == 0) return;
        write(chunk_.get(), fill_);
        fill_ = 0;
    }
    void write(const char* data, std::size_t size)
    {
        if (loader_) {
            if (loader_->AddData(data, static_cast<std::ptrdiff_t>(size)) != SC_STATUS_OK) throw std::bad_alloc();
            return;
        }
        QuietChanges quiet(pane_);
        pane_.viewValid_ = false;
        pane_.SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
        pane_.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(size), data);
        pane_.SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    }

    TMemo& pane_;
    detail::DocumentLoader* loader_ = nullptr;
    std::unique_ptr<char[]> chunk_;
    std::size_t fill_ = 0;
    std::size_t current_ = 0;
    std::size_t longest_ = 0;
    std::int64_t lines_ = 0;
};

// Checks typed text against the line model: the decoder's lines of the
// document's bytes are compared with the document's own lines as they come.
struct TMemo::Recut final : LineSink {
    Recut(const TMemo& pane, std::int64_t widgetLines) : pane(pane), widgetLines(widgetLines) {}

    void lineBytes(const char* data, std::size_t size) override
    {
        if (!same) return;
        if (index >= widgetLines) {
            same = false;
            return;
        }
        const std::string_view line = pane.widgetLine(index);
        if (offset + size > line.size() || std::memcmp(line.data() + offset, data, size) != 0) same = false;
        offset += size;
    }
    void lineEnd() override
    {
        if (!same) return;
        if (index >= widgetLines || offset != pane.widgetLine(index).size()) same = false;
        ++index;
        offset = 0;
    }

    const TMemo& pane;
    std::int64_t widgetLines;
    std::int64_t index = 0;
    std::size_t offset = 0;
    bool same = true;
};

TMemo::TMemo(QWidget* parent) : QsciScintillaBase(parent)
{
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    // The pane's text keeps each line followed by CR LF, also for typed lines.
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    for (int margin = 0; margin < 5; ++margin) SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    applyFont();
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETMODEVENTMASK, kUserChanges);
    setFocusPolicy(Qt::StrongFocus);
    applyWrap();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                if (quiet_ == 0 && (type & kUserChanges)) userEdited();
            });
}

TMemo::~TMemo() = default;

void TMemo::applyFont()
{
    // The pane shows its text in the font it has from its window.
    const QFont shown = font();
    const QByteArray family = shown.family().toUtf8();
    const double points = shown.pointSizeF() > 0 ? shown.pointSizeF() : 9.0;
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
                  static_cast<long>(qRound(points * static_cast<double>(SC_FONT_SIZE_MULTIPLIER))));
    SendScintilla(SCI_STYLECLEARALL);
}

void TMemo::changeEvent(QEvent* event)
{
    QsciScintillaBase::changeEvent(event);
    if (event->type() == QEvent::FontChange) applyFont();
}

void TMemo::applyWrap()
{
    const bool wrap = wordWrap_ && !wrapSuspended_;
    SendScintilla(SCI_SETWRAPMODE, wrap ? SC_WRAP_WORD : SC_WRAP_NONE);
    // A wrapping pane never needs the horizontal scroll bar.
    SendScintilla(SCI_SETHSCROLLBAR, wrap ? 0L : 1L);
}

void TMemo::setWordWrap(bool on)
{
    if (on == wordWrap_) return;
    wordWrap_ = on;
    applyWrap();
}

QByteArray TMemo::widgetBytes() const
{
    auto* self = const_cast<TMemo*>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    const char* data = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArray(data, length);
}

QString TMemo::text() const
{
    return QString::fromUtf8(widgetBytes());
}

void TMemo::setText(const QString& text)
{
    // The design's text, as one line per line of the description's text.
    clear();
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        appendLine(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    syncWidget();
}

void TMemo::setWordWrapOff()
{
    setWordWrap(false);
}

std::size_t TMemo::capacityForNewText() const
{
    if (!sizeLike_) return kSmallDocument;
    // Report lines are mostly the source lines themselves; a few bytes a line
    // to spare keep the usual report (a comment or blank line in some tens)
    // within the first allocation.
    auto* like = const_cast<TMemo*>(sizeLike_);
    const auto length = static_cast<std::size_t>(like->SendScintilla(SCI_GETLENGTH));
    const auto lines = static_cast<std::size_t>(like->SendScintilla(SCI_GETLINECOUNT));
    return length + 4 * lines + kSmallDocument;
}

void TMemo::noteReplacement()
{
    // A listening screen reader learns of the change once, at the hand-over,
    // and needs the text it knew; nothing is converted when none listens.
    if (!announceDue_ && QAccessible::isActive()) announcedText_ = text();
    announceDue_ = true;
}

void TMemo::attachDocument(void* document)
{
    QuietChanges quiet(*this);
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document); // the view holds it now
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);         // both belong to the document
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    viewValid_ = false;
    edited_ = false;
    recut_.reset();
    backToTop_ = true;
}

void TMemo::loadFromFile(const std::string& fileName)
{
    const std::size_t size = fileSizeHint(fileName);
    // Files with LF breaks grow by a byte a line; their lines are rarely shorter.
    Builder builder(*this, size + size / 16 + kSmallDocument, true);
    LineDecoder decoder(builder);
    readFileInto(fileName, decoder); // an error leaves the pane as it was
    noteReplacement();
    building_.reset();
    attachDocument(builder.finish());
    longestLine_ = builder.longestLine();
    changed();
}

void TMemo::clear()
{
    noteReplacement();
    building_.reset();
    // A fresh empty document: the old one is freed whole, at once.
    const long document = SendScintilla(SCI_CREATEDOCUMENT, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE));
    if (!document) throw std::bad_alloc();
    attachDocument(reinterpret_cast<void*>(document));
    longestLine_ = 0;
    changed();
}

void TMemo::appendLine(std::string_view text)
{
    if (!building_) {
        const LineStore* typed = recutLines();
        if (typed) {
            // Typed text whose widget lines are not its lines (a zero
            // character ends it): the pane takes the lines it has, so that
            // the appended one follows them.
            auto rebuilt = std::make_unique<Builder>(*this, typed->byteSize() + 2 * typed->size() + kSmallDocument, true);
            for (std::int64_t i = 0; i < typed->size(); ++i) rebuilt->line(typed->line(i));
            building_ = std::move(rebuilt);
        } else {
            refreshView();
            const bool empty = lines_ == 0;
            building_ = std::make_unique<Builder>(*this, capacityForNewText(), empty);
            if (!empty) {
                const auto length = SendScintilla(SCI_GETLENGTH);
                const char last = static_cast<char>(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(length - 1)));
                if (last != '\r' && last != '\n') building_->lineBreak();
            }
        }
        noteReplacement();
    }
    building_->line(text);
    changed();
}

void TMemo::attachBuilt() const
{
    if (!building_) return;
    auto* self = const_cast<TMemo*>(this);
    std::unique_ptr<Builder> builder = std::move(self->building_);
    void* document = builder->finish();
    if (document) {
        self->attachDocument(document);
        self->longestLine_ = builder->longestLine();
    } else {
        self->longestLine_ = std::max(longestLine_, builder->longestLine());
        viewValid_ = false;
    }
}

void TMemo::refreshView() const
{
    attachBuilt();
    if (viewValid_) return;
    auto* self = const_cast<TMemo*>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    // The widget counts the empty piece after a final line break as a line;
    // the line model drops it.
    std::int64_t lines = self->SendScintilla(SCI_GETLINECOUNT);
    widgetLines_ = lines;
    length_ = length;
    nextLine_ = -1;
    if (length == 0) {
        lines = 0;
    } else {
        const char last = static_cast<char>(self->SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(length - 1)));
        if (last == '\r' || last == '\n') --lines;
    }
    lines_ = lines;
    bytes_ = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    viewValid_ = true;
}

std::string_view TMemo::widgetLine(std::int64_t index) const
{
    // Lines are mostly read in order: the start of the line after the last
    // one read is known already, so a line costs one look-up in the index.
    auto* self = const_cast<TMemo*>(this);
    const long start = index == nextLine_ ? nextStart_
                                          : self->SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(index));
    const long next = index + 1 < widgetLines_
                          ? self->SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(index + 1))
                          : length_;
    nextLine_ = index + 1;
    nextStart_ = next;
    long end = next;
    if (end > start && bytes_[end - 1] == '\n') --end;
    if (end > start && bytes_[end - 1] == '\r') --end;
    return {bytes_ + start, static_cast<std::size_t>(end - start)};
}

const LineStore* TMemo::recutLines() const
{
    refreshView();
    if (!edited_) return recut_.get();
    edited_ = false;
    recut_.reset();
    const std::string_view all(bytes_, static_cast<std::size_t>(length_));
    Recut check(*this, lines_);
    LineDecoder::decodeAll(all, check);
    if (check.same && check.index == lines_) return nullptr;
    // Rare: a zero character or bytes that are no UTF-8 in typed text. Its
    // lines are kept apart from the widget's until the pane is next set.
    auto store = std::make_unique<LineStore>();
    LineDecoder::decodeAll(all, *store);
    recut_ = std::move(store);
    return recut_.get();
}

std::int64_t TMemo::lineCount() const
{
    if (const LineStore* typed = recutLines()) return typed->size();
    return lines_;
}

std::string_view TMemo::lineAt(std::int64_t index) const
{
    // No line outside the pane's lines: an empty one.
    if (const LineStore* typed = recutLines())
        return index >= 0 && index < typed->size() ? typed->line(index) : std::string_view();
    return index >= 0 && index < lines_ ? widgetLine(index) : std::string_view();
}

void TMemo::userEdited()
{
    edited_ = true;
    viewValid_ = false;
}

void TMemo::changed()
{
    widgetStale_ = true;
    if (batchDepth_ > 0 || syncQueued_) return;
    // Changes outside a batch are handed over together on the next pass.
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        syncQueued_ = false;
        syncWidget();
    });
}

void TMemo::syncWidget()
{
    if (!widgetStale_) return;
    attachBuilt();
    widgetStale_ = false;

    // The widget wraps a line by growing its table of rows a few rows at a
    // time, which costs the square of the line's rows: a line of megabytes
    // would freeze the window for minutes at its first paint. A pane whose
    // text holds such a line shows it unwrapped, scrolling sideways, until
    // its text is next replaced.
    const bool suspend = longestLine_ > kLongestWrappedLine;
    if (suspend != wrapSuspended_) {
        wrapSuspended_ = suspend;
        applyWrap();
    }
    if (backToTop_) {
        // New text shows from its start. The caret goes to the top without
        // asking to scroll it into view: in a wrapping pane that would wrap
        // every line first.
        backToTop_ = false;
        SendScintilla(SCI_SETEMPTYSELECTION, 0L);
        SendScintilla(SCI_SETFIRSTVISIBLELINE, 0L);
        SendScintilla(SCI_SETXOFFSET, 0L);
    }
    announce();
}

void TMemo::announce()
{
    if (!announceDue_) return;
    announceDue_ = false;
    QString before = std::move(announcedText_);
    announcedText_ = QString();
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent event(this, 0, before, text());
    QAccessible::updateAccessibility(&event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // Tab and Backtab move the focus; they never insert a tab.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QsciScintillaBase::keyPressEvent(event);
}

bool TMemo::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

TMemo::Batch::Batch(std::initializer_list<TMemo*> panes) : panes_(panes)
{
    for (TMemo* pane : panes_) ++pane->batchDepth_;
}

TMemo::Batch::~Batch()
{
    for (TMemo* pane : panes_) {
        if (--pane->batchDepth_ == 0) {
            try {
                pane->syncWidget();
            } catch (...) {
                // Out of memory while handing over the text: the widget keeps what it shows.
            }
        }
    }
}

} // namespace velmoor
