// Line amounts, totals and subtotals summed exactly, and the price columns.
#include "partlines/linetotals.h"

#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Computes line amounts from quantity, price and discount in exact arithmetic and sums them into
// totals, VAT and subtotals. Texts are parsed, multiplied, rounded and put back as text in
// "SummeBetrag"; CalcTotals then adds up those shown sums, not fresh products, while
// LinesAmountTotal sums a line list without a grid. The flag below is shared state: CalcTotals
// raises it while it writes subtotals, and a run started by those writes returns at once. It has
// no lock, so totals runs belong on one thread.
bool writingBack = false;

// These three fields feed the line amount. "Steuer" is not among them, as tax leaves the amount
// alone; CalcTotals tests for it separately because it moves the VAT split.
bool IsAmountField(const QString& fieldName)
{
    return fieldName == QLatin1String("Rabatt") || fieldName == QLatin1String("Einzelbetrag") ||
           fieldName == QLatin1String("Stueck");
}

// Holds the flag for one scope, so it also drops when a cell write throws. The destructor sets
// false, not the earlier value: a nested guard would end the outer one early, which the early
// return in CalcTotals prevents.
struct WriteBackGuard {
    WriteBackGuard() { writingBack = true; }
    ~WriteBackGuard() { writingBack = false; }
};

// A cell as an exact number; unreadable text counts 0.
TExactAmount CellAmount(const TDataGridModel& grid, int col, int row)
{
    return col < 0 ? TExactAmount() : TExactAmount::Parse(grid.Cells(col, row));
}

// Stueck x Einzelbetrag less Rabatt %, each exact, rounded once as an amount; the product
// alone outside the currency range already throws.
TCurrency GrossLineAmount(const TExactAmount& gross, QStringView discount, int mode)
{
    // Called for its range check alone; without it a discount could bring an oversized product
    // back into range unnoticed.
    gross.ToCurrency();
    const TExactAmount percent = TExactAmount::Parse(discount);
    // no discount: the gross amount itself (times 100 % is exact inside the currency range)
    return RoundAmount(mode, percent.IsZero() ? RoundedCopy05(mode, gross) : SubtractPercent(mode, gross, percent));
}

TCurrency LineAmount(const TExactAmount& quantity, const TExactAmount& price, QStringView discount, int mode)
{
    return GrossLineAmount(quantity * price, discount, mode);
}

// A quantity of digits alone (at most nine) times `price`, in the price's units: exact, as the
// product of the parsed amounts is; none for any other quantity or a product outside the range.
std::optional<qint64> WholeQuantityTimes(QStringView quantity, TCurrency price)
{
    // Nine digits keep n at 999999999 or less, so the loop cannot overflow and only the product
    // needs a check.
    if (quantity.isEmpty() || quantity.size() > 9)
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : quantity) {
        // A sign, blank or decimal comma ends the fast path, and the caller parses the text
        // instead.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    qint64 units = 0;
    // 12 pieces at 19.99 give 12 x 199900 = 2398800 units, one unit being a ten-thousandth.
    if (__builtin_mul_overflow(n, price.Units(), &units))
        return std::nullopt;
    return units;
}

TCurrency LineAmount(QStringView quantity, QStringView price, QStringView discount, int mode)
{
    return LineAmount(TExactAmount::Parse(quantity), TExactAmount::Parse(price), discount, mode);
}

} // namespace

TZSStack& ZSStack()
{
    static TZSStack stack;
    return stack;
}

bool TotalsWritingBack() { return writingBack; }

void CalcLineAmount(TDataGridModel& grid, const QString& fieldName, int row, int mode)
{
    if (row < grid.FixedRows() || row >= grid.RowCount() || !IsAmountField(fieldName))
        return;
    if (IsNoPriceCode(grid.GetLineType(row)))
        return;
    grid.SetFieldCell(QStringLiteral("SummeBetrag"), row,
                      LineAmountText(grid.FieldCell(QStringLiteral("Stueck"), row),
                                     grid.FieldCell(QStringLiteral("Einzelbetrag"), row),
                                     grid.FieldCell(QStringLiteral("Rabatt"), row), mode));
}

