// The program's pictures painted by code, their registry and the image list.
#include "foundation/glyphs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QStandardPaths>

#include <cmath>
#include <map>

namespace {
// Colours of the drawn pictures.
const QColor kInk(0, 0, 0);
const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);
const QColor kRed(200, 0, 0);
const QColor kBlue(0, 70, 160);
const QColor kYellow(250, 210, 60);
const QColor kPaper(255, 255, 255);
const QColor kFace(240, 240, 240);

// Paints a picture of w x h pixels inside a one-pixel transparent border.
QImage Paint(int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage img(w + 2, h + 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it has to be cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Moves the origin past the border, so the drawing functions count from 0 to w - 1 and 0 to h
    // - 1. Nothing clips them to that box.
    p.translate(1, 1);
    p.setPen(Qt::NoPen);
    draw(p);
    // The painter must let go of the image before it is converted.
    p.end();
    // Painting uses premultiplied pixels; the result has plain ARGB values, the format LoadGlyph
    // hands out.
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The outline is drawn in the fill colour, so the corner points belong to the shape. Pen and brush
// are both off afterwards; a caller that goes on drawing with them must set them again.
void Fill(QPainter& p, const QPolygon& poly, QColor c)
{
    p.setPen(c);
    p.setBrush(c);
    p.drawPolygon(poly);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
}

// The square cap makes the line cover its end pixels too. The pen is off afterwards, but the brush
// is left as it was.
void Line(QPainter& p, int x1, int y1, int x2, int y2, QColor c, int width = 1)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
    p.setPen(Qt::NoPen);
}

// Bold DejaVu Sans text centred in the box.
void Label(QPainter& p, const QRectF& box, int pixelSize, QColor color, const QString& text)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the text in proportion to the picture whatever the screen resolution.
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
    p.setPen(Qt::NoPen);
}

void Box(QPainter& p, const QRect& r, QColor fill, QColor frame)
{
    // The whole rectangle gets the frame colour first, then all but a one-pixel rim is covered: 13
    // x 13 leaves 11 x 11 inside. The painter's pen and brush play no part.
    p.fillRect(r, frame);
    p.fillRect(r.adjusted(1, 1, -1, -1), fill);
}

// Arrows: a filled triangle in a w x h box, pointing up, down, left or right.
enum Dir { Up, Down, Left, Right };
QPolygon Arrow(int x, int y, int size, Dir d)
{
    // size = length of the base; the height is (size + 1) / 2.
    const int h = (size + 1) / 2 - 1, s = size - 1;
    // For size 7, h is 3 and s is 6, so Down at (0, 0) has the corners (0, 0), (6, 0) and (3, 3),
    // four rows high. An odd size puts the tip exactly in the middle.
    switch (d) {
    case Down: return QPolygon({QPoint(x, y), QPoint(x + s, y), QPoint(x + s / 2, y + h)});
    case Up: return QPolygon({QPoint(x + s / 2, y), QPoint(x + s, y + h), QPoint(x, y + h)});
    case Right: return QPolygon({QPoint(x, y), QPoint(x + h, y + s / 2), QPoint(x, y + s)});
    case Left: return QPolygon({QPoint(x + h, y), QPoint(x, y + s / 2), QPoint(x + h, y + s)});
    }
    return {};
}

QImage ArrowGlyph(int size, Dir d, int count = 1)
{
    // Here h is the full height of one arrow, one more than the corner distance of the same name
    // in Arrow.
    const int h = (size + 1) / 2;
    const bool vertical = d == Up || d == Down;
    // Several arrows stand in a row with one free pixel between them. For size 7 and count 2, h is
    // 4 and the length 4 * 2 + 1 = 9; the second arrow starts at h + 1 = 5.
    const int w = vertical ? size : h * count + (count - 1);
    const int ht = vertical ? h * count + (count - 1) : size;
    return Paint(w, ht, [=](QPainter& p) {
        for (int i = 0; i < count; ++i)
            Fill(p, vertical ? Arrow(0, i * (h + 1), size, d) : Arrow(i * (h + 1), 0, size, d), kInk);
    });
}

