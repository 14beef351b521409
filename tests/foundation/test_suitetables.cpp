// Tests of the suite's tables on both servers and of the demo data maker.
#include <gtest/gtest.h>

#include "foundation/suitetables.h"
#include "manager/partlinks.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"

#include <QProcess>

using namespace db;

namespace {

// Every article field a part of the program reads or writes.
const QStringList kArticleFields = {
    "ID", "ARTN", "BSTN", "EAN", "MATCH0", "MATCH2", "BZK", "BZL", "EINH", "GR", "GRUP", "CFAC",
    "EKEU", "MiddEK", "VKEU", "MWST", "LAART", "BST", "FLAGA", "FLAGB", "WEIGHT", "PACKUNIT",
    "Worker1", "Worker2", "Worker3", "Worker4", "Worker5", "MEM", "INTERN", "COLL1", "MATRIX",
    "SRNS", "GCLASS", "IMG", "THUMBNAIL", "ISDEL", "DataGrid_DM"};

// Runs the demo data maker; empty when it succeeded, else its error output.
QString MakeDemoData(const QStringList& args)
{
    // The child program is the built tool under the test binary directory, so what the callers
    // check is the tool's real exit code and error output, not a call into its code.
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", args);
    // QProcess returns false here both when two minutes pass and when the program could not be
    // started, so a tool that was not built ends in this text too.
    if (!p.waitForFinished(120000))
        return "demodata did not finish";
    // The callers compare the result with an empty QString: equal means the data was made,
    // different means the maker refused or failed.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// The few values by which two sets of demo data are compared: the number of articles, the lowest
// and highest article number, and the hits of one word search.
struct DemoFacts {
    int articles = 0;
    QString first, last;
    int screws = 0;
};

// Collects the facts in a fixed order, because the steps change the state of the one table object:
// the plain count comes first, then the ends of the ARTN order, and the filter last, since it
// narrows what RecordCount and First see.
DemoFacts FactsOf(DbConnection& c)
{
    DemoFacts f;
    SqlTable art(&c, "ArtikelMain");
    art.Open();
    f.articles = art.RecordCount();
    // First and Last depend on the active index. Without it the two ends would follow the table's
    // own record order, which need not be the same on both servers.
    art.SetIndexName("ARTN");
    art.First();
    f.first = art.FieldByName("ARTN")->AsString();
    art.Last();
    f.last = art.FieldByName("ARTN")->AsString();
    art.SetFilter(Predicate::Contains({"*"}, "schraub*"));
    // From here on RecordCount counts just the matching articles, which is why the total was taken
    // before.
    art.SetFiltered(true);
    f.screws = art.RecordCount();
    return f;
}

} // namespace

// The derived class gives these tests their own suite name; the macro below then runs each TEST_P
// of the suite once per server.
class SuiteTablesOn : public testsupport::BothServers {};
INSTANTIATE_ON_BOTH_SERVERS(SuiteTablesOn);

// Creates the tables in an empty database, then opens each one and looks for the fields and
// indexes by name. The checks use EXPECT, so one run reports all missing names together.
TEST_P(SuiteTablesOn, CreatedWithFieldsAndIndexes)
{
    DbConnection c;
    open(c);
    // The result names the tables that were created, in this order. The second call finds them in
    // place and returns an empty list, so creating is repeatable.
    EXPECT_EQ(suitetables::CreateSuiteTables(c), QStringList({"ArtikelMain", "ArtikelSub", "setup"}));
    EXPECT_TRUE(suitetables::CreateSuiteTables(c).isEmpty());

    // The name carries an extension the created table was not listed with, and Setup.adt below
    // differs in case as well. Both spellings must lead to the same tables as the plain names.
    SqlTable art(&c, "ArtikelMain.ADT");
    art.Open();
    // FindField answers null for an unknown name, so a missing field is reported by name and the
    // loop goes on.
    for (const QString& f : kArticleFields)
        EXPECT_NE(art.FindField(f), nullptr) << f.toStdString();
    EXPECT_EQ(art.FieldByName("ID")->DataType(), FieldType::AutoInc);
    EXPECT_EQ(art.FieldByName("MEM")->DataType(), FieldType::Memo);
    EXPECT_EQ(art.FieldByName("SRNS")->DataType(), FieldType::Memo);
    EXPECT_EQ(art.FieldByName("IMG")->DataType(), FieldType::Blob);
    EXPECT_EQ(art.FieldByName("LAART")->DataType(), FieldType::Boolean);
    // WEIGHT is a text field despite its name, so a change to a number type would show up here.
    EXPECT_EQ(art.FieldByName("WEIGHT")->DataType(), FieldType::String);
    // Selecting an index is the check itself: a name the table does not know would show as an
    // exception.
    for (const char* ix : {"ID", "ARTN", "BSTN", "EAN", "MATCH0", "BZK", "GRUP", "LAART", "Worker1"})
        EXPECT_NO_THROW(art.SetIndexName(ix)) << ix;
    EXPECT_TRUE(art.HasFullTextIndex());

    SqlTable setup(&c, "Setup.adt");
    setup.Open();
    setup.SetIndexName("Ident");
    for (const char* f : {"Ident", "StringItem", "MemoItem", "Logo"})
        EXPECT_NE(setup.FindField(f), nullptr) << f;

    SqlTable sub(&c, "ArtikelSub");
    sub.Open();
    for (const char* f : {"ID_ART", "ADR_ID", "WIN", "DATE_"})
        EXPECT_NE(sub.FindField(f), nullptr) << f;
}

// Runs the maker once into a new folder and follows the data through the articles, part lists,
// links and setup, then runs it again for the repeat and the refusal. The later parts reuse the
// art table, so its index, filter and position carry over from step to step.
TEST(SuiteTables, DemoDataFolder)
{
    // Declared first so that it is destroyed last: the connections and tables opened on the folder
    // are gone before the folder itself.
    testsupport::TempFolder dir;
    const QString folder = dir.file("demo");
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {folder, "--articles", "300", "--partlists", "12"});
    // ASSERT ends the test here, since nothing below has a meaning without the data.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