void CalcLineAmounts(TDataGridModel& grid, const QString& fieldName, int mode)
{
    if (!IsAmountField(fieldName))
        return;
    const int sum = grid.IndexOfFieldName(u"SummeBetrag"), quantity = grid.IndexOfFieldName(u"Stueck"),
              price = grid.IndexOfFieldName(u"Einzelbetrag"), discount = grid.IndexOfFieldName(u"Rabatt");
    const auto cell = [&grid](int col, int row) { return col < 0 ? QString() : grid.Cells(col, row); };
    for (int row = std::max(1, grid.FixedRows()); row < grid.RowCount(); ++row) {
        if (IsNoPriceCode(grid.GetLineType(row)))
            continue;
        const QString text = LineAmountText(cell(quantity, row), cell(price, row), cell(discount, row), mode);
        if (sum >= 0)
            grid.SetCells(sum, row, text);
    }
}

QString LineAmountText(const QString& quantity, const QString& price, const QString& discount, int mode)
{
    return LineAmountText(LineAmount(quantity, price, discount, mode), mode);
}

QString LineAmountText(TCurrency amount, int mode)
{
    QString text = AmountMaskText(amount);
    RoundPriceText(text, false, mode);
    return text;
}

int WriteLineAmountText(TCurrency amount, int mode, char16_t* out)
{
    // Asks with the same arguments LineAmountText hands to RoundPriceText, so both agree on when
    // the mask text is already final.
    return RoundsPriceText(false, mode) ? -1 : WriteAmountMaskText(amount, out);
}

TCurrency LineNetAmount(QStringView quantity, QStringView price)
{
    return LineAmount(quantity, price, QStringView(), 1);
}

TCurrency LineNetAmount(QStringView quantity, TCurrency price)
{
    // most quantities are whole: their product needs no parse and no division, and where
    // RoundAmount rounds it to cents (no 0.05 rounding), neither does its rounding
    if (const std::optional<qint64> gross = WholeQuantityTimes(quantity, price)) {
        constexpr qint64 kCent = 100, kFar = std::numeric_limits<qint64>::max() - kCent;
        // Within kFar, adding half a cent cannot overflow and abs is never given the smallest
        // qint64. Outside it, or with 0.05 rounding, the general path decides.
        if (IsSwissMode() || *gross < -kFar || *gross > kFar)
            return GrossLineAmount(TCurrency::FromUnits(*gross).Exact(), QStringView(), 1);
        // half away from zero, as TExactAmount::RoundedTo
        const qint64 cents = (std::abs(*gross) + kCent / 2) / kCent * kCent;
        return TCurrency::FromUnits(*gross < 0 ? -cents : cents);
    }
    return LineAmount(TExactAmount::Parse(quantity), price.Exact(), QStringView(), 1);
}

TExactAmount LinesAmountTotal(const TLineList& lines)
{
    TExactAmount total;
    for (const TLine& line : lines) {
        const QString& code = line[plfUnUsed];
        if (code == QLatin1String("t") || IsNoPriceCode(code))
            continue;
        // Rounding comes before summing: with rounding to cents, two lines of 0.125 add 0.13 each
        // and make 0.26, not 0.25.
        total += LineNetAmount(line[plfStueck], line[plfEinzelbetrag]).Exact();
    }
    return total.RoundedTo(2);
}

void CheckLineAmountRange(const TDataGridModel& grid, int row, const QString& fieldName, const QString& value)
{
    if (row < grid.FixedRows() || row >= grid.RowCount() || !IsAmountField(fieldName) ||
        IsNoPriceCode(grid.GetLineType(row)))
        return;
    const auto cell = [&](const QString& field) {
        // The pending value stands in for its own cell and the other two come from the grid, so
        // the check can run before the write.
        return field == fieldName ? value : grid.FieldCell(field, row);
    };
    LineAmount(cell(QStringLiteral("Stueck")), cell(QStringLiteral("Einzelbetrag")), cell(QStringLiteral("Rabatt")), 1);
}

