// Converter between a part-list text and the rows of a line grid.
#pragma once
#include "partlines/gridreaders.h"

class TDataGridModel;

// Converter between a part-list text and the rows of a line grid (its reader object).
class TVisualDataTableClass : public TGetDataGridDataPartList {
    Q_OBJECT
public:
    explicit TVisualDataTableClass(TDataGridModel* grid);

    // Price columns for the flags, the text parsed and scaled to `price` (display form),
    // its lines written from the grid's last row on.
    void SetText(const QString& text, bool secondCurrency, bool net, double vatRate, const TExactAmount& price) override;
    // The grid's rows 1.. as a part-list text with this converter's flags; the header alone
    // when no row has content.
    QString SaveToText();
    // The size rule; shows its message and answers false for a text too large.
    bool CheckSize();
};

// A row with nothing in it (unpriced lines never are).
bool IsEmptyPartListRow(const TDataGridModel& grid, int row);
// Removes the empty rows from the last to row 1.
void RemoveEmptyLines(TDataGridModel& grid, bool bracket);
