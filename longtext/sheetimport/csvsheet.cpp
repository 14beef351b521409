// CSV files read as a workbook of one sheet.
#include "longtext/sheetimport/csvsheet.h"

#include <QFile>
#include <QFileInfo>

#include "foundation/csvreader.h"

namespace {

// The separator the first row (outside quotes) holds most often; a comma when none.
char GuessSeparator(const QByteArray& bytes)
{
    // Quotes only toggle the state, so a doubled quote inside a field cancels itself out. The row
    // Name;"1,5";Ort counts two semicolons and no comma.
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\r' || c == '\n'))
            break;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == '\t')
            ++tabs;
    }
    // On a tie the comma wins over both others, and the semicolon wins over the tab: a;b,c has one
    // of each and is split at the comma.
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}

// Row ends as the reader takes them: a lone LF outside quotes becomes CR LF.
QByteArray WithCrLf(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '"')
            quoted = !quoted;
        // An LF after a CR stays as it is, so existing CR LF pairs aren't doubled; an LF inside
        // quotes belongs to the field.
        if (c == '\n' && !quoted && (i == 0 || bytes.at(i - 1) != '\r'))
            out.append('\r');
        out.append(c);
    }
    return out;
}

} // namespace

TWorkbook ReadCsvBytes(const QByteArray& bytes, const QString& sheetName)
{
    if (bytes.size() > kMaxSheetPartBytes)
        throw ESheetImport(TSheetError::NotReadable);
    TSheet sheet;
    sheet.Name = sheetName;
    TCSVReader reader(WithCrLf(bytes), GuessSeparator(bytes));
    qint64 cells = 0;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        const int row = reader.RowIndex();
        // The row is an index and the field count a number, hence the different comparisons.
        if (row >= kMaxSheetRows || reader.FieldCount() > kMaxSheetCols)
            throw ESheetImport(TSheetError::TooLarge, sheetName);
        for (int col = 0; col < reader.FieldCount(); ++col) {
            QString text = reader.GetField(col);
            // Empty fields give no cell and don't count towards the limit; the others keep their
            // row and column, so gaps survive.
            if (text.isEmpty())
                continue;
            if (++cells > kMaxWorkbookCells)
                throw ESheetImport(TSheetError::TooLarge, sheetName);
            sheet.Cells.push_back({row, col, std::move(text)});
        }
    }
    TWorkbook book;
    book.Sheets.push_back(std::move(sheet));
    return book;
}

TWorkbook ReadCsvFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSheetPartBytes)
        throw ESheetImport(TSheetError::NotReadable);
    // One byte more than allowed, so a file that grew after the size check is still refused by
    // ReadCsvBytes.
    const QByteArray bytes = file.read(kMaxSheetPartBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ESheetImport(TSheetError::NotReadable);
    // Only the last extension is dropped: "preise.nord.csv" gives the sheet "preise.nord".
    return ReadCsvBytes(bytes, QFileInfo(fileName).completeBaseName());
}
