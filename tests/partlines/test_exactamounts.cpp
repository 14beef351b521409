// Tests that saved, renewed and converted part-list amounts keep every cent.
#include "partlistfolder.h"
#include "linegrid.h"
#include "foundation/currency.h"
#include "partlines/linetotals.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "platform/formatsettings.h"

namespace {

class ExactAmounts : public PartListFolder {
protected:
    void SetUp() override
    {
        PartListFolder::SetUp();
        ResetCurrencySettings();
        RegisterPartListClasses();
    }
    void TearDown() override
    {
        ReleasePartListAccess();
        ResetCurrencySettings();
        PartListFolder::TearDown();
    }
    void Store(int id, const TLineList& lines)
    {
        ASSERT_EQ(TPutPartList().SavePartListText(articles.get(), id, WritePartListText(0, lines)), "");
    }
    TPartListContent Stored(int id)
    {
        TPartListResult r;
        TPutPartList().GetPartList(articles.get(), id, r, false);
        return ReadPartListText(r.Text);
    }
    qint64 VkeuCents(int id)
    {
        db::SqlTable t(&conn, "ArtikelMain", "ID");
        t.Open();
        return t.FindKey({id}) ? TCurrency::FromDouble(t.FieldByName("VKEU")->AsFloat()).Units() / 100 : -1;
    }
};

} // namespace

// The list a user saves: the typed quantity and price as typed, the line amount with every
// cent, in net and in gross display; the set article's price is the exact total where the price
// column keeps it, else neither list nor price is stored and the message says why.
TEST_F(ExactAmounts, SavedListAndPriceKeepEveryCent)
{
    struct Case { bool net; const char* qty; const char* price; const char* storedPrice; const char* amount; qint64 vkeu; };
    const Case cases[] = {
        {true, "9999999999999", "1,22", "1,22", "12199999999998,78", 1219999999999878},
        {true, "999999999999", "1,22", "1,22", "1219999999998,78", 121999999999878},
        {true, "1", "123456789012345,67", "123456789012345,67", "123456789012345,67", 12345678901234567},
        {true, "0,5", "3,33", "3,33", "1,67", 167},
        {false, "1", "11,9", "10", "11,90", 1000},
        {false, "9999999999999", "1,19", "1", "11899999999998,81", 999999999999900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const int set = AddArticle("Set", 1);
        auto grid = MakeLineGrid(PartListFields(), 1);
        TVisualDataTableClass converter(grid.get());
        converter.SetText(QString(), false, c.net, 19, TExactAmount());
        SetLine(*grid, 1, {{"code", "*"}, {"Bezeichnung1", "Teil"}, {"Stueck", c.qty}, {"Einzelbetrag", c.price}, {"Steuer", "19"}});
        CalcLineAmount(*grid, QStringLiteral("Stueck"), 1, 1);
        EXPECT_EQ(grid->FieldCell(QStringLiteral("SummeBetrag"), 1), QString::fromLatin1(c.amount));
        const QString text = converter.SaveToText();
        const TPartListContent content = ReadPartListText(text);
        ASSERT_EQ(content.lines.size(), 1);
        EXPECT_EQ(content.lines[0][plfStueck], QString::fromLatin1(c.qty));
        EXPECT_EQ(content.lines[0][plfEinzelbetrag], QString::fromLatin1(c.storedPrice));
        EXPECT_EQ(content.lines[0][plfSummeBetrag], QString::fromLatin1(c.amount));

        if (!c.net)
            continue;
        // the article editor's save: the list and its total as the article's price
        const QString said = SaveArticlePartList(articles.get(), set, *grid, 0, nullptr, nullptr);
        if (!KeptInFloatColumn(TExactAmount::Parse(QString::fromLatin1(c.amount)))) {
            EXPECT_TRUE(said.contains("höchstens 15 Stellen")) << said.toStdString();
            EXPECT_EQ(VkeuCents(set), 100);
            EXPECT_TRUE(Stored(set).lines.isEmpty());
            continue;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(VkeuCents(set), c.vkeu);
        EXPECT_EQ(Stored(set).lines[0][plfEinzelbetrag], QString::fromLatin1(c.storedPrice));
        EXPECT_EQ(Stored(set).lines[0][plfSummeBetrag], QString::fromLatin1(c.amount));
    }
}

// Refreshed from the article table, renewed: every line takes its article's price with every
// cent, and the set's price (a total of the 15 digits the price column keeps) and the summary
// follow exactly.
TEST_F(ExactAmounts, RenewalAndRefreshKeepEveryCent)
{
    const int part = AddArticle("Teil", 406666666666.26);
    const int other = AddArticle("Klein", 0.1 + 0.2);
    const int set = AddArticle("Set", 1, 0, 0, "S-1");
    Store(set, {Line("3", "Teil", "1", QString::number(part)), Line("1", "Klein", "5", QString::number(other))});

    TPartListResult fresh;
    TPutPartList().GetPartList(articles.get(), set, fresh, true);
    const TPartListContent refreshed = ReadPartListText(fresh.Text);
    ASSERT_EQ(refreshed.lines.size(), 2);
    EXPECT_EQ(refreshed.lines[0][plfEinzelbetrag], "406666666666,26");
    EXPECT_EQ(refreshed.lines[1][plfEinzelbetrag], "0,3");
    EXPECT_EQ(fresh.Total.ToText(), "1219999999999,08");

    const TRenewResult r = RenewPartListPrices(articles.get(), false, {});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Stored(set).lines[0][plfEinzelbetrag], "406666666666,26");
    EXPECT_EQ(VkeuCents(set), 121999999999908);
    EXPECT_EQ(r.changeSum.ToText(), "1219999999998,08");
    EXPECT_TRUE(RenewSummaryText(r).contains("1.219.999.999.998,08")) << RenewSummaryText(r).toStdString();
    EXPECT_TRUE(r.protocol.contains("Preis: 406666666666,26")) << r.protocol.toStdString();
}

// A unit price converted between stored (net, main currency) and shown (gross or second
// currency) text: exact where the result has at most four decimals, the float text otherwise.
TEST_F(ExactAmounts, PriceTextConversions)
{
    KVCurrencySetup().AlterCurrency.Factor = 2;
    struct Case { bool toDisplay; bool second; bool net; const char* text; const char* expected; };
    const Case cases[] = {
        {true, false, false, "10256410256410,26", "12205128205128,2094"},
        {false, false, false, "12205128205128,2094", "10256410256410,26"},
        {true, true, true, "6099999999999,39", "12199999999998,78"},
        {false, true, true, "12199999999998,78", "6099999999999,39"},
        {false, false, true, "123456789012345,67", "123456789012345,67"},
        {false, false, false, "10", "8,40336134453782"},   // 10 / 1,19: the 15 digits it always had
        {true, false, true, "", "0"},
        {true, false, true, "abc", "0"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QString out = c.toDisplay ? StoredToDisplayPriceText(text, c.second, c.net, 19)
                                        : DisplayToStoredPriceText(text, c.second, c.net, 19);
        EXPECT_EQ(out, QString::fromLatin1(c.expected)) << c.text;
    }
}
