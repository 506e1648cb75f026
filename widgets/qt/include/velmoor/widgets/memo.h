#pragma once
// A multi-line text pane on the low-level Scintilla widget, which keeps UTF-8
// bytes as they are. The widget's document is the pane's one copy of its
// text: a loaded file and a run of appended lines are built into a fresh
// document off screen and handed to the view whole, and the tally reads the
// lines back through the document's own line index.
#include "velmoor/tally/line_store.h"
#include "velmoor/tally/pane.h"

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace velmoor {

class TMemo : public QsciScintillaBase, public Pane {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ text WRITE setText)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // Lines longer than this many bytes are never wrapped (see syncWidget).
    static constexpr std::size_t kLongestWrappedLine = 1u << 20;

    bool wordWrap() const { return wordWrap_; }
    // True while the pane's text holds a line too long to wrap.
    bool wrapSuspended() const { return wrapSuspended_; }
    void setWordWrap(bool on);
    // The whole text as the widget shows it, line breaks included.
    QString text() const;
    void setText(const QString& text);
    QByteArray widgetBytes() const;

    // A pane whose text is mostly another pane's lines (the report of a
    // source) sizes each new document by that pane's text, so that building
    // it never has to move a document of hundreds of megabytes.
    void sizeNewTextLike(const TMemo* pane) { sizeLike_ = pane; }

    // Pane
    void setWordWrapOff() override;
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;

    // Hands pending changes to the widget now.
    void syncWidget();

    // While a batch is open the panes' new text is only built; when the last
    // batch closes, normally or by an error passing through, each pane hands
    // its text to the view once.
    class Batch {
    public:
        Batch(std::initializer_list<TMemo*> panes);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::vector<TMemo*> panes_;
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Builder;
    class QuietChanges;
    struct Recut;

    void attachDocument(void* document);
    void attachBuilt() const;
    void changed();
    void noteReplacement();
    void userEdited();
    void applyWrap();
    void applyFont();
    void refreshView() const;
    std::size_t capacityForNewText() const;
    std::string_view widgetLine(std::int64_t index) const;
    void announce();

    // The document's text, line by line, for a pane that has been edited.
    const LineStore* recutLines() const;

    mutable std::unique_ptr<Builder> building_; // appended lines not yet in the document
    mutable const char* bytes_ = nullptr;        // the document's text while unchanged
    mutable std::int64_t lines_ = 0;             // its line count by the line model
    mutable std::int64_t widgetLines_ = 1;       // its line count by the widget
    mutable long length_ = 0;
    mutable std::int64_t nextLine_ = -1;         // the line after the one read last
    mutable long nextStart_ = 0;
    mutable bool viewValid_ = false;
    mutable bool edited_ = false;                // typed text not yet cut into lines
    mutable std::unique_ptr<LineStore> recut_;   // only when typed text is not the widget's lines
    const TMemo* sizeLike_ = nullptr;
    std::size_t longestLine_ = 0;
    bool widgetStale_ = false; // a hand-over is due
    bool backToTop_ = false;   // the view shows a new document
    bool syncQueued_ = false;
    bool wordWrap_ = true;
    bool wrapSuspended_ = false;
    int batchDepth_ = 0;
    int quiet_ = 0;
    // What a listening screen reader last learnt of the text.
    bool announceDue_ = false;
    QString announcedText_;
};

} // namespace velmoor
