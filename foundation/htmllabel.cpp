// The HTML label: layout, painting, auto-size, links and their hints.
#include "foundation/htmllabel.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "foundation/shellopen.h"

namespace {
// Shows a small HTML text through a QTextDocument, sizes the widget to it and reacts to its links.
// Text setters end in TextChanged, which rebuilds the document and discards the cached layout
// width. Paint draws the frame, lays the text out in DrawRect, records its size and finally
// resizes an auto-sized label; Measure runs the same steps without a painter. Link lookups use the
// same rectangle and layout, and the mouse, click and tooltip handlers build on them.
const int kUnlimited = 65535;

// Draws one ring per pass and shrinks r by a pixel on each side, so the caller gets back the area
// inside the frame.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width)
{
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

// bvSpace draws nothing but still takes its width off r, while bvNone leaves r as it was.
void Bevel(QPainter& p, QRect& r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    const QColor shadow = ToQColor(tcolor::clBtnShadow), light = ToQColor(tcolor::clBtnHighlight);
    if (cut == bvLowered)
        Frame3D(p, r, shadow, light, width);
    else if (cut == bvRaised)
        Frame3D(p, r, light, shadow, width);
    else
        r.adjust(width, width, -width, -width);
}

bool StartsWithNoCase(const QString& s, const char* prefix)
{
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
}

QString LabelHintText(const QString& html)
{
    static const QRegularExpression breaks(QStringLiteral("<(BR|HR)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>?"));
    QString text = html;
    // Breaks must be replaced before the tags go, or they would be removed too: "a<BR>b" gives a
    // and b on two lines. The optional ">" in the tag pattern means an unclosed "<" takes the rest
    // of the text with it.
    text.replace(breaks, QStringLiteral("\r\n"));
    text.remove(tags);
    return text;
}

TSBHTM::TSBHTM(QWidget* owner) : QWidget(owner), doc_(std::make_unique<QTextDocument>())
{
    // The document's own margin would otherwise be counted in the measured text size.
    doc_->setDocumentMargin(0);
    doc_->setUndoRedoEnabled(false);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // follow the links.
    setMouseTracking(true);
    TextChanged();
}

// Defined here because the unique_ptr needs the complete QTextDocument, which the header only
// declares.
TSBHTM::~TSBHTM() = default;

TColor TSBHTM::Color() const
{
    if (parentColor_ && parentWidget())
        return FromQColor(parentWidget()->palette().color(QPalette::Window));
    return color_;
}

void TSBHTM::SetAutoSizing(bool v)
{
    autoSizing_ = v;
    if (!autoSizing_)
        return;
    // Collapsing the free side lets the next paint set it from the text; 6 is also the allowance
    // Paint adds to the text size.
    if (align_ == alLeft || align_ == alRight)
        resize(6, height());
    if (align_ == alTop || align_ == alBottom)
        resize(width(), 6);
    update();
}

void TSBHTM::SetAutoSizeType(TAutoSizeType t)
{
    autoSizeType_ = t;
    SetAutoSizing(autoSizing_);
}

void TSBHTM::SetHTMLText(const QStringList& lines)
{
    QString joined = lines.join(QString());
    joined.remove(QLatin1Char('\r'));
    joined.remove(QLatin1Char('\n'));
    lines_ = QStringList { joined };
    TextChanged();
}

void TSBHTM::SetLines(const QStringList& lines)
{
    lines_ = lines;
    TextChanged();
}

void TSBHTM::ClearLines()
{
    lines_.clear();
    TextChanged();
}

void TSBHTM::TextChanged()
{
    doc_->setDefaultFont(font());
    // Font and style sheet must be set before setHtml, since a new default style sheet does not
    // affect content already in the document.
    doc_->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(ToQColor(linkColor_).name()));
    doc_->setHtml(DisplayText());
    // -1 marks the layout as stale, so the next LayoutDocument call sets the width again even if
    // it has not changed.
    laidOutWidth_ = -1;
    hoverLink_ = -1;
    lastLink_.clear();
    update();
}

void TSBHTM::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        TextChanged();
    QWidget::changeEvent(e);
}

