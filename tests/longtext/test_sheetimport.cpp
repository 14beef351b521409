// Tests of importing XLS and XLSX sheets as tables: records, cell kinds, dates, bad files.
#include <gtest/gtest.h>

#include <QDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <xlsxwriter.h>

#include "foundation/messagebox.h"
#include "longtext/actions/docitems.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/sheetimport/partxml.h"
#include "longtext/sheetimport/sheetimport.h"
#include "longtext/sheetimport/xlsreader.h"
#include "longtext/sheetimport/xlsxreader.h"
#include "rvatestkit.h"
#include "sheetfixtures.h"
#include "support/testsupport.h"

using namespace sheetfixture;

namespace {
// Joins the rows into one std::string, so that a failed comparison prints the whole sheet as
// readable lines rather than as a list of QStrings.
std::string Joined(const QStringList& rows)
{
    return rows.join(QLatin1Char('\n')).toStdString();
}
} // namespace
using testsupport::TempFolder;

namespace {

// Every message box answered and kept.
struct Messages {
    // The texts of the boxes in the order they were asked for. An empty list means that the call
    // under test told the user nothing.
    QStringList Texts;
    Messages()
    {
        // The hook holds this object's address, so the object has to stay where it is until the
        // destructor takes the hook off. The default-built answer lets the code under test go on
        // without waiting for a user.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            Texts << r.text;
            return TMessageBoxAnswer();
        });
    }
    // Without this, a box shown by a later test would write into a destroyed list. The hook is
    // cleared, not set back to an earlier one, so two of these objects must not be alive at the
    // same time.
    ~Messages() { SetMessageBoxHook({}); }
};

// Looks only at the direct children of the root frame: a table nested in a cell of another would
// not be counted.
QList<QTextTable*> Tables(QTextDocument* doc)
{
    QList<QTextTable*> tables;
    for (QTextFrame* f : doc->rootFrame()->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(f))
            tables << t;
    }
    return tables;
}

// Turns the sparse cell list into full rows with "|" between the columns, so that a gap shows as
// an empty field: a sheet holding just B2 gives "|" and "|B2". A sheet of no rows gives an empty
// list.
QStringList SheetRows(const TSheet& sheet)
{
    QStringList rows;
    for (int r = 0; r < sheet.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < sheet.ColCount(); ++c)
            cells << QString();
        for (const TSheetCell& cell : sheet.Cells) {
            // The column is used as an index unchecked, so the cells have to lie within
            // ColCount(). Of two cells in one place, the later one in the list wins.
            if (cell.Row == r)
                cells[cell.Col] = cell.Text;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The look an inserted table should have, taken from a 1 x 1 table in a scratch document. It goes
// through SetDefaultTableLook, so the expectation follows when that default changes.
TRVTableProps DefaultLook()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextTable* t = c.insertTable(1, 1);
    SetDefaultTableLook(t);
    return TableProps(t);
}

// The workbook of the menu check, written by libxlsxwriter: an empty first sheet, a second of 2 x 3.
QString WriteCheckWorkbook(const TempFolder& dir)
{
    const QString path = dir.file(QStringLiteral("Mappe.xlsx"));
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    workbook_add_worksheet(book, "Leer");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Daten");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "Text", nullptr);
    worksheet_write_number(sheet, 0, 1, 3.5, nullptr);
    worksheet_write_boolean(sheet, 0, 2, 1, nullptr);
    worksheet_write_boolean(sheet, 1, 0, 0, nullptr);
    // The formula is stored along with its result, 7. The test expects that stored value in the
    // table.
    worksheet_write_formula_num(sheet, 1, 1, "=1+6", nullptr, 7);
    lxw_datetime dt = {2024, 3, 5, 0, 0, 0};
    // A date is stored as a plain day number, here 45356. Only the cell's format marks it as a
    // date, so without the format the table would show the number.
    worksheet_write_datetime(sheet, 1, 2, &dt, date);
    // The file is written on closing, so the path is of use only after this. An ASSERT can't stand
    // here, because it needs a function that returns void.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

} // namespace

TEST(SheetImport, XlsxFromLibxlsxwriterInsertsOneTableUndoneInOneStep)
{
    TempFolder dir;
    const QString path = WriteCheckWorkbook(dir);
    TLongTextEdit edit;
    edit.setPlainText(QStringLiteral("Vorher"));
    edit.moveCursor(QTextCursor::End);
    // Setting the text may leave the document modified. The flag is cleared so that the check
    // further down shows the effect of the insertion alone.
    edit.document()->setModified(false);
    Messages boxes;
    ASSERT_TRUE(InsertSpreadsheetFile(&edit, path));
    EXPECT_TRUE(boxes.Texts.isEmpty());
    const QList<QTextTable*> tables = Tables(edit.document());
    // One table for two sheets: the empty sheet "Leer" gives none and is passed over without a
    // message. This is an ASSERT because tables[0] is used next.
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[0]->columns(), 3);
    // The texts come out in German form whatever the file says: a decimal comma, Ja and Nein, and
    // dd.mm.yyyy although the cell's format is yyyy-mm-dd. The format decides that it is a date,
    // not how the date is written.
    EXPECT_EQ(rvatest::CellRows(tables[0]), (QStringList {QStringLiteral("Text|3,5|Ja"), QStringLiteral("Nein|7|05.03.2024")}));
    EXPECT_EQ(TableProps(tables[0]), DefaultLook());
    EXPECT_TRUE(edit.document()->isModified());
    EXPECT_TRUE(edit.toPlainText().startsWith(QStringLiteral("Vorher")));

    // A single undo has to take back the whole insertion. The tables are then looked up anew,
    // since the pointers from before belong to a table that is gone.
    edit.undo();
    EXPECT_TRUE(Tables(edit.document()).isEmpty());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Vorher"));
}

