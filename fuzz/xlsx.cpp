// libFuzzer target: .xlsx packages, read from a file as the import does. They read
// into sheets or fail with a spreadsheet error, within the time bound.
#include "longtext/sheetimport/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    try {
        const TWorkbook book = ReadXlsxFile(path);
        for (const TSheet& sheet : book.Sheets)
            (void)(qint64(sheet.RowCount()) * sheet.ColCount());
    } catch (const ESheetImport&) {
    }
    return 0;
}
