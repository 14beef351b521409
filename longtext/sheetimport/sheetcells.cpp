// A sheet's cells collected while a reader walks it, within the limits.
#include "longtext/sheetimport/sheetcells.h"

#include <algorithm>
#include <cstring>

// Gathers the cells of one sheet and brings them into row and column order. Add only notes whether
// a cell came out of order; Finish sorts and removes doubles when that happened, so it has to run
// after the last Add. RkValue unpacks the short number form.
void TSheetCells::Add(int row, int col, QString text)
{
    if (row < 0 || col < 0 || row >= kMaxSheetRows || col >= kMaxSheetCols)
        throw ESheetImport(TSheetError::NotReadable);
    if (text.isEmpty())
        return;
    // The count runs on over the sheets sharing held_, and doubles that Finish removes later stay
    // counted.
    if (++held_ > kMaxWorkbookCells)
        throw ESheetImport(TSheetError::TooLarge, sheet_.Name);
    if (!sheet_.Cells.empty()) {
        const TSheetCell& last = sheet_.Cells.back();
        // An equal position counts as out of order too, so that Finish gets to remove the double.
        if (row < last.Row || (row == last.Row && col <= last.Col))
            ordered_ = false;
    }
    sheet_.Cells.push_back(TSheetCell { row, col, std::move(text) });
}

void TSheetCells::Finish()
{
    if (ordered_)
        return;
    auto& cells = sheet_.Cells;
    // Stable, so equal cells keep their order of arrival, which the rule below needs.
    std::stable_sort(cells.begin(), cells.end(), [](const TSheetCell& a, const TSheetCell& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
    });
    // the last of equal cells wins
    size_t out = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (out > 0 && cells[out - 1].Row == cells[i].Row && cells[out - 1].Col == cells[i].Col)
            cells[out - 1] = std::move(cells[i]);
        else
            cells[out++] = std::move(cells[i]);
    }
    cells.resize(out);
}

double RkValue(quint32 rk)
{
    double v;
    // Bit 1 marks an integer, bit 0 a division by 100: 4939 is 1234 * 4 + 3 and gives 12.34.
    // Otherwise the upper 30 bits are the top of a double whose other bits are zero.
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    if (rk & 1)
        v /= 100;
    return v;
}
