// A connection to a data folder on SQLite or PostgreSQL: tables, transactions, record locks.
#pragma once
#include "platform/db/dbtypes.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace db {

class SqlBackend;
class Statement;

// Server types: 1 local server, 2 remote server.
enum ServerType : int { stLocal = 1, stRemote = 2 };

// A connection to a data folder. On the local server the folder holds one SQLite
// database "tramvik.db" (WAL, busy timeout); on the remote server (PostgreSQL) the
// folder's last component names a schema. A table "NAME.ADT" of the suite is the
// table NAME in it. All SQL of the program is written inside platform/db. A
// connection (with its tables) is used by one thread at a time; a worker keeps its own.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Server types holding stLocal open the folder's SQLite database (created in an
    // existing, writable folder unless `create` is false: then a missing or empty
    // database is refused and the folder left as it was); others the schema named by
    // the folder on the server found by libpq's environment. Throws DbError:
    // FolderMissing, NotWritable, Damaged, ServerUnreachable, InvalidValue.
    void Open(const QString& folder, int serverTypes = stLocal, bool create = true);
    void Close();
    bool IsConnected() const;
    QString Path() const;                                   // the data folder
    QString DatabaseFile() const;                           // empty on the remote server
    int ServerTypes() const { return serverTypes_; }
    bool IsRemote() const { return !(serverTypes_ & stLocal); }
    QString ConnectionId() const { return id_; }

    static QString DatabaseFileName() { return QStringLiteral("tramvik.db"); }
    // The program's second argument: "1" the local server; any other value, or none, the remote server.
    static int ServerTypesFromArgument(const QString& argument) { return argument == "1" ? stLocal : stRemote; }
    // The schema a data folder names on the remote server: made when missing, or
    // dropped with everything in it (no error when missing).
    static void CreateServerSchema(const QString& folder);
    static void DropServerSchema(const QString& folder);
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
    // A transaction the server dropped with its session is lost: its statements and Commit
    // throw ServerUnreachable until the outermost Rollback; the next statement after it
    // opens a new session.
    void BeginTransaction();
    // A connection that breaks once the COMMIT went out throws ServerUnreachable with
    // CommitNotKnown (the server may have stored it); one that broke before stored nothing.
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // --- a session the server ended (remote server): the next statement outside a
    // transaction opens a new one; a read that finds the session gone runs once more on it.
    bool SessionLost() const;
    // Opens a new session now; throws ServerUnreachable while the server does not answer.
    void Reconnect();
    // Called by the backend when it opened a new session.
    void SessionReopened();
    // Counts the sessions opened again: record locks of an older one are gone.
    quint64 SessionNumber() const { return sessions_; }
    // Counts the statements that commit sent to a live session (remote server): an error that
    // lost the session after one leaves its outcome open; before one, nothing was stored. A write
    // of its own whose first answer was the server ending the session ran nowhere: not counted.
    quint64 CommitsSent() const;
    // The text of an error whose commit's outcome is not known.
    static QString CommitNotKnownText();

    // --- record locks between connections (used by SqlTable)
    // Takes the lock of a record; throws RecordLocked when another live connection holds it.
    void LockRecord(const QString& table, qint64 rowId);
    void UnlockRecord(const QString& table, qint64 rowId);
    // True when a live connection other than this one holds the record.
    bool IsLockedByOther(const QString& table, qint64 rowId);

    // --- internals of the table layer
    SqlBackend& Backend() const;
    std::shared_ptr<Statement> Prepare(const QString& sql);   // cached prepared statement
    void Exec(const QString& sql);                           // constant SQL without values
    void ClearStatements();                                  // after a schema change or close
    // Changes whenever this or another connection committed a change.
    quint64 ChangeStamp();
    // After a large write that nothing follows soon (a start's): the local server copies its log
    // into the database now, so that the next write begins the log at its start and does not pay
    // the copy of this one. Waits for no lock (the copy then stops where a reader still reads);
    // nothing on the remote server.
    void SettleLog();
    // The first Step of `st` with the change stamp read just before it (SqlBackend::StepStamped).
    bool StepStamped(Statement& st, quint64& stamp);
    void NoteWrite() { ++ownWrites_; }
    // Runs `body` in one transaction (a save point inside an open one); rolls back on an exception.
    void RunInTransaction(const std::function<void()>& body);

    // Test seam: every statement of this connection with its bound values, when it runs.
    using StatementObserver = std::function<void(const QString& sql, const QVariantList& params)>;
    void SetStatementObserver(StatementObserver observer) { observer_ = std::move(observer); }
    bool Observed() const { return bool(observer_); }
    void Observe(const QString& sql, const QVariantList& params) const
    {
        if (observer_)
            observer_(sql, params);
    }
    // The server's plan of a statement ("EXPLAIN QUERY PLAN" on the local server,
    // "EXPLAIN" on the remote one), one line per step.
    QStringList ExplainPlan(const QString& sql, const QVariantList& params);

    // While a scope is alive, table definitions are read from the server once and then
    // kept (a run of many statements on the same tables); schema changes made on this
    // connection clear them.
    class SchemaScope {
    public:
        explicit SchemaScope(DbConnection& connection) : conn_(connection) { ++conn_.schemaScopes_; }
        ~SchemaScope()
        {
            if (--conn_.schemaScopes_ == 0)
                conn_.schemas_.clear();
        }
        // Keeps `def` for the scope as if read from the server (a table opened on this connection).
        void Keep(const TableDef& def) { conn_.schemas_.insert(NormalizeTableName(def.name).toLower(), def); }
        SchemaScope(const SchemaScope&) = delete;
        SchemaScope& operator=(const SchemaScope&) = delete;
    private:
        DbConnection& conn_;
    };

    // While a scope is alive, this connection writes as a bulk job: index upkeep the server can
    // do in its own maintenance later is left to it (on the remote server the pending entries of
    // the full-text indexes are not merged by these writes). Nothing changes on the local server.
    class BulkWriteScope {
    public:
        explicit BulkWriteScope(DbConnection& connection);
        ~BulkWriteScope();
        BulkWriteScope(const BulkWriteScope&) = delete;
        BulkWriteScope& operator=(const BulkWriteScope&) = delete;
    private:
        DbConnection& conn_;
    };

    // While a scope is alive, `whileWaiting` runs every few hundredths of a second while this
    // connection waits: for the answer to a statement sent ahead (remote server), for a lock
    // another connection holds (local server). It must not use this connection.
    class AnswerWaitScope {
    public:
        AnswerWaitScope(DbConnection& connection, std::function<void()> whileWaiting);
        ~AnswerWaitScope();
        AnswerWaitScope(const AnswerWaitScope&) = delete;
        AnswerWaitScope& operator=(const AnswerWaitScope&) = delete;
    private:
        DbConnection& conn_;
        std::function<void()> previous_;
    };
    // What runs while an answer is awaited (none outside an AnswerWaitScope).
    const std::function<void()>& WhileWaiting() const { return whileWaiting_; }

    // While a scope is alive (the outermost of nested ones), the remote server's answers are
    // awaited AnswerWaitMs() in all at most: then the session is given up (closed, also with a
    // commit on its way), the scope's statements throw ServerUnreachable and no new session opens
    // until the scope ends. Nothing changes on the local server. With `eachAnswer` (a long walk)
    // the limit is for each answer awaited (the results of statements sent ahead, and of those
    // sent as one exchange), not for the scope.
    class AnswerLimit {
    public:
        explicit AnswerLimit(DbConnection& connection, bool eachAnswer = false);
        ~AnswerLimit();
        AnswerLimit(const AnswerLimit&) = delete;
        AnswerLimit& operator=(const AnswerLimit&) = delete;
    private:
        DbConnection& conn_;
    };
    // The answer limit of the scope alive now ran out: what was on its way has an outcome not known.
    bool AnswerLimitRanOut() const;
    // The longest an AnswerLimit waits, in ms (0: no limit): the environment's TRAMVIK_ANSWER_WAIT
    // in seconds (15 without it; 0 for none), read as the connection opens.
    int AnswerWaitMs() const;
    // The text of a step given up because the server did not answer within `ms`.
    static QString NoAnswerText(int ms);

    // Test seam: called inside the transaction of a post, before it commits.
    static void SetPostHook(std::function<void()> hook);
    static void RunPostHook();

