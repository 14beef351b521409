// Measuring and painting owner-drawn menu items, banners and backgrounds.
#include "uikit/menudraw.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "uikit/flatdraw.h"
#include "foundation/glyphs.h"
#include "uikit/menuhtml.h"

namespace {

// Measures and paints the items of owner-drawn popup menus. TMenuStyle receives the requests from
// Qt; those that Owned accepts go to MeasureMenuItem or DrawMenuItem, the rest to the fusion
// style. Both functions use the same siblings, check size and image size, so the columns reserved
// in measuring match those filled in painting, and a change to one needs a change to the other.
// Banner and background are rendered at window size into two one-entry caches, from which the
// items are painted. Items have to be measured in menu order, because gBannerColumn carries over
// from call to call.
struct TBackgroundBits {
    QImage bits;
    const QWidget* menu = nullptr;
    QString look;
};
// One entry each, so painting a second menu displaces the first one's picture, and going back to
// the first renders it again.
TBackgroundBits gBannerCache, gBackCache;
int gRenderCount = 0;
// Remembers between MeasureMenuItem calls that an item with a break has been passed; the item with
// index 0 resets it.
bool gBannerColumn = false;
// Handed to the hook's Measure, which is free to ignore it, as TMenuHtml does.
constexpr int kHtmlWidthLimit = 200;

QColor Q(TColor c) { return ToQColor(c); }

// Gives the font height in pixels whichever way the size was set. Qt reports a pixel size of -1
// for a font set in points, which is then converted at 96 dpi: 9 points give 9 * 96 / 72 = 12
// pixels.
int AbsFontHeight(const QFont& f)
{
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return qRound(f.pointSizeF() * 96.0 / 72.0);
}

// Collects the visible items of the window, which decide together whether the menu has a picture
// or check column. Without a window, or with no visible item in it, the item stands alone, so the
// list is never empty.
QVector<TMenuItem*> Siblings(TMenuItem* item, QWidget* menuWindow)
{
    QVector<TMenuItem*> out;
    if (menuWindow)
        for (QAction* a : menuWindow->actions())
            if (auto* m = qobject_cast<TMenuItem*>(a); m && m->isVisible())
                out.append(m);
    if (out.isEmpty())
        out.append(item);
    return out;
}

struct TEffective {
    ToxBanner* banner;
    ToxMenuBack* back;
    TColor color;
    TMenuFont font;
    T3DEffect font3D;
};

// Picks the settings that apply to one item. Banner, background and colour come from the submenu's
// parent item if that is a ToxMenuItem, while the font and its effect come from the item itself;
// otherwise the menu's own data applies. The banner and back pointers refer into data or the
// parent item and must not outlive them.
TEffective Effective(ToxMenuData& data, TMenuItem* item)
{
    TEffective e{&data.Banner, &data.Background, data.Color, data.Font, data.Font3D};
    if (auto* parent = qobject_cast<ToxMenuItem*>(item->Parent())) {
        e.banner = &parent->SubMenuBanner();
        e.back = &parent->SubMenuBackground();
        e.color = parent->SubMenuColor();
    }
    if (auto* ox = qobject_cast<ToxMenuItem*>(item)) {
        e.font = ox->Font();
        e.font3D = ox->Font3D();
    }
    return e;
}

int ImageIndexOf(const ToxMenuData& data, const TMenuItem* item)
{
    return data.Has(oxmUseTagAsImageIndex) ? item->Tag() : item->ImageIndex();
}

QSize ImageSize(const ToxMenuData& data)
{
    // Without an image list an item's own bitmap is scaled to 16 x 16, so measuring and painting
    // agree on that size too.
    return data.ImageList ? QSize(data.ImageList->Width(), data.ImageList->Height()) : QSize(16, 16);
}

bool MenuHasImages(const ToxMenuData& data, const QVector<TMenuItem*>& siblings)
{
    // An image list alone reserves the picture column, even if no item has a valid index in it.
    if (data.ImageList)
        return true;
    for (TMenuItem* s : siblings)
        if (!s->Bitmap().isNull())
            return true;
    return false;
}

bool ItemHasImage(const ToxMenuData& data, const TMenuItem* item)
{
    const int idx = ImageIndexOf(data, item);
    // The index is checked against both ends of the list, so an index of -1 or one past the end
    // falls back to the item's own bitmap.
    return (data.ImageList && idx >= 0 && idx < data.ImageList->Count()) || !item->Bitmap().isNull();
}

bool MenuHasChecks(const QVector<TMenuItem*>& siblings)
{
    for (TMenuItem* s : siblings)
        if (s->isChecked())
            return true;
    return false;
}

bool IsBarEntry(const TMenuItem* item)
{
    // True for an item without a parent item whose root menu is a ToxMenu; ItemText and
    // DrawMenuItem leave out the shortcut for it.
    return !item->Parent() && qobject_cast<ToxMenu*>(item->RootMenu());
}

QString ItemText(const TMenuItem* item, bool withShortcut, bool multiLine, bool html)
{
    QString text = item->Caption();
    // The shortcut follows a tab, which PlainTextSize expands, so the measured width has room for
    // the shortcut that DrawMenuItem draws separately. Items with a submenu get none.
    if (withShortcut && item->Count() == 0 && !item->ShortCut().isEmpty() && !IsBarEntry(item))
        text += u'\t' + item->ShortCut().toString(QKeySequence::NativeText);
    // Two bars mark a line break: "Open||recent" becomes two lines, split by <br> for the HTML
    // hook and by a newline for plain text.
    if (multiLine)
        text.replace(QStringLiteral("||"), html ? QStringLiteral("<br>") : QStringLiteral("\n"));
    return text;
}

QSize PlainTextSize(const QFontMetrics& fm, const QString& text)
{
    // The empty rectangle sets no limit, because the flags ask for no word wrap; the result grows
    // to the full size of the text.
    const QRect r = fm.boundingRect(QRect(0, 0, 0, 0), Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop,
                                    text);
    return r.size();
}

QString LookKey(ToxmBackStyle style, TGradient& gradient, const QImage& picture, TColor color)
{
    // The picture's cacheKey changes when the image is modified, so a new picture is noticed
    // without comparing pixels. The gradient's start colour needs no place of its own, because
    // PaintMenuBack sets it from the colour that is already in the key.
    return QStringLiteral("%1/%2/%3/%4").arg(int(style)).arg(gradient.EndColor()).arg(picture.cacheKey()).arg(color);
}

// A 3D frame one ring per pixel of width; a negative width leaves the rectangle as it was.
void Frame3DRing(QPainter& p, QRect& r, TColor topLeft, TColor bottomRight, int width)
{
    // The frame is drawn on a copy, and the shrunken copy is handed back only for a width of 0 or
    // more.
    QRect inner = r;
    Frame3D(p, inner, topLeft, bottomRight, qAbs(width));
    if (width >= 0)
        r = inner;
}

void DrawCheck(QPainter& p, const QRect& box, bool radio, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (radio) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The dot takes half the shorter side but at least 4 pixels: a 13 x 13 box gives a dot of
        // 6.
        const int d = qMax(4, qMin(box.width(), box.height()) / 2);
        p.drawEllipse(QRect(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    } else {
        p.setPen(QPen(color, 2));
        // The tick keeps 3 pixels from each edge. It runs from the middle of the left side down to
        // the bottom a third of the way across, then up to the top right corner.
        const QRectF b = QRectF(box).adjusted(3, 3, -3, -3);
        p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.left() + b.width() / 3, b.bottom()));
        p.drawLine(QPointF(b.left() + b.width() / 3, b.bottom()), QPointF(b.right(), b.top()));
    }
    p.restore();
}

