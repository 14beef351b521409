// Workbooks as the spreadsheet readers give them: sheets, cell texts, limits and errors.
#include "longtext/sheetimport/sheetbook.h"

#include <QFileInfo>
#include <cmath>

#include "longtext/sheetimport/csvsheet.h"
#include "longtext/sheetimport/xlsreader.h"
#include "longtext/sheetimport/xlsxreader.h"
#include "platform/numfmt.h"

// Common ground of the spreadsheet readers: it sends a file to the reader its extension names and
// gives them one way to turn stored numbers, booleans and error codes into cell texts. A number
// passes two steps: NumberFormatDateKind sorts the cell's format into date, time, both or neither,
// and SheetNumberText writes the value by that result and the workbook's date system. Sheet sizes
// are worked out from the cells on each call.
int TSheet::RowCount() const
{
    int n = 0;
    for (const TSheetCell& c : Cells)
        n = qMax(n, c.Row + 1);
    return n;
}

int TSheet::ColCount() const
{
    int n = 0;
    for (const TSheetCell& c : Cells)
        n = qMax(n, c.Col + 1);
    return n;
}

ESheetImport::ESheetImport(TSheetError kind, const QString& sheet)
    : std::runtime_error("spreadsheet not readable"), Kind(kind), Sheet(sheet)
{
}

TDateKind NumberFormatDateKind(int formatId, const QString& code)
{
    // Built-in ids are settled before the code is looked at; only ids from 164 on, or negative
    // ones, reach the scan below.
    if (formatId >= 14 && formatId <= 17)
        return TDateKind::Date;
    if (formatId >= 18 && formatId <= 21)
        return TDateKind::Time;
    if (formatId == 22)
        return TDateKind::DateTime;
    if (formatId >= 45 && formatId <= 47)
        return TDateKind::Time;
    // Other built-in formats are numbers; their codes are localised names.
    if (formatId >= 0 && formatId < 164)
        return TDateKind::None;
    // The letters seen decide the kind, and m counts as month only without h or s: "mm.yy" is a
    // date, "hh:mm" a time, "d.m.yy h:mm" both.
    bool d = false, m = false, y = false, h = false, s = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        switch (code.at(i).toLower().unicode()) {
        case '"': {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote or bracket ends the scan, as the rest belongs to it.
            i = close < 0 ? code.size() : close;
            break;
        }
        case '[': {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // elapsed time: [h], [mm], [ss]
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size() &&
                QStringLiteral("hms").contains(inner.at(0)))
                h = true;
            i = close < 0 ? code.size() : close;
            break;
        }
        case '\\':
        case '_':
        case '*': ++i; break;   // the next character is literal or padding
        case 'd': d = true; break;
        case 'm': m = true; break;
        case 'y': y = true; break;
        case 'h': h = true; break;
        case 's': s = true; break;
        default: break;
        }
    }
    const bool time = h || s;
    const bool date = d || y || (m && !time);
    if (date && time)
        return TDateKind::DateTime;
    if (date)
        return TDateKind::Date;
    if (time)
        return TDateKind::Time;
    return TDateKind::None;
}

QString SheetBoolText(bool value)
{
    return value ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

QString SheetNumberText(double value, TDateKind kind, bool date1904)
{
    if (!std::isfinite(value))
        return QString();
    // 31.12.9999 is the last day either system reaches.
    if (kind != TDateKind::None && value >= 0 && value < (date1904 ? 2957004.0 : 2958466.0)) {
        // Negative values and those past the last day fall through to the plain number text.
        TDateTime dt = value;
        // Both systems are brought to one day count: day 0 of the 1904 system becomes 1462, day 1
        // of the 1900 system becomes 2. Values below 1 are bare times and stay.
        if (date1904)
            dt += 1462;
        else if (value >= 1 && value < 61)
            dt += 1;   // before the 1900 system's phantom 29 February
        // To whole seconds, or a noon stored as 0.499999999 would show as 11:59:59.
        dt = std::round(dt * 86400.0) / 86400.0;
        switch (kind) {
        case TDateKind::Date: return DateToStr(dt);
        case TDateKind::Time: return TimeToStr(dt);
        case TDateKind::DateTime: return DateTimeToStr(dt);
        case TDateKind::None: break;
        }
    }
    return FloatToStr(value);
}

QString SheetErrorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    // TSheetCells::Add leaves out the empty text, so such a cell is dropped.
    default: return QString();
    }
}

TWorkbook ReadSpreadsheetFile(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix == QLatin1String("XLSX"))
        return ReadXlsxFile(fileName);
    if (suffix == QLatin1String("CSV"))
        return ReadCsvFile(fileName);
    return ReadXlsFile(fileName);
}