    DbConnection c;
    c.Open(folder);
    SqlTable art(&c, "ArtikelMain");
    art.Open();
    EXPECT_EQ(art.RecordCount(), 300);
    art.SetIndexName("ARTN");
    art.First();
    EXPECT_FALSE(art.FieldByName("BZK")->AsString().isEmpty());
    EXPECT_GT(art.FieldByName("VKEU")->AsFloat(), 0);

    SqlTable lists(&c, "PARTLIST");
    lists.Open();
    EXPECT_EQ(lists.RecordCount(), 12);
    lists.First();
    // The part list is read as bytes because it starts with the control byte 08 and its CR LF line
    // ends are part of what is checked.
    const QByteArray text = lists.FieldByName("DATA")->AsBytes();
    ASSERT_TRUE(text.startsWith('\x08'));
    EXPECT_TRUE(text.endsWith("\r\n"));
    // Eleven semicolons separate twelve values in the first line. A change to the number of
    // columns has to change this count as well.
    EXPECT_EQ(text.split('\n').first().count(';'), 11);
    // IdOrgPart points to an article by its ID, and the part list also holds that article's
    // number. Locate moves art to the article so that the two numbers can be compared.
    ASSERT_TRUE(art.Locate("ID", lists.FieldByName("IdOrgPart")->AsInteger()));
    EXPECT_EQ(art.FieldByName("ARTN")->AsString(), lists.FieldByName("ARTN")->AsString());