void DrawCheckGlyph(QPainter& p, const QRect& box, const TMenuItem* item, bool selected, ToxmStyle style)
{
    if (!item->isChecked())
        return;
    // A disabled mark looks engraved: a highlight copy one pixel down and right, then the shadow
    // copy over it. The highlight has to come first, or it would cover the shadow. On a selected
    // Win95 item it is left out.
    if (!item->isEnabled()) {
        if (!(selected && style == oxmWin95))
            DrawCheck(p, box.translated(1, 1), item->RadioItem(), Q(tcolor::clBtnHighlight));
        DrawCheck(p, box, item->RadioItem(), Q(tcolor::clBtnShadow));
        return;
    }
    // An enabled mark takes the colour of the current pen, so the caller has to set the pen before
    // the call.
    DrawCheck(p, box, item->RadioItem(), p.pen().color());
}

QImage ItemImage(const ToxMenuData& data, const TMenuItem* item)
{
    const QSize size = ImageSize(data);
    const int idx = ImageIndexOf(data, item);
    // The image list wins over the item's own bitmap, which is scaled to the list's size so that
    // it fits the same column.
    if (data.ImageList && idx >= 0 && idx < data.ImageList->Count())
        return data.ImageList->Image(idx);
    if (!item->Bitmap().isNull())
        return item->Bitmap().scaled(size);
    return QImage();
}

