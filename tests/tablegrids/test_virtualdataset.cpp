// Tests of the virtual dataset: record windows, locate, posting, bookmarks, copied structure.
#include <gtest/gtest.h>

#include "platform/db/memtable.h"
#include "platform/windowcheck.h"
#include "tablegrids/virtualdataset.h"

using namespace db;

namespace {

// Each entry gives name, type, size and the required flag. The types differ on purpose, since
// LocateRules expects a different comparison for several of them.
const QList<FieldDef> kArticle = {
    {"NR", FieldType::Integer, 0, false},  {"NAME", FieldType::String, 40, false},
    {"ORT", FieldType::String, 40, false}, {"PREIS", FieldType::Float, 0, false},
    {"AKTIV", FieldType::Boolean, 0, false}, {"TAG", FieldType::Date, 0, false},
    {"BETRAG", FieldType::BCD, 0, false},
};

// AKTIV and TAG stay unset. PREIS and BETRAG get the same number, so a search that hits the one
// and misses the other shows a difference of type, not of data.
void Add(VirtualDataSet& ds, int nr, const QString& name, const QString& ort = QString(), double preis = 0)
{
    ds.Append();
    ds.FieldByName("NR")->SetAsInteger(nr);
    ds.FieldByName("NAME")->SetAsString(name);
    ds.FieldByName("ORT")->SetAsString(ort);
    ds.FieldByName("PREIS")->SetAsFloat(preis);
    ds.FieldByName("BETRAG")->SetAsFloat(preis);
    ds.Post();
}

// Walks the whole dataset and returns to the bookmarked record, so callers can check the cursor
// afterwards as if nothing had moved. The walk itself does scroll.
QList<int> Numbers(VirtualDataSet& ds)
{
    QList<int> out;
    const Bookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName("NR")->AsInteger();
    ds.GotoBookmark(here);
    return out;
}

// An in-memory table that also shows a field type no dataset can hold.
class CursorTable : public MemTable {
public:
    using MemTable::MemTable;
protected:
    void DoOpen() override
    {
        MemTable::DoOpen();
        // The extra definition goes in front after the base class has opened, which shifts the
        // real fields by one: NAME is at index 1 instead of 0. A copy that went by position would
        // mix up the values.
        QList<FieldDef> defs = FieldDefs();
        defs.prepend({"Zeiger", FieldType::Cursor, 0, false});
        SetFieldDefs(defs);
    }
};

} // namespace

TEST(VirtualDataSet, RecordWindows)
{
    VirtualDataSet ds({{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 20, false}});
    ds.Open();
    for (int i = 1; i <= 20; ++i) {
        ds.Append();
        ds.FieldByName("NR")->SetAsInteger(i);
        // Padded to two digits, so the names run from "Satz 01" to "Satz 20" and sort like the
        // numbers.
        ds.FieldByName("NAME")->SetAsString(QString("Satz %1").arg(i, 2, 10, QChar('0')));
        ds.Post();
    }
    windowcheck::CheckWindows(ds);
}

