// Tests of the dataset contract: record windows, calculated and lookup fields, events, locks.
#include <gtest/gtest.h>

#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/windowcheck.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"

#include <cmath>
#include <functional>

using namespace db;

namespace {

// Field list shared by the tests that need just a number and a text. It carries no index, so a
// test that wants key order passes its own index list to CreateTable.
const QList<FieldDef> kNumbered = {{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 20, false}};

// Works on any open dataset, since it uses nothing but the DataSet interface. Record i gets NR i
// and a name padded to at least two digits, so 2 gives "Satz 02" and 10000 gives "Satz 10000",
// which still fits the 20 characters of NAME. The set must be open and writable, and it is left in
// browse state by the last Post.
void FillNumbered(DataSet& ds, int count)
{
    for (int i = 1; i <= count; ++i) {
        ds.Append();
        ds.FieldByName("NR")->SetAsInteger(i);
        ds.FieldByName("NAME")->SetAsString(QString("Satz %1").arg(i, 2, 10, QChar('0')));
        ds.Post();
    }
}

// ARTN has a unique index besides the primary key on ID. The key violation test relies on it:
// renaming one article to another's ARTN must be refused on Post.
TableDef ArticleDef()
{
    return {"ARTIKEL",
            {{"ID", FieldType::AutoInc, 0, false}, {"ARTN", FieldType::String, 20, false},
             {"VKEU", FieldType::Float, 0, false}, {"GRUP", FieldType::Integer, 0, false}},
            {{"ID", {"ID"}, ixPrimary | ixUnique}, {"ARTN", {"ARTN"}, ixUnique}}};
}

// ID is left unset because it is an AutoInc field, so callers tell records apart by ARTN. The
// table must already be open.
void AddArticle(SqlTable& t, const QString& artn, double vkeu, int grup)
{
    t.Append();
    t.FieldByName("ARTN")->SetAsString(artn);
    t.FieldByName("VKEU")->SetAsFloat(vkeu);
    t.FieldByName("GRUP")->SetAsInteger(grup);
    t.Post();
}

} // namespace

// Tests written with TEST_P on this fixture run once per server and must hold the same on both.
// The plain TEST cases here work on MemTable and need no connection.
class ContractTables : public testsupport::BothServers {};
INSTANTIATE_ON_BOTH_SERVERS(ContractTables);

TEST(DataSetWindows, MemTable)
{
    MemTable t(kNumbered, "ZAHLEN");
    t.Open();
    FillNumbered(t, 20);
    windowcheck::CheckWindows(t);
}

TEST_P(ContractTables, RecordWindows)
{
    DbConnection c;
    open(c);
    // Created without any index, so the window checks here cover a table that has no key. The test
    // after this one uses a primary key on NR.
    c.CreateTable({"ZAHLEN", kNumbered, {}});
    SqlTable t(&c, "ZAHLEN");
    t.Open();
    FillNumbered(t, 20);
    windowcheck::CheckWindows(t);
}

