#pragma once
// A multi-line text pane on the low-level Scintilla widget, which keeps UTF-8
// bytes as they are. For the tally it is a list of lines kept in a line store;
// the widget is handed the whole text at once when a batch of changes ends, so
// a run of a million lines costs one load, not a million appends.
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/pane.h"

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace velmoor {

class TMemo : public QsciScintillaBase, public Pane {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ text WRITE setText)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
public:
    explicit TMemo(QWidget* parent = nullptr);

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

    // Pane
    void setWordWrapOff() override;
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;

    // Hands pending changes to the widget now.
    void syncWidget();

    // While a batch is open the panes only change their stores; when the last
    // batch closes, normally or by an error passing through, each pane hands
    // its text to the widget once.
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
    bool focusNextPrevChild(bool next) override;

private:
    void changed();
    void resyncFromWidget() const;
    void applyWrap();

    mutable LineStorePane lines_;
    mutable bool storeStale_ = false; // the user edited the widget
    bool widgetStale_ = false;        // the store has changes the widget lacks
    bool syncQueued_ = false;
    bool settingText_ = false;
    bool wordWrap_ = true;
    bool wrapSuspended_ = false;
    int batchDepth_ = 0;
};

} // namespace velmoor