TEST(VirtualDataSet, LocateRules)
{
    VirtualDataSet ds(kArticle);
    ds.Open();
    Add(ds, 312, "Mutter M4", "Basel", 1.5);
    Add(ds, 123, "Schraube", "Zürich", 2.25);
    Add(ds, 7, "Schraube, M4", "Bern", 3);
    Add(ds, 8, "Meier", "Bern", 4);
    Add(ds, 9, "Meier", "Thun", 5);
    ds.First();
    int scrolls = 0;
    // Set after the records are added, and reset before each search, so only the scrolls of the
    // Locate under test are counted.
    ds.AfterScroll = [&](DataSet&) { ++scrolls; };

    struct Case {
        const char* fields;
        QVariantList values;
        int options;
        int found;      // NR of the match, 0 for none
    };
    // The record order matters: 312 comes first and contains "12", so finding 123 proves that
    // numbers match from their start. "Meier,Basel" fails because the two texts stand in different
    // records, and the last case must pass over Meier in Bern (8) to reach Meier in Thun (9).
    // "kein Preis" finds nothing because no record has the price 0.
    const Case cases[] = {
        {"NAME", {"RAUB"}, loPartialKey | loCaseInsensitive, 123},
        {"NAME", {"raub"}, loPartialKey, 123},                       // partial text ignores case
        {"NAME", {"schraube"}, 0, 0},
        {"NAME", {"schraube"}, loCaseInsensitive, 123},
        {"NR", {"12"}, loPartialKey, 123},                            // a prefix, not 312
        {"NR", {"31"}, loPartialKey, 312},
        {"NR", {"12"}, 0, 0},
        {"BETRAG", {"3"}, 0, 0},                                      // BCD never matches
        {"PREIS", {"2,25"}, 0, 123},
        {"PREIS", {"kein Preis"}, 0, 0},                              // counts as 0
        {"AKTIV", {""}, 0, 312},                                      // empty key is false
        {"AKTIV", {"Meier"}, 0, 0},
        {"TAG", {"kein Datum"}, 0, 0},
        {"*", {"Meier,Bern"}, 0, 8},
        {"*", {"Bern,Meier"}, 0, 8},
        {"*", {"Meier,Basel"}, 0, 0},
        {"NAME", {"Schraube, M4"}, 0, 7},                             // one item on a named field
        {"NAME;ORT", {"Meier", "Thun"}, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.fields, c.values.value(0).toString()).toStdString());
        ds.First();
        // Starting on the last record shows that a search does not depend on the cursor, since the
        // matches before it are still found, and that a miss leaves the cursor where it was.
        ASSERT_TRUE(ds.Locate("NR", 9));
        scrolls = 0;
        const bool found = ds.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.found != 0);
        EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), c.found ? c.found : 9);   // no match keeps the cursor
        // A miss is expected to raise one scroll event and a hit two. That also tells a hit from a
        // miss in the last case, where the match is record 9 itself.
        EXPECT_EQ(scrolls, found ? 2 : 1);
    }

    // the key conversion turns the keys
    ds.OnKeyConversion = [](const QString& text, int) { return text.toUpper() == "SCHRAUBE" ? "Schraube" : text; };
    // Without options the comparison is exact, as the "schraube" case above shows, so this match
    // can only come from the converted key.
    EXPECT_TRUE(ds.Locate("NAME", QVariantList{"SCHRAUBE"}, 0));
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 123);

    VirtualDataSet empty(kArticle);
    empty.Open();
    EXPECT_FALSE(empty.Locate("NAME", QVariantList{"x"}, 0));
}

