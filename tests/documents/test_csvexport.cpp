// Tests of exporting a grid as CSV: the bytes written, cell texts, cancels and failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "documents/csvexport.h"
#include "foundation/filedialogs.h"
#include "foundation/messagebox.h"
#include "foundation/currency.h"
#include "platform/db/memtable.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridtextlayout.h"

using namespace db;

namespace {

// A grid over "/bName", "Preis /b", "+Menge" and a hidden column, three rows.
struct CsvGrid {
    // The source takes the table's address and the grid is bound to the source, so this order
    // matters: members are built from top to bottom and destroyed in reverse.
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 40, false},
                                   {"PREIS", FieldType::String, 40, false},
                                   {"MENGE", FieldType::Integer, 0, false},
                                   {"INTERN", FieldType::String, 10, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    testsupport::TempFolder folder;
    QStringList messages;
    int dialogs = 0;
    // Empty text, the initial value, acts as a cancelled dialog.
    QString dialogAnswer;

    CsvGrid()
    {
        // Currency settings outlive a single test, and the expected prices count on the default
        // ones.
        ResetCurrencySettings();
        table.Open();
        grid.SetDataSource(&source);
        for (const QString& n : {"NAME", "PREIS", "MENGE", "INTERN"})
            grid.Columns()->Add()->SetFieldName(n);
        grid.Columns()->Items(0)->Title()->SetCaption("/bName");
        grid.Columns()->Items(1)->Title()->SetCaption("Preis /b");
        grid.Columns()->Items(2)->Title()->SetCaption("+Menge");
        // Every row stores "x" in this column, so a hidden column that got into the file would
        // show up in the byte comparison.
        grid.Columns()->Items(3)->SetVisible(false);
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        SetFileDialogHook([this](const TFileDialogRequest& r) {
            ++dialogs;
            EXPECT_EQ(r.filters, QStringLiteral("CSV Dateien|*.csv|Text Dateien|*.txt"));
            return dialogAnswer;
        });
    }
    ~CsvGrid()
    {
        // Both hooks hold a pointer to this object and must be gone before it is.
        SetMessageBoxHook({});
        SetFileDialogHook({});
    }
    // Each row carries its own difficulty: quotes inside a text, a line break inside a text, and a
    // letter outside Windows-1252 next to a euro sign that is part of a sentence. The quantity 0
    // occurs in the second row alone, so it can identify that row.
    void fill()
    {
        add(QStringLiteral("Schraube \"M8\""), QString::fromUtf8("12,50 €"), 3);
        add(QStringLiteral("Mutter\r\nverzinkt"), QString::fromUtf8("1.234,00 €"), 0);
        add(QString::fromUtf8("Größe Ł"), QString::fromUtf8("Preis in € netto"), 1);
    }
    void add(const QString& name, const QString& price, int count)
    {
        table.Append();
        table.FieldByName("NAME")->SetAsString(name);
        table.FieldByName("PREIS")->SetAsString(price);
        table.FieldByName("MENGE")->SetAsInteger(count);
        table.FieldByName("INTERN")->SetAsString("x");
        table.Post();
    }
    QString file() const { return folder.file("liste.csv"); }
};

// The rows of fill() as they should be written: inner quotes doubled, the line break turned into
// one space, the euro sign cut behind an amount but kept inside a sentence, and numbers quoted
// like texts.
const char* const kRows = "\"Schraube \"\"M8\"\"\";\"12,50\";\"3\"\r\n"
                          "\"Mutter verzinkt\";\"1.234,00\";\"0\"\r\n"
                          "\"Größe Ł\";\"Preis in € netto\";\"1\"\r\n";

TEST(CsvHelpers, SeparatorQuoteAndJoin)
{
    EXPECT_EQ(CsvSeparator(";"), QStringLiteral(";"));
    EXPECT_EQ(CsvSeparator(","), QStringLiteral(","));
    EXPECT_EQ(CsvSeparator("TAB"), QStringLiteral("\t"));
    // The word for the tabulator counts in capitals; "tab" gives no separator.
    EXPECT_EQ(CsvSeparator("tab"), QString());
    // The first character of the second argument is the quote, so "x" has no effect. With an empty
    // argument the text is returned without quotes.
    EXPECT_EQ(CsvQuote("a\"b", "\"x"), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(CsvQuote("a'b", ""), QStringLiteral("a'b"));
    QStringList list{"a", "b;c", ""};
    EXPECT_EQ(CsvJoinLine(list), QStringLiteral("\"a\";\"b;c\";\"\""));
    // Joining empties the list, so a caller can fill the same list again for the next line.
    EXPECT_TRUE(list.isEmpty());
}

TEST(CsvHelpers, TitlesAndCellTexts)
{
    ResetCurrencySettings();
    struct Case { const char* in; const char* out; };
    // "/b" is cut in either case at the start and at the end of a title, but stays inside a word
    // as in "a/bc". Leading plus signs go together with the blanks around them, while the blank
    // left at the end of "Preis " stays.
    for (const Case& c : {Case{"/bName", "Name"}, Case{"/BName/b", "Name"}, Case{"Preis /b", "Preis "},
                          Case{"a/bc", "a/bc"}, Case{"+Menge", "Menge"}, Case{"++", ""},
                          Case{" /bWarnung", "Warnung"}, Case{"  + Menge", "Menge"}})
        EXPECT_EQ(TExportCSVTableClassA::CleanTitle(c.in), QString::fromUtf8(c.out)) << c.in;
    // What follows an amount is cut, so "7,00 2.W." becomes "7,00"; a text that does not start
    // with an amount keeps its euro sign. CR, LF and the pair CR LF each become one space.
    for (const Case& c : {Case{"12,50 €", "12,50"}, Case{"-1.234,00 €", "-1.234,00"}, Case{"7,00 2.W.", "7,00"},
                          Case{"Preis in €", "Preis in €"}, Case{"a\rb\nc\r\nd", "a b c d"}, Case{"€", "€"}})
        EXPECT_EQ(TExportCSVTableClassA::CleanCellText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(CsvExport, WritesTheBytesOfTheList)
{
    CsvGrid g;
    g.fill();
    // Puts the cursor on the second row, the one with quantity 0, so that the check after the
    // export can tell whether the position was restored.
    g.table.First();
    g.table.Next();
    // The constructor runs the whole export. The object is asked for the outcome afterwards, and
    // no further call is needed.
    TExportCSVTableClassA csv(&g.grid, g.file(), {}, false, {});
    EXPECT_FALSE(csv.Failed());
    // "Ł" has no Windows-1252 byte: the file is UTF-8 behind its mark, so nothing is lost
    EXPECT_EQ(testsupport::ReadFile(g.file()),
              MarkedUtf8(QStringLiteral("\"Name\";\"Preis \";\"Menge\"\r\n") + QString::fromUtf8(kRows)));
    EXPECT_EQ(g.table.FieldByName("MENGE")->AsInteger(), 0);   // the position is back
    EXPECT_EQ(g.dialogs, 0);
    EXPECT_TRUE(g.messages.isEmpty());
}

TEST(CsvExport, ProvidersAndCellTextLayout)
{
    CsvGrid g;
    g.add("A", "5", 2);
    // The header text sets the number of columns: two titles, so the third value "zuviel" is
    // dropped. A title repeated in front of its value is removed, which turns "Lager 12" into
    // "12".
    TGridTextProvider store = [](DataSet* ds, bool header, QString& text) {
        text = header ? QStringLiteral("Lager,Ort") : QStringLiteral("Lager 12,Ort Nord,zuviel");
        if (!header)
            EXPECT_NE(ds, nullptr);
    };
    // One value for two titles: the missing one is written as an empty cell.
    TGridTextProvider shortValues = [](DataSet*, bool header, QString& text) {
        text = header ? QStringLiteral("Fach,Zeile") : QStringLiteral("Fach 3");
    };
    TGridTextProvider failing = [](DataSet*, bool header, QString& text) {
        // An exception for a row leaves this provider's cell empty; the export still writes the
        // rest of the line.
        if (!header)
            throw std::runtime_error("kaputt");
        text = QStringLiteral("X");
    };
    struct Upper : TGridTextLayoutMethode {
        // Changes the NAME column alone: "A" arrives in the file as "a!", while the other cells
        // keep their text.
        void CellText(DataSet*, Field* f, QString& text) override
        {
            if (f->FieldName() == QLatin1String("NAME"))
                text = text.toLower() + QStringLiteral("!");
        }
    } upper;
    // The null provider in the list is skipped and adds no column.
    TExportCSVTableClassA csv(&g.grid, g.file(), {}, false, {store, nullptr, shortValues, failing}, &upper);
    // This content fits Windows-1252, so the file carries no UTF-8 mark, unlike the list with "Ł".
    EXPECT_EQ(testsupport::ReadFile(g.file()),
              QByteArray("\"Name\";\"Preis \";\"Menge\";\"Lager\";\"Ort\";\"Fach\";\"Zeile\";\"X\"\r\n"
                         "\"a!\";\"5\";\"2\";\"12\";\"Nord\";\"3\";\"\";\"\"\r\n"));
}

TEST(CsvExport, EmptyTableGivesTheHeaderOnly)
{
    CsvGrid g;
    TExportCSVTableClassA csv(&g.grid, g.file(), {}, false, {});
    EXPECT_EQ(testsupport::ReadFile(g.file()), QByteArray("\"Name\";\"Preis \";\"Menge\"\r\n"));
}

// The blocks share one fixture, and its counts of dialogs and messages add up from block to block,
// so their order matters.
TEST(CsvExport, CancelsAndFailuresLeaveTheOldFile)
{
    CsvGrid g;
    g.fill();
    testsupport::WriteFile(g.file(), "alt");

    int rows = 0;
    // Sets cancel on the second call, when the export is already under way; the old content must
    // survive that.
    TExportCSVTableClassA cancelled(&g.grid, g.file(), [&](bool& cancel) { cancel = ++rows == 2; }, false, {});
    EXPECT_TRUE(cancelled.Cancelled());
    EXPECT_FALSE(cancelled.Failed());
    EXPECT_EQ(testsupport::ReadFile(g.file()), QByteArray("alt"));

    // A missing folder asks for the file; a cancelled dialog writes nothing.
    TExportCSVTableClassA noDialog(&g.grid, g.folder.file("fehlt/liste.csv"), {}, false, {});
    EXPECT_EQ(g.dialogs, 1);
    EXPECT_TRUE(noDialog.Cancelled());
    EXPECT_TRUE(g.messages.isEmpty());

    // The dialog's answer gets the extension.
    g.dialogAnswer = g.folder.file("gewaehlt");
    // Without a file name the dialog is asked as well.
    TExportCSVTableClassA chosen(&g.grid, QString(), {}, false, {});
    EXPECT_EQ(chosen.FileName(), g.folder.file("gewaehlt.csv"));
    // Eleven bytes are the three of the UTF-8 mark and the eight of "Name";" with its opening
    // quote.
    EXPECT_EQ(testsupport::ReadFile(chosen.FileName()).left(11), QByteArray("\xEF\xBB\xBF\"Name\";\""));

    // A target that is a folder: the message, nothing written.
    QDir(g.folder.path()).mkdir("ordner.csv");
    TExportCSVTableClassA folder(&g.grid, g.folder.file("ordner.csv"), {}, false, {});
    EXPECT_TRUE(folder.Failed());
    // This is the first message of the test: the two cancelled exports gave none.
    ASSERT_EQ(g.messages.size(), 1);
    EXPECT_FALSE(g.messages[0].isEmpty());
    EXPECT_TRUE(QFileInfo(g.folder.file("ordner.csv")).isDir());

    // A closed dataset.
    g.table.Close();
    TExportCSVTableClassA closed(&g.grid, g.file(), {}, false, {});
    EXPECT_TRUE(closed.Failed());
    EXPECT_EQ(g.messages.size(), 2);
    EXPECT_EQ(testsupport::ReadFile(g.file()), QByteArray("alt"));
}

} // namespace
