// Tests of tables on both servers: indexes, ranges, filters, full text, fields, queries, groups.
#include <gtest/gtest.h>

#include "platform/db/dbconnection.h"
#include "platform/db/guardedbatch.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/db/sqlbackend.h"
#include "platform/db/sqltable.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

using namespace db;

namespace {

TableDef PartListDef()
{
    TableDef t;
    t.name = "PARTLIST";
    t.fields = {
        {"ID", FieldType::AutoInc, 0, false},
        {"IdOrgPart", FieldType::Integer, 0, false},
        {"Flags", FieldType::Integer, 0, false},
        {"GR", FieldType::Integer, 0, false},
        {"INFO", FieldType::String, 100, false},
        {"DATA", FieldType::Blob, 1, false},
        {"BZK", FieldType::String, 100, false},
        {"ARTN", FieldType::String, 50, false},
    };
    t.indexes = {
        {"ID", {"ID"}, ixPrimary | ixUnique},
        {"IDORGPART", {"IdOrgPart"}, 0},
        {"Flags", {"Flags"}, 0},
        {"BZK", {"BZK"}, ixCaseInsensitive},
    };
    return t;
}

TableDef ItemDef()
{
    TableDef t;
    t.name = "ITEMS";
    t.fields = {
        {"ID", FieldType::AutoInc, 0, false},
        {"NAME", FieldType::String, 60, false},
        {"QTY", FieldType::Integer, 0, false},
        {"PRICE", FieldType::Float, 0, false},
        {"STOCK", FieldType::Boolean, 0, false},
        {"DAY", FieldType::Date, 0, false},
        {"NOTE", FieldType::Memo, 0, false},
    };
    t.indexes = {
        {"ID", {"ID"}, ixPrimary | ixUnique},
        {"NAME", {"NAME"}, ixCaseInsensitive},
        {"QTYDESC", {"QTY", "NAME"}, ixDescending},
        {"FTS", {"NAME", "NOTE"}, ixFullText},
    };
    return t;
}

void AddItem(SqlTable& t, const QString& name, int qty, double price = 0, const QString& note = QString())
{
    t.Append();
    t.FieldByName("NAME")->SetAsString(name);
    t.FieldByName("QTY")->SetAsInteger(qty);
    t.FieldByName("PRICE")->SetAsFloat(price);
    if (!note.isEmpty())
        t.FieldByName("NOTE")->SetAsString(note);
    t.Post();
}

// New part-list and item tables with `count` of each: list i holds "alt i", item i is
// "Artikel i" with quantity i and price 10.25 × i.
void AddListsAndItems(DbConnection& c, int count)
{
    c.CreateTable(PartListDef());
    c.CreateTable(ItemDef());
    SqlTable lists(&c, "PARTLIST"), items(&c, "ITEMS");
    lists.Open();
    items.Open();
    for (int i = 1; i <= count; ++i) {
        lists.Append();
        lists.FieldByName("DATA")->SetAsBytes(QByteArray("alt ") + QByteArray::number(i));
        lists.Post();
        AddItem(items, QString("Artikel %1").arg(i), i, 10.25 * i);
    }
}

// Four articles the full-text tests search.
void AddFasteners(SqlTable& t)
{
    AddItem(t, "Sechskantschraube M6", 1, 0, "verzinkt");
    AddItem(t, "Mutter M6", 2, 0, "Edelstahl A2");
    AddItem(t, "Schraubendreher", 3, 0, "Werkzeug für Schrauben");
    AddItem(t, "Dübel", 4, 0, "Nylon");
}

QStringList Names(DataSet& t, const QString& field = "NAME")
{
    QStringList out;
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName(field)->AsString();
    t.EnableControls();
    return out;
}

// Renames the record named `from` to `to`; the names a full-text search for `words` then finds.
QStringList RenameAndSearch(SqlTable& t, const QString& from, const QString& to, const QString& words)
{
    t.SetFiltered(false);
    EXPECT_TRUE(t.Locate("NAME", from));
    t.Edit();
    t.FieldByName("NAME")->SetAsString(to);
    t.Post();
    t.SetFilter(Predicate::Contains({}, words));
    t.SetFiltered(true);
    return Names(t);
}

class CountingLink : public DataLink {
public:
    int scrolls = 0, changes = 0, records = 0, editing = 0;
    void DataSetScrolled(int) override { ++scrolls; }
    void DataSetChanged() override { ++changes; }
    void RecordChanged(Field*) override { ++records; }
    void EditingChanged() override { ++editing; }
};

} // namespace

class Tables : public testsupport::BothServers {
protected:
    // The table "ITEMS" with the four fasteners, open on c.
    std::unique_ptr<SqlTable> Fasteners(DbConnection& c) const
    {
        open(c);
        c.CreateTable(ItemDef());
        auto t = std::make_unique<SqlTable>(&c, "ITEMS");
        t->Open();
        AddFasteners(*t);
        return t;
    }
};
INSTANTIATE_ON_BOTH_SERVERS(Tables);

TEST(DbConnection, QuoteIdentifierDoublesInnerQuotes)
{
    const std::pair<QString, QString> cases[] = {
        {"ArtikelMain", "\"ArtikelMain\""},
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"x\" OR 1=1 --", "\"x\"\" OR 1=1 --\""},
        {QString::fromUtf8("Stückliste$FTS"), QString::fromUtf8("\"Stückliste$FTS\"")},
    };
    for (const auto& [name, quoted] : cases)
        EXPECT_EQ(QuoteIdentifier(name), quoted) << qPrintable(name);
}

TEST(DbConnection, OpensFolderAndRefusesBadFolders)
{
    testsupport::TempFolder dir;
    DbConnection c;
    c.Open(dir.path());
    EXPECT_TRUE(QFile::exists(dir.file("tramvik.db")));
    EXPECT_TRUE(c.TableNames().isEmpty());

    DbConnection missing;
    try {
        missing.Open(dir.file("gibt-es-nicht"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FolderMissing);
        EXPECT_TRUE(e.message().contains("existiert nicht"));
    }
    EXPECT_FALSE(QDir(dir.file("gibt-es-nicht")).exists());

    testsupport::TempFolder damaged;
    testsupport::WriteFile(damaged.file("tramvik.db"), QByteArray(4096, 'x'));
    DbConnection d;
    try {
        d.Open(damaged.path());
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Damaged);
        EXPECT_TRUE(e.message().contains("beschädigt"));
    }
    EXPECT_EQ(testsupport::ReadFile(damaged.file("tramvik.db")), QByteArray(4096, 'x'));

    testsupport::TempFolder readOnly;
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(readOnly.path()).isWritable()) {   // root ignores the mode
        DbConnection r;
        try {
            r.Open(readOnly.path());
            FAIL();
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NotWritable);
        }
        EXPECT_FALSE(QFile::exists(readOnly.file("tramvik.db")));
    }
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_P(Tables, PartListTableSurvivesReopening)
{
    const QByteArray blob = QByteArray("Teil\x08\"1\";\"Stk\"\r\n") + QByteArray(70000, '\x7f');
    {
        DbConnection c;
        open(c);
        EXPECT_FALSE(c.TableExists("PARTLIST.ADT"));
        c.CreateTable(PartListDef());
        EXPECT_TRUE(c.TableExists("partlist.adt"));
        SqlTable t(&c, "PARTLIST.ADT");
        t.Open();
        t.SetIndexName("IDORGPART");
        ASSERT_EQ(t.FieldCount(), 8);
        for (int id : {30, 10, 20}) {
            t.Insert();
            t.FieldByName("IdOrgPart")->SetAsInteger(id);
            t.FieldByName("BZK")->SetAsString(QString("Liste %1").arg(id));
            t.Post();
        }
        ASSERT_TRUE(t.FindKey({20}));
        EXPECT_EQ(t.FieldByName("BZK")->AsString(), "Liste 20");
        t.Edit();
        {
            auto s = t.CreateBlobStream(t.FieldByName("DATA"), QIODevice::WriteOnly);
            s->write(blob);
        }
        t.Post();
        EXPECT_FALSE(t.FindKey({21}));
        EXPECT_EQ(t.FieldByName("IdOrgPart")->AsInteger(), 20);   // the cursor stays
        EXPECT_FALSE(t.FindNearest({21}));   // not the key itself, but the next one
        EXPECT_EQ(t.FieldByName("IdOrgPart")->AsInteger(), 30);
    }
    DbConnection c;
    open(c);
    const TableDef def = c.TableSchema("PARTLIST");
    ASSERT_EQ(def.fields.size(), 8);
    EXPECT_EQ(def.fields[0].type, FieldType::AutoInc);
    EXPECT_EQ(def.fields[4].type, FieldType::String);
    EXPECT_EQ(def.fields[4].size, 100);
    EXPECT_EQ(def.fields[5].type, FieldType::Blob);
    QStringList indexNames;
    for (const auto& ix : def.indexes)
        indexNames << ix.name;
    indexNames.sort();
    EXPECT_EQ(indexNames, QStringList({"BZK", "Flags", "ID", "IDORGPART"}));
    SqlTable t(&c, "PARTLIST");
    t.Open();
    t.SetIndexName("idorgpart");
    ASSERT_TRUE(t.FindKey({QString("20")}));
    auto s = t.CreateBlobStream(t.FieldByName("DATA"), QIODevice::ReadOnly);
    EXPECT_EQ(s->readAll(), blob);
    EXPECT_EQ(t.RecordCount(), 3);
    t.SetIndexName("BZK");
    EXPECT_EQ(Names(t, "BZK"), QStringList({"Liste 10", "Liste 20", "Liste 30"}));
}

// The auto-increment column's unique index is its primary key on the remote server (one
// index, not a second one written with every row); the key stays unique on both servers.
TEST_P(Tables, TheIdentityColumnIsIndexedOnceAndStaysUnique)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    if (db->remote()) {
        // only this table's indexes are described: another test's schema dropped meanwhile stays out
        Query indexes(c, "SELECT count(*) FROM pg_index WHERE indrelid = CAST(CAST(? AS text) AS regclass) "
                         "AND pg_get_indexdef(indexrelid) LIKE ?");
        indexes.Bind("\"ITEMS\"").Bind("%(\"ID\")");
        EXPECT_EQ(indexes.Scalar().toInt(), 1);
    }
    SqlTable items(&c, "ITEMS");
    items.Open();
    AddItem(items, "Schraube", 1);
    const qint64 id = items.FieldByName("ID")->AsInteger();
    const QString insert = "INSERT INTO \"ITEMS\" (\"ID\", \"NAME\") VALUES (?, ?)";
    Query other(c, insert);
    other.Bind(id + 100).Bind("Mutter");
    EXPECT_NO_THROW(other.Exec());
    Query twice(c, insert);
    twice.Bind(id).Bind("Mutter");
    EXPECT_THROW(twice.Exec(), DbError);
    items.SetIndexName("ID");
    ASSERT_TRUE(items.FindKey({id}));
    EXPECT_EQ(items.FieldByName("NAME")->AsString(), "Schraube");
}

