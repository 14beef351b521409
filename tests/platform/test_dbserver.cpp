// Tests of the remote server: schema by folder text, lost sessions, values, missing rights.
#include <gtest/gtest.h>

#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "support/commitcut.h"
#include "support/serveraway.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"

#include <QUuid>
#include <optional>

using namespace db;

// The remote server's own cases: choosing the schema by the folder text, a server
// that cannot be reached or goes away, values it cannot store.
namespace {

QString Unique(const QString& stem)
{
    return stem + "_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class Schema {
public:
    explicit Schema(const QString& name) : name_(name) { DbConnection::CreateServerSchema(name_); }
    ~Schema()
    {
        try {
            DbConnection::DropServerSchema(name_);
        } catch (...) {
        }
    }
private:
    QString name_;
};

DbError OpenError(const QString& folder)
{
    DbConnection c;
    try {
        c.Open(folder, stRemote);
    } catch (const DbError& e) {
        EXPECT_FALSE(c.IsConnected());
        return e;
    }
    ADD_FAILURE() << "opened " << folder.toStdString();
    return DbError(ErrorKind::General, QString());
}

TableDef NoteDef()
{
    return {"NOTIZEN",
            {{"ID", FieldType::AutoInc, 0, false}, {"NAME", FieldType::String, 40, false},
             {"TEXT", FieldType::Memo, 0, false}},
            {{"NAME", {"NAME"}, ixUnique}, {"FTS", {"NAME", "TEXT"}, ixFullText}}};
}

} // namespace

TEST(ServerChoice, SecondProgramArgument)
{
    EXPECT_EQ(DbConnection::ServerTypesFromArgument("1"), int(stLocal));
    for (const char* other : {"", "2", "0", " 1", "lokal"})
        EXPECT_EQ(DbConnection::ServerTypesFromArgument(other), int(stRemote)) << other;
}

class RemoteServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::HasServerEnvironment())
            GTEST_FAIL() << "No PostgreSQL server in the environment: run the tests through scripts/test.";
    }
};

TEST_F(RemoteServer, FolderTextNamesTheSchema)
{
    const QString name = Unique("firma1");
    Schema schema(name);
    for (const QString& folder : {"C:\\Daten\\" + name.toUpper(), "/srv/daten/" + name + "/", name + "\\\\"}) {
        DbConnection c;
        c.Open(folder, stRemote);
        EXPECT_TRUE(c.IsConnected());
        EXPECT_EQ(c.Path(), folder);
        EXPECT_TRUE(c.DatabaseFile().isEmpty());
        EXPECT_EQ(c.ServerTypes(), int(stRemote));
        EXPECT_TRUE(c.TableNames().isEmpty());
    }
    // a local server type opens the folder itself
    testsupport::TempFolder dir;
    DbConnection local;
    local.Open(dir.path(), stLocal | stRemote);
    EXPECT_FALSE(local.DatabaseFile().isEmpty());
}

TEST_F(RemoteServer, MissingAmbiguousAndBadSchemas)
{
    const QString missing = Unique("gibtesnicht");
    DbError e = OpenError("C:\\Daten\\" + missing);
    EXPECT_EQ(e.kind(), ErrorKind::FolderMissing);
    EXPECT_EQ(e.message(), QString("Das Datenverzeichnis \"C:\\Daten\\%1\" existiert auf dem Datenbankserver nicht "
                                   "(Schema \"%1\").").arg(missing));

    const QString twin = Unique("Zwilling");
    Schema upper(twin), lower(twin.toLower());
    EXPECT_EQ(OpenError("/daten/" + twin).kind(), ErrorKind::InvalidValue);

    const QStringList bad = {"", "C:\\Daten\\..", "/daten/pg_catalog", "information_schema", "/daten/" + QString(64, 'x'),
                             "/daten/mit\x01steuerzeichen", "/"};
    for (const QString& folder : bad) {
        const DbError b = OpenError(folder);
        EXPECT_EQ(b.kind(), ErrorKind::InvalidValue) << folder.toStdString();
        EXPECT_FALSE(b.message().isEmpty());
    }
    EXPECT_EQ(OpenError("/daten/" + QString(64, 'x')).message(),
              QString("Der Name \"%1\" ist für den Datenbankserver zu lang (höchstens 63 Bytes).").arg(QString(64, 'x')));
}

