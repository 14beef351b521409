// A sheet's cells collected while a reader walks it, within the limits.
#pragma once
#include <QString>

#include "longtext/sheetimport/sheetbook.h"

// Collects a sheet's cell texts while a reader walks it: references past
// XFD1048576 are refused, empty texts left out, a cell given twice keeps its
// last text, and the workbook holds at most kMaxWorkbookCells values.
class TSheetCells {
public:
    TSheetCells(TSheet& sheet, qint64& held) : sheet_(sheet), held_(held) {}
    void Add(int row, int col, QString text);
    // Cells in row and column order, each once.
    void Finish();

private:
    TSheet& sheet_;
    qint64& held_;
    bool ordered_ = true;
};

// The number of an RK value (integer or the top of a double, maybe divided by 100).
double RkValue(quint32 rk);