TEST(SheetImport, SheetsGoInOrderAtTheCaretAndTextAroundStays)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("zwei.xlsx"));
    ASSERT_TRUE(WriteZip(path, XlsxParts({
        {QStringLiteral("Eins"), SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>erstes</t></is></c></row>")},
        {QStringLiteral("Leer"), SheetXml("")},
        {QStringLiteral("Zwei"), SheetXml("<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>")},
    })));
    TLongTextEdit edit;
    edit.setPlainText(QStringLiteral("VorherNachher"));
    QTextCursor c = edit.textCursor();
    // Position 6 lies just behind the six letters of "Vorher", so the tables have to split the
    // text between its two words.
    c.setPosition(6);
    edit.setTextCursor(c);
    Messages boxes;
    ASSERT_TRUE(InsertSpreadsheetFile(&edit, path));
    const QList<QTextTable*> tables = Tables(edit.document());
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(rvatest::CellRows(tables[0]), QStringList {QStringLiteral("erstes")});
    // The only cell is B2, yet the table is 2 x 2: a sheet is taken from A1 on, so the empty first
    // row and first column are kept.
    EXPECT_EQ(rvatest::CellRows(tables[1]), (QStringList {QStringLiteral("|"), QStringLiteral("|2")}));
    EXPECT_LT(tables[0]->firstPosition(), tables[1]->firstPosition());
    const QString text = edit.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vorher"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Nachher"))) << text.toStdString();
    // Two tables were inserted, and still one undo brings the text back in one piece. The sheets
    // of a file have to share one undo step.
    edit.undo();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("VorherNachher"));
}

TEST(SheetImport, XlsFromAnIndependentWriterGivesItsTextsAndNumbers)
{
    const TWorkbook book = ReadXlsFile(testsupport::FixturePath(QStringLiteral("sheetimport/small.xls")));
    // The reader keeps the empty middle sheet in its list. Leaving it out is done on insertion,
    // which is why three sheets here give two tables at the end of the test.
    ASSERT_EQ(book.Sheets.size(), 3u);
    EXPECT_EQ(book.Sheets[0].Name, QStringLiteral("Stückliste"));
    EXPECT_EQ(Joined(SheetRows(book.Sheets[0])), Joined(QStringList {
        QStringLiteral("Artikel|Menge|Preis"),
        QStringLiteral("Schraube M4 × 20|250|0,125"),
        QStringLiteral("Mutter „rund“|-3|1234567,5"),
        QStringLiteral("Lieferung||05.03.2024"),
        QStringLiteral("Ja|Nein|"),
    }));
    EXPECT_TRUE(book.Sheets[1].Cells.empty());
    EXPECT_EQ(SheetRows(book.Sheets[2]), (QStringList {QStringLiteral("|"), QStringLiteral("|B2")}));

    TLongTextEdit edit;
    Messages boxes;
    ASSERT_TRUE(InsertSpreadsheetFile(&edit, testsupport::FixturePath(QStringLiteral("sheetimport/small.xls"))));
    EXPECT_EQ(Tables(edit.document()).size(), 2);
}

namespace {

// SST of three strings over three records: the second string's characters go on
// in a CONTINUE behind an option byte (now two bytes each), the third starts a CONTINUE.
QByteArray SplitSst()
{
    // The SST record starts with the total and the distinct number of strings, both 3. The second
    // string announces 12 characters, with option byte 0 for one byte each, but only the 5 of
    // "Schra" fit in before the record ends.
    const QByteArray first = Rec(0x00FC, U32(3) + U32(3) + Str(QStringLiteral("Preis")) + U16(12) + QByteArray(1, 0) +
                                         QByteArray("Schra"));
    // Option byte 1: from here on each character takes two bytes. The remaining 7 characters, "ube
    // M4Ω", complete the announced 12, and the Ω could not be written in one byte.
    QByteArray rest(1, 1);
    for (QChar ch : QStringLiteral("ube M4Ω"))
        rest += U16(ch.unicode());
    return first + Rec(0x003C, rest) + Rec(0x003C, Str(QStringLiteral("Ende")));
}

XlsBuilder RichBook()
{
    XlsBuilder b;
    // The order of the Xf records gives their index: 0 is the plain one and 1 uses format 164, the
    // date. Cells name a format by this index, so a new Xf has to go behind these two.
    b.Globals = Rec(0x0042, U16(1200)) + Format(164, QStringLiteral("dd.mm.yyyy")) + Xf(0) + Xf(164) + SplitSst();
    // One MULRK record for row 2, columns 0 to 2: row, first column, pairs of format index and
    // packed number, then the last column. In a packed number, bit 1 means an integer and bit 0 a
    // division by 100. So (5 << 2) | 2 is 5, 0x3FF40000 is the upper half of the double 1.25, and
    // (1234 << 2) | 3 is 12.34.
    const QByteArray mulrk = Rec(0x00BD, U16(2) + U16(0) + U16(0) + U32((5u << 2) | 2) + U16(0) + U32(0x3FF40000u) +
                                             U16(0) + U32((1234u << 2) | 3) + U16(2));
    // A formula with a text result carries no text itself; it follows in the STRING record 0x0207.
    // The 0x04BC record between the two has to be stepped over without forgetting which cell waits
    // for the text, or "Summe" would be lost. The other special formulas hold a truth value and an
    // error code directly.
    b.Sheets << qMakePair(QByteArray("Daten"),
                          LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2) + BoolErr(1, 0, 1, false) +
                              BoolErr(1, 1, 0x07, true) + FormulaSpecial(1, 2, 0, 0) + Rec(0x04BC, QByteArray(8, 0)) +
                              Rec(0x0207, Str(QStringLiteral("Summe"))) + mulrk + Number(3, 0, 45356, 1) +
                              Formula(3, 1, 7) + FormulaSpecial(3, 2, 1, 0) + Label(4, 0, QStringLiteral("Zeile €")) +
                              FormulaSpecial(4, 1, 2, 0x2A) + Rec(0x027E, Cell(4, 2) + U32((17u << 2) | 2)));
    return b;
}

} // namespace

