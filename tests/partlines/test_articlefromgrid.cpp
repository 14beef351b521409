// Tests of filling an article from a line of the line grid.
#include "linegrid.h"
#include "partlines/article.h"
#include "partlines/articlefromgrid.h"
#include "foundation/pricegroups.h"

#include <gtest/gtest.h>

// Fills an article from a grid line and checks that its fields match the cells and that old
// contents are gone. The article is given stray values first, then the same object is filled from
// a full line, from a grid lacking columns and from a row outside the grid.
TEST(ArticleFromGrid, FillsFromTheLine)
{
    auto grid = MakeLineGrid(PartListFields() + QStringList{"BestellNummer"}, 2);
    SetLine(*grid, 1, {{"Bezeichnung1", "Schraube M4"}, {"Einzelbetrag", "12,5"}, {"Steuer", "19"},
                       {"Artikelnummer", "A-17"}, {"Einheit", "Stk"}, {"BestellNummer", "B-9"}});
    // Column -2 holds the line's long text. Its line breaks split it into separate Memo entries.
    grid->SetCells(-2, 1, QStringLiteral("verzinkt\r\nDIN 912"));

    TPartClass article;
    article.EAN = QStringLiteral("4000");
    article.WEIGHT = 3;
    article.FLAGA = 5;
    article.BZL = QStringLiteral("alt");
    article.PackUnit.Count = 10;
    PartFromGridRow(article, *grid, false, 1, 77, true);
    EXPECT_EQ(article.BZK, QStringLiteral("Schraube M4"));
    EXPECT_TRUE(article.BZL.isEmpty());
    EXPECT_EQ(article.LineRef, 77);
    EXPECT_DOUBLE_EQ(article.EKEU, 12.5);
    // The sale price is derived: the article's own CalcFactor is applied to the 12.5 taken from
    // the grid.
    EXPECT_DOUBLE_EQ(article.VKEU, ApplyFactor(article.CalcFactor, 12.5));
    EXPECT_DOUBLE_EQ(article.MWST, 19);
    EXPECT_EQ(article.Memo, (QStringList{"verzinkt", "DIN 912"}));
    EXPECT_EQ(article.ARTN, QStringLiteral("A-17"));
    EXPECT_EQ(article.EINH, QStringLiteral("Stk"));
    EXPECT_EQ(article.BSTN, QStringLiteral("B-9"));
    EXPECT_EQ(article.GRUP, 0);
    EXPECT_TRUE(article.LAART);
    EXPECT_FALSE(article.NotFromGrid);
    EXPECT_TRUE(article.EAN.isEmpty());
    EXPECT_EQ(article.WEIGHT, 0);
    EXPECT_EQ(article.FLAGA, 0);
    EXPECT_EQ(article.PackUnit, TPartVPE());

    // A grid without the order-number column and a row outside give empty fields.
    auto bare = MakeLineGrid({"Bezeichnung1", "Einzelbetrag"}, 1);
    // BSTN still held "B-9" from the first fill, so an empty result proves that a missing column
    // clears the field.
    PartFromGridRow(article, *bare, false, 1, 0, true);
    EXPECT_TRUE(article.BSTN.isEmpty());
    PartFromGridRow(article, *bare, false, 9, 0, true);
    EXPECT_TRUE(article.BZK.isEmpty());
    EXPECT_EQ(article.EKEU, 0);
}
