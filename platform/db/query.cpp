// Queries with bound parameters, reads with lookups or by keys, guarded writes, pipelines.
#include "platform/db/query.h"

#include "platform/db/dbconnection.h"
#include "platform/db/guardedbatch.h"

#include "platform/db/sqlbackend.h"

#include <cmath>
#include <QHash>

namespace db {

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

Query& Query::Bind(const QVariant& value)
{
    if (nextParam_ > st_->ParameterCount())
        throw DbError(ErrorKind::InvalidValue, "Zu viele Werte für die Abfrage.");
    st_->Bind(nextParam_++, value);
    return *this;
}

Query& Query::Bind(const QString& name, const QVariant& value)
{
    const int index = st_->ParameterIndex(name.startsWith(':') ? name : ":" + name);
    if (index == 0)
        throw DbError(ErrorKind::InvalidValue, QString("Die Abfrage hat keinen Parameter \"%1\".").arg(name.left(100)));
    st_->Bind(index, value);
    return *this;
}

void Query::Exec()
{
    if (executed_)
        st_->Rewind();
    executed_ = true;
    done_ = false;
    pendingRow_ = st_->Step();
    if (!pendingRow_) {
        done_ = true;
        conn_.NoteWrite();
    }
}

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
    for (int i = 0; i < st_->ColumnCount(); ++i)
        if (st_->ColumnName(i).compare(column, Qt::CaseInsensitive) == 0)
            return st_->Column(i);
    throw DbError(ErrorKind::NoSuchField, QString("Die Abfrage hat keine Spalte \"%1\".").arg(column.left(100)));
}

int Query::ColumnCount() const { return st_->ColumnCount(); }
QString Query::ColumnName(int column) const { return st_->ColumnName(column); }
qint64 Query::LastInsertId() const { return conn_.Backend().LastInsertId(); }

QVariant Query::Scalar()
{
    Exec();
    return pendingRow_ ? st_->Column(0) : QVariant();
}

