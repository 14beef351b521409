// Excel 5 to 2003 workbooks (.xls) read from their BIFF records.
#pragma once
#include <QByteArray>
#include <QString>

#include "longtext/sheetimport/sheetbook.h"

// Excel 5 to 2003 workbooks (.xls): the OLE2 container's "Workbook" (else "Book")
// stream, its BIFF5/BIFF8 records read into sheets. Throws ESheetImport.
TWorkbook ReadXlsFile(const QString& fileName);
// The records of a workbook stream.
TWorkbook ReadXlsStream(const QByteArray& stream);