TEST_F(RemoteServer, UnreachableServer)
{
    testsupport::TempFolder empty;
    const QByteArray host = qgetenv("PGHOST");
    qputenv("PGHOST", empty.path().toLocal8Bit());
    const DbError e = OpenError("/daten/firma1");
    qputenv("PGHOST", host);
    EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
    EXPECT_TRUE(e.message().startsWith("Der Datenbankserver ist nicht erreichbar (")) << e.what();
    EXPECT_TRUE(e.message().contains(empty.path()));
    EXPECT_FALSE(e.message().contains(qgetenv("PGPASSWORD")));
}

// Restores an environment variable at the end of a scope.
class EnvScope {
public:
    EnvScope(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST_F(RemoteServer, WrongPasswordAndServerWithoutUtf8)
{
    const QString name = Unique("firma");
    Schema schema(name);
    if (!qEnvironmentVariableIsEmpty("PGPASSWORD")) {   // the test server asks for a password
        EnvScope password("PGPASSWORD", "falsch");
        const DbError e = OpenError("/daten/" + name);
        EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
        EXPECT_EQ(e.message(), "Die Anmeldung am Datenbankserver ist fehlgeschlagen.");
    }
    const QString dbName = Unique("ascii").toLower();
    DbConnection admin;
    admin.Open("/daten/" + name, stRemote);
    Query(admin, "CREATE DATABASE " + dbName + " ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0").Scalar();
    {
        EnvScope database("PGDATABASE", dbName.toUtf8());
        const DbError e = OpenError("/daten/" + name);
        EXPECT_EQ(e.message(), "Die Datenbank auf dem Server verwendet nicht die Zeichenkodierung UTF8.");
    }
    Query(admin, "DROP DATABASE " + dbName).Scalar();
}

// A schema of its own holding the notes table, and two workstations' connections to it.
struct TwoWorkstations {
    testsupport::TestDatabase db{testsupport::DbBackend::PostgreSQL};
    DbConnection a, b;
    TwoWorkstations()
    {
        if (!db.error().isEmpty())
            return;
        db.open(a);
        db.open(b);
        a.CreateTable(NoteDef());
    }
};

TEST_F(RemoteServer, BrokenConnectionLosesOnlyTheLastStep)
{
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &a = w.a, &b = w.b;
    testsupport::TestDatabase& db = w.db;
    SqlTable t(&a, "NOTIZEN");
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("vorher");
    t.Post();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("nachher");
    const QVariant pid = Query(a, "SELECT pg_backend_pid()").Scalar();
    Query(b, "SELECT pg_terminate_backend(?)").Bind(pid).Scalar();
    try {
        t.Post();
        ADD_FAILURE() << "posted on a terminated session";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
        EXPECT_EQ(e.message(), "Die Verbindung zum Datenbankserver ist abgebrochen. Der letzte Vorgang wurde nicht gespeichert.");
    }
    t.Cancel();
    SqlTable other(&b, "NOTIZEN");
    other.Open();
    EXPECT_EQ(other.FieldByName("NAME")->AsString(), "vorher");
    EXPECT_EQ(other.RecordCount(), 1);
    DbConnection again;
    db.open(again);
    EXPECT_TRUE(again.TableExists("notizen"));
}

// The server ends the session (a restart, a stop): the next read opens a new session and is
// done; while the server is away every step fails with a message and nothing ends the
// program; once it is back the same connection reads and writes again. A transaction the
// server dropped stays lost: none of its later statements runs outside it.
TEST_F(RemoteServer, SessionEndedByTheServerIsOpenedAgain)
{
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &a = w.a, &b = w.b;
    SqlTable t(&a, "NOTIZEN", "NAME");
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("eins");
    t.Post();
    // the same statement runs prepared on the server from its second use on
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Query(a, "SELECT count(*) FROM \"NOTIZEN\" WHERE \"NAME\" = ?").Bind("eins").Scalar().toInt(), 1);

    // a restart while idle: the next read is done on a new session
    const qint64 first = testsupport::SessionPid(a);
    testsupport::EndSession(b, first);
    EXPECT_EQ(Query(a, "SELECT count(*) FROM \"NOTIZEN\" WHERE \"NAME\" = ?").Bind("eins").Scalar().toInt(), 1);
    EXPECT_NE(testsupport::SessionPid(a), first);
    t.Refresh();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "eins");