TEST(VirtualDataSet, PostingDeletingAndRecordNumbers)
{
    VirtualDataSet ds(kArticle);
    ds.Open();
    // An open dataset without records has no record number; with records the numbers start at 1.
    EXPECT_EQ(ds.RecNo(), -1);
    Add(ds, 1, "eins");
    Add(ds, 2, "zwei");
    ds.First();
    // Insert places the new record before the current one, here the first, which gives the order
    // 0, 1, 2.
    ds.Insert();
    ds.FieldByName("NR")->SetAsInteger(0);
    ds.Post();
    EXPECT_EQ(Numbers(ds), (QList<int>{0, 1, 2}));
    EXPECT_EQ(ds.RecNo(), 1);
    // The shared pointer is kept over the next edit. That state turns from 2 to 1 without fetching
    // the record again shows that Post writes into the same object.
    auto first = std::static_pointer_cast<RecordData>(ds.Provider().List().Get(0));
    EXPECT_EQ(first->state, 2);
    EXPECT_EQ(first->spare, 2);
    EXPECT_EQ(std::static_pointer_cast<RecordData>(ds.Provider().List().Get(1))->spare, 1);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("");
    ds.Post();
    EXPECT_EQ(first->state, 1);
    EXPECT_TRUE(ds.FieldByName("NAME")->Value().isNull());      // empty text reads null

    // Record numbers count from 1, so 3 is the third record, whose NR is 2.
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.SetRecNo(9);                                             // ignored
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Delete();                                                // the last: the new last is current
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 1);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.RecordCount(), 2);

    try {
        ds.SetRecordCount(5);
        // FAIL ends the test when the call returns without throwing. The messages are compared
        // word for word, so changing a text in the dataset means changing it here.
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "TCustomPacketProvider can'not SetRecordCount");
    }
    ds.FieldByName("NAME")->SetReadOnly(true);
    ds.Edit();
    try {
        ds.FieldByName("NAME")->SetAsString("x");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Feld 'NAME' kann nicht verändert werden");
    }
    // The refused write leaves the dataset in edit mode. Cancel takes it out, and the next block
    // needs that, because its write must fail for the missing mode and not for a read-only field.
    ds.Cancel();
    try {
        ds.FieldByName("NR")->SetAsInteger(5);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Datenmenge weder im Editier- noch im Einfügemodus");
    }
    ds.SetFilter(Predicate::Equal("NR", 1));
    // Setting a filter is accepted; switching it on throws, and the flag must stay off afterwards.
    EXPECT_THROW(ds.SetFiltered(true), DbError);
    EXPECT_FALSE(ds.Filtered());

    for (FieldType bad : {FieldType::Cursor, FieldType::Unknown, FieldType::Array, FieldType::DataSet}) {
        // The constructor takes the definitions unchecked and Open rejects them. NR is valid and
        // stands first, so the message must name the field at fault, and the dataset must stay
        // closed.
        VirtualDataSet v({{"NR", FieldType::Integer, 0, false}, {"Zeiger", bad, 0, false}});
        try {
            v.Open();
            FAIL();
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), "Typ für Feld 'Zeiger' ist unbekannt");
        }
        EXPECT_FALSE(v.Active());
    }
}

TEST(VirtualDataSet, BookmarksFollowTheirRecords)
{
    VirtualDataSet ds(kArticle);
    ds.Open();
    for (int i = 1; i <= 5; ++i)
        Add(ds, i, "x");
    ASSERT_TRUE(ds.Locate("NR", 3));
    const Bookmark three = ds.GetBookmark();
    ds.First();
    const Bookmark one = ds.GetBookmark();
    for (int i = 0; i < 3; ++i) {
        // Each Insert goes before the record just posted, so the order becomes 102, 101, 100, 1,
        // 2, 3, 4, 5. Record 3 moves from third to sixth place, and its bookmark must still find
        // it.
        ds.Insert();
        ds.FieldByName("NR")->SetAsInteger(100 + i);
        ds.Post();
    }
    ds.Last();
    ASSERT_TRUE(ds.GotoBookmark(three));
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 3);
    // Bookmarks compare by the place of their records, 1 before 3, and an empty bookmark sorts
    // before a valid one.
    EXPECT_LT(ds.CompareBookmarks(one, three), 0);
    EXPECT_GT(ds.CompareBookmarks(three, Bookmark()), 0);

    ds.Delete();
    ds.First();
    // The dataset's own call reports a deleted record with false and leaves the cursor on 102; the
    // provider's checked call below throws for the same bookmark.
    EXPECT_FALSE(ds.GotoBookmark(three));
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 102);
    EXPECT_FALSE(ds.BookmarkValid(three));
    try {
        ds.Provider().GotoBookmarkChecked(three);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Bookmark out of List");
    }
    ds.Provider().GotoBookmarkChecked(one);
    // Position is an index into the list, while a bookmark carries the record's id. Comparing ids
    // proves the right record and not merely a valid index.
    EXPECT_EQ(ds.Provider().List().Get(ds.Provider().Position())->id, one.id);
}

