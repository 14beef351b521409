// Tests of the grid readers: price spread over a set, the part-list text, a set line's items.
#include "linegrid.h"
#include "foundation/classregistry.h"
#include "foundation/currency.h"
#include "partlines/gridreaders.h"
#include "partlines/linetotals.h"

#include <gtest/gtest.h>

namespace {

// Lines are numbered from 1 in the order given, so a text read back shows which line it came from:
// the second pair yields "Teil 2" and "zweite 2". Quantity and price go in as raw text, so a test
// can also pass something that is no number.
QString SetText(std::uint8_t flags, std::initializer_list<std::pair<QString, QString>> qtyPrice)
{
    TLineList lines;
    int n = 0;
    for (const auto& [qty, price] : qtyPrice) {
        TLine line;
        line[plfStueck] = qty;
        line[plfEinzelbetrag] = price;
        line[plfBezeichnung1] = QStringLiteral("Teil %1").arg(++n);
        line[plfSecond] = QStringLiteral("zweite %1").arg(n);
        lines.append(line);
    }
    return WritePartListText(flags, lines);
}

QStringList Field(const TGetDataGridDataPartList& list, int field)
{
    QStringList out;
    for (const TLine& line : list.Lines())
        out << line[field];
    return out;
}

} // namespace

TEST(GridReaders, DistributePrice)
{
    struct Case {
        const char* name;
        QString text;
        double price;
        // What DistributePrice returns: false in the one case where no factor can reach the price;
        // the lines then stay as they were.
        bool answer;
        // Quantities are compared as well because the split may change them: three lines of
        // quantity 0 come back with 1 each.
        QStringList quantities, prices;
    };
    // The factor is the price over the sum of quantity times price. "scaled" has 2 x 10 + 1 x 30 =
    // 50, so 100 doubles the prices to 20 and 60. "values cancel" sums to 20 - 20 = 0, which
    // leaves nothing to scale. In "sum to the cent" 0,375 + 22702,455 is exactly 22702,83, so the
    // prices stay, although the amounts rounded singly would give 22702,84. In "a cent more
    // scales" the total 0,375 does not round to 0,39, so the price becomes 0,39 / 3 = 0,13.
    const Case cases[] = {
        {"scaled", SetText(0, {{"2", "10"}, {"1", "30"}}), 100, true, {"2", "1"}, {"20", "60"}},
        {"no quantities", SetText(0, {{"0", "0"}, {"0", "0"}, {"0", "0"}}), 90, true, {"1", "1", "1"}, {"30", "30", "30"}},
        {"zero price", SetText(0, {{"2", "10"}, {"1", "30"}}), 0, true, {"2", "1"}, {"", ""}},
        {"values cancel", SetText(0, {{"2", "10"}, {"-2", "10"}}), 50, false, {"2", "-2"}, {"10", "10"}},
        // 33,33 three times is a cent short of the price: one line takes it
        {"thirds", SetText(0, {{"1", "1"}, {"1", "1"}, {"1", "1"}}), 100, true, {"1", "1", "1"},
         {"33,34", "33,3333333333333", "33,3333333333333"}},
        {"equal already", SetText(0, {{"2", "25"}}), 50, true, {"2"}, {"25"}},
        {"quantity 0 keeps its price", SetText(0, {{"0", "7"}, {"1", "10"}}), 20, true, {"0", "1"}, {"7", "20"}},
        // a price the lines' own total was stored as keeps what was typed
        {"sum to the cent", SetText(0, {{"3", "0,125"}, {"1234,5", "18,39"}}), 22702.83, true, {"3", "1234,5"},
         {"0,125", "18,39"}},
        {"line amounts to the cent", SetText(0, {{"3", "0,333"}, {"3", "0,333"}}), 2, true, {"3", "3"},
         {"0,333", "0,333"}},
        {"a cent more scales", SetText(0, {{"3", "0,125"}}), 0.39, true, {"3"}, {"0,13"}},
    };
    for (const Case& c : cases) {
        TGetDataGridDataPartList list;
        list.LoadText(c.text);
        EXPECT_EQ(list.DistributePrice(false, TExactAmount::FromDouble(c.price)), c.answer) << c.name;
        EXPECT_EQ(Field(list, plfStueck), c.quantities) << c.name;
        EXPECT_EQ(Field(list, plfEinzelbetrag), c.prices) << c.name;
    }
    // Reread starts again from the stored text.
    TGetDataGridDataPartList list;
    list.LoadText(SetText(0, {{"2", "10"}}));
    list.Lines()[0][plfEinzelbetrag] = QStringLiteral("99");
    list.DistributePrice(true, TExactAmount::FromInt(40));
    EXPECT_EQ(Field(list, plfEinzelbetrag), QStringList{"20"});
}

