// "Excel- oder CSV-Datei einfügen": a workbook's sheets inserted as tables at the caret.
#pragma once
#include <QString>

#include "longtext/sheetimport/sheetbook.h"

class TLongTextEdit;

// "Excel- oder CSV-Datei einfügen" after its open dialog: reads the whole file, then inserts each sheet holding a value as a table at the
// caret, in sheet order, as one undo step. A file that cannot be read or a sheet too
// large to insert is told in a message; then nothing is inserted and the result is false.
bool InsertSpreadsheetFile(TLongTextEdit* editor, const QString& fileName);

// The tables of a workbook at the caret (one undo step); throws ESheetImport
// (TooLarge) before inserting anything when a sheet exceeds the limits. Tables
// that would nest too deep or hold too much at the caret are refused with the
// message of ShowTablesRefused; nothing goes in then. The number of tables inserted.
int InsertWorkbookTables(TLongTextEdit* editor, const TWorkbook& book);

// The German message of a read error.
QString SheetImportMessage(const ESheetImport& error, const QString& fileName);
