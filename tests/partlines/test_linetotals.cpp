// Tests of line amounts and totals: VAT split, discounts, subtotals, every cent kept.
#include "linegrid.h"
#include "foundation/currency.h"
#include "partlines/linetotals.h"
#include "platform/db/memtable.h"
#include "platform/formatsettings.h"
#include "platform/db/memtablecsv.h"
#include "platform/numfmt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <limits>
#include <optional>

namespace {

// Writes lines into a grid, lets CalcLineAmount turn quantity, price and discount into an amount,
// and has CalcTotals add these up into net, VAT for two rates, gross and the base for discounts.
// Line does the first two steps and returns the row; Totals runs the sum, which also writes
// subtotals back into the lines of type t. Later tests cover nested runs, the masks of the price
// columns, a table saved as CSV, and amounts too long for a double. Currency settings are shared
// state, reset around each test.
class LineTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        // The discount and user value columns are added to the part list fields because the
        // discount and exclusion tests write to them.
        grid = MakeLineGrid(PartListFields() + QStringList{"Rabatt", "benutzer"}, 1);
    }
    void TearDown() override { ResetCurrencySettings(); }

    // Appends a line; the amount follows from the quantity write.
    int Line(const QString& qty, const QString& price, const QString& tax = "19", const QString& code = "")
    {
        grid->AppendLine();
        const int r = grid->RowCount() - 1;
        // Filling the cells alone computes nothing here; the amount comes from the CalcLineAmount
        // call that follows, which is told that the quantity changed.
        SetLine(*grid, r, {{"code", code}, {"Einzelbetrag", price}, {"Steuer", tax}, {"Stueck", qty}});
        CalcLineAmount(*grid, QStringLiteral("Stueck"), r, 1);
        return r;
    }
    QString Sum(int row) const { return grid->FieldCell(QStringLiteral("SummeBetrag"), row); }
    // Row -1 starts a full run; with a row and a field, CalcTotals runs only if that field affects
    // amounts. The rates are fixed: 19 goes to vat1, 7 to vat2 and other rates to otherRates.
    TTotalsResult Totals(bool net, int row = -1, const QString& field = QString())
    {
        return CalcTotals(*grid, 0, row, field, 1, net, 19, 7);
    }

    std::unique_ptr<TDataGridModel> grid;
};

// Doubles are good enough for the small amounts compared this way. The tests of long amounts
// compare text or units, since a double holds only about 15 digits.
double D(TCurrency v) { return v.ToDouble(); }
double D(const TExactAmount& v) { return v.ToDouble(); }

} // namespace

TEST_F(LineTotals, LineAmount)
{
    const int r = Line("3", "10");
    // 3 x 10 less 10 % gives 27,00.
    SetLine(*grid, r, {{"Rabatt", "10"}});
    CalcLineAmount(*grid, QStringLiteral("Rabatt"), r, 1);
    EXPECT_EQ(Sum(r), QStringLiteral("27,00"));
    // The quantity is now unreadable, but the amount stays 27,00 until a field that belongs to the
    // amount is reported as changed.
    SetLine(*grid, r, {{"Stueck", "abc"}});
    CalcLineAmount(*grid, QStringLiteral("Pos."), r, 1);   // not an amount field
    EXPECT_EQ(Sum(r), QStringLiteral("27,00"));
    CalcLineAmount(*grid, QStringLiteral("Stueck"), r, 1);
    EXPECT_EQ(Sum(r), QStringLiteral("0,00"));

    // Unreadable numbers count 0.
    for (const char* bad : {"1.000,5", "abc", "1e400", ""}) {
        // The quantity 2 is readable, so an amount of 0,00 can only come from the price. A
        // thousands point is not accepted here, and 1e400 is beyond a double.
        SetLine(*grid, r, {{"Stueck", "2"}, {"Einzelbetrag", QString::fromLatin1(bad)}, {"Rabatt", "x"}});
        CalcLineAmount(*grid, QStringLiteral("Stueck"), r, 1);
        EXPECT_EQ(Sum(r), QStringLiteral("0,00")) << bad;
    }

    // A line with code - gets no amount at all, so its cell stays empty rather than 0,00.
    const int dash = Line("2", "5", "19", "-");
    EXPECT_EQ(Sum(dash), QString());
    const int sub = Line("2", "5", "19", "t");   // kept as written: "t" lines get an amount
    EXPECT_EQ(Sum(sub), QStringLiteral("10,00"));
}

