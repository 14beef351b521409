// The throw-away test database: a temporary folder or a fresh schema, dropped at the end.
#include "support/testdatabase.h"

#include "platform/db/dbconnection.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace testsupport {

// Makes the database for one test on the chosen backend and takes it down with the object. The
// constructor makes a temporary folder in both cases: SQLite uses it as the data folder,
// PostgreSQL takes a unique name below it as the schema. A missing server or a failed schema
// creation ends up in the error text, which SetUp turns into a failed test and the destructor
// reads to learn whether there is a schema to drop.
bool HasServerEnvironment()
{
    for (const char* name : {"PGHOST", "PGPORT", "PGSERVICE", "PGDATABASE", "PGHOSTADDR"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

std::string BackendName(const ::testing::TestParamInfo<DbBackend>& info)
{
    return info.param == DbBackend::SQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(DbBackend backend) : backend_(backend)
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tramvik-test-XXXXXX");
    if (backend == DbBackend::SQLite) {
        folder_ = dir_->path();
        return;
    }
    if (!HasServerEnvironment()) {
        error_ = "No PostgreSQL server in the environment (PGHOST/PGPORT unset): run the tests through "
                 "scripts/test, which starts a throw-away server with pg_virtualenv.";
        return;
    }
    // the last name is the schema; the files the program keeps beside the tables
    // (history, links, long texts) go below the temporary folder
    folder_ = dir_->path() + "/t_" + QUuid::createUuid().toString(QUuid::Id128);
    try {
        db::DbConnection::CreateServerSchema(folder_);
    } catch (const db::DbError& e) {
        error_ = e.message();
    }
}

TestDatabase::~TestDatabase()
{
    // An error text means that no schema was made, so there is nothing to drop. Members go after
    // this body, so the temporary folder still exists during the drop.
    if (remote() && error_.isEmpty()) {
        // An exception that left the destructor would end the whole test program.
        try {
            db::DbConnection::DropServerSchema(folder_);
        } catch (...) {
        }
    }
}

int TestDatabase::serverTypes() const
{
    return remote() ? db::stRemote : db::stLocal;
}

void TestDatabase::open(db::DbConnection& connection) const
{
    connection.Open(folder_, serverTypes());
}

void TestDatabase::failUpdates(db::DbConnection& connection, const QString& table, const QString& field, qint64 value,
                               const QString& message) const
{
    // The trigger names the column as a quoted identifier, where PostgreSQL minds the case, so the
    // schema's own spelling replaces the caller's: "ident" becomes "Ident".
    const db::TableDef def = connection.TableSchema(table);
    QString column = field;
    for (const db::FieldDef& f : def.fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            column = f.name;
    QString quoted = message;
    quoted.replace('\'', "''");
    if (remote()) {
        // The function body is itself an SQL string, hence the doubled quotes. The message comes
        // in as a trigger argument, so a percent sign in it is not read as a placeholder.
        connection.Exec("CREATE OR REPLACE FUNCTION fail_update() RETURNS trigger LANGUAGE plpgsql AS "
                        "'BEGIN RAISE EXCEPTION ''%'', TG_ARGV[0]; END'");
        // The message is filled in last, so that a "%1" inside it stays as text.
        connection.Exec(QString("CREATE TRIGGER fail_update BEFORE UPDATE ON %1 FOR EACH ROW WHEN (NEW.%2 = %3) "
                                "EXECUTE FUNCTION fail_update('%4')")
                            .arg(db::QuoteIdentifier(def.name), db::QuoteIdentifier(column)).arg(value).arg(quoted));
    } else {
        connection.Exec(QString("CREATE TRIGGER fail_update BEFORE UPDATE ON %1 FOR EACH ROW WHEN NEW.%2 = %3 "
                                "BEGIN SELECT RAISE(ABORT, '%4'); END")
                            .arg(db::QuoteIdentifier(def.name), db::QuoteIdentifier(column)).arg(value).arg(quoted));
    }
}

void BothServers::SetUp()
{
    db = std::make_unique<TestDatabase>(GetParam());
    if (!db->error().isEmpty())
        GTEST_FAIL() << db->error().toStdString();
}

} // namespace testsupport