// Another connection deletes a record the link still shows: a move reads the rows again where
// they no longer follow the set, and a click on a row (MoveToShown) makes the record drawn
// there current, also the deleted one as it was read.
TEST_P(ContractTables, WindowsAfterAnotherConnectionsDelete)
{
    DbConnection c, other;
    open(c);
    open(other);
    c.CreateTable({"ZAHLEN", kNumbered, {{"NR", {"NR"}, ixPrimary | ixUnique}}});
    SqlTable t(&c, "ZAHLEN", "NR");
    t.Open();
    FillNumbered(t, 20);
    DataSource source(&t);
    // Declared after the table and the source, so it is destroyed before them and never outlives
    // what it is attached to.
    windowcheck::WindowLink link;
    link.SetBufferCount(5);
    link.SetDataSource(&source);
    // Deletes by direct SQL on the second connection, so t gets no notice and keeps the rows it
    // has read. The table name comes from the schema and is quoted, because the statement goes to
    // the server as written.
    const auto deleteElsewhere = [&](int nr) {
        Query(other, "DELETE FROM " + QuoteIdentifier(other.TableSchema("ZAHLEN").name) + " WHERE " +
                         QuoteIdentifier("NR") + " = " + QString::number(nr)).Exec();
    };
    const auto nr = [&] { return t.FieldByName("NR")->AsInteger(); };
    // Reads NR from the row the link holds as active, while nr() reads it from the dataset's
    // current record. Comparing both shows that the window and the cursor have not drifted apart.
    const auto activeNr = [&] { return t.RecordValue(link.RowRecord(link.ActiveRecord()), t.FieldIndex("NR")).toInt(); };
    using Rows = std::vector<int>;

    // a step down over the row deleted: read again, nothing of the set repeated (the Locate leaves
    // the table reading the set afresh while the link still shows the rows read before)
    ASSERT_TRUE(t.Locate("NR", 3));
    ASSERT_EQ(link.Rows(), windowcheck::Range(1, 5));
    deleteElsewhere(4);
    t.Next();
    EXPECT_EQ(nr(), 5);
    EXPECT_EQ(link.Rows(), (Rows{1, 2, 3, 5, 6}));
    // Rows count from 0: with 1, 2, 3, 5, 6 shown, record 5 is in row 3.
    EXPECT_EQ(link.ActiveRecord(), 3);

    // a click on the row of a record deleted since: that record, as read, where it was drawn
    deleteElsewhere(3);
    // The second argument is the distance from the active row to the row clicked: from row 3 to
    // row 2 it is -1.
    t.MoveToShown(link.RowRecord(2), -1);
    EXPECT_EQ(nr(), 3);
    EXPECT_EQ(link.Rows(), (Rows{1, 2, 3, 5, 6}));
    EXPECT_EQ(link.ActiveRecord(), 2);
    // the next one is the set's
    t.Next();
    EXPECT_EQ(nr(), 5);
    EXPECT_EQ(activeNr(), 5);

    // a click past rows deleted since: the record drawn, not the one as many rows on in the set
    ASSERT_TRUE(t.Locate("NR", 1));
    ASSERT_EQ(link.Rows(), (Rows{1, 2, 5, 6, 7}));
    deleteElsewhere(5);
    deleteElsewhere(6);
    // The set now runs 1, 2, 7, 8, 9, so moving four records on from 1 would end at 9. The row
    // clicked shows 7, and that is the record that must become current.
    t.MoveToShown(link.RowRecord(4), 4);
    EXPECT_EQ(nr(), 7);
    EXPECT_EQ(activeNr(), 7);

    // with the set as shown, the click is a plain move
    t.First();
    ASSERT_EQ(link.Rows(), (Rows{1, 2, 7, 8, 9}));
    // Clears what the link has counted so far, so that the checks below see the notices of this
    // one move alone.
    link.Reset();
    t.MoveToShown(link.RowRecord(3), 3);
    EXPECT_EQ(nr(), 8);
    EXPECT_EQ(link.ActiveRecord(), 3);
    // One scroll by 0 rows and no change notice: the target was already in the window, so only the
    // active row moves and the rows are not read again.
    EXPECT_EQ(link.scrolls, std::vector<int>{0});
    EXPECT_EQ(link.changes, 0);
}