void DrawItemImage(QPainter& p, const ToxMenuData& data, const TMenuItem* item, QPoint at, bool selected)
{
    // Converting a null image gives a null image, so the test below still catches an item without
    // a picture. ARGB32 gives the pixels the alpha value that covered reads; a picture without
    // transparency counts as covered all over.
    const QImage img = ItemImage(data, item).convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return;
    if (item->isEnabled()) {
        p.drawImage(at, img);
        return;
    }
    // A disabled picture: its outline in shadow and highlight colours.
    auto covered = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qAlpha(img.pixel(x, y)) > 0;
    };
    const QColor shadow = Q(tcolor::clBtnShadow), light = Q(tcolor::clBtnHighlight);
    const bool withLight = !(selected && data.Style == oxmWin95);
    // Both loops run one pixel past the picture, since the highlight falls below and to the right
    // of it. A solid 2 x 2 picture gets shadow at (0,0), (1,0) and (0,1), highlight at (2,1),
    // (1,2) and (2,2), and nothing at (1,1).
    for (int y = 0; y <= img.height(); ++y)
        for (int x = 0; x <= img.width(); ++x) {
            const bool at0 = covered(x, y), at1 = covered(x - 1, y - 1);
            if (at0 && !at1)
                p.fillRect(at.x() + x, at.y() + y, 1, 1, shadow);
            else if (withLight && at1 && !at0)
                p.fillRect(at.x() + x, at.y() + y, 1, 1, light);
        }
}

void Checkerboard(QPainter& p, const QRect& r)
{
    // Single white and button-face pixels alternate; the even tile size lets the pattern continue
    // without a seam when the brush repeats it.
    QImage pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, ((x % 2) == (y % 2)) ? qRgb(255, 255, 255) : Q(tcolor::clBtnFace).rgb());
    p.fillRect(r, QBrush(pattern));
}

QString BannerText(ToxMenuData& data, ToxBanner& banner, TMenuItem* item)
{
    // The banner's own caption comes first, then the menu's, then the caption of the parent item;
    // a top-level menu with none of these gets an empty banner text.
    if (!banner.Caption().isEmpty())
        return banner.Caption();
    if (!data.Caption.isEmpty())
        return data.Caption;
    return item->Parent() ? item->Parent()->Caption() : QString();
}

// Draws the banner along the left or top edge of the window and moves r out from under it. As r is
// a reference, DrawMenuItem goes on with the remaining rectangle.
void PaintBanner(QPainter& p, ToxMenuData& data, ToxBanner& banner, TMenuItem* item, QRect& r, const QRect& m,
                 const QWidget* menu)
{
    const int w = banner.Width();
    QRect b;
    if (banner.Vertical()) {
        b = QRect(0, 0, w, m.height());
        // Only an item that starts at the window's left edge makes room. Items of later columns
        // start further right and keep their rectangle; the top edge works the same way for a
        // horizontal banner.
        if (r.left() == 0)
            r.setLeft(w);
    } else {
        b = QRect(0, 0, m.width(), w);
        if (r.top() == 0)
            r.setTop(w);
    }
    if (b.isEmpty())
        return;
    const QString text = BannerText(data, banner, item);
    const QString look = LookKey(banner.Style(), banner.GradientTable(), banner.Picture(), banner.Color())
        + banner.Font().Font.toString() + QString::number(banner.Font().Color) + QString::number(banner.Font3D())
        + QString::number(banner.Vertical()) + u'|' + text;
    // Rendering happens only when the window, the size or the look differs from the cached one, so
    // moving the selection merely copies the picture. The window pointer is compared and never
    // followed.
    if (gBannerCache.menu != menu || gBannerCache.bits.size() != b.size() || gBannerCache.look != look) {
        ++gRenderCount;
        gBannerCache.bits = QImage(b.size(), QImage::Format_ARGB32_Premultiplied);
        gBannerCache.menu = menu;
        gBannerCache.look = look;
        QPainter cp(&gBannerCache.bits);
        PaintMenuBack(cp, QRect(QPoint(0, 0), b.size()), banner.Style(), banner.GradientTable(), banner.Picture(),
                      banner.Color());
        cp.setFont(banner.Font().Font);
        cp.setPen(Q(banner.Font().Color));
        const int th = QFontMetrics(banner.Font().Font).height();
        if (banner.Vertical()) {
            // After the turn by -90 degrees the text runs upwards, starting 5 pixels above the
            // bottom and centred across the banner: a width of 20 and a text height of 16 leave 2
            // pixels at the side. The window height minus 5 is therefore the longest text that
            // fits.
            cp.translate((w - th) / 2, m.height() - 5);
            cp.rotate(-90);
            DrawText3D(cp, 0, 0, text, m.height() - 5, banner.Font3D());
        } else {
            DrawText3D(cp, 5, (w - th) / 2, text, m.width() - 5, banner.Font3D());
        }
    }
    // Drawn at the window's corner and not at the item's, so each item that is painted puts the
    // same banner in the same place.
    p.drawImage(b.topLeft(), gBannerCache.bits);
}

