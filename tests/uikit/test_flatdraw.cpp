// Tests of the flat controls' drawing: HSL colours, 3D frames, glyph and caption layout.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "support/widgetkit.h"
#include "uikit/flatdraw.h"

namespace {
// A solid square is enough, because the layout tests pass it only for its size and read back
// positions, not pixels.
QImage Glyph16(QColor color)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(color);
    return img;
}
}

TEST(FlatColors, HslRoundTripOfPureColours)
{
    // Expected values use whole-number scales, hue 0 to 239 and saturation and luminance 0 to 240.
    // A TColor holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    struct Case { TColor color; int h, s, l; };
    const Case cases[] = {
        {0x0000FF, 0, 240, 120},    // red
        {0x00FF00, 80, 240, 120},   // green
        {0xFF0000, 159, 240, 120},  // blue
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 0, 0, 240},
    };
    for (const Case& c : cases) {
        // -1 lies outside all three scales, so a component that the call fails to write shows up
        // as a mismatch.
        int h = -1, s = -1, l = -1;
        RGBtoHSLRange(c.color, h, s, l);
        EXPECT_EQ(h, c.h) << std::hex << c.color;
        EXPECT_EQ(s, c.s) << std::hex << c.color;
        EXPECT_EQ(l, c.l) << std::hex << c.color;
        if (c.h == 0)   // hues other than 0 do not survive the 239/240 scales exactly
            EXPECT_EQ(HSLRangeToRGB(h, s, l), c.color) << std::hex << c.color;
    }
    // Hue 80 of 239 is a little past green: a trace of blue comes back.
    EXPECT_EQ(HSLRangeToRGB(80, 240, 120), RGBToTColor(0, 255, 2));
    // System colours are resolved before the arithmetic.
    double h = 0, s = 0, l = 0;
    // Unlike RGBtoHSLRange, this variant returns fractions of 1, hence the double arguments and
    // the tolerance. The expected luminance is that of a face colour whose largest and smallest
    // channels average 240 of 255.
    RGBtoHSL(tcolor::clBtnFace, h, s, l);
    EXPECT_NEAR(l, 240.0 / 255.0, 1e-9);
}

// The expected colours follow from the luminance. Red at L 110 has a red channel of 2 * 110 / 240
// * 255 = 233.75, rounded to 0xEA; grey at L 140 has 140 / 240 * 255 = 148.75 in each channel,
// rounded to 0x95.
TEST(FlatColors, AdvancedColor)
{
    // Percent 0 hands back the fallback unchanged, even a system colour.
    EXPECT_EQ(CalcAdvancedColor(0x0000FF, tcolor::clBtnFace, 0, TAdvColorKind::Lighten), tcolor::clBtnFace);
    EXPECT_EQ(CalcAdvancedColor(0x0000FF, 0x123456, 0, TAdvColorKind::Darken), 0x123456);
    // Red: L 120 + 10 - 20 = 110 of 240.
    EXPECT_EQ(CalcAdvancedColor(0x0000FF, 0, 20, TAdvColorKind::Darken), 0x0000EA);
    // Grey $808080: L 120 + 10 + 10 = 140.
    EXPECT_EQ(CalcAdvancedColor(0x808080, 0, 10, TAdvColorKind::Lighten), 0x959595);
    // Lightening never lowers the luminance: white stays white, light colours do not turn grey.
    EXPECT_EQ(CalcAdvancedColor(tcolor::clWhite, 0, 10, TAdvColorKind::Lighten), tcolor::clWhite);
    for (TColor base : {TColor(0xE1EAEB), TColor(0xC0C0C0), TColor(0x8396A0), TColor(0x000080)}) {
        int h0, s0, l0, h1, s1, l1;
        RGBtoHSLRange(base, h0, s0, l0);
        RGBtoHSLRange(CalcAdvancedColor(base, 0, 10, TAdvColorKind::Lighten), h1, s1, l1);
        // Compared on the whole-number scale and with equality allowed, so a base that cannot get
        // lighter passes as well.
        EXPECT_GE(l1, l0) << std::hex << base;
    }
    // Darkening floors at black.
    EXPECT_EQ(CalcAdvancedColor(0x202020, 0, 100, TAdvColorKind::Darken), 0x000000);
}

