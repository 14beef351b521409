// Tests of drawing tagged text: bold and slash rules, lines, sizes, colours, pictures, bad input.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "editcontrols/editdraw.h"
#include "support/widgetkit.h"
#include "foundation/glyphs.h"

namespace {
// A white canvas with a 10-point DejaVu Sans font and black pen.
struct Canvas {
    // The image is declared before the painter, so it is destroyed after it. A test that never
    // calls Done() still ends its painting while the image exists.
    QImage image{400, 200, QImage::Format_ARGB32_Premultiplied};
    QPainter painter;
    Canvas()
    {
        image.fill(Qt::white);
        // begin() resets the painter's state, so the font and pen must be set after it. The fill
        // comes before, which means a non-white pixel can only come from a later draw.
        painter.begin(&image);
        painter.setFont(BaseFont());
        painter.setPen(Qt::black);
    }
    static QFont BaseFont()
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(10);
        return f;
    }
    // The image is passed as the device so that widths are computed at the same resolution the
    // painter draws with.
    QFontMetrics Metrics(const QFont& f) { return QFontMetrics(f, &image); }
    // Runs the drawing routine with its draw flag off. The area starts at x = 0, so the returned
    // width is the text's own width. The tags still change the painter's font, which is why tests
    // set the regular font again before a new text.
    QSize Measure(const QString& text, const TImageList* images = nullptr, unsigned format = DT_NOPREFIX)
    {
        QSize size;
        DrawTaggedText(painter, text, QRect(0, 0, 400, 200), false, format, images, size);
        return size;
    }
    // Paints and returns the size too, but passes no image list. A test that draws pictures from a
    // list has to call DrawTaggedText itself.
    QSize Draw(const QString& text, QRect rect = QRect(0, 0, 400, 200), unsigned format = DT_NOPREFIX)
    {
        QSize size;
        DrawTaggedText(painter, text, rect, true, format, nullptr, size);
        return size;
    }
    // Must be the last use of the canvas, since the painter is inactive afterwards. The conversion
    // gives the same format as PlainText(), because images of different formats never compare
    // equal.
    QImage Done()
    {
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
};

QFont Bold(QFont f)
{
    // The font is taken by value, so the caller's font stays regular.
    f.setBold(true);
    return f;
}

// The height of "Wg": the font's height.
int Wg(Canvas& c, const QFont& f) { return c.Metrics(f).height(); }

// The same text drawn directly by Qt at the same place.
QImage PlainText(const QList<QPair<QFont, QString>>& runs)
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    int x = 0;
    for (const auto& [font, text] : runs) {
        p.setFont(font);
        const QFontMetrics fm(font, &image);
        // drawText() takes the baseline, not the top, so the ascent puts the line's top at y = 0.
        // The next run then starts where this one's advance ends.
        p.drawText(QPoint(x, fm.ascent()), text);
        x += fm.horizontalAdvance(text);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
}

TEST(TaggedText, BoldWordThenRegularWord)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont(), bold = Bold(regular);
    const QString text = QStringLiteral("/bFett/b0 normal");
    const QSize size = c.Measure(text);
    // Each run is measured in its own font and the advances are added, with the space belonging to
    // the regular run.
    const int expected = c.Metrics(bold).horizontalAdvance(QStringLiteral("Fett"))
                         + c.Metrics(regular).horizontalAdvance(QStringLiteral(" normal"));
    EXPECT_EQ(size.width(), expected);
    // Guards the check above: if both fonts gave the same width, an ignored "/b" would go
    // unnoticed.
    EXPECT_NE(size.width(), c.Metrics(regular).horizontalAdvance(QStringLiteral("Fett normal")));
    EXPECT_EQ(size.height(), Wg(c, regular));
    EXPECT_FALSE(c.painter.font().bold());   // the canvas keeps the last style