    // linked articles of every 50th article: one fixed, one multiplied
    TDIPartLink links(folder);
    // 300 articles with links at every 50th give 300 / 50 = 6 lines.
    EXPECT_EQ(links.LineCount(), 6);
    // A second object on the same table with no index selected, so its first record is the first
    // in the table's own order; art stands elsewhere after Locate and is sorted by ARTN.
    SqlTable first(&c, "ArtikelMain");
    first.Open();
    TPartLinkStack stack;
    links.GetLinks(first.FieldByName("ID")->AsInteger(), stack);
    // The count has to be asserted, because the next lines read items 0 and 1.
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Items(0)->Fixed, "x");
    // With 3 passed in, the fixed link stays at 1 while the other gives 6, twice the 3.
    EXPECT_EQ(LinkQuantityText(*stack.Items(0), 3, "7"), "1");
    EXPECT_EQ(LinkQuantityText(*stack.Items(1), 3, "7"), "6");

    SqlTable setup(&c, "setup");
    setup.Open();
    setup.SetIndexName("Ident");
    // The key is a text here and a number in the two searches below, so FindKey has to accept both
    // for the Ident index.
    ASSERT_TRUE(setup.FindKey({QString("1")}));
    EXPECT_FALSE(setup.FieldByName("StringItem")->AsString().isEmpty());
    ASSERT_TRUE(setup.FindKey({949}));
    EXPECT_EQ(setup.FieldByName("StringItem")->AsString(), "19");
    ASSERT_TRUE(setup.FindKey({650}));
    EXPECT_TRUE(setup.FieldByName("MemoItem")->AsString().contains("Schrauben"));

    // Filtering is off while the filter is replaced and goes on again afterwards, so the count
    // below belongs to the new filter.
    art.SetFiltered(false);
    art.SetFilter(Predicate::Contains({"*"}, "schraub*"));
    art.SetFiltered(true);
    EXPECT_GT(art.RecordCount(), 0);

    // the same arguments give the same data; a folder with data is refused
    const QString again = dir.file("demo2");
    QProcess q;
    q.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {again, "--articles", "300", "--partlists", "12"});
    ASSERT_TRUE(q.waitForFinished(60000));
    DbConnection c2;
    c2.Open(again);
    SqlTable art2(&c2, "ArtikelMain");
    art2.Open();
    art2.SetIndexName("ARTN");
    art2.First();
    // The filter from the word search must go first, or First would stop at the first matching
    // article and not at the lowest number, which is where art2 stands.
    art.SetFiltered(false);
    art.First();
    EXPECT_EQ(art2.FieldByName("BZK")->AsString(), art.FieldByName("BZK")->AsString());
    QProcess r;
    // The folder still holds the data of the first run, so the maker has to end with an exit code
    // other than 0.
    r.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {folder});
    ASSERT_TRUE(r.waitForFinished(60000));
    EXPECT_NE(r.exitCode(), 0);
}

// The demo data maker fills a schema on the server with the same data as a folder.
TEST(SuiteTables, DemoDataOnTheServerMatchesTheFolder)
{
    testsupport::TestDatabase remote(testsupport::DbBackend::PostgreSQL);
    ASSERT_TRUE(remote.error().isEmpty()) << remote.error().toStdString();
    testsupport::TempFolder dir;
    // Both runs share one list of sizes, because the comparison only makes sense for equal amounts
    // of data.
    const QStringList sizes = {"--articles", "2000", "--partlists", "20"};
    ASSERT_EQ(MakeDemoData(QStringList{dir.file("demo")} + sizes), QString());
    // The same maker with --remote takes the server target in place of a folder path.
    ASSERT_EQ(MakeDemoData(QStringList{remote.folder(), "--remote"} + sizes), QString());
    DbConnection local, server;
    local.Open(dir.file("demo"));
    remote.open(server);
    const DemoFacts a = FactsOf(local), b = FactsOf(server);
    EXPECT_EQ(a.articles, 2000);
    EXPECT_EQ(b.articles, a.articles);
    EXPECT_EQ(b.first, a.first);
    EXPECT_EQ(b.last, a.last);
    // Without this check two empty search results would count as equal in the next line.
    EXPECT_GT(a.screws, 0);
    EXPECT_EQ(b.screws, a.screws);
    // a schema holding the suite's tables is refused
    EXPECT_NE(MakeDemoData({remote.folder(), "--remote", "--articles", "10"}), QString());
}