// The scaled lines' amounts, each rounded to the cent as the grid shows them, add up to the price:
// a cent lost (or gained) by rounding goes to the line whose share lost (gained) most.
TEST(GridReaders, ScaledLineAmountsAddUpToThePrice)
{
    struct Case {
        const char* name;
        QString text;
        const char* price;
        QStringList prices;
    };
    // A third of 10000 is 3333,33 to the cent, three of them make 9999,99, and the first line
    // takes the missing cent. With 20 the rounded 6,67 adds up to 20,01, so the first line drops
    // to 6,66. With 10,01 the factor is 1,001: the amounts 2,002, 4,004 and 4,004 lose 0,002,
    // 0,004 and 0,004, and the earlier of the two largest losses gets 4,01. With quantity 3 the
    // cent falls on the line amount, so the unit price is 33,34 / 3 = 11,1133333333333.
    const Case cases[] = {
        {"a cent short", SetText(0, {{"1", "1"}, {"1", "1"}, {"1", "1"}}), "10000",
         {"3333,34", "3333,33333333333", "3333,33333333333"}},
        {"a cent over", SetText(0, {{"1", "1"}, {"1", "1"}, {"1", "1"}}), "20",
         {"6,66", "6,66666666666667", "6,66666666666667"}},
        // the line whose amount was rounded down most takes the cent
        {"the largest loss", SetText(0, {{"1", "2"}, {"1", "4"}, {"1", "4"}}), "10,01",
         {"2,002", "4,01", "4,004"}},
        {"quantities", SetText(0, {{"3", "1"}, {"3", "1"}, {"3", "1"}}), "100",
         {"11,1133333333333", "11,1111111111111", "11,1111111111111"}},
    };
    for (const Case& c : cases) {
        TGetDataGridDataPartList list;
        list.LoadText(c.text);
        const TExactAmount price = TExactAmount::Parse(QString::fromLatin1(c.price));
        EXPECT_TRUE(list.DistributePrice(false, price)) << c.name;
        EXPECT_EQ(LinesAmountTotal(list.Lines()), price) << c.name << ": " << LinesAmountTotal(list.Lines()).ToText().toStdString();
        EXPECT_EQ(Field(list, plfEinzelbetrag), c.prices) << c.name;
    }
}

