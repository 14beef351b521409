#pragma once
#include "platform/db/dbtypes.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class FileLock;

namespace db {

class Statement;

// Server types: 1 local server, 2 remote server (kept; a local data
// folder is always used for now).
enum ServerType : int { stLocal = 1, stRemote = 2 };

// A connection to a data folder: the folder holds one SQLite database
// "tramvik.db" (WAL, busy timeout). A table "NAME.ADT" of the suite is the table
// NAME in it. All SQL of the program is written inside platform/db. A connection
// (with its tables) is used by one thread at a time; a worker keeps its own.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens the folder's database (creating it in an existing, writable folder).
    // Throws DbError: FolderMissing, NotWritable, Damaged.
    void Open(const QString& folder, int serverTypes = stLocal);
    void Close();
    bool IsConnected() const { return db_ != nullptr; }
    QString Path() const { return folder_; }               // the data folder
    QString DatabaseFile() const;
    int ServerTypes() const { return serverTypes_; }
    QString ConnectionId() const { return id_; }

    static QString DatabaseFileName() { return QStringLiteral("tramvik.db"); }
    // "ArtikelMain.ADT", "c:\\data\\ArtikelMain.adt" and "ArtikelMain" name the same table.
    static QString NormalizeTableName(const QString& name);

    // --- schema
    bool TableExists(const QString& name);
    QStringList TableNames();
    TableDef TableSchema(const QString& name);              // throws NoSuchTable
    // Creates a table with its fields and indexes in one step; throws when it exists
    // or a definition is invalid (nothing is created then).
    void CreateTable(const TableDef& def);
    void AddIndex(const QString& table, const IndexDef& index);
    void DropTable(const QString& name);                    // no error when missing

    // --- transactions (nest through save points)
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // --- record locks between connections (used by SqlTable)
    // Takes the lock of a record; throws RecordLocked when another live connection holds it.
    void LockRecord(const QString& table, qint64 rowId);
    void UnlockRecord(const QString& table, qint64 rowId);
    // True when a live connection other than this one holds the record.
    bool IsLockedByOther(const QString& table, qint64 rowId);

    // --- internals of the table layer
    sqlite3* handle() const { return db_; }
    std::shared_ptr<Statement> Prepare(const QString& sql);   // cached prepared statement
    void Exec(const QString& sql);                           // constant SQL without values
    // Changes whenever this or another connection committed a change.
    quint64 ChangeStamp();
    void NoteWrite() { ++ownWrites_; }
    [[noreturn]] void ThrowError(int rc, const QString& context = QString()) const;
    // Runs `body` in one transaction (a save point inside an open one); rolls back on an exception.
    void RunInTransaction(const std::function<void()>& body);

    // Test seam: called inside the transaction of a post, before it commits.
    static void SetPostHook(std::function<void()> hook);
    static void RunPostHook();

private:
    bool ownerAlive(const QString& owner);
    QString lockOwner(const QString& table, qint64 rowId);
    void ensureOwnerFile();
    QString canonicalTable(const QString& name);

    sqlite3* db_ = nullptr;
    QString folder_;
    int serverTypes_ = stLocal;
    QString id_;
    QHash<QString, std::shared_ptr<Statement>> cache_;
    quint64 ownWrites_ = 0;
    int savepointDepth_ = 0;
    std::unique_ptr<FileLock> ownerLock_;
};

// A prepared statement: bind values (never SQL text), step through rows.
class Statement {
public:
    Statement(DbConnection* conn, sqlite3_stmt* st) : conn_(conn), st_(st) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Reset();                                 // clears bindings and rewinds
    void Bind(int index, const QVariant& value);  // 1-based
    void BindAll(const QVariantList& values, int first = 1);
    int ParameterIndex(const QString& name) const;   // ":name"; 0 when missing
    int ParameterCount() const;
    bool Step();                                  // true: a row is ready
    void Run() { while (Step()) {} }
    int ColumnCount() const;
    QString ColumnName(int col) const;
    QVariant Column(int col) const;               // NULL, qint64, double, QString, QByteArray
    qint64 ColumnInt(int col) const;
    double ColumnDouble(int col) const;
    bool ColumnIsNull(int col) const;
    int ColumnType(int col) const;
    QString ColumnText(int col) const;
    QByteArray ColumnBytes(int col) const;
    sqlite3_stmt* handle() const { return st_; }
    bool busy = false;

private:
    DbConnection* conn_;
    sqlite3_stmt* st_;
};

// Holds a statement for one use and resets it when done.
class StatementUse {
public:
    explicit StatementUse(std::shared_ptr<Statement> st) : st_(std::move(st)) { st_->Reset(); st_->busy = true; }
    ~StatementUse() { st_->Reset(); st_->busy = false; }
    Statement* operator->() const { return st_.get(); }
    Statement& operator*() const { return *st_; }
private:
    std::shared_ptr<Statement> st_;
};

QString QuoteIdentifier(const QString& name);

} // namespace db
