// Tests of the sales price matrix: parsing, applying, junk texts, and its settings.
#include <gtest/gtest.h>

#include <QListWidget>
#include <cmath>

#include "foundation/settings.h"
#include "foundation/pricegroups.h"
#include "partlines/pricematrix.h"
#include "support/settingsdb.h"

namespace {

// The matrix settings of a group are kept as "key=value" lines among its notes, and these are
// three of the keys.
const QString kUse = QStringLiteral("TFupartspriceupdaterClass.UseVKPriceMatrix");
const QString kMatrix = QStringLiteral("TFupartspriceupdaterClass.VKPriceMatrix");
const QString kProz = QStringLiteral("TFupartspriceupdaterClass.ProzVK");

// Settings with two price groups; the second carries the given note lines.
class MatrixSettings : public ::testing::Test {
protected:
    // One entry in each list stands for one group. The first group gets empty notes, so it has no
    // matrix settings at all.
    void SetUp() override
    {
        db.Row(650, QString(), {"Schrauben", "Elektro"});
        db.Row(651, QString(), {"*2", "*1,8"});
        db.Row(663, QString(), {QString(), notes.join('\t')});
        GetTorvelSettings().LoadFromTable(*db.table);
    }
    // The settings object is global and would otherwise still point to the table after the
    // fixture's database is gone.
    void TearDown() override { GetTorvelSettings().SettingsTable = nullptr; }
    // Reads the stored memo directly, past the settings object, so tests see what was really
    // written. FindKey searches the current index, which is why Ident is selected first.
    QString notesRow()
    {
        db.table->SetIndexName("Ident");
        EXPECT_TRUE(db.table->FindKey({663}));
        return db.table->FieldByName("MemoItem")->AsString();
    }

    // "abc" is no number and "Fremd" is no key of the matrix; they test the fallback to 0 and the
    // keeping of foreign lines.
    QStringList notes = {kUse + "=1", kMatrix + "=0,10,2,10,100,EK*2+5", kProz + "=abc", "Fremd=bleibt"};
    SettingsDb db;
};

} // namespace

TEST(PriceMatrix, ParseFindApplyAndFormat)
{
    TCustomPriceMatrixer m;
    // The items are read in threes: lower bound, upper bound, calculation text.
    ParsePriceMatrix(m, "0,10,2,10,100,EK*2+5,7");
    ASSERT_EQ(m.Rows.size(), 2u);   // the seventh item is no row
    EXPECT_EQ(m.Rows[1].From, 10);
    EXPECT_EQ(m.Rows[1].Text, "EK*2+5");

    struct Case { double ek; bool found; double vk; };
    // Both bounds belong to a row and the first match wins: 10 fits both rows and gives 10 * 2 =
    // 20, not 25. A price of 0 finds nothing although the first row starts there.
    for (const Case c : {Case{10, true, 20}, Case{50, true, 105}, Case{0, false, 0}, Case{100, true, 205},
                         Case{100.5, false, 0}, Case{-1, false, 0}}) {
        QString text;
        EXPECT_EQ(FindPriceMatrixRow(m, text, c.ek), c.found) << c.ek;
        if (c.found)
            EXPECT_DOUBLE_EQ(TCustomPriceMatrixer::ApplyPriceMatrix(text, c.ek), c.vk) << c.ek;
    }

    // A text starting with an operator is applied to the purchase price, so "+5" turns 10 into 15.
    // An overflowing number gives 0, and broken formulas must still give a finite result.
    EXPECT_DOUBLE_EQ(TCustomPriceMatrixer::ApplyPriceMatrix("+5", 10), 15);
    EXPECT_DOUBLE_EQ(TCustomPriceMatrixer::ApplyPriceMatrix("ek*1,5", 10), 15);
    EXPECT_DOUBLE_EQ(TCustomPriceMatrixer::ApplyPriceMatrix("*1,8", 200), 360);
    EXPECT_DOUBLE_EQ(TCustomPriceMatrixer::ApplyPriceMatrix("1e400", 10), 0);
    EXPECT_TRUE(std::isfinite(TCustomPriceMatrixer::ApplyPriceMatrix("((((", 10)));

    // A plain number is 1, a "+" text 3, zero or empty text 0, and other text 2, including a
    // multiplication like "*1,8".
    const std::pair<const char*, int> classes[] = {{"2", 1}, {"+5", 3}, {"0", 0}, {"abc", 2}, {"", 0}, {"*1,8", 2}};
    for (const auto& [text, kind] : classes)
        EXPECT_EQ(TCustomPriceMatrixer::ClassifyPriceMatrixText(text), kind) << text;

    // The third row has the text "0" and is left out of the display. A plain number is shown as a
    // multiplication, a formula as it stands.
    ParsePriceMatrix(m, "0,10,2,10,100,EK*2+5,100,200,0");
    QString shown;
    FormatPriceMatrix(m, shown);
    EXPECT_EQ(shown, "[0 bis 10]  VK=EK * 2\r\n[10 bis 100]  EK*2+5");
}