TEST_P(Tables, NavigatesIndexesRangesAndRecordNumbers)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    t.Open();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), -1);
    c.BeginTransaction();
    for (int i = 0; i < 500; ++i)
        AddItem(t, QString("Teil %1").arg(i, 3, 10, QChar('0')), i % 7);
    c.Commit();
    t.SetIndexName("NAME");
    t.First();
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.MoveBy(250), 250);
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Teil 250");
    EXPECT_EQ(t.RecNo(), 251);
    EXPECT_EQ(t.MoveBy(-300), -250);
    EXPECT_TRUE(t.Bof());
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Teil 499");
    int back = 0;
    for (; !t.Bof(); t.Prior())
        ++back;
    EXPECT_EQ(back, 500);
    t.SetRecNo(100);
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Teil 099");
    t.Locate("NAME", QString("teil 042"), loCaseInsensitive);
    EXPECT_EQ(t.RecNo(), 43);   // counted from the keys

    // descending index over two fields
    t.SetIndexName("QTYDESC");
    t.First();
    EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 6);
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Teil 496");
    int n = 0, last = 7;
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_LE(t.FieldByName("QTY")->AsInteger(), last);
        last = t.FieldByName("QTY")->AsInteger();
        ++n;
    }
    EXPECT_EQ(n, 500);

    t.SetIndexName("NAME");
    t.SetRange({QString("Teil 100")}, {QString("Teil 109")});
    EXPECT_EQ(t.RecordCount(), 10);
    EXPECT_EQ(Names(t).first(), "Teil 100");
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 500);
    EXPECT_THROW(t.SetIndexName("NOPE"), DbError);
    EXPECT_EQ(t.IndexName(), "NAME");
}

TEST_P(Tables, FilterValuesAreBoundNeverSpliced)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    t.Open();
    const QString tricky = "O'Neil \"50%\" OR 1=1 --";
    AddItem(t, tricky, 1);
    AddItem(t, "O'Neil", 2);
    AddItem(t, "50%", 3);
    AddItem(t, "Schraube", 4);

    t.SetFilter(Predicate::Equal("NAME", tricky));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({tricky}));
    t.SetFilter(Predicate::StartsWith("NAME", "50%"));
    EXPECT_EQ(Names(t), QStringList({"50%"}));
    t.SetFilter(ParseFilterText("NAME=\"O'Neil \"\"50%\"\" OR 1=1 --\""));
    EXPECT_EQ(Names(t), QStringList({tricky}));
    t.SetFilter(ParseFilterText("QTY>1 and QTY<4"));
    EXPECT_EQ(t.RecordCount(), 2);
    t.SetFilter(Predicate::InSet("ID", {4, 1, 3}));
    EXPECT_EQ(Names(t), QStringList({"Schraube", tricky, "50%"}));   // in the set's order
    EXPECT_EQ(t.Filter().ToText(), "ID=4 OR ID=1 OR ID=3");
    EXPECT_THROW(t.SetFilter(Predicate::Equal("NOFIELD", 1)), DbError);
    EXPECT_EQ(t.RecordCount(), 3);   // the previous filter stays
    EXPECT_THROW(t.SetFilter(Predicate::Equal("QTY", "viele")), DbError);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_TRUE(c.TableExists("ITEMS"));   // nothing was dropped by the text
}

// Emptying a view the full-text index drives removes its hits and nothing else, also
// after the hits were read by windows and counted.
TEST_P(Tables, EmptyingAFullTextViewRemovesItsHitsAlone)
{
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    // records of hits read for their ids alone are taken again for the next search's hits
    t.SetFilter(Predicate::Contains({}, "m6*"));
    t.SetFiltered(true);
    ASSERT_EQ(t.ReadFieldValues("ID", 10), QVariantList({1, 2}));
    t.SetFilter(Predicate::Contains({}, "schraub*"));
    ASSERT_EQ(t.ReadFieldValues("ID", 10), QVariantList({3}));
    ASSERT_EQ(Names(t), QStringList({"Schraubendreher"}));
    t.SetFilter(Predicate::Contains({}, "m6*"));
    ASSERT_EQ(Names(t), QStringList({"Sechskantschraube M6", "Mutter M6"}));
    ASSERT_EQ(t.RecordCount(), 2);
    t.EmptyDataSet();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFiltered(false);
    EXPECT_EQ(Names(t), QStringList({"Schraubendreher", "Dübel"}));
    // a second search on the same table still finds what is left
    t.SetFilter(Predicate::Contains({}, "schraub*"));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({"Schraubendreher"}));
}

// A grid's rows of a result shorter than its page come from the window the search read, from
// wherever they are asked: no statement more, also when it found nothing.
TEST_P(Tables, ShortResultRowsComeFromTheSearchWindow)
{
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    const int id = t.FieldIndex("ID");
    struct Case {
        const char* word;
        QVariantList ids;
    };
    for (const Case& k : {Case{"m6*", {1, 2}}, Case{"zange*", {}}}) {
        SCOPED_TRACE(k.word);
        t.SetFilter(Predicate::Contains({}, QString::fromLatin1(k.word)));
        t.SetFiltered(true);
        int statements = 0;
        c.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
        for (const auto& [offset, count] : {std::pair{0, 30}, std::pair{-5, 30}, std::pair{1, 30}}) {
            QVariantList ids;
            for (const RecordPtr& r : t.PeekRecords(offset, count))
                ids << t.RecordValue(r, id);
            EXPECT_EQ(ids, offset == 1 ? k.ids.mid(1) : k.ids) << offset;
        }
        EXPECT_EQ(statements, 0);
        c.SetStatementObserver({});
    }
}

// The ids of a search are taken from its first window as far as it holds them, also
// when it found nothing: no second search for none; after a write they are read again.
TEST_P(Tables, SearchIdsComeFromTheFirstWindow)
{
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    int statements = 0;
    c.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
    struct Case {
        const char* word;
        QVariantList ids;
    };
    std::vector<int> reads;
    for (const Case& k : {Case{"m6*", {1, 2}}, Case{"zange*", {}}}) {
        SCOPED_TRACE(k.word);
        t.SetFilter(Predicate::Contains({}, QString::fromLatin1(k.word)));
        t.SetFiltered(true);
        const int searched = statements;
        EXPECT_EQ(t.ReadFieldValues("ID", 201), k.ids);
        reads.push_back(statements - searched);
    }
    // None found costs no more than hits. The remote server's count also holds the reads of
    // its change stamp, which depend on the time between the searches.
    if (!db->remote())
        EXPECT_EQ(reads[1], reads[0]);
    AddItem(t, "Zange", 1);
    t.SetFilter(Predicate::Contains({}, "zange*"));
    EXPECT_EQ(t.ReadFieldValues("ID", 201).size(), 1);
    c.SetStatementObserver({});
}

// On the remote server a search's first window goes to the server together with the change
// stamp read before it (one statement sent, not two); a commit of another connection after the
// window still has the ids read again.
TEST_P(Tables, SearchWindowIsSentWithItsChangeStamp)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server reads its change stamp without a statement";
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    int statements = 0;
    c.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
    for (const char* word : {"zange*", "m6*"}) {   // the second with the window's statement prepared
        SCOPED_TRACE(word);
        statements = 0;
        t.SetFilter(Predicate::Contains({}, QString::fromLatin1(word)));
        t.SetFiltered(true);
        EXPECT_EQ(statements, 1);
    }
    c.SetStatementObserver({});
    DbConnection other;
    open(other);
    SqlTable elsewhere(&other, "ITEMS");
    elsewhere.Open();
    AddItem(elsewhere, "Mutter M6 verzinkt", 3);
    EXPECT_EQ(t.ReadFieldValues("ID", 201).size(), 3);
}

TEST_P(Tables, ContainsUsesTheFullTextIndex)
{
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    t.SetFilter(Predicate::Contains({"*"}, "schraub*"));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({"Schraubendreher"}));
    t.SetFilter(Predicate::Contains({}, "*schraub*"));
    EXPECT_EQ(Names(t), QStringList({"Sechskantschraube M6", "Schraubendreher"}));
    t.SetFilter(ParseFilterText("CONTAINS (*,'m6*') AND CONTAINS (*,'edel*')"));
    EXPECT_EQ(Names(t), QStringList({"Mutter M6"}));
    t.SetFilter(ParseFilterText("CONTAINS (*,'dubel OR verzinkt')"));
    EXPECT_EQ(Names(t), QStringList({"Sechskantschraube M6", "Dübel"}));
    t.SetFilter(Predicate::Contains({"NAME"}, "werkzeug"));
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFilter(Predicate::Contains({"*"}, ""));
    EXPECT_EQ(t.RecordCount(), 0);
    // edits keep the index current
    EXPECT_EQ(RenameAndSearch(t, "Dübel", "Spreizdübel", "spreiz*"), QStringList({"Spreizdübel"}));
    // so do a bulk job's, and its connection writes as before after it
    const auto setting = [&] {
        return db->remote() ? Query(c, "SELECT current_setting('gin_pending_list_limit')").Scalar().toString()
                            : QString();
    };
    const QString before = setting();
    {
        DbConnection::BulkWriteScope bulk(c);
        EXPECT_EQ(RenameAndSearch(t, "Schraubendreher", "Kreuzschlitzdreher", "kreuz*"),
                  QStringList({"Kreuzschlitzdreher"}));
    }
    EXPECT_EQ(setting(), before);
    // a price written alone keeps the words; a note written is found
    t.SetFiltered(false);
    ASSERT_TRUE(t.Locate("NAME", QString("Mutter M6")));
    const qint64 mutter = t.FieldByName("ID")->AsLargeInt();
    EXPECT_EQ(WriteGuardedGroups(c, {{{"ITEMS", mutter, {}, {{"PRICE", 0.35}}}}}), std::vector<bool>({true}));
    t.Refresh();
    t.SetFilter(Predicate::Contains({}, "mutter AND edelstahl"));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({"Mutter M6"}));
    t.SetFiltered(false);
    ASSERT_TRUE(t.Locate("NAME", QString("Mutter M6")));
    t.Edit();
    t.FieldByName("NOTE")->SetAsString("Messing");
    t.Post();
    t.SetFilter(Predicate::Contains({}, "messing"));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({"Mutter M6"}));

    // a table without a full-text index says so and stays as it was
    c.CreateTable(PartListDef());
    SqlTable p(&c, "PARTLIST");
    p.Open();
    p.SetFilter(Predicate::Contains({"*"}, "abc"));
    try {
        p.SetFiltered(true);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoFullTextIndex);
    }
    EXPECT_FALSE(p.Filtered());
}

