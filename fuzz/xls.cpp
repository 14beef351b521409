// libFuzzer target: .xls workbooks, as an OLE2 container (read from a file as the
// import does) or as the bare records of the workbook stream. They read into sheets
// or fail with a spreadsheet error, within the time bound.
#include "longtext/sheetimport/xlsreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TWorkbook book;
        if (bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4))) {
            static QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("input.xls"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            file.write(bytes);
            file.close();
            book = ReadXlsFile(path);
        } else {
            book = ReadXlsStream(bytes);
        }
        for (const TSheet& sheet : book.Sheets)
            (void)(qint64(sheet.RowCount()) * sheet.ColCount());
    } catch (const ESheetImport&) {
    }
    return 0;
}
