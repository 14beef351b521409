// Tests of opening, saving and renewing part lists, alone and from two workstations.
#include "partlistfolder.h"
#include "linegrid.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqlbackend.h"
#include "platform/numfmt.h"
#include "support/serveraway.h"
#include "support/testdatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <optional>
#include <thread>

namespace {

class PartListDocument : public PartListFolder {
protected:
    void SetUp() override
    {
        PartListFolder::SetUp();
        ResetCurrencySettings();
        RegisterPartListClasses();
        grid = MakeLineGrid(PartListFields(), 1);
    }
    void TearDown() override
    {
        ReleasePartListAccess();
        PartListFolder::TearDown();
    }
    void Store(int id, const TLineList& lines, std::uint8_t flags = 0)
    {
        ASSERT_EQ(TPutPartList().SavePartListText(articles.get(), id, WritePartListText(flags, lines)), "");
    }
    TPartListContent StoredList(db::DbConnection& c, int id)
    {
        db::SqlTable t(&c, "PARTLIST", "IDORGPART");
        t.Open();
        return t.FindKey({id}) ? ReadPartListText(PartListTextFromBytes(t.FieldByName("DATA")->AsBytes()))
                               : TPartListContent{};
    }
    double Vkeu(db::DbConnection& c, int id)
    {
        db::SqlTable t(&c, "ArtikelMain", "ID");
        t.Open();
        return t.FindKey({id}) ? t.FieldByName("VKEU")->AsFloat() : -1;
    }
    std::unique_ptr<TDataGridModel> grid;
};

} // namespace

TEST_F(PartListDocument, OpenScalesToTheSalesPriceAndTotals)
{
    const int set = AddArticle("Regal", 100);
    Store(set, {Line("2", "Brett", "10"), Line("1", "Winkel", "30")}, kPrintPartList);
    const TOpenedPartList opened = OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    EXPECT_TRUE(opened.found);
    EXPECT_EQ(opened.VKEU, TCurrency::Parse(u"100"));
    EXPECT_EQ(opened.BZK, "Regal");
    EXPECT_EQ(opened.flags, kPrintPartList);
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(SafeStrToFloat(grid->FieldCell("Einzelbetrag", 1)), 20);
    EXPECT_EQ(SafeStrToFloat(grid->FieldCell("Einzelbetrag", 2)), 60);
    EXPECT_EQ(grid->FieldCell("SummeBetrag", 1), "40,00");
    EXPECT_EQ(grid->FieldCell("SummeBetrag", 2), "60,00");
    EXPECT_EQ(grid->FieldCell("Bezeichnung1", 2), "Winkel");
    EXPECT_EQ(opened.netTotal, TCurrency::Parse(u"100"));
}

// A total of fractional cents is stored as the article's price rounded to the cent (the sum of
// the rounded line amounts here, the sum itself in the editor); opening and saving again and
// again keeps every price as typed.
TEST_F(PartListDocument, PricesOfATotalRoundedToTheCentStayAsTyped)
{
    const TLineList lines = {Line("3", "Schraube", "0,125"), Line("1234,5", "Brett", "18,39"),
                             Line("3", "Winkel", "0,333")};
    for (const double price : {22703.84, 22703.83}) {
        const int set = AddArticle("Regal", price);
        Store(set, lines);
        for (int round = 0; round < 3; ++round) {
            grid = MakeLineGrid(PartListFields(), 1);
            TPartListStamp loaded = OpenArticlePartList(articles.get(), set, *grid, 19, 7).stamp;
            for (int row = 1; row <= 3; ++row)
                EXPECT_EQ(grid->FieldCell("Einzelbetrag", row), lines[row - 1][plfEinzelbetrag]) << price << round;
            ASSERT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0, &loaded), "");
            const TPartListContent c = StoredList(conn, set);
            ASSERT_EQ(c.lines.size(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(c.lines[i][plfEinzelbetrag], lines[i][plfEinzelbetrag]) << price << round << i;
            EXPECT_EQ(Vkeu(conn, set), 22703.84) << price << round;
        }
    }
}

// Totals that a sum of doubles would round to another cent, and a price with more digits than a
// double keeps to its cents in a sum, are stored as the exact total: read back once rounded, the
// article's price is the total, and the next save of the list meets its own price, no conflict.
TEST_F(PartListDocument, TheTotalIsStoredAsTheExactPrice)
{
    const struct {
        const char* name;
        TLineList lines;
        const char* total;
    } cases[] = {
        {"ten times 0,10", TLineList(10, Line("1", "Scheibe", "0,1")), "1"},
        {"half a cent", {Line("1", "Schraube", "1,005")}, "1,01"},
        {"0,1 and 0,2 by thirds", {Line("3", "Mutter", "0,1"), Line("3", "Bolzen", "0,2"), Line("1", "Rest", "0,005")}, "0,91"},
        {"a large total", {Line("1", "Anlage", "123456789012,34"), Line("1", "Zubehör", "0,01"),
                           Line("1", "Zubehör", "0,005")}, "123456789012,36"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCurrency total = TCurrency::Parse(QString::fromUtf8(c.total));
        const int set = AddArticle("Regal", StoredValue(total.Exact()));
        Store(set, c.lines);
        grid = MakeLineGrid(PartListFields(), 1);
        TPartListStamp loaded = OpenArticlePartList(articles.get(), set, *grid, 19, 7).stamp;
        ASSERT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0, &loaded), "");
        EXPECT_EQ(TCurrency::FromDouble(Vkeu(conn, set)), total) << FormatFloat("0.0000", Vkeu(conn, set)).toStdString();
        EXPECT_EQ(loaded.VKEU, total);
        grid = MakeLineGrid(PartListFields(), 1);
        const TOpenedPartList opened = OpenArticlePartList(articles.get(), set, *grid, 19, 7);
        EXPECT_EQ(opened.VKEU, total);
        EXPECT_EQ(opened.netTotal, total);
        TPartListStamp again = opened.stamp;
        EXPECT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0, &again), "");
        EXPECT_EQ(TCurrency::FromDouble(Vkeu(conn, set)), total);
    }
}

// Texts stored without a line type: a line with an article reads as an article line,
// the others keep their code; saving writes the code into the line's first field.
TEST_F(PartListDocument, LinesWithoutLineTypeReadByTheirArticle)
{
    const int set = AddArticle("Regal", 100);
    const int part = AddArticle("Brett", 10);
    const auto old = [](const QString& code, const QString& name, const QString& articleId) {
        TLine l = Line("1", name, "5", articleId);
        l[plfUnUsed] = code;
        return l;
    };
    Store(set, {old("", "Brett", QString::number(part)), old("", "Schraube", ""), old("t", "Hinweis", ""),
                old("d", "Winkel", QString::number(part)), old("", "Alt", "0")});
    OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    ASSERT_EQ(grid->RowCount(), 6);
    const QStringList codes = {"*", "", "t", "d", ""};
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(grid->GetLineType(row), codes[row - 1]) << row;
    EXPECT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0), "");
    const TPartListContent c = StoredList(conn, set);
    ASSERT_EQ(c.lines.size(), 5);
    EXPECT_EQ(c.lines[0][plfUnUsed], "*");
    EXPECT_EQ(c.lines[1][plfUnUsed], "");
    EXPECT_EQ(c.lines[2][plfUnUsed], "t");
}

TEST_F(PartListDocument, GoneArticleOrZeroPriceLeavesPricesEmpty)
{
    const int free = AddArticle("Ohne Preis", 0);
    Store(free, {Line("2", "Brett", "10")});
    Store(4711, {Line("2", "Brett", "10")});
    for (int id : {free, 4711}) {
        grid = MakeLineGrid(PartListFields(), 1);
        const TOpenedPartList opened = OpenArticlePartList(articles.get(), id, *grid, 19, 7);
        EXPECT_EQ(opened.found, id == free);
        EXPECT_EQ(grid->FieldCell("Einzelbetrag", 1), "") << id;
        EXPECT_EQ(grid->FieldCell("Bezeichnung1", 1), "Brett");
        EXPECT_EQ(opened.netTotal, TCurrency());
    }
    // the list of the gone article, saved with or without what was loaded: its prices stay
    for (const bool withStamp : {false, true}) {
        grid = MakeLineGrid(PartListFields(), 1);
        TPartListStamp loaded = OpenArticlePartList(articles.get(), 4711, *grid, 19, 7).stamp;
        grid->SetFieldCell("Stueck", 1, "3");
        EXPECT_EQ(SaveArticlePartList(articles.get(), 4711, *grid, 0, withStamp ? &loaded : nullptr),
                  PartListArticleGoneText());
        const TPartListContent stored = StoredList(conn, 4711);
        ASSERT_EQ(stored.lines.size(), 1);
        EXPECT_EQ(stored.lines[0][plfEinzelbetrag], "10") << withStamp;
        EXPECT_EQ(stored.lines[0][plfStueck], "2") << withStamp;
    }
}

TEST_F(PartListDocument, SaveWritesTextAndPriceTogether)
{
    const int set = AddArticle("Regal", 100);
    Store(set, {Line("2", "Brett", "10"), Line("1", "Winkel", "30")});
    OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    grid->SetFieldCell("Stueck", 1, "3");
    grid->SetRowCount(grid->RowCount() + 1);   // an empty row goes
    EXPECT_EQ(SaveArticlePartList(articles.get(), set, *grid, kPrintPrices), "");
    const TPartListContent c = StoredList(conn, set);
    ASSERT_EQ(c.lines.size(), 2);
    EXPECT_EQ(c.lines[0][plfStueck], "3");
    EXPECT_EQ(c.flags, kPrintPrices);
    EXPECT_DOUBLE_EQ(Vkeu(conn, set), 120);
    ASSERT_TRUE(articles->FindKey({set}));
    EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), 120);

    // an article without a record gets one; the first row may lack a name
    const int other = AddArticle("Kiste", 5);
    grid = MakeLineGrid(PartListFields(), 2);
    SetLine(*grid, 1, {{"Stueck", "4"}, {"Einzelbetrag", "2"}});
    SetLine(*grid, 2, {{"Stueck", "1"}, {"Bezeichnung1", "Deckel"}, {"Einzelbetrag", "1"}});
    EXPECT_EQ(SaveArticlePartList(articles.get(), other, *grid, 0), "");
    EXPECT_EQ(StoredList(conn, other).lines.size(), 2);
    EXPECT_DOUBLE_EQ(Vkeu(conn, other), 9);
}

TEST_F(PartListDocument, FailedSaveWritesNothingAndLeavesNoLock)
{
    const int set = AddArticle("Regal", 100);
    Store(set, {Line("2", "Brett", "10"), Line("1", "Winkel", "30")});
    OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    grid->SetFieldCell("Stueck", 1, "3");
    int posts = 0;
    db::DbConnection::SetPostHook([&] {
        if (++posts == 2)
            throw db::DbError(db::ErrorKind::General, "Festplatte voll");
    });
    EXPECT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0), "Festplatte voll");
    db::DbConnection::SetPostHook({});
    EXPECT_EQ(grid->FieldCell("Stueck", 1), "3");   // the caller keeps its lines

    db::DbConnection second;
    second.Open(folder.path());
    EXPECT_EQ(StoredList(second, set).lines[0][plfStueck], "2");
    EXPECT_DOUBLE_EQ(Vkeu(second, set), 100);
    ASSERT_TRUE(articles->FindKey({set}));
    EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), 100);
    for (auto [table, index] : {std::pair{"PARTLIST", "IDORGPART"}, {"ArtikelMain", "ID"}}) {
        db::SqlTable t(&second, table, index);
        t.Open();
        ASSERT_TRUE(t.FindKey({set})) << table;
        EXPECT_FALSE(t.IsRecordLockedByOther()) << table;
        t.Edit();
        t.Cancel();
    }
    EXPECT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0), "");   // and it can be saved again
    EXPECT_DOUBLE_EQ(Vkeu(second, set), 120);
}

TEST_F(PartListDocument, ArticleHeldByAnotherProgramReportsTheLock)
{
    const int set = AddArticle("Regal", 100);
    Store(set, {Line("2", "Brett", "10")});
    QProcess holder;
    holder.start(testsupport::HelperProgram("dbhelper"),
                 {"hold", folder.path(), "1", "ArtikelMain", QString::number(set), "BZL", "x"});
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains("LOCKED") && timer.elapsed() < 15000) {
        holder.waitForReadyRead(200);
        out += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("LOCKED")) << out.constData();
    OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    grid->SetFieldCell("Stueck", 1, "5");
    const QString answer = SaveArticlePartList(articles.get(), set, *grid, 0);
    EXPECT_TRUE(answer.contains("gesperrt")) << answer.toStdString();
    EXPECT_EQ(StoredList(conn, set).lines[0][plfStueck], "2");
    holder.kill();
    holder.waitForFinished(5000);
}