TEST_F(LineTotals, VatSplitNetAndGross)
{
    Line("1", "100", "19");
    Line("1", "50", "7");
    // Prices as net: 100 at 19 % adds 19,00 and 50 at 7 % adds 3,50, so 150 becomes 172,50.
    TTotalsResult t = Totals(true);
    ASSERT_TRUE(t.computed);
    EXPECT_DOUBLE_EQ(D(t.net), 150.00);
    EXPECT_DOUBLE_EQ(D(t.vat1), 19.00);
    EXPECT_DOUBLE_EQ(D(t.vat2), 3.50);
    EXPECT_DOUBLE_EQ(D(t.gross), 172.50);
    EXPECT_DOUBLE_EQ(D(t.discountBase), 172.50);

    // The same lines read as gross: 100 x 19 / 119 gives 15,97 and 50 x 7 / 107 gives 3,27,
    // leaving 150 - 15,97 - 3,27 = 130,76 as net.
    t = Totals(false);
    EXPECT_DOUBLE_EQ(D(t.gross), 150.00);
    EXPECT_DOUBLE_EQ(D(t.vat1), 15.97);
    EXPECT_DOUBLE_EQ(D(t.vat2), 3.27);
    EXPECT_DOUBLE_EQ(D(t.net), 130.76);
    // The unrounded VAT must keep the digits behind the cent, 15,9664..., and not repeat the
    // rounded 15,97.
    EXPECT_NEAR(D(t.vat1Unrounded), 100 - 100 * 100.0 / 119, 1e-9);
    EXPECT_DOUBLE_EQ(D(t.netBeforeCharges), 130.76);

    // Rate 16 matches neither of the two rates, so its 10 is added to the gross without any VAT:
    // 172,50 + 10 = 182,50.
    Line("1", "10", "16");
    t = Totals(true);
    EXPECT_DOUBLE_EQ(D(t.otherRates), 10.00);
    EXPECT_DOUBLE_EQ(D(t.vat1), 19.00);
    EXPECT_DOUBLE_EQ(D(t.gross), 182.50);
}

TEST_F(LineTotals, DiscountBaseExclusions)
{
    Line("1", "100", "19");
    const int ns = Line("1", "50", "19");
    // The <NS> entry among the user values takes this line out of the discount base, though it
    // still counts in the totals.
    SetLine(*grid, ns, {{"benutzer", "VPE=1\r\n<NS>=1\r\n"}});
    // A negative quantity is left out of the base as well. Removing its -20 raises the base, which
    // is why the expected values add it back.
    Line("-1", "20", "19");
    TTotalsResult t = Totals(true);
    // gross 130 + 24,70 VAT; excluded: 50 and -20 at 19 % gross
    EXPECT_DOUBLE_EQ(D(t.gross), 154.70);
    // 154,70 - 59,50 + 23,80 = 119,00, which is the first line alone with its VAT.
    EXPECT_NEAR(D(t.discountBase), 154.70 - 59.50 + 23.80, 1e-9);
    t = Totals(false);
    EXPECT_NEAR(D(t.discountBase), 130 - 50 + 20, 1e-9);
}

