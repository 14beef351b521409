// Tests of the named button and grid pictures: each present, lookup rules, image lists.
#include <gtest/gtest.h>

#include <QPainter>

#include "support/widgetkit.h"
#include "foundation/glyphs.h"

namespace {
// Each of the 44 names stands for two pictures, one under "I_" and one under "DC_". The count in
// the first test relies on this length.
const char* const kFamilyNames[] = {
    "BTCHECK_0", "BTCHECK_1", "BTCHECK_2", "BTCHECK_3", "BTNARROW", "BTNATTENTION", "BTNCALC", "BTNCALENDAR",
    "BTNCANCEL", "BTNCHOICE", "BTNCLOSE", "BTNCOMBO", "BTNDELETE", "BTNDOWN", "BTNELLIPSIS", "BTNFOLDER",
    "BTNGRID", "BTNLEFT", "BTNMARK", "BTNNEXT_1", "BTNNEXT_2", "BTNPOPUP", "BTNPREV_1", "BTNPREV_2",
    "BTNRIGHT", "BTNSHCANCEL", "BTNSIZE", "BTNTODAY", "BTNTREE", "BTNUP", "DBTNDOWN", "DBTNUP", "DELIMITER",
    "DESELECTALL", "DROPDOWN", "FLATCHOICE", "IMGDECOSP", "MV_HELP", "MV_INFO", "MV_INVALIDVALUE", "SBTNFILTER",
    "SBTNNEW", "SBTNREFRESH", "SELECTALL",
};
// These 16 exist under "I_" only; the first test also checks that no "DC_" twin is there.
const char* const kGridNames[] = {
    "DBCHECK", "DBEDIT", "DBFIND", "DBGARROW", "DBINDEXASC", "DBINDEXDESC", "DBINDEXNONE", "DBINSERT",
    "DBMAIN", "DBMULTIARROW", "DBMULTIDOT", "DBPROPERTY", "DBQUERY", "GROUPBOX", "HDCHECK", "PRINT",
};

// The ASSERT below leaves only this helper, so the calling loop still goes on to the next name.
// Each message carries the name, as one line serves many pictures.
void ExpectPicture(const QString& name)
{
    const QImage img = LoadGlyph(name);
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    const int w = img.width() - 1, h = img.height() - 1;
    // All four corner pixels must be fully transparent, so a picture that kept its background
    // colour fails here.
    for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << name.toStdString();
    int opaque = 0;
    // Only pixels with alpha 255 count. Half-transparent edges do not, so a picture of faint
    // traces alone fails too.
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            opaque += qAlpha(img.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 2) << name.toStdString();
}
}

TEST(Glyphs, EveryNamedPictureOfBothFamilies)
{
    for (const char* name : kFamilyNames) {
        ExpectPicture(QStringLiteral("I_") + QLatin1String(name));
        ExpectPicture(QStringLiteral("DC_") + QLatin1String(name));
    }
    for (const char* name : kGridNames) {
        ExpectPicture(QStringLiteral("I_") + QLatin1String(name));
        EXPECT_FALSE(HasGlyph(QStringLiteral("DC_") + QLatin1String(name))) << name;
    }
    for (const char* name : {"UICUTTEXT0", "UICOPYTEXT0", "UIPASTETEXT0", "UISPELL0", "UIADRESS0", "crCursor_ajax01",
                              "crCursor_ajax02", "crCursor_ajax03", "crCursor_ajax04"})
        ExpectPicture(QLatin1String(name));
    // The sum is 88 + 16 + 5 + 4 = 113 and must match exactly, so a new picture needs an entry
    // above and a change here. LookupRules registers one more name, but stands later and runs
    // after this in the default order.
    EXPECT_EQ(GlyphNames().size(), 2 * 44 + 16 + 5 + 4);
    // The balloon's error picture is the large one.
    EXPECT_GE(LoadGlyph(QStringLiteral("DC_MV_INVALIDVALUE")).height(), 32);
}