QImage CheckBox(bool checked, bool readOnly)
{
    return Paint(13, 13, [=](QPainter& p) {
        Box(p, QRect(0, 0, 13, 13), readOnly ? kFace : kPaper, readOnly ? kShadow : QColor(51, 51, 51));
        if (checked) {
            const QColor c = readOnly ? kShadow : kInk;
            // The tick is drawn three times, each one pixel lower, which makes its strokes three
            // pixels high. It runs from (3, 5) over (5, 7) to (9, 3) and reaches row 9 at most,
            // clear of the frame.
            for (int i = 0; i < 3; ++i) {
                Line(p, 3, 5 + i, 5, 7 + i, c);
                Line(p, 5, 7 + i, 9, 3 + i, c);
            }
        }
    });
}

QImage Cross(int size, QColor c, bool shadow)
{
    // The shadow lies one pixel to the right and below, so the picture grows by one pixel each
    // way.
    return Paint(size + (shadow ? 1 : 0), size + (shadow ? 1 : 0), [=](QPainter& p) {
        auto draw = [&](int o, QColor col) {
            // Each diagonal is two lines set one pixel apart sideways. For size 8 and offset 0 the
            // first pair is (0, 0)-(7, 7) and (1, 0)-(7, 6), the second its mirror image.
            Line(p, o, o, size - 1 + o, size - 1 + o, col);
            Line(p, o + 1, o, size - 1 + o, size - 2 + o, col);
            Line(p, size - 1 + o, o, o, size - 1 + o, col);
            Line(p, size - 2 + o, o, o, size - 2 + o, col);
        };
        if (shadow)
            draw(1, kShadow);
        // The cross comes after the shadow so that it covers the shadow where they meet.
        draw(0, c);
    });
}

QImage CheckMark(int size, QColor c)
{
    return Paint(size, size, [=](QPainter& p) {
        // With size 9, m is 3: the short stroke goes from (0, 4) to (3, 7) and the long one up to
        // (8, 0). The second pass is one pixel lower and ends on row 8, the last of the box.
        const int m = size / 3;
        for (int i = 0; i < 2; ++i) {
            Line(p, 0, size / 2 + i, m, size / 2 + m + i, c);
            Line(p, m, size / 2 + m + i, size - 1, i, c);
        }
    });
}

QImage Calculator()
{
    return Paint(12, 14, [](QPainter& p) {
        Box(p, QRect(0, 0, 12, 14), kFace, kInk);
        p.fillRect(QRect(2, 2, 8, 3), QColor(180, 220, 180));
        // Three by three keys, two pixels wide, at x = 2, 5 and 8. The term r / 2 is 0, 0 and 1,
        // so the rows lie at y = 6, 8 and 11.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.fillRect(QRect(2 + 3 * c, 6 + 2 * r + r / 2, 2, 1), kInk);
    });
}

QImage CalendarPage(bool today)
{
    return Paint(13, 13, [=](QPainter& p) {
        // The page starts one row down, so the two dark pins drawn later at row 0 stick out above
        // it. The red band has to follow the page, whose top rows it covers.
        Box(p, QRect(0, 1, 13, 12), kPaper, kInk);
        p.fillRect(QRect(0, 1, 13, 3), kRed);
        p.fillRect(QRect(3, 0, 1, 2), kInk);
        p.fillRect(QRect(9, 0, 1, 2), kInk);
        if (today) {
            p.fillRect(QRect(5, 6, 3, 3), kBlue);
        } else {
            // The days stand at x = 2, 4, 7 and 9, as c / 2 adds a pixel from the third column on,
            // and at y = 5, 7 and 9.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    p.fillRect(QRect(2 + 2 * c + c / 2, 5 + 2 * r, 1, 1), kInk);
        }
    });
}

QImage Folder()
{
    return Paint(16, 13, [](QPainter& p) {
        Fill(p, QPolygon({QPoint(0, 1), QPoint(5, 1), QPoint(6, 2), QPoint(15, 2), QPoint(15, 12), QPoint(0, 12)}),
             QColor(170, 130, 20));
        // The yellow area stays inside the brown shape, so a brown rim is left all round, wider at
        // the top where the tab is.
        p.fillRect(QRect(1, 4, 14, 8), kYellow);
    });
}

