// Queries with bound parameters, reads with lookups or by keys, guarded writes, pipelines.
#include "platform/db/query.h"

#include "platform/db/dbconnection.h"
#include "platform/db/guardedbatch.h"

#include "platform/db/sqlbackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <QHash>

namespace db {

// Resetting first clears whatever an earlier use left in the prepared statement. The busy mark
// then stands for the whole life of the Query, and the destructor takes it away again after its
// own reset.
Query::Query(DbConnection& connection, const QString& sql) : conn_(connection)
{
    st_ = conn_.Prepare(sql);
    st_->Reset();
    st_->busy = true;
}

Query::~Query()
{
    st_->Reset();
    st_->busy = false;
}

// Each call fills the next position and returns the Query, so that calls can be chained in the
// order of the placeholders. Binding by name does not move this position.
Query& Query::Bind(const QVariant& value)
{
    if (nextParam_ > st_->ParameterCount())
        throw DbError(ErrorKind::InvalidValue, "Zu viele Werte für die Abfrage.");
    st_->Bind(nextParam_++, value);
    return *this;
}

Query& Query::Bind(const QString& name, const QVariant& value)
{
    // The name may come with or without its colon, so "id" and ":id" find the same parameter.
    // Positions count from 1, which leaves 0 to mean that the name is unknown.
    const int index = st_->ParameterIndex(name.startsWith(':') ? name : ":" + name);
    if (index == 0)
        throw DbError(ErrorKind::InvalidValue, QString("Die Abfrage hat keinen Parameter \"%1\".").arg(name.left(100)));
    st_->Bind(index, value);
    return *this;
}

void Query::Exec()
{
    // A second Exec has to rewind, because the statement still stands on the rows of the previous
    // run.
    if (executed_)
        st_->Rewind();
    executed_ = true;
    done_ = false;
    // The first step is taken here, so a write takes effect without any call of Next. If that step
    // already gives a row, pendingRow_ keeps it for Next, which would otherwise skip it. A
    // statement without a first row is noted as a write, and that includes a SELECT that finds
    // nothing.
    pendingRow_ = st_->Step();
    if (!pendingRow_) {
        done_ = true;
        conn_.NoteWrite();
    }
}

// With two rows, the first call runs Exec and hands out the pending row, the second steps to the
// other row, and the third finds the end and sets done_. Later calls return false from done_
// without stepping the finished statement again.
bool Query::Next()
{
    if (!executed_)
        Exec();
    if (pendingRow_) {
        pendingRow_ = false;
        return true;
    }
    if (done_)
        return false;
    if (st_->Step())
        return true;
    done_ = true;
    return false;
}

QVariant Query::Value(int column) const { return st_->Column(column); }

QVariant Query::Value(const QString& column) const
{
    // The names are searched on every call and the first match wins, so of two columns with the
    // same name only the first can be reached this way. In long loops the column number is
    // cheaper.
    for (int i = 0; i < st_->ColumnCount(); ++i)
        if (st_->ColumnName(i).compare(column, Qt::CaseInsensitive) == 0)
            return st_->Column(i);
    throw DbError(ErrorKind::NoSuchField, QString("Die Abfrage hat keine Spalte \"%1\".").arg(column.left(100)));
}

int Query::ColumnCount() const { return st_->ColumnCount(); }
QString Query::ColumnName(int column) const { return st_->ColumnName(column); }
qint64 Query::LastInsertId() const { return conn_.Backend().LastInsertId(); }

// Runs the query anew on each call. The first row stays pending, so a following Next returns that
// same row and not the second one. Without a row the result is an invalid QVariant.
QVariant Query::Scalar()
{
    Exec();
    return pendingRow_ ? st_->Column(0) : QVariant();
}

namespace {

// The result points into `def`, so the definition must outlive it. The SQL builders below take the
// name from the found field and not from the caller, so an unknown name throws before it can
// become part of a statement.
const FieldDef& FieldOf(const TableDef& def, const QString& name)
{
    for (const FieldDef& f : def.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw DbError(ErrorKind::NoSuchField, QString("Die Tabelle %1 hat kein Feld \"%2\".").arg(def.name, name.left(100)));
}

QString StoredFieldName(const TableDef& def, const QString& name) { return FieldOf(def, name).name; }

// Every row the statement gives, `columns` values each.
std::vector<QVariantList> AllRows(Statement& st, int columns)
{
    std::vector<QVariantList> rows;
    while (st.Step()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << st.Column(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

namespace {

// The statement of ReadWithLeftLookup with its values; `columns` its width.
QString LeftLookupSql(DbConnection& connection, const QString& table, const QStringList& fields,
                      const QString& keyField, const QString& lookupTable, const QString& lookupKey,
                      const QStringList& lookupFields, const std::vector<std::pair<QString, QString>>& onlyDiffering,
                      const ReadPage* page, QVariantList& params, int& width)
{
    // Both schemas are read first because each name is resolved against its own table. The result
    // columns are the fields of `a` in the given order, then those of `b`, so lookup field i
    // stands at fields.size() + i.
    const TableDef a = connection.TableSchema(table);
    const TableDef b = connection.TableSchema(lookupTable);
    QStringList columns;
    for (const QString& f : fields)
        columns << "a." + QuoteIdentifier(StoredFieldName(a, f));
    for (const QString& f : lookupFields)
        columns << "b." + QuoteIdentifier(StoredFieldName(b, f));
    const QString bKey = "b." + QuoteIdentifier(StoredFieldName(b, lookupKey));
    QString sql = "SELECT " + columns.join(", ") + " FROM " + QuoteIdentifier(a.name) + " a LEFT JOIN " +
                  QuoteIdentifier(b.name) + " b ON " + bKey + " = a." + QuoteIdentifier(StoredFieldName(a, keyField));
    QStringList where;
    if (!onlyDiffering.empty()) {
        // a missing lookup record reads as differing
        QStringList differs { bKey + " IS NULL" };
        // IS DISTINCT FROM treats null as a value: null against null is equal, null against 5
        // differs, where <> would give null and drop the record. The separate test of the lookup
        // key is still needed, since a missing record gives nulls that would equal null fields of
        // `a`.
        for (const auto& [fa, fb] : onlyDiffering)
            differs << "a." + QuoteIdentifier(StoredFieldName(a, fa)) + " IS DISTINCT FROM b." +
                           QuoteIdentifier(StoredFieldName(b, fb));
        where << "(" + differs.join(" OR ") + ")";
    }
    if (page) {
        const QString order = "a." + QuoteIdentifier(StoredFieldName(a, page->orderField));
        // Pages go on from a value, not from an offset: a null `after` reads the first page, and
        // the next call passes the last order value it got. Order values should be unique, because
        // records that share the value at a page's end are left out of the next page by the ">".
        if (!page->after.isNull()) {
            where << order + " > ?";
            params << page->after;
        }
        sql += (where.isEmpty() ? QString() : " WHERE " + where.join(" AND ")) + " ORDER BY " + order + " LIMIT ?";
        // The limit is bound after `after`, as its placeholder comes last in the text. A limit of
        // 0 or less reads one record.
        params << qint64(qMax(1, page->limit));
    } else if (!where.isEmpty()) {
        sql += " WHERE " + where.join(" AND ");
    }
    width = int(columns.size());
    return sql;
}

// The statement of ReadByKeys with its values (`keys` not empty; without `keys` every record);
// `width` the number of its columns.
QString ByKeysSql(DbConnection& connection, const QString& table, const QString& keyField, const QVariantList* keys,
                  const QStringList& fields, QVariantList& params, int& width)
{
    const TableDef def = connection.TableSchema(table);
    // The key is put in front of the requested fields, so field i of the caller is column i + 1 of
    // a row. There is no ORDER BY, so callers should match rows to their keys by column 0 and not
    // by position.
    QStringList columns{QuoteIdentifier(FieldOf(def, keyField).name)};
    for (const QString& f : fields)
        columns << QuoteIdentifier(FieldOf(def, f).name);
    width = int(columns.size());
    const QString sql = "SELECT " + columns.join(", ") + " FROM " + QuoteIdentifier(def.name);
    // InSet returns the condition and adds the values it needs to `params`, which therefore must
    // be bound together with this very text.
    return keys ? sql + " WHERE " + connection.Backend().InSet(columns.front(), *keys, params) : sql;
}

std::vector<QVariantList> ReadRows(DbConnection& connection, const QString& sql, const QVariantList& params, int columns)
{
    StatementUse st(connection.Prepare(sql));
    st->BindAll(params);
    return AllRows(*st, columns);
}

} // namespace

std::vector<QVariantList> ReadWithLeftLookup(DbConnection& connection, const QString& table, const QStringList& fields,
                                             const QString& keyField, const QString& lookupTable,
                                             const QString& lookupKey, const QStringList& lookupFields,
                                             const std::vector<std::pair<QString, QString>>& onlyDiffering,
                                             const ReadPage* page)
{
    QVariantList params;
    int columns = 0;
    const QString sql = LeftLookupSql(connection, table, fields, keyField, lookupTable, lookupKey, lookupFields,
                                      onlyDiffering, page, params, columns);
    return ReadRows(connection, sql, params, columns);
}

namespace {

// Stored and expected values are equal: blobs and texts by content (null as empty),
// numbers by value.
bool SameValue(FieldType type, const QVariant& stored, const QVariant& expected)
{
    // An invalid QVariant and a typed null count alike as null. What null equals then depends on
    // the type: for blobs and texts it is the same as empty.
    const bool storedNull = !stored.isValid() || stored.isNull();
    const bool expectedNull = !expected.isValid() || expected.isNull();
    if (IsBlobType(type))
        return (storedNull ? QByteArray() : stored.toByteArray()) == (expectedNull ? QByteArray() : expected.toByteArray());
    if (IsTextType(type) || IsMemoType(type))
        return (storedNull ? QString() : stored.toString()) == (expectedNull ? QString() : expected.toString());
    // For the remaining types null equals only null, so an expected 0 does not hold against a
    // stored null.
    if (storedNull || expectedNull)
        return storedNull == expectedNull;
    if (IsIntegerType(type) || type == FieldType::Boolean)
        return stored.toLongLong() == expected.toLongLong();
    // a floating-point column holds amounts of four decimals, read rounded once to them
    if (IsFloatType(type))
        return std::llround(stored.toDouble() * 10000.0) == std::llround(expected.toDouble() * 10000.0);
    return stored.toDouble() == expected.toDouble();
}

} // namespace

// Gives callers the same comparison that WriteEach uses for its checks. For floating-point fields
// 12.34999999 and 12.35 are equal, since both round to 123500 ten-thousandths, while 12.35 and
// 12.3501 are not.
bool SameStoredValue(FieldType type, const QVariant& stored, const QVariant& expected)
{
    return SameValue(type, stored, expected);
}

std::vector<QVariantList> ReadByKeys(DbConnection& connection, const QString& table, const QString& keyField,
                                     const QVariantList& keys, const QStringList& fields)
{
    // Returning early keeps an empty set out of ByKeysSql. The table and field names are then not
    // checked either.
    if (keys.isEmpty())
        return {};
    QVariantList params;
    int columns = 0;
    const QString sql = ByKeysSql(connection, table, keyField, &keys, fields, params, columns);
    return ReadRows(connection, sql, params, columns);
}

namespace {

// Writes each of `written.size()` groups of `source` that holds record by record, inside the
// caller's transaction: every record of a group locked and checked before the first is written.
// `source` gives per group and part its table's definition, record, statements and values.
template <class Source>
void WriteEach(DbConnection& connection, Source& source, std::vector<bool>& written)
{
    SqlBackend& backend = connection.Backend();
    for (size_t g = 0; g < written.size(); ++g) {
        bool holds = true;
        // First pass: lock, read and compare all parts of the group. Nothing is written here, so a
        // part that fails later leaves no half-written group behind.
        for (size_t p = 0; p < source.parts(g) && holds; ++p) {
            const TableDef& def = source.def(g, p);
            const qint64 id = source.id(g, p);
            // The lock comes before the read, so that the compared values are those of the locked
            // record. A refused lock only makes this group fail; the others are still tried.
            if (!backend.TryLock(def.name, id)) {
                holds = false;
                break;
            }
            connection.UnlockRecord(def.name, id);   // held until the transaction ends
            StatementUse st(connection.Prepare(source.checkSql(g, p)));
            st->Bind(1, id);
            // No row means that the record does not exist, which fails the group even if no values
            // were expected.
            if (!st->Step()) {
                holds = false;
                break;
            }
            for (size_t i = 0; i < source.expects(g, p) && holds; ++i) {
                const FieldType type = source.expectType(g, p, i);
                holds = SameValue(type, st->ColumnValue(int(i), type), source.expected(g, p, i));
            }
        }
        // The entry in `written` stays false and the loop goes on. Groups are handled in order, so
        // a later group is checked against what earlier ones wrote: if two groups expect 5 in the
        // same field and the first writes 6, the second no longer holds.
        if (!holds)
            continue;
        for (size_t p = 0; p < source.parts(g); ++p) {
            // A part without values to set serves as a condition only: its record was locked and
            // compared, but is not updated.
            if (!source.writes(g, p))
                continue;
            // All values of the part are checked before its UPDATE is prepared. An exception from
            // here leaves the whole call, not just this group, so the caller's transaction decides
            // about the groups already written.
            for (size_t s = 0; s < source.sets(g, p); ++s)
                backend.CheckValue(source.setField(g, p, s), source.set(g, p, s));
            StatementUse st(connection.Prepare(source.updateSql(g, p)));
            int n = 1;
            for (size_t s = 0; s < source.sets(g, p); ++s)
                st->Bind(n++, source.set(g, p, s));
            // The id takes the placeholder after the last set value: with two values they are 1
            // and 2, and the id is 3.
            st->Bind(n, source.id(g, p));
            st->Run();
        }
        // Also set for a group that only had conditions, so true means that the group held, not
        // that a record changed.
        written[g] = true;
    }
}

// The groups one by one: each record's statements made from its own names.
class GroupsSource {
public:
    GroupsSource(DbConnection& connection, const std::vector<GuardedGroup>& groups)
        : conn_(connection), groups_(groups)
    {
    }
    size_t parts(size_t g) const { return groups_[g].size(); }
    const TableDef& def(size_t g, size_t p)
    {
        const QString& table = groups_[g][p].table;
        // Schemas are kept under the table name as the caller wrote it. The returned reference
        // points into the hash, and inserting another table may move the entries, so it should not
        // be kept across a call for a different table.
        auto it = schemas_.find(table);
        if (it == schemas_.end())
            it = schemas_.insert(table, conn_.TableSchema(table));
        return it.value();
    }
    qint64 id(size_t g, size_t p) const { return groups_[g][p].id; }
    QString checkSql(size_t g, size_t p)
    {
        const TableDef& d = def(g, p);
        QStringList columns;
        for (const auto& e : groups_[g][p].expect)
            columns << QuoteIdentifier(FieldOf(d, e.first).name);
        // Without expected values the statement selects the constant 1, which still shows whether
        // the record exists. Otherwise column i belongs to expected value i, the order WriteEach
        // compares in.
        return "SELECT " + (columns.isEmpty() ? QString("1") : columns.join(", ")) + " FROM " +
               QuoteIdentifier(d.name) + " WHERE " + conn_.Backend().IdentityColumn(d) + " = ?";
    }
    size_t expects(size_t g, size_t p) const { return groups_[g][p].expect.size(); }
    FieldType expectType(size_t g, size_t p, size_t i) { return FieldOf(def(g, p), groups_[g][p].expect[i].first).type; }
    const QVariant& expected(size_t g, size_t p, size_t i) const { return groups_[g][p].expect[i].second; }
    bool writes(size_t g, size_t p) const { return !groups_[g][p].set.empty(); }
    size_t sets(size_t g, size_t p) const { return groups_[g][p].set.size(); }
    const FieldDef& setField(size_t g, size_t p, size_t s) { return FieldOf(def(g, p), groups_[g][p].set[s].first); }
    const QVariant& set(size_t g, size_t p, size_t s) const { return groups_[g][p].set[s].second; }
    // The placeholders follow the order of `set`, with the id last, as WriteEach binds them. An
    // empty `set` would give an UPDATE without assignments, so writes() has to be asked first.
    QString updateSql(size_t g, size_t p)
    {
        const TableDef& d = def(g, p);
        QStringList sets;
        for (const auto& s : groups_[g][p].set)
            sets << QuoteIdentifier(FieldOf(d, s.first).name) + " = ?";
        return "UPDATE " + QuoteIdentifier(d.name) + " SET " + sets.join(", ") + " WHERE " +
               conn_.Backend().IdentityColumn(d) + " = ?";
    }

private:
    DbConnection& conn_;
    const std::vector<GuardedGroup>& groups_;
    QHash<QString, TableDef> schemas_;
};

// A batch of one shape: each part's fields and statements made once, as the part is first met.
class BatchSource {
public:
    BatchSource(DbConnection& connection, const GuardedBatch& batch)
        : conn_(connection), batch_(batch), parts_(batch.Parts().size())
    {
    }
    size_t parts(size_t) const { return parts_.size(); }
    const TableDef& def(size_t, size_t p) { return part(p).def; }
    qint64 id(size_t g, size_t p) const { return batch_.Id(g, p); }
    const QString& checkSql(size_t, size_t p) { return part(p).check; }
    size_t expects(size_t, size_t p) { return part(p).expect.size(); }
    FieldType expectType(size_t, size_t p, size_t i) { return part(p).expect[i]; }
    QVariant expected(size_t g, size_t p, size_t i) const { return ToVariant(batch_.Expected(g, p, i)); }
    // Whether a part is written can differ from group to group, while its statement is shared. The
    // second test covers a part whose update text stayed empty.
    bool writes(size_t g, size_t p) { return batch_.Writes(g, p) && !part(p).set.empty(); }
    size_t sets(size_t, size_t p) { return part(p).set.size(); }
    const FieldDef& setField(size_t, size_t p, size_t s) { return part(p).set[s]; }
    QVariant set(size_t g, size_t p, size_t s) const { return ToVariant(batch_.Set(g, p, s)); }
    const QString& updateSql(size_t, size_t p) { return part(p).update; }

private:
    struct Part {
        bool made = false;
        TableDef def;
        std::vector<FieldType> expect;
        std::vector<FieldDef> set;
        QString check, update;
    };
    Part& part(size_t p)
    {
        // parts_ gets its full size in the constructor and is not resized, so references to a part
        // and its statements stay valid while other parts are being made.
        Part& part = parts_[p];
        if (part.made)
            return part;
        const GuardedBatch::Part& given = batch_.Parts()[p];
        part.def = conn_.TableSchema(given.table);
        const QString rid = conn_.Backend().IdentityColumn(part.def);
        QStringList columns, sets;
        for (const QString& name : given.expect) {
            const FieldDef& f = FieldOf(part.def, name);
            part.expect.push_back(f.type);
            columns << QuoteIdentifier(f.name);
        }
        // a part no group writes is only checked, its written fields not looked up
        for (const QString& name : batch_.AnyWrites(p) ? given.set : QStringList()) {
            const FieldDef& f = FieldOf(part.def, name);
            // The whole field definition is kept because CheckValue needs it for every group. Its
            // index matches both the placeholder and the index batch_.Set is asked with.
            part.set.push_back(f);
            sets << QuoteIdentifier(f.name) + " = ?";
        }
        part.check = "SELECT " + (columns.isEmpty() ? QString("1") : columns.join(", ")) + " FROM " +
                     QuoteIdentifier(part.def.name) + " WHERE " + rid + " = ?";
        if (!sets.isEmpty())
            part.update = "UPDATE " + QuoteIdentifier(part.def.name) + " SET " + sets.join(", ") + " WHERE " + rid + " = ?";
        part.made = true;
        return part;
    }

    DbConnection& conn_;
    const GuardedBatch& batch_;
    std::vector<Part> parts_;
};

} // namespace

// Entry g of the result tells whether group g held. There are three ways: one batch statement
// outside a transaction, the same inside one, or group by group through WriteEach if the backend
// declines the batch. Without groups nothing runs, not even `whileSent`.
std::vector<bool> WriteGuardedGroups(DbConnection& connection, const std::vector<GuardedGroup>& groups,
                                     const std::function<void()>& whileSent)
{
    std::vector<bool> written(groups.size(), false);
    if (groups.empty())
        return written;
    SqlBackend& backend = connection.Backend();
    bool ran = false;
    // The backend may call this while its statement is under way, and it is called again
    // afterwards in case the backend did not. The flag is set before `whileSent` runs, so a second
    // call does nothing, even if the first one threw.
    const std::function<void()> once = [&] {
        if (whileSent && !std::exchange(ran, true))
            whileSent();
    };
    // A server checks and writes every group in one statement, which is a transaction of
    // its own: BEGIN and COMMIT around it would be two more round trips. The hook comes
    // before the statement then, so that its error keeps nothing of the call either.
    if (connection.IsRemote() && !connection.InTransaction()) {
        DbConnection::RunPostHook();
        if (backend.WriteGuardedBatch(groups, written, once)) {
            once();
            return written;
        }
    }
    connection.RunInTransaction([&] {
        // No callback is passed on this path; `whileSent` runs after RunInTransaction has
        // returned. The post hook, in contrast, is the last step inside, so that its exception
        // leaves the block before the transaction is finished.
        if (backend.WriteGuardedBatch(groups, written, {})) {
            DbConnection::RunPostHook();
            return;
        }
        GroupsSource source(connection, groups);
        WriteEach(connection, source, written);
        DbConnection::RunPostHook();
    });
    once();
    return written;
}

std::vector<bool> WriteGuardedGroups(DbConnection& connection, const GuardedBatch& batch)
{
    // the server's batch statement takes the groups one by one
    if (connection.IsRemote())
        return WriteGuardedGroups(connection, batch.ToGroups());
    std::vector<bool> written(batch.Groups(), false);
    if (written.empty())
        return written;
    // Here the groups go straight from the batch to WriteEach, without building a GuardedGroup for
    // each one. The schemas and statement texts are made once per part, however many groups there
    // are.
    connection.RunInTransaction([&] {
        BatchSource source(connection, batch);
        WriteEach(connection, source, written);
        DbConnection::RunPostHook();
    });
    return written;
}

Pipeline::~Pipeline()
{
    // The flag is set with the first statement sent ahead and is not cleared by the Take calls, so
    // results that nobody collected are dropped here.
    if (!sentAhead_)
        return;
    try {
        conn_.Backend().DropAhead();
    } catch (...) {
        // a destructor never throws; results left ahead are dropped by the next statement's reset
    }
}

// Queues exactly one entry per call: a statement sent ahead, rows read at once if the backend does
// not send ahead, or the exception. Holding the exception back makes it appear at the Take that
// belongs to this read, and keeps later entries in step.
void Pipeline::sendRead(const QString& sql, const QVariantList& params, int columns, const QString& aheadSql)
{
    Due d;
    d.columns = columns;
    try {
        const QString& sent = aheadSql.isEmpty() ? sql : aheadSql;
        d.ahead = conn_.Backend().SendAhead(sent, params);
        if (d.ahead) {
            sentAhead_ = true;
            // Notes which of the two texts was sent, because an answer in arrays has to be
            // unpacked differently from plain rows. The read at once uses `sql` and so gives plain
            // rows.
            d.pairs = !aheadSql.isEmpty();
            conn_.Observe(sent, params);
        } else {
            d.rows = ReadRows(conn_, sql, params, columns);
        }
    } catch (...) {
        d.ahead = false;
        d.error = std::current_exception();
    }
    due_.push_back(std::move(d));
}

void Pipeline::ReadWithLeftLookup(const QString& table, const QStringList& fields, const QString& keyField,
                                  const QString& lookupTable, const QString& lookupKey, const QStringList& lookupFields,
                                  const std::vector<std::pair<QString, QString>>& onlyDiffering, const ReadPage* page)
{
    // The statement is built outside the try block of sendRead, so an unknown table or field
    // throws right here and queues nothing.
    QVariantList params;
    int columns = 0;
    const QString sql = LeftLookupSql(conn_, table, fields, keyField, lookupTable, lookupKey, lookupFields,
                                      onlyDiffering, page, params, columns);
    sendRead(sql, params, columns);
}

void Pipeline::ReadByKeys(const QString& table, const QString& keyField, const QVariantList& keys,
                          const QStringList& fields)
{
    if (keys.isEmpty()) {
        // An empty entry is queued although nothing is read. Without it the Take for this call
        // would receive the result of the next one.
        due_.push_back(Due());
        return;
    }
    QVariantList params;
    int columns = 0;
    const QString sql = ByKeysSql(conn_, table, keyField, &keys, fields, params, columns);
    sendRead(sql, params, columns);
}

void Pipeline::ReadAll(const QString& table, const QString& keyField, const QStringList& fields)
{
    QVariantList params;
    int columns = 0;
    const QString sql = ByKeysSql(conn_, table, keyField, nullptr, fields, params, columns);
    sendRead(sql, params, columns);
}

void Pipeline::ReadAllKeyValues(const QString& table, const QString& keyField, const QString& field)
{
    QVariantList params;
    int columns = 0;
    // Two texts are made for the same data: a plain SELECT of key and value, and the backend's
    // form with arrays. If the latter is empty, sendRead sends the plain one.
    const QString sql = ByKeysSql(conn_, table, keyField, nullptr, {field}, params, columns);
    const TableDef def = conn_.TableSchema(table);
    sendRead(sql, params, columns,
             conn_.Backend().KeyValueArraysSql(QuoteIdentifier(def.name), QuoteIdentifier(FieldOf(def, keyField).name),
                                               QuoteIdentifier(FieldOf(def, field).name)));
}

void Pipeline::WriteGuardedGroups(const std::vector<GuardedGroup>& groups)
{
    // The post hook is handed to the backend as a callback for the send. The fallback needs the
    // db:: prefix, because the method of the same name hides the free function.
    writeGuarded(
        groups.size(), [&] { return conn_.Backend().SendGuardedAhead(groups, [] { DbConnection::RunPostHook(); }); },
        [&] { return db::WriteGuardedGroups(conn_, groups); });
}

void Pipeline::WriteGuardedBatch(const GuardedBatch& batch)
{
    writeGuarded(
        batch.Groups(), [&] { return conn_.Backend().SendGuardedBatchAhead(batch, [] { DbConnection::RunPostHook(); }); },
        [&] { return db::WriteGuardedGroups(conn_, batch); });
}

void Pipeline::writeGuarded(size_t groups, const std::function<bool()>& sendAhead,
                            const std::function<std::vector<bool>()>& write)
{
    Due d;
    d.groups = groups;
    try {
        // With no groups nothing is sent, and `write` returns its empty result. Otherwise `write`
        // runs when the backend declines, so the records are then written during this call and not
        // at the Take.
        d.ahead = groups > 0 && sendAhead();
        if (d.ahead)
            sentAhead_ = true;
        else
            d.written = write();
    } catch (...) {
        d.ahead = false;
        d.error = std::current_exception();
    }
    due_.push_back(std::move(d));
}

Pipeline::Due Pipeline::take()
{
    if (due_.empty())
        throw DbError(ErrorKind::General, "Es steht kein Ergebnis der Datenbank aus.");
    // Results come out in the order of the calls. The entry is removed before its exception is
    // thrown, so the next Take goes on with the following call. For an entry sent ahead the caller
    // must still fetch the answer with TakeAhead, or the backend's queue and this one drift apart.
    Due d = std::move(due_.front());
    due_.pop_front();
    if (d.error)
        std::rethrow_exception(d.error);
    return d;
}

std::vector<QVariantList> Pipeline::pairRows()
{
    std::vector<QVariantList> rows;
    // The answer arrives as blocks of parallel keys and values. They are unrolled into rows of
    // two, so that TakeRows looks the same to its caller whichever text was sent.
    conn_.Backend().TakeAhead()->StepIntDouble([&](std::span<const qint64> keys, std::span<const double> values) {
        for (size_t k = 0; k < keys.size(); ++k)
            rows.push_back({keys[k], values[k]});
    });
    return rows;
}

std::vector<QVariantList> Pipeline::TakeRows()
{
    Due d = take();
    if (!d.ahead)
        return std::move(d.rows);
    if (d.pairs)
        return pairRows();
    const std::shared_ptr<Statement> st = conn_.Backend().TakeAhead();
    return AllRows(*st, d.columns);
}

void Pipeline::TakeRows(const std::function<void(const Row&)>& each)
{
    Due d = take();
    if (!d.ahead || d.pairs) {
        if (d.pairs)
            d.rows = pairRows();
        for (const QVariantList& values : d.rows)
            each(Row(values));
        return;
    }
    const std::shared_ptr<Statement> st = conn_.Backend().TakeAhead();
    // One Row serves the whole loop and shows whatever record the statement stands on. The
    // callback must read its values during the call; a Row kept for later would show another
    // record or none.
    const Row row{std::shared_ptr<const Statement>(st)};
    while (st->Step())
        each(row);
}

void Pipeline::TakeKeyValues(const std::function<void(std::span<const qint64>, std::span<const double>)>& each)
{
    Due d = take();
    if (!d.ahead) {
        std::array<qint64, Statement::kIntDoubleBlock> keys;
        std::array<double, Statement::kIntDoubleBlock> values;
        // Rows already read are handed on in blocks, as StepIntDouble does it. One row more than a
        // full block gives a second call with spans of length 1, and no rows give no call. The
        // arrays are refilled for each block, so the callback must copy what it wants to keep.
        for (size_t first = 0; first < d.rows.size(); first += keys.size()) {
            const size_t n = std::min(keys.size(), d.rows.size() - first);
            for (size_t k = 0; k < n; ++k) {
                keys[k] = d.rows[first + k].at(0).toLongLong();
                // A null value arrives as 0 here, because the spans have no place to mark it.
                values[k] = d.rows[first + k].at(1).toDouble();
            }
            each(std::span(keys).first(n), std::span(values).first(n));
        }
        return;
    }
    conn_.Backend().TakeAhead()->StepIntDouble(each);
}

bool Row::IsNull(int col) const
{
    // A Row stands either on a live statement or on a list of values already read, and each
    // accessor below makes the same choice. On the list, Qt's conversions turn a null into 0 or an
    // empty text, so ask here first where the difference matters.
    return st_ ? st_->ColumnIsNull(col) : values_->at(col).isNull();
}

qint64 Row::Int(int col) const
{
    return st_ ? st_->ColumnInt(col) : values_->at(col).toLongLong();
}

double Row::Double(int col) const
{
    return st_ ? st_->ColumnDouble(col) : values_->at(col).toDouble();
}

QString Row::Text(int col) const
{
    return st_ ? st_->ColumnText(col) : values_->at(col).toString();
}

QByteArray Row::Bytes(int col) const
{
    return st_ ? st_->ColumnBytes(col) : values_->at(col).toByteArray();
}

QByteArray Row::BytesInAnswer(int col) const
{
    // If the statement can lend its bytes, the result only points at them and saves the copy. It
    // is then valid only as long as the statement keeps that answer, so data needed longer must be
    // copied. Otherwise Bytes supplies the data.
    if (held_)
        if (const std::optional<QByteArrayView> bytes = st_->ColumnBytesHeld(col))
            return QByteArray::fromRawData(bytes->data(), bytes->size());
    return Bytes(col);
}

std::vector<bool> Pipeline::TakeWritten()
{
    Due d = take();
    if (!d.ahead)
        return std::move(d.written);
    const std::shared_ptr<Statement> st = conn_.Backend().TakeAhead();
    std::vector<bool> written(d.groups, false);
    // The answer lists the numbers of the groups that were written, and groups not listed stay
    // false. With four groups and the rows 0 and 3 the result is true, false, false, true. The
    // range check keeps an unexpected number from indexing past the vector.
    while (st->Step()) {
        const qint64 g = st->ColumnInt(0);
        if (g >= 0 && g < qint64(written.size()))
            written[size_t(g)] = true;
    }
    // A write sent ahead is noted only now that its answer has been read, and also when no group
    // held.
    conn_.NoteWrite();
    return written;
}

} // namespace db
