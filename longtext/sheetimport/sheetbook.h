// Workbooks as the spreadsheet readers give them: sheets, cell texts, limits and errors.
#pragma once
#include <QString>
#include <stdexcept>
#include <vector>

// A workbook as the spreadsheet readers give it: the worksheets in order, each
// with the text of every cell that holds a value (row and column from 0).

struct TSheetCell {
    int Row = 0;
    int Col = 0;
    QString Text;
};

struct TSheet {
    QString Name;
    std::vector<TSheetCell> Cells;
    // Rows and columns from A1 to the last row and column holding a value.
    int RowCount() const;
    int ColCount() const;
};

struct TWorkbook {
    std::vector<TSheet> Sheets;
};

// Why a file could not be read whole.
enum class TSheetError { NotReadable, Encrypted, TooLarge, NoLibrary };

class ESheetImport : public std::runtime_error {
public:
    explicit ESheetImport(TSheetError kind, const QString& sheet = QString());
    TSheetError Kind;
    QString Sheet;   // the sheet of TooLarge (empty: the file); why the library is missing for NoLibrary
};

// Limits of what the readers take.
inline constexpr qint64 kMaxSheetPartBytes = 64 * 1024 * 1024;   // one stream or ZIP entry, unpacked
// All parts of one .xlsx reading, unpacked: a sheet that can be inserted (kMaxInsertSheetCells
// values) is a few megabytes of XML, so this holds dozens of them.
inline constexpr qint64 kMaxXlsxUnpackedBytes = 2 * kMaxSheetPartBytes;
inline constexpr int kMaxSheetRows = 1048576;                     // XFD1048576
inline constexpr int kMaxSheetCols = 16384;
inline constexpr qint64 kMaxWorkbookCells = 4 * 1024 * 1024;      // values held while reading
inline constexpr int kMaxXmlDepth = 256;
// Limits of a sheet that is inserted as a table.
inline constexpr qint64 kMaxInsertSheetCells = 50000;
inline constexpr int kMaxInsertSheetCols = 256;

// Number formats that show a date, a time or both.
enum class TDateKind { None, Date, DateTime, Time };
// Built-in formats 14-22 and 45-47; others by their code: d, m, y, h or s outside
// quotes, brackets and escapes.
TDateKind NumberFormatDateKind(int formatId, const QString& code);

// Cell texts: "Ja"/"Nein", numbers in the program's float text, dates in the short
// date format (date1904: the 1904 date system).
QString SheetBoolText(bool value);
QString SheetNumberText(double value, TDateKind kind, bool date1904);
// The text of a stored error code (0x07 "#DIV/0!"); empty for an unknown code.
QString SheetErrorText(int code);

// Reads a file with the reader its extension names, in any case: XLSX, CSV, else XLS.
TWorkbook ReadSpreadsheetFile(const QString& fileName);