QImage Page(bool plus)
{
    return Paint(12, 15, [=](QPainter& p) {
        // The grey shape is covered by a white one drawn one pixel further in. What remains is a
        // thin grey outline that follows the cut corner.
        Fill(p, QPolygon({QPoint(0, 0), QPoint(8, 0), QPoint(11, 3), QPoint(11, 14), QPoint(0, 14)}), kShadow);
        Fill(p, QPolygon({QPoint(1, 1), QPoint(7, 1), QPoint(10, 4), QPoint(10, 13), QPoint(1, 13)}), kPaper);
        if (plus) {
            p.fillRect(QRect(3, 8, 5, 1), QColor(0, 140, 0));
            p.fillRect(QRect(5, 6, 1, 5), QColor(0, 140, 0));
        } else {
            for (int i = 0; i < 4; ++i)
                p.fillRect(QRect(3, 5 + 2 * i, 6, 1), kShadow);
        }
    });
}

QImage RoundSign(int size, QColor back, const QString& sign)
{
    return Paint(size, size, [=](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(back);
        // The half-pixel inset keeps the smoothed edge inside the box: for size 32 the circle runs
        // from 0.5 to 31.5, and the sign is 64 / 3 = 21 pixels high.
        p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        Label(p, QRectF(0, 0, size, size), size * 2 / 3, kLight, sign);
    });
}

// The busy cursors: a pointer with a ring of eight dots, one of which (by
// frame) is dark.
QImage AjaxCursor(int frame)
{
    return Paint(30, 30, [=](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        Fill(p, QPolygon({ QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16),
                           QPoint(6, 10), QPoint(11, 10) }),
             kInk);
        const QPointF centre(21, 21);
        for (int i = 0; i < 8; ++i) {
            // The dots are 45 degrees apart. As y grows downwards, rising numbers go clockwise
            // from the right. Distance 6 plus dot radius 2 from 21 reaches 29, within the 30-pixel
            // box.
            const double a = i * M_PI / 4;
            const QPointF c = centre + QPointF(std::cos(a) * 6, std::sin(a) * 6);
            // Two neighbouring dots are blue in each frame: 2 and 3 in frame 1, 4 and 5 in frame
            // 2, 6 and 7 in frame 3, 0 and 1 in frame 4. Frame 1 follows on from frame 4, so the
            // ring turns without a jump.
            const bool lit = i == (frame * 2) % 8 || i == (frame * 2 + 1) % 8;
            p.setBrush(lit ? kBlue : kShadow);
            p.drawEllipse(c, 2, 2);
        }
    });
}

QImage Attention()
{
    return Paint(16, 15, [](QPainter& p) {
        // The dark triangle goes first; the smaller yellow one on top leaves it visible as a
        // border.
        Fill(p, QPolygon({QPoint(7, 0), QPoint(8, 0), QPoint(15, 14), QPoint(0, 14)}), QColor(120, 90, 0));
        Fill(p, QPolygon({QPoint(7, 2), QPoint(8, 2), QPoint(13, 13), QPoint(2, 13)}), kYellow);
        p.fillRect(QRect(7, 5, 2, 5), kInk);
        p.fillRect(QRect(7, 11, 2, 1), kInk);
    });
}

QImage Grid()
{
    return Paint(12, 12, [](QPainter& p) {
        Box(p, QRect(0, 0, 12, 12), kPaper, kInk);
        p.fillRect(QRect(0, 0, 12, 3), kBlue);
        // Counting starts at 1 because the frame already draws the outer edges. The columns are
        // parted at x = 4 and 8, the rows below the three-row heading at y = 6 and 9.
        for (int i = 1; i < 3; ++i) {
            p.fillRect(QRect(4 * i, 0, 1, 12), kInk);
            p.fillRect(QRect(0, 3 + 3 * i, 12, 1), kShadow);
        }
    });
}

QImage Tree()
{
    return Paint(12, 12, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 4, 3), kBlue);
        // The trunk runs down to row 10. Its branches at rows 5 and 10 end at x = 4, right beside
        // the yellow boxes, and meet them at mid-height.
        p.fillRect(QRect(1, 3, 1, 8), kShadow);
        p.fillRect(QRect(1, 5, 4, 1), kShadow);
        p.fillRect(QRect(1, 10, 4, 1), kShadow);
        p.fillRect(QRect(5, 4, 7, 3), kYellow);
        p.fillRect(QRect(5, 9, 7, 3), kYellow);
    });
}

