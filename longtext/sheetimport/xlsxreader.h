// Excel 2007 workbooks (.xlsx) read from their ZIP package.
#pragma once
#include <QString>

#include "longtext/sheetimport/sheetbook.h"

// Excel 2007 workbooks (.xlsx): the ZIP package's workbook, relations, shared
// strings, styles and worksheets. Throws ESheetImport. `unpacked`, when given,
// gets the bytes unpacked from the package, however the reading ends.
TWorkbook ReadXlsxFile(const QString& fileName, qint64* unpacked = nullptr);