TEST_F(PartListDocument, OversizedTextIsNotSaved)
{
    const int set = AddArticle("Regal", 100);
    grid = MakeLineGrid(PartListFields(), 1);
    SetLine(*grid, 1, {{"Stueck", "1"}, {"Bezeichnung1", QString(100000, 'x')}});
    const QString answer = SaveArticlePartList(articles.get(), set, *grid, 0);
    EXPECT_TRUE(answer.contains("zu umfangreich")) << answer.toStdString();
    EXPECT_DOUBLE_EQ(Vkeu(conn, set), 100);
    EXPECT_TRUE(StoredList(conn, set).lines.isEmpty());
    TVisualDataTableClass converter(grid.get());
    EXPECT_FALSE(converter.CheckSize());

    // a stored list too large to show is never saved over
    const QString huge = WritePartListText(0, {Line("1", QString(120000, 'y'), "1")});
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    raw.Append();
    raw.FieldByName("IdOrgPart")->SetAsInteger(set);
    raw.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(huge));
    raw.Post();
    grid = MakeLineGrid(PartListFields(), 1);
    const TOpenedPartList opened = OpenArticlePartList(articles.get(), set, *grid, 19, 7);
    EXPECT_TRUE(opened.oversized);
    EXPECT_TRUE(SaveArticlePartList(articles.get(), set, *grid, 0).contains("nicht überschrieben"));
    TPartListStamp stamp = opened.stamp;
    EXPECT_TRUE(SaveArticlePartList(articles.get(), set, *grid, 0, &stamp).contains("nicht überschrieben"));
    raw.Refresh();
    EXPECT_EQ(PartListTextFromBytes(raw.FieldByName("DATA")->AsBytes()), huge);

    // opened small, then made too large at another workstation: the save names the change
    const QString small = WritePartListText(0, {Line("1", "klein", "1")});
    raw.Edit();
    raw.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(small));
    raw.Post();
    grid = MakeLineGrid(PartListFields(), 1);
    stamp = OpenArticlePartList(articles.get(), set, *grid, 19, 7).stamp;
    raw.Edit();
    raw.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(huge));
    raw.Post();
    grid->SetFieldCell("Stueck", 1, "5");
    TPartListConflict conflict;
    const QString changed = SaveArticlePartList(articles.get(), set, *grid, 0, &stamp, &conflict);
    EXPECT_TRUE(changed.contains("anderen Arbeitsplatz")) << changed.toStdString();
    EXPECT_TRUE(conflict.listChanged);
    raw.Refresh();
    EXPECT_EQ(PartListTextFromBytes(raw.FieldByName("DATA")->AsBytes()), huge);
}

TEST_F(PartListDocument, RemoveEmptyLinesKeepsEveryRowWithContent)
{
    grid = MakeLineGrid(PartListFields(), 6);
    SetLine(*grid, 1, {{"Seriennummer", " "}});                   // empty
    SetLine(*grid, 2, {{"ID_Artikel", "12"}});
    SetLine(*grid, 3, {{"code", "t"}});                           // unpriced line
    SetLine(*grid, 4, {{"Stueck", "0"}, {"Einzelbetrag", "0,00"}});   // empty
    grid->SetCells(-2, 5, "zweite Zeile");
    SetLine(*grid, 6, {{"ID_Artikel", "abc"}});                   // empty
    RemoveEmptyLines(*grid, true);
    ASSERT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->FieldCell("ID_Artikel", 1), "12");
    EXPECT_EQ(grid->GetLineType(2), "t");
    EXPECT_EQ(grid->Cells(-2, 3), "zweite Zeile");
}

namespace {

class PartListRenewal : public PartListDocument {
protected:
    void SetUp() override
    {
        PartListDocument::SetUp();
        y = AddArticle("Brett", 10);
        z = AddArticle("Draht neu", 7, 0, 0, "Z-1");
        s1 = AddArticle("Set eins", 40, 0, 0, "S-1");
        s2 = AddArticle("Set zwei", 20, 0, 0, "S-2");
        s3 = AddArticle("Set drei", 5, 0, 0, "S-3");
        ASSERT_TRUE(articles->FindKey({z}));
        articles->Edit();
        articles->FieldByName("EINH")->SetAsString("m");
        articles->Post();
        Store(s1, {Line("1", "Weg", "10", "99999"), Line("2", "Brett", "3", QString::number(y))});
        Store(s2, {Line("2", "Brett", "10", QString::number(y))});
        TLine wire = Line("3", "Draht alt", "1", QString::number(z));
        wire[plfArtikelnummer] = "alt";
        Store(s3, {wire});
    }
    int y = 0, z = 0, s1 = 0, s2 = 0, s3 = 0;
};

} // namespace

TEST_F(PartListRenewal, PricesTextsAndProtocol)
{
    QList<int> steps;
    const TRenewResult r = RenewPartListPrices(articles.get(), true, [&](int done, int) { steps << done; });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(steps, QList<int>({1, 2, 3}));
    EXPECT_DOUBLE_EQ(Vkeu(conn, s1), 30);   // the gone line keeps its 10
    EXPECT_DOUBLE_EQ(Vkeu(conn, s2), 20);
    EXPECT_DOUBLE_EQ(Vkeu(conn, s3), 21);
    EXPECT_DOUBLE_EQ(double(r.changeSum), -10 + 16);
    EXPECT_EQ(r.changed, QStringList({"Set eins, S-1", "Set drei, S-3"}));
    EXPECT_TRUE(r.protocol.endsWith("Artikel: Set drei, S-3\r\nInhalt Stückliste: \r\n"
                                    "Menge: 3 Text: Draht neu Nummer: Z-1 Preis: 7\r\n"))
        << r.protocol.toStdString();
    const TPartListContent c = StoredList(conn, s3);
    ASSERT_EQ(c.lines.size(), 1);
    EXPECT_EQ(c.lines[0][plfEinheit], "m");
    EXPECT_EQ(StoredList(conn, s1).lines[0][plfEinzelbetrag], "10");
    // a line whose price was renewed has its sum renewed with it; the gone article's line is as stored
    EXPECT_EQ(c.lines[0][plfSummeBetrag], "21,00");
    EXPECT_EQ(StoredList(conn, s1).lines[0][plfSummeBetrag], "");
    EXPECT_EQ(StoredList(conn, s1).lines[1][plfSummeBetrag], "20,00");
    EXPECT_EQ(r.textsRenewed, 1);   // "Set zwei": its texts renewed, its price as it was
    EXPECT_EQ(RenewSummaryText(r), "Preise geändert um <b>6,00<br></b>Set eins, S-1\r\nSet drei, S-3\r\n"
                                   "Texte erneuert in <b>1</b> Stückliste(n) mit gleichem Preis.");
}

// The protocol names every field as the list holds it: Windows-1252 bytes beyond ASCII, quotes
// and semicolons inside a field, a character only UTF-8 holds, and an article name with umlauts.
TEST_F(PartListRenewal, ProtocolKeepsEveryCharacterOfTheList)
{
    const int set = AddArticle("Gehäuse groß", 50, 0, 0, "G-ä");
    TLine a = Line("2", "Schraube ø 5 – Edelstahl, 10 € \"fein\"; matt", "1", QString::number(y));
    a[plfArtikelnummer] = "Nr. ½";
    TLine b = Line("1", "Mutter", "3", QString::number(z));
    Store(set, {a, b});
    TLine c = Line("1", "Scheibe ✓ Ω", "2", QString::number(y));
    const int wide = AddArticle("Satz", 50, 0, 0, "W-1");
    Store(wide, {c});
    const TRenewResult r = RenewPartListPrices(articles.get(), false);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.protocol.contains(QStringLiteral(
        "Artikel: Gehäuse groß, G-ä\r\nInhalt Stückliste: \r\n"
        "Menge: 2 Text: Schraube ø 5 – Edelstahl, 10 € \"fein\"; matt Nummer: Nr. ½ Preis: 10\r\n"
        "Menge: 1 Text: Mutter Nummer:  Preis: 7\r\n")))
        << r.protocol.toStdString();
    EXPECT_TRUE(r.protocol.contains(QStringLiteral(
        "Artikel: Satz, W-1\r\nInhalt Stückliste: \r\nMenge: 1 Text: Scheibe ✓ Ω Nummer:  Preis: 10\r\n")))
        << r.protocol.toStdString();
}

// Lines whose amounts round up apart (0,5 x 0,01 twice: 0,01 + 0,01, though 0,01 in all): the
// renewal stores the total the window shows and a save stores, so neither moves the price a cent.
TEST_F(PartListRenewal, RenewalAndSaveStoreTheSameTotal)
{
    const int part = AddArticle("Kleinteil", 0.01);
    const int set = AddArticle("Set klein", 0.02, 0, 0, "S-K");
    Store(set, {Line("0,5", "Kleinteil", "0,01", QString::number(part)),
                Line("0,5", "Kleinteil", "0,01", QString::number(part))});
    for (int round = 0; round < 2; ++round) {
        const TRenewResult r = RenewPartListPrices(articles.get(), false, {});
        EXPECT_EQ(r.error, "");
        EXPECT_FALSE(r.changed.contains("Set klein, S-K")) << round;
        EXPECT_DOUBLE_EQ(Vkeu(conn, set), 0.02) << round;
        grid = MakeLineGrid(PartListFields(), 1);
        TPartListStamp loaded = OpenArticlePartList(articles.get(), set, *grid, 19, 7).stamp;
        EXPECT_EQ(grid->FieldCell("Einzelbetrag", 1), "0,01") << round;
        ASSERT_EQ(SaveArticlePartList(articles.get(), set, *grid, 0, &loaded), "");
        EXPECT_DOUBLE_EQ(Vkeu(conn, set), 0.02) << round;
    }
}

// An article priced with more decimals than the currency holds gives its lines the price to four
// decimals, as inserting it does: a list holding that price is not changed.
TEST_F(PartListRenewal, PriceWithMoreThanFourDecimalsIsTakenToFour)
{
    const int part = AddArticle("Feinteil", 12.3456789);
    const int set = AddArticle("Set fein", 12345.7, 0, 0, "S-F");
    Store(set, {Line("1000", "Feinteil", "12,3457", QString::number(part))});
    const TRenewResult r = RenewPartListPrices(articles.get(), false, {});
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.changed.contains("Set fein, S-F"));
    EXPECT_EQ(StoredList(conn, set).lines[0][plfEinzelbetrag], "12,3457");
    EXPECT_DOUBLE_EQ(Vkeu(conn, set), 12345.7);
}

// A list whose lines take new prices that add up to the price its article has already is written
// without a price change: the summary counts it, as texts renewed or, without texts, as line prices.
TEST_F(PartListRenewal, NewLinePricesAtTheSamePriceAreCounted)
{
    struct Case {
        bool withTexts;
        int texts, lines;
        const char* summaryEnd;
    };
    // one after the other: the first renewal leaves every other list as the second one would write it
    const Case cases[] = {
        // "Set zwei" takes its article's unit too
        {true, 2, 0, "Texte erneuert in <b>2</b> Stückliste(n) mit gleichem Preis."},
        {false, 0, 1, "Zeilenpreise erneuert in <b>1</b> Stückliste(n) mit gleichem Preis."},
    };
    const int part = AddArticle("Winkel", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withTexts);
        const int set = AddArticle(QString("Set gleich %1").arg(c.withTexts), 24, 0, 0, "S-G");
        Store(set, {Line("2", "Winkel", "10", QString::number(part))});
        const TRenewResult r = RenewPartListPrices(articles.get(), c.withTexts, {});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(StoredList(conn, set).lines[0][plfEinzelbetrag], "12");
        EXPECT_DOUBLE_EQ(Vkeu(conn, set), 24);
        EXPECT_FALSE(r.changed.contains(QString("Set gleich %1, S-G").arg(c.withTexts)));
        EXPECT_EQ(r.textsRenewed, c.texts);
        EXPECT_EQ(r.linesRenewed, c.lines);
        EXPECT_TRUE(RenewSummaryText(r).endsWith(c.summaryEnd)) << RenewSummaryText(r).toStdString();
    }
}

// A renewed line's sum is written as the grid shows it: two decimals, and where the Swiss
// rounding is on, rounded to 0,05 as its text; the list's price is the total of those sums.
TEST_F(PartListRenewal, RenewedSumsAreRoundedAsTheGridShowsThem)
{
    struct Case {
        bool swiss;
        const char* sum;
        double total;
    };
    const Case cases[] = {{false, "1,08", 1.08}, {true, "1,1", 1.1}};
    for (const Case& c : cases) {
        ResetCurrencySettings();
        CurrencyGlobals().SwissMode = c.swiss;
        const int part = AddArticle("Klemme", 0.36);
        const int set = AddArticle("Set Klemmen", 5, 0, 0, "S-KL");
        Store(set, {Line("3", "Klemme", "0,30", QString::number(part))});
        const TRenewResult r = RenewPartListPrices(articles.get(), false, {});
        ResetCurrencySettings();
        EXPECT_EQ(r.error, "") << c.swiss;
        const TPartListContent stored = StoredList(conn, set);
        ASSERT_EQ(stored.lines.size(), 1) << c.swiss;
        EXPECT_EQ(stored.lines[0][plfEinzelbetrag], "0,36") << c.swiss;
        EXPECT_EQ(stored.lines[0][plfSummeBetrag], c.sum) << c.swiss;
        EXPECT_DOUBLE_EQ(Vkeu(conn, set), c.total) << c.swiss;
    }
}

TEST_F(PartListRenewal, FailureKeepsEveryListOfItsBatchOld)
{
    ASSERT_TRUE(articles->FindKey({s2}));
    articles->Edit();
    articles->FieldByName("VKEU")->SetAsFloat(25);   // the second list changes too
    articles->Post();
    bool fail = false;
    db::DbConnection::SetPostHook([&] {
        if (fail)
            throw db::DbError(db::ErrorKind::General, "Platte voll");
    });
    const TRenewResult r = RenewPartListPrices(articles.get(), false, {}, [&](const QString&) { fail = true; });
    EXPECT_EQ(r.done, 0);
    EXPECT_DOUBLE_EQ(Vkeu(conn, s1), 40);
    EXPECT_DOUBLE_EQ(Vkeu(conn, s2), 25);
    EXPECT_DOUBLE_EQ(Vkeu(conn, s3), 5);
    EXPECT_EQ(StoredList(conn, s3).lines[0][plfEinzelbetrag], "1");
    EXPECT_TRUE(r.changed.isEmpty());
    EXPECT_EQ(RenewSummaryText(r), "<b>Es wurde kein Preis erneuert.</b><br>Platte voll");
}