QImage SizeGrip()
{
    return Paint(11, 11, [](QPainter& p) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) {
                // The six dots form a triangle in the lower right corner: i = 0 gives (8, 8), i =
                // 1 gives (4, 8) and (8, 4), i = 2 gives (0, 8), (4, 4) and (8, 0).
                const int x = 8 - 4 * (i - j), y = 8 - 4 * j;
                p.fillRect(QRect(x, y, 2, 2), kShadow);
                // One light pixel on the upper left of each grey dot makes it look raised.
                p.fillRect(QRect(x, y, 1, 1), kLight);
            }
    });
}

QImage Delimiter()
{
    return Paint(2, 14, [](QPainter& p) {
        // A dark line with a light one beside it looks like a groove.
        p.fillRect(QRect(0, 0, 1, 14), kShadow);
        p.fillRect(QRect(1, 0, 1, 14), kLight);
    });
}

QImage ListMarks(bool checked)
{
    return Paint(15, 15, [=](QPainter& p) {
        for (int i = 0; i < 2; ++i) {
            // The second entry repeats the first eight rows lower: the boxes cover rows 0 to 5 and
            // 8 to 13.
            const int o = 8 * i;
            Box(p, QRect(0, o, 6, 6), kPaper, kInk);
            if (checked) {
                p.fillRect(QRect(2, o + 2, 2, 2), kInk);
            }
            p.fillRect(QRect(8, o + 2, 7, 2), kShadow);
        }
    });
}

QImage Funnel()
{
    return Paint(14, 14, [](QPainter& p) {
        Fill(p, QPolygon({QPoint(0, 0), QPoint(13, 0), QPoint(8, 6), QPoint(8, 13), QPoint(5, 11), QPoint(5, 6)}),
             kBlue);
    });
}

QImage Refresh()
{
    return Paint(14, 14, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 140, 0), 2));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at 60 degrees and spans 270, leaving a gap between 330 and 60 degrees; the arrow
        // head sits at its start.
        p.drawArc(QRectF(2, 2, 10, 10), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        Fill(p, QPolygon({QPoint(7, 0), QPoint(12, 2), QPoint(8, 5)}), QColor(0, 140, 0));
    });
}

QImage Magnifier(bool question)
{
    return Paint(15, 15, [=](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(1, 1, 8, 8));
        // The thicker handle is drawn after the lens and so covers its rim where the two join.
        p.setPen(QPen(kInk, 3));
        p.drawLine(QPointF(9, 9), QPointF(13.5, 13.5));
        if (question)
            Label(p, QRectF(1, 1, 8, 8), 8, kBlue, QStringLiteral("?"));
    });
}

QImage Printer()
{
    return Paint(16, 14, [](QPainter& p) {
        Box(p, QRect(3, 0, 10, 5), kPaper, kInk);
        // The order makes the layers: the body hides the bottom edge of the upper sheet at row 4,
        // and the lower sheet, drawn last, covers the two bottom rows of the body.
        Box(p, QRect(0, 4, 16, 7), kFace, kInk);
        p.fillRect(QRect(12, 6, 2, 1), QColor(0, 160, 0));
        Box(p, QRect(3, 9, 10, 5), kPaper, kInk);
    });
}

QImage Scissors()
{
    return Paint(14, 15, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(3, 0), QPointF(9, 9));
        p.drawLine(QPointF(10, 0), QPointF(4, 9));
        p.setPen(QPen(kRed, 1.5));
        // No brush has been set on this painter, so the handles stay open rings.
        p.drawEllipse(QRectF(0.5, 9, 4.5, 4.5));
        p.drawEllipse(QRectF(8.5, 9, 4.5, 4.5));
    });
}

QImage Copies()
{
    return Paint(15, 15, [](QPainter& p) {
        Box(p, QRect(0, 0, 9, 11), kPaper, kShadow);
        // Drawn second, the front sheet hides the corner of the sheet behind it, whose grey frame
        // sets it back.
        Box(p, QRect(5, 4, 10, 11), kPaper, kInk);
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRect(7, 7 + 2 * i, 6, 1), kShadow);
    });
}

QImage Clipboard()
{
    return Paint(14, 15, [](QPainter& p) {
        Box(p, QRect(0, 1, 12, 14), QColor(200, 150, 80), QColor(120, 80, 20));
        p.fillRect(QRect(3, 0, 6, 3), kShadow);
        // The sheet comes last and reaches beyond the board on the right, to x = 13 where the
        // board ends at 11.
        Box(p, QRect(5, 5, 9, 10), kPaper, kInk);
    });
}