TEST_P(Tables, DataLinksAndBookmarks)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    t.Open();
    t.SetIndexName("NAME");
    for (int i = 0; i < 100; ++i)
        AddItem(t, QString("M%1").arg(i, 3, 10, QChar('0')), i);
    DataSource src(&t);
    CountingLink link;
    link.SetDataSource(&src);

    t.First();
    link.scrolls = link.changes = 0;
    t.Next();
    t.Next();
    EXPECT_EQ(link.scrolls, 2);

    link.scrolls = link.changes = 0;
    t.DisableControls();
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    EXPECT_EQ(n, 100);
    EXPECT_EQ(link.scrolls, 0);
    EXPECT_EQ(link.changes, 0);
    t.EnableControls();
    EXPECT_EQ(link.scrolls, 0);
    EXPECT_EQ(link.changes, 1);

    ASSERT_TRUE(t.Locate("NAME", QString("M050")));
    const Bookmark bm = t.GetBookmark();
    for (int i = 0; i < 20; ++i)
        AddItem(t, QString("A%1").arg(i), i);   // before it in the order
    t.First();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "A0");
    ASSERT_TRUE(t.GotoBookmark(bm));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "M050");
    EXPECT_EQ(t.RecNo(), 71);

    link.editing = link.records = 0;
    t.Edit();
    t.FieldByName("QTY")->SetAsInteger(7);
    EXPECT_GE(link.editing, 1);
    EXPECT_GE(link.records, 1);
    t.Cancel();
    EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 50);

    // peeking does not move
    auto rows = t.PeekRecords(-2, 5);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(t.RecordValue(rows[2], t.FieldByName("NAME")->Index()).toString(), "M050");
    EXPECT_EQ(t.RecordValue(rows[0], t.FieldByName("NAME")->Index()).toString(), "M048");
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "M050");

    t.Delete();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "M051");
    EXPECT_FALSE(t.GotoBookmark(bm));
}

TEST_P(Tables, TypedFieldsAndErrors)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    EXPECT_THROW(t.Edit(), DbError);   // closed
    t.Open();
    t.Insert();
    t.FieldByName("NAME")->SetAsString(QString(80, 'x'));
    t.FieldByName("PRICE")->SetAsString("12,5");
    t.FieldByName("STOCK")->SetAsBoolean(true);
    t.FieldByName("DAY")->SetAsString("24.12.2025");
    EXPECT_THROW(t.FieldByName("QTY")->SetAsString("zwölf"), DbError);
    EXPECT_THROW(t.FieldByName("ID")->SetAsInteger(5), DbError);
    EXPECT_THROW(t.FieldByName("UNBEKANNT"), DbError);
    t.Post();
    EXPECT_EQ(t.FieldByName("NAME")->AsString().size(), 60);
    EXPECT_DOUBLE_EQ(t.FieldByName("PRICE")->AsFloat(), 12.5);
    EXPECT_EQ(t.FieldByName("PRICE")->AsString(), "12,5");
    EXPECT_EQ(t.FieldByName("STOCK")->AsString(), "Wahr");
    EXPECT_EQ(t.FieldByName("DAY")->DisplayText(), "24.12.2025");
    EXPECT_TRUE(t.FieldByName("NOTE")->IsNull());
    EXPECT_FALSE(t.FieldByName("QTY")->IsNull());
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    EXPECT_THROW(t.FieldByName("NAME")->SetAsString("x"), DbError);   // browse state

    SqlTable missing(&c, "NICHTDA.ADT");
    try {
        missing.Open();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoSuchTable);
        EXPECT_TRUE(e.message().contains("NICHTDA"));
    }
    EXPECT_FALSE(c.TableExists("NICHTDA"));

    TableDef bad = ItemDef();
    bad.name = "BAD";
    bad.indexes << IndexDef{"X", {"NOFIELD"}, 0};
    EXPECT_THROW(c.CreateTable(bad), DbError);
    EXPECT_FALSE(c.TableExists("BAD"));
    bad.indexes.clear();
    bad.fields << FieldDef{"x\"; DROP TABLE ITEMS; --", FieldType::String, 10, false};
    EXPECT_THROW(c.CreateTable(bad), DbError);
    EXPECT_TRUE(c.TableExists("ITEMS"));
    c.DropTable("ITEMS");
    EXPECT_FALSE(c.TableExists("ITEMS"));
}

TEST_P(Tables, QueryBindsEveryValue)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    // names quoted as the table spells them, as the remote server needs
    Query ins(c, "INSERT INTO \"ITEMS\" (\"NAME\", \"QTY\") VALUES (:name, :qty)");
    ins.Bind("name", "x'); DROP TABLE ITEMS; --").Bind(":qty", 3).Exec();
    EXPECT_EQ(ins.LastInsertId(), 1);
    Query q(c, "SELECT \"NAME\", \"QTY\" FROM \"ITEMS\" WHERE \"QTY\" = ?");
    q.Bind(3);
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Value("NAME").toString(), "x'); DROP TABLE ITEMS; --");
    EXPECT_FALSE(q.Next());
    EXPECT_THROW(Query(c, "SELECT 1").Bind(5), DbError);
    EXPECT_EQ(Query(c, "SELECT count(*) FROM \"ITEMS\"").Scalar().toInt(), 1);
}

TEST_P(Tables, LeftLookupReadsOnlyRecordsThatDifferFromTheirLookup)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    TableDef other = ItemDef();
    other.name = "OTHER";
    c.CreateTable(other);
    SqlTable items(&c, "ITEMS"), lookup(&c, "OTHER");
    items.Open();
    lookup.Open();
    for (const char* n : {"Mutter", "dübel", "Stift "})   // IDs 1, 2, 3
        AddItem(lookup, n, 0);
    AddItem(items, "Mutter", 1);   // same name
    AddItem(items, "Dübel", 2);    // differs in case only
    AddItem(items, "Nagel", 9);    // no lookup record
    AddItem(items, "Stift", 3);    // differs by a trailing blank
    const auto read = [&](const std::vector<std::pair<QString, QString>>& pairs) {
        QStringList out;
        for (const QVariantList& row : ReadWithLeftLookup(c, "items", {"NAME"}, "qty", "other", "id", {"name"}, pairs))
            out << row.at(0).toString() + "|" + (row.at(1).isNull() ? QString("-") : row.at(1).toString());
        out.sort();
        return out;
    };
    EXPECT_EQ(read({}), QStringList({"Dübel|dübel", "Mutter|Mutter", "Nagel|-", "Stift|Stift "}));
    EXPECT_EQ(read({{"name", "NAME"}}), QStringList({"Dübel|dübel", "Nagel|-", "Stift|Stift "}));
    EXPECT_THROW(read({{"NAME", "GIBTESNICHT"}}), DbError);
}

// Guarded groups: a group is written wholly while every record holds its expected values
// and is not locked elsewhere; a stale, missing or locked record keeps its whole group out.
TEST_P(Tables, GuardedGroupsWriteWhollyOrNotAtAll)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 4);
    const auto group = [](qint64 id, const QByteArray& data, double price, const QByteArray& next) {
        return GuardedGroup{{"PARTLIST", id, {{"DATA", data}}, {{"DATA", next}}},
                            {"items", id, {{"PRICE", price}}, {{"PRICE", price + 1}}}};
    };
    SqlTable holder(&other, "ITEMS");
    holder.Open();
    ASSERT_TRUE(holder.Locate("ID", 4));
    holder.Edit();   // another workstation edits item 4
    const std::vector<bool> written = WriteGuardedGroups(c, {
        group(1, "alt 1", 10.25, "neu 1"),       // as expected
        group(2, "alt 2", 99, "neu 2"),          // the price differs: the list stays too
        group(3, "alt 3", 30.75, "neu 3"),
        group(4, "alt 4", 41, "neu 4"),          // locked
        group(77, "", 0, "neu 77"),              // no such record
    });
    holder.Cancel();
    EXPECT_EQ(written, std::vector<bool>({true, false, true, false, false}));
    const auto stored = [&](DbConnection& conn) {
        QStringList out;
        SqlTable l(&conn, "PARTLIST"), p(&conn, "ITEMS");
        l.Open();
        p.Open();
        for (l.First(), p.First(); !l.Eof(); l.Next(), p.Next())
            out << QString::fromLatin1(l.FieldByName("DATA")->AsBytes()) + "|" + QString::number(p.FieldByName("PRICE")->AsFloat());
        return out;
    };
    EXPECT_EQ(stored(other), QStringList({"neu 1|11.25", "alt 2|20.5", "neu 3|31.75", "alt 4|41"}));
    ASSERT_TRUE(holder.Locate("ID", 1));
    EXPECT_FALSE(holder.IsRecordLockedByOther());   // no lock left behind

    // an error inside the transaction keeps nothing of the call
    DbConnection::SetPostHook([] { throw DbError(ErrorKind::General, "Platte voll"); });
    EXPECT_THROW(WriteGuardedGroups(c, {group(2, "alt 2", 20.5, "neu 2")}), DbError);
    DbConnection::SetPostHook({});
    EXPECT_EQ(stored(other)[1], "alt 2|20.5");
    EXPECT_EQ(WriteGuardedGroups(c, {group(2, "alt 2", 20.5, "neu 2")}), std::vector<bool>({true}));
    EXPECT_EQ(stored(other)[1], "neu 2|21.5");
}

// What runs while a group written alone is on its way (a save reading its articles again) reads
// after the write's commit, on the remote server in the write's exchange: the values written, or
// those kept where the group was not written; and the session answers each statement with its own
// result afterwards, also after a write the server refused with an error.
TEST_P(Tables, ReadsWhileAGuardedWriteIsOnItsWayComeAfterItsCommit)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 3);
    const auto group = [](qint64 id, double price) {
        return GuardedGroup{{"PARTLIST", id, {{"DATA", QByteArray("alt ") + QByteArray::number(id)}},
                             {{"DATA", QByteArray("neu ") + QByteArray::number(id)}}},
                            {"ITEMS", id, {{"PRICE", price}}, {{"PRICE", price + 1}}}};
    };
    const auto prices = [&] {
        QStringList out;
        for (const QVariantList& row : ReadByKeys(c, "ITEMS", "ID", {1, 2, 3}, {"PRICE"}))
            out << row.at(0).toString() + "=" + QString::number(row.at(1).toDouble());
        out.sort();
        return out.join(" ");
    };
    const auto writeReading = [&](const GuardedGroup& g, QStringList& read) {
        return WriteGuardedGroups(c, {g}, [&] {
            read << prices();   // the first read after the write
            read << prices();   // and one more
        });
    };
    const struct {
        const char* what;
        GuardedGroup group;
        bool written;
        QString after;
    } cases[] = {
        {"written", group(1, 10.25), true, "1=11.25 2=20.5 3=30.75"},
        {"stale: kept", group(2, 99), false, "1=11.25 2=20.5 3=30.75"},
        {"written again", group(3, 30.75), true, "1=11.25 2=20.5 3=31.75"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QStringList read;
        EXPECT_EQ(writeReading(k.group, read), std::vector<bool>({k.written}));
        EXPECT_EQ(read, QStringList({k.after, k.after}));
        EXPECT_EQ(prices(), k.after);
    }
    if (!c.IsRemote())
        return;
    // another session holds item 2's row: the write waits for it, then the server refuses it
    const TableDef items = other.TableSchema("ITEMS");
    other.BeginTransaction();
    other.Exec("SELECT 1 FROM " + QuoteIdentifier(items.name) + " WHERE " + other.Backend().IdentityColumn(items) +
               " = 2 FOR UPDATE");
    c.Exec("SET lock_timeout = 200");
    QStringList read;
    EXPECT_THROW(writeReading(group(2, 20.5), read), DbError);
    other.Rollback();
    c.Exec("SET lock_timeout = 5000");
    EXPECT_EQ(read, QStringList({"1=11.25 2=20.5 3=31.75", "1=11.25 2=20.5 3=31.75"}));
    EXPECT_EQ(prices(), "1=11.25 2=20.5 3=31.75");
    read.clear();
    EXPECT_EQ(writeReading(group(2, 20.5), read), std::vector<bool>({true}));
    EXPECT_EQ(read, QStringList({"1=11.25 2=21.5 3=31.75", "1=11.25 2=21.5 3=31.75"}));
}