void PaintBackground(QPainter& p, ToxMenuBack& back, TColor color, const QRect& r, const QRect& m, const QWidget* menu)
{
    const QString look = LookKey(back.Style(), back.GradientTable(), back.Picture(), color);
    if (gBackCache.menu != menu || gBackCache.bits.size() != m.size() || gBackCache.look != look) {
        ++gRenderCount;
        gBackCache.bits = QImage(m.size(), QImage::Format_ARGB32_Premultiplied);
        gBackCache.menu = menu;
        gBackCache.look = look;
        QPainter cp(&gBackCache.bits);
        PaintMenuBack(cp, QRect(QPoint(0, 0), m.size()), back.Style(), back.GradientTable(), back.Picture(), color);
    }
    // The item's rectangle serves as source and as target, so the items together show one
    // continuous background across the whole window.
    p.drawImage(r.topLeft(), gBackCache.bits, r);
}

// Takes over popup items that Owned accepts and passes other requests on to the fusion style,
// whatever style the application itself uses.
class TMenuStyle : public QProxyStyle {
public:
    TMenuStyle() : QProxyStyle(QStringLiteral("fusion")) {}

    // Sets both pointers even when it returns false, and either can then be null. True means that
    // the widget is a ToxPopupMenu with a style other than oxmNormal and that the option's
    // styleObject is the TMenuItem.
    static bool Owned(const QStyleOption* opt, const QWidget* w, ToxPopupMenu*& menu, TMenuItem*& item)
    {
        menu = qobject_cast<ToxPopupMenu*>(const_cast<QWidget*>(w));
        item = opt ? qobject_cast<TMenuItem*>(opt->styleObject) : nullptr;
        return menu && item && menu->Data()->Style != oxmNormal;
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override
    {
        ToxPopupMenu* menu;
        TMenuItem* item;
        // An owner-draw menu whose item has its own OnMeasureItem handler is left to the base
        // style here; drawControl does the same for OnDrawItem.
        if (type == CT_MenuItem && Owned(opt, w, menu, item)
            && !(menu->Data()->OwnerDraw && item->OnMeasureItem))
            return MeasureMenuItem(*menu->Data(), item, const_cast<QWidget*>(w));
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }

    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        ToxPopupMenu* menu;
        TMenuItem* item;
        if (element == CE_MenuItem && Owned(opt, w, menu, item) && !(menu->Data()->OwnerDraw && item->OnDrawItem)) {
            // Owned returns true only when an option was passed, so opt can be followed here.
            const bool selected = opt->state & State_Selected;
            const bool grayed = !(opt->state & State_Enabled);
            DrawMenuItem(*menu->Data(), item, *p, opt->rect, selected, grayed, const_cast<QWidget*>(w));
            return;
        }
        // A main-menu title marked by the keys or the mouse is drawn like one whose menu is open
        // (the base style marks only that one).
        const auto* title = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (element == CE_MenuBarItem && title && (opt->state & State_Selected) && qobject_cast<const ToxMenu*>(w)) {
            // The option is const, so the extra state goes onto a copy that lives until the base
            // style has drawn it.
            QStyleOptionMenuItem marked = *title;
            marked.state |= State_Sunken;
            QProxyStyle::drawControl(element, &marked, p, w);
            return;
        }
        QProxyStyle::drawControl(element, opt, p, w);
    }

    // Alt pressed and released alone puts the main menu into keyboard mode, on every platform.
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation && qobject_cast<const ToxMenu*>(w))
            return 1;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const override
    {
        // With no frame or margins the items begin at the window's corner. PaintBanner depends on
        // this when it looks for items with a left or top of 0.
        if ((metric == PM_MenuPanelWidth || metric == PM_MenuHMargin || metric == PM_MenuVMargin)
            && qobject_cast<const ToxPopupMenu*>(w))
            return 0;
        return QProxyStyle::pixelMetric(metric, opt, w);
    }
};

} // namespace