TEST(GridReaders, PartListText)
{
    TGetDataGridDataPartList list;
    list.LoadText(SetText(kPrintPartList | kPrintPrices, {{"2", "1,5"}, {"abc", "3"}}));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.Flags(), kPrintPartList | kPrintPrices);
    EXPECT_TRUE(list.Net());
    // "abc" is no number and counts as 0, so the total is 2 x 1,5 = 3. Its text is kept all the
    // same, as the comparison with GetText shows.
    EXPECT_DOUBLE_EQ(list.GetTotal().ToDouble(), 3.0);
    EXPECT_EQ(list.GetField(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("Teil 2"));
    // Field names are matched with their case. A wrong name or a line index past the end gives an
    // empty text instead of an error.
    EXPECT_EQ(list.GetField(QStringLiteral("bezeichnung1"), 1), QString());
    EXPECT_EQ(list.GetField(QStringLiteral("Bezeichnung1"), 7), QString());

    const QString text = list.GetText();
    EXPECT_EQ(text, SetText(kPrintPartList | kPrintPrices, {{"2", "1,5"}, {"abc", "3"}}));
    // Character 8 ends the header and belongs to it; the line part is what follows.
    EXPECT_EQ(list.LinePartSize(), text.size() - list.GetHeader().size());
    // The header of the text passed in, here a bare character 8, is replaced by the list's own.
    EXPECT_EQ(list.GetStoredText(QString(QChar(8)) + "rest"), list.GetHeader() + "rest");

    list.SetCount(1);
    list.SetLineCount();
    EXPECT_EQ(list.Lines().size(), 1);

    list.SetText(QString(), true, false, 19, TExactAmount());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.SecondCurrency());
    EXPECT_FALSE(list.Net());
    EXPECT_EQ(list.GetText(), QString(QChar(8)));
    EXPECT_EQ(list.LinePartSize(), 0);

    // An oversized text keeps its flags and says so.
    list.LoadText(QStringLiteral("Printable_pn_print=1\r\n") + QChar(8) + QString(100000, QLatin1Char('x')));
    EXPECT_TRUE(list.Oversized());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Flags(), kPrintPartList);
}

TEST(GridReaders, ItemsOfASetLine)
{
    // Currency settings are shared by the whole process, so this clears what an earlier test may
    // have set.
    ResetCurrencySettings();
    auto grid = MakeLineGrid(PartListFields(), 2);
    const int qtyCol = grid->IndexOfFieldName(u"Stueck");
    SetLine(*grid, 1, {{"code", "*"}, {"Stueck", "3"}, {"Einzelbetrag", "100"}, {"Steuer", "19"},
                       {"intern", SetText(kPrintPartList | kPrintPrices, {{"1", "30"}, {"2", "10"}})}});

    // The items are worth 30 + 2 x 10 = 50 against the set price of 100, so their prices double to
    // 60 and 20. The last argument asks for net prices.
    TGetDataGridDataPartList items(grid.get(), 1, false, true);
    EXPECT_TRUE(items.IsPartListReader());
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(Field(items, plfEinzelbetrag), (QStringList{"60", "20"}));
    items.SetIndex(1);
    // GetCell multiplies the item's quantity by the set's: 2 x 3 = 6. The row argument still names
    // the set line; SetIndex picks the item.
    EXPECT_EQ(items.GetCell(qtyCol, 1, QStringLiteral("Stueck")), QStringLiteral("6"));
    EXPECT_EQ(items.GetCell(qtyCol, 1, QStringLiteral("SummeBetrag")), QString());
    EXPECT_EQ(items.GetCell(0, 1, QStringLiteral("Bezeichnung1")), QStringLiteral("Teil 2"));
    EXPECT_EQ(items.GetSecondLine(1), QStringLiteral("zweite 2"));
    EXPECT_EQ(items.GetLineType(1), QStringLiteral("d"));
    EXPECT_FALSE(items.HasLongText(1));

    // Gross display: item prices with VAT, scaled to the gross set price.
    SetLine(*grid, 1, {{"Einzelbetrag", "119"}});
    // With 19 % VAT the items come to 35,7 + 2 x 11,9 = 59,5. The gross set price 119 is twice
    // that, which gives 71,4 and 23,8.
    TGetDataGridDataPartList gross(grid.get(), 1, false, false);
    EXPECT_EQ(Field(gross, plfEinzelbetrag), (QStringList{"71,4", "23,8"}));

    // Flag 1 only: items without prices; no flag 1: no items.
    SetLine(*grid, 1, {{"intern", SetText(kPrintPartList, {{"1", "30"}, {"2", "10"}})}});
    TGetDataGridDataPartList noPrices(grid.get(), 1, false, true);
    EXPECT_EQ(noPrices.Count(), 2);
    EXPECT_EQ(Field(noPrices, plfEinzelbetrag), (QStringList{"", ""}));
    SetLine(*grid, 1, {{"intern", SetText(kPrintPrices, {{"1", "30"}})}});
    TGetDataGridDataPartList none(grid.get(), 1, false, true);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(none.IsEmpty());
    TGetDataGridDataPartList outside(grid.get(), 9, false, true);
    EXPECT_EQ(outside.Count(), 0);
}