// A group written alone (a save: one group, single values on the server) comes to what the same
// group comes to among others of its shape: written or not, and the same values stored. Cases:
// short and long lists, a price equal at four decimals, a changed list, an item held elsewhere,
// a list only checked, a note read as none, a missing record.
TEST_P(Tables, GuardedGroupAloneComesToWhatItsBatchComesTo)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 7);
    const QByteArray longData = QByteArray(90000, 'x') + "ende", longer = QByteArray(95000, 'y') + QByteArray("\0\x01\xff", 3);
    struct Case {
        qint64 id;
        QByteArray data, next;   // next null: the list only checked
        double price;            // expected; written + 1 with the other item fields where `item`
        QString note;            // expected
        bool item, written;
    };
    const std::vector<Case> cases{
        {1, "alt 1", "neu 1", 10.25, QString(), true, true},
        {2, longData, longer, 20.5 + 1e-9, QString(), true, true},     // the same price at four decimals
        {3, "anders", "nie", 30.75, QString(), true, false},            // the list changed elsewhere
        {4, "alt 4", "neu 4", 41, QString(), true, false},              // the item held elsewhere
        {5, "alt 5", QByteArray(), 51.25, QString(), true, true},       // the list only checked
        {6, "alt 6", "neu 6", 61.5, QString(), false, true},            // the item only checked
        {7, "alt 7", "neu 7", 71.75, QString("Notiz"), true, false},    // a note where there is none
        {77, "", "neu 77", 0, QString(), true, false},                  // no such record
    };
    const auto groupOf = [](const Case& k) {
        GuardedGroup g{{"PARTLIST", k.id, {{"DATA", k.data}}, {}},
                       {"ITEMS", k.id, {{"NAME", QString("Artikel %1").arg(k.id)}, {"NOTE", k.note}, {"PRICE", k.price}}, {}}};
        if (!k.next.isNull())
            g[0].set = {{"DATA", k.next}};
        if (k.item)
            g[1].set = {{"PRICE", k.price + 1}, {"QTY", k.id + 10}, {"STOCK", true},
                        {"NOTE", QString("Notiz \"ß\" {a,b} NULL \\ %1").arg(k.id)}};
        return g;
    };
    using Stored = std::vector<std::pair<QByteArray, QString>>;
    const auto run = [&](bool alone) {
        for (int i = 1; i <= 7; ++i) {
            Query(c, "UPDATE \"PARTLIST\" SET \"DATA\" = ? WHERE \"ID\" = ?")
                .Bind(i == 2 ? longData : QByteArray("alt ") + QByteArray::number(i)).Bind(i).Exec();
            Query(c, "UPDATE \"ITEMS\" SET \"PRICE\" = ?, \"QTY\" = ?, \"STOCK\" = ?, \"NOTE\" = ? WHERE \"ID\" = ?")
                .Bind(10.25 * i).Bind(i).Bind(false).Bind(QVariant()).Bind(i).Exec();
        }
        SqlTable holder(&other, "ITEMS");
        holder.Open();
        EXPECT_TRUE(holder.Locate("ID", 4));
        holder.Edit();
        std::vector<bool> written;
        if (alone) {
            for (const Case& k : cases)
                written.push_back(WriteGuardedGroups(c, {groupOf(k)}).front());
        } else {
            std::vector<GuardedGroup> groups;
            for (const Case& k : cases)
                groups.push_back(groupOf(k));
            written = WriteGuardedGroups(c, groups);
        }
        holder.Cancel();
        EXPECT_FALSE(holder.IsRecordLockedByOther());   // no lock left behind
        Stored stored;
        SqlTable l(&other, "PARTLIST"), i(&other, "ITEMS");
        l.Open();
        i.Open();
        for (l.First(), i.First(); !l.Eof(); l.Next(), i.Next())
            stored.emplace_back(l.FieldByName("DATA")->AsBytes(),
                                QString::number(i.FieldByName("PRICE")->AsFloat(), 'g', 17) + "|" +
                                    i.FieldByName("QTY")->AsString() + "|" +
                                    (i.FieldByName("STOCK")->AsBoolean() ? "ja" : "nein") + "|" +
                                    i.FieldByName("NOTE")->AsString());
        return std::pair{written, stored};
    };
    const auto [batchWritten, batchStored] = run(false);
    const auto [aloneWritten, aloneStored] = run(true);
    std::vector<bool> expected;
    for (const Case& k : cases)
        expected.push_back(k.written);
    EXPECT_EQ(batchWritten, expected);
    EXPECT_EQ(aloneWritten, expected);
    ASSERT_EQ(aloneStored.size(), 7u);
    EXPECT_TRUE(aloneStored == batchStored);
    EXPECT_TRUE(aloneStored[1].first == longer);
    EXPECT_EQ(aloneStored[0].second, "11.25|11|ja|Notiz \"ß\" {a,b} NULL \\ 1");
    EXPECT_TRUE(aloneStored[4].first == "alt 5");
    EXPECT_EQ(aloneStored[4].second, "52.25|15|ja|Notiz \"ß\" {a,b} NULL \\ 5");
    EXPECT_TRUE(aloneStored[5].first == "neu 6");
    EXPECT_EQ(aloneStored[5].second, "61.5|6|nein|");
}

// Texts with quotes, backslashes, braces, commas, umlauts and the word NULL are compared
// and written as they are; an integer and a truth value next to them too.
TEST_P(Tables, GuardedGroupsCarryTextsAsTheyAre)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable items(&c, "ITEMS");
    items.Open();
    const QStringList texts{"Schraube \"M6\"", "C:\\Teile\\", "{a,b}", "NULL", "Größe ½ – 3€", ""};
    for (const QString& t : texts)
        AddItem(items, t, 1, 0, t + " Notiz");
    std::vector<GuardedGroup> groups;
    for (int i = 0; i < int(texts.size()); ++i)
        groups.push_back({{"ITEMS", i + 1, {{"NAME", texts[i]}, {"NOTE", texts[i] + " Notiz"}, {"QTY", 1}},
                           {{"NAME", texts[(i + 1) % texts.size()]}, {"QTY", 7}, {"STOCK", true}}}});
    groups.push_back({{"ITEMS", 1, {{"NAME", QString("anders")}, {"NOTE", QString()}, {"QTY", 1}},
                       {{"NAME", QString("nie")}, {"QTY", 7}, {"STOCK", true}}}});
    EXPECT_EQ(WriteGuardedGroups(c, groups), std::vector<bool>({true, true, true, true, true, true, false}));
    items.Refresh();
    QStringList stored;
    for (items.First(); !items.Eof(); items.Next())
        stored << items.FieldByName("NAME")->AsString() + "|" + items.FieldByName("QTY")->AsString() + "|" +
                      (items.FieldByName("STOCK")->AsBoolean() ? "ja" : "nein");
    QStringList expected;
    for (int i = 0; i < int(texts.size()); ++i)
        expected << texts[(i + 1) % texts.size()] + "|7|ja";
    EXPECT_EQ(stored, expected);
}

// Reads and writes sent ahead come back in the order sent: a read sent before a write does
// not see it, one sent after does. A statement run in between on the same connection runs
// at once and changes no result. A server error is thrown when its result is taken, keeps
// nothing of its write, and the statements after it are answered.
TEST_P(Tables, PipelineAnswersInTheOrderSent)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 3);
    db->failUpdates(c, "ITEMS", "ID", 3, "Artikel 3 gesperrt");
    const auto group = [](qint64 id, const QByteArray& data, double price) {
        return GuardedGroup{{"PARTLIST", id, {{"DATA", data}}, {{"DATA", "neu " + data.right(1)}}},
                            {"ITEMS", id, {{"PRICE", price}}, {{"PRICE", price + 1}}}};
    };
    const auto prices = [](const std::vector<QVariantList>& rows) {
        QStringList out;
        for (const QVariantList& row : rows)
            out << row.at(0).toString() + "=" + QString::number(row.at(1).toDouble());
        out.sort();
        return out.join(" ");
    };
    Pipeline p(c);
    p.ReadByKeys("ITEMS", "ID", {1, 2}, {"PRICE"});
    p.WriteGuardedGroups({group(1, "alt 1", 10.25), group(2, "alt 2", 99)});
    p.ReadByKeys("ITEMS", "ID", {1, 2}, {"PRICE"});
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM \"PARTLIST\"").Scalar().toLongLong(), 3);
    p.WriteGuardedGroups({group(3, "alt 3", 30.75)});
    p.ReadWithLeftLookup("PARTLIST", {"ID", "DATA"}, "ID", "ITEMS", "ID", {"PRICE"});
    EXPECT_EQ(prices(p.TakeRows()), "1=10.25 2=20.5");
    EXPECT_EQ(p.TakeWritten(), std::vector<bool>({true, false}));
    EXPECT_EQ(prices(p.TakeRows()), "1=11.25 2=20.5");
    try {
        p.TakeWritten();
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("Artikel 3 gesperrt")) << e.message().toStdString();
    }
    QStringList read;
    for (const QVariantList& row : p.TakeRows())
        read << row.at(1).toString() + "|" + QString::number(row.at(2).toDouble());
    read.sort();
    EXPECT_EQ(read, QStringList({"alt 2|20.5", "alt 3|30.75", "neu 1|11.25"}));
    EXPECT_THROW(p.TakeRows(), DbError);   // nothing more is due
    // the connection goes on, on its own and with another pipeline
    EXPECT_EQ(WriteGuardedGroups(c, {group(2, "alt 2", 20.5)}), std::vector<bool>({true}));
    Pipeline again(c);
    again.ReadByKeys("ITEMS", "ID", {2}, {"PRICE"});
    EXPECT_EQ(prices(again.TakeRows()), "2=21.5");
    SqlTable seen(&other, "PARTLIST");
    seen.Open();
    QStringList stored;
    for (seen.First(); !seen.Eof(); seen.Next())
        stored << QString::fromLatin1(seen.FieldByName("DATA")->AsBytes());
    EXPECT_EQ(stored, QStringList({"neu 1", "neu 2", "alt 3"}));
}