TEST(FlatFrame, Frame3DEdgesAndInnerRect)
{
    QImage img(10, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    QPainter p(&img);
    QRect r(0, 0, 10, 8);
    // The rectangle is passed in whole and comes back reduced by the frame width on each side, so
    // a caller can go on drawing inside it.
    Frame3D(p, r, tcolor::clWhite, tcolor::clBlack, 1);
    // A paint device takes one active painter at a time, so this one has to end before p2 can
    // begin on the same image.
    p.end();
    EXPECT_EQ(r, QRect(1, 1, 8, 6));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(8, 0), QColor(Qt::white));   // top row up to one left of the corner
    EXPECT_EQ(img.pixelColor(9, 0), QColor(Qt::black));   // top-right corner starts the dark edge
    EXPECT_EQ(img.pixelColor(0, 6), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(0, 7), QColor(Qt::black));   // bottom-left corner is dark
    EXPECT_EQ(img.pixelColor(9, 7), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::green));

    img.fill(Qt::green);
    QPainter p2(&img);
    QRect r2(0, 0, 10, 8);
    Frame3D(p2, r2, tcolor::clWhite, tcolor::clBlack, 2);
    p2.end();
    EXPECT_EQ(r2, QRect(2, 2, 6, 4));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white));
    // The second ring covers x 1 to 8 and y 1 to 6, which makes (8, 6) its dark bottom-right
    // corner and (1, 1) its light top-left one.
    EXPECT_EQ(img.pixelColor(8, 6), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::green));
}

namespace {
// Blue on the left half, red on the right half.
class SplitParent : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::blue);
        // The width is taken as the remainder rather than as a second half, so an odd width leaves
        // no unpainted column at the right.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::red);
    }
};
}

TEST(FlatFrame, ParentImageBehindControl)
{
    SplitParent parent;
    parent.resize(100, 40);
    QWidget child(&parent);
    // The parent changes colour at x = 50. With the child's left edge at 40 that falls on the
    // child's own x = 10, so columns 0 to 9 must be blue and 10 to 19 red.
    child.setGeometry(40, 5, 20, 10);
    QImage img(20, 10, QImage::Format_RGB32);
    // Green occurs in neither half of the parent, so a pixel that was not drawn cannot pass for a
    // correct one.
    img.fill(Qt::green);
    QPainter p(&img);
    // Neither widget has been shown, so the background has to come from having the parent paint
    // itself, not from what is on the screen.
    DrawParentImage(&child, p);
    p.end();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(9, 9), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(10, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(19, 9), QColor(Qt::red));

    // Without a parent nothing is drawn.
    QWidget orphan;
    orphan.resize(20, 10);
    img.fill(Qt::green);
    QPainter p2(&img);
    DrawParentImage(&orphan, p2);
    p2.end();
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::green));
}

TEST(FlatLayout, EvenSpreadAlongTheAxis)
{
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QString caption = QStringLiteral("Speichern");
    // Measured at run time instead of written as a number, so the expectations hold for whatever
    // font the system supplies. The 500 pixels leave room for the caption on a single line.
    const int tw = QFontMetrics(font).boundingRect(QRect(0, 0, 500, 0), Qt::TextWordWrap, caption).width();
    // Client width chosen so that client - glyph - text is 29, as 75 - 16 - 30: margin = spacing = 9.
    const QRect client(0, 0, 16 + tw + 29, 23);
    QPoint glyphPos;
    QRect text;
    CalcButtonLayout(font, client, QPoint(0, 0), caption, blGlyphLeft, -1, -1, 1, Glyph16(Qt::black), glyphPos,
                     text);
    EXPECT_EQ(glyphPos.x(), 9);
    EXPECT_EQ(text.left(), 9 + 16 + 9);
    EXPECT_EQ(text.width(), tw);
    // The added 1 rounds an odd remainder up: (23 - 16 + 1) / 2 = 4, leaving 4 pixels above the
    // glyph and 3 below.
    EXPECT_EQ(glyphPos.y(), (23 - 16 + 1) / 2);

    // Pressed offset (1, 1) moves both; the client's corner too.
    QPoint g2;
    QRect t2;
    // The client corner (3, 4) and the pressed offset (1, 1) add up to the (4, 5) expected below.
    CalcButtonLayout(font, client.translated(3, 4), QPoint(1, 1), caption, blGlyphLeft, -1, -1, 1,
                     Glyph16(Qt::black), g2, t2);
    EXPECT_EQ(g2, glyphPos + QPoint(4, 5));
    EXPECT_EQ(t2.topLeft(), text.topLeft() + QPoint(4, 5));
}

