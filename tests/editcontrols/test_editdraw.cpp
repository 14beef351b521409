// Tests of the drawing routines: gradients, button frames, bitmap effects, text, drop arrows.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "editcontrols/editdraw.h"
#include "editcontrols/fittednumber.h"
#include "support/widgetkit.h"

namespace {
// QImage's constructor leaves the pixels uninitialised, so the fill is what lets a test tell drawn
// pixels from untouched ones.
QImage Blank(int w, int h, QColor c = Qt::white)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}
}

TEST(EditDraw, GradientBands)
{
    QImage img = Blank(10, 20, Qt::green);
    QPainter p(&img);
    // Two bands over 20 rows give ten rows each: row 9 is the last of the white start colour and
    // row 10 the first of the second band.
    DrawGradient(p, GradientStartColor, GradientEndColor, false, QRect(0, 0, 10, 20), 2);
    p.end();
    EXPECT_EQ(img.pixelColor(5, 9), QColor(255, 255, 255));
    // 255 + 1 x (192 - 255) / 2 = 223.5 rounds to even.
    EXPECT_EQ(img.pixelColor(5, 10), QColor(224, 224, 224));
    EXPECT_EQ(img.pixelColor(9, 19), QColor(224, 224, 224));

    img = Blank(12, 4, Qt::green);
    QPainter p2(&img);
    DrawGradient(p2, tcolor::clBlack, tcolor::clWhite, true, QRect(0, 0, 12, 4), 0);   // bands below 1 count as 1
    p2.end();
    EXPECT_EQ(widgetkit::CountColor(img, img.rect(), Qt::black), 48);
}

TEST(EditDraw, ButtonFrames)
{
    QImage img = Blank(20, 20, Qt::green);
    QPainter p(&img);
    // The rectangle covers 5 to 14 on both axes, so the checks at 4 and 15 look at pixels just
    // outside it. The left side gets no shadow and has to stay green.
    DrawButtonFrame(p, QRect(5, 5, 10, 10), 2, tcolor::clSilver, 0);
    p.end();
    const QColor silver(192, 192, 192), gray(128, 128, 128);
    EXPECT_EQ(img.pixelColor(5, 5), silver);
    EXPECT_EQ(img.pixelColor(14, 14), silver);
    EXPECT_EQ(img.pixelColor(10, 15), gray);   // shadow below
    EXPECT_EQ(img.pixelColor(15, 10), gray);   // and right
    EXPECT_EQ(img.pixelColor(10, 4), gray);    // and above
    EXPECT_EQ(img.pixelColor(4, 10), QColor(Qt::green));

    // Styles 0 and 1 raise (light top-left, dark bottom-right) when up and sink when down.
    for (int style : {0, 1, 3}) {
        for (int state : {0, 1}) {
            QImage f = Blank(20, 20, Qt::green);
            QPainter fp(&f);
            DrawButtonFrame(fp, QRect(0, 0, 20, 20), style, 0, state);
            fp.end();
            // Style 3 is held to the same light and dark order, but one pixel further in: its
            // columns are 1 and 18 instead of 0 and 19.
            const int o = style == 3 ? 1 : 0;
            const int topLeft = qGray(f.pixel(o, 10)), bottomRight = qGray(f.pixel(19 - o, 10));
            if (state == 0)
                EXPECT_GT(topLeft, bottomRight) << style;
            else
                EXPECT_LT(topLeft, bottomRight) << style;
        }
    }
}

TEST(EditDraw, XorFrameTwiceRestores)
{
    QImage img = Blank(30, 30, QColor(10, 200, 30));
    const QImage before = img.copy();
    QPainter p(&img);
    DrawXorFrame(p, std::nullopt, QRect(2, 2, 20, 20), 2);
    p.end();
    // XOR with 0x99 turns 10 into 147, 200 into 81 and 30 into 135. The same XOR again gives the
    // old values back, so erasing needs no copy of the background.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(10 ^ 0x99, 200 ^ 0x99, 30 ^ 0x99));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(10, 200, 30));
    // Moving the frame: one call erases the old ring and draws the new one.
    QPainter p2(&img);
    DrawXorFrame(p2, QRect(2, 2, 20, 20), QRect(5, 5, 20, 20), 2);
    p2.end();
    EXPECT_EQ(img.pixelColor(2, 2), QColor(10, 200, 30));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10 ^ 0x99, 200 ^ 0x99, 30 ^ 0x99));
    QPainter p3(&img);
    DrawXorFrame(p3, QRect(5, 5, 20, 20), std::nullopt, 2);
    p3.end();
    // Comparing whole images also covers the pixels where the two rings cross, which both of them
    // flipped.
    EXPECT_EQ(img, before);
}