// A refresh shows the current record as another connection left it: its price and picture (set,
// or removed after it was read), its new place where its key changed, the next record where it was
// deleted; the rows after it as stored.
TEST_P(ContractTables, RefreshShowsTheRecordAsStoredElsewhere)
{
    DbConnection c, other;
    open(c);
    open(other);
    c.CreateTable({"TEILE",
                   {{"ID", FieldType::AutoInc, 0, false}, {"ARTN", FieldType::String, 20, false},
                    {"VKEU", FieldType::Float, 0, false}, {"IMG", FieldType::Blob, 0, false}},
                   {{"ID", {"ID"}, ixPrimary | ixUnique}, {"ARTN", {"ARTN"}, ixUnique}}});
    // Both tables are ordered by ARTN, so a changed key also changes the place of a record, which
    // the two "moved" cases depend on.
    SqlTable t(&c, "TEILE", "ARTN"), o(&other, "TEILE", "ARTN");
    t.Open();
    // VKEU equals the number in ARTN, which lets the expected prices below be read off the key.
    // Only A05 starts with a picture.
    for (int i = 1; i <= 10; ++i) {
        t.Append();
        t.FieldByName("ARTN")->SetAsString(QString("A%1").arg(i, 2, 10, QChar('0')));
        t.FieldByName("VKEU")->SetAsFloat(i);
        if (i == 5)
            t.FieldByName("IMG")->SetAsBytes("bild-5");
        t.Post();
    }
    o.Open();
    // Changes one record through the second connection. A failed ASSERT_TRUE leaves only this
    // lambda, which must return void for it; the test then goes on to the comparisons.
    const auto edit = [&](const QString& artn, const std::function<void()>& change) {
        ASSERT_TRUE(o.FindKey({artn}));
        o.Edit();
        change();
        o.Post();
    };
    // One row of the table below: t stands on the record with key at, elsewhere makes the foreign
    // change, and artn, vkeu and img are what Refresh must show. The next pair is what one Next
    // after it must reach.
    struct Case {
        const char* what;
        QString at;
        std::function<void()> elsewhere;
        QString artn;
        double vkeu;
        QByteArray img;
        QString next;
        double nextVkeu;
    };
    // The cases share one table and build on each other, so their order matters. The last one
    // expects A05 without a picture because the second case removed it, and A07x sorts between A07
    // and A08, so A08 follows it.
    const std::vector<Case> cases = {
        {"price and picture set", "A03",
         [&] { edit("A03", [&] { o.FieldByName("VKEU")->SetAsFloat(33.5); o.FieldByName("IMG")->SetAsBytes("neu-3"); }); },
         "A03", 33.5, "neu-3", "A04", 4},
        {"picture removed after it was read", "A05", [&] { edit("A05", [&] { o.FieldByName("IMG")->SetValue(QVariant()); }); },
         "A05", 5, {}, "A06", 6},
        {"the next record's price", "A06", [&] { edit("A07", [&] { o.FieldByName("VKEU")->SetAsFloat(77); }); },
         "A06", 6, {}, "A07", 77},
        {"moved behind others", "A02",
         [&] { edit("A02", [&] { o.FieldByName("ARTN")->SetAsString("A07x"); o.FieldByName("VKEU")->SetAsFloat(22); }); },
         "A07x", 22, {}, "A08", 8},
        {"moved before others", "A09", [&] { edit("A09", [&] { o.FieldByName("ARTN")->SetAsString("A00"); }); },
         "A00", 9, {}, "A01", 1},
        {"deleted", "A04", [&] {
             // Delete acts on the current record, so o has to be placed on A04 first.
             ASSERT_TRUE(o.FindKey({"A04"}));
             o.Delete();
         },
         "A05", 5, {}, "A06", 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(t.FindKey({k.at}));
        // Loading the picture before the foreign change makes the check meaningful: a value kept
        // from this read would show up after Refresh.
        t.FieldByName("IMG")->AsBytes();   // read as it was
        k.elsewhere();
        t.Refresh();
        EXPECT_EQ(t.FieldByName("ARTN")->AsString(), k.artn);
        EXPECT_EQ(t.FieldByName("VKEU")->AsFloat(), k.vkeu);
        EXPECT_EQ(t.FieldByName("IMG")->AsBytes(), k.img);
        // A picture that was removed must come back as null, not merely as empty bytes.
        EXPECT_EQ(t.FieldByName("IMG")->IsNull(), k.img.isEmpty());
        // Steps on from the place the record has after the refresh, so a cursor left at the old
        // key would give a wrong neighbour.
        t.Next();
        EXPECT_EQ(t.FieldByName("ARTN")->AsString(), k.next);
        EXPECT_EQ(t.FieldByName("VKEU")->AsFloat(), k.nextVkeu);
    }
}

TEST(DataSetWindows, TenThousandNextsWithFortyRows)
{
    MemTable t(kNumbered);
    t.Open();
    t.DisableControls();
    FillNumbered(t, 10000);
    t.EnableControls();
    DataSource source(&t);
    windowcheck::WindowLink link;
    link.SetBufferCount(40);
    link.SetDataSource(&source);
    int n = 0;
    // Eof turns true only when Next is called on the last record, so the body runs once for each
    // record, the last included.
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    EXPECT_EQ(n, 10000);
    // At the end the 40 rows are filled up to the last record: 10000 - 40 + 1 = 9961 is the first
    // one shown.
    EXPECT_EQ(link.Rows(), windowcheck::Range(9961, 10000));
}

TEST_P(ContractTables, CalculatedFieldsAndGroupLookup)
{
    DbConnection c;
    open(c);
    c.CreateTable(ArticleDef());
    {
        SqlTable fill(&c, "ARTIKEL");
        fill.Open();
        AddArticle(fill, "A1", 10, 0);
        AddArticle(fill, "A2", 20, 1);
        // Group 7 is deliberately absent from the groups table below, to show what a lookup gives
        // when nothing matches.
        AddArticle(fill, "A3", 30, 7);
    }
    MemTable groups({{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 20, false}});
    groups.Open();
    for (auto [nr, name] : {std::pair{0, "Holz"}, std::pair{1, "Metall"}}) {
        groups.Append();
        groups.FieldByName("NR")->SetAsInteger(nr);
        groups.FieldByName("NAME")->SetAsString(name);
        groups.Post();
    }
    // Puts the group cursor on NR 0 before the scroll handler is attached, so groupScrolls counts
    // only moves caused by lookups and the later check for NR 0 has a known start.
    groups.First();
    int groupScrolls = 0;
    groups.AfterScroll = [&](DataSet&) { ++groupScrolls; };

    SqlTable t(&c, "ARTIKEL");
    // Both fields have to be added while the table is closed. After Open they follow the four
    // stored fields in FieldCount, giving 6, while FieldDefs still lists the 4 stored ones.
    t.AddCalculatedField({"Brutto", FieldType::Float, 0, false});
    t.AddLookupField({"Gruppe", FieldType::String, 20, false}, "GRUP", &groups, "NR", "NAME");
    int calcs = 0;
    // Runs for each record being calculated, with the dataset in CalcFields state. In that state
    // calculated fields may be written, but a write to a stored field such as VKEU throws.
    t.OnCalcFields = [&](DataSet& ds) {
        ++calcs;
        EXPECT_EQ(ds.State(), DataSetState::CalcFields);
        EXPECT_THROW(ds.FieldByName("VKEU")->SetAsFloat(1), DbError);
        ds.FieldByName("Brutto")->SetAsFloat(ds.FieldByName("VKEU")->AsFloat() * 1.19);
    };
    t.Open();
    EXPECT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.FieldDefs().size(), 4);
    EXPECT_TRUE(t.FieldByName("Brutto")->Calculated());
    EXPECT_TRUE(t.FieldByName("Gruppe")->Calculated());
    EXPECT_FALSE(t.FieldByName("VKEU")->Calculated());

    DataSource source(&t);
    windowcheck::WindowLink link;
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    ASSERT_EQ(link.RecordCount(), 3);
    const int brutto = t.FieldIndex("Brutto");
    // Prices 10, 20 and 30 give 11.9, 23.8 and 35.7. The value is read two ways: through the field
    // while the scope makes the row active, and by RecordValue with the row's record. When the
    // scope ends the current record counts again, hence "Holz" of the first article after the
    // loop.
    for (int row = 0; row < 3; ++row) {
        ActiveRecordScope scope(&link, row);
        EXPECT_NEAR(t.Fields(brutto)->AsFloat(), 11.9 * (row + 1), 1e-9);
        EXPECT_NEAR(t.RecordValue(link.RowRecord(row), brutto).toDouble(), 11.9 * (row + 1), 1e-9);
    }
    EXPECT_EQ(t.FieldByName("Gruppe")->AsString(), "Holz");
    t.Next();
    EXPECT_EQ(t.FieldByName("Gruppe")->AsString(), "Metall");
    t.Next();
    EXPECT_TRUE(t.FieldByName("Gruppe")->IsNull());          // group 7 does not exist
    EXPECT_EQ(groupScrolls, 0);                              // looking up leaves the group table alone
    EXPECT_EQ(groups.FieldByName("NR")->AsInteger(), 0);

    // Back from A3 to A2, whose price and group are changed below.
    t.Prior();
    t.Edit();
    try {
        t.FieldByName("Gruppe")->SetAsString("Holz");
        FAIL() << "lookup field written";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Feld 'Gruppe' kann nicht verändert werden");
    }
    // With automatic calculation on, the change reaches Brutto while still editing: 100 * 1.19 =
    // 119. The lookup follows a changed GRUP in the same way, before Post.
    t.FieldByName("VKEU")->SetAsFloat(100);
    EXPECT_NEAR(t.FieldByName("Brutto")->AsFloat(), 119, 1e-9);
    t.FieldByName("GRUP")->SetAsInteger(0);
    EXPECT_EQ(t.FieldByName("Gruppe")->AsString(), "Holz");
    t.Post();
    EXPECT_NEAR(t.FieldByName("Brutto")->AsFloat(), 119, 1e-9);

    // without AutoCalcFields the value follows only when the record is current again
    t.SetAutoCalcFields(false);
    t.Edit();
    t.FieldByName("VKEU")->SetAsFloat(200);
    // Still the value for 100. Post makes the record be calculated again, and 200 * 1.19 gives
    // 238.
    EXPECT_NEAR(t.FieldByName("Brutto")->AsFloat(), 119, 1e-9);
    t.Post();
    EXPECT_NEAR(t.FieldByName("Brutto")->AsFloat(), 238, 1e-9);

    // the calculated and lookup fields are never stored
    EXPECT_EQ(c.TableSchema("ARTIKEL").fields.size(), 4);
    // A second table object without the added fields reads what was really stored by the two
    // posts: price 200 and group 0.
    SqlTable plain(&c, "ARTIKEL");
    plain.Open();
    ASSERT_TRUE(plain.Locate("ARTN", "A2"));
    EXPECT_DOUBLE_EQ(plain.FieldByName("VKEU")->AsFloat(), 200);
    EXPECT_EQ(plain.FieldByName("GRUP")->AsInteger(), 0);
    // a lookup in a table answers through its own search and leaves the cursor
    EXPECT_DOUBLE_EQ(plain.Lookup("ARTN", {"A3"}, "VKEU").toDouble(), 30);
    EXPECT_TRUE(plain.Lookup("ARTN", {"A9"}, "VKEU").isNull());
    EXPECT_EQ(plain.FieldByName("ARTN")->AsString(), "A2");
    // Stepping on from A2 to A3 proves that the lookups left the reading position alone too, not
    // just the current record's values.
    plain.Next();
    EXPECT_EQ(plain.FieldByName("ARTN")->AsString(), "A3");
    EXPECT_GT(calcs, 0);

    // outside the event only the edit buffer takes calculated values
    EXPECT_THROW(t.FieldByName("Brutto")->SetAsFloat(1), DbError);
    t.Close();
    EXPECT_THROW(t.Locate("Brutto", 1), DbError);
}