    c.painter.setFont(regular);
    c.Draw(text);
    const QImage drawn = c.Done();
    EXPECT_EQ(drawn, PlainText({{bold, QStringLiteral("Fett")}, {regular, QStringLiteral(" normal")}}));
    // The counterpart to the equality: the picture must also differ from the untagged text, so the
    // bold run is really visible.
    EXPECT_NE(drawn, PlainText({{regular, QStringLiteral("Fett normal")}}));
}

TEST(TaggedText, SlashRules)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    // `printed` holds the characters expected to appear once the tags are taken out of `text`.
    struct Case { const char* text; const char* printed; };
    const Case cases[] = {
        {"/x", "/x"},             // not a tag: both characters
        {"/{/b/}", "/b"},         // tags switched off
        {"/{a/b/c/}d", "a/b/cd"},
        {"ab/", "ab/"},           // a final slash is text
        {"/o1", "/o1"},           // "/o" without w, h, W, H
        {"/1", "/1"},
        {"/fx", "/fx"},           // font tag without argument
    };
    for (const Case& k : cases) {
        c.painter.setFont(regular);
        const QSize size = c.Measure(QString::fromUtf8(k.text));
        // Only widths are compared here. For "/{a/b/c/}d" the two switch tags take no room, while
        // the inner "/b" is printed and must not turn bold on, which the next check confirms.
        EXPECT_EQ(size.width(), fm.horizontalAdvance(QString::fromUtf8(k.printed))) << k.text;
        EXPECT_FALSE(c.painter.font().bold()) << k.text;
    }
    c.painter.setFont(regular);
    // A width cannot tell which characters were printed, so one case is also compared pixel by
    // pixel.
    c.Draw(QStringLiteral("/{/b/}"));
    EXPECT_EQ(c.Done(), PlainText({{regular, QStringLiteral("/b")}}));
}

TEST(TaggedText, LinesAndLineHeights)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    const int wg = Wg(c, regular);
    // `lines` counts line heights, not breaks: "a\n\nb" has two breaks but is only 2 * wg high.
    // The cases with "a" above "b" expect the advance of "a", which holds as long as "b" is no
    // wider in this font and size.
    struct Case { const char* text; int lines; int widest; };
    const Case cases[] = {
        {"a\r\nb", 2, fm.horizontalAdvance(QStringLiteral("a"))},
        {"a\n\nb", 2, fm.horizontalAdvance(QStringLiteral("a"))},   // the empty line has height 0
        {"a/#bb", 2, fm.horizontalAdvance(QStringLiteral("bb"))},
        {"\rab", 1, fm.horizontalAdvance(QStringLiteral("ab"))},     // CR at a line start is skipped
        {"a\rb", 2, fm.horizontalAdvance(QStringLiteral("a"))},
        {"", 0, 0},
    };
    for (const Case& k : cases) {
        const QSize size = c.Measure(QString::fromUtf8(k.text));
        EXPECT_EQ(size.height(), k.lines * wg) << k.text;
        EXPECT_EQ(size.width(), k.widest) << k.text;
    }
    // Measuring one letter: its advance from the area's left edge and the height of "Wg".
    QSize size;
    // The width is really a right edge: the area's left 7 is included, but its top 5 is not added
    // to the height.
    DrawTaggedText(c.painter, QStringLiteral("M"), QRect(7, 5, 100, 100), false, DT_NOPREFIX, nullptr, size);
    EXPECT_EQ(size, QSize(7 + fm.horizontalAdvance(QLatin1Char('M')), wg));
    // A null text measures (0, 0).
    DrawTaggedText(c.painter, QString(), QRect(7, 5, 100, 100), false, 0, nullptr, size);
    // `size` still holds the result for "M", so this also proves that a null text overwrites it.
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(TaggedText, SizeFontAndStyleTags)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    struct Case { const char* text; int size; };
    // A sign makes the number a step from the 10-point start: +2 gives 12 and -3 gives 7. Without
    // a sign it is the size itself, as with 20. An argument starting with 0 goes back to 10, even
    // "05" after 30, and an unreadable one leaves the size alone.
    const Case cases[] = {
        {"/s{+2}x", 12}, {"/s{-3}x", 7}, {"/s{20}x", 20}, {"/s{+2}x/s{0}y", 10},
        {"/s{30}/s{05}", 10}, {"/s{abc}x", 10},
    };
    for (const Case& k : cases) {
        c.painter.setFont(regular);
        c.Measure(QString::fromUtf8(k.text));
        // The size is read from the painter after a mere measurement, so tags must take effect
        // without drawing too.
        EXPECT_EQ(c.painter.font().pointSize(), k.size) << k.text;
    }
    // The size step changes the measured line height.
    c.painter.setFont(regular);
    QFont bigger = regular;
    bigger.setPointSize(12);
    EXPECT_EQ(c.Measure(QStringLiteral("/s{+2}Wg")).height(), Wg(c, bigger));

    c.painter.setFont(regular);
    c.Measure(QStringLiteral("/f{Liberation Serif}x"));
    // family() returns the requested name, so this holds even where the font is not installed.
    EXPECT_EQ(c.painter.font().family(), QStringLiteral("Liberation Serif"));
    c.painter.setFont(regular);
    c.Measure(QStringLiteral("/f{Liberation Serif}x/f0y"));
    EXPECT_EQ(c.painter.font().family(), regular.family());

    c.painter.setFont(regular);
    c.Measure(QStringLiteral("/ux/sy/iz"));
    EXPECT_TRUE(c.painter.font().underline());
    EXPECT_TRUE(c.painter.font().strikeOut());
    EXPECT_TRUE(c.painter.font().italic());
    // The font is deliberately not reset here: the text starts with the three styles on, so the
    // "0" forms have something to switch off.
    c.Measure(QStringLiteral("/u0/s0/i0"));
    EXPECT_FALSE(c.painter.font().underline());
    EXPECT_FALSE(c.painter.font().strikeOut());
    EXPECT_FALSE(c.painter.font().italic());

    // "/i" before a letter that is no picture variant: italic on, the letter printed.
    c.painter.setFont(regular);
    QFont italic = regular;
    italic.setItalic(true);
    EXPECT_EQ(c.Measure(QStringLiteral("/ia")).width(), c.Metrics(italic).horizontalAdvance(QLatin1Char('a')));
    // A picture tag without braces too.
    c.painter.setFont(regular);
    EXPECT_EQ(c.Measure(QStringLiteral("/im")).width(), c.Metrics(italic).horizontalAdvance(QLatin1Char('m')));
}

