// Buttons drawn into a host edit: layout, painting, mouse handling and their collection.
#include "editcontrols/editbuttons.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "editcontrols/editdraw.h"
#include "foundation/apperrors.h"
#include "platform/formatsettings.h"
#include "foundation/glyphs.h"

// The transparent layer above a host on which its buttons are painted. It
// takes no mouse input; the host (or its collection) feeds the buttons.
class TEditButtonLayer : public QWidget {
public:
    // The host owns the layer as its child. It takes the host's full rectangle, so layer
    // coordinates equal host coordinates and button bounds can be used for painting as they stand.
    // show() is needed because a child added to an already visible widget stays hidden until it is
    // shown.
    explicit TEditButtonLayer(QWidget* host) : QWidget(host)
    {
        setObjectName(QStringLiteral("EditButtonLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        host->installEventFilter(this);
        show();
        raise();
    }

    // Returns the layer already among the host's children, or creates it, so the buttons on one
    // host share one layer. The class has no Q_OBJECT macro, which rules out qobject_cast;
    // dynamic_cast does the lookup instead. A null host gives a null layer.
    static TEditButtonLayer* For(QWidget* host)
    {
        if (!host)
            return nullptr;
        for (QObject* child : host->children())
            if (auto* layer = dynamic_cast<TEditButtonLayer*>(child))
                return layer;
        return new TEditButtonLayer(host);
    }

    // The list holds plain pointers without ownership, and the order of registration is the order
    // of painting. A button must unregister before it dies, or paintEvent would follow a dangling
    // pointer.
    void Register(TI_EditButton* b) { buttons_.push_back(b); }
    void Unregister(TI_EditButton* b) { buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent()) {
            // The layer is not in a Qt layout, so it follows the host's size here. A child added
            // later would be stacked above it and cover the buttons, hence the raise on
            // ChildAdded.
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            else if (event->type() == QEvent::ChildAdded)
                raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        for (TI_EditButton* b : buttons_) {
            if (!b->Visible() || b->LayoutWidth() <= 0 || b->Height() <= 0)
                continue;
            if (!event->region().intersects(b->BoundsRect()))
                continue;
            // The clip starts from the dirty region and a handler's region is intersected with it,
            // so a handler can narrow what is painted but not widen it. The region is in layer
            // coordinates.
            QRegion clip = event->region();
            if (TI_EditButtons* owner = b->Buttons(); owner && owner->OnGetClipRegion) {
                QRegion region;
                bool use = false;
                RunGuarded([&] { owner->OnGetClipRegion(owner, region, use); });
                if (use)
                    clip &= region;
            }
            p.save();
            p.setClipRegion(clip);
            b->PaintTo(p);
            p.restore();
        }
    }

private:
    std::vector<TI_EditButton*> buttons_;
};

// Watches the host for a collection.
class TEditButtonHook : public QObject {
public:
    // The hook is a child of the host and keeps a plain pointer to the collection. The collection
    // therefore has to delete the hook before it goes away itself, which Unhook does.
    TEditButtonHook(QWidget* host, TI_EditButtons* owner) : QObject(host), owner_(owner) { host->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        // Qt does not support exceptions passing through its event delivery, so they are shown
        // here. The result is then false, and the event still reaches the host.
        try {
            return owner_->HostEvent(event);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
            return false;
        }
    }

private:
    TI_EditButtons* owner_;
};

namespace {
// A 2 x 2 dither of $E6E6E6 and the button face.
QBrush DitherBrush()
{
    QImage pattern(2, 2, QImage::Format_RGB32);
    const QColor light(0xE6, 0xE6, 0xE6), face = ToQColor(tcolor::clBtnFace);
    pattern.setPixelColor(0, 0, light);
    pattern.setPixelColor(1, 1, light);
    pattern.setPixelColor(1, 0, face);
    pattern.setPixelColor(0, 1, face);
    return QBrush(pattern);
}

// Dark pixels of the picture painted in the shadow colour, the rest transparent.
QImage Embossed(const QImage& picture)
{
    QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QRgb shadow = ToQColor(tcolor::clBtnShadow).rgb();
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // A pixel must be at least half opaque and darker than mid grey. qGray weighs the
            // channels 11:16:5 out of 32, so pure red gives 87 and becomes shadow, while yellow
            // gives 215 and is dropped.
            if (qAlpha(p) >= 128 && qGray(p) < 128)
                out.setPixel(x, y, shadow);
        }
    return out;
}

// Only the first single ampersand counts, and a doubled one is skipped as a literal character. In
// "A&&B&c" the pair at 1 and 2 is passed over and the key is C, compared without regard to case.
// An ampersand at the very end marks nothing.
bool HasAccelerator(const QString& caption, QChar ch)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper() == ch.toUpper();
    }
    return false;
}

