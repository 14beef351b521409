// "Excel- oder CSV-Datei einfügen": a workbook's sheets inserted as tables at the caret.
#include "longtext/sheetimport/sheetimport.h"

#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"

// Takes a workbook from file to tables in the editor and words the errors met on the way.
// InsertSpreadsheetFile reads the whole file before the document is touched, then
// InsertWorkbookTables checks the sizes, tries the tables in a document set aside and only then
// inserts them at the caret. Errors travel as ESheetImport up to InsertSpreadsheetFile, which
// shows them as a message.
QString SheetImportMessage(const ESheetImport& error, const QString& fileName)
{
    switch (error.Kind) {
    case TSheetError::Encrypted:
        return QStringLiteral("Die Datei <b>%1</b> ist mit einem Kennwort geschützt.")
            .arg(HtmlEscape(QFileInfo(fileName).fileName()));
    case TSheetError::TooLarge:
        if (error.Sheet.isEmpty())
            return QStringLiteral("Die Datei <b>%1</b> ist zu groß zum Einfügen.")
                .arg(HtmlEscape(QFileInfo(fileName).fileName()));
        return QStringLiteral("Das Blatt <b>%1</b> ist zu groß zum Einfügen.").arg(HtmlEscape(error.Sheet));
    case TSheetError::NoLibrary:
        return QStringLiteral("Excel-Dateien können hier nicht gelesen werden. %1").arg(HtmlEscape(error.Sheet));
    case TSheetError::NotReadable:
        break;
    }
    return QStringLiteral("Die Datei <b>%1</b> kann nicht als Excel-Datei gelesen werden.")
        .arg(HtmlEscape(QFileInfo(fileName).fileName()));
}

namespace {

// Each sheet holding a value as a table at the cursor, in sheet order (with the
// default look when `look`); the number of tables.
int InsertTables(QTextCursor& c, const TWorkbook& book, bool look)
{
    int inserted = 0;
    for (const TSheet& sheet : book.Sheets) {
        if (sheet.Cells.empty())
            continue;
        QTextTableFormat bare;
        bare.setBorderCollapse(true);
        // The table spans from A1, so empty rows and columns ahead of the first value are kept.
        QTextTable* table = c.insertTable(sheet.RowCount(), sheet.ColCount(), bare);
        if (!table)
            continue;
        if (look)
            SetDefaultTableLook(table);
        for (const TSheetCell& cell : sheet.Cells) {
            QTextCursor at = table->cellAt(cell.Row, cell.Col).firstCursorPosition();
            at.insertText(cell.Text);
        }
        // From the last cell the next block is the one behind the table; without this step the
        // next sheet's table would land inside this one.
        c = table->lastCursorPosition();
        c.movePosition(QTextCursor::NextBlock);
        ++inserted;
    }
    return inserted;
}

} // namespace

int InsertWorkbookTables(TLongTextEdit* editor, const TWorkbook& book)
{
    if (!editor || !editor->CanChange())
        return 0;
    // Every sheet is checked before the first is inserted, so a late one that is too large leaves
    // the document as it was. The extent counts, not the number of values: a single value in
    // A50001 makes 50001 cells and is refused.
    for (const TSheet& sheet : book.Sheets) {
        const qint64 rows = sheet.RowCount(), cols = sheet.ColCount();
        if (cols > kMaxInsertSheetCols || rows * cols > kMaxInsertSheetCells)
            throw ESheetImport(TSheetError::TooLarge, sheet.Name);
    }
    // The tables made aside first: they must fit where the caret stands.
    {
        TL2Document aside{TL2Document::Unlaid()};
        QTextCursor at(&aside);
        // Without the default look, as this copy only serves the check of whether the tables fit.
        InsertTables(at, book, false);
        if (!TablesFitAt(editor->textCursor(), &aside)) {
            ShowTablesRefused();
            return 0;
        }
    }
    QTextCursor c = editor->textCursor();
    // The selected text stays; the tables go in at the caret's end of the selection.
    c.clearSelection();
    // The edit block joins all tables into one undo step.
    c.beginEditBlock();
    const int inserted = InsertTables(c, book, true);
    c.endEditBlock();
    // The caret moves behind the last table; with nothing inserted it stays, and so does the
    // selection.
    if (inserted > 0)
        editor->setTextCursor(c);
    return inserted;
}

bool InsertSpreadsheetFile(TLongTextEdit* editor, const QString& fileName)
{
    if (!editor || !editor->CanChange() || fileName.isEmpty())
        return false;
    try {
        const TWorkbook book = ReadSpreadsheetFile(fileName);
        // A workbook without a single value gives false with no message.
        return InsertWorkbookTables(editor, book) > 0;
    } catch (const ESheetImport& e) {
        SBShowMessage(SheetImportMessage(e, fileName));
    } catch (const std::bad_alloc&) {
        // Running out of memory is told as a file that cannot be read.
        SBShowMessage(SheetImportMessage(ESheetImport(TSheetError::NotReadable), fileName));
    }
    return false;
}