TEST(VirtualDataSet, CopyStructureAndCurrentRecord)
{
    MemTable source({{"ID", FieldType::AutoInc, 0, true}, {"NAME", FieldType::String, 30, true},
                     {"MENGE", FieldType::Integer, 0, false}, {"NOTIZ", FieldType::Memo, 0, false}});
    source.Open();
    source.Append();
    source.FieldByName("NAME")->SetAsString("Brett");
    source.FieldByName("MENGE")->SetAsInteger(4);
    source.FieldByName("NOTIZ")->SetAsString("lang");
    source.Post();

    VirtualDataSet ds;
    ds.Open();
    // The structure cannot be replaced while the dataset is open, hence the Close before the copy.
    EXPECT_THROW(ds.CopyStructure(&source), DbError);
    ds.Close();
    // The closed dataset has no fields yet. This one call takes over the structure, opens the
    // dataset and adds the record, as the checks below show. Sizes are kept, but the required flag
    // is dropped.
    ds.CopyCurrentRecord(&source);
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_FALSE(ds.FieldDefs()[1].required);
    EXPECT_EQ(ds.FieldDefs()[1].size, 30);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);            // read-only, written internally
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Brett");
    EXPECT_EQ(ds.FieldByName("NOTIZ")->AsString(), "lang");
    EXPECT_TRUE(ds.FieldByName("ID")->ReadOnly());
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(5), DbError);
    ds.Cancel();

    // unsupported source fields are dropped; values go by name, not by position
    CursorTable mixed({{"NAME", FieldType::String, 10, false}, {"MENGE", FieldType::Integer, 0, false}});
    mixed.Open();
    mixed.Append();
    mixed.FieldByName("NAME")->SetAsString("Leiste");
    mixed.FieldByName("MENGE")->SetAsInteger(9);
    mixed.Post();
    // Makes sure the table really shows the unsupported field first; otherwise the copy below
    // would prove nothing.
    ASSERT_EQ(mixed.FieldDefs().front().type, FieldType::Cursor);
    VirtualDataSet copy;
    copy.CopyCurrentRecord(&mixed);
    ASSERT_EQ(copy.FieldCount(), 2);
    EXPECT_EQ(copy.FindField("Zeiger"), nullptr);
    EXPECT_EQ(copy.FieldByName("MENGE")->AsInteger(), 9);
    EXPECT_EQ(copy.FieldByName("NAME")->AsString(), "Leiste");

    ds.Empty();
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(VirtualDataSet, IdentityAndList)
{
    // Worked by hand with h = h * 16 + character: 97, then 97 * 16 + 98 = 1650, then 1650 * 16 +
    // 99 = 26499.
    EXPECT_EQ(ElfHash("abc"), 26499u);
    // A text long enough to overflow 28 bits many times over; the top four bits must still be
    // clear.
    EXPECT_EQ(ElfHash(QByteArray(36, 'f')) & 0xF0000000u, 0u);
    EXPECT_NE(RecordIdentity(), RecordIdentity());

    FastList list;
    for (int i = 0; i < 9; ++i)
        list.Add(std::make_shared<RecordData>());
    // The ninth entry no longer fits into 8, so the capacity grows from 8 to 12.
    EXPECT_EQ(list.Capacity(), 12);                 // by 4 up to 8
    for (int i = 0; i < 57; ++i)
        list.Add(std::make_shared<RecordData>());
    EXPECT_EQ(list.Capacity(), 76);                 // by 16 up to 64: 28, 44, 60, 76
    list.Add(std::make_shared<RecordData>());
    for (int i = 0; i < 10; ++i)
        list.Add(std::make_shared<RecordData>());
    // The list now holds 77 entries. The 77th did not fit into 76, which grew by 76 / 4 = 19 to
    // 95.
    EXPECT_EQ(list.Capacity(), 95);                 // past 64 by a quarter
    struct Case { std::function<void()> call; const char* text; };
    // With 77 entries the last valid index is 76, so 77 is the first one out of range. A capacity
    // of 3 would not hold the entries present, and 134217728 is 2 to the power of 27.
    const Case cases[] = {
        {[&] { list.Get(77); }, "Der Index der Liste überschreitet das Maximum (77)"},
        {[&] { list.Get(-1); }, "Der Index der Liste überschreitet das Maximum (-1)"},
        {[&] { list.SetCapacity(3); }, "Die Kapazität der Liste ist erschöpft (3)"},
        {[&] { list.SetCapacity(134217728); }, "Die Kapazität der Liste ist erschöpft (134217728)"},
        {[&] { list.SetCount(134217728); }, "Zu viele Einträge in der Liste (134217728)"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.text));
        }
    }
}