TEST(GridReaders, GridReader)
{
    auto grid = MakeLineGrid(PartListFields(), 4);
    SetLine(*grid, 2, {{"code", "t"}, {"Bezeichnung1", "Summe"}});
    grid->SetCells(-2, 2, QStringLiteral("Maß {Länge}"));
    TGetDataGridData reader(grid.get());
    EXPECT_EQ(reader.Count(), 4);
    EXPECT_FALSE(reader.IsPartListReader());
    EXPECT_EQ(reader.GetIndex(), -1);
    EXPECT_EQ(reader.GetLineType(2), QStringLiteral("t"));
    EXPECT_EQ(reader.GetCell(4, 2, QString()), QStringLiteral("Summe"));
    EXPECT_EQ(reader.GetCell(40, 2, QString()), QString());
    EXPECT_EQ(reader.GetStoredText(QStringLiteral("x")), QString());
    EXPECT_FALSE(reader.HasLongText(2));

    EXPECT_EQ(reader.GetSecondLine(2), QStringLiteral("Maß {Länge}"));
    SetLongTextVariableSource([] { return QList<QPair<QString, QString>>{{" {länge} ", "2 m"}}; });
    // Names are compared without outer blanks and case, so " {länge} " serves {Länge}. A name the
    // source does not know, such as {Breite}, stays in the text.
    EXPECT_EQ(reader.GetSecondLine(2), QStringLiteral("Maß 2 m"));
    EXPECT_EQ(ReplaceLongTextVariables(QStringLiteral("{LÄNGE} {Breite}")), QStringLiteral("2 m {Breite}"));
    // The source is one hook for the process; left set, it would change the texts other tests
    // read.
    SetLongTextVariableSource(nullptr);
    EXPECT_EQ(ReplaceLongTextVariables(QStringLiteral("{Länge}")), QStringLiteral("{Länge}"));
}

TEST(GridReaders, FoundByName)
{
    RegisterGridReaders();
    RegisterPartListReader();
    const TClass partList = FindClass(QStringLiteral("tgetdatagriddatapartlist"));
    ASSERT_NE(partList, nullptr);
    EXPECT_TRUE(InheritsClass(partList, FindClass(QStringLiteral("TGetDataGridData"))));
    EXPECT_NE(FindClass(QStringLiteral("TCustomSPrice")), nullptr);

    // newInstance makes an empty reader through the meta object, and CreateFromGridLine fills it
    // afterwards. The caller owns the object.
    std::unique_ptr<QObject> made(partList->newInstance());
    auto* reader = qobject_cast<TGetDataGridData*>(made.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsPartListReader());
    auto grid = MakeLineGrid(PartListFields(), 1);
    SetLine(*grid, 1, {{"Stueck", "2"}, {"Einzelbetrag", "10"}, {"intern", SetText(kPrintPartList | kPrintPrices, {{"1", "5"}})}});
    reader->CreateFromGridLine(grid.get(), 1, false, true);
    EXPECT_EQ(reader->Count(), 1);
    reader->SetIndex(0);
    EXPECT_EQ(reader->GetCell(grid->IndexOfFieldName(u"Stueck"), 1, QStringLiteral("Stueck")), QStringLiteral("2"));
    // The set price 10 over the item's 5 gives the factor 2; the quantity above is the item's 1
    // times the set's 2.
    EXPECT_EQ(reader->GetCell(0, 1, QStringLiteral("Einzelbetrag")), QStringLiteral("10"));
}