TEST(CalculatedFields, AddedOnlyWhileClosedAndKeyFieldsMustExist)
{
    MemTable groups(kNumbered);
    MemTable t(kNumbered);
    t.Open();
    EXPECT_THROW(t.AddCalculatedField({"X", FieldType::Float, 0, false}), DbError);
    t.Close();
    // The key field "GRUPPE" does not exist in t, yet adding the lookup is accepted. The names are
    // checked by Open, which throws and leaves the table closed.
    t.AddLookupField({"Gruppe", FieldType::String, 20, false}, "GRUPPE", &groups, "NR", "NAME");
    EXPECT_THROW(t.Open(), DbError);
    EXPECT_FALSE(t.Active());
}

TEST(DataSetContract, LookupOnValidateAndMessages)
{
    MemTable t(kNumbered);
    t.Open();
    FillNumbered(t, 5);
    t.Locate("NR", 4);
    int scrolls = 0;
    t.AfterScroll = [&](DataSet&) { ++scrolls; };
    EXPECT_EQ(t.Lookup("NR", {2}, "NAME").toString(), "Satz 02");
    // Several result fields, separated by semicolons, come back as a list in the order named. An
    // Integer field delivers a 64-bit value, hence qint64 in the expected list.
    EXPECT_EQ(t.Lookup("NAME", {"Satz 05"}, "NR;NAME").toList(), (QVariantList{qint64(5), "Satz 05"}));
    EXPECT_TRUE(t.Lookup("NR", {9}, "NAME").isNull());
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.FieldByName("NR")->AsInteger(), 4);

    // OnValidate sees the new value and refuses by throwing; the old value stays
    t.FieldByName("NR")->OnValidate = [](Field& f) {
        if (f.AsInteger() < 0)
            throw DbError(ErrorKind::InvalidValue, "Die Nummer darf nicht negativ sein.");
    };
    t.Edit();
    EXPECT_THROW(t.FieldByName("NR")->SetAsInteger(-1), DbError);
    EXPECT_EQ(t.FieldByName("NR")->AsInteger(), 4);
    // The refused value did not end the edit, so a valid one can be set without calling Edit
    // again.
    t.FieldByName("NR")->SetAsInteger(40);
    t.Post();
    EXPECT_EQ(t.FieldByName("NR")->AsInteger(), 40);

    t.FieldByName("NAME")->SetReadOnly(true);
    t.FieldByName("NAME")->SetDisplayLabel("Bezeichnung");
    t.Edit();
    try {
        t.FieldByName("NAME")->SetAsString("x");
        FAIL();
    } catch (const DbError& e) {
        // The message names the field by its display label where one is set, not by its field name
        // NAME.
        EXPECT_EQ(e.message(), "Feld 'Bezeichnung' kann nicht verändert werden");
    }
    // Back to browse state, so that the next assignment fails for the missing edit mode. It uses
    // NR because NAME is read-only and would be refused for that reason.
    t.Cancel();
    try {
        t.FieldByName("NR")->SetAsInteger(1);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Datenmenge weder im Editier- noch im Einfügemodus");
    }

    // every field is only for the virtual dataset
    EXPECT_THROW(t.Locate("*", QVariantList{"Satz 01"}), DbError);

    // bookmarks compare by the records' order; empty ones are the smallest
    const Bookmark b40 = t.GetBookmark();
    t.First();
    const Bookmark b1 = t.GetBookmark();
    EXPECT_EQ(t.CompareBookmarks(Bookmark(), Bookmark()), 0);
    EXPECT_GT(t.CompareBookmarks(b1, Bookmark()), 0);
    EXPECT_LT(t.CompareBookmarks(Bookmark(), b1), 0);
    EXPECT_LT(t.CompareBookmarks(b1, b40), 0);
    EXPECT_EQ(t.CompareBookmarks(b40, b40), 0);

    // types the table cannot hold stop the open
    MemTable bad({{"Zeiger", FieldType::Cursor, 0, false}});
    try {
        bad.Open();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Typ für Feld 'Zeiger' ist unbekannt");
    }
}