TEST(EditDraw, BitmapEffects)
{
    QImage src = Blank(4, 1);
    src.setPixelColor(0, 0, QColor(1, 2, 3));       // top-left: the key
    src.setPixelColor(1, 0, QColor(200, 10, 0));
    src.setPixelColor(2, 0, QColor(100, 50, 255));
    src.setPixelColor(3, 0, QColor(9, 9, 9));
    struct Case { int effect; QColor expected[4]; };
    // Effect 1 halves red and green with the fraction dropped, so 1 becomes 0 and 9 becomes 4.
    // Effect 3 takes each channel from 255, so 200 becomes 55. In effect 5 only x = 2 changes: x =
    // 0 is the key itself, and 1 and 3 are odd columns.
    const Case cases[] = {
        {0, {QColor(120, 120, 120), QColor(200, 10, 0), QColor(120, 120, 120), QColor(120, 120, 120)}},
        {1, {QColor(0, 1, 3), QColor(100, 5, 66), QColor(50, 25, 189), QColor(4, 4, 9)}},
        {3, {QColor(254, 253, 252), QColor(55, 245, 255), QColor(155, 205, 0), QColor(246, 246, 246)}},
        // Pixels sharing no channel with the key and on an even column + row become the checker colour.
        {5, {QColor(1, 2, 3), QColor(200, 10, 0), QColor(8, 36, 107), QColor(9, 9, 9)}},
        {7, {QColor(1, 2, 3), QColor(200, 10, 0), QColor(100, 50, 255), QColor(9, 9, 9)}},   // unknown: copy
    };
    for (const Case& c : cases) {
        QImage dest;
        ApplyBitmapEffect(src, dest, c.effect, tcolor::clWhite);
        ASSERT_EQ(dest.size(), src.size());
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dest.pixelColor(x, 0), c.expected[x]) << "effect " << c.effect << " x " << x;
    }

    QImage blended;
    // Without a second bitmap the source is mixed with white at 50 percent. Integer division drops
    // the fraction, so 200 becomes 22750 / 100 = 227 and 10 becomes 265 / 2 = 132.
    BlendBitmap(src, nullptr, blended, tcolor::clWhite, 50);
    EXPECT_EQ(blended.pixelColor(1, 0), QColor((255 * 50 + 200 * 50) / 100, (255 + 10) / 2, 255 / 2));
    // With a second bitmap: its key pixels keep the source.
    QImage second = Blank(4, 1, Qt::black);
    second.setPixelColor(0, 0, Qt::red);
    second.setPixelColor(2, 0, Qt::red);
    // At 100 percent the second bitmap replaces the source fully, so x = 1 turns black. Its
    // top-left pixel makes red the key, so at x = 0 and x = 2 the source shows instead.
    BlendBitmap(src, &second, blended, tcolor::clWhite, 100);
    EXPECT_EQ(blended.pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_EQ(blended.pixelColor(1, 0), QColor(0, 0, 0));
    EXPECT_EQ(blended.pixelColor(2, 0), QColor(100, 50, 255));
}

TEST(EditDraw, TransparentBitmapKeysOnItsCorner)
{
    QImage bmp = Blank(3, 3, Qt::blue);
    bmp.setPixelColor(1, 1, Qt::red);
    QImage canvas = Blank(10, 10, Qt::white);
    QPainter p(&canvas);
    // White passed here selects the corner pixel's colour as the key. Only the red centre differs
    // from it and is drawn, at (3, 3); the blue rim leaves the canvas visible.
    DrawTransparentBitmap(p, bmp, QRect(2, 2, 3, 3), tcolor::clWhite, false);   // key: bottom-left (blue)
    DrawTransparentBitmap(p, bmp, QRect(6, 6, 3, 3), tcolor::clRed, false);     // key: red
    DrawBitmap(p, bmp, QRect(0, 6, 3, 3), false, false);
    p.end();
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(6, 6), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(7, 7), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(0, 6), QColor(Qt::blue));
}