// Guarded writes on one pipeline, batch after batch, store what each batch says: a long value
// after a short one and a short one after a long one, a batch that writes one table only between
// batches that write both, and a stale record keeping its group out in the last batch.
TEST_P(Tables, PipelineGuardedBatchesOfChangingSizeAndShape)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 3);
    const QByteArray longData(5000, 'x'), longer = QByteArray(7000, 'y') + "ende";
    const auto both = [](qint64 id, const QByteArray& data, const QByteArray& next, double price) {
        return GuardedGroup{{"PARTLIST", id, {{"DATA", data}}, {{"DATA", next}}},
                            {"ITEMS", id, {{"PRICE", price}}, {{"PRICE", price + 1}}}};
    };
    const auto priceOnly = [](qint64 id, const QByteArray& data, double price) {
        return GuardedGroup{{"PARTLIST", id, {{"DATA", data}}, {}},
                            {"ITEMS", id, {{"PRICE", price}}, {{"PRICE", price + 1}}}};
    };
    Pipeline p(c);
    p.WriteGuardedGroups({both(1, "alt 1", longer, 10.25), both(2, "alt 2", longData, 20.5)});
    p.WriteGuardedGroups({priceOnly(1, longer, 11.25), both(3, "alt 3", "k", 30.75)});
    p.WriteGuardedGroups({priceOnly(2, longData, 21.5)});
    p.WriteGuardedGroups({both(1, longer, "kurz 1", 12.25), both(2, "alt 2", "nie", 22.5)});
    EXPECT_EQ(p.TakeWritten(), std::vector<bool>({true, true}));
    EXPECT_EQ(p.TakeWritten(), std::vector<bool>({true, true}));
    EXPECT_EQ(p.TakeWritten(), std::vector<bool>({true}));
    EXPECT_EQ(p.TakeWritten(), std::vector<bool>({true, false}));
    SqlTable l(&other, "PARTLIST"), i(&other, "ITEMS");
    l.Open();
    i.Open();
    std::vector<std::pair<QByteArray, double>> stored;
    for (l.First(), i.First(); !l.Eof(); l.Next(), i.Next())
        stored.emplace_back(l.FieldByName("DATA")->AsBytes(), i.FieldByName("PRICE")->AsFloat());
    const std::vector<std::pair<QByteArray, double>> expected{{"kurz 1", 13.25}, {longData, 22.5}, {"k", 31.75}};
    EXPECT_EQ(stored, expected);
}

// Guarded groups given by columns send what the same groups given one by one send, and come to
// the same: a group as expected written, one whose list changed elsewhere or whose item another
// workstation holds passed, a list only checked; in the next batch no group writes an item.
TEST_P(Tables, GuardedBatchSendsWhatItsGroupsSend)
{
    DbConnection c, other;
    open(c);
    open(other);
    AddListsAndItems(c, 4);
    struct Row {
        qint64 id;
        QByteArray data, next;   // next null: the list only checked
        double price;            // the item's expected, written + 1 where `item`
        bool item;
    };
    const std::vector<std::vector<Row>> batches{
        {{1, "alt 1", "neu 1", 10.25, true},
         {2, "anders", "nie", 20.5, true},     // changed elsewhere
         {3, "alt 3", QByteArray(), 30.75, true},
         {4, "alt 4", "neu 4", 41, true}},     // held elsewhere
        {{1, "neu 1", "wieder 1", 11.25, false},
         {3, "alt 3", "neu 3", 31.75, false}},
    };
    const auto itemSet = [](const Row& r) {
        return std::vector<GuardedValue>{r.price + 1, true, QString("Notiz %1 \"ß\"").arg(r.id)};
    };
    const auto asGroups = [&](const std::vector<Row>& rows) {
        std::vector<GuardedGroup> groups;
        for (const Row& r : rows) {
            GuardedGroup g{{"PARTLIST", r.id, {{"DATA", r.data}}, {}},
                           {"ITEMS", r.id, {{"NAME", QString("Artikel %1").arg(r.id)}, {"QTY", r.id}, {"PRICE", r.price}}, {}}};
            if (!r.next.isNull())
                g[0].set = {{"DATA", r.next}};
            if (r.item) {
                const std::vector<GuardedValue> set = itemSet(r);
                g[1].set = {{"PRICE", ToVariant(set[0])}, {"STOCK", ToVariant(set[1])}, {"NOTE", ToVariant(set[2])}};
            }
            groups.push_back(g);
        }
        return groups;
    };
    GuardedBatch batch({{"PARTLIST", {"DATA"}, {"DATA"}}, {"ITEMS", {"NAME", "QTY", "PRICE"}, {"PRICE", "STOCK", "NOTE"}}});
    const auto asBatch = [&](const std::vector<Row>& rows) {
        batch.Clear();
        for (const Row& r : rows) {
            if (r.next.isNull())
                batch.Add(r.id, {r.data});
            else
                batch.Add(r.id, {r.data}, {r.next});
            const std::vector<GuardedValue> set = itemSet(r);
            const std::initializer_list<GuardedValue> expect{QString("Artikel %1").arg(r.id), r.id, r.price};
            if (r.item)
                batch.Add(r.id, expect, {set[0], set[1], set[2]});
            else
                batch.Add(r.id, expect);
        }
    };
    struct Outcome {
        QStringList sent, stored;
        std::vector<std::vector<bool>> written;
    };
    const auto run = [&](bool byColumns) {
        for (int i = 1; i <= 4; ++i) {
            Query(c, "UPDATE \"PARTLIST\" SET \"DATA\" = ? WHERE \"ID\" = ?").Bind(QByteArray("alt ") + QByteArray::number(i)).Bind(i).Exec();
            Query(c, "UPDATE \"ITEMS\" SET \"PRICE\" = ?, \"STOCK\" = ?, \"NOTE\" = ? WHERE \"ID\" = ?")
                .Bind(10.25 * i).Bind(false).Bind(QVariant()).Bind(i).Exec();
        }
        Outcome out;
        SqlTable holder(&other, "ITEMS");
        holder.Open();
        EXPECT_TRUE(holder.Locate("ID", 4));
        holder.Edit();
        c.SetStatementObserver([&](const QString& sql, const QVariantList& params) {
            QStringList values;
            for (const QVariant& v : params)
                values << QString::fromLatin1(v.toByteArray().toHex()) + ":" + QString::number(v.typeId());
            out.sent << sql + " <- " + values.join(' ');
        });
        {
            Pipeline p(c);
            for (const std::vector<Row>& rows : batches) {
                if (byColumns) {
                    asBatch(rows);
                    p.WriteGuardedBatch(batch);
                } else {
                    p.WriteGuardedGroups(asGroups(rows));
                }
            }
            for (size_t b = 0; b < batches.size(); ++b)
                out.written.push_back(p.TakeWritten());
        }
        c.SetStatementObserver({});
        holder.Cancel();
        SqlTable l(&other, "PARTLIST"), i(&other, "ITEMS");
        l.Open();
        i.Open();
        for (l.First(), i.First(); !l.Eof(); l.Next(), i.Next())
            out.stored << QString::fromLatin1(l.FieldByName("DATA")->AsBytes()) + "|" +
                              QString::number(i.FieldByName("PRICE")->AsFloat()) + "|" +
                              i.FieldByName("STOCK")->AsString() + "|" + i.FieldByName("NOTE")->AsString();
        return out;
    };
    run(false);   // the tables' numbers and definitions read once, before either is compared
    const Outcome byGroups = run(false), byColumns = run(true);
    EXPECT_EQ(byGroups.written, std::vector<std::vector<bool>>({{true, false, true, false}, {true, true}}));
    EXPECT_EQ(byColumns.written, byGroups.written);
    EXPECT_EQ(byGroups.stored.join(" / "), "wieder 1|11.25|" + QString("Wahr") + "|Notiz 1 \"ß\" / alt 2|20.5|Falsch| / neu 3|31.75|" +
                                                 QString("Wahr") + "|Notiz 3 \"ß\" / alt 4|41|Falsch|");
    EXPECT_EQ(byColumns.stored, byGroups.stored);
    EXPECT_FALSE(byGroups.sent.isEmpty());
    EXPECT_EQ(byColumns.sent.join('\n').toStdString(), byGroups.sent.join('\n').toStdString());
}