TEST_F(LineTotals, Subtotals)
{
    const int first = Line("1", "10");
    Line("1", "20");
    Line("1", "30");
    // A subtotal covers the lines since the one before it: 10 + 20 + 30 = 60 here, then 5 + 6 = 11
    // for the second, with the 99 of the - line passed over.
    const int t1 = Line("", "", "", "t");
    Line("1", "5");
    Line("1", "99", "19", "-");   // neither counts nor resets
    Line("1", "6");
    const int t2 = Line("", "", "", "t");
    EXPECT_TRUE(Totals(true).computed);
    EXPECT_EQ(Sum(t1), QStringLiteral("60,00"));
    EXPECT_EQ(Sum(t2), QStringLiteral("11,00"));
    EXPECT_EQ(ZSStack().Count(), 2);
    // The entries count from 0 in line order, so item 1 is the second subtotal.
    EXPECT_EQ(ZSStack().Items(1).row, t2);

    // Only row -1 and the amount fields start a run.
    SetLine(*grid, first, {{"Stueck", "2"}});
    EXPECT_FALSE(Totals(true, first, QStringLiteral("Pos.")).computed);
    EXPECT_EQ(Sum(t1), QStringLiteral("60,00"));
    // The run first renews the line itself, 2 x 10 = 20, and then its subtotal, 20 + 20 + 30 = 70.
    EXPECT_TRUE(Totals(true, first, QStringLiteral("Stueck")).computed);
    EXPECT_EQ(Sum(first), QStringLiteral("20,00"));
    EXPECT_EQ(Sum(t1), QStringLiteral("70,00"));
    EXPECT_TRUE(Totals(true, first, QStringLiteral("Steuer")).computed);
}

TEST_F(LineTotals, ReentryDuringWriteBack)
{
    Line("1", "10");
    Line("", "", "", "t");
    int nested = 0;
    // Starts as true, so the final check fails unless the nested call really was turned away.
    bool nestedComputed = true;
    // The subtotal's write fires this event while CalcTotals is still working. A handler that asks
    // for totals again must be refused, or the write would start itself over and over.
    grid->OnAfterCellWrite = [&](TStringGridModel*, int, int, const QString& field) {
        if (field != QLatin1String("SummeBetrag"))
            return;
        ++nested;
        EXPECT_TRUE(TotalsWritingBack());
        nestedComputed = Totals(true).computed;
    };
    EXPECT_TRUE(Totals(true).computed);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(nestedComputed);
    EXPECT_FALSE(TotalsWritingBack());

    // The guard is cleared after an error too.
    grid->OnAfterCellWrite = nullptr;
    // Makes the first cell write throw. CalcTotals has to catch this and report an uncomputed
    // result; if the guard stayed set, every later run would be refused.
    grid->OnBeforeSetcell = [](TDataGridModel*, int, int, QString&, const QString&) { throw std::runtime_error("x"); };
    EXPECT_FALSE(Totals(true).computed);
    EXPECT_FALSE(TotalsWritingBack());
}

TEST_F(LineTotals, PriceColumns)
{
    TColumn* price = grid->Columns()[grid->IndexOfFieldName(u"Einzelbetrag")];
    TColumn* sum = grid->Columns()[grid->IndexOfFieldName(u"SummeBetrag")];
    SetupPriceColumns(false, true, *grid);
    EXPECT_EQ(price->Title().FontColor(), 0);
    // The three sections are for positive, negative and zero values. The sum shows two decimals,
    // while the price column takes its digits from the price format.
    EXPECT_EQ(sum->DisplayMask, QStringLiteral(",#############0.00 €;-,#############0.00 €;#"));
    EXPECT_EQ(price->DisplayMask, SectionMask(QLatin1Char(',') + GetPriceFormat() + QStringLiteral(" €")));
    EXPECT_EQ(price->NumericDigits, GetPriceDecimals());
    EXPECT_EQ(price->EditMask, GetPriceEditMask());
    SetupPriceColumns(false, false, *grid);
    EXPECT_EQ(price->Title().FontColor(), 255);

    // The first argument picks this currency text, which is appended as it stands, without the
    // space that precedes the euro sign.
    KVCurrencySetup().AlterCurrency.Text = QStringLiteral("CHF");
    SetupPriceColumns(true, true, *grid);
    EXPECT_EQ(sum->DisplayMask, QStringLiteral(",#############0.00CHF;-,#############0.00CHF;#"));
    // Suppresses the currency text, so only the bare number masks remain.
    KVCurrencySetup().NoCurrencyText = 1;
    SetupPriceColumns(true, true, *grid);
    EXPECT_EQ(sum->DisplayMask, QStringLiteral(",#############0.00;-,#############0.00;#"));
}