    // the server away: reads and writes fail with a message, again and again
    {
        testsupport::ServerAway away(b, {&a});
        for (int i = 0; i < 2; ++i) {
            try {
                t.Refresh();
                ADD_FAILURE() << "read without a server";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
                EXPECT_FALSE(e.message().contains("nicht gespeichert")) << e.what();
            }
            try {
                t.Edit();
                t.FieldByName("NAME")->SetAsString("zwei");
                t.Post();
                ADD_FAILURE() << "posted without a server";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
                EXPECT_TRUE(e.message().startsWith("Der Datenbankserver ist nicht erreichbar (")) << e.what();
            }
            if (t.State() != DataSetState::Browse)
                t.Cancel();
        }
        EXPECT_TRUE(a.IsConnected());
        away.Back();
        // back: the same connection writes
        t.Edit();
        t.FieldByName("NAME")->SetAsString("zwei");
        t.Post();
    }
    EXPECT_EQ(Query(b, "SELECT \"NAME\" FROM \"NOTIZEN\"").Scalar().toString(), "zwei");

    // a transaction the server dropped: its later statements fail too, nothing of it is stored
    a.BeginTransaction();
    Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('drei')").Exec();
    testsupport::EndSession(b, testsupport::SessionPid(a));
    for (const char* name : {"vier", "fünf"}) {
        try {
            Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES (?)").Bind(QString::fromUtf8(name)).Exec();
            ADD_FAILURE() << "wrote outside the lost transaction";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
            EXPECT_TRUE(e.message().contains("nicht gespeichert")) << e.what();
        }
    }
    EXPECT_THROW(a.Commit(), DbError);
    a.Rollback();
    EXPECT_FALSE(a.InTransaction());
    a.RunInTransaction([&] { Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('sechs')").Exec(); });
    Query names(b, "SELECT string_agg(\"NAME\", ',' ORDER BY \"NAME\") FROM \"NOTIZEN\"");
    EXPECT_EQ(names.Scalar().toString(), "sechs,zwei");
}

// The server ends the session while it is idle (a stop, a restart). A write outside a transaction
// finds that before it is sent and runs on a new session; with the server away it fails, and a
// COMMIT of a transaction the server dropped is not sent either. Only a commit sent to a live
// session counts as one whose outcome the server may hold.
TEST_F(RemoteServer, ACommitCountsOnlyWhenItWasSent)
{
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &a = w.a, &b = w.b;
    const auto names = [&b] {
        return Query(b, "SELECT string_agg(\"NAME\", ',' ORDER BY \"NAME\") FROM \"NOTIZEN\"").Scalar().toString();
    };
    const quint64 first = a.CommitsSent();
    Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('eins')").Exec();
    EXPECT_EQ(a.CommitsSent(), first + 1);

    const qint64 pid = testsupport::SessionPid(a);
    testsupport::EndSession(b, pid);
    Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('zwei')").Exec();
    EXPECT_EQ(a.CommitsSent(), first + 2);
    EXPECT_NE(testsupport::SessionPid(a), pid);
    EXPECT_EQ(names(), "eins,zwei");

    {
        testsupport::ServerAway away(b, {&a});
        try {
            Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('drei')").Exec();
            ADD_FAILURE() << "wrote without a server";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
        }
        EXPECT_EQ(a.CommitsSent(), first + 2);
    }

    a.BeginTransaction();
    Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES ('vier')").Exec();
    testsupport::EndSession(b, testsupport::SessionPid(a));
    EXPECT_THROW(a.Commit(), DbError);
    a.Rollback();
    EXPECT_EQ(a.CommitsSent(), first + 2);
    EXPECT_EQ(names(), "eins,zwei");
}

// The server ends the session, and its end reaches the workstation only after the next write went
// out whole (the relay holds it back). A write outside a transaction ran nowhere: its commit does
// not count, and it runs again on a new session (with the server away it fails, not stored). A
// COMMIT of a transaction whose statements the server answered may have been stored: it counts.
TEST_F(RemoteServer, AWriteMetByTheSessionsEndCountsByTheFirstAnswer)
{
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &a = w.a, &b = w.b;
    const auto names = [&b] {
        return Query(b, "SELECT string_agg(\"NAME\", ',' ORDER BY \"NAME\") FROM \"NOTIZEN\"").Scalar().toString();
    };
    enum class How { Away, Back, Transaction };
    struct Case {
        const char* name;
        How how;
    };
    for (const Case& c : {Case{"eins", How::Away}, Case{"zwei", How::Back}, Case{"drei", How::Transaction}}) {
        SCOPED_TRACE(c.name);
        const QString before = names();
        const quint64 commits = a.CommitsSent();
        if (c.how == How::Transaction) {
            a.BeginTransaction();
            Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES (?)").Bind(QString(c.name)).Exec();
        }
        const qint64 pid = testsupport::SessionPid(a);
        relay.HoldAnswers(pid);
        testsupport::EndSession(b, pid);
        std::optional<testsupport::ServerAway> away;
        if (c.how == How::Away)
            away.emplace(b, std::vector<DbConnection*>{});
        try {
            if (c.how == How::Transaction)
                a.Commit();
            else
                Query(a, "INSERT INTO \"NOTIZEN\" (\"NAME\") VALUES (?)").Bind(QString(c.name)).Exec();
            EXPECT_TRUE(c.how == How::Back) << "written without a server";
        } catch (const DbError& e) {
            EXPECT_TRUE(c.how != How::Back) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
            EXPECT_EQ(e.CommitNotKnown(), c.how == How::Transaction) << e.what();
        }
        EXPECT_TRUE(relay.HeldUntilSent());
        EXPECT_EQ(relay.HeldUntilAWrite(), c.how != How::Transaction);
        EXPECT_EQ(a.CommitsSent(), commits + (c.how == How::Away ? 0 : 1));
        away.reset();
        if (c.how == How::Transaction)
            a.Rollback();
        EXPECT_EQ(names(), c.how == How::Back ? (before.isEmpty() ? QString() : before + ",") + c.name : before);
    }
}

// A new record's post whose session breaks as the server answers its COMMIT: the server holds
// it, and the error says that whether it was stored is not known, with the ID the insert got.
// A session that breaks before the COMMIT goes out stored nothing, and the error says so.
TEST_F(RemoteServer, APostWhoseCommitAnswerIsLostIsNotKnown)
{
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &a = w.a, &b = w.b;
    const auto stored = [&b] {
        return Query(b, "SELECT string_agg(CAST(\"ID\" AS text) || '=' || \"NAME\", ',' ORDER BY \"ID\") FROM \"NOTIZEN\"")
            .Scalar()
            .toString();
    };
    struct Case {
        const char* how;
        bool committed;   // the server committed before the session broke
    };
    for (const Case& c : {Case{"the COMMIT's answer lost", true}, Case{"the session ended before the COMMIT", false}}) {
        SCOPED_TRACE(c.how);
        Query(b, "DELETE FROM \"NOTIZEN\"").Exec();
        SqlTable t(&a, "NOTIZEN");
        t.Open();
        const qint64 pid = testsupport::SessionPid(a);
        if (c.committed)
            relay.Arm(pid, true);
        else
            DbConnection::SetPostHook([&] {
                // ended, and the end passed on by the relay before the COMMIT goes out
                testsupport::EndSession(b, pid);
                EXPECT_TRUE(relay.AwaitEnded(pid));
            });
        t.Append();
        t.FieldByName("NAME")->SetAsString(c.how);
        try {
            t.Post();
            ADD_FAILURE() << "posted without an answer";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::ServerUnreachable);
            EXPECT_EQ(e.CommitNotKnown(), c.committed) << e.what();
            if (c.committed) {
                EXPECT_EQ(e.message().toStdString(), DbConnection::CommitNotKnownText().toStdString());
                EXPECT_EQ(stored().toStdString(), (QString::number(e.InsertedId()) + "=" + c.how).toStdString());
            } else {
                EXPECT_TRUE(e.message().contains("nicht gespeichert")) << e.what();
                EXPECT_EQ(e.InsertedId(), -1);
                EXPECT_EQ(stored().toStdString(), "");
            }
        }
        DbConnection::SetPostHook({});
        if (c.committed)
            EXPECT_TRUE(relay.Cut());
        relay.Back();
        t.Cancel();
        EXPECT_FALSE(a.InTransaction());
        // the connection works again
        t.Append();
        t.FieldByName("NAME")->SetAsString("danach");
        t.Post();
        EXPECT_TRUE(stored().endsWith("=danach")) << stored().toStdString();
    }
}

TEST_F(RemoteServer, ValuesTheServerCannotStore)
{
    testsupport::TestDatabase db(testsupport::DbBackend::PostgreSQL);
    ASSERT_TRUE(db.error().isEmpty());
    DbConnection c;
    db.open(c);
    c.CreateTable(NoteDef());
    SqlTable t(&c, "NOTIZEN");
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("Null");
    t.FieldByName("TEXT")->SetAsString(QString("vor") + QChar(0) + "nach");
    try {
        t.Post();
        ADD_FAILURE() << "stored a null character";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
        EXPECT_EQ(e.message(), "Der Text im Feld \"TEXT\" enthält ein Nullzeichen und kann auf dem "
                               "Datenbankserver nicht gespeichert werden.");
    }
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 0);