// A read sent ahead gives every value as a read run at once gives it: numbers at their limits,
// doubles to the last bit, texts beyond Latin-1, bytes of any value (the text form's escape
// among them), empty and missing ones; row by row and as rows kept.
TEST_P(Tables, PipelineReadsEveryValueAsAReadRunAtOnce)
{
    DbConnection c;
    open(c);
    c.CreateTable(PartListDef());
    c.CreateTable(ItemDef());
    SqlTable lists(&c, "PARTLIST"), items(&c, "ITEMS");
    lists.Open();
    items.Open();
    struct Case {
        int idOrgPart;
        QByteArray data;
        QString bzk;
    };
    const Case cases[] = {
        {1, QByteArray("\\x41\\\\", 5), "Größe ½ – 3€"},
        {2, QByteArray("\0\xff\x80\r\n\"", 6), ""},
        {3, QByteArray(), "\xF0\x9F\x94\xA9 Schraube"},
        {4, QByteArray(300, '\x9c'), "x"},
        {99, "ohne Artikel", "weg"},
    };
    for (const Case& k : cases) {
        lists.Append();
        lists.FieldByName("IdOrgPart")->SetAsInteger(k.idOrgPart);
        lists.FieldByName("DATA")->SetAsBytes(k.data);
        lists.FieldByName("BZK")->SetAsString(k.bzk);
        lists.Post();
    }
    const double prices[] = {0.1 + 0.2, -1e300, 4.9406564584124654e-324, 1234567.8912};
    const int quantities[] = {-2147483647, 0, 1, 2147483647};
    for (int i = 0; i < 4; ++i) {   // the items 1 to 4
        items.Append();
        items.FieldByName("NAME")->SetAsString(cases[i].bzk);
        items.FieldByName("QTY")->SetAsInteger(quantities[i]);
        items.FieldByName("PRICE")->SetAsFloat(prices[i]);
        items.FieldByName("STOCK")->SetAsBoolean(i % 2 == 0);
        if (i != 1)
            items.FieldByName("NOTE")->SetAsString(i == 0 ? QString() : cases[i].bzk);
        items.Post();
    }
    const QStringList listFields{"ID", "IdOrgPart", "DATA", "BZK"}, itemFields{"ID", "NAME", "QTY", "PRICE", "STOCK", "NOTE"};
    const std::vector<QVariantList> atOnce = ReadWithLeftLookup(c, "PARTLIST", listFields, "IdOrgPart", "ITEMS", "ID", itemFields);
    ASSERT_EQ(atOnce.size(), std::size(cases));
    // each value with its type, doubles by their bits
    const auto show = [](const QVariant& v) {
        if (v.isNull())
            return QString("null");
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return "double " + QString::number(bits, 16);
        }
        if (v.typeId() == QMetaType::QByteArray)
            return "bytes " + QString::fromLatin1(v.toByteArray().toHex());
        return QString(v.typeName()) + " " + v.toString();
    };
    const auto shown = [&](const std::vector<QVariantList>& rows) {
        QStringList out;
        for (const QVariantList& row : rows) {
            QStringList values;
            for (const QVariant& v : row)
                values << show(v);
            out << values.join(" | ");
        }
        return out.join("\n").toStdString();
    };
    Pipeline p(c);
    p.ReadWithLeftLookup("PARTLIST", listFields, "IdOrgPart", "ITEMS", "ID", itemFields);
    p.ReadWithLeftLookup("PARTLIST", listFields, "IdOrgPart", "ITEMS", "ID", itemFields);
    EXPECT_EQ(shown(p.TakeRows()), shown(atOnce));
    std::vector<QVariantList> byRow;
    p.TakeRows([&](const Row& row) {
        QVariantList values{row.Int(0), row.Int(1), row.Bytes(2), row.Text(3)};
        if (row.IsNull(4)) {
            values << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant();
        } else {
            values << row.Int(4) << row.Text(5) << row.Int(6) << row.Double(7) << row.Int(8);
            values << (row.IsNull(9) ? QVariant() : QVariant(row.Text(9)));
        }
        byRow.push_back(values);
    });
    std::vector<QVariantList> expected = atOnce;
    for (QVariantList& row : expected)
        if (!row.at(4).isNull())
            row[8] = row.at(8).toLongLong();   // a boolean read as a number
    EXPECT_EQ(shown(byRow), shown(expected));
    // the bytes left in the answer read as those copied, after the rows are taken, while kept
    p.ReadWithLeftLookup("PARTLIST", listFields, "IdOrgPart", "ITEMS", "ID", itemFields);
    std::vector<QByteArray> inAnswer, copied;
    std::vector<std::shared_ptr<const void>> kept;
    p.TakeRows([&](const Row& row) {
        for (const int col : {2, 3}) {
            inAnswer.push_back(row.BytesInAnswer(col));
            copied.push_back(row.Bytes(col));
        }
        kept.push_back(row.Keeper());
    });
    EXPECT_EQ(inAnswer, copied);
    for (const QByteArray& bytes : inAnswer)
        EXPECT_FALSE(bytes.isNull());
    // the remote server's answer keeps them: no copy
    if (c.IsRemote())
        EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const auto& k) { return k != nullptr; }));
}

// A read of a key and one value taken as pairs gives what its rows give by Row::Int and
// Row::Double: doubles to the last bit, a missing value as 0, an integer column as a double,
// every article or those asked for by key, and a read of every article as key values (on the remote
// server one row of two arrays), an empty table giving none.
TEST_P(Tables, PipelineKeyValuesAsTheirRowsReadThem)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable items(&c, "ITEMS");
    items.Open();
    const std::optional<double> prices[] = {0.1 + 0.2, -1e300, 4.9406564584124654e-324, std::nullopt, 1234567.8912,
                                            0.0, -0.0, 1.5e-7, -922337203685477.5807};
    int quantity = -2147483647;
    for (const std::optional<double>& price : prices) {
        items.Append();
        items.FieldByName("NAME")->SetAsString("x");
        items.FieldByName("QTY")->SetAsInteger(quantity);
        quantity /= -7;
        if (price)
            items.FieldByName("PRICE")->SetAsFloat(*price);
        items.Post();
    }
    const auto bits = [](qint64 key, double value) {
        quint64 b = 0;
        std::memcpy(&b, &value, sizeof b);
        return QString::number(key) + ":" + QString::number(b, 16);
    };
    // ReadAllKeyValues: on the remote server the answer is one row of two arrays
    const struct {
        const char* field;
        QVariantList keys;   // none: every record
        bool asKeyValues;
    } reads[] = {{"PRICE", {}, false}, {"PRICE", {5, 2, 4, 77}, false}, {"QTY", {}, false},
                 {"PRICE", {}, true}, {"QTY", {}, true}};
    for (const auto& read : reads) {
        SCOPED_TRACE(std::string(read.field) + (read.keys.isEmpty() ? " of all" : " by keys") +
                     (read.asKeyValues ? " as key values" : ""));
        Pipeline p(c);
        // the rows as a plain read gives them, then the read taken as rows and as pairs
        if (read.keys.isEmpty())
            p.ReadAll("ITEMS", "ID", {read.field});
        else
            p.ReadByKeys("ITEMS", "ID", read.keys, {read.field});
        for (int i = 0; i < 2; ++i) {
            if (read.asKeyValues)
                p.ReadAllKeyValues("ITEMS", "ID", read.field);
            else if (read.keys.isEmpty())
                p.ReadAll("ITEMS", "ID", {read.field});
            else
                p.ReadByKeys("ITEMS", "ID", read.keys, {read.field});
        }
        QStringList plain, byRow, asPairs;
        p.TakeRows([&](const Row& row) { plain << bits(row.Int(0), row.Double(1)); });
        p.TakeRows([&](const Row& row) { byRow << bits(row.Int(0), row.Double(1)); });
        p.TakeKeyValues([&](std::span<const qint64> keys, std::span<const double> values) {
            ASSERT_EQ(keys.size(), values.size());
            for (size_t k = 0; k < keys.size(); ++k)
                asPairs << bits(keys[k], values[k]);
        });
        plain.sort();
        byRow.sort();
        asPairs.sort();
        EXPECT_EQ(asPairs.join(" ").toStdString(), plain.join(" ").toStdString());
        EXPECT_EQ(byRow.join(" ").toStdString(), plain.join(" ").toStdString());
        EXPECT_EQ(asPairs.size(), read.keys.isEmpty() ? qsizetype(std::size(prices)) : 3);
    }
    // an empty table: no pairs
    c.Exec("DELETE FROM " + QuoteIdentifier(c.TableSchema("ITEMS").name));
    Pipeline p(c);
    p.ReadAllKeyValues("ITEMS", "ID", "PRICE");
    p.ReadAllKeyValues("ITEMS", "ID", "PRICE");
    EXPECT_TRUE(p.TakeRows().empty());
    size_t pairs = 0;
    p.TakeKeyValues([&](std::span<const qint64> keys, std::span<const double>) { pairs += keys.size(); });
    EXPECT_EQ(pairs, 0u);
}

// Pairs are handed on in blocks: a read of more rows than a block gives every row once, in the
// order of the answer, whether it fills its last block or not.
TEST_P(Tables, PipelineKeyValuesOverSeveralBlocks)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable items(&c, "ITEMS");
    items.Open();
    const int rows = int(Statement::kIntDoubleBlock) * 2 + 3;
    c.BeginTransaction();
    for (int i = 0; i < rows; ++i) {
        items.Append();
        items.FieldByName("NAME")->SetAsString("x");
        if (i % 97 != 5)
            items.FieldByName("PRICE")->SetAsFloat(i % 2 ? -i / 8.0 : i * 1e10 + 0.25);
        items.Post();
    }
    c.Commit();
    // every record, then a block's worth by keys: a last block full
    QVariantList keys;
    for (const int count : {rows, int(Statement::kIntDoubleBlock)}) {
        SCOPED_TRACE(count);
        Pipeline p(c);
        if (keys.isEmpty()) {
            p.ReadAll("ITEMS", "ID", {"PRICE"});
            p.ReadAllKeyValues("ITEMS", "ID", "PRICE");
        } else {
            p.ReadByKeys("ITEMS", "ID", keys, {"PRICE"});
            p.ReadByKeys("ITEMS", "ID", keys, {"PRICE"});
        }
        std::vector<std::pair<qint64, double>> byRow, asPairs;
        p.TakeRows([&](const Row& row) { byRow.emplace_back(row.Int(0), row.Double(1)); });
        std::vector<size_t> blocks;
        p.TakeKeyValues([&](std::span<const qint64> keys, std::span<const double> values) {
            ASSERT_EQ(keys.size(), values.size());
            blocks.push_back(keys.size());
            for (size_t k = 0; k < keys.size(); ++k)
                asPairs.emplace_back(keys[k], values[k]);
        });
        ASSERT_EQ(byRow.size(), size_t(count));
        std::sort(byRow.begin(), byRow.end());
        std::sort(asPairs.begin(), asPairs.end());
        EXPECT_EQ(asPairs, byRow);
        for (const size_t n : blocks)
            EXPECT_TRUE(n > 0 && n <= Statement::kIntDoubleBlock) << n;
        for (size_t k = 0; k < Statement::kIntDoubleBlock; ++k)
            keys << byRow[k].first;
    }
}

// Inside a schema scope a table's definition is asked of the server once, whatever the
// spelling of its name; a change of the schema on the same connection is seen at once.
TEST_P(Tables, SchemaScopeReadsEachDefinitionOnce)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    int statements = 0;
    c.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
    {
        DbConnection::SchemaScope scope(c);
        EXPECT_EQ(c.TableSchema("ITEMS").fields.size(), 7);
        const int first = statements;
        for (const char* name : {"ITEMS", "items", "Items.adt", "ITEMS"})   // one table in any spelling
            EXPECT_EQ(c.TableSchema(name).indexes.size(), 4) << name;
        EXPECT_EQ(statements, first);
        c.AddIndex("ITEMS", {"PRICE", {"PRICE"}, 0});
        EXPECT_EQ(c.TableSchema("ITEMS").indexes.size(), 5);
    }
    const int after = statements;
    c.TableSchema("ITEMS");
    EXPECT_GT(statements, after);   // outside the scope it is read again
    c.SetStatementObserver({});
}

// A table's definition is found in any spelling of its name, and on the server in one
// exchange (each exchange is a wait on the network); a missing table is named as missing.
TEST_P(Tables, DefinitionReadInOneExchange)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    int statements = 0;
    c.SetStatementObserver([&](const QString&, const QVariantList&) { ++statements; });
    for (const char* name : {"ITEMS", "items", "Items.adt"}) {
        const int before = statements;
        const TableDef def = c.TableSchema(name);
        EXPECT_EQ(def.name, "ITEMS") << name;
        EXPECT_EQ(def.fields.size(), 7) << name;
        if (db->remote())
            EXPECT_EQ(statements - before, 1) << name;
    }
    try {
        c.TableSchema("NOSUCH");
        ADD_FAILURE() << "a missing table was given a definition";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoSuchTable);
    }
    c.SetStatementObserver({});
}