void TSBHTM::LayoutDocument(int width) const
{
    if (laidOutWidth_ == width)
        return;
    // At least 1, because a text width of -1 would switch wrapping off in the document.
    doc_->setTextWidth(qMax(1, width));
    laidOutWidth_ = width;
}

QRect TSBHTM::DrawRect() const
{
    QRect r = rect();
    if (bevelInner_ != bvNone || bevelOuter_ != bvNone)
        r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
    if (singleBorder_)
        r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    const bool vertical = autoSizeType_ == asVertical || autoSizeType_ == asBoth;
    const bool horizontal = autoSizeType_ == asHorizontal || autoSizeType_ == asBoth;
    // A growing side gets practically unlimited room. With horizontal sizing a 100 pixel wide
    // label without borders is laid out at 65635, so the text does not wrap at the present width.
    // Left and right alignment keep the height fixed, top and bottom the width.
    if (autoSizing_ && vertical && (align_ == alNone || align_ == alTop || align_ == alBottom))
        r.setHeight(r.height() + kUnlimited);
    if (autoSizing_ && horizontal && (align_ == alNone || align_ == alLeft || align_ == alRight))
        r.setWidth(r.width() + kUnlimited);
    return r;
}

void TSBHTM::Paint(QPainter* p)
{
    if (p && !transparent_)
        p->fillRect(rect(), ToQColor(Color()));
    // The background is already filled here, but measuring and resizing are skipped as well as
    // drawing.
    if (suppressPaint_ > 0)
        return;
    if (p) {
        QRect frame = rect();
        Bevel(*p, frame, bevelOuter_, bevelWidth_);
        for (int i = 0; i < borderWidth_; ++i) {
            p->setPen(ToQColor(Color()));
            p->drawRect(frame.adjusted(0, 0, -1, -1));
            frame.adjust(1, 1, -1, -1);
        }
        Bevel(*p, frame, bevelInner_, bevelWidth_);
        if (singleBorder_) {
            p->setPen(QPen(Qt::black, borderWidth_));
            p->setBrush(Qt::NoBrush);
            p->drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    QRect r = DrawRect();
    LayoutDocument(r.width());
    const bool empty = DisplayText().isEmpty();
    const int textHeight = empty ? 0 : int(std::ceil(doc_->size().height()));
    const int textWidth = empty ? 0 : int(std::ceil(doc_->idealWidth()));
    textSize_ = QSize(textWidth, textHeight);
    // For 30 pixels of text in a rectangle 100 high from 0, centring starts at 35 and bottom
    // alignment at 99 + 1 - 30 = 70.
    if (vAlign_ != tvaTop && textHeight < r.height())
        r.setTop(vAlign_ == tvaCenter ? r.top() + (r.height() - textHeight) / 2 : r.bottom() + 1 - textHeight);
    if (p && !empty) {
        p->save();
        p->translate(r.topLeft());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = palette();
        // The document layout draws text without a colour of its own in the Text role; a label
        // should use WindowText.
        ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        ctx.clip = QRectF(0, 0, r.width(), r.height());
        doc_->documentLayout()->draw(p, ctx);
        p->restore();
    }
    if (!autoSizing_)
        return;
    const bool vertical = autoSizeType_ == asVertical || autoSizeType_ == asBoth;
    const bool horizontal = autoSizeType_ == asHorizontal || autoSizeType_ == asBoth;
    // Text 40 high gives a label 46 high. The comparison matters because a resize leads to another
    // paint, which must find nothing left to change.
    if (vertical && (align_ == alNone || align_ == alTop || align_ == alBottom) && height() != textHeight + 6)
        resize(width(), textHeight + 6);
    if (horizontal && (align_ == alNone || align_ == alLeft || align_ == alRight) && width() != textWidth + 6)
        resize(textWidth + 6, height());
}

void TSBHTM::Measure() { Paint(nullptr); }

void TSBHTM::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(&p);
}

QString TSBHTM::LinkAt(const QPoint& pos) const
{
    if (DisplayText().isEmpty())
        return QString();
    const QRect r = DrawRect();
    LayoutDocument(r.width());
    return doc_->documentLayout()->anchorAt(QPointF(pos - r.topLeft()));
}

int TSBHTM::LinkIndexAt(const QPoint& pos) const
{
    if (LinkAt(pos).isEmpty())
        return -1;
    const int at = doc_->documentLayout()->hitTest(QPointF(pos - DrawRect().topLeft()), Qt::ExactHit);
    int index = -1;
    QString previous;
    for (QTextBlock block = doc_->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString href = f.charFormat().isAnchor() ? f.charFormat().anchorHref() : QString();
            // Formatting can split one link into several fragments, so neighbours with the same
            // target count once: a link with a bold word in it keeps a single number.
            if (!href.isEmpty() && href != previous)
                ++index;
            previous = href;
            if (!href.isEmpty() && at >= f.position() && at < f.position() + f.length())
                return index;
        }
        // Forgetting the target at the end of a block gives the same address in the next paragraph
        // a new number.
        previous.clear();
    }
    return index;
}