TEST(SheetImport, XlsRecordsOfBiff8)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("biff8.xls"));
    ASSERT_TRUE(WriteOle(path, RichBook().Stream()));
    const TWorkbook book = ReadXlsFile(path);
    ASSERT_EQ(book.Sheets.size(), 1u);
    EXPECT_EQ(book.Sheets[0].Name, QStringLiteral("Daten"));
    // Each row mixes record kinds. The number 45356 shows as a date only because its cell names
    // format index 1, while the formula's 7 beside it stays a number.
    EXPECT_EQ(Joined(SheetRows(book.Sheets[0])), Joined(QStringList {
        QStringLiteral("Preis|Schraube M4Ω|Ende"),
        QStringLiteral("Ja|#DIV/0!|Summe"),
        QStringLiteral("5|1,25|12,34"),
        QStringLiteral("05.03.2024|7|Nein"),
        QStringLiteral("Zeile €|#N/A|17"),
    }));
}

TEST(SheetImport, XlsBiff5BookStreamInItsCodePage)
{
    XlsBuilder b;
    // BIFF5 strings are bytes in the code page of the book, without the option byte that BIFF8
    // puts before the characters.
    b.biff8 = false;
    // 0xB9 is "ą" in code page 1250
    b.Globals = Rec(0x0042, U16(1250)) + Rec(0x0022, U16(1)) + Rec(0x041E, U16(164) + QByteArray(1, 10) + "dd.mm.yyyy") +
                Xf(0) + Xf(164);
    // The text length 4 counts bytes, and 0x8A is "Š" in the same code page. The sheet name has to
    // be decoded by the code page too, not only the cells.
    b.Sheets << qMakePair(QByteArray("Blatt\xB9"),
                          Rec(0x0204, Cell(0, 0) + U16(4) + QByteArray("B\xB9k\x8A")) + Number(0, 1, 43894, 1));
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("biff5.xls"));
    // In this format the stream is called "Book", so the reader has to find it under that name as
    // well.
    ASSERT_TRUE(WriteOle(path, b.Stream(), "Book"));
    const TWorkbook book = ReadXlsFile(path);
    ASSERT_EQ(book.Sheets.size(), 1u);
    EXPECT_EQ(book.Sheets[0].Name, QStringLiteral("Blattą"));
    // 1904 dates: 43894 days after 1.1.1904
    EXPECT_EQ(Joined(SheetRows(book.Sheets[0])), "Bąk\u0160|05.03.2024");
}

namespace {

// One broken stream and the kind of refusal it must lead to. The stream is a function, so that it
// is built inside the loop, where a failure is reported with the name of its case.
struct BadXls {
    const char* what;
    std::function<QByteArray()> stream;
    TSheetError error;
};

} // namespace

TEST(SheetImport, BadXlsGivesAClearMessageAndInsertsNothing)
{
    const QList<BadXls> cases = {
        {"encrypted", [] {
             XlsBuilder b = RichBook();
             // The FILEPASS record goes before the other globals. What follows an encrypted book's
             // FILEPASS is scrambled, so the reader has to stop here and tell of a password rather
             // than of a broken file.
             b.Globals.prepend(Rec(0x002F, U16(1) + QByteArray(52, 0)));
             return b.Stream();
         }, TSheetError::Encrypted},
        {"cut", [] { return RichBook().Stream().chopped(30); }, TSheetError::NotReadable},
        {"cut record header", [] { return RichBook().Stream().left(200); }, TSheetError::NotReadable},
        {"string index out of range", [] {
             XlsBuilder b = RichBook();
             // The table has three strings, with indexes 0 to 2, so 3 is the first one out of
             // range.
             b.Sheets[0].second += LabelSst(9, 0, 3);
             return b.Stream();
         }, TSheetError::NotReadable},
        {"lying string count", [] {
             XlsBuilder b;
             // Announces 1000 strings and holds one. The count can't be relied on for reading on
             // or for reserving memory.
             b.Globals = Rec(0x00FC, U32(1000) + U32(1000) + Str(QStringLiteral("a")));
             b.Sheets << qMakePair(QByteArray("S"), LabelSst(0, 0, 0));
             return b.Stream();
         }, TSheetError::NotReadable},
        {"lying MULRK run", [] {
             XlsBuilder b;
             // Two numbers are given, but the last column is 5, which from column 0 would take
             // six. The run's length has to agree with the size of the record.
             b.Sheets << qMakePair(QByteArray("S"), Rec(0x00BD, U16(0) + U16(0) + U16(0) + U32(2) + U16(0) + U32(2) + U16(5)));
             return b.Stream();
         }, TSheetError::NotReadable},
        {"lying string length", [] {
             XlsBuilder b;
             // Announces 500 characters and holds 3, so reading by the announced length would run
             // past the record.
             b.Sheets << qMakePair(QByteArray("S"), Rec(0x0204, Cell(0, 0) + U16(500) + QByteArray(1, 0) + "abc"));
             return b.Stream();
         }, TSheetError::NotReadable},
        {"sheet position past the end", [] {
             QByteArray s = RichBook().Stream();
             // Looks for the id of the BOUNDSHEET record, 0x0085 with its low byte first. The
             // length is passed because the second byte is zero and would otherwise end the
             // string. The first match is taken, so these two bytes must not turn up earlier in
             // the stream.
             const qsizetype at = s.indexOf(QByteArray("\x85\x00", 2));
             // Behind the id and the size, two bytes each, stands the position of the sheet's
             // data. It is set far beyond the end of the stream.
             qToLittleEndian<quint32>(0x7FFFFFF0u, s.data() + at + 4);
             return s;
         }, TSheetError::NotReadable},
        {"no BOF", [] { return QByteArray("Hallo Welt, keine Tabelle"); }, TSheetError::NotReadable},
        // a string's extension reaching past the last record
        {"SST extension past the end",
         [] { return testsupport::ReadFile(testsupport::FixturePath("fuzz/xls/sst-extension-past-the-end")); },
         TSheetError::NotReadable},
        // an XF record shorter than its fields, at the end of the stream
        {"record shorter than its fields",
         [] { return testsupport::ReadFile(testsupport::FixturePath("fuzz/xls/short-xf-record")); },
         TSheetError::NotReadable},
        {"wider than 256 columns", [] {
             XlsBuilder b;
             // Column 300 is a well-formed record, but wider than the import takes. That is why it
             // counts as too large and not as unreadable.
             b.Sheets << qMakePair(QByteArray("Breit"), Number(0, 300, 1));
             return b.Stream();
         }, TSheetError::TooLarge},
    };
    for (const BadXls& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        // The angle brackets test the message as much as the file: the box shows rich text, so an
        // unescaped name would be taken for a tag and vanish from the message.
        const QString path = dir.file(QStringLiteral("böse<1>.xls"));
        ASSERT_TRUE(WriteOle(path, c.stream()));
        TLongTextEdit edit;
        edit.setPlainText(QStringLiteral("bleibt"));
        Messages boxes;
        EXPECT_FALSE(InsertSpreadsheetFile(&edit, path));
        EXPECT_EQ(edit.toPlainText(), QStringLiteral("bleibt"));
        EXPECT_TRUE(Tables(edit.document()).isEmpty());
        // Exactly one message for each failure. This is an ASSERT because the text is taken by
        // index below.
        ASSERT_EQ(boxes.Texts.size(), 1);
        switch (c.error) {
        case TSheetError::Encrypted:
            EXPECT_EQ(boxes.Texts[0], QStringLiteral("Die Datei <b>böse&lt;1&gt;.xls</b> ist mit einem Kennwort geschützt."));
            break;
        case TSheetError::NotReadable:
            EXPECT_EQ(boxes.Texts[0],
                      QStringLiteral("Die Datei <b>böse&lt;1&gt;.xls</b> kann nicht als Excel-Datei gelesen werden."));
            break;
        case TSheetError::TooLarge:
            // A sheet that is too large is told by its own name and not by the file's. "Breit" is
            // the sheet of the only case with this error.
            EXPECT_EQ(boxes.Texts[0], QStringLiteral("Das Blatt <b>Breit</b> ist zu groß zum Einfügen."));
            break;
        }
    }
}