QStyle* MenuStyle()
{
    // The application owns the style through its parent link. When the application is destroyed
    // the QPointer turns null, and a later call creates a new style instead of returning a
    // dangling one.
    static QPointer<TMenuStyle> style;
    if (!style) {
        style = new TMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

void InvalidateMenuCaches()
{
    // An empty entry fails the size comparison, so the next paint renders again. The render count
    // is not reset.
    gBannerCache = TBackgroundBits();
    gBackCache = TBackgroundBits();
}

int MenuCacheRenderCount() { return gRenderCount; }

QSize MenuCheckSize()
{
    // Read from the application's style on the first call and kept after that, so measuring and
    // painting use the same column width throughout.
    static const QSize size = [] {
        QStyle* s = QApplication::style();
        return QSize(s->pixelMetric(QStyle::PM_IndicatorWidth), s->pixelMetric(QStyle::PM_IndicatorHeight));
    }();
    return size;
}

// Adds up the space that DrawMenuItem needs: text, picture cell, check column and banner. The
// banner goes into w or h first and is added to the item's own size afterwards.
QSize MeasureMenuItem(ToxMenuData& data, TMenuItem* item, QWidget* menuWindow)
{
    data.CurrentItem = item;
    data.Window = menuWindow;
    const TEffective eff = Effective(data, item);
    int w = 0, h = 0;
    if (data.Has(oxmBanner) && eff.banner->Enabled()) {
        if (item->MenuIndex() == 0)
            gBannerColumn = false;
        if (data.Banner.Vertical()) {
            // The banner's width is added for the first column only. The first item with a break
            // sets the flag, and the items after it keep w at 0.
            if (!gBannerColumn && item->Break() == mbNone)
                w = eff.banner->Width();
            else
                gBannerColumn = true;
        }
        // A horizontal banner lies above every column, so the first item and each item with a
        // break become taller by its width. PaintBanner takes the same amount off the top again.
        if (!eff.banner->Vertical() && (item->MenuIndex() == 0 || item->Break() != mbNone))
            h = eff.banner->Width();
    }
    QFont font = data.Has(oxmCustomFont) ? eff.font.Font : QApplication::font("QMenu");
    // Default items are drawn bold, and bold text is wider, so it has to be measured bold.
    font.setBold(item->Default());
    const QFontMetrics fm(font);
    const bool multi = data.Has(oxmMultiLine);
    QSize textSize;
    bool measured = false;
    if (TAbstractMenuHtml* hook = MenuHtmlHook()) {
        // The hook needs a painter that carries the font; the one-pixel image supplies it without
        // touching the menu window.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        p.setFont(font);
        QRect r(0, 0, 0, 0);
        measured = hook->Measure(item, p, kHtmlWidthLimit, ItemText(item, true, multi, true), r);
        if (measured)
            textSize = QSize(r.width(), r.height());
    }
    const QString text = ItemText(item, true, multi, false);
    if (!measured)
        textSize = PlainTextSize(fm, text);
    // At least one line of the font, so an item with an empty caption still gets a full row.
    const int th = qMax(textSize.height(), fm.height());
    const int tw = textSize.width();
    const QSize check = MenuCheckSize();
    const QVector<TMenuItem*> siblings = Siblings(item, menuWindow);
    int width, height;
    // A separator is 8 pixels high, plus any horizontal banner above it.
    if (item->IsSeparator()) {
        height = h + 8;
        width = check.width();
    } else if (MenuHasImages(data, siblings)) {
        const QSize img = ImageSize(data);
        height = qMax(th, img.height()) + h + 4;
        width = img.width() + tw + w + 4;
    } else {
        height = th + h + 4;
        width = tw + w + 4;
        // Makes room for the square cell that this style keeps at the left even in menus without
        // pictures.
        if (data.Style == oxmWin97)
            width += height;
    }
    // The check width is added to every item further down, so taking it off here cancels it. A
    // Win95 menu with a checked item keeps it as the extra column that DrawMenuItem cuts off at
    // the left.
    if (data.Style == oxmWin97 || !MenuHasChecks(siblings))
        width -= check.width();
    if (!text.isEmpty())
        width += 2 * AbsFontHeight(font);
    width += 5;
    // The check column every owner-drawn item gets.
    width += check.width();
    // For example, a Win95 item without banner, pictures or checks, with text 60 wide and 15 high,
    // a 12-pixel font and a check width of 13: 60 + 4 - 13 + 24 + 5 + 13 = 93 wide and 15 + 4 = 19
    // high.
    return QSize(width, height);
}

// Paints from back to front and narrows r on the way: banner, background, selection, check column,
// caption, shortcut, and last the picture cell. Each step uses what the earlier ones left of r, so
// their order matters. Both ways out restore the canvas.
void DrawMenuItem(ToxMenuData& data, TMenuItem* item, QPainter& canvas, QRect r, bool selected, bool grayed,
                  QWidget* menuWindow)
{
    data.CurrentItem = item;
    data.Window = menuWindow;
    canvas.save();
    TEffective eff = Effective(data, item);
    const QRect m = menuWindow ? menuWindow->rect() : r;
    // The banner has to come before the background, because it shortens r and the background is
    // copied only for what is left.
    if (data.Has(oxmBanner) && eff.banner->Enabled())
        PaintBanner(canvas, data, *eff.banner, item, r, m, menuWindow);
    if (data.Has(oxmBackground))
        PaintBackground(canvas, *eff.back, eff.color, r, m, menuWindow);
    if (item->IsSeparator()) {
        // The line lies in the middle of the row as a shadow and a highlight pixel: a row of 8
        // starting at 0 gets them at 3 and 4.
        const int y = r.top() + r.height() / 2;
        canvas.setPen(Q(tcolor::clBtnShadow));
        canvas.drawLine(r.left(), y - 1, r.right(), y - 1);
        canvas.setPen(Q(tcolor::clBtnHighlight));
        canvas.drawLine(r.left(), y, r.right(), y);
        canvas.restore();
        return;
    }
    QFont font = data.Has(oxmCustomFont) ? eff.font.Font : QApplication::font("QMenu");
    canvas.setFont(font);
    // The cell is as high as a plain row in MeasureMenuItem; the next step enlarges it for
    // pictures. A font height of 15 gives 19, and pictures of 16 raise it to 20.
    const int side = QFontMetrics(font).height() + 4;
    const QVector<TMenuItem*> siblings = Siblings(item, menuWindow);
    const bool hasImages = MenuHasImages(data, siblings);
    const bool hasImage = ItemHasImage(data, item);
    const QSize img = ImageSize(data);
    QRect g(r.left(), r.top(), side, side);
    if (hasImages)
        g.setSize(QSize(qMax(img.width() + 4, side), qMax(img.height() + 4, side)));
    // The selection then starts one pixel right of the cell, which keeps its own frame. A Win97
    // item without picture or check is filled across the cell as well.
    if (data.Style == oxmWin97 && (hasImage || item->isChecked()))
        r.setLeft(g.left() + g.width() + 1);
    // Item background.
    const QColor textColor = data.Has(oxmCustomFont) ? Q(eff.font.Color) : Q(tcolor::clMenuText);
    // Sets the pen in any case, but fills only if no background was painted, since the fill would
    // cover it.
    auto plainFill = [&] {
        canvas.setPen(textColor);
        if (!data.Has(oxmBackground))
            canvas.fillRect(r, Q(tcolor::clMenu));
    };
    if (!selected) {
        plainFill();
    } else {
        // oxmNormSel fills the row itself; the other selection styles only add a frame, or
        // nothing, to the plain row.
        if (data.SelectionStyle != oxmNormSel)
            plainFill();
        // Frame3DRing shrinks the rectangle it is given, so it gets a copy and the text keeps its
        // place in r.
        QRect frame = r;
        switch (data.SelectionStyle) {
        case oxmNormSel:
            canvas.fillRect(r, Q(tcolor::clHighlight));
            canvas.setPen(Q(tcolor::clHighlightText));
            break;
        case oxmNoSel:
            break;
        case oxmRaisedSel:
            Frame3DRing(canvas, frame, tcolor::clBtnHighlight, tcolor::clBtnShadow, 1);
            canvas.setPen(textColor);
            break;
        case oxmInsetSel:
            Frame3DRing(canvas, frame, tcolor::clBtnShadow, tcolor::clBtnHighlight, 1);
            canvas.setPen(textColor);
            break;
        }
    }
    const QColor itemPen = canvas.pen().color();
    const QSize check = MenuCheckSize();
    // One checked item indents all items of the menu, so that the captions stay in line.
    if (data.Style == oxmWin95 && MenuHasChecks(siblings)) {
        DrawCheckGlyph(canvas, QRect(r.left(), r.top() + (r.height() - check.height()) / 2, check.width(),
                                     check.height()), item, selected, data.Style);
        canvas.setPen(itemPen);
        r.setLeft(r.left() + check.width());
        g.translate(check.width(), 0);
    }
    // The captions of the whole menu begin right of the cell, including those of items without a
    // picture.
    if ((data.Style == oxmWin95 && hasImages) || data.Style == oxmWin97)
        r.setLeft(g.left() + g.width() + 1);
    QFont textFont = font;
    textFont.setBold(item->Default());
    canvas.setFont(textFont);
    const bool multi = data.Has(oxmMultiLine);
    const QString text = ItemText(item, false, multi, false);
    const int th = PlainTextSize(QFontMetrics(textFont), text).height();
    // Grayed text ignores the item's own effect. It is drawn engraved, or in flat shadow colour
    // when selected, where a highlight copy would disturb the selection bar.
    const T3DEffect effect = grayed ? (selected ? ox3Flat : ox3Disabled) : eff.font3D;
    bool drawn = false;
    if (TAbstractMenuHtml* hook = MenuHtmlHook()) {
        QRect hr = r.adjusted(4, 2, 0, 0);
        // The hook draws on the menu's own canvas, so the brush is put back in case the hook
        // changed it.
        const QBrush keep = canvas.brush();
        drawn = hook->Draw(item, canvas, hr, ItemText(item, false, multi, true), selected);
        canvas.setBrush(keep);
    }
    if (!drawn)
        DrawText3D(canvas, r.left() + 4, r.top() + (r.height() - th) / 2, text, 0, effect);
    if (item->Count() == 0 && !item->ShortCut().isEmpty() && !IsBarEntry(item)) {
        const QString sc = item->ShortCut().toString(QKeySequence::NativeText);
        const int sw = QFontMetrics(textFont).horizontalAdvance(sc);
        // Right-aligned with room for the check width and 4 pixels more. QRect::right() is the
        // last pixel inside, hence the + 1: with the edge at 200, a shortcut 40 wide and a check
        // width of 13, it starts at 143.
        DrawText3D(canvas, r.right() + 1 - sw - check.width() - 4, r.top() + (r.height() - th) / 2, sc, 0, effect);
    }
    canvas.setFont(font);
    if (data.Style == oxmWin97) {
        canvas.setPen(Q(tcolor::clMenuText));
        const bool checked = item->isChecked();
        if (!data.Has(oxmBackground) && (hasImage || checked))
            canvas.fillRect(g, Q(tcolor::clMenu));
        QRect inner = g;
        // The contents of a checked cell move one pixel down and right, which makes the sunken
        // frame look pressed.
        const QPoint shift = checked ? QPoint(1, 1) : QPoint(0, 0);
        if (hasImage || checked) {
            // Sunken for checked, raised for selected, and otherwise a ring in the menu colour
            // that wipes out an earlier frame.
            if (checked)
                Frame3DRing(canvas, inner, tcolor::clBtnShadow, tcolor::clBtnHighlight, 1);
            else if (selected)
                Frame3DRing(canvas, inner, tcolor::clBtnHighlight, tcolor::clBtnShadow, 1);
            else if (!data.Has(oxmBackground))
                Frame3DRing(canvas, inner, tcolor::clMenu, tcolor::clMenu, 1);
            if (checked && !selected)
                Checkerboard(canvas, inner);
            // A picture takes the place of the check mark; the sunken frame then shows that the
            // item is checked.
            if (hasImage) {
                const QPoint at(g.left() + (g.width() - img.width()) / 2, g.top() + (g.height() - img.height()) / 2);
                DrawItemImage(canvas, data, item, at + shift, selected);
            } else {
                canvas.setPen(Q(tcolor::clMenuText));
                DrawCheckGlyph(canvas, QRect(g.left() + (g.width() - check.width()) / 2,
                                             g.top() + (g.height() - check.height()) / 2, check.width(),
                                             check.height()).translated(shift), item, selected, data.Style);
            }
        }
    } else if (hasImage) {
        DrawItemImage(canvas, data, item, QPoint(g.left() + 1, g.top() + (g.height() - img.height()) / 2), selected);
    }
    canvas.restore();
}

// Drops one character at a time from the end until the rest fits together with the dots. With
// characters and dots 10 pixels wide, "Settings" cut to 60 becomes "Set...". A maximum of 0 or
// less means no limit.
QString ShortenText(const QFontMetrics& fm, const QString& text, int maxWidth)
{
    if (maxWidth <= 0 || fm.horizontalAdvance(text) <= maxWidth)
        return text;
    const QString dots = QStringLiteral("...");
    QString s = text;
    while (!s.isEmpty()) {
        s.chop(1);
        if (fm.horizontalAdvance(s + dots) <= maxWidth)
            return s + dots;
    }
    return dots;
}

void DrawText3D(QPainter& canvas, int x, int y, const QString& text, int maxWidth, T3DEffect effect)
{
    // ox3None draws nothing at all; plain text is ox3Normal.
    if (effect == ox3None)
        return;
    const QString s = maxWidth > 0 ? ShortenText(QFontMetrics(canvas.font()), text, maxWidth) : text;
    const QColor c = canvas.pen().color();
    const QColor shadow = Q(tcolor::clBtnShadow), light = Q(tcolor::clBtnHighlight);
    // On text in the highlight colour a light edge would not show, so Raised and Inset then use a
    // shadow edge on the opposite side.
    const bool cIsLight = c == light;
    auto at = [&](int dx, int dy, const QColor& color) {
        canvas.setPen(color);
        // The huge rectangle keeps the text from being wrapped or aligned to anything but (x, y).
        canvas.drawText(QRect(x + dx, y + dy, 32767, 32767), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip
                        | Qt::TextExpandTabs | Qt::TextShowMnemonic, s);
    };
    // The offset copies come first and the text itself last, so the edges show only where the text
    // does not cover them.
    switch (effect) {
    case ox3Normal:
        at(0, 0, c);
        break;
    case ox3Flat:
        at(0, 0, shadow);
        break;
    case ox3Raised:
        if (cIsLight)
            at(1, 1, shadow);
        else
            at(-1, -1, light);
        at(0, 0, c);
        break;
    case ox3Inset:
        if (cIsLight)
            at(-1, -1, shadow);
        else
            at(1, 1, light);
        at(0, 0, c);
        break;
    case ox3Ridged:
        at(1, 1, shadow);
        at(-1, -1, light);
        at(0, 0, c);
        break;
    case ox3Grooved:
        at(1, 1, light);
        at(-1, -1, shadow);
        at(0, 0, c);
        break;
    case ox3Shadow:
        at(2, 2, shadow);
        at(0, 0, c);
        break;
    case ox3Disabled:
        at(1, 1, light);
        at(0, 0, shadow);
        break;
    case ox3None:
        break;
    }
    // Callers rely on the colour afterwards: DrawMenuItem draws the caption and then the shortcut
    // with the same pen.
    canvas.setPen(c);
}

void TGradient::PaintHorizontal(QPainter& p, const QRect& area, const QRect& clip) const
{
    const float step = float(area.width()) / steps_;
    for (int i = 0; i < steps_; ++i) {
        // Each start is rounded by itself and each band is one pixel wider than the step, so
        // rounding leaves no gaps; the next band paints over the surplus. With 100 pixels and 64
        // steps the step is 1.5625, so band 2 starts at 3 and is 3 wide.
        const QRect band(area.left() + int(std::nearbyint(step * i)), area.top(), int(std::nearbyint(step + 1)),
                         area.height());
        const QRect part = band.intersected(clip);
        if (!part.isEmpty())
            p.fillRect(part, Q(Entry(i)));
    }
}

void TGradient::PaintVertical(QPainter& p, const QRect& area) const
{
    const float step = float(area.height()) / steps_;
    for (int i = 0; i < steps_; ++i)
        p.fillRect(QRect(area.left(), area.top() + int(std::nearbyint(step * i)), area.width(),
                         int(std::nearbyint(step + 1))), Q(Entry(i)));
}

void PaintMenuBack(QPainter& canvas, const QRect& area, ToxmBackStyle style, TGradient& gradient,
                   const QImage& picture, TColor color)
{
    // The colour goes down first, so it shows around a small picture, through transparent parts,
    // and alone when the picture is null.
    canvas.fillRect(area, Q(color));
    switch (style) {
    case oxmSolid:
        break;
    case oxmPictureClip:
        // Centred, so a picture larger than the area shows its middle: 140 wide in an area of 100
        // starts at -20.
        if (!picture.isNull())
            canvas.drawImage(area.left() + (area.width() - picture.width()) / 2,
                             area.top() + (area.height() - picture.height()) / 2, picture);
        break;
    case oxmPictureStretch:
        if (!picture.isNull())
            canvas.drawImage(area, picture);
        break;
    case oxmPicturePattern:
        // The null test also keeps the loops going forward, since a null picture has width and
        // height 0. The clip cuts off the last tiles where they stick out of the area.
        if (!picture.isNull()) {
            canvas.save();
            canvas.setClipRect(area);
            for (int y = area.top(); y <= area.bottom(); y += picture.height())
                for (int x = area.left(); x <= area.right(); x += picture.width())
                    canvas.drawImage(x, y, picture);
            canvas.restore();
        }
        break;
    case oxmHorzGradient:
        // Changes the caller's gradient: the start colour is replaced by the background colour at
        // each painting.
        gradient.SetStartColor(color);
        gradient.PaintHorizontal(canvas, area, area);
        break;
    case oxmVertGradient:
        gradient.SetStartColor(color);
        gradient.PaintVertical(canvas, area);
        break;
    }
}