void TSBHTM::mouseMoveEvent(QMouseEvent* e)
{
    const QString link = LinkAt(e->position().toPoint());
    if (!link.isEmpty()) {
        setCursor(Qt::PointingHandCursor);
        // Moving straight from one link to another would otherwise leave the first link's hint
        // standing.
        if (link != lastLink_ && linkHint_)
            QToolTip::hideText();
        hoverLink_ = LinkIndexAt(e->position().toPoint());
    } else {
        unsetCursor();
        hoverLink_ = -1;
    }
    lastLink_ = link;
    QWidget::mouseMoveEvent(e);
}

void TSBHTM::leaveEvent(QEvent* e)
{
    hoverLink_ = -1;
    lastLink_.clear();
    QWidget::leaveEvent(e);
}

void TSBHTM::mousePressEvent(QMouseEvent* e)
{
    const QString target = LinkAt(e->position().toPoint());
    if (!target.isEmpty())
        OpenLink(target);
    QWidget::mousePressEvent(e);
}

void TSBHTM::OpenLink(const QString& target)
{
    if (!target.contains(QLatin1String("://")) && !target.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return;
    // Only web, mail and file links are opened, never a program.
    const QString t = target.trimmed();
    const bool isFile = StartsWithNoCase(t, "file://");
    if (!isFile && !StartsWithNoCase(t, "http://") && !StartsWithNoCase(t, "https://")
        && !StartsWithNoCase(t, "mailto:"))
        return;
    QString opened = target;
    static const QRegularExpression fileScheme(QStringLiteral("file://"), QRegularExpression::CaseInsensitiveOption);
    opened.remove(fileScheme);
    if (isFile) {
        const QFileInfo info(opened.trimmed());
        // Folders are exempt from the test because on Unix they normally carry the execute
        // permission too.
        if (info.isExecutable() && !info.isDir())
            return;
    }
    ShellOpenFile(QStringLiteral("open"), QLatin1Char('"') + opened + QLatin1Char('"'), true);
    if (OnLinkClick)
        OnLinkClick(this);
}

QString TSBHTM::HintAt(const QPoint& pos, QPoint* at) const
{
    const QString link = LinkAt(pos);
    // A link's target takes precedence over the text hint and is placed 10 pixels right of and
    // above the point. When there is no hint, the position is left unset.
    if (linkHint_ && !link.isEmpty()) {
        if (at)
            *at = mapToGlobal(pos + QPoint(10, -10));
        return link;
    }
    if (!textHint_)
        return QString();
    if (at)
        *at = mapToGlobal(pos);
    return textHintHtml_ ? DisplayText() : LabelHintText(DisplayText());
}

bool TSBHTM::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QPoint at;
        const QString hint = HintAt(help->pos(), &at);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(at, hint, this);
        // Reporting the event as handled keeps QWidget from showing its own tooltip.
        return true;
    }
    return QWidget::event(e);
}