// The scratch image on which buffered buttons are drawn.
QImage& Scratch(QSize size)
{
    static QImage scratch;
    // The image only grows, and each dimension grows on its own: after 100 x 20, a request for 40
    // x 30 makes it 100 x 30. It can thus be larger than the button and hold pixels of an earlier
    // one, so users must clear and clip their own part.
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    return scratch;
}

// The image on whose canvas captions are measured.
QImage& MeasureCanvas()
{
    // Text measuring needs a painter on some paint device to obtain font metrics. One pixel is
    // enough, because the size of the canvas does not limit the measured text.
    static QImage canvas(1, 1, QImage::Format_ARGB32_Premultiplied);
    return canvas;
}

// This runs during static initialisation, before main, and changes the format for the whole
// program. GlobalFormat must therefore already be usable at that stage.
const bool g_unitStarted = [] {
    UseFourDigitShortDateFormat();
    return true;
}();
}

void UseFourDigitShortDateFormat()
{
    // The current separator is built into the pattern, so with "/" the result is dd/mm/yyyy.
    // Changing dateSeparator later does not alter the pattern until this function is called again.
    FormatSettings& fs = GlobalFormat();
    fs.shortDateFormat = QStringLiteral("dd") + fs.dateSeparator + QStringLiteral("mm") + fs.dateSeparator
                         + QStringLiteral("yyyy");
}

// ---- TI_EditButton -------------------------------------------------------------

TI_EditButton::TI_EditButton(QWidget* host) : host_(host)
{
    // This default glyph serves buttons that stand alone; Adopt removes it when a collection takes
    // the button. Without a host the button has no layer, and the painting requests below do
    // nothing.
    glyph_ = LoadGlyph(QStringLiteral("I_BTNPOPUP"));
    if (host) {
        font_ = host->font();
        layer_ = TEditButtonLayer::For(host);
        layer_->Register(this);
    }
}

TI_EditButton::~TI_EditButton()
{
    // The button leaves the layer's list before the update is requested, so the coming paint
    // clears its area without touching the destroyed object.
    if (layer_) {
        layer_->Unregister(this);
        layer_->update(BoundsRect());
    }
}

void TI_EditButton::SetBounds(int left, int top, int width, int height)
{
    // The old rectangle is taken before the fields change, so that both the area left behind and
    // the new one are repainted.
    const QRect old = BoundsRect();
    left_ = left;
    top_ = top;
    height_ = height;
    // A hidden button keeps width_ at 0 and its real width in savedWidth_. Setting a width of 20
    // while hidden leaves width_ at 0, and SetVisible(true) then restores 20.
    if (visible_)
        width_ = width;
    else
        savedWidth_ = width;
    if (layer_)
        layer_->update(QRegion(old) | QRegion(BoundsRect()));
}

void TI_EditButton::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Repaint();
}

void TI_EditButton::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    if (!visible) {
        // This must come before width_ is zeroed, or the area the button covered would not be
        // repainted.
        const QRect old = BoundsRect();
        savedWidth_ = width_;
        width_ = 0;
        visible_ = false;
        if (layer_)
            layer_->update(old);
    } else {
        visible_ = true;
        width_ = savedWidth_;
        Repaint();
    }
}

void TI_EditButton::SetGlyph(const QImage& glyph)
{
    // The deep copy keeps the glyph independent of pixel data the caller may own. A null image
    // clears the glyph, which is also the condition for the image list to be used.
    glyph_ = glyph.isNull() ? QImage() : glyph.copy();
    Repaint();
}

void TI_EditButton::SetImages(const TImageList* images)
{
    // Only the pointer is kept, so the list must outlive its use by the button. The caption is
    // measured again because tagged captions are measured with this list.
    images_ = images;
    MeasureCaption(captionSize_);
    Repaint();
}

void TI_EditButton::SetImageIndex(int index)
{
    imageIndex_ = index;
    Repaint();
}

void TI_EditButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    MeasureCaption(captionSize_);
    Repaint();
}

void TI_EditButton::SetFont(const QFont& font)
{
    font_ = font;
    MeasureCaption(captionSize_);
    Repaint();
}

void TI_EditButton::SetAlwaysFramed(bool framed)
{
    alwaysFramed_ = framed;
    if (!framed)
        state_ = 0;
}

