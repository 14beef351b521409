// Queries with bound parameters only, bulk reads by keys or lookup, and pipelined reads.
#pragma once
#include "platform/db/dbtypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace db {

class DbConnection;
class GuardedBatch;
class Statement;

// A query with bound parameters only: the SQL text is the program's own constant
// text with "?" or ":name" placeholders; every value is bound, never spliced in.
class Query {
public:
    Query(DbConnection& connection, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(const QVariant& value);                        // next "?" in order
    Query& Bind(const QString& name, const QVariant& value);   // ":name"
    void Exec();                                               // runs; rows are read by Next
    bool Next();
    QVariant Value(int column) const;
    QVariant Value(const QString& column) const;
    int ColumnCount() const;
    QString ColumnName(int column) const;
    qint64 LastInsertId() const;
    // Runs the query and answers the first column of its first row (null without rows).
    QVariant Scalar();

private:
    DbConnection& conn_;
    std::shared_ptr<Statement> st_;
    int nextParam_ = 1;
    bool executed_ = false;
    bool pendingRow_ = false;
    bool done_ = false;
};

// A page of records in the order of `orderField`: those after `after` (all when null), at most `limit`.
struct ReadPage {
    QString orderField;
    QVariant after;
    int limit = 0;
};

// Every record of `table` (its `fields`), each followed by the `lookupFields` of the
// record of `lookupTable` whose `lookupKey` equals its `keyField` (nulls when there is
// none), read in one statement. With `onlyDiffering` pairs (field of `table`, field of
// `lookupTable`) only records without a lookup record or with a pair whose values differ
// (by the columns' own collation) are read. With `page` only that page of the records, in its
// order. Field names are matched without regard to case; an unknown table or field throws.
std::vector<QVariantList> ReadWithLeftLookup(DbConnection& connection, const QString& table, const QStringList& fields,
                                             const QString& keyField, const QString& lookupTable,
                                             const QString& lookupKey, const QStringList& lookupFields,
                                             const std::vector<std::pair<QString, QString>>& onlyDiffering = {},
                                             const ReadPage* page = nullptr);
// The records of `table` whose `keyField` is one of `keys` (storage form), each as its key
// followed by `fields`, in one statement, in no order.
std::vector<QVariantList> ReadByKeys(DbConnection& connection, const QString& table, const QString& keyField,
                                     const QVariantList& keys, const QStringList& fields);

// A stored value and the one a guarded write expects are equal, as the write compares them: blobs
// and texts by content (null as empty), floating-point columns to four decimals, others by value.
bool SameStoredValue(FieldType type, const QVariant& stored, const QVariant& expected);

// Writes each group whose records all exist, still hold their expected values and are
// not locked by another connection, wholly; a group where one of these fails writes
// nothing. All groups in one transaction (a save point inside an open one); answers per
// group whether it was written. A server error throws and keeps nothing of the call.
// `whileSent` runs once, where the remote server writes one group outside a transaction as soon
// as the write went out (a read it makes comes back in the write's exchange, after its commit),
// else after the write; not where the write failed before that. It must not throw.
std::vector<bool> WriteGuardedGroups(DbConnection& connection, const std::vector<GuardedGroup>& groups,
                                     const std::function<void()>& whileSent = {});
// the same for groups of one shape given by columns
std::vector<bool> WriteGuardedGroups(DbConnection& connection, const GuardedBatch& batch);

// One row of a read as it is taken, its columns by position: over the server's answer itself,
// or over a row read before.
class Row {
public:
    explicit Row(const Statement& st) : st_(&st) {}
    // over an answer whose rows are all held at once, which `held` keeps
    explicit Row(std::shared_ptr<const Statement> held) : st_(held.get()), held_(std::move(held)) {}
    explicit Row(const QVariantList& values) : values_(&values) {}
    bool IsNull(int col) const;
    qint64 Int(int col) const;
    double Double(int col) const;
    QString Text(int col) const;
    QByteArray Bytes(int col) const;
    // The same bytes, where the answer holds them as stored without a copy: raw data pointing
    // into the answer, valid only while Keeper() is held.
    QByteArray BytesInAnswer(int col) const;
    // what keeps the bytes of BytesInAnswer; none where they are copies
    std::shared_ptr<const void> Keeper() const { return held_; }

private:
    const Statement* st_ = nullptr;
    std::shared_ptr<const Statement> held_;
    const QVariantList* values_ = nullptr;
};

// The reads and guarded writes above, sent now and taken later, oldest first: on the remote
// server they go out at once and run one after the other, each in a transaction of its own,
// while the program works on (a read sent after a write sees it). Where the server runs
// statements only when asked (the local server, or inside an open transaction) each runs when
// it is sent and its result waits. An error of a statement (or of the post hook before a write)
// is thrown when its result is taken; the statements sent after it still run. Ending the
// pipeline drops what was not taken. One pipeline per connection at a time.
class Pipeline {
public:
    explicit Pipeline(DbConnection& connection) : conn_(connection) {}
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void ReadWithLeftLookup(const QString& table, const QStringList& fields, const QString& keyField,
                            const QString& lookupTable, const QString& lookupKey, const QStringList& lookupFields,
                            const std::vector<std::pair<QString, QString>>& onlyDiffering = {},
                            const ReadPage* page = nullptr);
    void ReadByKeys(const QString& table, const QString& keyField, const QVariantList& keys, const QStringList& fields);
    // every record of `table`, as ReadByKeys gives them
    void ReadAll(const QString& table, const QString& keyField, const QStringList& fields);
    // the same for one field, where the server can in a form that TakeKeyValues reads fastest
    // (TakeRows reads it as well, with a null value as 0)
    void ReadAllKeyValues(const QString& table, const QString& keyField, const QString& field);
    // A group whose record another connection holds is not written (on the remote server it is
    // not waited for).
    void WriteGuardedGroups(const std::vector<GuardedGroup>& groups);
    // the same for groups of one shape given by columns (taken with TakeWritten as well)
    void WriteGuardedBatch(const GuardedBatch& batch);
    // The rows of the oldest read, the groups written by the oldest write.
    std::vector<QVariantList> TakeRows();
    // the same rows, each handed to `each` as it is read: no values kept
    void TakeRows(const std::function<void(const Row&)>& each);
    // the same for a read of a key and one value (ReadByKeys, ReadAll with one field): the keys as
    // Row::Int reads them, the values as Row::Double does, a block of rows at a time
    void TakeKeyValues(const std::function<void(std::span<const qint64>, std::span<const double>)>& each);
    std::vector<bool> TakeWritten();

private:
    struct Due {
        bool ahead = false;     // its result is still on its way from the server
        bool pairs = false;     // ahead as keys and values for StepIntDouble alone
        int columns = 0;
        size_t groups = 0;
        std::vector<QVariantList> rows;
        std::vector<bool> written;
        std::exception_ptr error;
    };
    // `aheadSql` instead of `sql` where the read goes ahead (ReadAllKeyValues)
    void sendRead(const QString& sql, const QVariantList& params, int columns, const QString& aheadSql = QString());
    // the pairs of a read sent as ReadAllKeyValues, as rows
    std::vector<QVariantList> pairRows();
    // a guarded write of `groups` groups: sent ahead where the server takes it so, else written now
    void writeGuarded(size_t groups, const std::function<bool()>& sendAhead,
                      const std::function<std::vector<bool>()>& write);
    Due take();

    DbConnection& conn_;
    std::deque<Due> due_;
    bool sentAhead_ = false;
};

} // namespace db
