// The seam between the table layer and one SQL server: everything that differs
// between the local server (SQLite in a data folder) and the remote server
// (PostgreSQL, one schema per data folder). Used inside platform/db only.
#pragma once
#include "platform/db/dbtypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class DbConnection;
class GuardedBatch;
class Statement;
struct FullTextNode;

class SqlBackend {
public:
    virtual ~SqlBackend() = default;

    // --- connection
    // Throws DbError; without `create` a missing or empty database is refused, nothing written.
    virtual void Open(const QString& folder, bool create) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The server ended the session (a restart, a stopped server, a broken network).
    virtual bool Lost() const { return false; }
    // Counts the statements that commit (COMMIT, a write outside a transaction) sent to a session
    // that was alive just before: one whose answer was lost may have been stored.
    virtual quint64 CommitsSent() const { return 0; }
    // Opens a new session on the same folder; throws ServerUnreachable while the server does not answer.
    virtual void Reopen() {}
    // A step whose answers are awaited at most `ms` in all: once that runs out the session is
    // given up (closed, whatever was on its way), the step's statements throw ServerUnreachable
    // and no new session opens until EndAnswerLimit, which says whether it ran out. `eachAnswer`:
    // `ms` for each answer awaited instead, where it is awaited with the connection's WhileWaiting.
    virtual void BeginAnswerLimit(int ms, bool eachAnswer) { (void)ms; (void)eachAnswer; }
    virtual bool EndAnswerLimit() { return false; }
    virtual bool AnswerLimitRanOut() const { return false; }
    // The longest a step waits for the server's answers, in ms; 0: no limit.
    virtual int AnswerWaitMs() const { return 0; }
    virtual QString Path() const = 0;
    virtual QString DatabaseFile() const { return QString(); }
    // Prepares `sql` with "?" and ":name" placeholders.
    virtual std::shared_ptr<Statement> Prepare(const QString& sql) = 0;
    virtual bool InTransaction() const = 0;
    virtual QString BeginSql() const = 0;
    // Called when the outermost transaction has committed or rolled back.
    virtual void TransactionEnded() {}
    // Changes whenever any connection committed a change.
    virtual quint64 ChangeStamp() = 0;
    // Copies what the log holds into the database, as far as no reader still needs it, without
    // waiting for a lock; nothing where the server keeps its log itself.
    virtual void SettleLog() {}
    // The change stamp read just before `st` runs, and the first Step of `st`; where the server
    // can, both go to it in one exchange.
    virtual bool StepStamped(Statement& st, quint64& stamp);
    // The identity of the row the last insert of this connection made; the rows the last write changed.
    virtual qint64 LastInsertId() = 0;
    virtual int RowsChanged() = 0;

    // --- schema (names are checked by the connection before they come here)
    virtual QString CanonicalTable(const QString& name) = 0;   // empty when missing
    virtual QStringList TableNames() = 0;
    virtual TableDef TableSchema(const QString& table) = 0;    // the canonical name
    // The definition of the table `name` names in any case, none when there is none: one
    // exchange where the backend can, else CanonicalTable and TableSchema.
    virtual std::optional<TableDef> FindTableSchema(const QString& name);
    virtual void CreateTable(const TableDef& def) = 0;          // inside an open transaction
    virtual void AddIndex(const TableDef& def, const IndexDef& index) = 0;
    virtual void DropTable(const TableDef& def) = 0;           // inside an open transaction
    virtual QString NoSuchTableText(const QString& table) const = 0;

    // --- record locks: false when another live connection holds the record
    virtual bool TryLock(const QString& table, qint64 rowId) = 0;
    virtual void Unlock(const QString& table, qint64 rowId) = 0;
    virtual bool IsLockedByOther(const QString& table, qint64 rowId) = 0;

