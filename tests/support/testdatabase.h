// Test support: a throw-away database on SQLite or a fresh PostgreSQL schema, and its fixture.
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>

class QTemporaryDir;
namespace db { class DbConnection; }

// A throw-away database for the table layer's tests: a temporary data folder on
// the local server, or a fresh, uniquely named schema on the PostgreSQL server of
// the environment (scripts/test starts one), dropped at the end.
namespace testsupport {

enum class DbBackend { SQLite, PostgreSQL };

class TestDatabase {
public:
    explicit TestDatabase(DbBackend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Empty when the database could be made; else why not.
    QString error() const { return error_; }
    DbBackend backend() const { return backend_; }
    bool remote() const { return backend_ == DbBackend::PostgreSQL; }
    QString folder() const { return folder_; }        // data folder text
    int serverTypes() const;
    QString serverTypesText() const { return QString::number(serverTypes()); }
    void open(db::DbConnection& connection) const;
    // A server error of its own: every update of the record of `table` whose `field` holds `value`
    // fails with `message` (a trigger on either server).
    void failUpdates(db::DbConnection& connection, const QString& table, const QString& field, qint64 value,
                     const QString& message) const;

private:
    DbBackend backend_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    QString error_;
};

// True when the environment names a PostgreSQL server (PGHOST, PGPORT, PGSERVICE, ...).
bool HasServerEnvironment();
std::string BackendName(const ::testing::TestParamInfo<DbBackend>& info);

// Fixture of the tests that run on both servers: `db` is ready in every test.
class BothServers : public ::testing::TestWithParam<DbBackend> {
protected:
    void SetUp() override;
    void TearDown() override { db.reset(); }
    void open(db::DbConnection& connection) const { db->open(connection); }
    std::unique_ptr<TestDatabase> db;
};

} // namespace testsupport

#define INSTANTIATE_ON_BOTH_SERVERS(Fixture)                                                     \
    INSTANTIATE_TEST_SUITE_P(, Fixture,                                                          \
        ::testing::Values(testsupport::DbBackend::SQLite, testsupport::DbBackend::PostgreSQL),   \
        testsupport::BackendName)