TEST(MemTable, SameContract)
{
    MemTable m({{"ID", FieldType::AutoInc, 0, false}, {"NAME", FieldType::String, 20, false},
                {"QTY", FieldType::Integer, 0, false}, {"NOTE", FieldType::Memo, 0, false}}, "Rechnung");
    m.AddIndex({"NAME", {"NAME"}, ixCaseInsensitive});
    m.Open();
    for (const char* n : {"Birne", "apfel", "Kiwi", "Dattel"}) {
        m.Append();
        m.FieldByName("NAME")->SetAsString(n);
        m.FieldByName("QTY")->SetAsInteger(int(strlen(n)));
        m.Post();
    }
    EXPECT_EQ(Names(m), QStringList({"Birne", "apfel", "Kiwi", "Dattel"}));
    m.First();
    m.Next();
    m.Insert();
    m.FieldByName("NAME")->SetAsString("Feige");
    m.Post();
    EXPECT_EQ(Names(m), QStringList({"Birne", "Feige", "apfel", "Kiwi", "Dattel"}));
    const Bookmark kiwi = (m.Locate("NAME", QString("KIW"), loCaseInsensitive | loPartialKey), m.GetBookmark());
    m.SetIndexName("NAME");
    EXPECT_EQ(Names(m), QStringList({"apfel", "Birne", "Dattel", "Feige", "Kiwi"}));
    EXPECT_TRUE(m.FindKey({QString("DATTEL")}));
    EXPECT_EQ(m.RecNo(), 3);
    EXPECT_TRUE(m.GotoBookmark(kiwi));
    EXPECT_EQ(m.FieldByName("NAME")->AsString(), "Kiwi");
    m.SetFilter(ParseFilterText("QTY>4 AND NAME<>'Feige'"));
    m.SetFiltered(true);
    EXPECT_EQ(Names(m), QStringList({"apfel", "Birne", "Dattel"}));
    m.SetFilter(Predicate::Contains({}, "birn*"));
    EXPECT_EQ(Names(m), QStringList({"Birne"}));
    m.SetFiltered(false);
    m.SetRange({QString("b")}, {QString("f")});
    EXPECT_EQ(Names(m), QStringList({"Birne", "Dattel"}));
    m.CancelRange();
    m.Last();
    m.Delete();
    EXPECT_EQ(m.FieldByName("NAME")->AsString(), "Feige");
    EXPECT_EQ(m.RecordCount(), 4);
}

TEST_P(Tables, CaseInsensitiveBeyondAscii)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    t.Open();
    for (const char* n : {"Äpfel", "Öl-Filter", "Straße", "apfel"})
        AddItem(t, QString::fromUtf8(n), 1);
    struct Case { const char* key; int options; const char* found; };
    const std::vector<Case> cases = {
        {"äpfel", loCaseInsensitive, "Äpfel"},
        {"äpfel", 0, nullptr},
        {"öl-f", loCaseInsensitive | loPartialKey, "Öl-Filter"},
        {"STRAßE", loCaseInsensitive, "Straße"},
        {"APFEL", loCaseInsensitive, "apfel"},
        {"Öl", loPartialKey, "Öl-Filter"},
    };
    for (const Case& k : cases) {
        t.First();
        const bool ok = t.Locate("NAME", QString::fromUtf8(k.key), k.options);
        EXPECT_EQ(ok, k.found != nullptr) << k.key;
        if (ok && k.found)
            EXPECT_EQ(t.FieldByName("NAME")->AsString(), QString::fromUtf8(k.found)) << k.key;
    }
    t.SetFilter(Predicate::Compare("NAME", Predicate::Op::Eq, QString::fromUtf8("ÄPFEL"), true));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({QString::fromUtf8("Äpfel")}));
}

TEST_P(Tables, DetailFollowsItsMaster)
{
    DbConnection c;
    open(c);
    c.CreateTable({"MAIN", {{"ID", FieldType::AutoInc, 0, false}, {"NAME", FieldType::String, 20, false}},
                   {{"ID", {"ID"}, ixUnique}}});
    c.CreateTable({"S_MAIN", {{"ID", FieldType::AutoInc, 0, false}, {"ID_ORDER_M", FieldType::Integer, 0, false},
                              {"INFO", FieldType::String, 20, false}},
                   {{"ID", {"ID"}, ixUnique}, {"ID_ORDER_M", {"ID_ORDER_M"}, 0}}});
    SqlTable master(&c, "MAIN"), detail(&c, "S_MAIN");
    master.Open();
    detail.Open();
    detail.SetIndexName("ID_ORDER_M");
    DataSource src(&master);
    MasterDetailLink link(&detail, {"ID"});
    link.SetDataSource(&src);
    EXPECT_EQ(detail.RecordCount(), 0);   // empty master
    for (int m = 1; m <= 3; ++m) {
        master.Append();
        master.FieldByName("NAME")->SetAsString(QString("Auftrag %1").arg(m));
        master.Post();
        for (int d = 0; d < m; ++d) {
            detail.Append();
            detail.FieldByName("ID_ORDER_M")->SetAsInteger(m);
            detail.FieldByName("INFO")->SetAsString(QString("%1.%2").arg(m).arg(d));
            detail.Post();
        }
    }
    master.First();
    EXPECT_EQ(detail.RecordCount(), 1);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 2);
    EXPECT_EQ(detail.FieldByName("INFO")->AsString(), "2.0");
    master.Last();
    EXPECT_EQ(detail.RecordCount(), 3);
    // deleting a master row with its detail rows
    while (!detail.IsEmpty())
        detail.Delete();
    master.Delete();
    EXPECT_EQ(master.RecordCount(), 2);
    EXPECT_EQ(detail.RecordCount(), 2);   // now on master 2
}

// A posted record that no longer passes the filter stays current at its place until
// the cursor moves, and is not counted; both table kinds behave alike, with and
// without an index.
TEST_P(Tables, PostedRecordLeavingTheFilter)
{
    for (const QString index : {QString(), QString("NAME")}) {
        testsupport::TestDatabase fresh(GetParam());
        ASSERT_TRUE(fresh.error().isEmpty()) << fresh.error().toStdString();
        DbConnection c;
        fresh.open(c);
        c.CreateTable(ItemDef());
        SqlTable sql(&c, "ITEMS");
        MemTable mem(ItemDef().fields, "ITEMS");
        mem.AddIndex({"NAME", {"NAME"}, ixCaseInsensitive});
        for (DataSet* t : std::initializer_list<DataSet*>{&sql, &mem}) {
            SCOPED_TRACE((t == &sql ? "SqlTable " : "MemTable ") + index.toStdString());
            t->Open();
            for (int i : {4, 1, 5, 3, 2}) {
                t->Append();
                t->FieldByName("NAME")->SetAsString(QString("N%1").arg(i));
                t->FieldByName("QTY")->SetAsInteger(i * 10);
                t->Post();
            }
            if (!index.isEmpty())
                t->SetIndexName(index);
            t->SetFilter(ParseFilterText("QTY>15"));
            t->SetFiltered(true);
            const QStringList order = index.isEmpty() ? QStringList{"N4", "N5", "N3", "N2"}
                                                      : QStringList{"N2", "N3", "N4", "N5"};
            EXPECT_EQ(Names(*t), order);
            ASSERT_TRUE(t->Locate("NAME", QString("N3")));
            t->Edit();
            t->FieldByName("QTY")->SetAsInteger(1);
            t->Post();
            EXPECT_EQ(t->FieldByName("NAME")->AsString(), "N3");
            EXPECT_EQ(t->RecordCount(), 3);
            const int at = int(order.indexOf("N3"));
            t->Next();
            EXPECT_EQ(t->FieldByName("NAME")->AsString(), order[at + 1]);
            t->Prior();
            EXPECT_EQ(t->FieldByName("NAME")->AsString(), order[at - 1]);
            QStringList rest = order;
            rest.removeAll("N3");
            EXPECT_EQ(Names(*t), rest);
            // a second one, after walking over the first
            ASSERT_TRUE(t->Locate("NAME", QString("N4")));
            t->Edit();
            t->FieldByName("QTY")->SetAsInteger(2);
            t->Post();
            // before N4 lies nothing (no index) or N2 (N3 has left the view)
            t->Prior();
            EXPECT_EQ(t->FieldByName("NAME")->AsString(), index.isEmpty() ? "N4" : "N2");
            rest.removeAll("N4");
            EXPECT_EQ(t->RecordCount(), 2);
            EXPECT_EQ(Names(*t), rest);
            t->First();
            EXPECT_EQ(t->RecNo(), 1);
        }
    }
}

TEST_P(Tables, BlobsNullEmptyAndFilledReadBackAsStored)
{
    DbConnection c;
    open(c);
    c.CreateTable(PartListDef());
    SqlTable t(&c, "PARTLIST");
    t.Open();
    const QList<QVariant> stored = {QVariant(), QVariant(QByteArray("")), QVariant(QByteArray("\x00\x01zwei", 6))};
    for (const QVariant& v : stored) {
        t.Append();
        t.FieldByName("INFO")->SetAsString("x");
        if (!v.isNull())
            t.FieldByName("DATA")->SetAsBytes(v.toByteArray());
        t.Post();
    }
    SqlTable u(&c, "PARTLIST");
    u.Open();
    int i = 0;
    for (u.First(); !u.Eof(); u.Next(), ++i) {
        EXPECT_EQ(u.FieldByName("DATA")->IsNull(), i < 2) << i;   // empty reads as null
        EXPECT_EQ(u.FieldByName("DATA")->AsBytes(), stored[i].toByteArray()) << i;
    }
    EXPECT_EQ(i, 3);
    // A null blob written later reads back after the post.
    u.First();
    u.Edit();
    {
        auto s = u.CreateBlobStream(u.FieldByName("DATA"), QIODevice::WriteOnly);
        s->write("neu");
    }
    u.Post();
    u.Refresh();
    u.First();
    EXPECT_EQ(u.FieldByName("DATA")->AsBytes(), "neu");
}