TEST(DataSetContract, EmptyDataSetRemovesTheCurrentSet)
{
    MemTable t(kNumbered);
    t.Open();
    FillNumbered(t, 6);
    // Of the six records the filter leaves 4, 5 and 6, and these are the ones EmptyDataSet may
    // remove. Records 1 to 3 must be there when the filter is switched off.
    t.SetFilter(Predicate::Compare("NR", Predicate::Op::Gt, 3));
    t.SetFiltered(true);
    // Leaves an edit pending on purpose: emptying has to end it and return to browse state.
    t.Edit();
    t.FieldByName("NAME")->SetAsString("gespeichert");
    DataSource source(&t);
    windowcheck::WindowLink link;
    link.SetDataSource(&source);
    link.Reset();
    t.EmptyDataSet();
    EXPECT_EQ(t.State(), DataSetState::Browse);
    // One notice for the whole operation, not one for each of the three records removed.
    EXPECT_EQ(link.changes, 1);
    EXPECT_TRUE(t.IsEmpty());
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST_P(ContractTables, ErrorEventsAndEmptyingAgainstLocks)
{
    DbConnection a, b;
    open(a);
    a.CreateTable(ArticleDef());
    SqlTable ta(&a, "ARTIKEL");
    ta.Open();
    // i % 2 puts A1, A3 and A5 in group 1 and A2 and A4 in group 0, which the filter at the end of
    // the test builds on.
    for (int i = 1; i <= 5; ++i)
        AddArticle(ta, QString("A%1").arg(i), i, i % 2);
    open(b);
    SqlTable tb(&b, "ARTIKEL");
    tb.Open();
    ASSERT_TRUE(ta.Locate("ARTN", "A2"));
    ASSERT_TRUE(tb.Locate("ARTN", "A2"));
    // Edit takes the lock on A2 at once, not first at Post, so tb meets it as soon as it tries to
    // edit the same record.
    ta.Edit();

    // Retry after the other side let go
    int calls = 0;
    // Called inside tb.Edit() after the lock was refused. It lets ta give up the lock and asks for
    // another attempt; calls staying at 1 shows that the second attempt went through.
    tb.OnEditError = [&](DataSet&, const DbError& e, DataAction& action) {
        ++calls;
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
        ta.Cancel();
        action = DataAction::Retry;
    };
    tb.Edit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tb.State(), DataSetState::Edit);
    // Gives the lock up again, otherwise ta could not take it for the next part.
    tb.Cancel();

    // Abort: silent, browse
    ta.Edit();
    tb.OnEditError = [](DataSet&, const DbError&, DataAction& action) { action = DataAction::Abort; };
    EXPECT_THROW(tb.Edit(), SilentAbort);
    EXPECT_EQ(tb.State(), DataSetState::Browse);
    // Fail (the default answer): the lock error
    tb.OnEditError = [](DataSet&, const DbError&, DataAction&) {};
    try {
        tb.Edit();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
    }
    EXPECT_EQ(tb.State(), DataSetState::Browse);

    // Delete errors go through OnDeleteError
    int deleteCalls = 0;
    tb.OnDeleteError = [&](DataSet&, const DbError&, DataAction& action) { ++deleteCalls; action = DataAction::Abort; };
    EXPECT_THROW(tb.Delete(), SilentAbort);
    EXPECT_EQ(deleteCalls, 1);
    ta.Cancel();

    // a failed post keeps state and buffer
    int postCalls = 0;
    // Leaves action at its default, so Post throws the error on to the caller after the handler
    // has seen it.
    tb.OnPostError = [&](DataSet&, const DbError& e, DataAction&) {
        ++postCalls;
        EXPECT_EQ(e.kind(), ErrorKind::KeyViolation);
    };
    tb.Edit();
    // A3 already exists and ARTN is unique, so the Post below breaks the key. The price is changed
    // too, to show that the whole buffer survives and not just the field at fault.
    tb.FieldByName("ARTN")->SetAsString("A3");
    tb.FieldByName("VKEU")->SetAsFloat(99);
    EXPECT_THROW(tb.Post(), DbError);
    EXPECT_EQ(postCalls, 1);
    EXPECT_EQ(tb.State(), DataSetState::Edit);
    EXPECT_EQ(tb.FieldByName("ARTN")->AsString(), "A3");
    EXPECT_DOUBLE_EQ(tb.FieldByName("VKEU")->AsFloat(), 99);
    // Correcting the key and posting again within the same edit is enough; nothing has to be
    // entered twice.
    tb.FieldByName("ARTN")->SetAsString("A2b");
    tb.Post();
    EXPECT_EQ(tb.FieldByName("ARTN")->AsString(), "A2b");

    // EmptyDataSet on a filtered table: exactly the filtered rows; none while one is locked
    tb.SetFilter(Predicate::Equal("GRUP", 1));
    tb.SetFiltered(true);
    ASSERT_EQ(tb.RecordCount(), 3);
    // Locks one of the three filtered rows from the other connection. Emptying must then remove
    // nothing at all, so the count stays at 3 although A1 and A5 are free.
    ASSERT_TRUE(ta.Locate("ARTN", "A3"));
    ta.Edit();
    try {
        tb.EmptyDataSet();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
    }
    EXPECT_EQ(tb.RecordCount(), 3);
    ta.Cancel();
    tb.EmptyDataSet();
    EXPECT_TRUE(tb.IsEmpty());
    tb.SetFiltered(false);
    // Only group 0 is left: A2, by now renamed to A2b, and A4.
    EXPECT_EQ(tb.RecordCount(), 2);
    QStringList left;
    for (tb.First(); !tb.Eof(); tb.Next())
        left << tb.FieldByName("ARTN")->AsString();
    EXPECT_EQ(left, (QStringList{"A2b", "A4"}));
}
