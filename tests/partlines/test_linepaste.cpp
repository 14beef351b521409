// Tests of pasting lines into the line grid: placement, taxes, prices, packs, numbers, long texts.
#include <gtest/gtest.h>

#include "linegrid.h"
#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "manager/linepaste.h"

namespace {

// Packs hand-made lines into a byte stream, pastes them into a small in-memory grid with
// PasteDataGridLines and reads the cells back. Stream and Line build the input, Paste runs it with
// a net target and Cell reads the result; tests that need a gross target fill TPasteOptions
// themselves. Currency settings outlive the grid, so the fixture resets them before and after each
// test. The later tests cover the clipboard preview, the lookup of long text files, a long text
// carried between two grids and the check of pasted numbers.
const QStringList& PasteFields()
{
    static const QStringList fields = {"Pos.",   "Stueck",  "Einheit",    "Bezeichnung1", "Artikelnummer",
                                       "Einzelbetrag", "Steuer", "SummeBetrag", "ID_Artikel", "intern",
                                       "benutzer", "Rabatt"};
    return fields;
}

// Each test gets a fresh fixture and so a fresh grid. Tests that run several cases replace grid
// themselves and call SetUp again, because the options and the pick list belong to the grid object
// and would be missing on a new one.
struct PasteFixture : ::testing::Test {
    std::unique_ptr<TDataGridModel> grid = MakeLineGrid(PasteFields(), 1);
    void SetUp() override
    {
        // The reset comes first; after the next line it could wipe the tax rate just set.
        ResetCurrencySettings();
        KVCurrencySetup().TaxRate1 = 19;
        grid->DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
        // The rates a pasted line is matched against. The match is by value: a line with 7,6 fits
        // 7,60 here and keeps its own spelling in the cell.
        grid->Columns()[grid->IndexOfFieldName(u"Steuer")]->PickList() = QStringList{"19,00", "7,60", "0,00"};
    }
    void TearDown() override { ResetCurrencySettings(); }
    // Saves the lines in clipboard format into a byte array instead of the clipboard.
    // TPasteOptions::Stream holds only the address of such an array, so it has to live until the
    // paste is done.
    QByteArray Stream(std::vector<TDataGridLine> lines)
    {
        TDataGridLines l;
        for (auto& line : lines)
            l.Add() = line;
        QByteArray s;
        l.SaveToClipboard(QString(), &s);
        return s;
    }
    static TDataGridLine Line(const QString& name, const QString& price = {}, const QString& rate = {})
    {
        TDataGridLine l;
        l.Bezeichnung1 = name;
        l.Einzelbetrag = price;
        l.Steuer = rate;
        l.Stueck = QStringLiteral("1");
        // The price counts as net, so it changes only when the target is gross: 100 at 19 %
        // becomes 119,00.
        l.Isnetto = true;
        return l;
    }
    QString Cell(const char* field, int row) const { return grid->FieldCell(QString::fromLatin1(field), row); }
    // Takes the options by value, so setting Stream and TargetNet leaves the caller's copy alone.
    // The placement test expects the row of the last pasted line as the result: 2 after two lines
    // into an empty grid.
    int Paste(const QByteArray& s, TPasteOptions o = {})
    {
        o.Stream = &s;
        o.TargetNet = true;
        return PasteDataGridLines(*grid, o);
    }
};

TEST_F(PasteFixture, LinesLandBelowTheCurrentLineInOrder)
{
    // An empty grid fills line 1 first.
    EXPECT_EQ(Paste(Stream({Line("a"), Line("b")})), 2);
    EXPECT_EQ(Cell("Bezeichnung1", 1), QStringLiteral("a"));
    EXPECT_EQ(Cell("Bezeichnung1", 2), QStringLiteral("b"));

    grid->SetRowCount(11);
    for (int r = 1; r <= 10; ++r)
        grid->SetFieldCell(QStringLiteral("Bezeichnung1"), r, QString::number(r));
    grid->FocusCell(1, 4);
    EXPECT_EQ(Paste(Stream({Line("x"), Line("y"), Line("z")})), 7);
    EXPECT_EQ(grid->RowCount(), 14);
    EXPECT_EQ(Cell("Bezeichnung1", 4), QStringLiteral("4"));
    EXPECT_EQ(Cell("Bezeichnung1", 5), QStringLiteral("x"));
    EXPECT_EQ(Cell("Bezeichnung1", 6), QStringLiteral("y"));
    EXPECT_EQ(Cell("Bezeichnung1", 7), QStringLiteral("z"));
    EXPECT_EQ(Cell("Bezeichnung1", 8), QStringLiteral("5"));

    // A grid that cannot insert appends at its end.
    grid->DataGridOptions = 0;
    grid->FocusCell(1, 2);
    Paste(Stream({Line("ende")}));
    EXPECT_EQ(Cell("Bezeichnung1", grid->RowCount() - 1), QStringLiteral("ende"));
    EXPECT_EQ(Cell("Bezeichnung1", 2), QStringLiteral("2"));
}

TEST_F(PasteFixture, TaxRatesPricesAndDiscounts)
{
    // The first six members are the input, the want members the expected cells. Rate 8 is not in
    // the pick list: it turns into 19,00 with useDefault and into an empty cell without. Rate 20
    // is unknown as well, so even a gross target leaves 100 as 100,00.
    struct Case {
        const char* price;
        const char* rate;
        const char* rabatt;
        bool targetNet;
        bool useDefault;
        bool hideRabatt;
        const char* wantRate;
        const char* wantPrice;
        const char* wantRabatt;
    } cases[] = {
        {"10", "7,6", "", true, false, false, "7,6", "10,00", ""},
        {"10", "8", "", true, true, false, "19,00", "10,00", ""},
        {"10", "8", "", true, false, false, "", "10,00", ""},
        {"10", "0", "", true, true, false, "0", "10,00", ""},
        {"100", "20", "", false, false, false, "", "100,00", ""},
        {"100", "19", "", false, false, false, "19", "119,00", ""},
        {"100", "19", "10", true, false, true, "19", "90,00", ""},
        {"100", "19", "10", true, false, false, "19", "100,00", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + "/" + c.rate + "/" + c.rabatt);
        // A new grid for each case; otherwise the lines and the hidden column of the case before
        // would remain.
        grid = MakeLineGrid(PasteFields(), 1);
        SetUp();
        // Width -1 hides the discount column. The discount then goes into the price, 100 less 10 %
        // giving 90,00, and the Rabatt cell stays empty.
        if (c.hideRabatt)
            grid->Columns()[grid->IndexOfFieldName(u"Rabatt")]->SetWidth(-1);
        TDataGridLine l = Line("p", QString::fromLatin1(c.price), QString::fromLatin1(c.rate));
        l.Rabatt = QString::fromLatin1(c.rabatt);
        TPasteOptions o;
        o.UseDefaultRate = c.useDefault;
        const QByteArray s = Stream({l});
        o.Stream = &s;
        // Set here rather than through Paste, which would force a net target on every case.
        o.TargetNet = c.targetNet;
        PasteDataGridLines(*grid, o);
        EXPECT_EQ(Cell("Steuer", 1), QString::fromLatin1(c.wantRate));
        EXPECT_EQ(Cell("Einzelbetrag", 1), QString::fromLatin1(c.wantPrice));
        EXPECT_EQ(Cell("Rabatt", 1), QString::fromLatin1(c.wantRabatt));
    }
}

TEST_F(PasteFixture, NetIntoGrossAndSubtotalText)
{
    // Without this entry rate 20 would be unknown and the net price would stay at 100 instead of
    // becoming 120,00.
    grid->Columns()[grid->IndexOfFieldName(u"Steuer")]->PickList() << QStringLiteral("20");
    TDataGridLine net = Line("n", "100", "20");
    TDataGridLine sub = Line("s", "12,345 text", "");
    // On a line of type t the price field holds free text, which must arrive unchanged even though
    // it begins with a number.
    sub.TypeLine = QStringLiteral("t");
    const QByteArray s = Stream({net, sub});
    TPasteOptions o;
    o.Stream = &s;
    o.TargetNet = false;
    PasteDataGridLines(*grid, o);
    EXPECT_EQ(Cell("Einzelbetrag", 1), QStringLiteral("120,00"));
    EXPECT_EQ(Cell("Einzelbetrag", 2), QStringLiteral("12,345 text"));
}

TEST_F(PasteFixture, PackModes)
{
    TDataGridLine packs = Line("k", "12");
    packs.Stueck = QStringLiteral("2");
    packs.Einheit = QStringLiteral("Karton");
    packs.User = QStringLiteral("VPE=12\r\nVPEOU=Stk\r\nVPEU=Karton\r\nX=1");
    // Mode 0 breaks packs into pieces: 2 Karton of 12 become 24 Stk. The pack entries leave the
    // user values, while the unrelated X stays.
    Paste(Stream({packs}), TPasteOptions{.PackMode = 0});
    EXPECT_EQ(Cell("Stueck", 1), QStringLiteral("24"));
    EXPECT_EQ(Cell("Einheit", 1), QStringLiteral("Stk"));
    EXPECT_EQ(grid->GetUserValue(1, QStringLiteral("VPE")), QString());
    EXPECT_EQ(grid->GetUserValue(1, QStringLiteral("VPEOU")), QString());
    EXPECT_EQ(grid->GetUserValue(1, QStringLiteral("X")), QStringLiteral("1"));

    TDataGridLine pieces = Line("s", "1");
    pieces.Stueck = QStringLiteral("24");
    pieces.Einheit = QStringLiteral("Stk");
    pieces.User = QStringLiteral("VPE=12\r\nVPEU=Karton");
    grid = MakeLineGrid(PasteFields(), 1);
    SetUp();
    // Mode 1 goes the other way: 24 pieces at 12 a pack become 2 Karton, and the price of 1 per
    // piece becomes 12,00 per pack.
    Paste(Stream({pieces}), TPasteOptions{.PackMode = 1});
    EXPECT_EQ(Cell("Stueck", 1), QStringLiteral("2"));
    EXPECT_EQ(Cell("Einheit", 1), QStringLiteral("Karton"));
    EXPECT_EQ(Cell("Einzelbetrag", 1), QStringLiteral("12,00"));
}

TEST_F(PasteFixture, OnlyTheQuantityWriteFiresAndProgressAbove50)
{
    QStringList writes;
    grid->OnAfterCellWrite = [&](TStringGridModel*, int, int, const QString& field) { writes << field; };
    Paste(Stream({Line("a", "1", "19")}));
    EXPECT_EQ(writes, QStringList{"Stueck"});
    grid->OnAfterCellWrite = nullptr;

    // The two sides of the limit: 50 lines report no progress per line, 51 lines report 51 times.
    for (int n : {50, 51}) {
        SCOPED_TRACE(n);
        std::vector<TDataGridLine> many(size_t(n), Line("m"));
        int perLine = 0;
        TPasteOptions o;
        // Counts only calls with an index above 0, so a call with index 0 does not disturb the
        // count.
        o.OnProgress = [&](int, int index, int) { perLine += index > 0; };
        Paste(Stream(many), o);
        EXPECT_EQ(perLine, n > 50 ? n : 0);
    }
}

TEST_F(PasteFixture, GarbageAndFilterPasteNothingOrSome)
{
    const QByteArray garbage("garbage");
    EXPECT_EQ(Paste(garbage), 1);
    EXPECT_TRUE(Cell("Bezeichnung1", 1).isEmpty());
    // The indexes count from 0, so including 1 keeps only the second line, b.
    SetPasteFilter([](const TDataGridLines&, QList<int>& include, QList<int>&) { include << 1; });
    Paste(Stream({Line("a"), Line("b")}));
    EXPECT_EQ(Cell("Bezeichnung1", 1), QStringLiteral("b"));
    EXPECT_EQ(grid->RowCount(), 2);
    // The filter is one-shot.
    Paste(Stream({Line("c"), Line("d")}));
    // Two rows from before plus c and d; with the filter still active only one line would have
    // been added.
    EXPECT_EQ(grid->RowCount(), 4);
}

}   // namespace