    // --- dialect
    virtual QString IdentityColumn(const TableDef& def) const = 0;
    virtual QString InsertSuffix(const TableDef& def) const { (void)def; return QString(); }
    // The key expression of a case-insensitive text column and its bound value.
    virtual QString CaseInsensitive(const QString& column) const = 0;
    virtual QString CaseInsensitiveArg() const = 0;
    // Equality or prefix test of a text column, case-sensitive or not.
    virtual QString TextMatch(const QString& column, const QString& key, bool partial, bool ci,
                              QVariantList& params) const = 0;
    // `column` LIKE a bound pattern with "\" as escape, ASCII case-insensitive.
    virtual QString LikeInsensitive(const QString& column) const = 0;
    // `column` is one of the values (storage form, at least one).
    virtual QString InSet(const QString& column, const QVariantList& values, QVariantList& params) const = 0;
    // The position of an integer column's value in `ids` ("4,1,3"), for ordering by an id set.
    virtual QString IdPosition(const QString& column, const QString& ids) const = 0;
    // Full text: whether a subtree runs on the server's full-text index (words, prefixes,
    // phrases, AND, OR and, where FullTextNot, NOT), and its condition.
    bool FullTextNative(const FullTextNode& node) const;
    virtual bool FullTextNot() const = 0;
    virtual QString FullTextMatch(const TableDef& def, const IndexDef& index, const QStringList& columns,
                                  const FullTextNode& node, QVariantList& params) const = 0;
    // The hits of a full-text query as a FROM source in the index's own row order
    // (`hit`: the SQL of that order, equal to the identity) and the join that adds
    // the table's rows; false where the server drives no such source.
    struct HitSource {
        QString source, join, hit;
    };
    virtual bool FullTextSource(const TableDef& def, const IndexDef& index, const QStringList& columns,
                                const FullTextNode& node, HitSource& out, QVariantList& params) const
    {
        (void)def; (void)index; (void)columns; (void)node; (void)out; (void)params;
        return false;
    }
    // Writes guarded groups (WriteGuardedGroups, inside its transaction) in one statement where
    // the server can: every group that holds is written and marked in `written`. False: the
    // caller writes them record by record. `whileSent` (WriteGuardedGroups) may be run once the
    // statement went out, before its answer is taken.
    virtual bool WriteGuardedBatch(const std::vector<GuardedGroup>& groups, std::vector<bool>& written,
                                   const std::function<void()>& whileSent)
    {
        (void)groups; (void)written; (void)whileSent;
        return false;
    }
    // --- statements sent ahead (Pipeline): each goes to the server at once, in a transaction of
    // its own, and its result is taken later, oldest first. False where the server runs statements
    // only when asked (the caller runs it itself then).
    virtual bool SendAhead(const QString& sql, const QVariantList& params)
    {
        (void)sql; (void)params;
        return false;
    }
    // Guarded groups as WriteGuardedBatch writes them, except that a record another session holds
    // is not waited for: its group is not written. `beforeSend` runs just before they go out
    // (nothing is sent when it throws). False where WriteGuardedBatch would answer false.
    virtual bool SendGuardedAhead(const std::vector<GuardedGroup>& groups, const std::function<void()>& beforeSend)
    {
        (void)groups; (void)beforeSend;
        return false;
    }
    // The same for groups of one shape given by columns.
    virtual bool SendGuardedBatchAhead(const GuardedBatch& batch, const std::function<void()>& beforeSend)
    {
        (void)batch; (void)beforeSend;
        return false;
    }
    // A read of every record's key and one value (quoted names) whose answer is one row of two
    // arrays, the keys and the values in the same order, which Statement::StepIntDouble hands on
    // as pairs; empty where the server reads them as rows.
    virtual QString KeyValueArraysSql(const QString& table, const QString& key, const QString& value) const
    {
        (void)table; (void)key; (void)value;
        return QString();
    }
    // The oldest result sent ahead and not yet taken, to step through; throws its error.
    virtual std::shared_ptr<Statement> TakeAhead() { return nullptr; }
    // Drops every result sent ahead and not yet taken.
    virtual void DropAhead() {}
    // Refuses values the server cannot store (throws InvalidValue naming the field).
    // A bulk job's writes begin (true) or end (false): see DbConnection::BulkWriteScope.
    virtual void BulkWrites(bool on) { (void)on; }
    virtual void CheckValue(const FieldDef& field, const QVariant& value) const { (void)field; (void)value; }
};

// A backend runs its own SQL through the connection (statement cache, transactions).
std::unique_ptr<SqlBackend> MakeSqliteBackend(DbConnection& conn);
std::unique_ptr<SqlBackend> MakePgBackend(DbConnection& conn);

// Name checks shared by both servers.
bool ValidName(const QString& name);

} // namespace db