QImage Spell()
{
    return Paint(16, 15, [](QPainter& p) {
        Label(p, QRectF(0, 0, 16, 8), 7, kBlue, QStringLiteral("ABC"));
        // Two passes, one pixel apart, give a tick two pixels high. Its long stroke ends at row 7,
        // the last row of the text box.
        for (int i = 0; i < 2; ++i) {
            Line(p, 3, 10 + i, 6, 13 + i, kRed);
            Line(p, 6, 13 + i, 12, 7 + i, kRed);
        }
    });
}

// An address card with a person on it.
QImage AddressCard()
{
    return Paint(16, 15, [](QPainter& p) {
        Box(p, QRect(1, 2, 14, 11), kPaper, kBlue);
        p.setPen(Qt::NoPen);
        // The brush stays set after the two shapes, which does no harm, as fillRect below brings
        // its own colour.
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 4, 4, 4));
        p.drawRect(QRectF(2.5, 8.5, 5, 3));
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRect(9, 5 + 2 * i, 4, 1), kShadow);
    });
}

QImage Sparkle()
{
    return Paint(9, 9, [](QPainter& p) {
        p.fillRect(QRect(4, 0, 1, 9), kYellow.darker(120));
        p.fillRect(QRect(0, 4, 9, 1), kYellow.darker(120));
        p.fillRect(QRect(3, 3, 3, 3), kYellow);
    });
}

QImage Pencil()
{
    return Paint(11, 11, [](QPainter& p) {
        Fill(p, QPolygon({QPoint(7, 0), QPoint(10, 3), QPoint(3, 10), QPoint(0, 10), QPoint(0, 7)}), kInk);
        // The yellow part stops short of the lower left end, so the tip stays dark.
        Fill(p, QPolygon({QPoint(7, 2), QPoint(8, 3), QPoint(3, 8), QPoint(2, 7)}), kYellow);
    });
}

QImage Asterisk()
{
    return Paint(9, 9, [](QPainter& p) {
        p.fillRect(QRect(4, 0, 1, 9), kInk);
        p.fillRect(QRect(0, 4, 9, 1), kInk);
        Line(p, 1, 1, 7, 7, kInk);
        Line(p, 7, 1, 1, 7, kInk);
    });
}

QImage Dot(int size)
{
    return Paint(size, size, [=](QPainter& p) {
        // The two overlapping rectangles leave only the four corner pixels clear, which rounds the
        // dot: for size 6 they are 4 x 6 and 6 x 4.
        p.fillRect(QRect(1, 0, size - 2, size), kInk);
        p.fillRect(QRect(0, 1, size, size - 2), kInk);
    });
}

QImage MultiArrow()
{
    return Paint(10, 9, [](QPainter& p) {
        // The arrow takes up x = 0 to 4 with its tip on row 4. The square beside it covers rows 3
        // to 5, centred on that tip.
        Fill(p, Arrow(0, 0, 9, Right), kInk);
        p.fillRect(QRect(7, 3, 3, 3), kInk);
    });
}

QImage IndexNone()
{
    return Paint(7, 9, [](QPainter& p) {
        // Each arrow is four rows high, so the pair covers rows 0 to 3 and 5 to 8 with row 4 left
        // free.
        Fill(p, Arrow(0, 0, 7, Up), kShadow);
        Fill(p, Arrow(0, 5, 7, Down), kShadow);
    });
}

QImage MarksButton()
{
    return Paint(11, 11, [](QPainter& p) {
        Box(p, QRect(0, 0, 11, 11), kFace, kShadow);
        for (int i = 0; i < 2; ++i) {
            Line(p, 2, 5 + i, 4, 7 + i, kInk);
            Line(p, 4, 7 + i, 8, 3 + i, kInk);
        }
    });
}

QImage PropertySheet()
{
    return Paint(14, 14, [](QPainter& p) {
        Box(p, QRect(0, 0, 14, 14), kPaper, kInk);
        p.fillRect(QRect(1, 1, 12, 3), kBlue);
        // The lines lie at y = 6, 9 and 12; the last is the final row inside the frame.
        for (int i = 0; i < 3; ++i) {
            p.fillRect(QRect(2, 6 + 3 * i, 3, 1), kInk);
            p.fillRect(QRect(6, 6 + 3 * i, 6, 1), kShadow);
        }
    });
}