TEST(FlatLayout, FixedMarginAndSpacingPerLayout)
{
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QString caption = QStringLiteral("OK");
    const QSize ts = QFontMetrics(font).boundingRect(QRect(0, 0, 100, 0), Qt::TextWordWrap, caption).size();
    const QRect client(0, 0, 100, 60);
    // Left unfilled because only its size counts: 32 pixels divided by the glyph count of 2 gives
    // a glyph width of 16.
    const QImage strip(32, 16, QImage::Format_RGB32);   // two glyphs of 16 x 16
    QPoint g;
    QRect t;

    CalcButtonLayout(font, client, {}, caption, blGlyphRight, 5, 4, 2, strip, g, t);
    EXPECT_EQ(g.x(), 100 - 5 - 16);
    EXPECT_EQ(t.left(), g.x() - 4 - ts.width());

    CalcButtonLayout(font, client, {}, caption, blGlyphTop, 5, 4, 2, strip, g, t);
    EXPECT_EQ(g, QPoint((100 - 16 + 1) / 2, 5));
    EXPECT_EQ(t.top(), 5 + 16 + 4);
    EXPECT_EQ(t.left(), (100 - ts.width() + 1) / 2);

    CalcButtonLayout(font, client, {}, caption, blGlyphBottom, 5, -1, 2, strip, g, t);
    EXPECT_EQ(g.y(), 60 - 5 - 16);
    // With a fixed margin and spacing -1, the caption is centred in what the glyph and margin
    // leave free. That is 60 - 21 = 39 pixels; a caption 15 high would get (39 - 15) / 2 = 12 on
    // either side.
    const int spacing = ((60 - (5 + 16)) - ts.height()) / 2;
    EXPECT_EQ(t.top(), g.y() - spacing - ts.height());

    // Margin -1 alone centres the pair.
    CalcButtonLayout(font, client, {}, caption, blGlyphLeft, -1, 4, 2, strip, g, t);
    EXPECT_EQ(g.x(), (100 - (16 + 4 + ts.width()) + 1) / 2);

    // No caption: no spacing, the glyph alone is centred.
    CalcButtonLayout(font, client, {}, QString(), blGlyphLeft, -1, 4, 2, strip, g, t);
    // The result is 42. If the spacing of 4 still counted, the glyph would sit at (100 - 20 + 1) /
    // 2 = 40.
    EXPECT_EQ(g.x(), (100 - 16 + 1) / 2);
    EXPECT_EQ(t.size(), QSize(0, 0));
    // No glyph: the caption alone.
    CalcButtonLayout(font, client, {}, caption, blGlyphLeft, -1, 4, 1, QImage(), g, t);
    EXPECT_EQ(t.left(), (100 - ts.width() + 1) / 2);
}

TEST(FlatLayout, BrTagsBreakCaptionLines)
{
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QRect client(0, 0, 200, 60);
    QPoint g;
    QRect one, two, caps;
    CalcButtonLayout(font, client, {}, QStringLiteral("Zwei"), blGlyphTop, -1, 4, 1, QImage(), g, one);
    CalcButtonLayout(font, client, {}, QStringLiteral("Zwei<br>Worte"), blGlyphTop, -1, 4, 1, QImage(), g, two);
    CalcButtonLayout(font, client, {}, QStringLiteral("Zwei<BR>Worte"), blGlyphTop, -1, 4, 1, QImage(), g, caps);
    const int line = QFontMetrics(font).lineSpacing();
    EXPECT_EQ(one.height(), QFontMetrics(font).height());
    // The lower bound proves that a second line was added, with one pixel of tolerance for
    // rounding in the font metrics; the upper bound below rules out a third.
    EXPECT_GE(two.height(), one.height() + line - 1);
    EXPECT_LT(two.height(), 3 * line);
    // Comparing whole rectangles shows that the upper-case tag gives the same position as well as
    // the same size.
    EXPECT_EQ(caps, two);
    EXPECT_EQ(ReplaceBrTags(QStringLiteral("a<br>b<Br>c")), QStringLiteral("a\nb\nc"));
}