// Stored lists in the writer's form and in others: a renewal writes each as reading it and
// writing it again gives, the fields it renews changed, and leaves a damaged one as it is.
TEST_F(PartListRenewal, EveryStoredFormIsWrittenAsReadAndWrittenAgain)
{
    const int fancy = AddArticle("Draht \"neu\" 5%", 7, 0, 0, "Z;2");
    const int omega = AddArticle("Draht Ω", 7, 0, 0, "Z-Ω");           // no Windows-1252 byte for Ω
    const int euro = AddArticle("Draht – 5 €", 7, 0, 0, "Z€");         // bytes of Windows-1252's own
    struct Case {
        const char* what;
        QString stored, renewed;   // "<y>" and "<f>" stand for the articles' numbers
        bool texts = false;
    };
    const QString h = QChar(kPartListHeaderEnd);
    const std::vector<Case> cases = {
        {"escapes kept", h + R"("*";"2";;"Br%%ett ""x""%n";;;"3";"<y>";"6,00";;;)" "\r\n",
         h + R"("*";"2";;"Br%%ett ""x""%n";;;"10";"<y>";"20,00";;;)" "\r\n"},
        {"header of flags, a subtotal line",
         "Printable_pn_print=1\r\n" + h + R"("t";"1";;"Zwischen";;;"3";"<y>";"3,00";;;)" "\r\n"
                                          R"("*";"1";;"Brett";;;"10";"<y>";"10,00";;;)" "\r\n",
         "Printable_pn_print=1\r\n" + h + R"("t";"1";;"Zwischen";;;"10";"<y>";"10,00";;;)" "\r\n"
                                          R"("*";"1";;"Brett";;;"10";"<y>";"10,00";;;)" "\r\n"},
        {"fields without quotes: damaged", h + "*;2;;Brett;;;3;<y>;;;;\r\n", h + "*;2;;Brett;;;3;<y>;;;;\r\n"},
        {"an escape the writer never makes", h + R"("*";"2";;"50%x";;;"3";"<y>";;;;)" "\r\n",
         h + R"("*";"2";;"50%%x";;;"10";"<y>";"20,00";;;)" "\r\n"},
        {"empty quotes and empty lines",
         h + R"("*";"2";"";"Brett";;;"3";"<y>";;;;)" "\r\n\r\n\r\n" R"("*";"1";;"Rest";;;"5";;;;;)" "\r\n",
         h + R"("*";"2";;"Brett";;;"10";"<y>";"20,00";;;)" "\r\n" R"("*";"1";;"Rest";;;"5";;;;;)" "\r\n"},
        {"no header", R"("*";"2";;"Brett";;;"3";"<y>";;;;)" "\r\n",
         h + R"("*";"2";;"Brett";;;"10";"<y>";"20,00";;;)" "\r\n"},
        {"price as stored, its sum too", h + R"("*";"2";;"Brett";;;"10";"<y>";"99,00";;;)" "\r\n",
         h + R"("*";"2";;"Brett";;;"10";"<y>";"99,00";;;)" "\r\n"},
        {"a line without a price of its own keeps its sum", h + R"("-";"2";;"Brett";;;"3";"<y>";"6,00";;;)" "\r\n",
         h + R"("-";"2";;"Brett";;;"10";"<y>";"6,00";;;)" "\r\n"},
        {"cut off: left as it is", h + R"("*";"2";;"Brett";;;"3";"<y>";;;;)",
         h + R"("*";"2";;"Brett";;;"3";"<y>";;;;)"},
        {"texts written with the writer's escapes", h + R"("*";"2";;"alt";;"A";"3";"<f>";;;;)" "\r\n",
         h + R"("*";"2";"Stk";"Draht ""neu"" 5%%";;"Z;2";"7";"<f>";"14,00";;;)" "\r\n", true},
        {"texts as stored", h + R"("*";"2";"Stk";"Draht ""neu"" 5%%";;"Z;2";"3";"<f>";;;;)" "\r\n",
         h + R"("*";"2";"Stk";"Draht ""neu"" 5%%";;"Z;2";"7";"<f>";"14,00";;;)" "\r\n", true},
        {"control characters of Windows-1252 kept", h + R"("*";"2";;"a)" + QChar(0x81) + R"(b";;;"3";"<y>";;;;)" "\r\n",
         h + R"("*";"2";;"a)" + QChar(0x81) + R"(b";;;"10";"<y>";"20,00";;;)" "\r\n"},
        {"a text without a Windows-1252 byte: the list in UTF-8", h + R"("*";"2";;"alt";;"A";"3";"<o>";;;;)" "\r\n",
         h + R"("*";"2";"Stk";"Draht Ω";;"Z-Ω";"7";"<o>";"14,00";;;)" "\r\n", true},
        {"texts in Windows-1252's own characters", h + R"("*";"2";;"alt";;"A";"3";"<e>";;;;)" "\r\n",
         h + R"("*";"2";"Stk";"Draht – 5 €";;"Z€";"7";"<e>";"14,00";;;)" "\r\n", true},
        {"a list in UTF-8 stays so",
         h + R"("*";"2";;"alt";;"A";"3";"<e>";;;;)" "\r\n" R"("*";"1";;"Ω";;;"5";;;;;)" "\r\n",
         h + R"("*";"2";"Stk";"Draht – 5 €";;"Z€";"7";"<e>";"14,00";;;)" "\r\n" R"("*";"1";;"Ω";;;"5";;;;;)" "\r\n", true},
    };
    const auto numbered = [&](QString text) {
        return text.replace("<y>", QString::number(y))
            .replace("<f>", QString::number(fancy))
            .replace("<o>", QString::number(omega))
            .replace("<e>", QString::number(euro));
    };
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    for (const bool texts : {false, true}) {
        std::vector<std::pair<int, const Case*>> sets;
        for (const Case& c : cases) {
            if (c.texts != texts)
                continue;
            // priced as the list holds it: only its DATA may change
            const int set = AddArticle(c.what, 20, 0, 0, "S");
            raw.Append();
            raw.FieldByName("IdOrgPart")->SetAsInteger(set);
            raw.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(numbered(c.stored)));
            raw.Post();
            sets.emplace_back(set, &c);
        }
        const TRenewResult r = RenewPartListPrices(articles.get(), texts);
        EXPECT_EQ(r.error, "");
        raw.Refresh();
        for (const auto& [set, c] : sets) {
            ASSERT_TRUE(raw.Locate("IdOrgPart", set)) << c->what;
            EXPECT_EQ(raw.FieldByName("DATA")->AsBytes(), PartListTextToBytes(numbered(c->renewed))) << c->what;
        }
        if (!texts)
            EXPECT_EQ(r.damaged, QStringList({"fields without quotes: damaged, S", "cut off: left as it is, S"}));
    }
}

// The same lists stored as the writer leaves them (refreshed where their lines stand) and without
// a header (read and written again) are renewed alike: the same DATA, price and protocol entry,
// whatever the quantities, codes and prices of their lines.
TEST_F(PartListRenewal, ListsRefreshedInPlaceAndReadAnewAreRenewedAlike)
{
    struct Part {
        const char* code;
        const char* quantity;
        const char* price;   // as stored
        double vkeu;         // of the line's article
    };
    const std::vector<std::vector<Part>> cases = {
        {{"*", "3", "1", 0.36}},
        {{"*", "0,5", "10", 12.3457}, {"*", "0,5", "10", 12.3457}},
        {{"*", "-2", "3", 7}, {"*", "1,33333", "3", 0.0001}},
        {{"t", "2", "3", 7}, {"*", "4", "3", 7}},
        {{"-", "2", "3", 7}, {"a", "4", "3", 9.99}},
        {{"*", "", "3", 7}, {"*", "abc", "3", 7}, {"*", "1e2", "3", 7}},
        {{"*", "0,123456789", "3", 99999.9999}, {"*", "7", "0", -5.5}},
        {{"*", "12345678,9", "1", 1234.5678}, {"*", "-0,0001", "2", 0.0003}},
        {{"*", "1,5", "7", 7}},   // the price as stored
    };
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    const auto add = [&](int set, const QByteArray& data) {
        raw.Append();
        raw.FieldByName("IdOrgPart")->SetAsInteger(set);
        raw.FieldByName("DATA")->SetAsBytes(data);
        raw.Post();
    };
    std::vector<std::pair<int, int>> sets;   // in place, read anew
    for (size_t i = 0; i < cases.size(); ++i) {
        TLineList lines;
        for (const Part& p : cases[i]) {
            const int part = AddArticle(QStringLiteral("Teil %1").arg(i), p.vkeu);
            TLine line = Line(p.quantity, "Teil", p.price, QString::number(part));
            line[plfUnUsed] = p.code;
            lines << line;
        }
        const QString text = WritePartListText(0, lines);
        const int inPlace = AddArticle(QStringLiteral("Stehend %1").arg(i), 20, 0, 0, "S");
        const int readAnew = AddArticle(QStringLiteral("Gelesen %1").arg(i), 20, 0, 0, "S");
        add(inPlace, PartListTextToBytes(text));
        add(readAnew, PartListTextToBytes(text.mid(text.indexOf(QChar(kPartListHeaderEnd)) + 1)));
        sets.emplace_back(inPlace, readAnew);
    }
    const TRenewResult r = RenewPartListPrices(articles.get(), false);
    EXPECT_EQ(r.error, "");
    // the entry of a list in the protocol, without its name
    const auto entry = [&](const QString& name) {
        const QString head = QStringLiteral("Artikel: ") + name + QStringLiteral(", S\r\n");
        const qsizetype at = r.protocol.indexOf(head);
        if (at < 0)
            return QString();
        const qsizetype from = at + head.size();
        return r.protocol.mid(from, r.protocol.indexOf(QStringLiteral("Artikel: "), from) - from);
    };
    raw.Refresh();
    for (size_t i = 0; i < sets.size(); ++i) {
        const auto [inPlace, readAnew] = sets[i];
        ASSERT_TRUE(raw.Locate("IdOrgPart", inPlace)) << i;
        const QByteArray stored = raw.FieldByName("DATA")->AsBytes();
        ASSERT_TRUE(raw.Locate("IdOrgPart", readAnew)) << i;
        EXPECT_EQ(raw.FieldByName("DATA")->AsBytes(), stored) << i;
        EXPECT_EQ(Vkeu(conn, inPlace), Vkeu(conn, readAnew)) << i;
        EXPECT_EQ(entry(QStringLiteral("Stehend %1").arg(i)), entry(QStringLiteral("Gelesen %1").arg(i))) << i;
        EXPECT_EQ(r.changed.contains(QStringLiteral("Stehend %1, S").arg(i)),
                  r.changed.contains(QStringLiteral("Gelesen %1, S").arg(i)))
            << i;
    }
    EXPECT_FALSE(r.changed.isEmpty());
}

// A line naming a set whose list was renewed before it in the same renewal takes the set's new
// price, not the one read: with the list refreshed in place and with the list read anew.
TEST_F(PartListRenewal, LineTakesTheNewPriceOfASetRenewedBeforeIt)
{
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    const auto add = [&](int set, const QString& text) {
        raw.Append();
        raw.FieldByName("IdOrgPart")->SetAsInteger(set);
        raw.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(text));
        raw.Post();
    };
    struct Case { const char* name; bool readAnew; };
    const Case cases[] = {{"in place", false}, {"read anew", true}};
    std::vector<std::pair<int, int>> sets;   // inner, outer
    for (const Case& c : cases) {
        // the inner set: 2 x Brett (10) stored at 3, renewed to 20
        const int inner = AddArticle(QStringLiteral("Innen %1").arg(c.name), 6, 0, 0, "I");
        const int outer = AddArticle(QStringLiteral("Aussen %1").arg(c.name), 6, 0, 0, "A");
        for (const auto& [set, line] : {std::pair{inner, Line("2", "Brett", "3", QString::number(y))},
                                        std::pair{outer, Line("1", "Innen", "6", QString::number(inner))}}) {
            const QString text = WritePartListText(0, {line});
            add(set, c.readAnew ? text.mid(text.indexOf(QChar(kPartListHeaderEnd)) + 1) : text);
        }
        sets.emplace_back(inner, outer);
    }
    const TRenewResult r = RenewPartListPrices(articles.get(), false);
    EXPECT_EQ(r.error, "");
    for (size_t i = 0; i < sets.size(); ++i) {
        const auto [inner, outer] = sets[i];
        EXPECT_DOUBLE_EQ(Vkeu(conn, inner), 20) << cases[i].name;
        const TPartListContent stored = StoredList(conn, outer);
        ASSERT_EQ(stored.lines.size(), 1) << cases[i].name;
        EXPECT_EQ(stored.lines[0][plfEinzelbetrag], "20") << cases[i].name;
        EXPECT_EQ(stored.lines[0][plfSummeBetrag], "20,00") << cases[i].name;
        EXPECT_DOUBLE_EQ(Vkeu(conn, outer), 20) << cases[i].name;
        EXPECT_TRUE(r.protocol.contains(QStringLiteral("Artikel: Aussen %1, A\r\nInhalt Stückliste: \r\n"
                                                       "Menge: 1 Text: Innen Nummer:  Preis: 20\r\n")
                                            .arg(cases[i].name)))
            << r.protocol.toStdString();
    }
}

