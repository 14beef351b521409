// Tests of the journal tables: made in a fresh folder, missing tables, deleting with twins.
#include "foundation/messagebox.h"
#include "partlines/journaltables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Whatever name is passed, the journal works on SNJOURNAL, with S_SNJOURNAL as its twin table.
class TSnJournal : public TRootClass {
    Q_OBJECT
public:
    using TRootClass::TRootClass;
    void SetTableName(const QString&) override { TRootClass::SetTableName("SNJOURNAL"); }
};

// Message boxes are gathered in messages, so a test can demand that none came. The hook holds this
// object, which is why TearDown has to remove it before the object goes.
class JournalTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(folder.path());
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }
    void TearDown() override { SetMessageBoxHook({}); }

    int Count(const QString& table)
    {
        // Uses a table object of its own, so the filter or current row of a journal does not
        // affect the count.
        db::SqlTable t(&conn, table);
        t.Open();
        return t.RecordCount();
    }
    // A main row of the order with `twins` outgoing rows.
    void AddMovement(db::SqlTable& main, int order, int twins)
    {
        main.Append();
        main.FieldByName("ID_ORDER")->SetAsInteger(order);
        main.FieldByName("Seriennummer")->SetAsString(QString("SN-%1").arg(order));
        main.Post();
        // The ID is read after Post and goes into ID_ORDER_M of the twins; this ties them to their
        // main row.
        const int id = main.FieldByName("ID")->AsInteger();
        db::SqlTable twin(&conn, "S_SNJOURNAL");
        twin.Open();
        for (int i = 0; i < twins; ++i) {
            twin.Append();
            twin.FieldByName("ID_ORDER_M")->SetAsInteger(id);
            twin.FieldByName("ID_ORDER")->SetAsInteger(order);
            twin.Post();
        }
    }

    testsupport::TempFolder folder;
    db::DbConnection conn;
    QStringList messages;
};

} // namespace

TEST_F(JournalTables, FreshFolderGetsBothTablesLinked)
{
    TSnJournal journal(&conn);
    journal.Start();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(journal.TableName(), "SNJOURNAL");
    EXPECT_TRUE(conn.TableExists("SNJOURNAL"));
    EXPECT_TRUE(conn.TableExists("S_SNJOURNAL"));
    EXPECT_EQ(conn.TableSchema("SNJOURNAL").fields.size(), 30);
    EXPECT_EQ(conn.TableSchema("S_SNJOURNAL").indexes.size(), 7);
    EXPECT_FALSE(journal.SecondTwin()->Active());
    AddMovement(*journal.MainTable(), 5, 2);
    AddMovement(*journal.MainTable(), 6, 1);
    journal.MainTable()->First();
    // Moving in the main table changes the rows seen in the twin table: 2 for order 5, then 1 for
    // order 6.
    EXPECT_EQ(journal.TwinTable()->RecordCount(), 2);
    journal.MainTable()->Next();
    EXPECT_EQ(journal.TwinTable()->RecordCount(), 1);
}

TEST_F(JournalTables, MissingTablesAreMadeWithoutLosingMainRows)
{
    {   // twin only: both anew and empty
        // Without a main table the twin row points to nothing, so Start makes this table anew
        // instead of keeping the row.
        conn.CreateTable(JournalTwinTableDef("SNJOURNAL"));
        db::SqlTable old(&conn, "S_SNJOURNAL");
        old.Open();
        old.Append();
        old.FieldByName("ID_ORDER_M")->SetAsInteger(1);
        old.Post();
        TSnJournal journal(&conn);
        journal.Start();
        EXPECT_EQ(Count("S_SNJOURNAL"), 0);
        EXPECT_EQ(Count("SNJOURNAL"), 0);
        AddMovement(*journal.MainTable(), 17, 1);
    }
    // The first journal has left its scope by now and no longer uses the table to be dropped. Its
    // main row of order 17 must outlive the next Start.
    conn.DropTable("S_SNJOURNAL");
    TSnJournal journal(&conn);
    journal.Start();
    EXPECT_EQ(Count("SNJOURNAL"), 1);   // main rows kept, twin made
    EXPECT_TRUE(conn.TableExists("S_SNJOURNAL"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(JournalTables, DeleteByKeyRemovesRowsWithTheirTwins)
{
    TSnJournal journal(&conn);
    journal.Start();
    EXPECT_TRUE(journal.DeleteByKey({0, ""}));   // empty table: nothing
    AddMovement(*journal.MainTable(), 17, 2);
    AddMovement(*journal.MainTable(), 17, 1);
    AddMovement(*journal.MainTable(), 18, 3);
    // Text that is no number matches no row, and the call still answers true.
    for (const char* bad : {"17 OR 1=1", "'; DROP TABLE SNJOURNAL; --", "abc"}) {
        EXPECT_TRUE(journal.DeleteByKey({3, bad}));
        EXPECT_EQ(Count("SNJOURNAL"), 3) << bad;
    }
    EXPECT_TRUE(journal.DeleteByKey({3, "17"}));
    // Order 17 loses two main rows with 2 + 1 twins; order 18 keeps its row and three twins.
    EXPECT_EQ(Count("SNJOURNAL"), 1);
    EXPECT_EQ(Count("S_SNJOURNAL"), 3);
    EXPECT_TRUE(journal.MainTable()->Filtered());
    EXPECT_EQ(journal.MainTable()->Filter().ToText(), "ID_ORDER=17");

    // The filter on order 17 outlasts the delete and would hide the row of order 18 from the next
    // call.
    journal.MainTable()->SetFiltered(false);
    journal.MainTable()->First();
    EXPECT_TRUE(journal.DeleteByKey({0, ""}));
    EXPECT_EQ(Count("SNJOURNAL"), 0);
    EXPECT_EQ(Count("S_SNJOURNAL"), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(JournalTables, UnusableFolderShowsTheLeadIn)
{
    db::DbConnection none;
    TSnJournal journal(&none);
    // The connection was never opened; Start reports this in one box and returns without throwing.
    journal.Start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("<B>SNJOURNAL kann nicht geöffnet werden:")) << messages[0].toStdString();
}

#include "test_journaltables.moc"
