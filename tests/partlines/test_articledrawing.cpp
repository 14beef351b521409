// Tests of drawing articles in the search grid: field texts, prices, margin bars, stock, colours.
#include "tablegrids/articledrawing.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "foundation/drawingsetup.h"
#include "foundation/pricegroups.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "tablegrids/customgrid.h"
#include "tablegrids/dbgrid.h"
#include "support/testsupport.h"
#include "foundation/glyphs.h"
#include "uikit/oxmenu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Checks how one stored article row becomes grid cells, comparing the resulting texts, result
// flags and painted pixels with fixed expectations. The fixture keeps that row in a table in a
// temporary folder, with VKEU 100, EKEU 40, MWST 19 and GRUP 2. Tests change it through Edit, then
// read it through Finder, FieldText or Matrix, or paint it with IntoImage and probe single pixels.
// Drawing and currency settings are global, so the fixture resets or saves them before a test and
// puts them back afterwards; within a test, a changed setting stays in force until that test
// changes it again.
class ArticleDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        saved_ = PartsDataDrawingSetup();
        TPartGroup* g = groups_.AddGroup();
        g->ID = 2;
        g->Name = QStringLiteral("Schrauben");
        g->Formula = QStringLiteral("VKEK");
        // The global setup now points at a member of this fixture. TearDown has to put the saved
        // setup back before the fixture is destroyed, or the pointer would dangle.
        PartsDataDrawingSetup().PriceGroups = &groups_;
        conn_.Open(dir_.path());
        suitetables::CreateSuiteTables(conn_);
        table_ = std::make_unique<db::SqlTable>(&conn_, suitetables::kArticleTable);
        table_->Open();
        table_->Append();
        Set("VKEU", 100);
        Set("EKEU", 40);
        Set("MWST", 19);
        Set("GRUP", 2);
        table_->FieldByName("LAART")->SetAsBoolean(true);
        table_->Post();
    }
    void TearDown() override
    {
        // The table was built on a pointer to conn_, so it goes while the connection still exists.
        table_.reset();
        PartsDataDrawingSetup() = saved_;
        ResetCurrencySettings();
    }
    // Writes the field and nothing more. The caller brackets it with Append or Edit before and
    // Post after, as SetUp and Edit do.
    void Set(const char* name, const QVariant& value)
    {
        table_->FieldByName(QLatin1String(name))->SetValue(value);
    }
    void Edit(const char* name, const QVariant& value)
    {
        table_->Edit();
        Set(name, value);
        table_->Post();
    }
    db::Field* F(const char* name) { return table_->FieldByName(QLatin1String(name)); }
    // Seeds the text with the field's display text because GetFinderCellText rewrites it in place.
    // A null field starts from an empty text. The defaults ask for the gross price in the first
    // currency.
    QString Finder(db::Field* field, bool second = false, bool converted = true, bool net = false,
                   const QStringList* discounts = nullptr)
    {
        QString text = field ? field->DisplayText() : QString();
        GetFinderCellText(false, discounts, table_.get(), second, converted, net, text, field);
        return text;
    }
    // Unlike Finder, this starts from an empty text, so a correct result shows that the formatter
    // read the field itself.
    QString FieldText(db::Field* field, bool second = false, const QString& start = QString())
    {
        QString text = start;
        FormatArticleFieldText(false, table_.get(), field, second, text);
        return text;
    }
    // Stores the value in the row first, since the info text is read from the field. The start
    // text "unchanged" would show up in the result if the call left its output alone.
    QString Matrix(const QString& value, bool hint = false)
    {
        Edit("MATRIX", value);
        QString text = QStringLiteral("unchanged");
        GetMatrixInfoText(hint, F("MATRIX"), text);
        return text;
    }

    // Declaration order matters: members are destroyed in reverse, so the table goes before the
    // connection, and the connection before the folder holding its files.
    testsupport::TempFolder dir_;
    db::DbConnection conn_;
    std::unique_ptr<db::SqlTable> table_;
    TPartsGroup groups_;
    TPartsDataDrawingSetup saved_;
};