TEST(Glyphs, LookupRules)
{
    EXPECT_EQ(LoadGlyph(QStringLiteral("dc_btncombo")), LoadGlyph(QStringLiteral("DC_BTNCOMBO")));
    EXPECT_TRUE(LoadGlyph(QStringLiteral("DC_NOTHING")).isNull());
    EXPECT_TRUE(LoadGlyph(QString()).isNull());
    EXPECT_FALSE(HasGlyph(QStringLiteral("BTNCOMBO")));   // names carry their family prefix

    // Registered in mixed case, then asked for in upper and in lower case: the case of a name does
    // not matter on either side.
    RegisterGlyph(QStringLiteral("Test_Square"), [] {
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(Qt::red);
        return img;
    });
    EXPECT_TRUE(HasGlyph(QStringLiteral("TEST_SQUARE")));
    // This load comes before the second registration on purpose: it makes sure the red picture has
    // already been handed out once when the blue one takes its place.
    EXPECT_EQ(LoadGlyph(QStringLiteral("test_square")).pixelColor(1, 1), QColor(Qt::red));
    // Registering again replaces the cached picture.
    RegisterGlyph(QStringLiteral("TEST_SQUARE"), [] {
        QImage img(2, 2, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        return img;
    });
    EXPECT_EQ(LoadGlyph(QStringLiteral("TEST_SQUARE")).size(), QSize(2, 2));
}

TEST(Glyphs, ImageList)
{
    // The list is made without a size and takes 8 x 6 from the first picture added.
    TImageList list;
    QImage a(8, 6, QImage::Format_RGB32);
    a.fill(Qt::white);
    a.setPixelColor(3, 3, Qt::black);
    EXPECT_EQ(list.Add(a, tcolor::clWhite), 0);   // white becomes transparent
    EXPECT_EQ(list.Width(), 8);
    EXPECT_EQ(list.Height(), 6);
    QImage big(20, 20, QImage::Format_RGB32);
    big.fill(Qt::green);
    EXPECT_EQ(list.Add(big), 1);                  // cut to the list's size
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
    EXPECT_EQ(list.Image(0).pixelColor(3, 3), QColor(Qt::black));
    EXPECT_EQ(list.Image(1).size(), QSize(8, 6));
    EXPECT_EQ(list.Image(1).pixelColor(7, 5), QColor(Qt::green));
    // Valid indexes run from 0 to Count() - 1, here 0 and 1. Others give a null image.
    EXPECT_TRUE(list.Image(2).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
}

// Every picture, enlarged up to three times, with its name, for a reviewer to look at.
TEST(Glyphs, SheetForReview)
{
    const QStringList names = GlyphNames();
    const int columns = 6, cellW = 170, cellH = 110;
    // The number of rows is rounded up: 13 names in 6 columns give (13 + 5) / 6 = 3 rows.
    QImage sheet(columns * cellW, (int(names.size()) + columns - 1) / columns * cellH, QImage::Format_ARGB32);
    sheet.fill(QColor(240, 240, 240));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const QPoint cell((i % columns) * cellW, (i / columns) * cellH);
        const QImage img = LoadGlyph(names[i]);
        // 80 pixels of the cell are left for the picture. A height of 16 gives 5, held to 3; a
        // height of 32 gives 2; a height of 100 gives 0, raised to 1. The inner max keeps a null
        // picture from dividing by zero.
        const int scale = std::max(1, std::min(3, (cellH - 30) / std::max(1, img.height())));
        p.drawImage(QRect(cell + QPoint(10, 10), img.size() * scale), img);
        p.setPen(Qt::black);
        p.drawText(QRect(cell.x() + 4, cell.y() + cellH - 16, cellW - 8, 14), Qt::AlignLeft, names[i]);
    }
    p.end();
    EXPECT_TRUE(widgetkit::SaveScreenshot(sheet, QStringLiteral("glyphs")).endsWith(QStringLiteral("glyphs.png")));
}