QImage GroupBox()
{
    return Paint(14, 12, [](QPainter& p) {
        p.setPen(kShadow);
        // With a one-pixel pen drawRect covers one pixel more than the width and height given: x
        // from 0 to 13 and y from 3 to 11.
        p.drawRect(0, 3, 13, 8);
        p.setPen(Qt::NoPen);
        // Interrupts the top line of the frame to make room for the caption bar, so it must follow
        // the frame. The patch is solid white, not transparent.
        p.fillRect(QRect(2, 0, 7, 5), kPaper);
        p.fillRect(QRect(3, 2, 5, 1), kInk);
    });
}

QImage Ellipsis()
{
    // Three dots of two pixels at x = 0, 4 and 8 make up the width of 10.
    return Paint(10, 2, [](QPainter& p) {
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRect(4 * i, 0, 2, 2), kInk);
    });
}

QImage ComboArrow(bool bar)
{
    // The arrow needs four rows. The bar adds a free row 4 and itself at row 5, hence the height
    // of 6.
    return Paint(7, bar ? 6 : 4, [=](QPainter& p) {
        Fill(p, Arrow(0, 0, 7, Down), kInk);
        if (bar)
            p.fillRect(QRect(0, 5, 7, 1), kInk);
    });
}

// The pictures both edit families carry, under "I_" and "DC_".
const std::map<QString, GlyphFactory>& FamilyPictures()
{
    // Built on the first call and kept. An entry holds only the function that paints the picture;
    // nothing is drawn until LoadGlyph asks for it.
    static const std::map<QString, GlyphFactory> pictures = {
        {"BTCHECK_0", [] { return CheckBox(false, false); }},
        {"BTCHECK_1", [] { return CheckBox(true, false); }},
        {"BTCHECK_2", [] { return CheckBox(true, true); }},
        {"BTCHECK_3", [] { return CheckBox(false, true); }},
        {"BTNARROW", [] { return ArrowGlyph(7, Right); }},
        {"BTNATTENTION", [] { return Attention(); }},
        {"BTNCALC", [] { return Calculator(); }},
        {"BTNCALENDAR", [] { return CalendarPage(false); }},
        {"BTNCANCEL", [] { return Cross(8, kRed, false); }},
        {"BTNCHOICE", [] { return ComboArrow(true); }},
        {"BTNCLOSE", [] { return Cross(7, kInk, false); }},
        {"BTNCOMBO", [] { return ComboArrow(false); }},
        {"BTNDELETE", [] { return Cross(10, kRed, false); }},
        {"BTNDOWN", [] { return ArrowGlyph(5, Down); }},
        {"BTNELLIPSIS", [] { return Ellipsis(); }},
        {"BTNFOLDER", [] { return Folder(); }},
        {"BTNGRID", [] { return Grid(); }},
        {"BTNLEFT", [] { return ArrowGlyph(7, Left); }},
        {"BTNMARK", [] { return CheckMark(9, kInk); }},
        {"BTNNEXT_1", [] { return ArrowGlyph(7, Right); }},
        {"BTNNEXT_2", [] { return ArrowGlyph(7, Right, 2); }},
        {"BTNPOPUP", [] { return ComboArrow(false); }},
        {"BTNPREV_1", [] { return ArrowGlyph(7, Left); }},
        {"BTNPREV_2", [] { return ArrowGlyph(7, Left, 2); }},
        {"BTNRIGHT", [] { return ArrowGlyph(7, Right); }},
        {"BTNSHCANCEL", [] { return Cross(8, kInk, true); }},
        {"BTNSIZE", [] { return SizeGrip(); }},
        {"BTNTODAY", [] { return CalendarPage(true); }},
        {"BTNTREE", [] { return Tree(); }},
        {"BTNUP", [] { return ArrowGlyph(5, Up); }},
        {"DBTNDOWN", [] { return ArrowGlyph(7, Down, 2); }},
        {"DBTNUP", [] { return ArrowGlyph(7, Up, 2); }},
        {"DELIMITER", [] { return Delimiter(); }},
        {"DESELECTALL", [] { return ListMarks(false); }},
        {"DROPDOWN", [] { return ComboArrow(true); }},
        {"FLATCHOICE", [] { return ComboArrow(false); }},
        {"IMGDECOSP", [] { return Sparkle(); }},
        {"MV_HELP", [] { return RoundSign(32, kBlue, QStringLiteral("?")); }},
        {"MV_INFO", [] { return RoundSign(32, kBlue, QStringLiteral("i")); }},
        {"MV_INVALIDVALUE", [] { return RoundSign(32, kRed, QStringLiteral("!")); }},
        {"SBTNFILTER", [] { return Funnel(); }},
        {"SBTNNEW", [] { return Page(true); }},
        {"SBTNREFRESH", [] { return Refresh(); }},
        {"SELECTALL", [] { return ListMarks(true); }},
    };
    return pictures;
}

