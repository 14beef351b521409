// A splitter bar with a grip and a minimum pane size.
#include "documents/splitterx.h"

#include <QChildEvent>
#include <QPainter>
#include <QSplitterHandle>

namespace {

class TSplitterXHandle : public QSplitterHandle {
public:
    TSplitterXHandle(Qt::Orientation orientation, TSplitterX* parent) : QSplitterHandle(orientation, parent), owner_(parent)
    {
        setCursor(orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

    // The bar is as thick as the handle width, whatever the style would add.
    QSize sizeHint() const override { return QSize(owner_->handleWidth(), owner_->handleWidth()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(owner_->Color()));
        // A horizontal splitter has a vertical bar: its long side is the height.
        const bool vertical = orientation() == Qt::Horizontal;
        const int longSide = vertical ? height() : width();
        const int thick = vertical ? width() : height();
        const QColor first(248, 248, 248), second(240, 240, 240);
        if (vertical) {
            p.fillRect(0, 0, 1, longSide, first);
            p.fillRect(1, 0, 1, longSide, second);
        } else {
            p.fillRect(0, 0, longSide, 1, first);
            p.fillRect(0, 1, longSide, 1, second);
        }
        const int m = TSplitterX::GripHalfLength(longSide);
        const int mid = longSide / 2;
        const QRect grip = vertical ? QRect(0, mid - m, thick, 2 * m) : QRect(mid - m, 0, 2 * m, thick);
        p.fillRect(grip, ToQColor(owner_->GripColour()));
        p.setPen(second);
        p.drawRect(grip.adjusted(0, 0, -1, -1));
    }

private:
    TSplitterX* owner_;
};

} // namespace

TSplitterX::TSplitterX(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent), gripColour_(0x808080), color_(0xBCF5FE)
{
    setHandleWidth(5);
    setOpaqueResize(true);
    setChildrenCollapsible(false);
}

void TSplitterX::SetGripColour(TColor c)
{
    gripColour_ = c;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void TSplitterX::SetColor(TColor c)
{
    color_ = c;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void TSplitterX::SetMinSize(int size)
{
    minSize_ = qMax(0, size);
    for (int i = 0; i < count(); ++i)
        applyMinSize(widget(i));
}

int TSplitterX::GripHalfLength(int longSide) { return qMin(50, longSide / 5); }

QSplitterHandle* TSplitterX::createHandle() { return new TSplitterXHandle(orientation(), this); }

void TSplitterX::childEvent(QChildEvent* event)
{
    QSplitter::childEvent(event);
    // Panes only (their handles are children too); a pane is polished after it was inserted.
    if (event->type() == QEvent::ChildPolished && event->child()->isWidgetType() &&
        !qobject_cast<QSplitterHandle*>(event->child()) && indexOf(static_cast<QWidget*>(event->child())) >= 0)
        applyMinSize(static_cast<QWidget*>(event->child()));
}

// A pane never gets smaller than MinSize along the splitter (its own larger minimum stays).
void TSplitterX::applyMinSize(QWidget* pane) const
{
    if (!pane)
        return;
    if (orientation() == Qt::Horizontal)
        pane->setMinimumWidth(qMax(pane->minimumWidth(), minSize_));
    else
        pane->setMinimumHeight(qMax(pane->minimumHeight(), minSize_));
}