void TI_EditButton::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    if (buttons_)
        buttons_->InvalidateAll();
    else
        Repaint();
}

// The button's own glyph takes precedence over the image list, and index -1 means no image. Size
// and picture are both chosen through this test, so the layout always matches what is drawn.
static bool UsesImageList(const TI_EditButton& b)
{
    return b.Images() && b.Glyph().isNull() && b.ImageIndex() != -1;
}

int TI_EditButton::GlyphWidth() const
{
    return UsesImageList(*this) ? images_->Width() : glyph_.width();
}

int TI_EditButton::GlyphHeight() const
{
    return UsesImageList(*this) ? images_->Height() : glyph_.height();
}

bool TI_EditButton::HitTest(int x, int y)
{
    // Right and bottom edges are exclusive: left 10 and width 20 cover x from 10 to 29. A hidden
    // or disabled button is never hit by this test alone, but OnHitTest runs afterwards in every
    // case and can change the answer.
    bool inside = visible_ && enabled_ && x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_;
    if (OnHitTest)
        RunGuarded([&] { OnHitTest(this, x, y, inside); });
    return inside;
}

// Moves the state between 0 (up), 1 (down) and 2 (pointer over) and returns whether a repaint was
// requested, not whether there was a click. Coordinates are the button's own, as given by
// ToButtonCoordinates. mouseDown is the left button's state after the event, so a release is a
// non-move with mouseDown false.
bool TI_EditButton::MouseEvent(int x, int y, bool isMove, bool mouseDown)
{
    const bool inside = HitTest(x, y);
    const bool release = !isMove && !mouseDown;
    const quint8 old = state_;
    bool click = false;
    if (!enabled_) {
        // HitTest reports a disabled button as outside unless OnHitTest overrides it, so state 2
        // is reached here only through that handler. No click can result.
        state_ = inside ? 2 : 0;
    } else if (Kind == 0) {
        if (!inside) {
            // Pressed is kept while the pointer is dragged out, so returning with the mouse still
            // held shows the button down again. A release outside clears it further down, and no
            // click follows.
            state_ = 0;
        } else if (isMove) {
            if (Pressed && mouseDown) {
                state_ = 1;
            } else {
                state_ = 2;
                Pressed = false;
            }
        } else if (mouseDown) {
            state_ = 1;
            Pressed = true;
        } else {
            state_ = 2;
            // A click needs a change of state on release. Press and release give 1 then 2 and
            // click. If the mouse was pressed elsewhere and dragged in, the state is already 2 at
            // release and nothing happens.
            click = state_ != old && (Pressed || ClickWithoutPress());
        }
        if (release)
            Pressed = false;
    } else {
        // Every other Kind toggles on the press itself, and state 1 survives the pointer leaving.
        // For example: entering gives 2, a press gives 1, leaving keeps 1, the next press gives 2,
        // and leaving then gives 0. Both presses click.
        if (!inside) {
            if (state_ != 1)
                state_ = 0;
        } else if (!mouseDown) {
            if (state_ != 1)
                state_ = 2;
        } else if (!isMove) {
            state_ = state_ == 0 ? 1 : state_ == 1 ? 2 : 1;
            click = true;
        }
    }
    bool repainted = false;
    if (state_ != old) {
        // Going between up and over is visible only in frames that depend on it. Style 0 draws
        // both alike, and so do the other styles when always framed, so the repaint is skipped
        // there.
        const bool downChange = state_ == 1 || old == 1;
        if (downChange || (style_ != 0 && !alwaysFramed_)) {
            Invalidate();
            repainted = true;
        }
    }
    // The click comes last, when state and repaint request are settled. Its handler may remove the
    // button from the collection and so destroy it, which is why only the local result is used
    // afterwards.
    if (click)
        Click();
    return repainted;
}

void TI_EditButton::ResetState()
{
    bool over = false;
    if (host_) {
        // The real pointer position decides the new state, so a button still under the pointer
        // becomes 2 rather than 0. A toggle that was down loses that state as well.
        const QPoint p = buttons_ ? buttons_->ToButtonCoordinates(this, QCursor::pos()) : host_->mapFromGlobal(QCursor::pos());
        over = HitTest(p.x(), p.y());
    }
    state_ = over ? 2 : 0;
    Pressed = false;
    Invalidate();
}

void TI_EditButton::Click()
{
    if (buttons_)
        buttons_->HotButton = this;
    if (OnClick)
        RunGuarded([this] { OnClick(this); });
}