// The grid pictures of the "I_" family only.
const std::map<QString, GlyphFactory>& GridPictures()
{
    // These names get no "DC_" twin: LoadGlyph finds "I_DBEDIT", but returns a null image for
    // "DC_DBEDIT" unless it is registered separately.
    static const std::map<QString, GlyphFactory> pictures = {
        {"DBCHECK", [] { return CheckMark(9, kInk); }},
        {"DBEDIT", [] { return Pencil(); }},
        {"DBFIND", [] { return Magnifier(false); }},
        {"DBGARROW", [] { return ArrowGlyph(9, Right); }},
        {"DBINDEXASC", [] { return ArrowGlyph(7, Up); }},
        {"DBINDEXDESC", [] { return ArrowGlyph(7, Down); }},
        {"DBINDEXNONE", [] { return IndexNone(); }},
        {"DBINSERT", [] { return Asterisk(); }},
        {"DBMAIN", [] { return MarksButton(); }},
        {"DBMULTIARROW", [] { return MultiArrow(); }},
        {"DBMULTIDOT", [] { return Dot(6); }},
        {"DBPROPERTY", [] { return PropertySheet(); }},
        {"DBQUERY", [] { return Magnifier(true); }},
        {"GROUPBOX", [] { return GroupBox(); }},
        {"HDCHECK", [] { return CheckBox(true, false); }},
        {"PRINT", [] { return Printer(); }},
    };
    return pictures;
}

struct Registry {
    // Keys must be in upper case, because the lookups convert the name they are given before they
    // search.
    QHash<QString, GlyphFactory> factories;
    // Filled by LoadGlyph at the first request for a name. An entry must go when its factory is
    // replaced.
    QHash<QString, QImage> cache;

    Registry()
    {
        // One table entry serves two names: "BTNCALC" becomes "I_BTNCALC" and "DC_BTNCALC". Each
        // is painted and cached on its own.
        for (const auto& [name, paint] : FamilyPictures()) {
            factories.insert(QStringLiteral("I_") + name, paint);
            factories.insert(QStringLiteral("DC_") + name, paint);
        }
        for (const auto& [name, paint] : GridPictures())
            factories.insert(QStringLiteral("I_") + name, paint);
        // Pictures of the edit pop-up menus and the large text window.
        factories.insert(QStringLiteral("UICUTTEXT0"), [] { return Scissors(); });
        factories.insert(QStringLiteral("UICOPYTEXT0"), [] { return Copies(); });
        factories.insert(QStringLiteral("UIPASTETEXT0"), [] { return Clipboard(); });
        factories.insert(QStringLiteral("UISPELL0"), [] { return Spell(); });
        factories.insert(QStringLiteral("UIADRESS0"), [] { return AddressCard(); });
        // The frame number is captured by value, as the function runs long after the loop has
        // ended. The names run from CRCURSOR_AJAX01 to CRCURSOR_AJAX04.
        for (int i = 1; i <= 4; ++i)
            factories.insert(QStringLiteral("CRCURSOR_AJAX0%1").arg(i), [i] { return AjaxCursor(i); });
    }
};

Registry& TheRegistry()
{
    // Created at first use, so a call made while other files set up their globals finds the
    // built-in names already in place.
    static Registry registry;
    return registry;
}
}