TEST(SheetImport, FilesThatAreNoSpreadsheet)
{
    TempFolder dir;
    for (const char* name : {"text.xls", "text.xlsx", "leer.XLS", "fehlt.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = dir.file(QString::fromLatin1(name));
        // Plain text under a spreadsheet's name and an empty file are written here. "fehlt.xlsx"
        // matches neither branch and stays missing, so a file that can't be opened has to give the
        // same message as one that can't be understood.
        if (QByteArray(name).startsWith("text"))
            testsupport::WriteFile(path, "Artikel;Menge\r\nSchraube;4\r\n");
        else if (QByteArray(name).startsWith("leer"))
            testsupport::WriteFile(path, QByteArray());
        TLongTextEdit edit;
        Messages boxes;
        EXPECT_FALSE(InsertSpreadsheetFile(&edit, path));
        EXPECT_EQ(boxes.Texts, QStringList {QStringLiteral("Die Datei <b>%1</b> kann nicht als Excel-Datei gelesen werden.")
                                                .arg(QString::fromLatin1(name))});
        EXPECT_TRUE(edit.document()->isEmpty());
    }
}

namespace {

// A package as its parts, name and content, with the full text of the message expected. The
// message is given whole because it names the file in some cases and the sheet in others.
struct BadXlsx {
    const char* what;
    QList<QPair<QString, QByteArray>> parts;
    QString message;
};

// The workbook written and inserted into a text: refused with its one message, the text
// as it was, unchanged and with nothing to undo.
void ExpectRefused(const BadXlsx& c)
{
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.xlsx"));
    // A failed ASSERT leaves only this function, so the caller's loop still goes on to the next
    // case.
    ASSERT_TRUE(WriteZip(path, c.parts));
    TLongTextEdit edit;
    edit.setPlainText(QStringLiteral("bleibt"));
    edit.document()->setModified(false);
    Messages boxes;
    EXPECT_FALSE(InsertSpreadsheetFile(&edit, path));
    EXPECT_EQ(boxes.Texts, QStringList {c.message});
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("bleibt"));
    EXPECT_FALSE(edit.document()->isModified());
    // Setting the plain text clears the undo history, so an entry here could come only from the
    // import. This also catches one that inserts something and then takes it back.
    EXPECT_FALSE(edit.document()->isUndoAvailable());
}

// Well-formed XML nested to the given depth, so that only the depth can be the reason for a
// refusal.
QByteArray Deep(int levels)
{
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

} // namespace

TEST(SheetImport, BadXlsxGivesAClearMessageAndInsertsNothing)
{
    const QString notReadable = QStringLiteral("Die Datei <b>m.xlsx</b> kann nicht als Excel-Datei gelesen werden.");
    const QByteArray okSheet = SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si></sst>";
    QList<QPair<QString, QByteArray>> noWorkbook = XlsxParts({{QStringLiteral("S"), okSheet}});
    // The edits here and further down rest on the order in which XlsxParts returns the parts: the
    // workbook first, then its relations, then the sheets from index 2 on.
    noWorkbook.removeFirst();
    QList<QPair<QString, QByteArray>> missingSheet = XlsxParts({{QStringLiteral("S"), okSheet}});
    missingSheet.removeAt(2);
    // Two kinds of refusal meet here. What the format itself rules out is unreadable: XFE is
    // column 16385, one past XFD. What is valid but beyond the import's limits is too large: IW is
    // column 257. Size is the whole area from A1, not the filled cells: a lone cell in BA1000
    // makes 53 x 1000 = 53,000. In the last case the first sheet is fine, and still nothing of it
    // may be inserted.
    const QList<BadXlsx> cases = {
        {"no workbook part", noWorkbook, notReadable},
        {"sheet part missing", missingSheet, notReadable},
        {"DTD", XlsxParts({{QStringLiteral("S"), "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x \"xx\">]>"
                                                 "<worksheet><sheetData><row><c><v>&x;</v></c></row></sheetData></worksheet>"}}),
         notReadable},
        {"10,000 levels", XlsxParts({{QStringLiteral("S"), SheetXml(Deep(10000))}}), notReadable},
        {"broken XML", XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1\"><v>1</c></row>")}}), notReadable},
        {"string index out of range",
         XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1\" t=\"s\"><v>1</v></c></row>")}}, sst), notReadable},
        {"negative string index",
         XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1\" t=\"s\"><v>-1</v></c></row>")}}, sst), notReadable},
        {"column past XFD", XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>")}}),
         notReadable},
        {"row past 1048576", XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1048577\"><v>1</v></c></row>")}}),
         notReadable},
        {"row attribute past 1048576", XlsxParts({{QStringLiteral("S"), SheetXml("<row r=\"99999999999\"><c><v>1</v></c></row>")}}),
         notReadable},
        {"number that is none", XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1\"><v>1,5</v></c></row>")}}),
         notReadable},
        {"relation leaving the package",
         [] {
             auto parts = XlsxParts({{QStringLiteral("S"), SheetXml("")}});
             // The target now climbs out of the package. It has to be refused as a broken relation
             // and must not be looked up as a path on disk.
             parts[1].second.replace("worksheets/sheet1.xml", "../../../etc/passwd");
             return parts;
         }(),
         notReadable},
        {"257 columns", XlsxParts({{QStringLiteral("Groß & breit"), SheetXml("<row><c r=\"IW1\"><v>1</v></c></row>")}}),
         QStringLiteral("Das Blatt <b>Groß &amp; breit</b> ist zu groß zum Einfügen.")},
        {"50,001 cells", XlsxParts({{QStringLiteral("Lang"), SheetXml("<row r=\"50001\"><c r=\"A50001\"><v>1</v></c></row>")}}),
         QStringLiteral("Das Blatt <b>Lang</b> ist zu groß zum Einfügen.")},
        {"whole or nothing",
         XlsxParts({{QStringLiteral("Gut"), okSheet},
                    {QStringLiteral("Zu groß"), SheetXml("<row r=\"1000\"><c r=\"BA1000\"><v>1</v></c></row>")}}),
         QStringLiteral("Das Blatt <b>Zu groß</b> ist zu groß zum Einfügen.")},
    };
    for (const BadXlsx& c : cases)
        ExpectRefused(c);
}