void TI_EditButton::Invalidate()
{
    if (!layer_ || !visible_ || width_ <= 0 || height_ <= 0)
        return;
    // painted with the host's next paint: an immediate repaint here would paint all that is dirty
    layer_->update(BoundsRect());
}

void TI_EditButton::Paint(const QRegion& region)
{
    if (!layer_ || !visible_ || width_ < 0 || height_ < 0)
        return;
    // An empty region stands for the whole button. A region that misses the button intersects to
    // nothing, and nothing is repainted.
    layer_->update(region.isEmpty() ? QRegion(BoundsRect()) : region.intersected(BoundsRect()));
}

void TI_EditButton::Repaint()
{
    Paint();
}

// Stores the text size used by CalcLayout, so it has to run after each change of caption, font or
// image list. The tagged text is passed through its drawing routine with drawing switched off, and
// plain text is measured with DT_CALCRECT.
void TI_EditButton::MeasureCaption(QSize& size)
{
    QPainter p(&MeasureCanvas());
    p.setFont(font_);
    if (TaggedCaption) {
        QSize s;
        DrawTaggedText(p, caption_, QRect(0, 0, 0, 0), false, DT_END_ELLIPSIS, images_, s);
        size = s;
    } else {
        QRect r(0, 0, 0, 0);
        DrawTextRect(p, caption_, r, DT_END_ELLIPSIS | DT_CALCRECT);
        size = r.size();
    }
    // An empty caption must count as 0 x 0 whatever the measuring gave, because CalcLayout leaves
    // out the gap beside the glyph when the width is 0.
    if (caption_.isEmpty())
        size = QSize(0, 0);
}

// Places glyph and caption in a button whose corner is (0, 0); DrawButton moves the results to the
// real position. Layout 0 puts the glyph left, 1 right, 2 centres glyph and caption as a group, 3
// puts the glyph above the caption and 4 below it.
void TI_EditButton::CalcLayout(QSize size, QRect& glyphRect, QRect& captionRect) const
{
    const int W = size.width(), H = size.height();
    const int gw = GlyphWidth(), gh = GlyphHeight();
    const bool hasCaption = ShowCaption && !caption_.isEmpty();
    const int cx = hasCaption ? captionSize_.width() : 0, cy = hasCaption ? captionSize_.height() : 0;
    // g is the gap between glyph and caption, present only when both have a width. b adds the
    // margins of 3 on both sides, so it is 9 with a gap and 6 without.
    const int g = (cx != 0 && gw != 0) ? 3 : 0, b = g + 6;
    const bool glyph = gw != 0 && gh != 0;

    int gl = 3, gt = 3;
    switch (layout_) {
    case 0: gl = 3; gt = (H - gh) / 2; break;
    case 1: gl = W - gw - 3; gt = (H - gh) / 2; break;
    // With W = 100, a glyph 16 wide and a caption 40 wide, the group needs 16 + 40 + 9 = 65, and
    // the glyph starts at 35 / 2 + 3 = 20. A group that does not fit starts at the margin.
    case 2: gl = gw + cx + b < W ? (W - gw - cx - b) / 2 + 3 : 3; gt = (H - gh) / 2; break;
    // With H = 60, glyph height 16 and caption height 13, the spare height is 60 - 16 - 13 - 9 =
    // 22, so the glyph starts at 14 and the caption area at 33. Layout 4 adds the caption and gap
    // above the glyph, which starts at 30.
    case 3: gl = (W - gw - 6) / 2 + 3; gt = (H - gh - cy - b) / 2 + 3; break;
    case 4: gl = (W - gw - 6) / 2 + 3; gt = (H - gh - cy - b) / 2 + g + cy + 3; break;
    default: break;
    }
    // Without a glyph its rectangle collapses to an empty one at the margin, which DrawButton
    // tests before drawing the picture.
    if (!glyph)
        gl = gt = 3;
    const int gr = glyph ? gl + gw : gl, gb = glyph ? gt + gh : gt;

    // Caption rectangle, right and bottom exclusive.
    int l = 0, t = 0, r = 0, btm = 0;
    bool vertical = true;
    switch (layout_) {
    case 0: l = gr + g; r = l + cx; t = 0; btm = H; break;
    case 1: l = 3; r = gl - g; t = 0; btm = H; break;
    case 3: l = 3; r = W - 3; t = gb + g; btm = H; vertical = false; break;
    case 4: l = 3; r = W - 3; t = 0; btm = gt - g; vertical = false; break;
    default: l = gr + g; r = W - 3; t = 0; btm = H; break;
    }
    // Shrinks a span around its middle to the text's extent: 0 to 20 with extent 13 becomes 3 to
    // 16. Text that is too large keeps the whole span, and the ellipsis flag deals with the excess
    // when drawing.
    auto centre = [](int& start, int& end, int extent) {
        if (extent < end - start) {
            start = (start + end - extent) / 2;
            end = start + extent;
        }
    };
    if (vertical)
        centre(t, btm, cy);
    else
        centre(l, r, cx);
    glyphRect = QRect(gl, gt, gr - gl, gb - gt);
    // The corner form of QRect includes both points, so l = 22 and r = 62 give a width of 42, two
    // more than the caption's 40.
    captionRect = QRect(QPoint(l, t), QPoint(r + 1, btm + 1));   // moved by (1, 1), grown by 1
}