TEST(TaggedText, OffsetsColoursAndRules)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    const int wg = Wg(c, regular);
    const int x = fm.horizontalAdvance(QLatin1Char('x'));
    // "/ow" moves right and "/oW" left, so 12 and then 5 leave 7. An argument that is no number
    // counts with its own printed width, as "abc" does. "/oh" and "/oH" change the line height up
    // and down in the same way.
    EXPECT_EQ(c.Measure(QStringLiteral("/ow{12}x")).width(), 12 + x);
    EXPECT_EQ(c.Measure(QStringLiteral("/ow{abc}x")).width(), fm.horizontalAdvance(QStringLiteral("abc")) + x);
    EXPECT_EQ(c.Measure(QStringLiteral("/ow{12}/oW{5}x")).width(), 7 + x);
    EXPECT_EQ(c.Measure(QStringLiteral("/oh{3}x")).height(), wg + 3);
    EXPECT_EQ(c.Measure(QStringLiteral("/oH{2}x")).height(), wg - 2);

    // Colours: a named colour is used, an unreadable one is ignored.
    c.painter.setFont(regular);
    c.Draw(QStringLiteral("/c{clRed}XX/c{nonsense}XX"));
    EXPECT_EQ(c.painter.pen().color(), QColor(Qt::red));
    // The hex value has blue in its highest byte, so $FF0000 is QColor(0, 0, 255).
    c.Draw(QStringLiteral("/l{$FF0000}"), QRect(0, 100, 400, 50));   // a blue rule across the line top
    const QImage img = c.Done();
    const QRect firstTwo(0, 0, 2 * fm.horizontalAdvance(QLatin1Char('X')), wg);
    // right() is the last column inside the rectangle, so one more is the first column of the
    // second pair of letters.
    const QRect lastTwo(firstTwo.right() + 1, 0, firstTwo.width(), wg);
    // Smoothed letter edges blend red with white, so a range is accepted instead of the exact
    // colour.
    auto reddish = [](QColor p) { return p.red() > 200 && p.green() < 80 && p.blue() < 80; };
    EXPECT_GT(widgetkit::CountPixels(img, firstTwo, reddish), 10);
    EXPECT_GT(widgetkit::CountPixels(img, lastTwo, reddish), 10);   // the bad colour changed nothing
    EXPECT_EQ(widgetkit::CountColor(img, QRect(0, 100, 400, 1), QColor(0, 0, 255)), 400);
}