TEST(EditDraw, TextFlagsAndMetrics)
{
    QImage img = Blank(200, 50);
    QPainter p(&img);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    p.setFont(font);
    // Metrics taken for the image follow its resolution, as the painter's do; metrics for the
    // screen could differ from what DrawTextRect measures.
    const QFontMetrics fm(font, &img);
    QRect r(5, 6, 200, 50);
    // Measuring keeps the top-left corner and replaces the size. The "&" takes no width of its
    // own, unless DT_NOPREFIX is given as below.
    DrawTextRect(p, QStringLiteral("&Datei"), r, DT_CALCRECT);
    EXPECT_EQ(r, QRect(5, 6, fm.horizontalAdvance(QStringLiteral("Datei")), fm.height()));
    r = QRect(0, 0, 200, 50);
    DrawTextRect(p, QStringLiteral("&Datei"), r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.width(), fm.horizontalAdvance(QStringLiteral("&Datei")));
    r = QRect(0, 0, 200, 50);
    DrawTextRect(p, QStringLiteral("a\nbb"), r, DT_CALCRECT);
    EXPECT_EQ(r.size(), QSize(fm.horizontalAdvance(QStringLiteral("bb")), 2 * fm.height()));
    p.end();

    EXPECT_EQ(GetTextWidth(font, QStringLiteral("abc")), QFontMetrics(font).horizontalAdvance(QStringLiteral("abc")));
    EXPECT_EQ(GetTextHeight(font, QStringLiteral("abc")), QFontMetrics(font).height());
    EXPECT_GT(GetMaxCharWidth(nullptr, font), 0);
    EXPECT_EQ(GetFontHeight(nullptr, font), QFontMetrics(font).height());
    EXPECT_EQ(MinOf(3, -2), -2);
    EXPECT_EQ(MaxOf(3, -2), 3);
}

TEST(EditDraw, KeepOnDesktop)
{
    QRect desk;
    for (QScreen* s : QGuiApplication::screens())
        desk |= s->geometry();
    ASSERT_FALSE(desk.isEmpty());
    // QRect::right() and bottom() give the last pixel inside, one less than these, so the edges
    // are worked out from position and size.
    const int right = desk.left() + desk.width(), bottom = desk.top() + desk.height();
    QPoint pos(right - 10, bottom - 10);
    // Only 10 pixels are left for a size of 100 x 50, so the position moves back on both axes,
    // with 3 and 4 pixels kept free. Past the left and top edges, below, it goes exactly to the
    // corner without that offset.
    EXPECT_EQ(KeepOnDesktop(pos, 100, 50, QPoint(3, 4)), 3);
    EXPECT_EQ(pos, QPoint(right - 100 - 3, bottom - 50 - 4));
    pos = QPoint(desk.left() - 500, desk.top() - 7);
    EXPECT_EQ(KeepOnDesktop(pos, 100, 50, QPoint(3, 4)), 0);
    EXPECT_EQ(pos, desk.topLeft());
}

