// Tests of record locks between connections and processes, killed writers, rollbacks, re-reads.
#include <gtest/gtest.h>

#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace db;

namespace {

TableDef CustomerDef()
{
    return {"KUNDEN",
            {{"ID", FieldType::AutoInc, 0, false}, {"NAME", FieldType::String, 50, false},
             {"ORT", FieldType::String, 50, false}, {"ZAEHLER", FieldType::Integer, 0, false}},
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

// Waits until no other connection holds record `id` (a killed process's session
// ends on the server a moment after the process).
bool FreedSoon(SqlTable& t, int id)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        if (t.Locate("ID", id) && !t.IsRecordLockedByOther())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Another process holding write locks on a byte range of a file (fcntl locks belong to a
// process), until release() or the end of the object.
class ByteRangeLocker {
public:
    ByteRangeLocker(const QString& file, off_t first, off_t count)
    {
        const QByteArray path = QFile::encodeName(file);
        int ready[2], release[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (pipe2(release, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // the child of a threaded process: nothing but system calls
            close(ready[0]);
            close(release[1]);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_start = first;
            range.l_len = count;
            const int fd = open(path.constData(), O_RDWR);
            const char held = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 'L' : 'F';
            [[maybe_unused]] const ssize_t told = write(ready[1], &held, 1);
            char any;
            [[maybe_unused]] const ssize_t end = read(release[0], &any, 1);   // its end: the parent's release or exit
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char held = 0;
        held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == 'L';
        close(ready[0]);
    }
    ~ByteRangeLocker() { release(); }
    ByteRangeLocker(const ByteRangeLocker&) = delete;
    ByteRangeLocker& operator=(const ByteRangeLocker&) = delete;

    bool held() const { return held_; }
    void release()
    {
        if (release_ >= 0)
            close(release_);
        release_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace

// Two connections to the customer table, the table open in each.
struct TwoConnections {
    DbConnection a, b;
    SqlTable ta{&a, "KUNDEN"}, tb{&b, "KUNDEN"};
};

class RecordLocks : public testsupport::BothServers {
protected:
    void openTwo(TwoConnections& two)
    {
        open(two.a);
        Fill(two.a);
        open(two.b);
        two.ta.Open();
        two.tb.Open();
    }
    QProcess* startHelper(const QString& mode, int id, const QString& field, const QString& value)
    {
        auto* p = new QProcess;
        helpers_.emplace_back(p);
        p->start(testsupport::HelperProgram("dbhelper"),
                 {mode, db->folder(), db->serverTypesText(), "KUNDEN.ADT", QString::number(id), field, value});
        return p;
    }
    void TearDown() override
    {
        for (auto& p : helpers_) {
            p->kill();
            p->waitForFinished(5000);
        }
        helpers_.clear();
        BothServers::TearDown();
    }
    std::vector<std::unique_ptr<QProcess>> helpers_;
};
INSTANTIATE_ON_BOTH_SERVERS(RecordLocks);

TEST_P(RecordLocks, TwoConnectionsInOneProcess)
{
    TwoConnections two;
    openTwo(two);
    auto& [a, b, ta, tb] = two;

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

TEST_P(RecordLocks, SecondProcessHoldsARecord)
{
    DbConnection c;
    open(c);
    Fill(c);
    QProcess& p = *startHelper("hold", 1, "NAME", "Meier AG");
    ASSERT_TRUE(WaitForLine(p, "LOCKED"));
    SqlTable t(&c, "KUNDEN");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", 1));
    EXPECT_TRUE(t.IsRecordLockedByOther());
    for (auto action : {&SqlTable::Edit, &SqlTable::Delete}) {
        try {
            (t.*action)();
            ADD_FAILURE() << "no lock error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
        }
    }
    EXPECT_EQ(t.RecordCount(), 3);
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

TEST_P(RecordLocks, KilledDuringPostLeavesTheLastCommittedState)
{
    {
        DbConnection c;
        open(c);
        Fill(c);
    }
    QProcess& p = *startHelper("killpost", 3, "NAME", "Halb geschrieben");
    ASSERT_TRUE(WaitForLine(p, "IN_POST"));
    p.kill();
    p.waitForFinished(10000);

    DbConnection c;
    open(c);
    EXPECT_EQ(NameOf(c, 3), "Schmid");
    // the dead process's lock does not block the record once its connection is gone
    SqlTable t(&c, "KUNDEN");
    t.Open();
    ASSERT_TRUE(FreedSoon(t, 3));
    t.Edit();
    t.FieldByName("NAME")->SetAsString("Schmid & Co");
    t.Post();
    EXPECT_EQ(NameOf(c, 3), "Schmid & Co");
    EXPECT_EQ(t.RecordCount(), 3);
}

// Two workstations counting up one record at the same time lose nothing.
TEST_P(RecordLocks, TwoWorkstationsLoseNoIncrement)
{
    DbConnection c;
    open(c);
    Fill(c);
    QProcess& first = *startHelper("increment", 2, "ZAEHLER", "100");
    QProcess& second = *startHelper("increment", 2, "ZAEHLER", "100");
    ASSERT_TRUE(WaitForLine(first, "DONE", 60000));
    ASSERT_TRUE(WaitForLine(second, "DONE", 60000));
    SqlTable t(&c, "KUNDEN");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", 2));
    EXPECT_EQ(t.FieldByName("ZAEHLER")->AsInteger(), 200);
    EXPECT_EQ(t.RecordCount(), 203);
}

// Two posts in one enclosing transaction that rolls back: nothing stays, every
// table of the connection re-reads, and no lock is left for the other connection.
TEST_P(RecordLocks, RolledBackPostsLeaveNoLockAndTablesReRead)
{
    TwoConnections two;
    openTwo(two);
    auto& [a, b, ta, tb] = two;
    ASSERT_TRUE(ta.Locate("ID", 1));
    const quint64 before = a.ChangeStamp();
    ta.Edit();   // locked before the transaction, released by the post inside it
    ta.FieldByName("NAME")->SetAsString("Meier-Neu");
    EXPECT_THROW(a.RunInTransaction([&] {
        ta.Post();
        ASSERT_TRUE(ta.Locate("ID", 2));
        ta.Edit();
        ta.FieldByName("NAME")->SetAsString("Huber-Neu");
        ta.Post();
        throw DbError(ErrorKind::General, "Abbruch");
    }), DbError);
    EXPECT_NE(a.ChangeStamp(), before);
    ta.First();
    EXPECT_EQ(ta.FieldByName("NAME")->AsString(), "Meier");
    EXPECT_EQ(NameOf(b, 1), "Meier");
    EXPECT_EQ(NameOf(b, 2), "Huber");
    for (int id : {1, 2}) {
        ASSERT_TRUE(tb.Locate("ID", id));
        EXPECT_FALSE(tb.IsRecordLockedByOther()) << id;
        tb.Edit();
        tb.Cancel();
    }
}

// A table answers from the rows it read last only while no connection has committed
// since: a commit of another connection or of another process is seen at once.
TEST_P(RecordLocks, RowsReadBeforeACommitElsewhereAreReadAgain)
{
    TwoConnections two;
    openTwo(two);
    auto& [a, b, ta, tb] = two;
    const quint64 quiet = a.ChangeStamp();
    if (!db->remote())   // the server counts the commits of every other test as well
        EXPECT_EQ(a.ChangeStamp(), quiet);
    EXPECT_EQ(ta.ReadFieldValues("NAME", 3), (QVariantList{"Meier", "Huber", "Schmid"}));

    ASSERT_TRUE(tb.Locate("ID", 2));
    tb.Edit();
    tb.FieldByName("NAME")->SetAsString("Huber-Keller");
    tb.Post();
    EXPECT_NE(a.ChangeStamp(), quiet);
    EXPECT_EQ(ta.ReadFieldValues("NAME", 3), (QVariantList{"Meier", "Huber-Keller", "Schmid"}));
    EXPECT_EQ(ta.RecordCount(), 3);
    tb.Append();
    tb.FieldByName("NAME")->SetAsString("Keller");
    tb.Post();
    EXPECT_EQ(ta.RecordCount(), 4);

    QProcess& p = *startHelper("hold", 1, "NAME", "Meier AG");
    ASSERT_TRUE(WaitForLine(p, "LOCKED"));
    ta.First();   // read while the other process edits
    EXPECT_EQ(ta.ReadFieldValues("NAME", 4), (QVariantList{"Meier", "Huber-Keller", "Schmid", "Keller"}));
    const quint64 beforePost = a.ChangeStamp();
    p.write("weiter\n");
    ASSERT_TRUE(WaitForLine(p, "POSTED"));
    p.waitForFinished(10000);
    EXPECT_NE(a.ChangeStamp(), beforePost);
    EXPECT_EQ(ta.ReadFieldValues("NAME", 4), (QVariantList{"Meier AG", "Huber-Keller", "Schmid", "Keller"}));
}

// A write while another process holds locks of the database's WAL index ("-shm") is refused
// as a locked database the user may try again, whichever lock it is; the record typed stays
// in the table and goes in once the lock is gone. SQLite's unix VFS locks bytes 120..127 of
// the index: the write lock, the checkpoint and recovery locks, then read marks 0..4. A
// reader's shared lock on one mark blocks no writer; exclusive locks on all the marks a new
// reader may take make SQLite give up after its own retries with SQLITE_PROTOCOL (about
// 10 s, without asking the busy handler). Each case waits that long once.
TEST(LocalDatabaseLocks, AnotherProcessOnTheWalIndexLeavesTheWriteToRepeat)
{
    const std::string retry = "Die Datenbank ist im Augenblick gesperrt; ein anderer Benutzer schreibt gerade. "
                              "Bitte wiederholen Sie den Vorgang.";
    struct Case {
        const char* holder;
        off_t first, count;
    };
    const Case cases[] = {
        {"a writer's write lock (SQLITE_BUSY after the 5 s busy wait)", 120, 1},
        {"read marks 1-4 held exclusively (SQLITE_PROTOCOL after about 10 s)", 124, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.holder);
        testsupport::TempFolder dir;
        DbConnection c;
        c.Open(dir.path());
        Fill(c);
        SqlTable t(&c, "KUNDEN");
        t.Open();
        ASSERT_EQ(t.RecordCount(), 3);
        ByteRangeLocker other(c.DatabaseFile() + "-shm", k.first, k.count);
        ASSERT_TRUE(other.held());
        t.Append();
        t.FieldByName("NAME")->SetAsString("Keller");
        t.FieldByName("ORT")->SetAsString("Thun");
        QElapsedTimer waited;
        waited.start();
        try {
            t.Post();
            ADD_FAILURE() << "stored while the lock is held";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
            EXPECT_EQ(e.message().toStdString(), retry);
        }
        // one wait, not one per retry of the layer
        EXPECT_LT(waited.elapsed(), 20000);
        EXPECT_EQ(t.State(), DataSetState::Insert);
        EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Keller");

        other.release();
        t.Post();
        EXPECT_EQ(NameOf(c, 4), "Keller");
        EXPECT_EQ(t.RecordCount(), 4);
    }
}