TEST(PriceMatrix, LargeAndJunkTexts)
{
    QStringList items;
    for (int i = 0; i < 100000; ++i)
        items << QString::number(i);
    TCustomPriceMatrixer m;
    ParsePriceMatrix(m, items.join(','));
    // 100000 items make 33333 full rows; the one left over is dropped.
    EXPECT_EQ(m.Rows.size(), 33333u);
    // The quotes hold "a,b" together as one item. That makes five items, so one row and a rest of
    // two. The overflowing bounds do not become infinite, so a price of 5 finds no row.
    ParsePriceMatrix(m, "1e400,1e401,2,\"a,b\",x");
    ASSERT_EQ(m.Rows.size(), 1u);
    EXPECT_EQ(m.Rows[0].From, 0);
    QString text;
    EXPECT_FALSE(FindPriceMatrixRow(m, text, 5));
}

TEST_F(MatrixSettings, ReadOnlyKeepsTheRowAndTheListShowsTheGroups)
{
    const QString before = notesRow();
    QListWidget list;
    {
        // No table is passed here, so the change to ProzVK below is gone when the object is
        // destroyed and the stored notes stay the same.
        TPriceMatrixSetup setup(&list);
        ASSERT_EQ(setup.Groups.size(), 2u);
        EXPECT_FALSE(setup.Groups[0].UseVKPriceMatrix);
        EXPECT_TRUE(setup.Groups[1].UseVKPriceMatrix);
        EXPECT_EQ(setup.Groups[1].VKPriceMatrix, "0,10,2,10,100,EK*2+5");
        EXPECT_EQ(setup.Groups[1].ProzVK, 0);
        setup.Groups[1].ProzVK = 5;
    }
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text(), "Elektro [*1,8]");
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(notesRow(), before);
}

TEST_F(MatrixSettings, WithATableEveryKeyIsWrittenBack)
{
    {
        // With a table, the notes are written when this object goes out of scope, so the inner
        // block must end before they are read.
        TPriceMatrixSetup setup(nullptr, db.table.get());
        setup.Groups[0].NewEKs = true;
    }
    const QStringList groups = TextToLines(notesRow());
    ASSERT_EQ(groups.size(), 2);
    const QStringList second = groups[1].split('\t');
    // The unreadable "abc" was loaded as 0 and is written back as that number.
    EXPECT_TRUE(second.contains(kProz + "=0"));
    EXPECT_TRUE(second.contains(kUse + "=1"));
    EXPECT_TRUE(second.contains(kMatrix + "=0,10,2,10,100,EK*2+5"));
    EXPECT_TRUE(second.contains("Fremd=bleibt"));
    // This group had no notes before; its keys are created by the write.
    EXPECT_TRUE(groups[0].split('\t').contains("TFupartspriceupdaterClass.NewEKs=1"));
    EXPECT_EQ(second.size(), 13);   // twelve keys (an empty text is not stored) and the foreign line
}