    TableDef longName = NoteDef();
    longName.name = QString(64, 'T');
    try {
        c.CreateTable(longName);
        ADD_FAILURE() << "created a table with a 64-byte name";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
        EXPECT_TRUE(e.message().contains("höchstens 63 Bytes"));
    }
    EXPECT_FALSE(c.TableExists(longName.name));
    EXPECT_EQ(c.TableNames(), QStringList({"NOTIZEN"}));

    // a memo of several megabytes is stored whole; the index takes its first 100,000 characters
    const QString big = "Anfang " + QString("wort ").repeated(600000) + "Schluss";
    t.Append();
    t.FieldByName("NAME")->SetAsString("Groß");
    t.FieldByName("TEXT")->SetAsString(big);
    t.Post();
    t.Refresh();
    EXPECT_EQ(t.FieldByName("TEXT")->AsString(), big);
    t.SetFilter(Predicate::Contains({}, "anfang"));
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 1);
    t.SetFilter(Predicate::Contains({}, "schluss"));
    EXPECT_EQ(t.RecordCount(), 0);
}

// A long value is stored compressed with lz4 where the server offers it (several times faster than
// pglz for a part list of 1,000 lines), on the first session and on one opened again, and read
// back as written; a value stored by pglz before reads as it was.
TEST_F(RemoteServer, LongValuesAreCompressedWithLz4)
{
    testsupport::TestDatabase db(testsupport::DbBackend::PostgreSQL);
    ASSERT_TRUE(db.error().isEmpty());
    DbConnection c, other;
    db.open(c);
    db.open(other);
    c.CreateTable(NoteDef());
    const bool offered = Query(c, "SELECT count(*) FROM pg_settings WHERE name = 'default_toast_compression' "
                                  "AND 'lz4' = ANY(enumvals)").Scalar().toInt() == 1;
    const QString method = offered ? QStringLiteral("lz4") : QStringLiteral("pglz");
    const auto compression = [&c](const QString& name) {
        return Query(c, "SELECT pg_column_compression(\"TEXT\") FROM \"NOTIZEN\" WHERE \"NAME\" = ?")
            .Bind(name)
            .Scalar()
            .toString();
    };
    const auto line = [](int i) { return QStringLiteral("\"*\";\"%1\";\"Stk\";\"Schraube M%2 vz\";\r\n").arg(i).arg(i % 20); };
    QString list;
    for (int i = 0; i < 1000; ++i)
        list += line(i);
    // a value written by a session told to use pglz stays readable
    Query(other, "SET default_toast_compression = pglz").Exec();
    Query(other, "INSERT INTO \"NOTIZEN\" (\"NAME\", \"TEXT\") VALUES (?, ?)").Bind("alt").Bind(list).Exec();
    SqlTable t(&c, "NOTIZEN", "NAME");
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("neu");
    t.FieldByName("TEXT")->SetAsString(list);
    t.Post();
    EXPECT_EQ(compression("alt"), "pglz");
    EXPECT_EQ(compression("neu"), method);

    // a new session after the server ended the old one keeps the setting
    const qint64 first = testsupport::SessionPid(c);
    testsupport::EndSession(other, first);
    ASSERT_TRUE(t.FindKey({"neu"}));
    EXPECT_NE(testsupport::SessionPid(c), first);
    t.Edit();
    t.FieldByName("TEXT")->SetAsString(list + line(1000));
    t.Post();
    EXPECT_EQ(compression("neu"), method);
    t.Refresh();
    ASSERT_TRUE(t.FindKey({"neu"}));
    EXPECT_EQ(t.FieldByName("TEXT")->AsString(), list + line(1000));
    ASSERT_TRUE(t.FindKey({"alt"}));
    EXPECT_EQ(t.FieldByName("TEXT")->AsString(), list);
}