TEST(EditDraw, DropArrowsShowThenHide)
{
    QWidget grid;
    widgetkit::ShowOffscreen(&grid, QSize(300, 200));
    TDropArrows arrows;
    CreateDropArrows(arrows, &grid);
    for (int kind = 0; kind < 4; ++kind) {
        ASSERT_TRUE(arrows.Arrows[kind]);
        EXPECT_EQ(arrows.Arrows[kind]->Kind(), kind);
        EXPECT_FALSE(arrows.Arrows[kind]->isVisible());
    }
    // Direction 1 uses arrows 2 and 3 at the ends of a row line, direction 2 uses arrows 1 and 0
    // at the ends of a column line.
    arrows.Direction = 1;
    arrows.Origin = 0;
    arrows.Target = 2;
    arrows.CellRect = QRect(10, 20, 100, 18);
    UpdateDropArrows(arrows);
    EXPECT_TRUE(arrows.Shown);
    EXPECT_TRUE(arrows.Arrows[2]->isVisible());
    EXPECT_TRUE(arrows.Arrows[3]->isVisible());
    EXPECT_FALSE(arrows.Arrows[0]->isVisible());
    // Row line: y = 38 - 18 div 2 = 29; rectangle (2-1, 25-1, 118+1, 33+1).
    EXPECT_EQ(arrows.Arrows[2]->pos(), grid.mapToGlobal(QPoint(1, 24)));
    EXPECT_EQ(arrows.Arrows[3]->pos(), grid.mapToGlobal(QPoint(119 - 10, 24)));
    // A second call with the same state hides what the first one showed, so calls go in pairs:
    // show, then hide before the next place is set.
    UpdateDropArrows(arrows);
    EXPECT_FALSE(arrows.Shown);
    EXPECT_FALSE(arrows.Arrows[2]->isVisible());

    // Columns, dropping after the target: the line at the cell's right edge.
    arrows.Direction = 2;
    arrows.After = true;
    UpdateDropArrows(arrows);
    EXPECT_TRUE(arrows.Arrows[1]->isVisible());
    EXPECT_TRUE(arrows.Arrows[0]->isVisible());
    // Both arrows are centred on the right edge, 10 + 100 = 110. The upper one starts 9 above the
    // cell, at y = 11; the lower one ends 9 below it, at 47, and so starts at 37.
    EXPECT_EQ(arrows.Arrows[1]->pos(), grid.mapToGlobal(QPoint(110 - 5, 20 - 9)));
    EXPECT_EQ(arrows.Arrows[0]->pos(), grid.mapToGlobal(QPoint(110 - 5, 38 + 9 - 10)));
    UpdateDropArrows(arrows);

    // The target equal to the origin shows nothing.
    arrows.Target = arrows.Origin;
    UpdateDropArrows(arrows);
    EXPECT_FALSE(arrows.Shown);

    // A drag picture far away from the line needs no hiding.
    QStringList calls;
    TDragImageList drag{true, QPoint(-5000, -5000), QPoint(0, 0), QSize(20, 20)};
    arrows.DragImages = &drag;
    // The flag is both request and answer: set before the call, it is cleared when the picture
    // does not touch the line, and then neither callback runs.
    arrows.HideDragImage = true;
    arrows.OnHideDragImage = [&] { calls << "hide"; };
    arrows.OnShowDragImage = [&] { calls << "show"; };
    arrows.Target = 3;
    UpdateDropArrows(arrows);
    EXPECT_FALSE(arrows.HideDragImage);
    EXPECT_TRUE(calls.isEmpty());
    // Over the line: hidden first, shown last.
    UpdateDropArrows(arrows);
    // The column line runs at x = 110 past the cell's rows, so a picture placed at (110, 30) meets
    // it. The flag was cleared before and has to be set again.
    drag.Position = grid.mapToGlobal(QPoint(110, 30));
    arrows.HideDragImage = true;
    UpdateDropArrows(arrows);
    EXPECT_EQ(calls, QStringList({"hide", "show"}));
}

TEST(EditDraw, AnyControlDragging)
{
    QWidget w;
    EXPECT_FALSE(AnyControlDragging());
    // The state is read from a dynamic property, which is found even on a widget that was never
    // shown.
    w.setProperty("dragging", true);
    EXPECT_TRUE(AnyControlDragging());
}

// A price too long for its cell shows as a row of "#" that fits the cell whole in the font it is
// drawn in, the bold sales price of the article search too: a row wider than the cell would be
// drawn cut, with an ellipsis after the hashes.
TEST(EditDraw, HashesOfANumberTooLongFitTheirCell)
{
    const QString price = QStringLiteral("123.456.789,99 €");
    for (const int points : {8, 9, 10, 12})
        for (const bool bold : {false, true}) {
            QFont font = QGuiApplication::font();
            font.setPointSize(points);
            font.setBold(bold);
            const QFontMetrics metrics(font);
            const int hash = metrics.horizontalAdvance(QLatin1Char('#'));
            for (int width = 2 * hash; width < metrics.horizontalAdvance(price); ++width) {
                SCOPED_TRACE(std::to_string(points) + (bold ? " pt bold, " : " pt, ") + std::to_string(width) + " px");
                const QString shown = FittedNumberText(metrics, price, width);
                // An empty text would pass the next two checks, being zero hashes with no width,
                // so it is ruled out first.
                ASSERT_FALSE(shown.isEmpty());
                EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#')));
                EXPECT_LE(metrics.horizontalAdvance(shown), width);
                // One hash fewer than the most that fit is tolerated, two are not: with hashes 8
                // wide and a cell of 50, six or five pass, but four fail, as 5 x 8 = 40 is not
                // above 42.
                EXPECT_GT(metrics.horizontalAdvance(shown + QLatin1Char('#')), width - hash);
            }
        }
}