TEST_F(PartListRenewal, OversizedListIsNeverRewritten)
{
    const int big = AddArticle("Riesig", 77);
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    const QByteArray bytes = PartListTextToBytes(WritePartListText(0, {Line("1", QString(120000, 'x'), "1",
                                                                             QString::number(y))}));
    raw.Append();
    raw.FieldByName("IdOrgPart")->SetAsInteger(big);
    raw.FieldByName("DATA")->SetAsBytes(bytes);
    raw.Post();
    const TRenewResult r = RenewPartListPrices(articles.get(), true);
    EXPECT_EQ(r.total, 4);
    EXPECT_DOUBLE_EQ(Vkeu(conn, big), 77);
    raw.Refresh();
    ASSERT_TRUE(raw.Locate("IdOrgPart", big));
    EXPECT_EQ(raw.FieldByName("DATA")->AsBytes(), bytes);
}

TEST(PartListRenewalSummary, ManyChangesShowTheLastEighteen)
{
    ResetCurrencySettings();
    TRenewResult r;
    for (int i = 1; i <= 25; ++i)
        r.changed << QString("A%1 <x>").arg(i);
    const QStringList lines = RenewSummaryText(r).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[0], "Preise geändert um <b>0,00<br></b>A8 &lt;x&gt;");
    EXPECT_EQ(lines[17], "A25 &lt;x&gt;");
    EXPECT_EQ(lines[18], "..");
    EXPECT_EQ(lines[19], "<b>25</b> gesamt.");
}

