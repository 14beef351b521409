// Line amounts and totals of a line grid, and the subtotals written back.
#pragma once
#include "foundation/currency.h"
#include "partlines/partlisttext.h"

#include <QList>
#include <QString>

class TDataGridModel;
namespace db {
class MemTable;
}

// The subtotals a totals run collects and writes back into the "t" lines.
class TZSStack {
public:
    struct Item {
        int row = 0;
        QString text;
    };
    void Clear() { items_.clear(); }
    void Add(int row, const QString& text) { items_.append({row, text}); }
    int Count() const { return int(items_.size()); }
    const Item& Items(int index) const { return items_.at(index); }

private:
    QList<Item> items_;
};
// The one stack of the program.
TZSStack& ZSStack();

// Results of a totals run, summed exactly and rounded once.
struct TTotalsResult {
    bool computed = false;           // false: skipped (re-entry, field that needs no run, error)
    TCurrency gross;                 // gross total
    TCurrency net;                   // net total
    TCurrency netBeforeCharges;
    TCurrency otherRates;            // amounts at rates other than the two tax rates
    TCurrency vat1, vat2;            // VAT at TaxRate1 and TaxRate2, rounded to two decimals
    TExactAmount vat1Unrounded, vat2Unrounded;
    TExactAmount discountBase;       // gross less lines excluded from a document discount (not rounded)
};

// The amount of one line into "SummeBetrag": Stueck x Einzelbetrag less Rabatt %, for
// writes of "Rabatt", "Einzelbetrag" or "Stueck" on lines with a price of their own.
// An amount outside the currency range is never written: ECurrencyRangeError.
void CalcLineAmount(TDataGridModel& grid, const QString& fieldName, int row, int mode);
// CalcLineAmount on every row from 1 on, the columns found once.
void CalcLineAmounts(TDataGridModel& grid, const QString& fieldName, int mode);
// The line sum of quantity, price and discount (texts as in the grid) as that cell shows it.
QString LineAmountText(const QString& quantity, const QString& price, const QString& discount, int mode);
// The text of a line amount as that cell shows it.
QString LineAmountText(TCurrency amount, int mode);
// The same written into `out` (room for kCurrencyTextChars); -1, nothing written, where the
// text is rounded or has more decimals (LineAmountText writes it then).
int WriteLineAmountText(TCurrency amount, int mode, char16_t* out);
// Stueck x Einzelbetrag of a line without discount, rounded once (mode 1): its sum in a part
// list and its share of LinesAmountTotal; ECurrencyRangeError beyond the currency range.
TCurrency LineNetAmount(QStringView quantity, QStringView price);
// The same with the price as an amount: what the price's text gives.
TCurrency LineNetAmount(QStringView quantity, TCurrency price);
// The net total of a list's lines as the line grid shows and a save stores it: each priced
// line's amount rounded (main currency), summed; ECurrencyRangeError beyond the currency range.
TExactAmount LinesAmountTotal(const TLineList& lines);
// Throws ECurrencyRangeError when writing `value` into `fieldName` of `row` would give the
// line an amount outside the currency range.
void CheckLineAmountRange(const TDataGridModel& grid, int row, const QString& fieldName, const QString& value);
// The line amount of `row`, then (for row -1 and the fields that change amounts) the
// totals of the whole grid with the VAT split over the two tax rates and the running
// subtotals of "t" lines written back. A run started while subtotals are written back
// returns at once. Totals outside the currency range throw ECurrencyRangeError.
TTotalsResult CalcTotals(TDataGridModel& grid, int col, int row, const QString& fieldName, int mode, bool net,
                         double taxRate1, double taxRate2);
// True while a totals run writes its subtotals back.
bool TotalsWritingBack();

// Net (black title) or gross (red title) price columns with the masks of the currency setup.
void SetupPriceColumns(bool secondCurrency, bool net, TDataGridModel& grid);