TEST(SheetImport, PasswordProtectedXlsxIsToldAsSuch)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("geheim.xlsx"));
    // A workbook with a password is no ZIP but an OLE file with a stream of this name, whatever
    // its extension says. The content doesn't matter, since the stream's name alone has to lead to
    // the password message.
    ASSERT_TRUE(WriteOle(path, QByteArray(4096, 'x'), "EncryptedPackage"));
    TLongTextEdit edit;
    Messages boxes;
    EXPECT_FALSE(InsertSpreadsheetFile(&edit, path));
    EXPECT_EQ(boxes.Texts, QStringList {QStringLiteral("Die Datei <b>geheim.xlsx</b> ist mit einem Kennwort geschützt.")});
    EXPECT_TRUE(edit.document()->isEmpty());
}

TEST(SheetImport, ZipEntryInflatingPast64MegabytesIsRefused)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("bombe.xlsx"));
    // 65 MB of blanks in one sheet part, just over the limit for a single part. Blanks pack so
    // well that the file stays small.
    ASSERT_TRUE(WriteZip(path, XlsxParts({{QStringLiteral("S"),
                                           SheetXml(QByteArray(65 * 1024 * 1024, ' '))}})));
    // Makes sure that the file's own size gives no hint, so that the refusal has to come from
    // counting while unpacking.
    EXPECT_LT(QFileInfo(path).size(), 1024 * 1024);
    TLongTextEdit edit;
    Messages boxes;
    EXPECT_FALSE(InsertSpreadsheetFile(&edit, path));
    EXPECT_EQ(boxes.Texts, QStringList {QStringLiteral("Das Blatt <b>S</b> ist zu groß zum Einfügen.")});
}

// What no workbook of the import's limits holds is refused before it is held: a text
// past 1 MB in one cell, parts unpacking past 128 MB in all (here four sheets on one part).
TEST(SheetImport, XlsxPartsAndTextsPastTheLimitsAreTooLarge)
{
    // One character more than a cell may hold.
    const QByteArray longText(1024 * 1024 + 1, 'a');
    const QByteArray cell = "<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    // About 40 MB, which is below the limit for one part. The empty element after each half
    // megabyte breaks up the blanks, because a single long run of them would be refused for its
    // own length.
    const QByteArray filler = (QByteArray(512 * 1024, ' ') + "<x/>").repeated(80);
    QList<QPair<QString, QByteArray>> fourOnOne = XlsxParts({{QStringLiteral("A"), SheetXml(filler)},
                                                             {QStringLiteral("B"), SheetXml("")},
                                                             {QStringLiteral("C"), SheetXml("")},
                                                             {QStringLiteral("D"), SheetXml("")}});
    // Points the relations of sheets B, C and D at the part of sheet A, so that one part is
    // unpacked four times. Three times make about 120 MB and pass, the fourth reaches 160 MB. The
    // message therefore names D, and the sum has to count each unpacking, not each part.
    for (const char* n : {"2", "3", "4"})
        fourOnOne[1].second.replace("worksheets/sheet" + QByteArray(n) + ".xml", "worksheets/sheet1.xml");
    // The shared string comes in two runs of 600,000 characters, each under the limit and only
    // together above it, and one of them is CDATA. Its message names the file, since shared
    // strings belong to no single sheet.
    const QList<BadXlsx> cases = {
        {"inline text past 1 MB",
         XlsxParts({{QStringLiteral("Lang"), SheetXml("<row><c r=\"A1\" t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>")}}),
         QStringLiteral("Das Blatt <b>Lang</b> ist zu groß zum Einfügen.")},
        {"value past 1 MB",
         XlsxParts({{QStringLiteral("Zahl"), SheetXml("<row><c r=\"A1\"><v>" + QByteArray(1024 * 1024 + 1, '1') + "</v></c></row>")}}),
         QStringLiteral("Das Blatt <b>Zahl</b> ist zu groß zum Einfügen.")},
        {"shared string past 1 MB in pieces",
         XlsxParts({{QStringLiteral("S"), SheetXml(cell)}},
                   "<sst><si><r><t>" + longText.left(600000) + "</t></r><r><t><![CDATA[" + longText.left(600000) +
                       "]]></t></r></si></sst>"),
         QStringLiteral("Die Datei <b>m.xlsx</b> ist zu groß zum Einfügen.")},
        {"parts past 128 MB in all", fourOnOne, QStringLiteral("Das Blatt <b>D</b> ist zu groß zum Einfügen.")},
    };
    for (const BadXlsx& c : cases)
        ExpectRefused(c);
}