// Counts of a thousand and more show with thousands points, as every number the program shows.
TEST(PartListRenewalSummary, LargeCountsWithThousandsPoints)
{
    ResetCurrencySettings();
    TRenewResult r;
    for (int i = 1; i <= 10000; ++i)
        r.changed << QString("A%1").arg(i);
    r.textsRenewed = 1250;
    r.skipped = QStringList(1000, "B");
    r.error = "weg";
    r.done = 12000;
    r.total = 25000;
    const QString text = RenewSummaryText(r);
    for (const char* shown : {"<b>10.000</b> gesamt.", "Texte erneuert in <b>1.250</b> Stückliste(n)",
                              "Nicht erneuert: 1.000 Stücklisten", "Erneuert sind <b>12.000</b> von 25.000",
                              "die übrigen 13.000 wurden nicht erneuert"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
}

// The change sum as German amounts are written: thousands points, two decimals, the sign in front.
TEST(PartListRenewalSummary, ChangeSumWithThousandsPoints)
{
    ResetCurrencySettings();
    const struct Case {
        std::int64_t units;   // 1/10,000
        const char* shown;
    } cases[] = {
        {-33654700, "-3.365,47"}, {0, "0,00"}, {9999900, "999,99"}, {10000000, "1.000,00"},
        {-500, "-0,05"}, {12345675000, "1.234.567,50"}, {-121999999999980800, "-12.199.999.999.998,08"},
    };
    for (const Case& c : cases) {
        TRenewResult r;
        r.changeSum = TCurrency::FromUnits(c.units);
        r.changed << "Regal, R-1";
        EXPECT_EQ(RenewSummaryText(r), QStringLiteral("Preise geändert um <b>") + QString::fromUtf8(c.shown) +
                                           QStringLiteral("<br></b>Regal, R-1"));
    }
}

// Renewed texts are named after the prices, however many lists changed: the box begins with
// the price sentence (0,00 when only texts changed) and shows the texts' line uncut.
TEST(PartListRenewalSummary, RenewedTextsFollowThePrices)
{
    ResetCurrencySettings();
    for (const int changedLists : {0, 25}) {
        SCOPED_TRACE(changedLists);
        TRenewResult r;
        r.textsRenewed = 2;
        for (int i = 1; i <= changedLists; ++i) {
            r.changed << QString("A%1").arg(i);
            r.changeSum = r.changeSum + TCurrency::FromUnits(10000);
        }
        const QString box = PrepareBoxText(RenewSummaryText(r));
        EXPECT_TRUE(box.startsWith(changedLists ? "Preise geändert um <b>25,00<br></b>" : "Preise geändert um <b>0,00<br></b>"))
            << box.toStdString();
        EXPECT_FALSE(box.contains("....")) << box.toStdString();
        EXPECT_TRUE(box.endsWith("Texte erneuert in <b>2</b> Stückliste(n) mit gleichem Preis.")) << box.toStdString();
        EXPECT_EQ(box.contains("A25<br>..<br><b>25</b> gesamt.<br>"), changedLists > 0) << box.toStdString();
    }
}

// Lists not renewed stay in sight however many lists changed: their count and first names
// stand above the changed lists, which the box shows as far as they fit, never cut.
TEST(PartListRenewalSummary, ListsNotRenewedAreAlwaysSeen)
{
    ResetCurrencySettings();
    struct Case {
        const char* what;
        QString error;
        bool cancelled;
        int skipped;
        QString head;
        int done = 30;
    };
    // an error says for certain how far the renewal came and what it left, never "Möglicher Fehler"
    const std::vector<Case> cases = {
        {"skipped", {}, false, 1, "<b>Nicht erneuert: 1 Stückliste</b>"},
        {"stopped by an error", "Gesperrt", false, 7,
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>30</b> von 40 Stücklisten (außer den unten genannten); "
         "die übrigen 10 wurden nicht erneuert.<br>Gesperrt<br><b>Nicht erneuert: 7 Stücklisten</b>"},
        {"stopped by an error with one list left", "Gesperrt", false, 1,
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>39</b> von 40 Stücklisten (außer den unten genannten); "
         "eine wurde nicht erneuert.<br>Gesperrt<br><b>Nicht erneuert: 1 Stückliste</b>", 39},
        {"stopped by an error with none left", "Gesperrt", false, 1,
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>40</b> von 40 Stücklisten (außer den unten genannten)."
         "<br>Gesperrt<br><b>Nicht erneuert: 1 Stückliste</b>", 40},
        {"stopped by an error after one list", "Gesperrt", false, 1,
         "<b>Die Preiserneuerung brach ab.</b> Erneuert ist <b>1</b> von 40 Stücklisten (außer den unten genannten); "
         "die übrigen 39 wurden nicht erneuert.<br>Gesperrt<br><b>Nicht erneuert: 1 Stückliste</b>", 1},
        {"stopped by an error before the first batch was stored", "Gesperrt", false, 2,
         "<b>Es wurde kein Preis erneuert.</b><br>Gesperrt<br><b>Nicht erneuert: 2 Stücklisten</b>", 0},
        {"cancelled", {}, true, 3, "Abgebrochen nach <b>30</b> von 40 Stücklisten.<br><b>Nicht erneuert: 3 Stücklisten</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRenewResult r;
        r.done = c.done;
        r.total = 40;
        r.error = c.error;
        r.cancelled = c.cancelled;
        for (int i = 1; i <= 25; ++i)
            r.changed << QString("A%1").arg(i);
        for (int i = 1; i <= c.skipped; ++i)
            r.skipped << QString("Liste <%1>").arg(i);
        const QString box = PrepareBoxText(RenewSummaryText(r));
        EXPECT_FALSE(box.contains("....")) << box.toStdString();
        EXPECT_TRUE(box.startsWith(c.head)) << box.toStdString();
        EXPECT_TRUE(box.contains(QString("Nicht erneuert: %1 ").arg(c.skipped))) << box.toStdString();
        EXPECT_TRUE(box.contains("Liste &lt;1&gt;")) << box.toStdString();
        EXPECT_EQ(box.contains("Liste &lt;6&gt;"), false);
        EXPECT_EQ(box.contains("; …"), c.skipped > 5);
        EXPECT_TRUE(box.endsWith("A25<br>..<br><b>25</b> gesamt.")) << box.toStdString();
    }
}

// A renewal stopped while the answer to a batch was lost: the lists counted renewed, those not
// known and those certainly not renewed add up to all, each sentence in German number agreement,
// and "weitere" only beside lists counted renewed.
TEST(PartListRenewalSummary, ListsNotKnownBesideTheCertainOnes)
{
    ResetCurrencySettings();
    struct Case {
        const char* what;
        int done, notKnown, total;
        QStringList says, never;
    };
    const std::vector<Case> cases = {
        {"first batch not known", 0, 245, 294,
         {"<b>Die Preiserneuerung brach ab.</b> Nicht erneuert sind <b>49</b> von 294 Stücklisten.<br>Weg<br>",
          "<b>Ob 245 Stücklisten erneuert wurden, ist nicht bekannt</b>"},
         {"weitere", "übrigen", "Es wurde kein Preis erneuert"}},
        {"first batch of one not known, one left", 0, 1, 2,
         {"<b>Die Preiserneuerung brach ab.</b> Nicht erneuert ist <b>1</b> von 2 Stücklisten.<br>",
          "<b>Ob 1 Stückliste erneuert wurde, ist nicht bekannt</b>"},
         {"weitere", "wurden"}},
        {"every list not known", 0, 3, 3,
         {"<b>Die Preiserneuerung brach ab.</b><br>Weg<br><b>Ob 3 Stücklisten erneuert wurden, ist nicht bekannt</b>"},
         {"weitere", "Nicht erneuert"}},
        {"second batch not known", 250, 40, 294,
         {"<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>250</b> von 294 Stücklisten; die übrigen 4 wurden "
          "nicht erneuert.<br>",
          "<b>Ob 40 weitere Stücklisten erneuert wurden, ist nicht bekannt</b>"},
         {}},
        {"one more not known", 3, 1, 5,
         {"Erneuert sind <b>3</b> von 5 Stücklisten; eine wurde nicht erneuert.<br>",
          "<b>Ob 1 weitere Stückliste erneuert wurde, ist nicht bekannt</b>"},
         {"wurden, ist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRenewResult r;
        r.done = c.done;
        r.total = c.total;
        r.error = "Weg";
        for (int i = 1; i <= c.notKnown; ++i)
            r.notKnown << QString("L%1").arg(i);
        const QString text = RenewSummaryText(r);
        for (const QString& part : c.says)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        for (const QString& part : c.never)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }
}

// The price sentence stands wherever lists are known renewed, and where the renewal ran to its
// end (0,00 when nothing changed). A renewal stopped or broken off before any batch counted
// leaves it out: its head line says that no price was renewed, and the text ends with its last
// sentence. An earlier renewal's lists read back keep their own sum.
TEST(PartListRenewalSummary, PriceSentenceOnlyWhereListsAreKnownRenewed)
{
    ResetCurrencySettings();
    struct Case {
        const char* what;
        int done, total;
        bool cancelled;
        QString error;
        int notKnown;
        bool earlierStored;
        QString text;
    };
    const std::vector<Case> cases = {
        {"ran through, nothing changed", 3, 3, false, {}, 0, false, "Preise geändert um <b>0,00<br></b>"},
        {"ran through over no list", 0, 0, false, {}, 0, false, "Preise geändert um <b>0,00<br></b>"},
        {"stopped after a batch, nothing changed", 2, 5, true, {}, 0, false,
         "Abgebrochen nach <b>2</b> von 5 Stücklisten.<br>Preise geändert um <b>0,00<br></b>"},
        {"stopped before any batch counted", 0, 5, true, {}, 0, false, "Abgebrochen nach <b>0</b> von 5 Stücklisten."},
        {"first batch rolled back", 0, 5, false, "Platte voll", 0, false,
         "<b>Es wurde kein Preis erneuert.</b><br>Platte voll"},
        {"first batch not answered", 0, 5, false, "Weg", 2, false,
         "<b>Die Preiserneuerung brach ab.</b> Nicht erneuert sind <b>3</b> von 5 Stücklisten.<br>Weg<br>"
         "<b>Ob 2 Stücklisten erneuert wurden, ist nicht bekannt</b>: der Datenbankserver antwortete nicht mehr. "
         "Die nächste Preiserneuerung liest es nach und nennt sie."},
        {"second batch rolled back, nothing changed", 2, 5, false, "Platte voll", 0, false,
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>2</b> von 5 Stücklisten; die übrigen 3 wurden nicht "
         "erneuert.<br>Platte voll<br>Preise geändert um <b>0,00<br></b>"},
        {"stopped before any batch counted, an earlier renewal read back", 0, 5, true, {}, 0, true,
         "Abgebrochen nach <b>0</b> von 5 Stücklisten.<br><b>Die abgebrochene Preiserneuerung hatte 1 Stückliste "
         "erneuert</b> (Preise geändert um 1,50): Regal &lt;R&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRenewResult r;
        r.done = c.done;
        r.total = c.total;
        r.cancelled = c.cancelled;
        r.error = c.error;
        for (int i = 1; i <= c.notKnown; ++i)
            r.notKnown << QString("L%1").arg(i);
        if (c.earlierStored) {
            r.earlierStored << "Regal <R>";
            r.earlierSum = TCurrency::FromUnits(15000);
        }
        EXPECT_EQ(RenewSummaryText(r), c.text);
    }
}

// ---- two workstations on one database, both servers ----

namespace {

// Workstations A and B, each with its own connection and article table, on one database.
// An editor is a grid loaded from the stored list, with the stamp of what it loaded.
class TwoWorkstations : public testsupport::BothServers {
protected:
    struct Editor {
        std::unique_ptr<TDataGridModel> grid;
        TPartListStamp stamp;
    };
    void SetUp() override
    {
        BothServers::SetUp();
        ResetCurrencySettings();
        RegisterPartListClasses();
        open(connA);
        open(connB);
        connA.CreateTable(suitetables::ArtikelMainDef());
        a = std::make_unique<db::SqlTable>(&connA, "ArtikelMain", "ID");
        b = std::make_unique<db::SqlTable>(&connB, "ArtikelMain", "ID");
        a->Open();
        b->Open();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
        brett = AddArticle("Brett", 10, "B-1");
        winkel = AddArticle("Winkel", 30, "W-1");
        regal = AddArticle("Regal", 50, "R-1");
        kiste = AddArticle("Kiste", 30, "K-1");
        Store(regal, {Line("2", "Brett", "10", QString::number(brett)),
                      Line("1", "Winkel", "30", QString::number(winkel))});
        Store(kiste, {Line("1", "Winkel", "30", QString::number(winkel))});
    }
    void TearDown() override
    {
        ReleasePartListAccess();
        SetMessageBoxHook({});
        db::DbConnection::SetPostHook({});
        SetRenewBatchSize(250);
        BothServers::TearDown();
    }
    static TLine Line(const QString& qty, const QString& name, const QString& price, const QString& articleId)
    {
        TLine l;
        l[plfUnUsed] = "*";
        l[plfStueck] = qty;
        l[plfBezeichnung1] = name;
        l[plfEinzelbetrag] = price;
        l[plfIDArtikel] = articleId;
        return l;
    }
    int AddArticle(const QString& bzk, double vk, const QString& artn)
    {
        a->Append();
        a->FieldByName("BZK")->SetAsString(bzk);
        a->FieldByName("ARTN")->SetAsString(artn);
        a->FieldByName("VKEU")->SetAsFloat(vk);
        a->Post();
        return a->FieldByName("ID")->AsInteger();
    }
    void Store(int id, const TLineList& lines)
    {
        ASSERT_EQ(TPutPartList().SavePartListText(a.get(), id, WritePartListText(0, lines)), "");
    }
    void SetPrice(db::SqlTable& articles, int id, double vk)
    {
        ASSERT_TRUE(articles.FindKey({id}));
        articles.Edit();
        articles.FieldByName("VKEU")->SetAsFloat(vk);
        articles.Post();
    }
    Editor Load(db::SqlTable& articles, int id)
    {
        Editor e{MakeLineGrid(PartListFields(), 1), {}};
        e.stamp = OpenArticlePartList(&articles, id, *e.grid, 19, 7).stamp;
        return e;
    }
    QString Save(db::SqlTable& articles, int id, Editor& e, TPartListConflict& conflict)
    {
        return SaveArticlePartList(&articles, id, *e.grid, 0, &e.stamp, &conflict);
    }
    // The article's VKEU as the server holds it, read with SQL on a connection of its own.
    double StoredVkeu(int id)
    {
        db::DbConnection c;
        open(c);
        const db::TableDef def = c.TableSchema("ArtikelMain");
        QString vkeu;
        for (const db::FieldDef& f : def.fields)
            if (f.name.compare("VKEU", Qt::CaseInsensitive) == 0)
                vkeu = f.name;
        db::StatementUse st(c.Prepare("SELECT " + db::QuoteIdentifier(vkeu) + " FROM " + db::QuoteIdentifier(def.name) +
                                      " WHERE " + c.Backend().IdentityColumn(def) + " = ?"));
        st->Bind(1, id);
        return st->Step() ? st->ColumnDouble(0) : -1;
    }
    QByteArray StoredData(int id)
    {
        db::DbConnection c;
        open(c);
        db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
        lists.Open();
        return lists.FindKey({id}) ? lists.FieldByName("DATA")->AsBytes() : QByteArray();
    }
    // The stored quantities and the article's price, read on a third connection.
    QString Stored(int id)
    {
        db::DbConnection c;
        open(c);
        db::SqlTable lists(&c, "PARTLIST", "IDORGPART"), articles(&c, "ArtikelMain", "ID");
        lists.Open();
        articles.Open();
        QStringList out;
        if (lists.FindKey({id}))
            for (const TLine& l : ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines)
                out << l[plfStueck] + "x" + l[plfEinzelbetrag];
        return out.join(" ") + " = " + (articles.FindKey({id}) ? FloatToStr(articles.FieldByName("VKEU")->AsFloat()) : "-");
    }
    db::DbConnection connA, connB;
    std::unique_ptr<db::SqlTable> a, b;
    QStringList messages;
    int brett = 0, winkel = 0, regal = 0, kiste = 0;
};

} // namespace

INSTANTIATE_ON_BOTH_SERVERS(TwoWorkstations);

// A loads, B loads and saves, A saves: A is told what changed, B's save stays; A's own
// lines stay in its grid, and after loading again A saves.
TEST_P(TwoWorkstations, OverlappingEditsKeepTheOtherSave)
{
    Editor editA = Load(*a, regal);
    Editor editB = Load(*b, regal);
    editA.grid->SetFieldCell("Stueck", 1, "3");
    editB.grid->SetFieldCell("Stueck", 2, "2");
    TPartListConflict conflict;
    EXPECT_EQ(Save(*b, regal, editB, conflict), "");
    EXPECT_FALSE(conflict.Any());
    const QString afterB = Stored(regal);
    EXPECT_EQ(afterB, "2x10 2x30 = 80");

    const QString message = Save(*a, regal, editA, conflict);
    EXPECT_TRUE(conflict.listChanged);
    EXPECT_TRUE(conflict.priceChanged);
    EXPECT_FALSE(conflict.listGone || conflict.articleGone);
    EXPECT_EQ(conflict.oldVKEU, TCurrency::FromUnits(500000));
    EXPECT_EQ(conflict.newVKEU, TCurrency::FromUnits(800000));
    EXPECT_EQ(message, PartListConflictText(conflict, QString()));
    EXPECT_TRUE(message.contains("Die Zeilen der Stückliste wurden geändert.")) << message.toStdString();
    EXPECT_TRUE(message.contains("von 50,00 auf 80,00 geändert")) << message.toStdString();
    EXPECT_EQ(Stored(regal), afterB);
    EXPECT_EQ(editA.grid->FieldCell("Stueck", 1), "3");

    editA = Load(*a, regal);
    editA.grid->SetFieldCell("Stueck", 1, "3");
    EXPECT_EQ(Save(*a, regal, editA, conflict), "");
    EXPECT_EQ(Stored(regal), "3x10 2x30 = 90");
}

// Another program writes the same price back as a float with noise below the currency's
// decimals: the price is unchanged, so A's save is stored without a conflict.
TEST_P(TwoWorkstations, APriceRewrittenWithFloatNoiseIsNoConflict)
{
    Editor editA = Load(*a, regal);
    SetPrice(*b, regal, 50.000000001);
    editA.grid->SetFieldCell("Stueck", 1, "3");
    TPartListConflict conflict;
    EXPECT_EQ(Save(*a, regal, editA, conflict), "");
    EXPECT_FALSE(conflict.Any());
    EXPECT_EQ(Stored(regal), "3x10 1x30 = 60");
}

// B renews the prices while A has the list open: A's save is refused, the renewal stays.
TEST_P(TwoWorkstations, RenewalThenStaleSaveKeepsTheRenewal)
{
    Editor editA = Load(*a, regal);
    editA.grid->SetFieldCell("Stueck", 2, "4");
    SetPrice(*b, brett, 10.3);
    const TRenewResult renewal = RenewPartListPrices(b.get(), false);
    EXPECT_EQ(renewal.changed, QStringList({"Regal, R-1"}));
    const QString renewed = Stored(regal);
    EXPECT_EQ(renewed, "2x10,3 1x30 = 50,6");

    TPartListConflict conflict;
    const QString message = Save(*a, regal, editA, conflict);
    EXPECT_TRUE(conflict.priceChanged);
    EXPECT_TRUE(conflict.listChanged);
    EXPECT_TRUE(message.contains("von 50,00 auf 50,60 geändert")) << message.toStdString();
    EXPECT_EQ(Stored(regal), renewed);
}

// A list holding a line of its own article would take its price in again at every save and
// renewal: its save is refused with the lines left in the editor, and each renewal leaves it and
// its price as stored and names it, while the other lists are renewed. Stored as the program
// writes it and with bare LF line ends (read line by line rather than where it stands).
TEST_P(TwoWorkstations, AListHoldingItsOwnArticleIsNeitherSavedNorRenewed)
{
    for (const bool bareLf : {false, true}) {
        SCOPED_TRACE(bareLf ? "LF line ends" : "as written");
        SetPrice(*a, regal, 50);
        SetPrice(*a, winkel, 30);
        QString text = WritePartListText(0, {Line("2", "Brett", "10", QString::number(brett)),
                                             Line("1", "Winkel", "30", QString::number(winkel)),
                                             Line("1", "Regal", "50", QString::number(regal))});
        if (bareLf)
            text.replace("\r\n", "\n");
        ASSERT_EQ(TPutPartList().SavePartListText(a.get(), regal, text), "");
        Store(kiste, {Line("1", "Winkel", "30", QString::number(winkel))});
        a->Refresh();
        const QByteArray stored = StoredData(regal);

        Editor edit = Load(*a, regal);
        ASSERT_EQ(edit.grid->RowCount(), 4);
        edit.grid->SetFieldCell("Stueck", 1, "3");
        TPartListConflict conflict;
        const QString message = Save(*a, regal, edit, conflict);
        EXPECT_TRUE(message.contains("Der Artikel [Regal] ist der Artikel dieser Stückliste; er kann nicht in seine "
                                     "eigene Stückliste eingefügt werden. Entfernen Sie die Zeile 3"))
            << message.toStdString();
        EXPECT_EQ(edit.grid->RowCount(), 4);
        EXPECT_EQ(edit.grid->FieldCell("Stueck", 1), "3");
        EXPECT_EQ(StoredData(regal), stored);
        EXPECT_EQ(StoredVkeu(regal), 50);

        for (const int price : {31, 32}) {
            SetPrice(*a, winkel, price);
            const TRenewResult r = RenewPartListPrices(a.get(), false);
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.ownArticle, QStringList({"Regal, R-1"}));
            EXPECT_EQ(r.changed, QStringList({"Kiste, K-1"}));
            const QString summary = RenewSummaryText(r);
            EXPECT_TRUE(summary.contains("<b>Nicht erneuert: 1 Stückliste</b> (sie enthält ihren eigenen Artikel"))
                << summary.toStdString();
            EXPECT_TRUE(r.protocol.contains("Nicht erneuert, die Stückliste enthält ihren eigenen Artikel:\r\n"
                                            "Artikel: Regal, R-1\r\n"))
                << r.protocol.toStdString();
            EXPECT_EQ(StoredVkeu(regal), 50);
            EXPECT_EQ(StoredData(regal), stored);
            EXPECT_EQ(StoredVkeu(kiste), price);
        }
    }
}

// Nobody else wrote: the save goes through, and so does the next one of the same editor;
// the other editor, loaded before, is refused.
TEST_P(TwoWorkstations, UnchangedListSaves)
{
    Editor editA = Load(*a, regal);
    Editor editB = Load(*b, regal);
    editA.grid->SetFieldCell("Stueck", 1, "3");
    TPartListConflict conflict;
    EXPECT_EQ(Save(*a, regal, editA, conflict), "");
    EXPECT_EQ(Stored(regal), "3x10 1x30 = 60");
    editA.grid->SetFieldCell("Stueck", 1, "4");
    EXPECT_EQ(Save(*a, regal, editA, conflict), "");
    EXPECT_FALSE(conflict.Any());
    EXPECT_EQ(Stored(regal), "4x10 1x30 = 70");
    EXPECT_NE(Save(*b, regal, editB, conflict), "");
    EXPECT_TRUE(conflict.listChanged);
    EXPECT_EQ(Stored(regal), "4x10 1x30 = 70");
}

// After a save A's article table shows its current article as stored: a price and a picture B
// set meanwhile, on the article of the list or on another one, and the price the save wrote.
TEST_P(TwoWorkstations, TheArticlesShowWhatIsStoredAfterASave)
{
    struct Case {
        const char* what;
        int* at;
        double bPrice;   // 0: B leaves the price
        QString quantity;
        double shown;
    };
    for (const Case& k : {Case{"another article", &brett, 12.5, "3", 12.5}, Case{"the list's article", &regal, 0, "4", 70}}) {
        SCOPED_TRACE(k.what);
        const int id = *k.at;
        const QByteArray picture = QByteArray("bild von B für ") + k.what;
        Editor editA = Load(*a, regal);
        ASSERT_TRUE(a->FindKey({id}));
        const QByteArray before = a->FieldByName("IMG")->AsBytes();   // read as it was
        ASSERT_NE(before, picture);
        ASSERT_TRUE(b->FindKey({id}));
        b->Edit();
        if (k.bPrice)
            b->FieldByName("VKEU")->SetAsFloat(k.bPrice);
        b->FieldByName("IMG")->SetAsBytes(picture);
        b->Post();
        editA.grid->SetFieldCell("Stueck", 1, k.quantity);
        TPartListConflict conflict;
        ASSERT_EQ(Save(*a, regal, editA, conflict), "");
        EXPECT_EQ(a->FieldByName("ID")->AsInteger(), id);
        EXPECT_EQ(a->FieldByName("VKEU")->AsFloat(), k.shown);
        EXPECT_EQ(a->FieldByName("IMG")->AsBytes(), picture);
        EXPECT_FALSE(a->FieldByName("IMG")->IsNull());
    }
}

// A save of a list stored before is made from the definitions its open tables read: it reads no
// table definition again, a session's first save does not ask for the numbers of its tables (the
// write names them), and the lines and the total are stored as ever, twice in a row.
TEST_P(TwoWorkstations, ASaveReadsNoTableDefinition)
{
    Editor editB = Load(*b, regal);
    QStringList catalogReads, tableNumbers;
    connB.SetStatementObserver([&](const QString& sql, const QVariantList&) {
        // the server's table of definitions; SQLite's table names and virtual tables
        if (sql.contains("__tables") || sql.contains("type = 'table' AND name = ? COLLATE NOCASE") ||
            sql.contains("CREATE VIRTUAL TABLE"))
            catalogReads << sql;
        if (sql.contains("to_regclass"))
            tableNumbers << sql;
    });
    TPartListConflict conflict;
    for (const char* quantity : {"3", "4"}) {
        editB.grid->SetFieldCell("Stueck", 1, quantity);
        EXPECT_EQ(Save(*b, regal, editB, conflict), "");
        EXPECT_FALSE(conflict.Any());
    }
    connB.SetStatementObserver({});
    EXPECT_TRUE(catalogReads.isEmpty()) << catalogReads.join("\n").toStdString();
    EXPECT_TRUE(tableNumbers.isEmpty()) << tableNumbers.join("\n").toStdString();
    EXPECT_EQ(Stored(regal), "4x10 1x30 = 70");
}

// A list or its price written by B after the renewal read it is skipped, named in the
// summary and in the protocol; B's write stays, the other lists are renewed.
TEST_P(TwoWorkstations, RenewalSkipsListsChangedMeanwhile)
{
    struct Case {
        const char* what;
        std::function<void()> writeOnB;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"list saved", [&] {
             db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
             lists.Open();
             ASSERT_TRUE(lists.FindKey({regal}));
             lists.Edit();
             lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(
                 0, {Line("5", "Brett", "10", QString::number(brett)), Line("1", "Winkel", "30", QString::number(winkel))})));
             lists.Post();
             SetPrice(*b, regal, 80);
         }, "5x10 1x30 = 80"},
        {"price set", [&] { SetPrice(*b, regal, 99); }, "2x10 1x30 = 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPrice(*a, regal, 50);
        Store(regal, {Line("2", "Brett", "10", QString::number(brett)),
                      Line("1", "Winkel", "30", QString::number(winkel))});
        SetPrice(*a, winkel, 31);
        // B writes while the renewal works on the next list
        const TRenewResult r = RenewPartListPrices(a.get(), false, {}, [&](const QString& name) {
            if (name == "Kiste K-1")
                c.writeOnB();
        });
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.skipped, QStringList({"Regal, R-1"}));
        EXPECT_EQ(r.changed, QStringList({"Kiste, K-1"}));
        EXPECT_DOUBLE_EQ(double(r.changeSum), 1);
        EXPECT_EQ(Stored(regal), c.expected);
        EXPECT_EQ(Stored(kiste), "1x31 = 31");
        const QString summary = RenewSummaryText(r);
        EXPECT_TRUE(summary.startsWith("<b>Nicht erneuert: 1 Stückliste</b> (an einem anderen Arbeitsplatz gesperrt "
                                       "oder inzwischen geändert): Regal, R-1<br>Preise geändert um"))
            << summary.toStdString();
        EXPECT_TRUE(summary.endsWith("Kiste, K-1")) << summary.toStdString();
        EXPECT_TRUE(r.protocol.contains("Nicht erneuert, an einem anderen Arbeitsplatz gesperrt oder inzwischen "
                                        "geändert:\r\nArtikel: Regal, R-1\r\n"));
        SetPrice(*a, winkel, 30);
        SetPrice(*a, kiste, 30);
    }
}

// The renewal's guard reads a price as the program does, at four decimals: a price written back
// with float noise by another program is unchanged and the list is renewed; one a ten-thousandth
// off is changed elsewhere, and the list is skipped and keeps the other's price.
TEST_P(TwoWorkstations, RenewalGuardComparesThePriceAtFourDecimals)
{
    struct Case {
        double priceOnB;
        bool renewed;
        QString expected;
    };
    for (const Case& c : std::vector<Case>{{50.000000001, true, "2x10 1x31 = 51"},
                                           {50.0001, false, "2x10 1x30 = 50,0001"},
                                           {49.9999, false, "2x10 1x30 = 49,9999"}}) {
        SCOPED_TRACE(c.priceOnB);
        SetPrice(*a, regal, 50);
        SetPrice(*a, winkel, 31);
        const TRenewResult r = RenewPartListPrices(a.get(), false, {}, [&](const QString& name) {
            if (name == "Kiste K-1")
                SetPrice(*b, regal, c.priceOnB);
        });
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.skipped, c.renewed ? QStringList() : QStringList({"Regal, R-1"}));
        EXPECT_EQ(r.changed, c.renewed ? QStringList({"Regal, R-1", "Kiste, K-1"}) : QStringList({"Kiste, K-1"}));
        EXPECT_EQ(Stored(regal), c.expected);
        EXPECT_EQ(Stored(kiste), "1x31 = 31");
        SetPrice(*a, winkel, 30);
        SetPrice(*a, kiste, 30);
        Store(regal, {Line("2", "Brett", "10", QString::number(brett)),
                      Line("1", "Winkel", "30", QString::number(winkel))});
        Store(kiste, {Line("1", "Winkel", "30", QString::number(winkel))});
    }
}

// Prices are exact amounts through the renewal. A set of many lines at 0,1 / 0,7 / 1,15 whose
// price another program stored as the float sum of its lines (noise below the currency's
// decimals) keeps that price: not changed, not written. A set whose price and a line price have
// four decimals takes the exact rounded total, stored as that amount (read back with SQL), and
// the change is reported exactly.
TEST_P(TwoWorkstations, RenewalPricesAreExactAmounts)
{
    const int ids[] = {AddArticle("Zehntel", 0.1, "Z-1"), AddArticle("Sieben", 0.7, "S-7"),
                       AddArticle("Deckel", 1.15, "D-1")};
    const char* const prices[] = {"0,1", "0,7", "1,15"};
    const qint64 cents[] = {10, 70, 115};
    const double floats[] = {0.1, 0.7, 1.15};
    TLineList many;
    double floatSum = 0;
    qint64 exactCents = 0;
    for (int i = 0; i < 30; ++i) {
        const int qty = i % 7 + 1;
        many << Line(QString::number(qty), "Teil", prices[i % 3], QString::number(ids[i % 3]));
        floatSum += qty * floats[i % 3];
        exactCents += qty * cents[i % 3];
    }
    ASSERT_NE(floatSum, double(exactCents) / 100);   // the fixture's float noise
    const int satz = AddArticle("Satz", floatSum, "SA-1");
    Store(satz, many);
    const int fine = AddArticle("Fein", 2.3456, "F-1");
    const int feinsatz = AddArticle("Feinsatz", 48.3428, "FS-1");
    Store(feinsatz, {Line("3", "Zehntel", "0,1", QString::number(ids[0])), Line("7", "Sieben", "0,7", QString::number(ids[1])),
                     Line("11", "Deckel", "1,15", QString::number(ids[2])), Line("13", "Fein", "2,3456", QString::number(fine))});
    const QByteArray satzData = StoredData(satz);
    SetPrice(*b, fine, 2.3461);

    const TRenewResult r = RenewPartListPrices(a.get(), false);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.changed, QStringList({"Feinsatz, FS-1"}));
    EXPECT_EQ(r.changeSum, TCurrency::FromUnits(72));   // 48,35 - 48,3428
    EXPECT_TRUE(RenewSummaryText(r).contains("Preise geändert um <b>0,01<br></b>")) << RenewSummaryText(r).toStdString();
    EXPECT_TRUE(r.protocol.contains("Menge: 13 Text: Fein Nummer:  Preis: 2,3461")) << r.protocol.toStdString();
    EXPECT_FALSE(r.protocol.contains("Satz, SA-1")) << r.protocol.toStdString();
    EXPECT_EQ(StoredVkeu(feinsatz), 48.35);
    EXPECT_EQ(Stored(feinsatz), "3x0,1 7x0,7 11x1,15 13x2,3461 = 48,35");
    EXPECT_EQ(StoredVkeu(satz), floatSum);
    EXPECT_EQ(StoredData(satz), satzData);
}

