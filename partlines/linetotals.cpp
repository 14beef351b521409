#include "partlines/linetotals.h"

#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"
#include "platform/numfmt.h"

namespace {

bool writingBack = false;

bool IsAmountField(const QString& fieldName)
{
    return fieldName == QLatin1String("Rabatt") || fieldName == QLatin1String("Einzelbetrag") ||
           fieldName == QLatin1String("Stueck");
}

struct WriteBackGuard {
    WriteBackGuard() { writingBack = true; }
    ~WriteBackGuard() { writingBack = false; }
};

double CellNumber(const TDataGridModel& grid, int col, int row)
{
    return col < 0 ? 0.0 : SafeStrToFloat(grid.Cells(col, row));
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
    const long double discount = SafeStrToFloat(grid.FieldCell(QStringLiteral("Rabatt"), row));
    const long double quantity = SafeStrToFloat(grid.FieldCell(QStringLiteral("Stueck"), row));
    const long double price = SafeStrToFloat(grid.FieldCell(QStringLiteral("Einzelbetrag"), row));
    const long double amount = CheckCurrencyRange(SubtractPercent(mode, CheckCurrencyRange(quantity * price), discount));
    QString text = FormatFloat(GetAmountFormat(), double(amount));
    RoundPriceText(text, false, mode);
    grid.SetFieldCell(QStringLiteral("SummeBetrag"), row, text);
}

void CheckLineAmountRange(const TDataGridModel& grid, int row, const QString& fieldName, const QString& value)
{
    if (row < grid.FixedRows() || row >= grid.RowCount() || !IsAmountField(fieldName) ||
        IsNoPriceCode(grid.GetLineType(row)))
        return;
    const auto number = [&](const QString& field) -> long double {
        return SafeStrToFloat(field == fieldName ? value : grid.FieldCell(field, row));
    };
    const long double gross = CheckCurrencyRange(number(QStringLiteral("Stueck")) * number(QStringLiteral("Einzelbetrag")));
    CheckCurrencyRange(gross - gross * number(QStringLiteral("Rabatt")) / 100);
}

TTotalsResult CalcTotals(TDataGridModel& grid, int, int row, const QString& fieldName, int mode, bool net,
                         double taxRate1, double taxRate2)
{
    TTotalsResult result;
    if (writingBack)
        return result;
    CalcLineAmount(grid, fieldName, row, mode);
    if (row != -1 && !IsAmountField(fieldName) && fieldName != QLatin1String("Steuer"))
        return result;
    try {
        long double S = 0, Z = 0, V1 = 0, V2 = 0, O = 0, X = 0;
        const int sumCol = grid.IndexOfFieldName(u"SummeBetrag");
        const int taxCol = grid.IndexOfFieldName(u"Steuer");
        const int qtyCol = grid.IndexOfFieldName(u"Stueck");
        const int userCol = grid.IndexOfFieldName(u"benutzer");
        const QString amountMask = GetAmountFormat();
        TZSStack& stack = ZSStack();
        stack.Clear();
        const int rows = grid.RowCount();
        for (int r = 1; r < rows; ++r) {
            const QString code = grid.GetLineType(r);
            if (code == QLatin1String("t")) {
                stack.Add(r, FormatFloat(amountMask, double(Z)));
                Z = 0;
                continue;
            }
            if (IsNoPriceCode(code))
                continue;
            const long double A = CellNumber(grid, sumCol, r);
            const long double T = CellNumber(grid, taxCol, r);
            const bool excluded = (userCol >= 0 && grid.Cells(userCol, r).contains(QLatin1String("<NS>"))) ||
                                  (A < 0 && CellNumber(grid, qtyCol, r) < 0);
            if (excluded)
                X += net ? (100 + T) * A / 100 : A;
            if (net) {
                if (T == taxRate2)
                    V2 += AddPercent(mode, A, taxRate2) - A;
                else if (T == taxRate1)
                    V1 += AddPercent(mode, A, taxRate1) - A;
                else
                    O += A;
            } else {
                if (T == taxRate2)
                    V2 += A - RemovePercent(mode, A, taxRate2);
                else if (T == taxRate1)
                    V1 += A - RemovePercent(mode, A, taxRate1);
                else
                    O += A;
            }
            S += A;
            Z += A;
        }
        if (net) {
            result.gross = S + V1 + V2;
            result.net = S;
        } else {
            result.gross = S;
            result.net = S - V1 - V2;
        }
        CheckCurrencyRange(result.gross);
        CheckCurrencyRange(result.net);
        result.discountBase = result.gross - X;
        result.otherRates = RoundTo2Decimals(O);
        result.gross = RoundTo2Decimals(result.gross);
        result.net = RoundTo2Decimals(result.net);
        result.vat1Unrounded = V1;
        result.vat2Unrounded = V2;
        result.vat1 = RoundTo2Decimals(V1);
        result.vat2 = RoundTo2Decimals(V2);
        result.netBeforeCharges = result.net;
        {
            WriteBackGuard guard;
            for (int i = 0; i < stack.Count(); ++i)
                grid.SetFieldCell(QStringLiteral("SummeBetrag"), stack.Items(i).row, stack.Items(i).text);
        }
        result.computed = true;
    } catch (const ECurrencyRangeError&) {
        throw;
    } catch (...) {
        // the run ends silently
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