TEST(SheetImport, XlsxCellKindsStylesAndStrings)
{
    // The first string ends in the escape for a carriage return, which has to be decoded. In the
    // second, the formatted runs are joined with their blanks, while the phonetic text in rPh is
    // left out.
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\" uniqueCount=\"2\">"
        "<si><t>Plain_x000D_</t></si>"
        "<si><r><rPr><b/></rPr><t>Fett</t></r><r><t xml:space=\"preserve\"> und dünn</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>PHON</t></rPh></si></sst>";
    // A cell's s attribute counts within cellXfs only. The xf under cellStyleXfs must not be
    // counted, or every index would be off by one. Format 165 has the letters d, a and y in
    // quotes, which must not turn it into a date.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[$-407]dd/mm/yy;@\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot; days&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"22\"/><xf numFmtId=\"20\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>";
    // The third row and its cells have no r attribute, so they follow on from what came before:
    // row 3, columns A to D. The next row says 5, which leaves row 4 empty. A5 has a formula but
    // no stored value and stays empty.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"str\"><f>A1&amp;B1</f><v>Formeltext</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>0</v></c><c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c>"
        "<c r=\"C2\" s=\"1\"><v>45356</v></c><c r=\"D2\" s=\"2\"><v>45356</v></c></row>"
        "<row><c s=\"3\"><v>45356.75</v></c><c s=\"4\"><v>0.5</v></c><c t=\"d\"><v>2024-03-05T10:30:00</v></c>"
        "<c s=\"5\"><v>1.25</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><f>1/0</f></c><c r=\"B5\"><v>0.30000000000000004</v></c><c r=\"C5\"><v>1E+20</v></c>"
        "<c r=\"D5\" t=\"n\"><v>-0.5</v></c></row>";
    TempFolder dir;
    // The upper-case extension must make no difference to how the file is read.
    const QString path = dir.file(QStringLiteral("arten.XLSX"));
    ASSERT_TRUE(WriteZip(path, XlsxParts({{QStringLiteral("Arten"), SheetXml(rows)}}, sst, styles)));
    const TWorkbook book = ReadSpreadsheetFile(path);
    ASSERT_EQ(book.Sheets.size(), 1u);
    // In row 3, 45356.75 is three quarters of a day past midnight, so 18:00:00. The last cell has
    // an elapsed-time format, but 1.25 shows as 06:00:00: whole days are dropped, not turned into
    // 30 hours. In row 5, the rounding noise of 0.30000000000000004 is gone.
    EXPECT_EQ(Joined(SheetRows(book.Sheets[0])), Joined(QStringList {
        QStringLiteral("Plain\r|Fett und dünn|Formeltext|inline"),
        QStringLiteral("Nein|#DIV/0!|05.03.2024|45356"),
        QStringLiteral("05.03.2024 18:00:00|12:00:00|05.03.2024 10:30:00|06:00:00"),
        QStringLiteral("|||"),
        QStringLiteral("|0,3|1E20|-0,5"),
    }));
}

TEST(SheetImport, Date1904AndBuiltInFormats)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("1904.xlsx"));
    // Format 14 is built in and has no entry of its own in the styles, so it has to be known by
    // its number.
    const QByteArray styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    ASSERT_TRUE(WriteZip(path, XlsxParts({{QStringLiteral("S"), SheetXml("<row><c r=\"A1\" s=\"1\"><v>43894</v></c></row>")}},
                                         {}, styles, true)));
    const TWorkbook book = ReadXlsxFile(path);
    ASSERT_EQ(book.Sheets.size(), 1u);
    // Counted from 1904, 43894 is the same day as 45356 counted from 1900; the two systems lie
    // 1462 days apart.
    EXPECT_EQ(SheetRows(book.Sheets[0]), QStringList {QStringLiteral("05.03.2024")});
}