TEST(FlatGlyphs, DisabledGlyphIsGreyAndLight)
{
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixelColor(0, 0, Qt::black);
    img.setPixelColor(1, 0, Qt::white);
    img.setPixelColor(2, 0, QColor(255, 0, 0));
    img.setPixelColor(3, 0, QColor(30, 60, 90));
    const QImage out = CreateDisabledGlyph(img);
    ASSERT_EQ(out.size(), img.size());
    // Black has grey 0 and rises by 255 * 90 div 256 = 89. White has no distance left to 255 and
    // stays as it is.
    EXPECT_EQ(out.pixelColor(0, 0), QColor(89, 89, 89));
    EXPECT_EQ(out.pixelColor(1, 0), QColor(255, 255, 255));
    // Red: grey 85, then 85 + 170 * 90 div 256 = 144.
    EXPECT_EQ(out.pixelColor(2, 0), QColor(144, 144, 144));
    // 10 + 20 + 30 = 60; 60 + 195 * 90 div 256 = 128.
    EXPECT_EQ(out.pixelColor(3, 0), QColor(128, 128, 128));

    // Transparent pixels stay transparent.
    QImage alpha(2, 1, QImage::Format_ARGB32);
    // Both pixels are black and differ only in alpha, so the checks below depend on alpha alone.
    alpha.setPixel(0, 0, qRgba(0, 0, 0, 255));
    alpha.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage out2 = CreateDisabledGlyph(alpha);
    EXPECT_EQ(qAlpha(out2.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(out2.pixel(1, 0)), 0);
    EXPECT_TRUE(CreateDisabledGlyph(QImage()).isNull());
}

TEST(FlatGlyphs, BitmapPixelOperations)
{
    TfcBitmap bmp;
    bmp.LoadFromBitmap(QImage(5, 2, QImage::Format_RGB32));
    // Five pixels of three bytes make 15 bytes.
    EXPECT_EQ(bmp.RowBytes(), 16);   // 15 rounded up to a multiple of 4
    bmp.SetPixel(0, 0, RGBToTColor(100, 200, 40));
    // The first and the last pixel are set, so an operation that stops short of the last column or
    // row is noticed.
    bmp.SetPixel(4, 1, RGBToTColor(100, 200, 40));
    // The amount counts in 256ths, and a negative one darkens: -128 halves each channel, 100 to
    // 50, 200 to 100 and 40 to 20. The full 256 below goes all the way to white.
    bmp.Lighten(-128);
    EXPECT_EQ(bmp.Pixel(0, 0), RGBToTColor(50, 100, 20));
    EXPECT_EQ(bmp.Pixel(4, 1), RGBToTColor(50, 100, 20));
    bmp.Lighten(256);
    EXPECT_EQ(bmp.Pixel(0, 0), RGBToTColor(255, 255, 255));
    EXPECT_EQ(bmp.Pixel(99, 99), 0);   // outside reads 0
}

TEST(FlatGlyphs, SmallHelpers)
{
    // 65535 is the largest 16-bit word; read as a signed value it would be -1 and wrongly win.
    EXPECT_EQ(MinWord(3, 65535), 3);
    // The first rectangle covers 0 to 9 in both directions, so the two share the single pixel (9,
    // 9). The next pair starts at x = 10 and merely touches.
    EXPECT_TRUE(RectsIntersect(QRect(0, 0, 10, 10), QRect(9, 9, 5, 5)));
    EXPECT_FALSE(RectsIntersect(QRect(0, 0, 10, 10), QRect(10, 0, 5, 5)));
    QFont font(QStringLiteral("DejaVu Sans"), 8);
    const int h = QFontMetrics(font).height();
    // An eighth of the height is added as leading, rounded to the nearest whole pixel: a height of
    // 15 gives 15 + 2 = 17. Under the default rounding mode nearbyint takes exact halves to the
    // even number, so 20 gives 22, not 23.
    EXPECT_EQ(FontLineHeight(font), h + int(std::nearbyint(h / 8.0)));
}