TEST(TaggedText, Pictures)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const int wg = Wg(c, regular);
    const QImage combo = LoadGlyph(QStringLiteral("DC_BTNCOMBO"));
    const QImage big = LoadGlyph(QStringLiteral("DC_MV_INVALIDVALUE"));
    ASSERT_FALSE(combo.isNull());
    // The two height checks below can only tell "/ip" from "/im" if this picture is taller than a
    // text line.
    ASSERT_GT(big.height(), wg);

    EXPECT_EQ(c.Measure(QStringLiteral("/im{DC_BTNCOMBO}")).width(), combo.width());
    // An unknown picture name takes no width, so only the "x" is left.
    EXPECT_EQ(c.Measure(QStringLiteral("/im{NO_SUCH_PICTURE}x")).width(), c.Metrics(regular).horizontalAdvance('x'));
    // "/ip" raises the line to the picture; the text after it adds no "Wg" height.
    EXPECT_EQ(c.Measure(QStringLiteral("/ip{DC_MV_INVALIDVALUE}x")).height(), big.height());
    EXPECT_EQ(c.Measure(QStringLiteral("/im{DC_MV_INVALIDVALUE}x")).height(), wg);

    TImageList list;
    QImage square(12, 10, QImage::Format_ARGB32);   // green inside a transparent border
    square.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the square is finished before it is added
    // to the list.
    QPainter(&square).fillRect(QRect(1, 1, 10, 8), Qt::darkGreen);
    list.Add(square);
    // A number in braces is an index into the list. The list has one entry, so index 5 below finds
    // nothing and adds no width.
    EXPECT_EQ(c.Measure(QStringLiteral("/im{0}"), &list).width(), 12);
    EXPECT_EQ(c.Measure(QStringLiteral("/im{5}x"), &list).width(), c.Metrics(regular).horizontalAdvance('x'));

    // Drawn pictures: the picture at the position, its background left transparent.
    c.painter.setBrush(Qt::white);
    QSize size;
    DrawTaggedText(c.painter, QStringLiteral("/im{0}/in{0}/id{0,100}"), QRect(0, 0, 400, 200), true, 0, &list, size);
    // Three pictures of 12 pixels each. They start at x = 0, 12 and 24, so the probes at 5, 17 and
    // 29 hit the same inner point of each, and y = 11 lies below their 10 rows.
    EXPECT_EQ(size.width(), 36);
    const QImage img = c.Done();
    EXPECT_EQ(img.pixelColor(5, 4), QColor(Qt::darkGreen));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));   // the border shows the canvas
    // The negative is 255 minus each channel: dark green (0, 128, 0) becomes (255, 127, 255).
    const QColor negative(255 - QColor(Qt::darkGreen).red(), 255 - QColor(Qt::darkGreen).green(),
                          255 - QColor(Qt::darkGreen).blue());
    EXPECT_EQ(img.pixelColor(17, 4), negative);
    EXPECT_EQ(img.pixelColor(12, 0), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(29, 4), QColor(Qt::white));   // blended fully toward its corner colour: keyed out
    EXPECT_EQ(img.pixelColor(5, 11), QColor(Qt::white));
}