TEST(SheetImport, NumberFormatsThatShowDates)
{
    // An empty code means that the id alone decides. In codes of one's own, m is the hard letter:
    // a month in "mmm yy", minutes next to hours or seconds. Letters that are not part of a date
    // must not count: those in quotes, in a colour such as [Red], behind a backslash, or behind an
    // underscore, which only leaves a gap as wide as the letter.
    const struct {
        int id;
        const char* code;
        TDateKind kind;
    } cases[] = {
        {14, "", TDateKind::Date},          {17, "", TDateKind::Date},
        {18, "", TDateKind::Time},          {21, "", TDateKind::Time},
        {22, "", TDateKind::DateTime},      {45, "", TDateKind::Time},
        {47, "", TDateKind::Time},          {0, "", TDateKind::None},
        {2, "0.00", TDateKind::None},       {44, "_-* #,##0.00 \"€\"_-", TDateKind::None},
        {164, "dd.mm.yyyy", TDateKind::Date},
        {164, "mmm yy", TDateKind::Date},   {164, "hh:mm", TDateKind::Time},
        {164, "mm:ss", TDateKind::Time},    {164, "[h]:mm", TDateKind::Time},
        {164, "[mm]", TDateKind::Time},
        {164, "dd/mm/yyyy hh:mm", TDateKind::DateTime},
        {164, "0.00 \"days\"", TDateKind::None},
        {164, "[Red]0.00", TDateKind::None}, {164, "[$-407]#,##0", TDateKind::None},
        {164, "0\\d", TDateKind::None},     {164, "#,##0_m", TDateKind::None},
        {164, "General", TDateKind::None},  {164, "@", TDateKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The id is printed as well, since the trace is empty for the built-in formats and would
        // not tell them apart.
        EXPECT_EQ(NumberFormatDateKind(c.id, QString::fromUtf8(c.code)), c.kind) << c.id;
    }
}

TEST(SheetImport, CellTexts)
{
    EXPECT_EQ(SheetNumberText(3.5, TDateKind::None, false), QStringLiteral("3,5"));
    EXPECT_EQ(SheetNumberText(45356, TDateKind::Date, false), QStringLiteral("05.03.2024"));
    // The last argument chooses the 1904 count, which adds 1462 days: 43894 + 1462 = 45356, the
    // date of the line above.
    EXPECT_EQ(SheetNumberText(43894, TDateKind::Date, true), QStringLiteral("05.03.2024"));
    // before the phantom 29.02.1900
    EXPECT_EQ(SheetNumberText(1, TDateKind::Date, false), QStringLiteral("01.01.1900"));
    // Serial 60 stands for 29.02.1900, a day that did not exist. So 59 and 61 are neighbouring
    // days, and the two sides of the gap need start days that differ by one.
    EXPECT_EQ(SheetNumberText(59, TDateKind::Date, false), QStringLiteral("28.02.1900"));
    EXPECT_EQ(SheetNumberText(61, TDateKind::Date, false), QStringLiteral("01.03.1900"));
    // a second short of noon rounds to the second
    EXPECT_EQ(SheetNumberText(0.5 - 0.2 / 86400, TDateKind::Time, false), QStringLiteral("12:00:00"));
    // dates out of reach stay numbers
    EXPECT_EQ(SheetNumberText(-1, TDateKind::Date, false), QStringLiteral("-1"));
    // Day 3,000,000 lies beyond the year 9999, where the date count ends, so the number itself is
    // shown.
    EXPECT_EQ(SheetNumberText(3e6, TDateKind::Date, false), QStringLiteral("3000000"));
    EXPECT_EQ(SheetBoolText(true), QStringLiteral("Ja"));
    EXPECT_EQ(SheetErrorText(0x07), QStringLiteral("#DIV/0!"));
    EXPECT_EQ(SheetErrorText(0x1D), QStringLiteral("#NAME?"));
}

namespace {

// The attribute "a", the prefixed "id" and the text of the last element "t", the part
// handed over in pieces of `piece` bytes.
QString ReadT(const QByteArray& xml, qsizetype piece)
{
    qsizetype at = 0;
    // The reader asks for more by calling this, which appends the next piece and returns false
    // once nothing is left. It refers to the position outside, which therefore has to outlive the
    // reader.
    TPartXml x([&](QByteArray& to) {
        if (at >= xml.size())
            return false;
        to += xml.mid(at, piece);
        at += piece;
        return true;
    });
    QString out;
    // Reads on to the end even after "t" was found, so that an error behind it still comes out as
    // an exception.
    while (x.Next()) {
        if (x.Start(QLatin1StringView("t"))) {
            // Both attributes are taken while the reader still stands on the start tag, before
            // Text() moves on through the content.
            const QString a = x.Attr(QLatin1StringView("a"));
            const QString id = x.PrefixedAttr(QLatin1StringView("id"));
            out = a + QLatin1Char('|') + id + QLatin1Char('|') + x.Text();
        }
    }
    return out;
}

QByteArray Utf16Le(const QString& text)
{
    // Starts with the byte order mark FF FE. The characters are copied in the machine's own byte
    // order, so this fits the mark on a little-endian machine.
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Part XML read as it arrives: what XML allows reads the same in any pieces, what it
// forbids (and DTDs) is refused, a token or text past its bound is too large.
TEST(SheetImport, PartXmlReadsWhatXmlAllowsInAnyPieces)
{
    // Rules worth knowing here: in an attribute, a line end or a tab becomes one blank; in text
    // and CDATA, "\r\n" and a lone "\r" become "\n". CDATA keeps "&amp;" as it stands. The text of
    // a child element and comments are left out. A declared namespace prefix "id" is no prefixed
    // attribute "id". The last case stays just within the token bound and fills the text bound
    // exactly.
    const QList<QPair<QByteArray, QString>> good = {
        {"<r><t a=\"&lt;&#x41;&#66;&amp;\">&lt;&gt;&amp;&apos;&quot;&#x1F600;&#0000065;</t></r>",
         QStringLiteral("<AB&||<>&'\"\U0001F600A")},
        {"<r><t a=\"x\r\ny\tz\">a\r\nb\rc\r</t></r>", QStringLiteral("x y z||a\nb\nc\n")},
        {"<r><t>a<![CDATA[<b>&amp;\r\n]]><!-- <t>c</t> --><u>weg</u><?pi x?>z</t></r>",
         QStringLiteral("||a<b>&amp;\nz")},
        {"<r><t a='1'/></r>", QStringLiteral("1||")},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r><t>\xC3\xA4\xE2\x82\xAC</t></r>",
         QStringLiteral("||ä€")},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><t a=\"\xFC\">\xE4</t></r>", QStringLiteral("ü||ä")},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><t>\x80</t></r>", QStringLiteral("||€")},
        {Utf16Le(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><t a=\"ö\">äöü€</t></r>")),
         QStringLiteral("ö||äöü€")},
        {"<x:r xmlns:x=\"u\" xmlns:p=\"v\"><x:t xmlns:id=\"w\" p:id=\"rId7\" a = \"b\" >x</x:t ></x:r>",
         QStringLiteral("b|rId7|x")},
        {"<r>" + QByteArray(kMaxXmlTokenBytes - 8, ' ') + "<t><!--" + QByteArray(kMaxXmlTokenBytes - 8, 'c') +
             "-->" + QByteArray(kMaxXmlTextChars, 'y') + "</t></r>",
         QStringLiteral("||") + QString(kMaxXmlTextChars, QLatin1Char('y'))},
    };
    for (const auto& [xml, expected] : good) {
        // Pieces of one byte cut through each character, reference and tag, pieces of three cut at
        // shifting places, and 64 KB hands most cases over whole.
        for (qsizetype piece : {1, 3, 64 * 1024}) {
            SCOPED_TRACE(xml.left(80).toStdString() + " in pieces of " + std::to_string(piece));
            try {
                // The exception is caught here so that one refused case is reported and the
                // remaining ones still run.
                EXPECT_EQ(ReadT(xml, piece), expected);
            } catch (const ESheetImport& e) {
                ADD_FAILURE() << "refused: " << int(e.Kind);
            }
        }
    }
    // A second root element is refused, or, where a piece ends inside it, left unread.
    for (qsizetype piece : {1, 3, 64 * 1024}) {
        SCOPED_TRACE("two roots in pieces of " + std::to_string(piece));
        try {
            EXPECT_EQ(ReadT("<r><t>a</t></r><r><t>b</t></r>", piece), QStringLiteral("||a"));
        } catch (const ESheetImport& e) {
            EXPECT_EQ(e.Kind, TSheetError::NotReadable);
        }
    }
    // The two inputs with a zero byte give their length, since a C string would end there. The
    // oversized tokens are twice the bound, whereas the text is just one character over it. In the
    // last case, text and CDATA each fit and only their sum is too long, so they have to share one
    // count.
    const QList<QPair<QByteArray, TSheetError>> bad = {
        {"<r><t></r></t>", TSheetError::NotReadable},
        {"<r><t>", TSheetError::NotReadable},
        {"", TSheetError::NotReadable},
        {"<!DOCTYPE r [<!ENTITY e \"x\">]><r><t>&e;</t></r>", TSheetError::NotReadable},
        {"<r><t>&e;</t></r>", TSheetError::NotReadable},
        {"<r><t>&#0;</t></r>", TSheetError::NotReadable},
        {"<r><t>&#xD800;</t></r>", TSheetError::NotReadable},
        {"<r><t a=1/></r>", TSheetError::NotReadable},
        {"<r><t a=\"<\"/></r>", TSheetError::NotReadable},
        {"<r><t a=\"1\"b=\"2\"/></r>", TSheetError::NotReadable},
        {"<r><t>\xC3</t></r>", TSheetError::NotReadable},
        {QByteArray("<r><t>a\0b</t></r>", 14), TSheetError::NotReadable},
        {QByteArray("<r>\0</r>", 8), TSheetError::NotReadable},
        {"<r>\x01</r>", TSheetError::NotReadable},
        {"<r><t a=\"\xFF\"/></r>", TSheetError::NotReadable},
        {"<x:r/>", TSheetError::NotReadable},
        {QByteArray("<a>").repeated(kMaxXmlDepth + 1) + QByteArray("</a>").repeated(kMaxXmlDepth + 1), TSheetError::NotReadable},
        {"<?xml version=\"1.0\" encoding=\"no-such-coding\"?><r/>", TSheetError::NotReadable},
        {"<r><t a=\"" + QByteArray(2 * kMaxXmlTokenBytes, 'x') + "\"/></r>", TSheetError::TooLarge},
        {"<r><!--" + QByteArray(2 * kMaxXmlTokenBytes, 'x') + "--></r>", TSheetError::TooLarge},
        {"<r>" + QByteArray(2 * kMaxXmlTokenBytes, ' ') + "</r>", TSheetError::TooLarge},
        {"<r><t>" + QByteArray(kMaxXmlTextChars + 1, 'x') + "</t></r>", TSheetError::TooLarge},
        {"<r><t>" + QByteArray(kMaxXmlTextChars / 2 + 1, 'x') + "<![CDATA[" + QByteArray(kMaxXmlTextChars / 2, 'x') +
             "]]></t></r>",
         TSheetError::TooLarge},
    };
    for (const auto& [xml, kind] : bad) {
        for (qsizetype piece : {1, 64 * 1024}) {
            SCOPED_TRACE(xml.left(80).toStdString() + " in pieces of " + std::to_string(piece));
            try {
                ReadT(xml, piece);
                // Reached only when nothing was thrown, which means that the forbidden input was
                // accepted.
                ADD_FAILURE() << "read";
            } catch (const ESheetImport& e) {
                // The kind counts as well: input past a bound must be told as too large and not as
                // broken, and it must not depend on the size of the pieces.
                EXPECT_EQ(e.Kind, kind);
            }
        }
    }
}

