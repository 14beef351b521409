// The rich edit of notes and long texts that marks and opens URLs.
#pragma once
#include <QStringList>
#include <QTextEdit>
#include <functional>

class QSyntaxHighlighter;

// The rich edit of notes and long texts: marks URLs and reports a click on
// one, lets the form see PageUp, PageDown and End, moves the focus with Tab
// (Ctrl+Tab inserts a tab) and draws a thin frame when BorderWidth > 0.
class TRichEditWithLinks : public QTextEdit {
    Q_OBJECT
public:
    explicit TRichEditWithLinks(QWidget* parent = nullptr);
    ~TRichEditWithLinks() override;

    // Embedded objects are not supported; the flags are kept.
    bool AllowObjects() const { return allowObjects_; }
    void SetAllowObjects(bool v) { allowObjects_ = v; }
    bool OLEDragDrop() const { return oleDragDrop_; }
    void SetOLEDragDrop(bool v) { oleDragDrop_ = v; }

    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    // Plain-text mode: pasted and dropped text loses its formatting.
    bool PlainText() const { return !acceptRichText(); }
    void SetPlainText(bool v) { setAcceptRichText(!v); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }

    // The text as lines.
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    void Clear();
    // An m-pixel margin on every side of the text.
    void SetMargin(int m);
    int SelStart() const { return textCursor().selectionStart(); }
    int SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }
    void SetSelStart(int pos);

    // The URL that covers the position; false when none does.
    bool UrlAt(int pos, int& cpMin, int& cpMax, QString& text) const;

    std::function<void(QObject* sender, int cpMin, int cpMax, const QString& text)> OnHyperlinkClicked;
    std::function<void(QObject* sender, QKeyEvent* key)> OnBlockKeyDown;
    // Before the edit's own handling; accepting the event ends it there.
    std::function<void(QObject* sender, QKeyEvent* key)> OnKeyDown;
    std::function<void(QObject* sender)> OnEnter, OnExit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QSyntaxHighlighter* highlighter_ = nullptr;
    bool allowObjects_ = false, oleDragDrop_ = true, wantTabs_ = false;
    int borderWidth_ = 0;
    bool pressed_ = false;
};

// The URLs of a line: start and length of each.
QList<QPair<int, int>> FindUrls(const QString& line);
