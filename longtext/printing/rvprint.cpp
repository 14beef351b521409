// The print component: a long text laid out on pages once, drawn on any device and printed.
#include "longtext/printing/rvprint.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "longtext/storage/l2body.h"

// Keeps a private copy of a long text, lays it out once at the platform's default resolution and
// scales that one layout onto the device of whatever painter it is given. AssignSource takes the
// copy and FormatPages cuts it into pages; until the second has run, the page count is 0 and no
// text is drawn or printed. DrawPage finds a page's slice and scale from the stored layout, so
// changed margins or paper need another FormatPages.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

qreal MmToPx(qreal mm, qreal dpi) { return mm * dpi / 25.4; }

} // namespace

TRVPrint::TRVPrint(QObject* parent) : QObject(parent), doc_(std::make_unique<TL2Document>()) {}

TRVPrint::~TRVPrint() = default;

void TRVPrint::AssignSource(const QTextDocument* doc)
{
    // The new copy is filled before the old one goes, so even the component's own document can be
    // the source. A pointer taken from Document() earlier is dead afterwards.
    auto copy = std::make_unique<TL2Document>();
    if (doc) {
        QByteArray bytes = BodyBytes(doc);
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        ReadBody(&buf, copy.get());
    }
    doc_ = std::move(copy);
    pages_ = 0;
    starts_.clear();
}

QPageLayout TRVPrint::PageLayout() const
{
    return QPageLayout(PageSize, Orientation, QMarginsF(LeftMarginMM, TopMarginMM, RightMarginMM, BottomMarginMM),
                       QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

QSizeF TRVPrint::TextSizeAt(qreal dpi) const
{
    const QSizeF page = PageLayout().fullRect(QPageLayout::Millimeter).size();
    const qreal w = page.width() - LeftMarginMM - RightMarginMM;
    const qreal h = page.height() - TopMarginMM - BottomMarginMM;
    // The floor of 1 keeps FormatPages from dividing by zero when the margins use up the paper. A4
    // with 20 mm margins leaves 170 x 257 mm, at 96 dpi about 642.5 x 971.3 pixels.
    return QSizeF(std::max<qreal>(1, MmToPx(w, dpi)), std::max<qreal>(1, MmToPx(h, dpi)));
}

int TRVPrint::FormatPages()
{
    pages_ = 0;
    starts_.clear();
    layoutDpi_ = qt_defaultDpiY() > 0 ? qt_defaultDpiY() : 96;
    textSize_ = TextSizeAt(layoutDpi_);
    doc_->setPageSize(textSize_);
    if (::IsEmpty(doc_.get()))
        return 0;
    QAbstractTextDocumentLayout* layout = doc_->documentLayout();
    pages_ = std::max(1, doc_->pageCount());
    starts_.append(0);
    const qreal h = textSize_.height();
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        const QTextLayout* tl = b.layout();
        for (int i = 0; tl && i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // The half pixel moves a line that starts just above a page boundary to the next page:
            // with h = 971.3, a top of 971.0 gives 971.5 / 971.3, so index 1.
            const int page = int((box.top() + line.y() + 0.5) / h);
            while (starts_.size() <= page && starts_.size() < pages_)
                starts_.append(b.position() + line.textStart());
        }
    }
    // Pages on which no further line starts repeat the last position, so the list has one entry
    // per page.
    while (starts_.size() < pages_)
        starts_.append(starts_.last());
    return pages_;
}

QRect TRVPrint::PageRect(const QPaintDevice* device) const
{
    const qreal dx = device ? device->logicalDpiX() : 96, dy = device ? device->logicalDpiY() : 96;
    const QSizeF mm = PageLayout().fullRect(QPageLayout::Millimeter).size();
    return QRect(0, 0, qRound(MmToPx(mm.width(), dx)), qRound(MmToPx(mm.height(), dy)));
}

QRect TRVPrint::TextRect(const QPaintDevice* device) const
{
    const qreal dx = device ? device->logicalDpiX() : 96, dy = device ? device->logicalDpiY() : 96;
    const QRect page = PageRect(device);
    const int left = qRound(MmToPx(LeftMarginMM, dx)), top = qRound(MmToPx(TopMarginMM, dy));
    const int right = qRound(MmToPx(RightMarginMM, dx)), bottom = qRound(MmToPx(BottomMarginMM, dy));
    return QRect(left, top, std::max(1, page.width() - left - right), std::max(1, page.height() - top - bottom));
}

void TRVPrint::DrawPage(int page, QPainter* painter, bool preview)
{
    if (!painter)
        return;
    QPaintDevice* device = painter->device();
    const QRect pageRect = PageRect(device);
    const QRect textRect = TextRect(device);
    // Called before the painter is moved and scaled, so the handler draws in device pixels.
    if (OnPagePrepaint)
        OnPagePrepaint(this, page, painter, preview, pageRect, textRect);
    if (page < 1 || page > pages_)
        return;
    painter->save();
    const qreal sx = (device ? device->logicalDpiX() : 96) / layoutDpi_;
    const qreal sy = (device ? device->logicalDpiY() : 96) / layoutDpi_;
    painter->translate(textRect.topLeft());
    painter->scale(sx, sy);
    // In layout units: page 2 starts at about 971.3, and the shift below brings that height to the
    // top of the text area.
    const QRectF slice(0, (page - 1) * textSize_.height(), textSize_.width(), textSize_.height());
    painter->translate(0, -slice.top());
    QRectF clip = slice;
    // Only the sides widen, to the page edges; top and bottom stay at the slice, or lines of
    // neighbouring pages would show in the margins.
    if (!ClipMargins)
        clip.adjust(-textRect.left() / sx, 0, (pageRect.width() - textRect.right()) / sx, 0);
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    // Text without a colour of its own comes out black whatever the application's palette says.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc_->documentLayout()->draw(painter, ctx);
    painter->restore();
}

void TRVPrint::Print(const QString& title, int copies, bool collate)
{
    PrintPages(1, pages_, title, copies, collate);
}

void TRVPrint::PrintPages(int from, int to, const QString& title, int copies, bool collate)
{
    // Pages outside the layout are dropped: 3 to 99 of 5 pages prints 3 to 5, and the job's page n
    // = 1 maps to page 3.
    from = std::max(1, from);
    to = std::min(pages_, to);
    if (from > to)
        return;
    // A copy, so this job's title, copies and collation don't stay in Sink.
    TPrintSink sink = Sink;
    sink.Title = title;
    sink.Copies = copies;
    sink.Collate = collate;
    PrintPdfPages(sink, PageLayout(), to - from + 1,
                  [&](int n, QPainter& painter) { DrawPage(from + n - 1, &painter, false); });
}