// Workbook streams the fuzzer found: each reads or fails with a spreadsheet error.
TEST(SheetImport, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/xls"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this, a wrong or empty folder would let the test pass without reading anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        try {
            // The files are bare workbook streams without an OLE container, so they go straight to
            // the stream reader. Any exception other than ESheetImport is not caught and fails the
            // test.
            ReadXlsStream(testsupport::ReadFile(dir.filePath(name)));
        } catch (const ESheetImport&) {
        }
    }
}

// Packages the fuzzer found read or fail with a spreadsheet error, unpacking no more
// than deflate can make of the file's bytes (1,032 to 1 at most) and one piece: a part
// that says it is larger than it is stops at its first broken piece.
TEST(SheetImport, XlsxFuzzInputsUnpackWhatTheFileHolds)
{
    const QDir dir(testsupport::FixturePath("fuzz/xlsx"));
    const QStringList files = dir.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        // Starts below zero, so that the check after the call shows whether the reader reported
        // its count even when it ended in an exception.
        qint64 unpacked = -1;
        try {
            ReadXlsxFile(path, &unpacked);
        } catch (const ESheetImport&) {
            // a refusal is an accepted outcome here; what counts is how much was unpacked before it
        }
        EXPECT_GE(unpacked, 0);
        // An example: a file of 1,000 bytes may unpack to at most 1,032,000 + 65,536 = 1,097,536
        // bytes, however large its entries claim to be.
        EXPECT_LE(unpacked, 1032 * QFileInfo(path).size() + 64 * 1024);
    }
}
