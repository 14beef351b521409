// Holding back a document's layout and giving it its page again when shown.
#include "foundation/lazylayout.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

namespace {

// The widget showing the document: the first widget among its owners (a
// text edit holds its own document through its control).
QWidget* ShowingWidget(const QTextDocument* doc)
{
    for (QObject* o = doc->parent(); o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o))
            return w;
    return nullptr;
}

// Gives the document its page again when the widget is shown (unless the
// widget has set one meanwhile), then goes.
class TPageOnShow : public QObject {
public:
    TPageOnShow(QTextDocument* doc, QWidget* widget, QSizeF page) : QObject(doc), doc_(doc), page_(page)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            if (doc_->pageSize().isNull())
                doc_->setPageSize(page_);
            deleteLater();
        }
        return false;
    }

private:
    QTextDocument* doc_;
    QSizeF page_;
};

} // namespace

TLazyLayout::TLazyLayout(QTextDocument* doc)
{
    // An empty page stops the layout; one already empty belongs to an outer
    // scope or waits for its widget.
    if (!doc || doc->pageSize().isNull())
        return;
    doc_ = doc;
    page_ = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
}

TLazyLayout::TLazyLayout(QTextDocument* doc, qsizetype changed) : TLazyLayout(Large(doc, changed) ? doc : nullptr)
{
}

TLazyLayout::~TLazyLayout()
{
    // A page set meanwhile (the edit resized) stays.
    if (!doc_ || !doc_->pageSize().isNull())
        return;
    QWidget* widget = ShowingWidget(doc_);
    if (widget && !widget->isVisible())
        new TPageOnShow(doc_, widget, page_);
    else
        doc_->setPageSize(page_);   // laid out again from the start, lazily
}

bool TLazyLayout::Large(const QTextDocument* doc, qsizetype changed)
{
    return doc && changed * 2 >= doc->characterCount();
}
