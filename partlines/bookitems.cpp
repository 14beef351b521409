// Reading booking items from an order grid and converting them to the stock unit.
#include "partlines/bookitems.h"

#include "foundation/currency.h"
#include "foundation/strutils.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"

namespace {

// Turns the priced rows of an order grid and the lines of a calculation provider into booking
// items, and can restate an item in its stock unit. LoadFromGrid reads the grid rows through
// ReadBookItem first, then copies the provider's records. Both kinds are offered to
// ExpandBookItemInto, and an item it does not take is appended as it is.
// ConvertBookItemToStockUnit is a separate step on a finished item and depends on the
// StockUnitQuantity read from the row.
struct UpdateBracket {
    explicit UpdateBracket(TDataGridModel* grid) : grid_(grid)
    {
        if (grid_)
            grid_->BeginUpdate();
    }
    ~UpdateBracket()
    {
        if (grid_)
            grid_->EndUpdate();
    }
    TDataGridModel* grid_;
};

struct ProviderClose {
    ~ProviderClose()
    {
        if (provider)
            provider->Close();
    }
    TCalcLineProvider* provider;
};

// An amount cell with every digit it holds (a double keeps only 15 to 17).
long double ExtendedOf(const QString& text)
{
    try {
        return TExactAmount::Parse(text).ToLongDouble();
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return SafeStrToFloat(text);
    }
}

} // namespace

std::unique_ptr<TBookItem> TBookItems::ReadBookItem(TDataGridModel& grid, int row)
{
    auto item = NewBookItem();
    auto cell = [&](const char* field) { return grid.FieldCell(QString::fromLatin1(field), row); };
    bool ok = false;
    const int id = cell("ID_Artikel").trimmed().toInt(&ok);
    // An empty or non-numeric cell gives -1, while a literal 0 stays 0.
    item->ArticleId = ok ? id : -1;
    item->Quantity = SafeStrToFloat(cell("Stueck"));
    item->Serial = cell("Seriennummer");
    // The key drops outer blanks and case, so " ab1" and "AB1" share one key while Serial keeps
    // the text as entered.
    item->SerialKey = item->Serial.trimmed().toUpper();
    item->TaxRate = SafeStrToFloat(cell("Steuer"));
    item->UnitPrice = ExtendedOf(cell("Einzelbetrag"));
    item->Discount = SafeStrToFloat(cell("Rabatt"));
    const int unitCol = grid.IndexOfFieldName(u"Einheit");
    // A unit column with width -1 yields "-" whatever its cell holds.
    item->Unit = unitCol >= 0 && grid.ColWidths(unitCol) == -1 ? QStringLiteral("-") : cell("Einheit");
    item->Caption = QStringLiteral("Keine Angabe");
    // The first non-empty field wins, so the order of this list is the order of preference.
    for (const char* f : {"Bezeichnung1", "Bezeichnung2", "BestellNummer", "Artikelnummer"}) {
        const QString text = cell(f);
        if (!text.isEmpty()) {
            item->Caption = text;
            break;
        }
    }
    item->PartListText = cell("intern");
    item->Row = row;
    item->PackingUnit = grid.GetUserValue(row, QStringLiteral("VPE")).trimmed().toInt();
    item->LineSum = ExtendedOf(cell("SummeBetrag"));
    item->ArticleNumber = cell("Artikelnummer");
    item->StockUnitQuantity = SafeStrToFloat(grid.GetUserValue(row, QStringLiteral("STOCKOP")));
    return item;
}

void TBookItems::LoadFromGrid(TCalcLineProvider* provider, bool expand)
{
    // Declared before the first return, so the provider is closed on each way out, also when a row
    // throws.
    ProviderClose closing{provider};
    expand_ = expand;
    if (grid_) {
        UpdateBracket bracket(grid_);
        for (int row = 1; row < grid_->RowCount(); ++row) {
            if (grid_->IsUnpricedLine(row) || grid_->IsDetailLine(row))
                continue;
            auto item = ReadBookItem(*grid_, row);
            if (!ExpandBookItemInto(*item, items_))
                items_.append(*item);
        }
    }
    if (!provider || !provider->HasLines())
        return;
    for (int i = 1; i < provider->Count(); ++i) {
        const TBookItem* record = provider->Item(i);
        if (!record)
            continue;
        // Work on a copy, so that the provider's own record keeps its caption and flags.
        TBookItem item = *record;
        const qsizetype first = items_.size();
        if (!ExpandBookItemInto(item, items_))
            items_.append(item);
        // Marks just the items this record added, one or a whole expanded set. The caption is cut
        // to 40 characters before the 6 of the suffix, so it has at most 46.
        for (qsizetype j = first; j < items_.size(); ++j) {
            items_[j].IsCalcItem = 1;
            items_[j].Caption = items_[j].Caption.left(40) + QStringLiteral("[KALK]");
        }
    }
}

bool ConvertBookItemToStockUnit(TBookItem& item)
{
    // The zero checks also keep the division below from dividing by zero.
    if (item.StockUnitDone != 0 || item.StockUnitQuantity == 0 || item.Quantity == 0)
        return false;
    // The price must be computed before Quantity is overwritten, so that the line total stays the
    // same: 10 at 2.00 with a stock quantity of 4 becomes 4 at 5.00, both 20.00.
    item.UnitPrice = item.Quantity * item.UnitPrice / item.StockUnitQuantity;
    item.Quantity = item.StockUnitQuantity;
    item.StockUnitDone = 1;
    return true;
}