QImage LoadGlyph(const QString& name)
{
    Registry& r = TheRegistry();
    const QString key = name.toUpper();
    auto cached = r.cache.constFind(key);
    // QImage shares its data until one copy is changed, so a hit is cheap and a caller who paints
    // on the result leaves the cached picture as it is.
    if (cached != r.cache.constEnd())
        return *cached;
    auto factory = r.factories.constFind(key);
    // An unknown name or an empty function gives a null image. This is not cached, so a factory
    // registered later is found at the next call.
    if (factory == r.factories.constEnd() || !*factory)
        return QImage();
    QImage img = (*factory)();
    // Paint already delivers this format; the conversion is for factories added through
    // RegisterGlyph, which may return another one.
    if (!img.isNull() && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_ARGB32);
    r.cache.insert(key, img);
    return img;
}

bool HasGlyph(const QString& name)
{
    // Looks at the factories only, so the question paints nothing and fills no cache.
    return TheRegistry().factories.contains(name.toUpper());
}

QStringList GlyphNames()
{
    QStringList names = TheRegistry().factories.keys();
    // A hash returns its keys in no fixed order; sorting gives the same list each time.
    names.sort();
    return names;
}

void RegisterGlyph(const QString& name, GlyphFactory paint)
{
    Registry& r = TheRegistry();
    const QString key = name.toUpper();
    r.factories.insert(key, std::move(paint));
    // Without this, LoadGlyph would go on returning the picture painted by the previous factory.
    // Images handed out earlier do not change.
    r.cache.remove(key);
}

QImage MaskedOnColor(const QImage& picture, QRgb key)
{
    // The steps below need 32-bit pixels whose colour is not multiplied by alpha. The work is done
    // on a copy, so the caller's picture is not touched.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // Sets the alpha bits, so the alpha of the key does not count: 0x00FF00FF and 0xFFFF00FF match
    // the same pixels.
    const QRgb want = key | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Only fully opaque pixels are compared; a half-transparent one in the key colour stays. A
        // match becomes 0, which is transparent.
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] | 0xFF000000u) == want)
                line[x] = 0;
    }
    return out;
}

int TImageList::Add(const QImage& picture, TColor maskColor)
{
    // An empty list without a usable size takes that of its first picture. If just one of the two
    // measures is missing, both are replaced.
    if (images_.isEmpty() && (width_ <= 0 || height_ <= 0)) {
        width_ = picture.width();
        height_ = picture.height();
    }
    // Each entry has the size of the list. In a 16 x 16 list a 20 x 20 picture keeps its upper
    // left part, and a 10 x 10 one gets a transparent margin on the right and below.
    QImage img(width_, height_, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // A null picture still takes up an entry, so the indexes of later pictures do not shift.
    if (!picture.isNull()) {
        const QImage src = maskColor == tcolor::clNone ? picture.convertToFormat(QImage::Format_ARGB32)
                                                         : MaskedOnColor(picture, ToQColor(maskColor).rgb());
        QPainter p(&img);
        // Copies the pixels with their alpha instead of blending them with the canvas.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, src);
    }
    images_.append(img);
    return int(images_.size()) - 1;
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= images_.size())
        return QImage();
    return images_.at(index);
}

namespace {

// The offscreen and plain X11 platforms name no theme (or only the bare "hicolor"), and
// offscreen searches no desktop folder.
void EnsureIconTheme()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so the search runs once even when no theme is found.
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (const QString icons = QDir(data).filePath(QStringLiteral("icons")); !paths.contains(icons))
            paths << icons;
    // The paths must be in place before the themes are looked for, because the search below reads
    // them back.
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    const QString current = QIcon::themeName();
    // A theme set by the desktop is kept; only a missing name or "hicolor" leads to the search.
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    // The theme is the outer loop, so "breeze" in any of the folders wins over "Adwaita" in an
    // earlier one.
    for (const QString& theme : {QStringLiteral("breeze"), QStringLiteral("Adwaita")})
        for (const QString& folder : QIcon::themeSearchPaths())
            if (QFileInfo::exists(QDir(folder).filePath(theme + QStringLiteral("/index.theme")))) {
                QIcon::setThemeName(theme);
                return;
            }
}

} // namespace

QIcon ThemeIcon(const QStringList& names)
{
    // Must come before the first lookup, which would otherwise run without the added folders and
    // the chosen theme.
    EnsureIconTheme();
    // The names are in order of preference: the first one the theme has is used, and a null icon
    // is returned when it has none of them.
    for (const QString& name : names)
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QIcon();
}