// A save's guarded write (one group) runs on the server's generic plan from the session's first
// save on, never planned anew with its values folded in; the setting ends with each write, so
// the session's other statements are planned with their values as before. The guard, a stale
// record and a value the server refuses answer as they do on any plan.
TEST_F(RemoteServer, SavesWriteOnTheGenericPlanFromTheFirst)
{
    TwoWorkstations w;
    ASSERT_TRUE(w.db.error().isEmpty());
    DbConnection &c = w.a, &other = w.b;
    Query(c, "INSERT INTO \"NOTIZEN\" (\"NAME\", \"TEXT\") VALUES ('eins', 'kurz')").Exec();
    const qint64 id = Query(c, "SELECT \"ID\" FROM \"NOTIZEN\"").Scalar().toLongLong();
    const QString longText = QString(90000, QLatin1Char('x')) + QStringLiteral("äöü €");
    const auto save = [&](const QString& expected, const QString& name, const QString& text) -> bool {
        return WriteGuardedGroups(c, {{{"NOTIZEN", id, {{"NAME", expected}}, {{"NAME", name}, {"TEXT", text}}}}}).front();
    };
    const auto stored = [&other] {
        return Query(other, "SELECT \"NAME\" || '|' || length(\"TEXT\") FROM \"NOTIZEN\"").Scalar().toString();
    };
    const auto setting = [&c] { return Query(c, "SHOW plan_cache_mode").Scalar().toString().toStdString(); };
    EXPECT_TRUE(save("eins", "zwei", longText));
    EXPECT_EQ(stored(), "zwei|90005");
    EXPECT_EQ(setting(), "auto");
    EXPECT_TRUE(save("zwei", "drei", "kurz"));
    EXPECT_FALSE(save("eins", "fünf", longText));   // changed elsewhere: not overwritten
    try {
        save("drei", QString(41, QLatin1Char('n')), longText);
        ADD_FAILURE() << "stored a name longer than its field";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidValue) << e.what();
    }
    EXPECT_EQ(stored(), "drei|4");
    EXPECT_EQ(setting(), "auto");
    EXPECT_TRUE(save("drei", "vier", longText));
    EXPECT_EQ(stored(), "vier|90005");

    const auto plans = [&c](const QString& start) {
        return Query(c, "SELECT generic_plans || '/' || custom_plans FROM pg_prepared_statements WHERE statement LIKE ?")
            .Bind(start + "%")
            .Scalar()
            .toString()
            .toStdString();
    };
    EXPECT_EQ(plans("WITH v AS NOT MATERIALIZED"), "5/0");   // generic / custom
    // a search of the same session is still planned with its pattern
    const QString search = "SELECT count(*) FROM \"NOTIZEN\" WHERE \"NAME\" LIKE ?";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Query(c, search).Bind("vi%").Scalar().toInt(), 1);
    EXPECT_EQ(plans("SELECT count(*) FROM \"NOTIZEN\" WHERE \"NAME\" LIKE"), "0/2");
}