// A failing batch keeps each of its lists wholly old; the batches before it stay written.
TEST_P(TwoWorkstations, FailedBatchLeavesItsListsOld)
{
    SetPrice(*a, winkel, 31);
    SetRenewBatchSize(1);
    bool fail = false;
    db::DbConnection::SetPostHook([&] {
        if (fail)
            throw db::DbError(db::ErrorKind::General, "Platte voll");
    });
    const TRenewResult r = RenewPartListPrices(a.get(), false, [&](int, int) { fail = true; });
    EXPECT_EQ(r.error, "Platte voll");
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.changed, QStringList({"Regal, R-1"}));
    EXPECT_EQ(Stored(regal), "2x10 1x31 = 51");
    EXPECT_EQ(Stored(kiste), "1x30 = 30");
}

// The next batch is read while this one is refreshed: a list another workstation saves after
// it was read ahead is skipped and named; the batches around it are renewed.
TEST_P(TwoWorkstations, ListChangedAfterItWasReadAheadIsSkipped)
{
    const int truhe = AddArticle("Truhe", 30, "T-1");
    Store(truhe, {Line("1", "Winkel", "30", QString::number(winkel))});
    SetPrice(*a, winkel, 31);
    SetRenewBatchSize(1);
    const TRenewResult r = RenewPartListPrices(a.get(), false, {}, [&](const QString& name) {
        if (name != "Regal R-1")
            return;
        db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
        lists.Open();
        ASSERT_TRUE(lists.FindKey({kiste}));
        lists.Edit();
        lists.FieldByName("DATA")->SetAsBytes(
            PartListTextToBytes(WritePartListText(0, {Line("4", "Winkel", "30", QString::number(winkel))})));
        lists.Post();
    });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.done, 3);
    EXPECT_EQ(r.changed, QStringList({"Regal, R-1", "Truhe, T-1"}));
    EXPECT_EQ(r.skipped, QStringList({"Kiste, K-1"}));
    EXPECT_EQ(Stored(regal), "2x10 1x31 = 51");
    EXPECT_EQ(Stored(kiste), "4x30 = 30");
    EXPECT_EQ(Stored(truhe), "1x31 = 31");
}

// A set that holds another set takes the price the renewal wrote for the inner one, in the same
// batch and in the next, though the next batch's line articles were read before that write.
TEST_P(TwoWorkstations, LaterListTakesThePriceTheRenewalWrote)
{
    for (const int batch : {1, 250}) {
        SCOPED_TRACE(batch);
        SetPrice(*a, brett, 10);
        SetPrice(*a, regal, 50);
        Store(regal, {Line("2", "Brett", "10", QString::number(brett)),
                      Line("1", "Winkel", "30", QString::number(winkel))});
        Store(kiste, {Line("1", "Regal", "50", QString::number(regal)),
                      Line("1", "Winkel", "30", QString::number(winkel))});
        SetPrice(*a, kiste, 80);
        SetPrice(*a, brett, 11);
        SetRenewBatchSize(batch);
        const TRenewResult r = RenewPartListPrices(a.get(), false);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.changed, QStringList({"Regal, R-1", "Kiste, K-1"}));
        EXPECT_TRUE(r.skipped.isEmpty());
        EXPECT_EQ(Stored(regal), "2x11 1x30 = 52");
        EXPECT_EQ(Stored(kiste), "1x52 1x30 = 82");
    }
}

// Lists that name most of the articles: all articles are read in one statement, not one read
// per batch; a line naming no article keeps its price, and a set inside a later set takes the
// price the renewal wrote for it.
TEST_P(TwoWorkstations, ListsNamingMostArticlesReadThemAllAtOnce)
{
    const int parts = 1500, sets = 60, linesPerSet = parts / sets;
    std::vector<int> part, set;
    connA.BeginTransaction();
    for (int i = 0; i < parts; ++i) {
        db::Query insert(connA, "INSERT INTO \"ArtikelMain\" (\"BZK\", \"ARTN\", \"VKEU\") VALUES (?, ?, ?)");
        insert.Bind(QString("Teil %1").arg(i)).Bind(QString("T-%1").arg(i)).Bind(2.0);
        insert.Exec();
    }
    connA.Commit();
    a->Refresh();
    for (a->First(); !a->Eof(); a->Next())
        if (a->FieldByName("BZK")->AsString().startsWith("Teil "))
            part.push_back(a->FieldByName("ID")->AsInteger());
    ASSERT_EQ(int(part.size()), parts);
    for (int s = 0; s < sets; ++s) {
        set.push_back(AddArticle(QString("Satz %1").arg(s), linesPerSet, QString("S-%1").arg(s)));
        TLineList lines;
        for (int i = 0; i < linesPerSet; ++i)
            lines << Line("1", "Teil", "1", QString::number(part[size_t(s * linesPerSet + i)]));
        if (s == sets - 1) {
            lines[0] = Line("1", "Weg", "1", "999999");
            lines[1] = Line("1", "Satz 0", "25", QString::number(set[0]));
        }
        Store(set.back(), lines);
    }
    QStringList lineReads;
    connA.SetStatementObserver([&](const QString& sql, const QVariantList&) {
        // row by row, or on the remote server as one row of two arrays
        if (sql.startsWith("SELECT \"ID\", \"VKEU\" FROM \"ArtikelMain\"") ||
            sql.startsWith("SELECT array_agg(\"ID\"), array_agg(\"VKEU\") FROM \"ArtikelMain\""))
            lineReads << sql;
    });
    SetRenewBatchSize(10);
    const TRenewResult r = RenewPartListPrices(a.get(), false);
    connA.SetStatementObserver({});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.done, sets + 2);
    EXPECT_EQ(r.changed.size(), sets);
    EXPECT_TRUE(r.skipped.isEmpty());
    EXPECT_EQ(lineReads.size(), 1) << lineReads.join("\n").left(500).toStdString();
    EXPECT_FALSE(lineReads.value(0).contains("WHERE"));
    for (int s = 0; s + 1 < sets; ++s)
        ASSERT_EQ(Stored(set[size_t(s)]).section(" = ", 1), "50") << s;
    const QString last = Stored(set.back());
    EXPECT_TRUE(last.startsWith("1x1 1x50 1x2 ")) << last.toStdString();
    EXPECT_TRUE(last.endsWith(" = 97")) << last.toStdString();   // 23 parts at 2, the gone line at 1, the set at 50
    EXPECT_EQ(Stored(regal), "2x10 1x30 = 50");
}