TTotalsResult CalcTotals(TDataGridModel& grid, int, int row, const QString& fieldName, int mode, bool net,
                         double taxRate1, double taxRate2)
{
    TTotalsResult result;
    // Comes before anything else, since CalcLineAmount below would write to the grid again in the
    // middle of a write-back.
    if (writingBack)
        return result;
    CalcLineAmount(grid, fieldName, row, mode);
    if (row != -1 && !IsAmountField(fieldName) && fieldName != QLatin1String("Steuer"))
        return result;
    try {
        TExactAmount S, Z, V1, V2, O, X;
        const TExactAmount rate1 = TExactAmount::FromDouble(taxRate1);
        const TExactAmount rate2 = TExactAmount::FromDouble(taxRate2);
        const TExactAmount hundred = TExactAmount::FromInt(100);
        const int sumCol = grid.IndexOfFieldName(u"SummeBetrag");
        const int taxCol = grid.IndexOfFieldName(u"Steuer");
        const int qtyCol = grid.IndexOfFieldName(u"Stueck");
        const int userCol = grid.IndexOfFieldName(u"benutzer");
        const QString amountMask = GetAmountFormat();
        TZSStack& stack = ZSStack();
        // Cleared at the start and not at the end, so the subtotals of the last run stay readable
        // through ZSStack.
        stack.Clear();
        const int rows = grid.RowCount();
        for (int r = 1; r < rows; ++r) {
            const QString code = grid.GetLineType(r);
            if (code == QLatin1String("t")) {
                // Z holds the sum since the previous subtotal, S the whole: lines of 10 and 20, a
                // "t", then 5 leave 30 in the subtotal and 35 in S.
                stack.Add(r, Z.Format(amountMask));
                Z = {};
                continue;
            }
            if (IsNoPriceCode(code))
                continue;
            const TExactAmount A = CellAmount(grid, sumCol, r);
            const TExactAmount T = CellAmount(grid, taxCol, r);
            // A line stays out of the discount base by its <NS> mark, or when sum and quantity are
            // both negative; a negative sum from a positive quantity stays in.
            const bool excluded = (userCol >= 0 && grid.Cells(userCol, r).contains(QLatin1String("<NS>"))) ||
                                  (A.IsNegative() && CellAmount(grid, qtyCol, r).IsNegative());
            // X is kept gross like the total it is taken from: net 50 at 19 % adds (100 + 19) * 50
            // / 100 = 59.5.
            if (excluded)
                X += net ? (hundred + T) * A / hundred : A;
            if (net) {
                // rate2 is tested first, so with two equal rates the whole VAT lands in V2.
                if (T == rate2)
                    V2 += AddPercent(mode, A, rate2) - A;
                else if (T == rate1)
                    V1 += AddPercent(mode, A, rate1) - A;
                else
                    O += A;
            } else {
                // In a gross grid the VAT is taken out of the amount: 119 at 19 % holds 19, which
                // S - V1 - V2 later removes.
                if (T == rate2)
                    V2 += A - RemovePercent(mode, A, rate2);
                else if (T == rate1)
                    V1 += A - RemovePercent(mode, A, rate1);
                else
                    O += A;
            }
            S += A;
            Z += A;
        }
        const TExactAmount gross = net ? S + V1 + V2 : S;
        const TExactAmount netTotal = net ? S : S - V1 - V2;
        // These conversions can throw and run before the write-back below, so totals out of range
        // leave the old subtotals in the grid.
        result.gross = gross.RoundedTo(2).ToCurrency();
        result.net = netTotal.RoundedTo(2).ToCurrency();
        result.discountBase = gross - X;
        result.otherRates = O.RoundedTo(2).ToCurrency();
        result.vat1Unrounded = V1;
        result.vat2Unrounded = V2;
        result.vat1 = V1.RoundedTo(2).ToCurrency();
        result.vat2 = V2.RoundedTo(2).ToCurrency();
        result.netBeforeCharges = result.net;
        {
            WriteBackGuard guard;
            for (int i = 0; i < stack.Count(); ++i)
                grid.SetFieldCell(QStringLiteral("SummeBetrag"), stack.Items(i).row, stack.Items(i).text);
        }
        // Set last: after an error the amounts above may already be filled, so callers must test
        // this flag before using them.
        result.computed = true;
    } catch (const ECurrencyRangeError&) {
        throw;
    } catch (const std::exception&) {
        // the run ends without totals (computed stays false), and the shown total keeps its last value
    }
    return result;
}

void SetupPriceColumns(bool secondCurrency, bool net, TDataGridModel& grid)
{
    const QString currency = GetCurrencyPart(secondCurrency);
    TDataGridColumns& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumn* column = columns.Items(i);
        const QString name = column->FieldName().toUpper();
        if (name == QLatin1String("EINZELBETRAG")) {
            column->Title().SetFontColor(net ? 0 : 255);
            column->DisplayMask = SectionMask(QLatin1Char(',') + GetPriceFormat() + currency);
            column->NumericDigits = GetPriceDecimals();
            column->EditMask = GetPriceEditMask();
        } else if (name == QLatin1String("SUMMEBETRAG")) {
            column->DisplayMask = SectionMask(QLatin1Char(',') + GetAmountFormat() + currency);
        }
    }
    columns.Update(nullptr);
}