TEST(TaggedText, WordBreakMeasuresTheRun)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    const QSize size = c.Measure(QStringLiteral("eins zwei"), nullptr, DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(size.width(), fm.horizontalAdvance(QStringLiteral("eins zwei")));
    // Qt's own wrapping gives the expected height. A width of 1000 keeps the two words on one
    // line, as does the canvas's 400.
    EXPECT_EQ(size.height(), fm.boundingRect(QRect(0, 0, 1000, 0), Qt::TextWordWrap, QStringLiteral("eins zwei")).height());
}

TEST(TaggedText, DrawingStopsAtTheRightEdge)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    // Twenty letters are far wider than the 30 pixels of the area but would still fit on the
    // canvas, so any overrun would leave ink to the right of it.
    c.Draw(QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), QRect(10, 10, 30, 40));
    const QImage img = c.Done();
    // Ink is required inside as well, otherwise drawing nothing would pass. The area covers
    // columns 10 to 39, and the two checks below cover the columns on either side.
    EXPECT_TRUE(widgetkit::HasInk(img, QRect(10, 10, 30, 40), Qt::white));
    EXPECT_FALSE(widgetkit::HasInk(img, QRect(40, 0, 360, 200), Qt::white));
    EXPECT_FALSE(widgetkit::HasInk(img, QRect(0, 0, 10, 200), Qt::white));
    (void)fm;
}

TEST(TaggedText, BadInputNeverCrashes)
{
    Canvas c;
    const QFont regular = Canvas::BaseFont();
    const QFontMetrics fm = c.Metrics(regular);
    // Besides tags cut off before their closing brace, the list holds complete tags with numbers
    // beyond the range of an int, negative ones and an index of -1.
    const QString unterminated[] = {
        QStringLiteral("/s{"), QStringLiteral("/s{12"), QStringLiteral("/c{clRed"), QStringLiteral("/l{"),
        QStringLiteral("/f{"), QStringLiteral("/ip{"), QStringLiteral("/id{DC_BTNCOMBO,"), QStringLiteral("/ow{"),
        QStringLiteral("/oh"), QStringLiteral("/i"), QStringLiteral("/b"), QStringLiteral("/{abc"),
        QStringLiteral("/s{+99999999999999999999}x"), QStringLiteral("/s{-99999999}x"),
        QStringLiteral("/s{+2147483647}x/s{+2147483647}"), QStringLiteral("/ow{99999999999999}x"),
        QStringLiteral("/oH{-2147483648}x"), QStringLiteral("/id{DC_BTNCOMBO,99999}"),
        QStringLiteral("/c{$FFFFFFFFFFFF}x"), QStringLiteral("/im{-1}"),
    };
    for (const QString& text : unterminated) {
        c.painter.setFont(regular);
        c.Measure(text);
        // The font is not reset after measuring, so drawing starts from whatever size the first
        // pass left. The limits below are checked after both passes.
        c.Draw(text);
        EXPECT_GE(c.painter.font().pointSizeF(), 1.0) << text.toStdString();
        EXPECT_LE(c.painter.font().pointSizeF(), 1000.0) << text.toStdString();
    }
    // The text ends at a NUL.
    c.painter.setFont(regular);
    // A QString keeps its length apart from its content, so the characters after the NUL are still
    // part of it. The "/b" there must not run, which the bold check shows.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("/bcd");
    EXPECT_EQ(c.Measure(withNul).width(), fm.horizontalAdvance(QStringLiteral("ab")));
    EXPECT_FALSE(c.painter.font().bold());

    // 100,000 characters with tags in between.
    QString huge;
    // One piece has 45 characters and one line break, so 2223 pieces are added and the text has
    // over 2000 lines. The height check asks for 1000, which leaves ample room.
    while (huge.size() < 100000)
        huge += QStringLiteral("Wort /bfett/b0 /s{+1}/s{0}/c{clBlue}x\r\n/ow{3}");
    c.painter.setFont(regular);
    const QSize size = c.Measure(huge);
    EXPECT_GT(size.height(), 1000 * fm.height());
    c.Draw(huge);
    c.Done();
}
