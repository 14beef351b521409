// Tests of booking items from grid lines: sets, skipped lines, units, calculation lines.
#include "linegrid.h"
#include "partlines/bookitems.h"
#include "foundation/currency.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlisttext.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Turns grid lines and calculation lines into booking items and checks quantities, prices,
// captions and units. The fixture builds a four-line grid with part list columns, and SetText
// supplies a small set to store inside one line. Calculation lines come from FakeProvider, which
// records the indexes asked for and how often it was closed. The last test converts a single item
// to its stock unit without any grid.
class BookItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        RegisterPartListClasses();
        QStringList fields = PartListFields();
        fields << "Rabatt" << "benutzer" << "Bezeichnung2";
        grid = MakeLineGrid(fields, 4);
    }
    // One set is worth 1 × 30 + 2 × 10 = 50, the base for spreading the line price over its parts.
    static QString SetText()
    {
        TLine a, b;
        a[plfStueck] = "1";
        a[plfBezeichnung1] = "Schaufel";
        a[plfEinzelbetrag] = "30";
        b[plfStueck] = "2";
        b[plfBezeichnung1] = "Rechen";
        b[plfEinzelbetrag] = "10";
        return WritePartListText(0, {a, b});
    }
    std::unique_ptr<TDataGridModel> grid;
};

// Three calculation lines; the first is never asked for.
class FakeProvider : public TCalcLineProvider {
public:
    int Count() const override { return 3; }
    bool HasLines() const override { return true; }
    const TBookItem* Item(int index) override
    {
        if (index == 2 && throwOnSecond)
            throw std::runtime_error("Modul fehlt");
        asked << index;
        items[index].Caption = QString("Kalkulation %1 mit einer Beschreibung über vierzig Zeichen").arg(index);
        return &items[index];
    }
    void Close() override { ++closed; }
    // Item hands out pointers into this array, so they are valid only while the provider lives.
    TBookItem items[3];
    QList<int> asked;
    int closed = 0;
    bool throwOnSecond = false;
};

} // namespace

TEST_F(BookItems, GridLinesSetsAndSkippedLines)
{
    SetLine(*grid, 1, {{"Stueck", "2"}, {"Einzelbetrag", "100"}, {"Rabatt", "10"}, {"Bezeichnung1", "Gartenset"},
                       {"intern", SetText()}, {"Steuer", "19"}});
    SetLine(*grid, 2, {{"code", "t"}, {"Bezeichnung1", "Zwischensumme"}});
    SetLine(*grid, 3, {{"code", "d"}, {"Bezeichnung1", "Detail"}});
    SetLine(*grid, 4, {{"Stueck", "1"}, {"Einzelbetrag", "5"}, {"Artikelnummer", "A-4"}, {"ID_Artikel", "x"},
                       {"benutzer", "VPE=6\r\nSTOCKOP=12"}, {"Seriennummer", " ab1 "}});
    TBookItems items(grid.get());
    items.LoadFromGrid(nullptr, true);
    const auto& list = items.Items();
    ASSERT_EQ(list.size(), 4);
    // The heading shows the total before discount, 2 × 100.
    EXPECT_TRUE(list[0].Caption.endsWith("[SET=200,00]"));
    EXPECT_EQ(list[1].Quantity, 2);
    // After 10 percent discount a set costs 90, so part prices scale by 90 / 50 = 1.8: 30 becomes
    // 54 and 10 becomes 18. Then 2 × 54 + 4 × 18 = 180, the discounted line total.
    EXPECT_NEAR(double(list[1].UnitPrice), 54, 1e-9);
    EXPECT_EQ(list[2].Quantity, 4);
    EXPECT_NEAR(double(list[2].UnitPrice), 18, 1e-9);
    EXPECT_EQ(list[3].Caption, "A-4");   // the first non-empty of the name fields
    EXPECT_EQ(list[3].Row, 4);
    EXPECT_EQ(list[3].ArticleId, -1);
    EXPECT_EQ(list[3].SerialKey, "AB1");
    EXPECT_EQ(list[3].PackingUnit, 6);
    EXPECT_EQ(list[3].StockUnitQuantity, 12);
    EXPECT_EQ(list[3].Unit, "");
    EXPECT_TRUE(items.Expand());
}

TEST_F(BookItems, HiddenUnitAndNoCaption)
{
    SetLine(*grid, 1, {{"Stueck", "1"}, {"Einheit", "Stk"}});
    grid->SetRowCount(2);
    // A hidden unit column gives "-" although the cell holds "Stk". A visible but empty one gives
    // an empty unit.
    grid->SetColWidth(grid->IndexOfFieldName(u"Einheit"), -1);
    const auto item = TBookItems::ReadBookItem(*grid, 1);
    EXPECT_EQ(item->Unit, "-");
    EXPECT_EQ(item->Caption, "Keine Angabe");
}

TEST_F(BookItems, CalculationLinesFromIndexOneAndTheProviderIsClosed)
{
    FakeProvider provider;
    TBookItems items(nullptr);
    items.LoadFromGrid(&provider, false);
    EXPECT_EQ(provider.asked, QList<int>({1, 2}));
    EXPECT_EQ(provider.closed, 1);
    ASSERT_EQ(items.Items().size(), 2);
    for (const TBookItem& item : items.Items()) {
        EXPECT_EQ(item.IsCalcItem, 1);
        EXPECT_TRUE(item.Caption.endsWith("[KALK]"));
        // The caption is cut to 40 characters before the six of "[KALK]" are added.
        EXPECT_EQ(item.Caption.size(), 40 + 6);
    }

    FakeProvider failing;
    failing.throwOnSecond = true;
    TBookItems more(nullptr);
    EXPECT_THROW(more.LoadFromGrid(&failing, false), std::runtime_error);
    // The provider must be closed even when reading fails midway.
    EXPECT_EQ(failing.closed, 1);
}

TEST(BookItemStockUnit, ConvertsOnce)
{
    TBookItem item;
    item.Quantity = 6;
    item.UnitPrice = 2;
    // This is the quantity in stock units for the whole item, not a factor: 6 becomes 12, not 72.
    // The price halves, so the total stays 6 × 2 = 12 × 1. A repeated call must change nothing.
    item.StockUnitQuantity = 12;
    EXPECT_TRUE(ConvertBookItemToStockUnit(item));
    EXPECT_EQ(item.Quantity, 12);
    EXPECT_NEAR(double(item.UnitPrice), 1, 1e-12);
    EXPECT_FALSE(ConvertBookItemToStockUnit(item));
    EXPECT_EQ(item.Quantity, 12);
    TBookItem none;
    none.Quantity = 3;
    EXPECT_FALSE(ConvertBookItemToStockUnit(none));
}