// A user without rights on the server is told in German what may not be done (read the data
// folder, write the lists, write the articles); the server's text stands on its own line.
TEST_F(RemoteServer, MissingRightsAreNamed)
{
    testsupport::TestDatabase db(testsupport::DbBackend::PostgreSQL);
    ASSERT_TRUE(db.error().isEmpty());
    DbConnection admin;
    db.open(admin);
    admin.CreateTable({"PARTLIST", {{"ID", FieldType::AutoInc, 0, false}, {"DATA", FieldType::Blob, 0, false}}, {}});
    admin.CreateTable({"Artikelmain", {{"ID", FieldType::AutoInc, 0, false}, {"VKEU", FieldType::Float, 0, false}}, {}});
    Query(admin, "INSERT INTO \"PARTLIST\" (\"DATA\") VALUES ('x')").Exec();
    Query(admin, "INSERT INTO \"Artikelmain\" (\"VKEU\") VALUES (1)").Exec();
    SetTableTitle("PARTLIST", "die Stücklisten");
    SetTableTitle("Artikelmain", "die Artikel");
    const QString role = Unique("ohnerechte").toLower();
    const QString schema = QuoteIdentifier(Query(admin, "SELECT current_schema()").Scalar().toString());
    Query(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'geheim'").Exec();
    struct Case {
        const char* grant;        // given before the step
        const char* table;        // the step: a read of the data folder, or a write of this table
        QString expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, "Sie haben auf dem Datenbankserver keine Berechtigung, die Daten des Datenverzeichnisses"},
        {"GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2", "PARTLIST",
         "Sie haben auf dem Datenbankserver keine Berechtigung, die Stücklisten zu schreiben. "
         "Der Vorgang wurde nicht gespeichert.\nMeldung des Servers: permission denied for table"},
        {"GRANT UPDATE ON %1.\"PARTLIST\" TO %2", "Artikelmain",
         "Sie haben auf dem Datenbankserver keine Berechtigung, die Artikel zu schreiben."},
    };
    {
        EnvScope user("PGUSER", role.toUtf8());
        EnvScope password("PGPASSWORD", "geheim");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expected.toStdString());
            if (c.grant)
                Query(admin, QString::fromLatin1(c.grant).arg(schema, role)).Exec();
            DbConnection user;
            db.open(user);
            try {
                if (!c.table) {
                    user.TableNames();
                } else {
                    SqlTable t(&user, c.table);
                    t.Open();
                    t.Edit();
                    t.FieldByName(QString(c.table) == "PARTLIST" ? "DATA" : "VKEU")->SetAsString("2");
                    t.Post();
                }
                ADD_FAILURE() << "no refusal";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::NotWritable);
                EXPECT_TRUE(e.message().startsWith(c.expected)) << e.what();
                EXPECT_EQ(e.message().count("permission denied"), 1) << e.what();
                EXPECT_TRUE(e.message().section('\n', 0, 0).indexOf("permission") < 0) << e.what();
            }
        }
    }
    Query(admin, "DROP OWNED BY " + role).Exec();
    Query(admin, "DROP ROLE " + role).Exec();
}