QColor Pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Alpha plays no part: QColor::rgb() reports an opaque colour on both sides.
bool SameColour(const QColor& a, TColor b) { return a.rgb() == ToQColor(b).rgb(); }

// Paints into a fresh image through a canvas with a white brush.
template <class Paint>
QImage IntoImage(int width, const QColor& background, Paint paint)
{
    QImage img(width, 18, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter p(&img);
    TGridCanvas canvas;
    canvas.Painter = &p;
    canvas.BrushColor = tcolor::clWhite;
    paint(canvas);
    // Painting ends before the image is returned, so no painter is still active on it when the
    // caller gets it.
    p.end();
    return img;
}

// The dominant colour of a picture: its centre pixel.
QColor PictureColour(int index)
{
    const QImage img = PartsDataDrawing().ImageList->Image(index);
    return img.pixelColor(8, 8);
}

}  // namespace

TEST(StockText, Table)
{
    struct Case { double value; const char* text; };
    // Magnitudes below a thousandth, here 0.0005 and -0.0009, count as no stock and do not get the
    // "!!" of a negative one. Two decimals are the minimum, and a third appears when the value
    // needs it, as in 1,125.
    const Case cases[] = {
        {-2, "-2,00 !!"}, {0.0005, "--"}, {-0.0009, "--"}, {1234.5, "1.234,50"}, {1.125, "1,125"}, {7, "7,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatStockText(c.value), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(FormatStockText(QStringLiteral("-2")), QStringLiteral("-2,00 !!"));
    // Text that is no number comes back as it was.
    EXPECT_EQ(FormatStockText(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(GetPriceMask(false), QLatin1Char(',') + GetAmountFormat());
}

TEST_F(ArticleDrawing, FinderAndFieldTexts)
{
    // Gross is 100 plus 19 percent, 119. The net flag in the next check leaves the tax out.
    EXPECT_EQ(Finder(F("VKEU")), QStringLiteral("119,00 €"));
    EXPECT_EQ(Finder(F("VKEU"), false, true, true), QStringLiteral("100,00 €"));
    EXPECT_EQ(Finder(nullptr), QStringLiteral("119,00 €"));
    // The factor applies to the second currency: 119 × 1.5 = 178,50. It stays set, which is why
    // FieldText further down gives 100 × 1.5 = 150,00.
    KVCurrencySetup().AlterCurrency.Factor = 1.5;
    EXPECT_EQ(Finder(F("VKEU"), true), QStringLiteral("178,50") + PartsDataDrawingSetup().CurrencyTexts.FinderText);
    // With conversion off, the row's own DataGrid_DM flag picks the currency text behind the
    // amount. The amount stays 119,00 either way.
    Edit("DataGrid_DM", true);
    EXPECT_EQ(Finder(F("VKEU"), false, false), QStringLiteral("119,00") + PartsDataDrawingSetup().CurrencyTexts.FieldText);
    Edit("DataGrid_DM", false);
    EXPECT_EQ(Finder(F("VKEU"), false, false), QStringLiteral("119,00 €"));

    // Hiding replaces EKEU and MiddEK by a star but must leave VKEU readable, which is checked
    // before the switch goes off again.
    PartsDataDrawingSetup().HidePurchasePrices = true;
    EXPECT_EQ(Finder(F("EKEU")), QStringLiteral("*"));
    EXPECT_EQ(Finder(F("MiddEK")), QStringLiteral("*"));
    EXPECT_EQ(FieldText(F("EKEU")), QStringLiteral("*"));
    QString eu = QStringLiteral("12");
    HidePurchasePriceText(QStringLiteral("EU_"), eu, false);
    EXPECT_EQ(eu, QStringLiteral("*"));
    EXPECT_EQ(Finder(F("VKEU")), QStringLiteral("119,00 €"));
    PartsDataDrawingSetup().HidePurchasePrices = false;
    QString shown = QStringLiteral("12");
    HidePurchasePriceText(QStringLiteral("VKEU"), shown, true);
    EXPECT_EQ(shown, QStringLiteral("12"));

    // The discount list is indexed by group number: the row's group 2 picks the third entry, "5".
    // Without a list only the group name is shown.
    const QStringList discounts{QString(), QStringLiteral("3"), QStringLiteral("5")};
    EXPECT_EQ(Finder(F("GRUP"), false, true, false, &discounts), QStringLiteral("Schrauben R:5%"));
    EXPECT_EQ(Finder(F("GRUP")), QStringLiteral("Schrauben"));
    EXPECT_EQ(Finder(F("LAART")), QStringLiteral("JA"));
    EXPECT_EQ(FieldText(F("LAART")), QStringLiteral("JA"));
    EXPECT_EQ(FieldText(F("ISDEL")), QStringLiteral("NEIN"));
    EXPECT_EQ(FieldText(F("VKEU")), QStringLiteral("100,00 €"));
    EXPECT_EQ(FieldText(F("VKEU"), true), QStringLiteral("150,00") + PartsDataDrawingSetup().CurrencyTexts.FieldText);
    EXPECT_EQ(FieldText(nullptr), QStringLiteral("119,00 €"));
    EXPECT_EQ(FieldText(F("GRUP")), QStringLiteral("Schrauben"));
    // With two numbers in the field, the second one, 1,5, is shown, with three decimals.
    Edit("WEIGHT", QStringLiteral("1,2 1,5"));
    EXPECT_EQ(FieldText(F("WEIGHT")), QStringLiteral("1,500 kg"));

    Edit("BST", 1234.5);
    EXPECT_EQ(Finder(F("BST")), QStringLiteral("1.234,50"));
    // LAART off wins over the quantity: BST still holds 1234.5, yet both formatters show the
    // placeholder.
    Edit("LAART", false);
    EXPECT_EQ(Finder(F("BST")), QStringLiteral("|---|"));
    EXPECT_EQ(FieldText(F("BST")), QStringLiteral("|---|"));

    // The margin is 100 - 40 = 60, and 60 / 40 gives 150 percent markup on the purchase price.
    EXPECT_EQ(Finder(F("MATCH2")), QStringLiteral("150,00% (60,00)"));
    // A sale price of zero gives the zero text, not a markup of -100 percent.
    Edit("VKEU", 0);
    EXPECT_EQ(Finder(F("MATCH2")), QStringLiteral("00,00% (00,00)"));

    // STEUER is a column of other article views.
    db::MemTable other({db::FieldDef{QStringLiteral("STEUER"), db::FieldType::Float}});
    other.Open();
    other.Append();
    other.FieldByName(QStringLiteral("STEUER"))->SetAsFloat(19);
    QString tax = other.FieldByName(QStringLiteral("STEUER"))->DisplayText();
    FormatArticleFieldText(false, &other, other.FieldByName(QStringLiteral("STEUER")), false, tax);
    EXPECT_EQ(tax, QStringLiteral("19 %"));
    // Missing fields and an unknown group give the fallbacks, nothing raises.
    QString text;
    // This table has neither price nor group columns, so the null field falls back to a price of
    // zero.
    GetFinderCellText(false, nullptr, &other, false, true, false, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("0,00 €"));
    Edit("GRUP", 77);
    // The expected text comes from the group list itself, so the test does not fix the wording for
    // an unknown number.
    EXPECT_EQ(Finder(F("GRUP")), groups_.GroupNameByID(77));
}

// Article prices with more than 15 digits show every cent in the search grid and its prints.
TEST_F(ArticleDrawing, LargePricesKeepEveryCent)
{
    // Sixteen significant digits are needed here. Doubles of this size lie about 0.002 apart, so
    // the cents survive storage, but formatting to 15 digits would round ,78 to ,8.
    Edit("VKEU", 12199999999998.78);
    EXPECT_EQ(Finder(F("VKEU"), false, true, true), QString::fromUtf8("12.199.999.999.998,78 €"));
    EXPECT_EQ(FieldText(F("VKEU")), QString::fromUtf8("12.199.999.999.998,78 €"));
    // At 15 digits this value and VKEU would read the same, so the comparison must not work on
    // such rounded texts.
    Edit("MiddEK", 12199999999998.8);
    EXPECT_EQ(ComparePriceFields(F("VKEU"), QStringLiteral("VKEU"), QStringLiteral("MiddEK"), 1), 0);   // they differ by 2 cents
}

TEST_F(ArticleDrawing, PriceMarkBits)
{
    // A difference of 0.001 still counts as equal, and the name matches in any letter case. The
    // next check names EKEU while the field is VKEU, so no bit comes back.
    Edit("MiddEK", 100.001);
    EXPECT_EQ(ComparePriceFields(F("VKEU"), QStringLiteral("vkeu"), QStringLiteral("MiddEK"), 3), 1);
    EXPECT_EQ(ComparePriceFields(F("VKEU"), QStringLiteral("EKEU"), QStringLiteral("MiddEK"), 3), 0);
    EXPECT_EQ(ComparePriceFields(F("VKEU"), QStringLiteral("VKEU"), QStringLiteral("MiddEK"), 0), 0);
    // With 0 and 0.004 the result carries just the bits asked for, 3 or 2. With 5 in place of 0
    // nothing is set.
    EXPECT_EQ(ComparePriceValues(F("VKEU"), QStringLiteral("VKEU"), 3, 0, 0.004), 3);
    EXPECT_EQ(ComparePriceValues(F("VKEU"), QStringLiteral("VKEU"), 2, 0, 0.004), 2);
    EXPECT_EQ(ComparePriceValues(F("VKEU"), QStringLiteral("VKEU"), 1, 5, 0.004), 0);
}

TEST_F(ArticleDrawing, MatrixInfoTexts)
{
    EXPECT_EQ(Matrix(QStringLiteral("x {Infobegin abc Infoend} y")), QStringLiteral("abc"));
    EXPECT_EQ(Matrix(QStringLiteral("1=2 Infoend}")), QStringLiteral("Vorhanden"));
    EXPECT_EQ(Matrix(QStringLiteral("Infoend} {Infobegin")), QStringLiteral("Vorhanden"));   // out of order
    EXPECT_EQ(Matrix(QString()), QStringLiteral("Leer"));
    // In a cell, a line break tag and runs of spaces each shrink to one space. In a hint the tag
    // becomes a real line break.
    EXPECT_EQ(Matrix(QStringLiteral("{Infobegina<br>b   cInfoend}")), QStringLiteral("a b c"));
    EXPECT_EQ(Matrix(QStringLiteral("{Infobegina<br>bInfoend}"), true), QStringLiteral("a\nb"));
    // The word "beginnt" inside the text must not make it count as a script.
    EXPECT_EQ(Matrix(QStringLiteral("{InfobeginLieferung beginnt morgenInfoend}")),
              QStringLiteral("Lieferung beginnt morgen"));
    // A long text is cut to 400 characters and gets two dots.
    EXPECT_EQ(Matrix(QStringLiteral("{Infobegin") + QString(500, QLatin1Char('x')) + QStringLiteral("Infoend}")),
              QString(400, QLatin1Char('x')) + QStringLiteral(".."));

    // The script sees the row's price as OrgPrice: 100 × 0.9 = 90,00.
    const QString script = QStringLiteral(
        "{Infobegin begin Result := 'Ab 10 Stk: ' + FormatFloat('0.00', OrgPrice * 0.9); end. Infoend}");
    const qint64 before = MatrixScriptRuns();
    EXPECT_EQ(Matrix(script), QStringLiteral("Ab 10 Stk: 90,00"));
    EXPECT_EQ(Matrix(script), QStringLiteral("Ab 10 Stk: 90,00"));
    // Two identical requests add just one run, so the second answer was reused.
    EXPECT_EQ(MatrixScriptRuns(), before + 1);
    // A script that sets no Result gives an empty text. The endless loop in the next check gives
    // its own source text instead.
    EXPECT_EQ(Matrix(QStringLiteral("{Infobegin begin end. Infoend}")), QString());
    EXPECT_EQ(Matrix(QStringLiteral("{Infobegin begin while True do ; end. Infoend}")),
              QStringLiteral("begin while True do ; end."));
    // A megabyte of markers: an answer, no hang.
    QString big;
    // 50000 pieces of 19 characters make 950000. The leading end marker has no start before it;
    // the first start marker is directly followed by an end marker, so the text between them is
    // empty.
    for (int i = 0; i < 50000; ++i)
        big += QStringLiteral("Infoend}x{Infobegin");
    EXPECT_EQ(Matrix(big), QString());   // the first pair holds nothing
    EXPECT_EQ(Matrix(big + QStringLiteral("{Infobegin")), QString());
}

TEST_F(ArticleDrawing, MarginBarIntoAnImage)
{
    // The markup is the only value that varies besides the two flags, so differences between the
    // images come from these.
    auto bar = [](double markup, bool hidden, bool zero = false) {
        return IntoImage(120, Qt::white, [&](TGridCanvas& canvas) {
            DrawMarginBar(canvas, QRect(0, 0, 120, 18), zero, hidden, tcolor::clWhite, markup, 10, false);
        });
    };
    auto count = [](const QImage& img, TColor c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += SameColour(img.pixelColor(x, y), c);
        return n;
    };
    const QImage up = bar(150, false);
    EXPECT_TRUE(SameColour(Pixel(up, 3, 9), tcolor::clLime));
    EXPECT_TRUE(SameColour(Pixel(up, 116, 9), tcolor::clLime));
    EXPECT_TRUE(SameColour(Pixel(up, 1, 9), 0x808080));       // the frame
    // At 50 percent the left end is lime while the right end keeps the unfilled colour. At 150
    // percent both ends were lime.
    const QImage half = bar(50, false);
    EXPECT_TRUE(SameColour(Pixel(half, 4, 9), tcolor::clLime));
    EXPECT_TRUE(SameColour(Pixel(half, 116, 9), 0xE0E9EF));
    // A negative markup paints both ends red, even at only -20 percent.
    const QImage down = bar(-20, false);
    EXPECT_TRUE(SameColour(Pixel(down, 3, 9), tcolor::clRed));
    EXPECT_TRUE(SameColour(Pixel(down, 116, 9), tcolor::clRed));
    EXPECT_GT(count(down, tcolor::clWhite), 40);                // white text on red
    // A hidden bar is grey, so its colour does not give the margin away.
    const QImage hidden = bar(150, true);
    EXPECT_EQ(count(hidden, tcolor::clLime), 0);
    EXPECT_TRUE(SameColour(Pixel(hidden, 3, 9), 0x808080));
    EXPECT_EQ(count(bar(150, false, true), tcolor::clLime), 0);

    // The match cell takes the brush colour and hides with the purchase prices.
    const QImage img = IntoImage(120, Qt::black, [&](TGridCanvas& canvas) {
        // For a field other than the match column the function returns false, leaving the cell to
        // the caller. MATCH2 then fills up to the right end, as its markup is 150 percent.
        EXPECT_FALSE(DrawMatchMarginCell(canvas, F("VKEU"), QRect(0, 0, 120, 18)));
        EXPECT_TRUE(DrawMatchMarginCell(canvas, F("MATCH2"), QRect(0, 0, 120, 18)));
    });
    EXPECT_TRUE(SameColour(Pixel(img, 116, 9), tcolor::clLime));
}

TEST_F(ArticleDrawing, StockCellsAndPriceMarksIntoImages)
{
    // The image starts black and the brush is white, so a white pixel proves that the cell was
    // filled. The text is an output that later calls overwrite.
    auto stockCell = [&](QString& text) {
        return IntoImage(120, Qt::black, [&](TGridCanvas& canvas) {
            bool handled = false;
            DrawStockCell(canvas, F("BST"), QRect(0, 0, 120, 18), true, gdFocused, handled, text);
            EXPECT_TRUE(handled);
            EXPECT_EQ(canvas.FontColor, tcolor::clRed);
        });
    };
    Edit("BST", 5);
    Edit("FLAGA", 10);
    QString text;
    QImage img = stockCell(text);
    EXPECT_EQ(text, QStringLiteral("5,00"));
    // The first picture starts at (2, 1) and is 16 wide. The second starts 17 further right, one
    // pixel apart, and adding 8 reaches the centre of each.
    EXPECT_EQ(Pixel(img, 2 + 8, 1 + 8), PictureColour(4));
    EXPECT_EQ(Pixel(img, 2 + 17 + 8, 1 + 8), PictureColour(3));
    // If both pictures had the same colour, the two checks above could not tell them apart.
    EXPECT_NE(PictureColour(4), PictureColour(3));
    Edit("BST", 0);
    img = stockCell(text);
    EXPECT_EQ(Pixel(img, 2 + 8, 1 + 8), PictureColour(10));
    // No picture appears once LAART is off. Sampling every 7 pixels cannot step over a 16-pixel
    // picture.
    Edit("LAART", false);
    img = stockCell(text);
    for (int x = 0; x < 120; x += 7)
        EXPECT_TRUE(SameColour(Pixel(img, x, 9), tcolor::clWhite)) << x;

    QRect rect(0, 0, 60, 18);
    const QImage marks = IntoImage(60, Qt::white, [&](TGridCanvas& canvas) {
        // The rectangle is passed by reference. No marks means false and an untouched rectangle;
        // mask 3 draws two marks and moves the origin to (2, 1) with the size kept.
        EXPECT_FALSE(DrawPriceMarks(canvas, 0, rect, 0));
        EXPECT_EQ(rect, QRect(0, 0, 60, 18));
        EXPECT_TRUE(DrawPriceMarks(canvas, gdSelected, rect, 3));
        EXPECT_EQ(canvas.FontColor, tcolor::clHighlightText);
    });
    EXPECT_EQ(rect, QRect(2, 1, 60, 18));
    EXPECT_EQ(Pixel(marks, 2 + 8, 1 + 8), PictureColour(0));
    EXPECT_EQ(Pixel(marks, 2 + 17 + 8, 1 + 8), PictureColour(7));

    // The pictures: five of their own colours, the rest empty.
    const TImageList& list = *PartsDataDrawing().ImageList;
    EXPECT_EQ(list.Width(), 16);
    for (int i : {1, 2, 5, 6, 8, 9})
        EXPECT_EQ(list.Image(i).pixelColor(8, 8).alpha(), 0) << i;
    TMenuItem item(nullptr);
    // Mark value 1 takes the same picture as the first mark drawn in the cell.
    SetPriceMarkMenuImage(&item, 1);
    EXPECT_EQ(item.Bitmap().pixelColor(8, 8), PictureColour(0));
}

TEST_F(ArticleDrawing, RowColours)
{
    TGridCanvas canvas;
    // 0.0004 is too small to count as stock, so the row gets the zero-stock font colour.
    Edit("BST", 0.0004);
    SetArticleRowColors(table_.get(), canvas, F("VKEU"));
    EXPECT_EQ(canvas.FontColor, PartsDataDrawingSetup().ZeroStockColor);
    EXPECT_EQ(canvas.BrushColor, PartsDataDrawingSetup().StockKeptColor);
    EXPECT_TRUE(canvas.Font.bold());
    // A second canvas keeps bold type and colours of the first call from carrying over into the
    // plain case.
    TGridCanvas plain;
    Edit("BST", 3);
    Edit("LAART", false);
    SetArticleRowColors(table_.get(), plain, F("BZK"));
    EXPECT_EQ(plain.FontColor, tcolor::clWindowText);
    EXPECT_EQ(plain.BrushColor, tcolor::clWindow);
    EXPECT_FALSE(plain.Font.bold());
    TExColumn column;
    column.Index = 3;
    column.Field = F("BZK");
    column.Text = QStringLiteral("x");
    column.Clear();
    EXPECT_EQ(column.Index, -1);
    EXPECT_EQ(column.Field, nullptr);
    EXPECT_TRUE(column.Text.isEmpty());
}