namespace {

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
        for (const auto& [fa, fb] : onlyDiffering)
            differs << "a." + QuoteIdentifier(StoredFieldName(a, fa)) + " IS DISTINCT FROM b." +
                           QuoteIdentifier(StoredFieldName(b, fb));
        where << "(" + differs.join(" OR ") + ")";
    }
    if (page) {
        const QString order = "a." + QuoteIdentifier(StoredFieldName(a, page->orderField));
        if (!page->after.isNull()) {
            where << order + " > ?";
            params << page->after;
        }
        sql += (where.isEmpty() ? QString() : " WHERE " + where.join(" AND ")) + " ORDER BY " + order + " LIMIT ?";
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
    QStringList columns{QuoteIdentifier(FieldOf(def, keyField).name)};
    for (const QString& f : fields)
        columns << QuoteIdentifier(FieldOf(def, f).name);
    width = int(columns.size());
    const QString sql = "SELECT " + columns.join(", ") + " FROM " + QuoteIdentifier(def.name);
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
    const bool storedNull = !stored.isValid() || stored.isNull();
    const bool expectedNull = !expected.isValid() || expected.isNull();
    if (IsBlobType(type))
        return (storedNull ? QByteArray() : stored.toByteArray()) == (expectedNull ? QByteArray() : expected.toByteArray());
    if (IsTextType(type) || IsMemoType(type))
        return (storedNull ? QString() : stored.toString()) == (expectedNull ? QString() : expected.toString());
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

bool SameStoredValue(FieldType type, const QVariant& stored, const QVariant& expected)
{
    return SameValue(type, stored, expected);
}

std::vector<QVariantList> ReadByKeys(DbConnection& connection, const QString& table, const QString& keyField,
                                     const QVariantList& keys, const QStringList& fields)
{
    if (keys.isEmpty())
        return {};
    QVariantList params;
    int columns = 0;
    const QString sql = ByKeysSql(connection, table, keyField, &keys, fields, params, columns);
    return ReadRows(connection, sql, params, columns);
}

std::vector<bool> WriteGuardedGroups(DbConnection& connection, const std::vector<GuardedGroup>& groups)
{
    std::vector<bool> written(groups.size(), false);
    if (groups.empty())
        return written;
    QHash<QString, TableDef> schemas;
    auto schemaOf = [&](const QString& table) -> const TableDef& {
        auto it = schemas.find(table);
        if (it == schemas.end())
            it = schemas.insert(table, connection.TableSchema(table));
        return it.value();
    };
    SqlBackend& backend = connection.Backend();
    // A server checks and writes every group in one statement, which is a transaction of
    // its own: BEGIN and COMMIT around it would be two more round trips. The hook comes
    // before the statement then, so that its error keeps nothing of the call either.
    if (connection.IsRemote() && !connection.InTransaction()) {
        DbConnection::RunPostHook();
        if (backend.WriteGuardedBatch(groups, written))
            return written;
    }
    connection.RunInTransaction([&] {
        if (backend.WriteGuardedBatch(groups, written)) {
            DbConnection::RunPostHook();
            return;
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            // every record locked and checked before the first is written
            bool holds = true;
            for (const GuardedWrite& w : groups[g]) {
                const TableDef& def = schemaOf(w.table);
                if (!backend.TryLock(def.name, w.id)) {
                    holds = false;
                    break;
                }
                connection.UnlockRecord(def.name, w.id);   // held until the transaction ends
                QStringList columns;
                for (const auto& e : w.expect)
                    columns << QuoteIdentifier(FieldOf(def, e.first).name);
                StatementUse st(connection.Prepare("SELECT " + (columns.isEmpty() ? QString("1") : columns.join(", ")) +
                                                   " FROM " + QuoteIdentifier(def.name) + " WHERE " +
                                                   backend.IdentityColumn(def) + " = ?"));
                st->Bind(1, w.id);
                if (!st->Step()) {
                    holds = false;
                    break;
                }
                for (int i = 0; i < int(w.expect.size()) && holds; ++i) {
                    const FieldType type = FieldOf(def, w.expect[size_t(i)].first).type;
                    holds = SameValue(type, st->ColumnValue(i, type), w.expect[size_t(i)].second);
                }
                if (!holds)
                    break;
            }
            if (!holds)
                continue;
            for (const GuardedWrite& w : groups[g]) {
                if (w.set.empty())
                    continue;
                const TableDef& def = schemaOf(w.table);
                QStringList sets;
                for (const auto& s : w.set) {
                    const FieldDef& f = FieldOf(def, s.first);
                    backend.CheckValue(f, s.second);
                    sets << QuoteIdentifier(f.name) + " = ?";
                }
                StatementUse st(connection.Prepare("UPDATE " + QuoteIdentifier(def.name) + " SET " + sets.join(", ") +
                                                   " WHERE " + backend.IdentityColumn(def) + " = ?"));
                int p = 1;
                for (const auto& s : w.set)
                    st->Bind(p++, s.second);
                st->Bind(p, w.id);
                st->Run();
            }
            written[g] = true;
        }
        DbConnection::RunPostHook();
    });
    return written;
}

Pipeline::~Pipeline()
{
    if (!sentAhead_)
        return;
    try {
        conn_.Backend().DropAhead();
    } catch (...) {
        // a destructor never throws; results left ahead are dropped by the next statement's reset
    }
}

void Pipeline::sendRead(const QString& sql, const QVariantList& params, int columns)
{
    Due d;
    d.columns = columns;
    try {
        d.ahead = conn_.Backend().SendAhead(sql, params);
        if (d.ahead) {
            sentAhead_ = true;
            conn_.Observe(sql, params);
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

void Pipeline::WriteGuardedGroups(const std::vector<GuardedGroup>& groups)
{
    Due d;
    d.groups = groups.size();
    try {
        d.ahead = !groups.empty() && conn_.Backend().SendGuardedAhead(groups, [] { DbConnection::RunPostHook(); });
        if (d.ahead)
            sentAhead_ = true;
        else
            d.written = db::WriteGuardedGroups(conn_, groups);
    } catch (...) {
        d.ahead = false;
        d.error = std::current_exception();
    }
    due_.push_back(std::move(d));
}

void Pipeline::WriteGuardedBatch(const GuardedBatch& batch)
{
    Due d;
    d.groups = batch.Groups();
    try {
        d.ahead = d.groups > 0 && conn_.Backend().SendGuardedBatchAhead(batch, [] { DbConnection::RunPostHook(); });
        if (d.ahead)
            sentAhead_ = true;
        else
            d.written = db::WriteGuardedGroups(conn_, batch.ToGroups());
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
    Due d = std::move(due_.front());
    due_.pop_front();
    if (d.error)
        std::rethrow_exception(d.error);
    return d;
}

std::vector<QVariantList> Pipeline::TakeRows()
{
    Due d = take();
    if (!d.ahead)
        return std::move(d.rows);
    const std::shared_ptr<Statement> st = conn_.Backend().TakeAhead();
    return AllRows(*st, d.columns);
}

void Pipeline::TakeRows(const std::function<void(const Row&)>& each)
{
    Due d = take();
    if (!d.ahead) {
        for (const QVariantList& values : d.rows)
            each(Row(values));
        return;
    }
    const std::shared_ptr<Statement> st = conn_.Backend().TakeAhead();
    const Row row{std::shared_ptr<const Statement>(st)};
    while (st->Step())
        each(row);
}

bool Row::IsNull(int col) const
{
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
    while (st->Step()) {
        const qint64 g = st->ColumnInt(0);
        if (g >= 0 && g < qint64(written.size()))
            written[size_t(g)] = true;
    }
    conn_.NoteWrite();
    return written;
}

} // namespace db