TEST(CsvStreamFormat, BecomesTheTableDefault)
{
    db::MemTable table({db::FieldDef{"Ident", db::FieldType::String, 40}, db::FieldDef{"ValueA", db::FieldType::Float}});
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    table.Open();
    // A table without a stream format refuses to save; CreateCSVStreamFormat supplies the one used
    // below.
    EXPECT_THROW(table.SaveToStream(buffer), db::DbError);
    CreateCSVStreamFormat(table);
    table.Append();
    table.FieldByName("Ident")->SetAsString(QStringLiteral("ACTION"));
    table.FieldByName("ValueA")->SetAsFloat(1.5);
    table.Post();
    table.SaveToStream(buffer);
    // The number is written with a decimal comma, which is also the field separator, so the quotes
    // are what keep 1,5 in one field.
    EXPECT_EQ(buffer.data(), QByteArray("\"ACTION\",\"1,5\"\r\n"));

    db::MemTable copy({db::FieldDef{"Ident", db::FieldType::String, 40}, db::FieldDef{"ValueA", db::FieldType::Float}});
    CreateCSVStreamFormat(copy);
    copy.Open();
    // After saving, the buffer stands at its end, and loading from there would find no record.
    buffer.seek(0);
    copy.LoadFromStream(buffer);
    ASSERT_EQ(copy.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(copy.FieldByName("ValueA")->AsFloat(), 1.5);
}

// Quantity x price less discount, exact and rounded once: every cent of amounts with more
// than 15 digits, in the euro and in the Swiss 0.05 mode.
TEST_F(LineTotals, LineAmountsKeepEveryCent)
{
    // Products near half a cent show the rounding: 0,003 x 4,95 = 0,01485 gives 0,01, and 0,001 x
    // 4,95 = 0,00495 gives 0,00. In Swiss mode the result goes to the nearest 0.05, so 12.325
    // gives 12.35.
    struct Case { bool swiss; const char* qty; const char* price; const char* discount; const char* amount; };
    const Case cases[] = {
        {false, "9999999999999", "1,22", "", "12199999999998,78"},
        {false, "3", "4115226337078,19", "", "12345679011234,57"},
        {false, "7", "1999999999999,99", "12,5", "12249999999999,94"},
        {false, "-9999999999999", "1,22", "", "-12199999999998,78"},
        {false, "0,001", "4,95", "", "0,00"},
        {false, "0,003", "4,95", "", "0,01"},
        {false, "1,5", "0,0333", "", "0,05"},
        {false, "9999999999999", "92,2337", "", "922336999999907,77"},
        {true, "3", "4115226337078.19", "", "12345679011234.55"},
        {true, "9999999999999", "1.22", "", "12199999999998.8"},   // the 0.05 rounding writes the plain text
        {true, "1", "12.325", "", "12.35"},
    };
    for (const Case& c : cases) {
        ResetCurrencySettings();
        if (c.swiss) {
            CurrencyGlobals().SwissMode = true;
            // The Swiss cases are written with a decimal point. The separator is put back to a
            // comma at the end of each round, as the other cases need it.
            GlobalFormat().decimalSeparator = QLatin1Char('.');
        }
        const int r = Line(c.qty, c.price);
        SetLine(*grid, r, {{"Rabatt", c.discount}});
        // Line has already computed an amount without the discount, so it is computed again once
        // the discount is in the cell.
        CalcLineAmount(*grid, QStringLiteral("Rabatt"), r, 1);
        EXPECT_EQ(Sum(r), QString::fromLatin1(c.amount)) << c.qty << " x " << c.price;
        GlobalFormat().decimalSeparator = QLatin1Char(',');
    }
}

// Totals of large lines with the VAT of both rates: summed exactly, rounded once.
TEST_F(LineTotals, TotalsWithTaxKeepEveryCent)
{
    Line("9999999999999", "1,22", "19");
    Line("3", "1234567890123,45", "7");
    // A rate that is neither 19 nor 7: this cent must show up in the sum and in otherRates, but in
    // neither VAT.
    Line("1", "0,01", "16");
    const int t = Line("", "", "", "t");
    TTotalsResult net = Totals(true);
    ASSERT_TRUE(net.computed);
    EXPECT_EQ(Sum(t), "15903703670369,14");
    const QString mask = QStringLiteral("0.00");
    // 12199999999998,78 + 3703703670370,35 + 0,01
    EXPECT_EQ(net.net.Format(mask), "15903703670369,14");
    EXPECT_EQ(net.vat1.Format(mask), "2317999999999,77");      // 2317999999999,7682
    EXPECT_EQ(net.vat2.Format(mask), "259259256925,92");       // 259259256925,9245
    EXPECT_EQ(net.otherRates.Format(mask), "0,01");
    EXPECT_EQ(net.gross.Format(mask), "18480962927294,83");   // 18480962927294,8327
    EXPECT_EQ(net.vat1Unrounded.ToText(), "2317999999999,7682");

    // The same lines with prices taken as gross, so the former net sum is now the gross and the
    // VAT is taken out of it.
    TTotalsResult gross = Totals(false);
    ASSERT_TRUE(gross.computed);
    EXPECT_EQ(gross.gross.Format(mask), "15903703670369,14");
    // 12199999999998,78 x 19 / 119 = 1947899159663,6707...; 3703703670370,35 x 7 / 107 = 242298370958,8079...
    EXPECT_EQ(gross.vat1.Format(mask), "1947899159663,67");
    EXPECT_EQ(gross.vat2.Format(mask), "242298370958,81");
    // The gross less both rounded VAT amounts, so the three figures shown add up to the cent.
    EXPECT_EQ(gross.net.Format(mask), "13713506139746,66");
}

// A line's net amount with the price at hand is the amount of the price's text: odd, negative and
// long quantities, prices of four decimals, half cents either way, and beyond the range alike.
TEST_F(LineTotals, NetAmountOfAPriceIsThatOfItsText)
{
    // Besides plain numbers these include empty and unreadable texts, leading zeros, blanks and
    // exponents, so both overloads have to read a quantity alike.
    const char* quantities[] = {"3",   "0,5",       "-2",         "1,33333", "0,0001", "1234567,891",
                                "",    "abc",       "007",        "1e2",     " 4 ",    "-0,00005",
                                "2,5e-3", "1.000,5", "99999999", "0,123456789012", "1", "999999999",
                                "1000000000", "0"};
    constexpr qint64 kMost = std::numeric_limits<qint64>::max();
    // Units are ten-thousandths: 50 is half a cent and 49 just below it, each also tried near or
    // below zero. The last price is the largest that still fits when multiplied by 999999999; with
    // 1000000000 it exceeds the range.
    const TCurrency prices[] = {TCurrency::FromUnits(3600),      TCurrency::FromUnits(123457),
                                TCurrency::FromUnits(-50000),    TCurrency::FromUnits(1),
                                TCurrency::FromUnits(0),         TCurrency::FromUnits(999999999),
                                TCurrency::FromUnits(-5),        TCurrency::FromUnits(qint64(9) << 58),
                                TCurrency::FromUnits(50),        TCurrency::FromUnits(-50),
                                TCurrency::FromUnits(49),        TCurrency::FromUnits(-149),
                                TCurrency::FromUnits(kMost),     TCurrency::FromUnits(kMost - 49),
                                TCurrency::FromUnits(-kMost),    TCurrency::FromUnits(kMost / 999999999)};
    for (const bool swiss : {false, true}) {
        CurrencyGlobals().SwissMode = swiss;
        for (const char* q : quantities) {
            for (const TCurrency price : prices) {
                const QString quantity = QString::fromLatin1(q);
                const QString text = price.ToText();
                // An empty optional stands for a thrown range error, so throwing can be compared
                // like a value.
                std::optional<TCurrency> byText, byAmount;
                try {
                    byText = LineNetAmount(quantity, text);
                } catch (const ECurrencyRangeError&) {
                    // beyond the range: the amount at hand must throw as well
                }
                try {
                    byAmount = LineNetAmount(quantity, price);
                } catch (const ECurrencyRangeError&) {
                    // compared below
                }
                // Either both calls give an amount or both throw. The amounts are compared only if
                // both exist, since reading an empty optional is undefined.
                EXPECT_EQ(byAmount.has_value(), byText.has_value()) << q << " x " << text.toStdString();
                if (byAmount && byText)
                    EXPECT_EQ(byAmount->Units(), byText->Units()) << q << " x " << text.toStdString() << swiss;
            }
        }
    }
    ResetCurrencySettings();
}