#include <QAction>

namespace {

TEST_F(PasteFixture, GotoArticleAndPreviewFromTheClipboard)
{
    TDataGridLines lines;
    TDataGridLine l = Line("<Schraube>", "10", "19");
    l.ID_Artikel = QStringLiteral("42");
    l.User = QStringLiteral("VPE=12\r\nVPEU=Karton\r\nEAN=400");
    lines.Add() = l;
    // Without a target array the lines go to the real clipboard, which PrepareGotoArticleItem and
    // PreviewClipboardLine read.
    lines.SaveToClipboard(QString());
    QAction item(nullptr);
    EXPECT_EQ(PrepareGotoArticleItem(&item), 42);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.text(), QStringLiteral("Gehe zu \"&lt;Schraube&gt;\""));

    std::vector<std::pair<int, QString>> seen;
    PreviewClipboardLine(true, false, [&](QObject*, const QString& t, int code) { seen.emplace_back(code, t); },
                         nullptr);
    std::vector<int> codes;
    for (const auto& s : seen)
        codes.push_back(s.first);
    EXPECT_EQ(codes, (std::vector<int>{3, 4, 5, 6, 7, 0, 1, 2, 14, 9, 8, 500, 501, 502, 503}));
    // The index is the position in the call order above, not the code: seen[9] has code 9, but
    // seen[10] has code 8 and seen[13] has code 502.
    EXPECT_EQ(seen[9].second, QStringLiteral("19,00"));
    EXPECT_EQ(seen[10].second, QStringLiteral("10,00"));
    EXPECT_EQ(seen[13].second, QStringLiteral("12 Karton"));
    EXPECT_EQ(seen[14].second, QStringLiteral("400"));

