// A scope that keeps a document's layout from following its changes.
#pragma once
#include <QPointer>
#include <QSizeF>

class QTextDocument;
class QWidget;

// Keeps a document's layout from following its changes while the object
// lives (the layout's page is empty, so Qt lays nothing out). At its end the
// page comes back and Qt lays the whole text out lazily, as it does for a
// text edit's own document: what is in view at once, the rest in steps from
// the event loop or when a size or position is asked for. A document of a
// text edit that is not shown waits with its layout until the edit is shown,
// as the edit's own document does. Nested scopes leave the work to the
// outermost one.
class TLazyLayout {
public:
    explicit TLazyLayout(QTextDocument* doc);
    // Only when `changed` characters are at least half of the document: a
    // small edit of a long text is cheaper laid out at once than the whole
    // text again.
    TLazyLayout(QTextDocument* doc, qsizetype changed);
    ~TLazyLayout();
    TLazyLayout(const TLazyLayout&) = delete;
    TLazyLayout& operator=(const TLazyLayout&) = delete;

    // Whether a change of `changed` characters is a large one for the document.
    static bool Large(const QTextDocument* doc, qsizetype changed);

private:
    QPointer<QTextDocument> doc_;
    QSizeF page_;
};
