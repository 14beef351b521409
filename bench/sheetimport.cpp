// Spreadsheet import: reading a workbook of 5,000 x 20 cells (XLSX written by
// libxlsxwriter, XLS as BIFF8 records in an OLE2 file written by libgsf), and
// inserting a 500 x 20 sheet as a table with the document laid out, beside
// the bare Qt table operations.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextTable>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include "longtext/editor/longtextedit.h"
#include "longtext/sheetimport/sheetimport.h"
#include "longtext/sheetimport/xlsreader.h"
#include "longtext/sheetimport/xlsxreader.h"
#include "platform/numfmt.h"
#include "qtbenchmain.h"
#include "tests/longtext/sheetfixtures.h"

namespace {

// The writers of both files and Check share these sizes: 5,000 x 20 makes 100,000 cells. The table
// benchmarks take only kCols from here and set their 500 rows themselves.
constexpr int kRows = 5000;
constexpr int kCols = 20;

// Every fourth column text (article names, many repeated), the others numbers, a date column.
QString CellText(int r, int c)
{
    // Names repeat every 700 rows but differ by column: rows 1 and 701 of column 4 both give
    // "Artikel 1-4". The five text columns so hold 3,500 different texts in 25,000 cells.
    return QStringLiteral("Artikel %1-%2").arg(r % 700).arg(c);
}
double CellNumber(int r, int c)
{
    // Odd columns get quarters, even ones whole numbers: row 3 gives 1.75 in column 1 and 11 in
    // column 2.
    return c % 2 ? r * 0.25 + c : r * 3 + c;
}

const QString& Folder()
{
    // Lives until the program ends, so the files stay there for every repeated call of a
    // benchmark; its destructor then removes them.
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

QString XlsxFile()
{
    // The static initialiser writes the file on the first call only; later calls just return the
    // path.
    static const QString path = [] {
        const QString p = Folder() + QStringLiteral("/bench.xlsx");
        lxw_workbook* book = workbook_new(QFile::encodeName(p).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Artikel");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd.mm.yyyy");
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                // Columns 0, 4, 8, 12 and 16 are text. Column 19 is the date column, with a serial
                // one day higher in each row. XlsFile follows the same pattern, so both readers
                // get the same cells.
                if (c % 4 == 0)
                    worksheet_write_string(sheet, r, c, CellText(r, c).toUtf8().constData(), nullptr);
                else if (c == 19)
                    worksheet_write_number(sheet, r, c, 45000 + r, date);
                else
                    worksheet_write_number(sheet, r, c, CellNumber(r, c), nullptr);
            }
        }
        // Only this call writes the file. It also frees the book with its sheet and format, so
        // none of the pointers may be used after it.
        workbook_close(book);
        return p;
    }();
    return path;
}

QString XlsFile()
{
    using namespace sheetfixture;
    static const QString path = [] {
        // shared strings in records of at most 8,224 bytes
        QStringList strings;
        // Maps each text to its position in `strings`, the number by which the cells refer to it.
        // The order of `strings` must therefore not change once the index is filled.
        QHash<QString, int> index;
        for (int r = 0; r < kRows; ++r) {
            // The step of 4 must match the c % 4 == 0 test of the cell loop: a text missing here
            // would get index 0 there and silently show the first string.
            for (int c = 0; c < kCols; c += 4) {
                const QString t = CellText(r, c);
                if (!index.contains(t)) {
                    index.insert(t, int(strings.size()));
                    strings << t;
                }
            }
        }
        QByteArray sst;
        // The table starts with two counts: all text cells (5,000 rows x 5 text columns = 25,000),
        // then the different strings.
        QByteArray body = U32(kRows * 5) + U32(quint32(strings.size()));
        // The first record is the SST itself; once it is full, the rest follows in CONTINUE
        // records.
        int id = 0x00FC;
        for (const QString& s : strings) {
            const QByteArray item = Str(s);
            // A string that no longer fits goes whole into the next record, so none is split: with
            // 8,210 bytes in the body, an item of 20 would make 8,230 and starts a new record.
            if (body.size() + item.size() > 8224) {
                sst += Rec(id, body);
                body.clear();
                id = 0x003C;
            }
            body += item;
        }
        // The loop writes a record only when the next string does not fit, so the last body is
        // still open here.
        sst += Rec(id, body);
        XlsBuilder b;
        // Cells name their format by its place in this order: Xf(0) is 0, Xf(164) is 1. The date
        // cells pass 1 and so reach format 164; another Xf put before it would shift them.
        b.Globals = Rec(0x0042, U16(1200)) + Format(164, QStringLiteral("dd.mm.yyyy")) + Xf(0) + Xf(164) + sst;
        QByteArray cells;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                if (c % 4 == 0)
                    cells += LabelSst(r, c, quint32(index.value(CellText(r, c))));
                else if (c == 19)
                    cells += Number(r, c, 45000 + r, 1);
                else
                    cells += Number(r, c, CellNumber(r, c));
            }
        }
        b.Sheets << qMakePair(QByteArray("Artikel"), cells);
        const QString p = Folder() + QStringLiteral("/bench.xls");
        WriteOle(p, b.Stream());
        return p;
    }();
    return path;
}

