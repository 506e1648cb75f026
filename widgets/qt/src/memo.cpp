#include "velmoor/widgets/memo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <Qsci/qsciscintillabase.h>

namespace velmoor {

TMemo::TMemo(QWidget* parent) : QsciScintillaBase(parent)
{
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    // The pane's text keeps each line followed by CR LF, also for typed lines.
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    for (int margin = 0; margin < 5; ++margin) SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    const QFont font = QApplication::font();
    const QByteArray family = font.family().toUtf8();
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
                  static_cast<long>(qRound((font.pointSizeF() > 0 ? font.pointSizeF() : 9.0) * SC_FONT_SIZE_MULTIPLIER)));
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT));
    setFocusPolicy(Qt::StrongFocus);
    applyWrap();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                if (settingText_) return;
                if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) storeStale_ = true;
            });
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

void TMemo::loadFromFile(const std::string& fileName)
{
    lines_.loadFromFile(fileName); // a fresh store swapped in: an error changes nothing
    storeStale_ = false;
    changed();
}

std::int64_t TMemo::lineCount() const
{
    resyncFromWidget();
    return lines_.lineCount();
}

std::string_view TMemo::lineAt(std::int64_t index) const
{
    resyncFromWidget();
    return lines_.lineAt(index);
}

void TMemo::clear()
{
    lines_.clear();
    storeStale_ = false;
    changed();
}

void TMemo::appendLine(std::string_view text)
{
    resyncFromWidget();
    lines_.appendLine(text);
    changed();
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
    const LineStore& store = lines_.store();
    const std::int64_t count = store.size();

    // The widget wraps a line by growing its table of rows a few rows at a
    // time, which costs the square of the line's rows: a line of megabytes
    // would freeze the window for minutes at its first paint. A pane whose
    // text holds such a line shows it unwrapped, scrolling sideways, until
    // its text is next handed over.
    std::size_t longest = 0;
    for (std::int64_t i = 0; i < count; ++i) longest = std::max(longest, store.line(i).size());
    const bool suspend = longest > kLongestWrappedLine;
    if (suspend != wrapSuspended_) {
        wrapSuspended_ = suspend;
        applyWrap();
    }

    settingText_ = true;
    // A fresh document in place of emptying the old one: the old one is freed
    // whole instead of line by line, and it keeps no style bytes, since the
    // panes show one style only.
    const std::size_t textSize = store.byteSize() + 2 * static_cast<std::size_t>(count);
    const long document = SendScintilla(SCI_CREATEDOCUMENT, static_cast<unsigned long>(textSize + 1),
                                        static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document); // the view holds it now
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);         // both belong to the document
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);

    // The whole text in one hand-over, each line followed by CR LF: every
    // further append would make the widget walk its whole document again.
    std::unique_ptr<char[]> text(new char[textSize]);
    char* out = text.get();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string_view line = store.line(i);
        if (!line.empty()) std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(textSize), text.get());
    text.reset();

    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_SETSAVEPOINT);
    settingText_ = false;
    widgetStale_ = false;
    // The caret goes to the top without asking to scroll it into view: in a
    // wrapping pane that would wrap every line first, seconds for a large report.
    SendScintilla(SCI_SETEMPTYSELECTION, 0L);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0L);
    SendScintilla(SCI_SETXOFFSET, 0L);
}

void TMemo::resyncFromWidget() const
{
    if (!storeStale_) return;
    // The user edited the text: its lines are cut again at CR LF, CR and LF,
    // and it ends before a zero character, as a loaded file would.
    const QByteArray bytes = widgetBytes();
    LineStore& store = lines_.store();
    store.clear();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    if (const void* nul = std::memchr(p, 0, static_cast<std::size_t>(bytes.size()))) end = static_cast<const char*>(nul);
    const char* start = p;
    while (p < end) {
        if (*p == '\r' || *p == '\n') {
            store.append(std::string_view(start, static_cast<std::size_t>(p - start)));
            if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
            start = ++p;
        } else {
            ++p;
        }
    }
    if (start < end) store.append(std::string_view(start, static_cast<std::size_t>(end - start)));
    storeStale_ = false;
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
                // Out of memory while handing over the text: the widget keeps its old text.
            }
        }
    }
}

} // namespace velmoor