// A server error in the write of the second batch: the first batch stays renewed, the others
// wholly old, the summary says why in German; the connection goes on.
TEST_P(TwoWorkstations, ServerErrorMidwayLeavesEachListWhole)
{
    const int truhe = AddArticle("Truhe", 30, "T-1");
    Store(truhe, {Line("1", "Winkel", "30", QString::number(winkel))});
    SetPrice(*a, winkel, 31);
    db->failUpdates(connB, "PARTLIST", "IdOrgPart", kiste, "Stückliste gesperrt");
    SetRenewBatchSize(1);
    const TRenewResult r = RenewPartListPrices(a.get(), false);
    EXPECT_TRUE(r.error.contains("Stückliste gesperrt")) << r.error.toStdString();
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.changed, QStringList({"Regal, R-1"}));
    EXPECT_TRUE(r.skipped.isEmpty());
    EXPECT_EQ(Stored(regal), "2x10 1x31 = 51");
    EXPECT_EQ(Stored(kiste), "1x30 = 30");
    EXPECT_EQ(Stored(truhe), "1x30 = 30");
    const QString text = RenewSummaryText(r);
    EXPECT_TRUE(text.startsWith("<b>Die Preiserneuerung brach ab.</b> Erneuert ist <b>1</b> von 3 Stücklisten; die "
                                "übrigen 2 wurden nicht erneuert.<br>" +
                                QString(db->remote() ? "Datenbankfehler: " : "Ungültiger Wert (")))
        << text.toStdString();

    SetPrice(*a, winkel, 32);
    const TRenewResult again = RenewPartListPrices(a.get(), false);
    EXPECT_EQ(again.done, 1);
    EXPECT_EQ(Stored(regal), "2x10 1x32 = 52");
    EXPECT_EQ(Stored(kiste), "1x30 = 30");
}

// A list whose article is gone is left as it is and named under its own reason, never counted
// as renewed: in a renewal that runs through, and in one an error stops after it, whose head
// line counts it not again among the lists not renewed.
TEST_P(TwoWorkstations, ListsWhoseArticleIsGoneAreNamedNotCounted)
{
    const int truhe = AddArticle("Truhe", 30, "T-1");
    const int kasten = AddArticle("Kasten", 30, "KA-1");
    Store(truhe, {Line("1", "Winkel", "30", QString::number(winkel))});
    Store(kasten, {Line("1", "Winkel", "30", QString::number(winkel))});
    {
        db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
        lists.Open();
        ASSERT_TRUE(lists.FindKey({truhe}));
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString("Truhe");
        lists.FieldByName("ARTN")->SetAsString("T-1");
        lists.Post();
        ASSERT_TRUE(b->FindKey({truhe}));
        b->Delete();
    }
    a->Refresh();
    const QByteArray truheData = StoredData(truhe);
    const QString gone = "<b>Nicht erneuert: 1 Stückliste</b> (ihr Artikel ist gelöscht): Truhe, T-1<br>";

    SetPrice(*a, winkel, 31);
    TRenewResult r = RenewPartListPrices(a.get(), false);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.done, 3);
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.articleGone, QStringList({"Truhe, T-1"}));
    EXPECT_TRUE(RenewSummaryText(r).contains(gone)) << RenewSummaryText(r).toStdString();
    EXPECT_TRUE(r.protocol.contains("Nicht erneuert, der Artikel ist gelöscht:\r\nArtikel: Truhe, T-1\r\n"))
        << r.protocol.toStdString();
    EXPECT_EQ(StoredData(truhe), truheData);

    // one list a batch: regal and kiste are renewed, truhe is passed, kasten's write fails
    SetPrice(*a, winkel, 32);
    db->failUpdates(connB, "PARTLIST", "IdOrgPart", kasten, "Stückliste gesperrt");
    SetRenewBatchSize(1);
    r = RenewPartListPrices(a.get(), false);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.articleGone, QStringList({"Truhe, T-1"}));
    const QString text = RenewSummaryText(r);
    // kasten is the one not renewed; truhe is named once, with its reason below
    EXPECT_TRUE(text.startsWith("<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>2</b> von 4 Stücklisten; eine "
                                "wurde nicht erneuert.<br>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(gone)) << text.toStdString();
    EXPECT_EQ(Stored(kiste), "1x32 = 32");
    EXPECT_EQ(Stored(kasten), "1x31 = 31");
    EXPECT_EQ(StoredData(truhe), truheData);
}

// A list is named by its article's names as stored, umlauts and all; where the article is gone,
// by its own names, or by its record's number where it has none: in the result, in the protocol
// and to the caller as each list is renewed.
TEST_P(TwoWorkstations, RenewalNamesListsAsTheirNamesAreStored)
{
    const int gehaeuse = AddArticle("Gehäuse groß", 30, "G-ä");
    const int truhe = AddArticle("Truhe", 30, "T-1");
    const int kasten = AddArticle("Kasten", 30, "KA-1");
    for (const int id : {gehaeuse, truhe, kasten})
        Store(id, {Line("1", "Winkel", "30", QString::number(winkel))});
    qint64 kastenList = 0;
    {
        db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
        lists.Open();
        ASSERT_TRUE(lists.FindKey({truhe}));
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString("Truhe ä");
        lists.FieldByName("ARTN")->SetAsString("T-ö");
        lists.Post();
        ASSERT_TRUE(lists.FindKey({kasten}));
        kastenList = lists.FieldByName("ID")->AsLargeInt();
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString("");
        lists.FieldByName("ARTN")->SetAsString("");
        lists.Post();
        for (const int id : {truhe, kasten}) {
            ASSERT_TRUE(b->FindKey({id}));
            b->Delete();
        }
    }
    a->Refresh();
    SetPrice(*a, winkel, 31);
    QStringList told;
    const TRenewResult r = RenewPartListPrices(a.get(), false, {}, [&](const QString& name) { told << name; });
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.changed.contains("Gehäuse groß, G-ä")) << r.changed.join(" | ").toStdString();
    EXPECT_TRUE(told.contains("Gehäuse groß G-ä")) << told.join(" | ").toStdString();
    EXPECT_EQ(r.articleGone, QStringList({"Truhe ä, T-ö", QString("Stückliste Nr. %1").arg(kastenList)}));
    EXPECT_TRUE(r.protocol.contains("Artikel: Gehäuse groß, G-ä\r\nInhalt Stückliste: \r\n"
                                    "Menge: 1 Text: Winkel Nummer:  Preis: 31\r\n"))
        << r.protocol.toStdString();
    EXPECT_TRUE(r.protocol.contains("Nicht erneuert, der Artikel ist gelöscht:\r\nArtikel: Truhe ä, T-ö\r\n"))
        << r.protocol.toStdString();
}

// A renewal stopped by the user (Esc) or broken off (a batch rolled back, or not answered as the
// server went away) names under "Nicht erneuert" only the lists of the batches it counted: a list
// whose article is gone or whose lines are damaged in a batch not counted is not named there, in
// the summary or in the protocol. Stopped before any batch counted, the summary has no price
// sentence. The lists and prices read back are what the summary says: renewed where named as
// changed, else as before.
TEST_P(TwoWorkstations, StoppedRenewalNamesOnlyTheListsOfTheBatchesItCounted)
{
    // batches of four: regal, kiste, truhe (article gone), kommode (damaged); then schrank
    // (article gone), vitrine (damaged), kasten
    const auto articleGone = [&](const QString& bzk, const QString& artn) {
        const int id = AddArticle(bzk, 30, artn);
        Store(id, {Line("1", "Winkel", "30", QString::number(winkel))});
        db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
        lists.Open();
        EXPECT_TRUE(lists.FindKey({id}));
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString(bzk);
        lists.FieldByName("ARTN")->SetAsString(artn);
        lists.Post();
        EXPECT_TRUE(b->FindKey({id}));
        b->Delete();
        return id;
    };
    const auto damaged = [&](const QString& bzk, const QString& artn) {
        const int id = AddArticle(bzk, 30, artn);
        const QString text = WritePartListText(0, {Line("1", "Winkel", "30", QString::number(winkel))});
        const qsizetype body = text.indexOf(QChar(kPartListHeaderEnd)) + 1;
        db::SqlTable lists(&connB, "PARTLIST", "IDORGPART");
        lists.Open();
        lists.Append();
        lists.FieldByName("IdOrgPart")->SetAsInteger(id);
        lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(text.left(body) + "Hallo Welt\r\n" + text.mid(body)));
        lists.Post();
        return id;
    };
    const int truhe = articleGone("Truhe", "T-1");
    const int kommode = damaged("Kommode", "KO-1");
    const int schrank = articleGone("Schrank", "SR-1");
    const int vitrine = damaged("Vitrine", "V-1");
    const int kasten = AddArticle("Kasten", 30, "KA-1");
    a->Refresh();
    QHash<int, QByteArray> leftAlone;
    for (const int id : {truhe, kommode, schrank, vitrine})
        leftAlone.insert(id, StoredData(id));
    const QString partLists = connB.TableSchema("PARTLIST").name;
    const struct {
        int id;
        QString name, renewed;
    } priced[] = {{regal, "Regal, R-1", "2x10 1x31 = 51"}, {kiste, "Kiste, K-1", "1x31 = 31"},
                  {kasten, "Kasten, KA-1", "1x31 = 31"}};
    enum class Stop { Esc, RolledBack, NotAnswered };
    struct Case {
        const char* what;
        Stop stop;
        int at;   // the list whose batch is stopped
        int done;
        QStringList gone, damagedLists, notKnown;
        QString head;   // the summary's start
    };
    const QString firstGone = "<b>Nicht erneuert: 1 Stückliste</b> (ihr Artikel ist gelöscht): Truhe, T-1<br>";
    const QString firstDamaged = "<b>Nicht erneuert: 1 Stückliste</b> (beschädigt: Zeilen nicht im Format einer "
                                 "Stückliste; öffnen Sie die Stückliste und prüfen Sie sie): Kommode, KO-1<br>";
    const std::vector<Case> cases = {
        {"Esc in the second batch", Stop::Esc, vitrine, 3, {"Truhe, T-1"}, {"Kommode, KO-1"}, {},
         "Abgebrochen nach <b>4</b> von 7 Stücklisten.<br>" + firstDamaged + firstGone + "Preise geändert um <b>2,00<br></b>"},
        {"Esc in the first batch", Stop::Esc, kiste, 0, {}, {}, {}, "Abgebrochen nach <b>0</b> von 7 Stücklisten."},
        {"second batch rolled back", Stop::RolledBack, kasten, 3, {"Truhe, T-1"}, {"Kommode, KO-1"}, {},
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>3</b> von 7 Stücklisten (außer den unten genannten); "
         "die übrigen 3 wurden nicht erneuert.<br>"},
        {"first batch rolled back", Stop::RolledBack, kiste, 0, {}, {}, {}, "<b>Es wurde kein Preis erneuert.</b><br>"},
        {"second batch not answered", Stop::NotAnswered, kasten, 3, {"Truhe, T-1"}, {"Kommode, KO-1"},
         {"Kasten, KA-1"},
         "<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>3</b> von 7 Stücklisten (außer den unten genannten); "
         "die übrigen 2 wurden nicht erneuert.<br>"},
        {"first batch not answered", Stop::NotAnswered, kiste, 0, {}, {}, {"Regal, R-1", "Kiste, K-1"},
         "<b>Die Preiserneuerung brach ab.</b> Nicht erneuert sind <b>5</b> von 7 Stücklisten.<br>"},
    };
    SetRenewBatchSize(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stop == Stop::NotAnswered && !db->remote())
            continue;   // the local server has no session to lose
        SetPrice(*a, winkel, 30);
        for (const auto& list : priced)
            Store(list.id, {Line("1", "Winkel", "30", QString::number(winkel))});
        Store(regal, {Line("2", "Brett", "10", QString::number(brett)), Line("1", "Winkel", "30", QString::number(winkel))});
        for (const auto& list : priced)
            SetPrice(*a, list.id, list.id == regal ? 50 : 30);
        QHash<int, QString> before;
        for (const auto& list : priced)
            before.insert(list.id, Stored(list.id));
        SetPrice(*a, winkel, 31);

        if (c.stop == Stop::RolledBack)
            db->failUpdates(connB, "PARTLIST", "IdOrgPart", c.at, "Stückliste gesperrt");
        if (c.stop == Stop::NotAnswered) {
            // the session writing the list ends itself inside the batch's statement: nothing commits
            connB.Exec("CREATE OR REPLACE FUNCTION end_own_session() RETURNS trigger LANGUAGE plpgsql AS "
                       "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NEW; END'");
            connB.Exec(QString("CREATE TRIGGER end_own_session BEFORE UPDATE ON %1 FOR EACH ROW WHEN (NEW.\"IdOrgPart\" = %2) "
                               "EXECUTE FUNCTION end_own_session()").arg(db::QuoteIdentifier(partLists)).arg(c.at));
        }
        bool stopped = false;
        const QString atName = c.at == kiste ? "Kiste K-1" : c.at == vitrine ? "Vitrine V-1" : "";
        TRenewResult r;
        {
            std::optional<testsupport::ServerAway> away;
            if (c.stop == Stop::NotAnswered)
                away.emplace(connB, std::vector<db::DbConnection*>{});
            r = RenewPartListPrices(
                a.get(), false, {}, [&](const QString& name) { stopped = stopped || (c.stop == Stop::Esc && name == atName); },
                [&] { return stopped; });
        }
        if (c.stop == Stop::RolledBack)
            connB.Exec("DROP TRIGGER fail_update" + QString(db->remote() ? " ON " + db::QuoteIdentifier(partLists) : ""));
        if (c.stop == Stop::NotAnswered)
            connB.Exec("DROP TRIGGER end_own_session ON " + db::QuoteIdentifier(partLists));

        EXPECT_EQ(r.cancelled, c.stop == Stop::Esc);
        EXPECT_EQ(r.error.isEmpty(), c.stop == Stop::Esc) << r.error.toStdString();
        EXPECT_EQ(r.total, 7);
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(r.articleGone, c.gone);
        EXPECT_EQ(r.damaged, c.damagedLists);
        EXPECT_EQ(r.notKnown, c.notKnown);
        const QString summary = RenewSummaryText(r);
        EXPECT_TRUE(summary.startsWith(c.head)) << summary.toStdString();
        EXPECT_EQ(summary.contains("Preise geändert um"), c.done > 0) << summary.toStdString();
        EXPECT_FALSE(summary.endsWith("<br>")) << summary.toStdString();
        for (const QString& name : c.gone + c.damagedLists)
            EXPECT_TRUE(summary.contains(name)) << name.toStdString() << "\n" << summary.toStdString();
        for (const char* notCounted : {"Schrank", "Vitrine"}) {
            EXPECT_FALSE(summary.contains(notCounted)) << summary.toStdString();
            EXPECT_FALSE(r.protocol.contains(notCounted)) << r.protocol.toStdString();
        }
        EXPECT_EQ(summary.contains("Truhe"), !c.gone.isEmpty()) << summary.toStdString();
        EXPECT_EQ(summary.contains("Kommode"), !c.damagedLists.isEmpty()) << summary.toStdString();
        // what is stored: each priced list renewed exactly where the summary names it as changed,
        // else as before; the lists left are as they were
        const QString changedPart = summary.section("Preise geändert um", 1);
        for (const auto& list : priced) {
            const QString now = Stored(list.id);
            EXPECT_TRUE(now == before.value(list.id) || now == list.renewed) << list.name.toStdString() << ": " << now.toStdString();
            EXPECT_EQ(changedPart.contains(list.name), now == list.renewed)
                << list.name.toStdString() << ": " << now.toStdString() << "\n" << summary.toStdString();
        }
        for (auto it = leftAlone.constBegin(); it != leftAlone.constEnd(); ++it)
            EXPECT_EQ(StoredData(it.key()), it.value()) << it.key();
        // the next renewal reads back the batch not answered (nothing of it was stored)
        if (c.stop == Stop::NotAnswered) {
            const TRenewResult next = RenewPartListPrices(a.get(), false);
            EXPECT_EQ(next.error, "");
            EXPECT_EQ(next.earlierNotStored, c.notKnown);
        }
    }
}