void Check(const TWorkbook& book, benchmark::State& state)
{
    // Compares the counts only, not the contents. The sheet count is tested first, so Sheets[0] is
    // not touched in an empty workbook.
    if (book.Sheets.size() != 1 || book.Sheets[0].Cells.size() != size_t(kRows * kCols))
        state.SkipWithError("workbook not read whole");
}

void BM_ReadXlsx5000x20(benchmark::State& state)
{
    // Fetched before the loop, so that writing the file is not timed.
    const QString path = XlsxFile();
    for (auto _ : state) {
        const TWorkbook book = ReadXlsxFile(path);
        Check(book, state);
    }
}
BENCHMARK(BM_ReadXlsx5000x20)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ReadXls5000x20(benchmark::State& state)
{
    const QString path = XlsFile();
    for (auto _ : state) {
        const TWorkbook book = ReadXlsFile(path);
        Check(book, state);
    }
}
BENCHMARK(BM_ReadXls5000x20)->Iterations(10)->Unit(benchmark::kMillisecond);

// 500 x 20 cells inserted as a table and the whole document laid out.
void BM_InsertTable500x20(benchmark::State& state)
{
    TWorkbook book;
    TSheet sheet;
    sheet.Name = QStringLiteral("Artikel");
    for (int r = 0; r < 500; ++r) {
        for (int c = 0; c < kCols; ++c)
            sheet.Cells.push_back({r, c, c % 4 ? FloatToStr(CellNumber(r, c)) : CellText(r, c)});
    }
    book.Sheets.push_back(sheet);
    QWidget window;
    // The window is the parent and deletes the editor when it goes out of scope.
    auto* edit = new TLongTextEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(900, 700);
    ShowActiveWindow(window);
    for (auto _ : state) {
        // Emptying the editor and handling the events this leaves are kept out of the time, so
        // each insertion starts from an empty document.
        state.PauseTiming();
        edit->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        if (InsertWorkbookTables(edit, book) != 1)
            state.SkipWithError("no table");
        // Qt lays out long documents lazily; asking for the size makes it finish the layout within
        // the timed part.
        benchmark::DoNotOptimize(edit->document()->documentLayout()->documentSize());
    }
}
BENCHMARK(BM_InsertTable500x20)->Iterations(5)->Unit(benchmark::kMillisecond);

// The bare Qt operations beside it: a plain QTextEdit, a 500 x 20 table without
// formats, the same texts cell by cell, one edit block, the document laid out.
void BM_BareQtTable500x20(benchmark::State& state)
{
    QWidget window;
    auto* edit = new QTextEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(900, 700);
    ShowActiveWindow(window);
    for (auto _ : state) {
        state.PauseTiming();
        edit->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        QTextCursor c = edit->textCursor();
        // The edit block joins the 10,000 insertions into one change, so the layout is not updated
        // after each cell. It has to end before the size is asked for.
        c.beginEditBlock();
        QTextTable* table = c.insertTable(500, kCols);
        for (int r = 0; r < 500; ++r) {
            for (int col = 0; col < kCols; ++col)
                table->cellAt(r, col).firstCursorPosition().insertText(
                    col % 4 ? FloatToStr(CellNumber(r, col)) : CellText(r, col));
        }
        c.endEditBlock();
        benchmark::DoNotOptimize(edit->document()->documentLayout()->documentSize());
    }
}
BENCHMARK(BM_BareQtTable500x20)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