QImage TI_EditButton::GlyphPicture() const
{
    if (UsesImageList(*this))
        return images_->Image(imageIndex_);
    return glyph_;
}

void TI_EditButton::GetGlyphOffset(QPoint& offset) const
{
    // A pressed button shifts its picture, and its caption in the method below, one pixel right
    // and down. Style 6 has no frame in DrawFrame and does not shift either.
    offset = (state_ == 1 && style_ != 6) ? QPoint(1, 1) : QPoint(0, 0);
}

void TI_EditButton::GetCaptionOffset(QPoint& offset) const
{
    offset = (state_ == 1 && style_ != 6) ? QPoint(1, 1) : QPoint(0, 0);
}

// Draws from back to front: background, frame, glyph, caption. The rectangle is either the scratch
// image's origin or the button's place on the layer, so positions must be derived from it and not
// from left_ and top_.
void TI_EditButton::DrawButton(QPainter& painter, const QRect& rect)
{
    QRect glyphRect, captionRect;
    CalcLayout(rect.size(), glyphRect, captionRect);
    glyphRect.translate(rect.topLeft());
    captionRect.translate(rect.topLeft());

    if (!transparent_) {
        if (Gradient)
            DrawGradient(painter, GradientStartColor, GradientEndColor, false, rect, 20);
        else if (!enabled_ && DisabledStyle == 1 && style_ != 6)
            painter.fillRect(rect, DitherBrush());
        else
            painter.fillRect(rect, ToQColor(Color));
    }
    DrawFrame(painter, rect);

    const QImage picture = GlyphPicture();
    if (!picture.isNull() && !glyphRect.isEmpty()) {
        QPoint offset;
        GetGlyphOffset(offset);
        const QRect target = glyphRect.translated(offset);
        QImage shown = picture;
        // DisabledStyle 2 leaves the picture as it is. The others derive a new image, and the
        // stored glyph or list image is not modified.
        if (!enabled_ && DisabledStyle != 2) {
            if (DisabledStyle == 0) {
                shown = Embossed(picture);
            } else if (DisabledStyle == 1) {
                ApplyBitmapEffect(picture, shown, 0, tcolor::clWhite);
            } else if (DisabledStyle == 3) {
                BlendBitmap(picture, nullptr, shown, tcolor::clWhite, 40);
            }
        }
        DrawTransparentBitmap(painter, shown, target, tcolor::clWhite, true);
    }

    if (!caption_.isEmpty() && ShowCaption) {
        QPoint offset;
        GetCaptionOffset(offset);
        QRect r = captionRect.translated(offset);
        // The layout may yield a caption wider than the button; capping the width makes the
        // ellipsis appear in time.
        if (r.width() > width_)
            r.setWidth(width_);
        DrawCaptionBackground(painter, r);
        const unsigned format = DT_END_ELLIPSIS | (layout_ >= 2 && layout_ <= 4 ? unsigned(DT_CENTER) : 0u);
        painter.save();
        painter.setFont(font_);
        painter.setBackgroundMode(Qt::TransparentMode);
        auto text = [&](const QRect& at, TColor color) {
            painter.setPen(ToQColor(color));
            if (TaggedCaption) {
                QSize size;
                DrawTaggedText(painter, caption_, at, true, format, images_, size);
                // Tagged text can switch fonts while it is drawn. The embossed caption is drawn
                // twice, so the font is set again for the second pass.
                painter.setFont(font_);
            } else {
                QRect box = at;
                DrawTextRect(painter, caption_, box, format);
            }
        };
        if (!enabled_ && DisabledStyle == 0) {
            // The light copy goes first, one pixel right and down. The shadow copy then covers
            // most of it and leaves a light rim, which gives the engraved look.
            text(r.translated(1, 1), tcolor::clWindow);
            text(r, tcolor::clBtnShadow);
        } else if (!enabled_ && (DisabledStyle == 1 || DisabledStyle == 3)) {
            text(r, tcolor::clBtnShadow);
        } else {
            text(r, FontColor);
        }
        painter.restore();
    }
}