// Rights taken while a user works: the next step names the right to read, whether it reads or
// writes (a write reads the record it changes); never a missing table.
TEST_F(RemoteServer, RightsTakenWhileWorkingAreNamed)
{
    testsupport::TestDatabase db(testsupport::DbBackend::PostgreSQL);
    ASSERT_TRUE(db.error().isEmpty());
    DbConnection admin;
    db.open(admin);
    admin.CreateTable({"PARTLIST", {{"ID", FieldType::AutoInc, 0, false}, {"DATA", FieldType::Blob, 0, false}}, {}});
    Query(admin, "INSERT INTO \"PARTLIST\" (\"DATA\") VALUES ('x')").Exec();
    SetTableTitle("PARTLIST", "die Stücklisten");
    const QString role = Unique("rechteweg").toLower();
    const QString name = Query(admin, "SELECT current_schema()").Scalar().toString();
    const QString schema = QuoteIdentifier(name);
    Query(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'geheim'").Exec();
    struct Case {
        const char* revoke;
        bool write;               // the step saves the record; else it reads the table again
        QString expected;
    };
    const std::vector<Case> cases = {
        {"REVOKE USAGE ON SCHEMA %1 FROM %2", false,
         QString("Sie haben auf dem Datenbankserver keine Berechtigung, die Daten des Datenverzeichnisses (Schema "
                 "\"%1\") zu lesen.\nMeldung des Servers: ").arg(name)},
        {"REVOKE USAGE ON SCHEMA %1 FROM %2", true,
         QString("Sie haben auf dem Datenbankserver keine Berechtigung, die Daten des Datenverzeichnisses (Schema "
                 "\"%1\") zu lesen. Der Vorgang wurde nicht gespeichert.\nMeldung des Servers: ").arg(name)},
        {"REVOKE SELECT ON %1.\"PARTLIST\" FROM %2", true,
         "Sie haben auf dem Datenbankserver keine Berechtigung, die Stücklisten zu lesen. Der Vorgang wurde nicht "
         "gespeichert.\nMeldung des Servers: permission denied for table PARTLIST"},
    };
    EnvScope user("PGUSER", role.toUtf8());
    EnvScope password("PGPASSWORD", "geheim");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        Query(admin, QString("GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT, UPDATE ON ALL TABLES IN SCHEMA %1 TO %2")
                         .arg(schema, role)).Exec();
        DbConnection work;
        db.open(work);
        SqlTable t(&work, "PARTLIST");
        t.Open();
        EXPECT_EQ(t.RecordCount(), 1);
        Query(admin, QString::fromLatin1(c.revoke).arg(schema, role)).Exec();
        try {
            if (c.write) {
                // as a save writes: only while the record holds what was read
                const qint64 id = t.FieldByName("ID")->AsLargeInt();
                WriteGuardedGroups(work, {{{"PARTLIST", id, {{"DATA", QByteArray("x")}}, {{"DATA", QByteArray("y")}}}}});
            } else {
                t.Refresh();
                t.FieldByName("DATA")->AsString();
            }
            ADD_FAILURE() << "no refusal";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NotWritable) << e.what();
            EXPECT_TRUE(e.message().startsWith(c.expected)) << e.what();
        }
    }
    EXPECT_EQ(Query(admin, "SELECT CAST(\"DATA\" AS text) FROM \"PARTLIST\"").Scalar().toString(), "\\x78");
    Query(admin, "DROP OWNED BY " + role).Exec();
    Query(admin, "DROP ROLE " + role).Exec();
}