// The server rolls a renewal's batch back as it ends A's session, and turns A away: whether the
// lists are renewed is not known. The next renewal reads them back: a list still as the broken
// renewal read it was certainly not renewed by it (and is renewed now); one changed since is not
// to be told any more.
TEST_P(TwoWorkstations, ABatchRolledBackIsReadBackAsNotRenewed)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    const db::TableDef def = connB.TableSchema("PARTLIST");
    QString column;
    for (const db::FieldDef& f : def.fields)
        if (f.name.compare("IdOrgPart", Qt::CaseInsensitive) == 0)
            column = f.name;
    // the session writing kiste's list ends itself inside the batch's statement: nothing commits
    connB.Exec("CREATE OR REPLACE FUNCTION end_own_session() RETURNS trigger LANGUAGE plpgsql AS "
               "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NEW; END'");
    connB.Exec(QString("CREATE TRIGGER end_own_session BEFORE UPDATE ON %1 FOR EACH ROW WHEN (NEW.%2 = %3) "
                       "EXECUTE FUNCTION end_own_session()")
                   .arg(db::QuoteIdentifier(def.name), db::QuoteIdentifier(column))
                   .arg(kiste));
    SetPrice(*a, winkel, 31);
    const QString regalBefore = Stored(regal), kisteBefore = Stored(kiste);
    TRenewResult r;
    {
        testsupport::ServerAway away(connB, {});
        r = RenewPartListPrices(a.get(), false);
    }
    connB.Exec("DROP TRIGGER end_own_session ON " + db::QuoteIdentifier(def.name));
    ASSERT_FALSE(r.error.isEmpty());
    ASSERT_EQ(r.notKnown, QStringList({"Regal, R-1", "Kiste, K-1"}));
    ASSERT_EQ(Stored(regal), regalBefore);
    ASSERT_EQ(Stored(kiste), kisteBefore);
    // B changes kiste's list meanwhile
    ASSERT_EQ(TPutPartList().SavePartListText(b.get(), kiste, WritePartListText(0, {Line("3", "Winkel", "31",
                                                                                       QString::number(winkel))})),
              "");

    const TRenewResult next = RenewPartListPrices(a.get(), false);
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.earlierNotStored, QStringList({"Regal, R-1"}));
    EXPECT_EQ(next.earlierNotFound, QStringList({"Kiste, K-1"}));
    EXPECT_TRUE(next.earlierStored.isEmpty());
    const QString text = RenewSummaryText(next);
    EXPECT_TRUE(text.contains("<b>Die abgebrochene Preiserneuerung hatte 1 Stückliste nicht erneuert</b> (nicht "
                              "gespeichert; nachgelesen, unverändert): Regal, R-1<br>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("ist nicht mehr festzustellen</b> (inzwischen geändert oder nicht gespeichert): "
                              "Kiste, K-1<br>"))
        << text.toStdString();
    EXPECT_TRUE(next.protocol.contains("Von der abgebrochenen Preiserneuerung nicht gespeichert (nachgelesen, "
                                       "unverändert):\r\nArtikel: Regal, R-1\r\n"))
        << next.protocol.toStdString();
    EXPECT_TRUE(next.changed.contains("Regal, R-1"));
    EXPECT_EQ(Stored(regal), "2x10 1x31 = 51");
}

// The server is asked per batch, not per list: renewing 32 lists takes no more statements
// than renewing 2 (the local server checks and writes record by record in-process).
TEST_P(TwoWorkstations, RenewalAsksTheServerPerBatch)
{
    const auto renew = [&](double winkelPrice, int lists) {
        SetPrice(*a, winkel, winkelPrice);
        int statements = 0;
        connA.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
        const TRenewResult r = RenewPartListPrices(a.get(), false);
        connA.SetStatementObserver({});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.changed.size(), lists);
        EXPECT_EQ(Stored(kiste), "1x" + FloatToStr(winkelPrice) + " = " + FloatToStr(winkelPrice));
        return statements;
    };
    const int two = renew(31, 2);
    for (int i = 0; i < 30; ++i) {
        const int set = AddArticle(QString("Satz %1").arg(i), 41, QString("S-%1").arg(i));
        Store(set, {Line("1", "Winkel", "31", QString::number(winkel)), Line("1", "Brett", "10", QString::number(brett))});
    }
    const int many = renew(32, 32);
    if (db->remote())
        EXPECT_LE(many, two + 2) << two;
}

// Two renewals at once: B renews every list while A's renewal has read them and not yet
// written. Every list is renewed once (by B); A finds each holding what it would write and
// counts it renewed, with no change of its own, and names none as not renewed. A set inside
// another set takes the price B wrote for it.
TEST_P(TwoWorkstations, TwoRenewalsAtOnceRenewEveryListOnce)
{
    Store(kiste, {Line("1", "Regal", "50", QString::number(regal)), Line("1", "Winkel", "30", QString::number(winkel))});
    SetPrice(*a, kiste, 80);
    for (const bool withTexts : {false, true}) {
        SCOPED_TRACE(withTexts);
        SetPrice(*a, brett, withTexts ? 12 : 11);
        TRenewResult onB;
        bool started = false;
        const TRenewResult onA = RenewPartListPrices(a.get(), withTexts, {}, [&](const QString&) {
            if (!std::exchange(started, true))
                onB = RenewPartListPrices(b.get(), withTexts);
        });
        EXPECT_EQ(onA.error, "");
        EXPECT_EQ(onB.error, "");
        EXPECT_EQ(onB.changed, QStringList({"Regal, R-1", "Kiste, K-1"}));
        EXPECT_EQ(onA.skipped, QStringList());
        EXPECT_EQ(onB.skipped, QStringList());
        EXPECT_EQ(onA.changed, QStringList());
        EXPECT_FALSE(RenewSummaryText(onA).contains("Nicht erneuert")) << RenewSummaryText(onA).toStdString();
        const QString regalNow = withTexts ? "2x12 1x30 = 54" : "2x11 1x30 = 52";
        EXPECT_EQ(Stored(regal), regalNow);
        EXPECT_EQ(Stored(kiste), "1x" + regalNow.section(" = ", 1) + " 1x30 = " +
                                     FloatToStr(regalNow.section(" = ", 1).toDouble() + 30));
    }
}

// B renews every list in a transaction it commits only after A's write passed the lists B held
// and A read them back the first time: A counts them renewed once B committed and names none as
// not renewed, and B's prices stay.
TEST_P(TwoWorkstations, ListsAnotherRenewalCommitsAfterTheReadBackCountAsRenewed)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server lets one writer at a time: B's open write would stop A's";
    const int truhe = AddArticle("Truhe", 30, "T-1");
    Store(truhe, {Line("1", "Winkel", "30", QString::number(winkel))});
    SetPrice(*a, winkel, 31);
    SetRenewBatchSize(1);
    TRenewResult onB;
    const TRenewResult onA = RenewPartListPrices(a.get(), false, {}, [&](const QString& name) {
        if (name == "Regal R-1") {
            connB.BeginTransaction();
            onB = RenewPartListPrices(b.get(), false);
        } else if (name == "Truhe T-1") {
            connB.Commit();
        }
    });
    EXPECT_EQ(onB.error, "");
    EXPECT_EQ(onB.changed, QStringList({"Regal, R-1", "Kiste, K-1", "Truhe, T-1"}));
    EXPECT_EQ(onA.error, "");
    EXPECT_EQ(onA.skipped, QStringList());
    EXPECT_EQ(onA.changed, QStringList());
    EXPECT_EQ(onA.done, 3);
    EXPECT_FALSE(RenewSummaryText(onA).contains("Nicht erneuert")) << RenewSummaryText(onA).toStdString();
    EXPECT_EQ(Stored(regal), "2x10 1x31 = 51");
    EXPECT_EQ(Stored(kiste), "1x31 = 31");
    EXPECT_EQ(Stored(truhe), "1x31 = 31");
}

// The server ends A's session at some moment of a renewal of lists long enough that reads and
// writes are on their way at any time (a workstation busy while the server stops), at many
// moments in turn: the summary says the connection broke, never a database error without a
// reason, and the next step on the same connection reads and renews again.
TEST_P(TwoWorkstations, RenewalCutOffByTheServerAtAnyMomentLeavesAWorkingConnection)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    TLineList lines;
    for (int l = 0; l < 30; ++l)
        lines << Line("1", "Winkel", "30", QString::number(winkel));
    const QByteArray data = PartListTextToBytes(WritePartListText(0, lines));
    connA.RunInTransaction([&] {
        for (int i = 0; i < 3000; ++i) {
            db::Query article(connA, "INSERT INTO \"ArtikelMain\" (\"BZK\", \"ARTN\", \"VKEU\") VALUES (?, ?, 900) "
                                     "RETURNING \"ID\"");
            article.Bind(QString("Satz %1").arg(i)).Bind(QString("S-%1").arg(i));
            const qint64 id = article.Scalar().toLongLong();
            db::Query(connA, "INSERT INTO \"PARTLIST\" (\"IdOrgPart\", \"DATA\") VALUES (?, ?)").Bind(id).Bind(data).Exec();
        }
    });
    for (int ms = 20; ms <= 330; ms += 15) {
        SCOPED_TRACE(ms);
        SetPrice(*b, winkel, 30 + ms);
        const qint64 pid = testsupport::SessionPid(connA);
        std::thread stop([&] {
            QThread::msleep(ulong(ms));
            db::DbConnection admin;
            open(admin);
            testsupport::EndSession(admin, pid);
        });
        const TRenewResult r = RenewPartListPrices(a.get(), false);
        stop.join();
        if (r.error.isEmpty())
            continue;   // done before the server ended the session
        // "nicht gespeichert" only where the write on its way was read back as not stored
        EXPECT_TRUE(r.error == "Die Verbindung zum Datenbankserver ist abgebrochen. Der letzte Vorgang wurde nicht "
                               "gespeichert." ||
                    r.error == "Die Verbindung zum Datenbankserver ist abgebrochen.")
            << r.error.toStdString();
        try {
            a->Refresh();
            auto grid = MakeLineGrid(PartListFields(), 1);
            EXPECT_TRUE(OpenArticlePartList(a.get(), regal, *grid, 19, 7).found);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the next step failed: " << e.what();
        }
    }
    SetPrice(*b, winkel, 31);
    const TRenewResult again = RenewPartListPrices(a.get(), false);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(Stored(kiste), "1x31 = 31");
}
