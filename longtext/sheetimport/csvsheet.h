// CSV files read as a workbook of one sheet.
#pragma once
#include <QByteArray>
#include <QString>

#include "longtext/sheetimport/sheetbook.h"

// Comma-separated files (.csv) as a workbook of one sheet named after the file.
// The field separator is the one of ";", "," and tab that the first row holds
// most often (a comma when none); rows end in CR LF, LF or CR; UTF-8, else
// Windows-1252. Throws ESheetImport (NotReadable) for a file that cannot be read
// or is larger than the readers take.
TWorkbook ReadCsvFile(const QString& fileName);
TWorkbook ReadCsvBytes(const QByteArray& bytes, const QString& sheetName);