// Every field type and index option comes back from the schema as it was defined,
// also after reopening; the table is found in any letter case.
TEST_P(Tables, SchemaRoundTripOverEveryType)
{
    TableDef def;
    def.name = "ArtikelMain";
    const std::vector<std::pair<const char*, FieldType>> types = {
        {"ID", FieldType::AutoInc}, {"ARTN", FieldType::String}, {"KURZ", FieldType::FixedChar},
        {"WIDE", FieldType::WideString}, {"KLEIN", FieldType::Smallint}, {"MENGE", FieldType::Integer},
        {"WORT", FieldType::Word}, {"GROSS", FieldType::Largeint}, {"AKTIV", FieldType::Boolean},
        {"PREIS", FieldType::Float}, {"BETRAG", FieldType::Currency}, {"BCD", FieldType::BCD},
        {"TAG", FieldType::Date}, {"ZEIT", FieldType::Time}, {"STEMPEL", FieldType::DateTime},
        {"BYTES", FieldType::Bytes}, {"VARBYTES", FieldType::VarBytes}, {"BLOB", FieldType::Blob},
        {"MEMO", FieldType::Memo}, {"BILD", FieldType::Graphic}, {"FMEMO", FieldType::FmtMemo},
        {"POLE", FieldType::ParadoxOle}, {"DOLE", FieldType::DBaseOle}, {"TYPED", FieldType::TypedBinary},
    };
    for (const auto& [name, type] : types)
        def.fields << FieldDef{name, type, IsTextType(type) ? 40 : 0, false};
    def.indexes = {
        {"ARTN", {"ARTN"}, ixUnique | ixCaseInsensitive},
        {"MENGE_AB", {"MENGE", "KURZ"}, ixDescending},
        {"WIDE", {"WIDE"}, ixCaseInsensitive | ixDescending},
        {"TEXT", {"ARTN", "MEMO"}, ixFullText},
    };
    auto sorted = [](QList<IndexDef> list) {
        std::sort(list.begin(), list.end(), [](const IndexDef& a, const IndexDef& b) { return a.name < b.name; });
        return list;
    };
    {
        DbConnection c;
        open(c);
        c.CreateTable(def);
    }
    DbConnection c;
    open(c);
    EXPECT_TRUE(c.TableExists("artikelmain.adt"));
    EXPECT_EQ(c.TableNames(), QStringList({"ArtikelMain"}));
    const TableDef back = c.TableSchema("ARTIKELMAIN");
    EXPECT_EQ(back.name, "ArtikelMain");
    ASSERT_EQ(back.fields.size(), def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].name, def.fields[i].name);
        EXPECT_EQ(back.fields[i].type, def.fields[i].type) << def.fields[i].name.toStdString();
        EXPECT_EQ(back.fields[i].size, def.fields[i].size) << def.fields[i].name.toStdString();
    }
    const auto want = sorted(def.indexes), got = sorted(back.indexes);
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].fields, want[i].fields) << want[i].name.toStdString();
        EXPECT_EQ(got[i].options, want[i].options) << want[i].name.toStdString();
    }
    SqlTable t(&c, "artikelmain");
    t.Open();
    EXPECT_EQ(t.TableName(), "ArtikelMain");
    t.SetIndexName("WIDE");
    for (const char* w : {"b", "C", "a"}) {
        t.Append();
        t.FieldByName("WIDE")->SetAsString(w);
        t.FieldByName("ARTN")->SetAsString(QString("A-%1").arg(w));
        t.Post();
    }
    EXPECT_EQ(Names(t, "WIDE"), QStringList({"C", "b", "a"}));   // descending, case-insensitive
    t.Append();
    t.FieldByName("ARTN")->SetAsString("a-B");
    try {
        t.Post();
        ADD_FAILURE() << "no key violation";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::KeyViolation);
    }
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 3);
    c.DropTable("ARTIKELMAIN.ADT");
    EXPECT_FALSE(c.TableExists("ArtikelMain"));
    EXPECT_TRUE(c.TableNames().isEmpty());
}

// CONTAINS gives the same hits on both servers; search texts with quotes and
// operator characters find their words and raise nothing.
TEST_P(Tables, ContainsGivesTheSameHitsOnBothServers)
{
    DbConnection c;
    const auto items = Fasteners(c);
    SqlTable& t = *items;
    AddItem(t, "Mantelleitung NYM-J 3x1,5", 5, 0, "grau");
    AddItem(t, "Schraube M8", 6, 0, "Edelstahl A4");
    AddItem(t, "O'Neil Adapter", 7, 0, "50% & mehr");
    struct Case { const char* text; QStringList hits; };
    const std::vector<Case> cases = {
        {"schraub*", {"Schraubendreher", "Schraube M8"}},
        {"*schraub*", {"Sechskantschraube M6", "Schraubendreher", "Schraube M8"}},
        {"m6* AND edel*", {"Mutter M6"}},
        {"dubel OR verzinkt", {"Sechskantschraube M6", "Dübel"}},
        {"nym", {"Mantelleitung NYM-J 3x1,5"}},
        {"3x1,5", {"Mantelleitung NYM-J 3x1,5"}},
        {"\"Edelstahl A2\"", {"Mutter M6"}},
        {"\"A2 Edelstahl\"", {}},
        {"schraube NOT m6", {"Schraube M8"}},
        {"edelstahl ! a4", {"Mutter M6"}},
        {"o'neil", {"O'Neil Adapter"}},
        {"o'ne*", {"O'Neil Adapter"}},
        {"adapter & mehr | nylon", {"Dübel", "O'Neil Adapter"}},
        {"' adapter :*", {"O'Neil Adapter"}},
        {"'; DROP TABLE ITEMS; --", {}},
        {"*50%*", {"O'Neil Adapter"}},
        {"*'*", {"O'Neil Adapter"}},
    };
    t.SetFiltered(true);
    for (const Case& k : cases) {
        try {
            t.SetFilter(Predicate::Contains({}, QString::fromUtf8(k.text)));
            EXPECT_EQ(Names(t), k.hits) << k.text;
        } catch (const DbError& e) {
            ADD_FAILURE() << k.text << ": " << e.what();
        }
    }
    t.SetFilter(Predicate::Contains({"NOTE"}, "edelstahl"));
    EXPECT_EQ(Names(t), QStringList({"Mutter M6", "Schraube M8"}));
    t.SetFilter(Predicate::Contains({"NAME"}, "edelstahl"));
    EXPECT_TRUE(Names(t).isEmpty());
    // an edit keeps the index current
    t.SetFiltered(false);
    ASSERT_TRUE(t.Locate("NAME", QString("Mutter M6")));
    t.Edit();
    t.FieldByName("NOTE")->SetAsString("Messing");
    t.Post();
    t.SetFilter(Predicate::Contains({}, "edelstahl"));
    t.SetFiltered(true);
    EXPECT_EQ(Names(t), QStringList({"Schraube M8"}));
    EXPECT_TRUE(c.TableExists("ITEMS"));
}

// A statement that fails inside an open transaction leaves the transaction usable.
TEST_P(Tables, FailedStatementKeepsTheTransaction)
{
    DbConnection c;
    open(c);
    c.CreateTable({"CODES", {{"CODE", FieldType::String, 10, false}}, {{"CODE", {"CODE"}, ixUnique}}});
    SqlTable t(&c, "CODES");
    t.Open();
    c.BeginTransaction();
    // The first runs of a statement go unprepared, later ones prepared: a failure in either.
    for (const char* code : {"A", "A", "B", "B", "C"}) {
        t.Append();
        t.FieldByName("CODE")->SetAsString(code);
        try {
            t.Post();
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::KeyViolation);
            t.Cancel();
        }
    }
    EXPECT_THROW(Query(c, "SELECT * FROM \"KEINE\"").Scalar(), DbError);
    c.Commit();
    EXPECT_FALSE(c.InTransaction());
    DbConnection other;
    open(other);
    SqlTable o(&other, "CODES");
    o.Open();
    EXPECT_EQ(Names(o, "CODE"), QStringList({"A", "B", "C"}));
}

TEST_P(Tables, PrefixLocateOnACaseInsensitiveIndexAnswersAsTheScan)
{
    DbConnection c;
    open(c);
    c.CreateTable(ItemDef());
    SqlTable t(&c, "ITEMS");
    t.Open();
    const QStringList names = {"apfel", "Apfelmus", "APFELSAFT", "Birne", "bIRKE", "birnensaft", "Zwetschge",
                               "a_b", "a%b", "ab", "Ab'c", "m4", "M4 verzinkt", "mutter", "Mutter M6", "[x]", "~"};
    int qty = 0;
    for (const QString& n : names)
        AddItem(t, n, ++qty);
    // the expected answer: the first name of the index holding the prefix
    const auto firstWith = [&](const QString& key) {
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("NAME")->AsString().startsWith(key, Qt::CaseInsensitive))
                return t.FieldByName("NAME")->AsString();
        return QString();
    };
    t.SetIndexName("NAME");
    const QStringList keys = {"a", "AP", "apfels", "APFELSAFTX", "b", "BIR", "birnens", "z", "x", "a_", "a%",
                              "AB'", "M4 ", "mutter m", "[", "~", "Zz", "0"};
    for (const QString& key : keys) {
        const QString expected = firstWith(key);
        t.Last();
        const bool found = t.Locate("NAME", key, loCaseInsensitive | loPartialKey);
        EXPECT_EQ(found, !expected.isEmpty()) << key.toStdString();
        if (found)
            EXPECT_EQ(t.FieldByName("NAME")->AsString(), expected) << key.toStdString();
    }
    // inside a range only its rows count; the window goes on from the found row
    t.SetRange({QString("b")}, {QString("n")});
    EXPECT_FALSE(t.Locate("NAME", QString("AP"), loCaseInsensitive | loPartialKey));
    ASSERT_TRUE(t.Locate("NAME", QString("m"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "m4");
    t.Next();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "M4 verzinkt");
    t.Prior();
    t.Prior();
    EXPECT_EQ(t.FieldByName("NAME")->AsString().toLower(), "birnensaft");
}

// Another connection renames the current record, so it moves in the order: the rows around it,
// as a grid reads them, show each record once, the current one where it was read.
TEST_P(Tables, RecordMovedElsewhereIsShownOnce)
{
    DbConnection c, other;
    open(c);
    open(other);
    c.CreateTable(PartListDef());
    SqlTable lists(&c, "PARTLIST", "BZK");
    lists.Open();
    for (int i = 0; i < 12; ++i) {
        lists.Append();
        lists.FieldByName("BZK")->SetAsString(QString("Liste %1").arg(i, 2, 10, QChar('0')));
        lists.Post();
    }
    struct Case {
        const char* current;
        const char* renamed;
    };
    for (const Case& m : {Case{"Liste 02", "Zuletzt"}, Case{"Liste 09", "Anfang"}}) {
        SCOPED_TRACE(m.renamed);
        ASSERT_TRUE(lists.Locate("BZK", QString(m.current)));
        const qint64 id = lists.FieldByName("ID")->AsLargeInt();
        Query(other, "UPDATE \"PARTLIST\" SET \"BZK\" = ? WHERE \"ID\" = ?").Bind(QString(m.renamed)).Bind(id).Exec();
        for (const int before : {0, 3, 11}) {
            SCOPED_TRACE(before);
            QSet<qint64> ids;
            const std::vector<RecordPtr> rows = lists.PeekRecords(-before, 20);
            for (const RecordPtr& r : rows)
                ids.insert(r->id);
            EXPECT_EQ(ids.size(), qsizetype(rows.size()));
            EXPECT_LE(rows.size(), 12u);
        }
        Query(other, "UPDATE \"PARTLIST\" SET \"BZK\" = ? WHERE \"ID\" = ?").Bind(QString(m.current)).Bind(id).Exec();
        lists.Refresh();
    }
}
