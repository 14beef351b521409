// Converting a part-list text to line grid rows and back, and dropping empty lines.
#include "partlines/partlistconverter.h"

#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "partlines/datagridmodel.h"
#include "partlines/gridcells.h"
#include "partlines/linetotals.h"

namespace {

// Grid fields of the text fields (field 0 is column 0, field 10 the second line).
const char* const kGridField[kPartListFieldCount] = {nullptr,        "Stueck",     "Einheit", "Bezeichnung1",
                                                     "Seriennummer", "Artikelnummer", "Einzelbetrag", "ID_Artikel",
                                                     "SummeBetrag",  "Pos.",       nullptr,   "intern"};

// Moves a part list between its stored text and the rows of a line grid, and decides which rows
// count as empty. SetText parses the text in the base class, scales the lines to the given price
// and writes them to the grid with prices in display form; SaveToText goes the other way and
// converts prices with the currency, net and VAT settings the object holds, so these must match
// the grid. Columns 0 and -2 carry the line type and the second text line. The emptiness test
// serves both saving and RemoveEmptyLines.
bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

TVisualDataTableClass::TVisualDataTableClass(TDataGridModel* grid) { grid_ = grid; }

void TVisualDataTableClass::SetText(const QString& text, bool secondCurrency, bool net, double vatRate,
                                    const TExactAmount& price)
{
    SetupPriceColumns(secondCurrency, net, *grid_);
    TGetDataGridDataPartList::SetText(text, secondCurrency, net, vatRate, price);
    try {
        DistributePrice(false, DisplayToStoredAmount(secondCurrency, net, vatRate, price));
    } catch (const ECurrencyRangeError&) {
        // a price beyond the exact range scales nothing: the lines keep their stored prices
    }
    // An empty list leaves the rows untouched; only the price columns have been set up by now.
    if (Lines().isEmpty())
        return;
    grid_->BeginUpdate();
    // the rows made at once: each step of the count walks every row
    int row = grid_->RowCount() - 1;
    // The first line overwrites the present last row, which should be a blank one: with 2 rows and
    // 3 lines, row is 1, the count becomes 4 and the lines fill rows 1 to 3.
    grid_->SetRowCount(row + int(Lines().size()));
    // each field's column, found once for all lines
    int column[kPartListFieldCount];
    for (int f = 0; f < kPartListFieldCount; ++f)
        column[f] = f > 0 && kGridField[f] && f != plfSummeBetrag
                        ? grid_->IndexOfFieldName(QString::fromLatin1(kGridField[f])) : -1;
    for (const TLine& line : Lines()) {
        for (int f = 1; f < kPartListFieldCount; ++f) {
            if (column[f] < 0)
                continue;
            // An empty price stays empty and is not put through the conversion.
            grid_->SetCells(column[f], row, f == plfEinzelbetrag && !line[f].isEmpty()
                                                ? StoredToDisplayPriceText(line[f], secondCurrency, net, vatRate)
                                                : line[f]);
        }
        grid_->SetCells(0, row, line[plfUnUsed]);
        // texts stored without a line type: a line with an article is an article line
        if (grid_->GetLineType(row).isEmpty() && grid_->HasArticle(row))
            grid_->SetLineType(row, QStringLiteral("*"));
        grid_->SetCells(-2, row, line[plfSecond]);
        ++row;
    }
    grid_->EndUpdate();
    const int col = grid_->IndexOfFieldName(u"Bezeichnung1");
    if (col >= 0)
        grid_->SetCol(col);
}

QString TVisualDataTableClass::SaveToText()
{
    Lines().clear();
    bool anyContent = false;
    // One row with content is enough to save all rows, blank ones between them too; with none the
    // list stays empty.
    for (int row = 1; row < grid_->RowCount() && !anyContent; ++row)
        anyContent = !IsEmptyPartListRow(*grid_, row);
    if (anyContent) {
        // each field's column, found once for all rows
        int column[kPartListFieldCount];
        // Unlike SetText, this also takes SummeBetrag, so the sum shown in the grid goes into the
        // text.
        for (int f = 0; f < kPartListFieldCount; ++f)
            column[f] = f > 0 && kGridField[f] ? grid_->IndexOfFieldName(QString::fromLatin1(kGridField[f])) : -1;
        Lines().reserve(grid_->RowCount() - 1);
        for (int row = 1; row < grid_->RowCount(); ++row) {
            TLine line;
            line[plfUnUsed] = grid_->Cells(0, row);
            line[plfSecond] = grid_->Cells(-2, row);
            for (int f = 1; f < kPartListFieldCount; ++f) {
                if (column[f] < 0)
                    continue;
                const QString cell = grid_->Cells(column[f], row);
                line[f] = f == plfEinzelbetrag && !cell.isEmpty() ? DisplayToStoredPriceText(cell, SecondCurrency(), Net(), VatRate())
                                               : cell;
            }
            Lines().append(std::move(line));
        }
    }
    SetCount(int(Lines().size()));
    return GetText();
}

bool TVisualDataTableClass::CheckSize()
{
    // SaveToText refills the lines of its object, so a probe does the work and this object's lines
    // stay as they are. The probe needs the same settings, since they decide the price texts and
    // with them the size.
    TVisualDataTableClass probe(grid_);
    probe.secondCurrency_ = secondCurrency_;
    probe.net_ = net_;
    probe.vatRate_ = vatRate_;
    probe.SetFlags(Flags());
    probe.SaveToText();
    // A size equal to kPartListMaxSize is already refused.
    if (probe.LinePartSize() < kPartListMaxSize)
        return true;
    SBShowMessage(PartListSizeMessage(probe.LinePartSize()));
    return false;
}

namespace {

// The columns whose cells make a row not empty, found once for all rows.
struct TContentColumns {
    int id, qty, serial, price, discount;
    int texts[4];
    explicit TContentColumns(const TDataGridModel& grid)
        : id(grid.IndexOfFieldName(u"ID_Artikel")), qty(grid.IndexOfFieldName(u"Stueck")),
          serial(grid.IndexOfFieldName(u"Seriennummer")), price(grid.IndexOfFieldName(u"Einzelbetrag")),
          discount(grid.IndexOfFieldName(u"Rabatt")),
          texts{grid.IndexOfFieldName(u"Bezeichnung1"), grid.IndexOfFieldName(u"Bezeichnung2"),
                grid.IndexOfFieldName(u"BestellNummer"), grid.IndexOfFieldName(u"Artikelnummer")}
    {
    }
};

bool IsEmptyRow(const TDataGridModel& grid, const TContentColumns& c, int row)
{
    // Such a line is kept however blank its cells are.
    if (grid.IsUnpricedLine(row))
        return false;
    auto cell = [&](int col) { return col >= 0 ? grid.Cells(col, row) : QString(); };
    bool isNumber = false;
    // Any whole number counts as an article here, 0 included.
    cell(c.id).trimmed().toLongLong(&isNumber);
    if (isNumber)
        return false;
    // A quantity in a column of no width does not save a row. The index test stands before
    // ColWidths, which therefore never gets -1.
    if (SafeStrToFloat(cell(c.qty)) != 0 && c.qty >= 0 && grid.ColWidths(c.qty) >= 1)
        return false;
    if (!Blank(cell(c.serial)) || SafeStrToFloat(cell(c.price)) != 0 || SafeStrToFloat(cell(c.discount)) != 0)
        return false;
    for (int col : c.texts)
        if (!Blank(cell(col)))
            return false;
    if (!Blank(grid.Cells(-2, row)))
        return false;
    // the row's long text as it is; a row without one has none
    const auto* longText = dynamic_cast<const TLongTextObject2*>(grid.Objects(0, row));
    // The cast gives null for a missing object or one of another kind, and both count as no long
    // text.
    return !(longText && longText->Data() && longText->Data()->HasData());
}

} // namespace

bool IsEmptyPartListRow(const TDataGridModel& grid, int row) { return IsEmptyRow(grid, TContentColumns(grid), row); }

void RemoveEmptyLines(TDataGridModel& grid, bool bracket)
{
    if (bracket)
        grid.BeginUpdate();
    const TContentColumns columns(grid);
    // Runs from the bottom up: removing row 3 turns row 4 into row 3, and that one has been
    // checked already.
    for (int row = grid.RowCount() - 1; row >= 1; --row)
        if (IsEmptyRow(grid, columns, row))
            grid.RemoveLine(row, false);
    if (bracket)
        grid.EndUpdate();
}