private:
    QString canonicalTable(const QString& name);
    [[noreturn]] void throwLocked(const QString& table) const;

    std::unique_ptr<SqlBackend> backend_;
    int serverTypes_ = stLocal;
    QString id_;
    QHash<QString, std::shared_ptr<Statement>> cache_;
    quint64 ownWrites_ = 0;
    int savepointDepth_ = 0;
    int openLevels_ = 0;              // BeginTransaction calls not ended yet
    quint64 sessions_ = 0;
    QList<QPair<QString, qint64>> unlocksInTransaction_;
    StatementObserver observer_;
    int schemaScopes_ = 0;
    QHash<QString, TableDef> schemas_;   // by the table name in lower case, inside a SchemaScope
    std::function<void()> whileWaiting_;
    int answerLimits_ = 0;   // AnswerLimit scopes alive
};

// A prepared statement of either server: bind values (never SQL text), step
// through rows, read columns.
class Statement {
public:
    enum class Kind { Null, Integer, Float, Text, Blob };

    Statement() = default;
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Reset();                                             // clears bindings and rewinds
    void Rewind();                                            // keeps the bindings
    void Bind(int index, const QVariant& value);              // 1-based
    void BindAll(const QVariantList& values, int first = 1);
    virtual int ParameterIndex(const QString& name) const = 0;   // ":name"; 0 when missing
    virtual int ParameterCount() const = 0;
    bool Step();                                              // true: a row is ready
    void Run() { while (Step()) {} }
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int col) const = 0;
    QVariant Column(int col) const;               // NULL, qint64, double, QString, QByteArray
    virtual qint64 ColumnInt(int col) const = 0;
    virtual double ColumnDouble(int col) const = 0;
    bool ColumnIsNull(int col) const { return ColumnType(col) == Kind::Null; }
    virtual Kind ColumnType(int col) const = 0;
    virtual QString ColumnText(int col) const = 0;
    virtual QByteArray ColumnBytes(int col) const = 0;
    // The bytes of a column where the statement holds its whole result with them as stored: a
    // view into that result, valid while the statement lives and runs nothing else; none where
    // ColumnBytes makes them (or for NULL).
    virtual std::optional<QByteArrayView> ColumnBytesHeld(int) const { return std::nullopt; }
    // One column in the storage form of a field type.
    QVariant ColumnValue(int col, FieldType type) const;
    // Steps through the rows left, handing `each` the first column as ColumnInt reads it and the
    // second as ColumnDouble does, a block of rows at a time: in one loop over the result where
    // the statement holds it whole.
    using IntDoubleBlock = std::function<void(std::span<const qint64>, std::span<const double>)>;
    void StepIntDouble(const IntDoubleBlock& each);
    // rows in a block of StepIntDouble at most
    static constexpr size_t kIntDoubleBlock = 256;
    bool busy = false;

protected:
    virtual void DoReset() = 0;
    virtual void DoRewind() = 0;
    virtual void DoBind(int index, const QVariant& value) = 0;
    virtual bool DoStep() = 0;
    // StepIntDouble's loop where the statement has one of its own; false: none, nothing stepped
    virtual bool DoStepIntDouble(const IntDoubleBlock&) { return false; }

private:
    friend class DbConnection;
    QString sql_;
    const DbConnection::StatementObserver* observer_ = nullptr;
    QVariantList bound_;          // kept only while an observer is set
    bool observed_ = false;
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
