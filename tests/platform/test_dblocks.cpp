#include <gtest/gtest.h>

#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace db;

namespace {

TableDef CustomerDef()
{
    return {"KUNDEN",
            {{"ID", FieldType::AutoInc, 0, false}, {"NAME", FieldType::String, 50, false},
             {"ORT", FieldType::String, 50, false}},
            {{"ID", {"ID"}, ixUnique}}};
}

void Fill(DbConnection& c)
{
    c.CreateTable(CustomerDef());
    SqlTable t(&c, "KUNDEN");
    t.Open();
    for (const char* n : {"Meier", "Huber", "Schmid"}) {
        t.Append();
        t.FieldByName("NAME")->SetAsString(n);
        t.FieldByName("ORT")->SetAsString("Bern");
        t.Post();
    }
}

QString NameOf(DbConnection& c, int id)
{
    SqlTable t(&c, "KUNDEN");
    t.Open();
    return t.Locate("ID", id) ? t.FieldByName("NAME")->AsString() : QString("(fehlt)");
}

bool WaitForLine(QProcess& p, const QByteArray& text, int ms = 15000)
{
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (!p.waitForReadyRead(200) && p.state() != QProcess::Running)
            break;
        seen += p.readAllStandardOutput();
        if (seen.contains(text))
            return true;
    }
    seen += p.readAllStandardOutput();
    ADD_FAILURE() << "waited for " << text.constData() << ", got: " << seen.constData()
                  << p.readAllStandardError().constData();
    return false;
}

} // namespace

TEST(RecordLocks, TwoConnectionsInOneProcess)
{
    testsupport::TempFolder dir;
    DbConnection a, b;
    a.Open(dir.path());
    Fill(a);
    b.Open(dir.path());
    SqlTable ta(&a, "KUNDEN"), tb(&b, "KUNDEN");
    ta.Open();
    tb.Open();

    // a posted edit in one is seen by the other
    ASSERT_TRUE(ta.Locate("ID", 2));
    ASSERT_TRUE(tb.Locate("ID", 2));
    ta.Edit();
    ta.FieldByName("NAME")->SetAsString("Huber-Keller");
    ta.Post();
    tb.Refresh();
    EXPECT_EQ(tb.FieldByName("NAME")->AsString(), "Huber-Keller");

    // a record the other holds gives the lock error; nothing is lost on either side
    ta.Edit();
    ta.FieldByName("ORT")->SetAsString("Thun");
    try {
        tb.Edit();
        FAIL() << "no lock error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
        EXPECT_TRUE(e.message().contains("gesperrt"));
    }
    EXPECT_EQ(tb.State(), DataSetState::Browse);
    EXPECT_TRUE(tb.IsRecordLockedByOther());
    EXPECT_THROW(tb.Delete(), DbError);
    ta.Post();
    EXPECT_FALSE(tb.IsRecordLockedByOther());
    tb.Edit();      // the lock is free again and the edit starts from the posted values
    EXPECT_EQ(tb.FieldByName("ORT")->AsString(), "Thun");
    tb.FieldByName("NAME")->SetAsString("Huber");
    tb.Post();
    ta.Refresh();
    EXPECT_EQ(ta.FieldByName("NAME")->AsString(), "Huber");
    EXPECT_EQ(ta.FieldByName("ORT")->AsString(), "Thun");

    // a cancelled edit frees the lock; other records are not affected
    ta.Edit();
    tb.Locate("ID", 3);
    tb.Edit();
    tb.Cancel();
    ta.Cancel();
    tb.Locate("ID", 2);
    tb.Edit();
    tb.Cancel();
    // closing the connection frees its locks
    ta.Edit();
    ta.Close();
    a.Close();
    tb.Edit();
    tb.Cancel();
}

TEST(RecordLocks, SecondProcessHoldsARecord)
{
    testsupport::TempFolder dir;
    DbConnection c;
    c.Open(dir.path());
    Fill(c);
    QProcess p;
    p.start(testsupport::HelperProgram("dbhelper"), {"hold", dir.path(), "KUNDEN.ADT", "1", "NAME", "Meier AG"});
    ASSERT_TRUE(WaitForLine(p, "LOCKED"));
    SqlTable t(&c, "KUNDEN");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", 1));
    EXPECT_THROW(t.Edit(), DbError);
    p.write("weiter\n");
    ASSERT_TRUE(WaitForLine(p, "POSTED"));
    p.waitForFinished(10000);
    t.Refresh();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Meier AG");
    t.Edit();
    t.FieldByName("NAME")->SetAsString("Meier GmbH");
    t.Post();
    EXPECT_EQ(NameOf(c, 1), "Meier GmbH");
}

TEST(RecordLocks, KilledDuringPostLeavesTheLastCommittedState)
{
    testsupport::TempFolder dir;
    {
        DbConnection c;
        c.Open(dir.path());
        Fill(c);
    }
    QProcess p;
    p.start(testsupport::HelperProgram("dbhelper"), {"killpost", dir.path(), "KUNDEN", "3", "NAME", "Halb geschrieben"});
    ASSERT_TRUE(WaitForLine(p, "IN_POST"));
    p.kill();
    p.waitForFinished(10000);

    DbConnection c;
    c.Open(dir.path());
    EXPECT_EQ(NameOf(c, 3), "Schmid");
    // the dead process's lock does not block the record
    SqlTable t(&c, "KUNDEN");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", 3));
    EXPECT_FALSE(t.IsRecordLockedByOther());
    t.Edit();
    t.FieldByName("NAME")->SetAsString("Schmid & Co");
    t.Post();
    EXPECT_EQ(NameOf(c, 3), "Schmid & Co");
    EXPECT_EQ(t.RecordCount(), 3);
}