    // Without an article number the same line must give 0 and disable the item that was enabled
    // before.
    lines.Items(0).ID_Artikel.clear();
    lines.SaveToClipboard(QString());
    EXPECT_EQ(PrepareGotoArticleItem(&item), 0);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.text(), QStringLiteral("Kein Artikel in der Zwischenablage"));
}

}   // namespace

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PeerLongText, OnlyRVFFilesUnderTheFoldersLoad)
{
    QTemporaryDir root;
    const QString folder = root.filePath("texte");
    QDir().mkpath(folder + "/A1");
    QDir().mkpath(root.filePath("outside"));
    // The files are created empty, since only their paths matter. One lies outside the folder and
    // one has another extension, so both must be turned down although they exist.
    for (const QString& f : {folder + "/A1/x.RVF", root.filePath("outside/y.RVF"), folder + "/A1/z.txt"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Compared in canonical form, because the temporary directory may itself be reached through a
    // symbolic link.
    const QString inside = QFileInfo(folder + "/A1/x.RVF").canonicalFilePath();
    // An empty want means that no file may be returned. Paths from another machine are found again
    // by their last folder and name, A1 and x.RVF, below the local folder; a bare name or a path
    // leading out of the folder gives nothing.
    struct Case {
        QString name;
        QString want;
    } cases[] = {
        {QStringLiteral("C:\\peer\\A1\\x.RVF"), inside},
        {QStringLiteral("/peer/A1/x.RVF"), inside},
        {folder + "/A1/x.RVF", inside},
        {QStringLiteral("..\\..\\x.RVF"), QString()},
        {QStringLiteral("C:\\peer\\..\\x.RVF"), QString()},
        {QStringLiteral("x.RVF"), QString()},
        {root.filePath("outside/y.RVF"), QString()},
        {folder + "/A1/../../outside/y.RVF", QString()},
        {QStringLiteral("C:\\p\\A1\\z.txt"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerLongTextFile(c.name, folder), c.want) << c.name.toStdString();
}

}   // namespace

#include "longtext/storage/l2data.h"

namespace {

TEST_F(PasteFixture, LongTextTravelsThroughAWorkingFile)
{
    QTemporaryDir root;
    const QString source = root.filePath("quelle.RVF");
    {
        // The inner block closes the file, so its text is on disk before LoadFromFile reads it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("langer Text");
    }
    // Both grids get this factory, so sender and receiver create the same kind of long text data.
    auto l2 = [] { return std::unique_ptr<TCustomL2Data>(std::make_unique<TOrderL2Data>()); };
    auto sender = MakeLineGrid(PasteFields(), 1);
    sender->SetL2DataClass(l2);
    sender->SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("mit Text"));
    sender->GetRowLongText(1)->Data()->LoadFromFile(source);
    sender->FocusCell(1, 1);
    QByteArray stream;
    CopyCurrentLine(*sender, true, false, QString(), &stream);

    grid->SetL2DataClass(l2);
    Paste(stream);
    // The long text hangs on column 0 of the row. The cast gives null if nothing arrived, and the
    // test stops there.
    auto* text = dynamic_cast<TLongTextObject2*>(grid->Objects(0, 1));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->Data()->HasData());
    QFile loaded(text->Data()->GetFileName());
    ASSERT_TRUE(loaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(loaded.readAll(), QByteArray("langer Text"));
}

}   // namespace

// Pasted lines whose quantity or price another program wrote with thousands points or a line
// break keep the number; a value that is no number leaves its cell empty and is named in one
// message after the paste, never turned into 0.
TEST_F(PasteFixture, PastedNumbersPassTheCellCheck)
{
    for (const char* field : {"Stueck", "Einzelbetrag"}) {
        TColumn* c = grid->Columns()[grid->IndexOfFieldName(QString::fromLatin1(field))];
        c->SetFormat(cfNumber);
        // The captions differ from the field names, so the message checks below prove that the
        // user reads the captions. Going through QByteArray compares the text, not the pointers.
        c->Title().SetCaption(field == QByteArray("Stueck") ? QStringLiteral("Menge") : QStringLiteral("Preis"));
    }
    grid->Columns()[grid->IndexOfFieldName(u"Stueck")]->NumericKind = deFloat;
    QStringList boxes;
    // Collects the messages instead of showing boxes. The hook refers to a local list, so it has
    // to be removed before the test returns, and it is cleared before the first ASSERT.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer();
    });
    TDataGridLine good = Line("gut", "1.234,56");
    good.Stueck = QStringLiteral("1.000\r\n");
    // In 12.50 and 1.5 the point is not followed by three digits, so it cannot be a thousands
    // point and the values are refused, unlike 1.234,56 and 1.000.
    TDataGridLine bad = Line("schlecht", "12.50");
    bad.Stueck = QStringLiteral("1.5");
    Paste(Stream({good, bad}));
    SetMessageBoxHook({});
    EXPECT_EQ(Cell("Stueck", 1), QStringLiteral("1000"));
    // Compared as parsed amounts, so the number of decimals the cell shows does not matter.
    EXPECT_EQ(TExactAmount::Parse(Cell("Einzelbetrag", 1)), TExactAmount::Parse(u"1234,56"));
    EXPECT_EQ(Cell("Bezeichnung1", 2), QStringLiteral("schlecht"));
    EXPECT_EQ(Cell("Stueck", 2), QString());
    EXPECT_EQ(Cell("Einzelbetrag", 2), QString());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Menge „1.5“"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Preis „12.50“"))) << boxes[0].toStdString();
}