void TI_EditButton::DrawFrame(QPainter& painter, const QRect& rect)
{
    const int state = enabled_ ? state_ : 0;   // a disabled button counts as up
    const bool grey = ColorToRGB(Color) == tcolor::clGray;
    switch (style_) {
    case 0:
        if (state == 1) {
            painter.save();
            painter.setPen(ToQColor(tcolor::clBtnShadow));
            painter.setBrush(Qt::NoBrush);
            // With a one pixel pen QPainter outlines one pixel beyond the rectangle's width and
            // height, so both are reduced by one to keep the line inside the button.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.restore();
        } else if (enabled_) {
            DrawEdge(painter, rect, EDGE_RAISED, BF_RECT);
        } else {
            // A disabled button of this style gets two nested rings built from single edges, the
            // inner one a pixel further in, in place of the raised edge of an enabled one.
            DrawEdge(painter, rect, BDR_RAISEDOUTER, BF_TOPLEFT);
            DrawEdge(painter, rect, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
            const QRect inner = rect.adjusted(1, 1, -1, -1);
            DrawEdge(painter, inner, BDR_RAISEDINNER, BF_TOPLEFT);
            DrawEdge(painter, inner, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
        }
        break;
    case 1:
    case 2:
        if (state == 1) {
            DrawEdge(painter, rect, BDR_SUNKENOUTER, BF_RECT);
        } else if (state == 2 || alwaysFramed_) {
            DrawEdge(painter, rect, BDR_RAISEDINNER, BF_RECT);
        } else if (style_ == 2) {
            // Style 2 differs from style 1 only here: at rest it outlines the button in the host's
            // background colour, where style 1 draws nothing.
            const QColor frame = host_ ? host_->palette().color(host_->backgroundRole()) : ToQColor(tcolor::clWindow);
            painter.save();
            painter.setPen(frame);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.restore();
        }
        break;
    case 3:
        if (state == 1) {
            DrawEdge(painter, rect, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
            DrawEdge(painter, rect, grey ? BDR_SUNKENINNER : BDR_SUNKENOUTER, BF_TOPLEFT);
        } else if (state == 2 || alwaysFramed_) {
            DrawEdge(painter, rect, BDR_RAISEDINNER, BF_TOPLEFT);
            DrawEdge(painter, rect, grey ? BDR_RAISEDOUTER : BDR_RAISEDINNER, BF_BOTTOMRIGHT);
        }
        break;
    default:
        break;
    }
}

void TI_EditButton::PaintTo(QPainter& painter)
{
    if (!visible_ || width_ <= 0 || height_ <= 0)
        return;
    if (Buffered) {
        QImage& scratch = Scratch(QSize(width_, height_));
        {
            // The inner block ends this painter before the image is read below; an image should
            // not be used as a source while a painter is still active on it.
            QPainter bp(&scratch);
            // Source mode replaces the pixels left by an earlier button. In the normal mode,
            // filling with a transparent colour would change nothing.
            bp.setCompositionMode(QPainter::CompositionMode_Source);
            bp.fillRect(QRect(0, 0, width_, height_), Qt::transparent);
            bp.setCompositionMode(QPainter::CompositionMode_SourceOver);
            bp.setClipRect(QRect(0, 0, width_, height_));
            bp.setFont(font_);
            DrawButton(bp, QRect(0, 0, width_, height_));
        }
        painter.drawImage(QPoint(left_, top_), scratch, QRect(0, 0, width_, height_));
    } else {
        painter.setFont(font_);
        DrawButton(painter, BoundsRect());
    }
}

// ---- TI_EditButtons -----------------------------------------------------------

TI_EditButtons::TI_EditButtons(QWidget* host) : host_(host)
{
    Hook();
}

TI_EditButtons::~TI_EditButtons()
{
    // The hook goes first, so no host event can reach a collection whose buttons are being
    // destroyed.
    Unhook();
    HotButton = nullptr;
    items_.clear();
}

void TI_EditButtons::SetDefaultColor(TColor color)
{
    // Only buttons still showing the old default follow the change. A button explicitly given that
    // same colour cannot be told apart and changes too.
    for (const auto& b : items_)
        if (b->Color == defaultColor_)
            b->Color = color;
    defaultColor_ = color;
    InvalidateAll();
}

// Takes ownership of the button and gives it the collection's defaults. Index is its position and
// the name follows from it, starting at Button0. Fields are set directly, so no repaint is
// requested here. The measuring comes last because it depends on the image list assigned above.
void TI_EditButtons::Adopt(TI_EditButton* button)
{
    items_.emplace_back(button);
    button->Index = int(items_.size()) - 1;
    button->Name = QStringLiteral("Button") + QString::number(button->Index);
    button->glyph_ = QImage();
    button->Anchoring = DefaultAnchoring;
    button->WindowCoordinates = DefaultWindowCoordinates;
    button->images_ = Images;
    button->buttons_ = this;
    button->Color = defaultColor_;
    button->MeasureCaption(button->captionSize_);
}

void TI_EditButtons::Clear()
{
    // HotButton is a plain pointer into the items, so it is cleared before they are destroyed.
    HotButton = nullptr;
    items_.clear();
}

TI_EditButton* TI_EditButtons::Items(int index) const
{
    return index >= 0 && index < Count() ? items_[index].get() : nullptr;
}

TI_EditButton* TI_EditButtons::FindByName(const QString& name) const
{
    for (const auto& b : items_)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

// Hidden and disabled buttons are passed over and the first match wins. The output argument is
// left untouched when the result is false.
bool TI_EditButtons::FindAccelerator(QChar ch, TI_EditButton*& button) const
{
    for (const auto& b : items_)
        if (b->Enabled() && b->Visible() && HasAccelerator(b->Caption(), ch)) {
            button = b.get();
            return true;
        }
    return false;
}

QPoint TI_EditButtons::ToButtonCoordinates(const TI_EditButton* button, QPoint screenPos) const
{
    QWidget* host = host_.data();
    if (!host)
        return screenPos;
    // Window coordinates count from the corner of the frame, title bar included, and apply only to
    // a top-level host. With the frame at (100, 50), the screen point (130, 60) becomes (30, 10).
    if (button->WindowCoordinates && host->isWindow())
        return screenPos - host->frameGeometry().topLeft();
    return host->mapFromGlobal(screenPos);
}

// Where buttons overlap, the first in the collection is reported, whereas Dispatch keeps the last
// one hit as the hot button.
bool TI_EditButtons::HitTest(QPoint screenPos, TI_EditButton*& button)
{
    for (const auto& b : items_) {
        const QPoint p = ToButtonCoordinates(b.get(), screenPos);
        if (b->HitTest(p.x(), p.y())) {
            button = b.get();
            return true;
        }
    }
    return false;
}

bool TI_EditButtons::Dispatch(QPoint screenPos, bool isMove)
{
    if (items_.empty() || !host_)
        return false;
    // Read before the loop because Click overwrites HotButton.
    TI_EditButton* previous = HotButton;
    TI_EditButton* hot = nullptr;
    bool changed = false;
    // Index-based: a click handler may change the collection.
    for (size_t i = 0; i < items_.size(); ++i) {
        TI_EditButton* b = items_[i].get();
        const QPoint p = ToButtonCoordinates(b, screenPos);
        if (b->HitTest(p.x(), p.y()))
            hot = b;
        const quint8 before = b->State();
        b->MouseEvent(p.x(), p.y(), isMove, MouseDown);
        // The click may have destroyed b, so its slot is compared by address before State is read.
        if (i < items_.size() && items_[i].get() == b)
            changed = b->State() != before;
    }
    // Looks for the address among the items without dereferencing it, so it can be asked about a
    // button that no longer exists.
    auto alive = [this](TI_EditButton* b) {
        return std::any_of(items_.begin(), items_.end(), [b](const auto& item) { return item.get() == b; });
    };
    if (hot && !alive(hot))
        hot = nullptr;
    if (previous && !alive(previous))
        previous = nullptr;
    HotButton = hot;
    // The handler receives 0 for entering and 1 for leaving. Moving straight from one button to
    // another reports only the entry; leaving is reported when no button is hot any more.
    if (hot && (!previous || previous->Index != hot->Index)) {
        if (hot->OnMouseEnterLeave)
            RunGuarded([hot] { hot->OnMouseEnterLeave(hot, 0); });
    } else if (!hot && previous) {
        if (previous->OnMouseEnterLeave)
            RunGuarded([previous] { previous->OnMouseEnterLeave(previous, 1); });
    }
    return changed && hot;
}

void TI_EditButtons::ResetAll()
{
    for (const auto& b : items_)
        b->ResetState();
    HotButton = nullptr;
}

void TI_EditButtons::PaintAll(const QRegion& region)
{
    for (const auto& b : items_)
        b->Paint(region);
}

void TI_EditButtons::ExcludeButtons(QRegion& region) const
{
    // Opaque buttons cover their area completely, so it can be left out of the region. Transparent
    // ones stay in, since what lies behind them shows through.
    for (const auto& b : items_)
        if (b->Visible() && !b->Transparent())
            region -= b->BoundsRect();
}

QRect TI_EditButtons::BoundsRect() const
{
    QRect r;
    for (const auto& b : items_)
        if (b->Visible())
            r |= b->BoundsRect();
    return r;
}

void TI_EditButtons::Hook()
{
    if (!host_ || hook_)
        return;
    // Without tracking a widget receives moves only while a mouse button is held, and buttons
    // could not react to hovering. The earlier setting is kept for Unhook to restore.
    previousTracking_ = host_->hasMouseTracking();
    host_->setMouseTracking(true);
    hook_ = new TEditButtonHook(host_.data(), this);
}

void TI_EditButtons::Unhook()
{
    if (!hook_)
        return;
    if (host_)
        host_->setMouseTracking(previousTracking_);
    // Deleting the hook also removes it as an event filter. If the host has already gone, it took
    // the hook with it as its child, and the early return above applies.
    delete hook_.data();
    hook_ = nullptr;
}

// Applies the host's change in size to each button as its Anchoring selects: moving, stretching or
// both. With dx = 10, case 1 moves a button 10 to the right, case 4 widens it by 10 and case 9
// moves it by 5. Other values leave the button where it is.
void TI_EditButtons::ApplyAnchoring(int dx, int dy)
{
    for (const auto& b : items_) {
        int l = b->Left(), t = b->Top(), w = b->Width(), h = b->Height();
        switch (b->Anchoring) {
        case 1: l += dx; break;
        case 2: t += dy; break;
        case 3: l += dx; t += dy; break;
        case 4: w += dx; break;
        case 5: t += dy; w += dx; break;
        case 6: h += dy; break;
        case 7: l += dx; h += dy; break;
        case 8: w += dx; h += dy; break;
        case 9: l += dx / 2; break;
        case 10: l += dx; t += dy / 2; break;
        default: continue;
        }
        b->left_ = l;
        b->top_ = t;
        b->height_ = h;
        if (b->visible_)
            b->width_ = w;
        else
            b->savedWidth_ = w;
        if (PaintActive)
            b->Invalidate();
    }
}

bool TI_EditButtons::HostEvent(QEvent* event)
{
    QWidget* host = host_.data();
    if (!host)
        return false;
    switch (event->type()) {
    case QEvent::Resize: {
        auto* e = static_cast<QResizeEvent*>(event);
        // A first resize carries an invalid old size of (-1, -1), which is no basis for a
        // difference. A later change from 100 x 20 to 130 x 20 passes dx = 30 and dy = 0.
        if (e->oldSize().isValid() && (e->size().width() != 0 || e->size().height() != 0)) {
            const QSize d = e->size() - e->oldSize();
            if (!d.isNull())
                ApplyAnchoring(d.width(), d.height());
        }
        return false;
    }
    case QEvent::Show:
        InvalidateAll();
        return false;
    case QEvent::MouseMove:
        Dispatch(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), true);
        return false;
    case QEvent::Leave:
        // The pointer left the host: no button stays hot.
        Dispatch(host->mapToGlobal(QPoint(-100000, -100000)), true);
        return false;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as this event type, so it is treated as a press;
    // otherwise every other quick click would be lost.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        const QPoint global = e->globalPosition().toPoint();
        TI_EditButton* over = nullptr;
        const bool onButton = HitTest(global, over);
        // MouseDown must be up to date before Dispatch, which hands it to each button. It is set
        // only by a press on a button, so a drag begun elsewhere on the host does not push buttons
        // down.
        if (event->type() == QEvent::MouseButtonRelease)
            MouseDown = false;
        else if (onButton)
            MouseDown = true;
        if (!onButton) {
            Dispatch(global, false);
            return false;
        }
        // Over a button the host sees the message first.
        QPointer<QWidget> guard(host);
        // QWidget::event is protected, while the virtual QObject::event is public, hence the cast.
        // The host may be deleted while handling the event, so the guard is checked before going
        // on.
        static_cast<QObject*>(host)->event(event);
        if (guard)
            Dispatch(global, false);
        // The host has already handled the event, and true keeps Qt from delivering it a second
        // time.
        return true;
    }
    default:
        return false;
    }
}
