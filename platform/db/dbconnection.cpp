// Connections to a data folder, prepared statements and transactions over either server.
#include "platform/db/dbconnection.h"

#include "platform/db/predicate.h"
#include "platform/db/sqlbackend.h"

#include <array>
#include <QLocale>
#include <QSet>
#include <utility>
#include <QUuid>

namespace db {

namespace {

// The hook is a function-local static, so it is built on first use and one hook serves every
// connection of the process. The reference lets SetPostHook assign to it and RunPostHook test it.
std::function<void()>& PostHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

// Accepts 1 to 128 UTF-16 units without white space at either end. A space inside is allowed: "a
// b" passes, " a" does not. Control characters and the listed quoting characters are refused.
bool ValidName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > 128 || name != name.trimmed())
        return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c == '"' || c == '$' || c == '[' || c == ']' || c == '`')
            return false;
    return true;
}

// Walks the query tree and gives true only if the server can evaluate all of it; one node it
// cannot take, at any depth, makes the answer false for the whole tree. An infix term is such a
// node, and so is a Not where FullTextNot() is false.
bool SqlBackend::FullTextNative(const FullTextNode& n) const
{
    if (n.kind == FullTextNode::Kind::Term)
        return !n.infix;
    if (n.kind == FullTextNode::Kind::Not && !FullTextNot())
        return false;
    for (const auto& c : n.children)
        if (!FullTextNative(c))
            return false;
    return true;
}

// Wraps a name in double quotes and doubles those inside it, as SQL requires: a"b becomes "a""b".
// The name is not checked here; that is ValidName's part.
QString QuoteIdentifier(const QString& name)
{
    QString q;
    q.reserve(name.size() + 2);
    q += u'"';
    if (name.contains(u'"')) {
        for (const QChar c : name) {
            if (c == u'"')
                q += c;   // doubled inside
            q += c;
        }
    } else {
        q += name;
    }
    q += u'"';
    return q;
}

// ---------------------------------------------------------------------------
// Statement

void Statement::Reset()
{
    // Old values are dropped and the report flag is cleared, so the next run is reported to the
    // observer with its own bindings only.
    bound_.clear();
    observed_ = false;
    DoReset();
}

void Statement::Rewind()
{
    // bound_ stays as it is: a second run with the same bindings is reported again, with the same
    // values.
    observed_ = false;
    DoRewind();
}

void Statement::Bind(int index, const QVariant& value)
{
    if (observer_ && *observer_) {
        // Values may be bound in any order, so the list grows to reach the index. Binding index 3
        // first gives three empty entries, then fills the one at position 2.
        while (bound_.size() < index)
            bound_ << QVariant();
        bound_[index - 1] = value;
    }
    DoBind(index, value);
}

bool Statement::Step()
{
    if (!observed_ && observer_ && *observer_) {
        // One run is reported once, although Step is called for each row: a result of 10 rows
        // takes 11 calls and gives one report. Reset and Rewind arm it again.
        observed_ = true;
        (*observer_)(sql_, bound_);
    }
    return DoStep();
}

void Statement::StepIntDouble(const IntDoubleBlock& each)
{
    // an observed statement is seen by its first Step
    const bool seen = observed_ || !observer_ || !*observer_;
    // DoStepIntDouble does not pass through Step, so it may run only when no report to the
    // observer is due. When it returns false it has stepped nothing, and the loop below starts at
    // the same row.
    if (seen && DoStepIntDouble(each))
        return;
    std::array<qint64, kIntDoubleBlock> ints;
    std::array<double, kIntDoubleBlock> doubles;
    size_t n = 0;
    // Rows are gathered in blocks of 256: 600 rows arrive as 256, 256 and 88. The spans point into
    // the local arrays, which the next block overwrites, so `each` must not keep them.
    while (Step()) {
        ints[n] = ColumnInt(0);
        doubles[n] = ColumnDouble(1);
        if (++n == kIntDoubleBlock) {
            each(ints, doubles);
            n = 0;
        }
    }
    // Hands over the last, partly filled block. With no rows, or exactly 512, n is 0 here and no
    // empty block is sent.
    if (n > 0)
        each(std::span(ints).first(n), std::span(doubles).first(n));
}

// `first` is the parameter index of the first value: three values with first = 2 go to parameters
// 2, 3 and 4. Parameters outside that range keep what they had.
void Statement::BindAll(const QVariantList& values, int first)
{
    for (int i = 0; i < values.size(); ++i)
        Bind(first + i, values[i]);
}

// Goes by the kind of the stored value, not by the field's declared type; ColumnValue does the
// latter. NULL becomes an invalid QVariant.
QVariant Statement::Column(int col) const
{
    switch (ColumnType(col)) {
    case Kind::Integer: return qint64(ColumnInt(col));
    case Kind::Float: return ColumnDouble(col);
    case Kind::Text: return ColumnText(col);
    case Kind::Blob: return ColumnBytes(col);
    default: return QVariant();
    }
}

QVariant Statement::ColumnValue(int col, FieldType t) const
{
    const Kind ct = ColumnType(col);
    // NULL is settled before any conversion, so an integer or boolean field without a value stays
    // distinct from 0 and false.
    if (ct == Kind::Null)
        return QVariant();
    // A text field may hold a value of another kind; it is then read by its own kind and turned
    // into text, so a stored integer 42 gives "42".
    if (IsTextType(t))
        return ct == Kind::Text ? ColumnText(col) : Column(col).toString();
    if (IsIntegerType(t))
        return ColumnInt(col);
    if (t == FieldType::Boolean)
        return ColumnInt(col) != 0;
    if (IsDateType(t)) {
        const double d = ColumnDouble(col);
        // A date stored as 0 counts as no date and reads like NULL.
        return d != 0 ? QVariant(d) : QVariant();
    }
    if (IsFloatType(t))
        return ColumnDouble(col);
    if (IsBlobType(t))
        return ct == Kind::Text ? ColumnText(col).toUtf8() : ColumnBytes(col);
    // Field types that none of the branches above took: bytes stay bytes, everything else is read
    // as text.
    if (ct == Kind::Blob)
        return ColumnBytes(col);
    return ColumnText(col);
}

// ---------------------------------------------------------------------------
// DbConnection

DbConnection::DbConnection() : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

DbConnection::~DbConnection()
{
    try {
        Close();
    } catch (...) {
        // a destructor never throws; the server ends the session of a dropped connection
    }
}

bool DbConnection::IsConnected() const { return backend_ && backend_->IsOpen(); }
QString DbConnection::Path() const { return backend_ ? backend_->Path() : QString(); }
QString DbConnection::DatabaseFile() const { return backend_ ? backend_->DatabaseFile() : QString(); }

// The gate for methods that need a server: it throws WrongState rather than hand out a reference
// to nothing. Methods that also work without a connection test backend_ themselves.
SqlBackend& DbConnection::Backend() const
{
    if (!IsConnected())
        throw DbError(ErrorKind::WrongState, "Keine Verbindung zur Datenbank.");
    return *backend_;
}

// Keeps what follows the last slash and drops the extension, but leaves the case alone, so callers
// that compare names must ignore case. The result can be empty or invalid: "data/" gives an empty
// string, which ValidName then refuses.
QString DbConnection::NormalizeTableName(const QString& name)
{
    QString n = name.trimmed();
    n.replace('\\', '/');
    n = n.section('/', -1);
    if (n.endsWith(".adt", Qt::CaseInsensitive))
        n.chop(4);
    return n;
}

void DbConnection::Open(const QString& folder, int serverTypes, bool create)
{
    // The old connection is closed first, so a failed Open leaves the object unconnected and does
    // not return to the previous folder.
    Close();
    // One set bit decides: a value of 3, holding both types, opens SQLite.
    auto backend = (serverTypes & stLocal) ? MakeSqliteBackend(*this) : MakePgBackend(*this);
    backend_ = std::move(backend);
    serverTypes_ = serverTypes;
    try {
        backend_->Open(folder, create);
    } catch (...) {
        cache_.clear();
        backend_.reset();
        throw;
    }
}

void DbConnection::Close()
{
    if (!backend_)
        return;
    backend_->Close();
    cache_.clear();
    schemas_.clear();
    backend_.reset();
    // A level left over from the closed connection would make a later Reconnect refuse as if a
    // transaction had been lost.
    savepointDepth_ = 0;
    openLevels_ = 0;
}

void DbConnection::ClearStatements() { cache_.clear(); }

bool DbConnection::SessionLost() const { return backend_ && backend_->Lost(); }

quint64 DbConnection::CommitsSent() const { return backend_ ? backend_->CommitsSent() : 0; }

void DbConnection::Reconnect()
{
    // A new session cannot carry on a lost transaction: the statements still to come would be
    // stored without the earlier ones. The caller has to roll back to level 0 first.
    if (openLevels_ > 0)
        throw DbError(ErrorKind::ServerUnreachable,
                      "Die Verbindung zum Datenbankserver ist abgebrochen. Der letzte Vorgang wurde nicht gespeichert.");
    Backend().Reopen();
}

void DbConnection::SessionReopened()
{
    // Prepared statements belong to the session that made them, so they are dropped and prepared
    // afresh when next asked for.
    cache_.clear();
    savepointDepth_ = 0;
    openLevels_ = 0;
    unlocksInTransaction_.clear();
    ++sessions_;
    ++ownWrites_;   // tables read again
}

std::shared_ptr<Statement> DbConnection::Prepare(const QString& sql)
{
    SqlBackend& b = Backend();
    // This comes before the cache lookup because a new session empties the cache, which would
    // leave an iterator taken earlier invalid.
    if (b.Lost())
        Reconnect();
    auto it = cache_.find(sql);
    // A busy statement is in the middle of its rows and cannot be shared. A second one is prepared
    // for the same SQL; it stays out of the cache and lives as long as its caller holds it.
    if (it != cache_.end() && !it.value()->busy)
        return it.value();
    auto stmt = b.Prepare(sql);
    stmt->sql_ = sql;
    // The statement points to the connection's observer member, not to a copy, so an observer set
    // or removed later also applies to statements already cached.
    stmt->observer_ = &observer_;
    if (it == cache_.end()) {
        // The cache is emptied as a whole once it holds 401 texts and another arrives. Statements
        // in use survive, since their users share ownership.
        if (cache_.size() > 400)
            cache_.clear();
        cache_.insert(sql, stmt);
    }
    return stmt;
}

QStringList DbConnection::ExplainPlan(const QString& sql, const QVariantList& params)
{
    // prepared outside the cache: the observer does not see it
    auto st = Backend().Prepare((IsRemote() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql);
    st->Reset();
    st->BindAll(params);
    QStringList lines;
    // The readable text is in the last column on both servers: SQLite puts its id columns before
    // it, PostgreSQL returns a single column.
    while (st->Step())
        lines << st->ColumnText(st->ColumnCount() - 1);
    return lines;
}

void DbConnection::Exec(const QString& sql)
{
    auto st = Prepare(sql);
    // Resets the statement and clears its busy mark on leaving, also when Run throws; otherwise
    // the cached statement would stay busy and never be reused.
    StatementUse use(st);
    use->Run();
}

DbConnection::BulkWriteScope::BulkWriteScope(DbConnection& connection) : conn_(connection)
{
    conn_.Backend().BulkWrites(true);
}

DbConnection::BulkWriteScope::~BulkWriteScope()
{
    try {
        conn_.Backend().BulkWrites(false);
    } catch (...) {
        // a destructor never throws; bulk writing ends with the transaction or the session
    }
}

void DbConnection::SettleLog()
{
    // Does nothing inside a transaction, since SQLite cannot checkpoint while the same connection
    // has a write transaction open.
    if (!InTransaction())
        Backend().SettleLog();
}

quint64 DbConnection::ChangeStamp()
{
    // The server's stamp fills the upper 32 bits and this connection's own count is added below: 5
    // and 3 give 5 * 2^32 + 3. Compare stamps only for equality; their size has no meaning.
    return (Backend().ChangeStamp() << 32) + ownWrites_;
}

bool DbConnection::StepStamped(Statement& st, quint64& stamp)
{
    quint64 server = 0;
    const bool row = Backend().StepStamped(st, server);
    // Put together exactly as in ChangeStamp, so stamps from the two methods can be compared.
    stamp = (server << 32) + ownWrites_;
    return row;
}

// Answers a missing table with an empty optional instead of an exception;
// DbConnection::TableSchema turns that into NoSuchTable.
std::optional<TableDef> SqlBackend::FindTableSchema(const QString& name)
{
    const QString table = CanonicalTable(name);
    if (table.isEmpty())
        return std::nullopt;
    return TableSchema(table);
}

bool SqlBackend::StepStamped(Statement& st, quint64& stamp)
{
    // The stamp must be read before the rows. A change committed in between then leaves newer rows
    // with an older stamp, which costs one needless re-read; the other way round, old rows would
    // pass as current.
    stamp = ChangeStamp();
    return st.Step();
}

QString DbConnection::CommitNotKnownText()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver brach ab, als der Vorgang abgeschlossen wurde; "
                          "ob er gespeichert wurde, ist nicht bekannt.");
}

bool DbConnection::InTransaction() const
{
    // a lost session's transaction went with it, though libpq may not have seen the socket close yet
    return IsConnected() && !backend_->Lost() && backend_->InTransaction();
}

// Three nested calls send the begin statement, SAVEPOINT sp1 and SAVEPOINT sp2, leaving
// openLevels_ at 3 and savepointDepth_ at 2. The counters move only after the statement succeeded.
void DbConnection::BeginTransaction()
{
    if (!InTransaction()) {
        // A lost session also counts as not in a transaction. Without this test an inner call
        // would quietly begin a new transaction, with the outer one's work gone.
        if (openLevels_ > 0 && SessionLost())
            Reconnect();   // throws: the open transaction is lost
        Exec(Backend().BeginSql());
        savepointDepth_ = 0;
        openLevels_ = 1;
    } else {
        Exec(QString("SAVEPOINT sp%1").arg(savepointDepth_ + 1));
        ++savepointDepth_;
        ++openLevels_;
    }
}

void DbConnection::Commit()
{
    if (openLevels_ > 0 && SessionLost())
        Reconnect();   // throws: nothing of the transaction was stored
    if (!InTransaction()) {
        openLevels_ = 0;
        return;
    }
    // An inner level only releases its save point; its changes reach the database with the
    // outermost COMMIT and are still undone by an outer Rollback.
    if (savepointDepth_ > 0) {
        Exec(QString("RELEASE sp%1").arg(savepointDepth_));
        --savepointDepth_;
    } else {
        // The count taken beforehand shows whether the COMMIT left this machine: if it is
        // unchanged after the failure, nothing was stored and the original error is passed on.
        const quint64 sent = CommitsSent();
        try {
            Exec("COMMIT");
        } catch (const DbError& e) {
            // a COMMIT that went out may have been stored; one that never left was not
            if (e.kind() != ErrorKind::ServerUnreachable || CommitsSent() == sent)
                throw;
            throw DbError(ErrorKind::ServerUnreachable, CommitNotKnownText(), true);
        }
        backend_->TransactionEnded();
        // The commit made the unlocks final, so Rollback has nothing left to repeat.
        unlocksInTransaction_.clear();
    }
    openLevels_ = qMax(0, openLevels_ - 1);
    ++ownWrites_;
}

void DbConnection::Rollback()
{
    // No SQL is sent on a lost session; each call only takes one level off. With two levels open
    // the first call leaves 1 and the second 0, and only then does Reconnect agree to open a new
    // session.
    if (SessionLost()) {
        // the server rolled the transaction back with its session
        openLevels_ = qMax(0, openLevels_ - 1);
        savepointDepth_ = qMax(0, savepointDepth_ - 1);
        if (openLevels_ == 0) {
            savepointDepth_ = 0;
            unlocksInTransaction_.clear();
        }
        ++ownWrites_;
        return;
    }
    openLevels_ = qMax(0, openLevels_ - 1);
    if (!InTransaction()) {
        openLevels_ = 0;
        return;
    }
    if (savepointDepth_ > 0) {
        // ROLLBACK TO undoes the work but keeps the save point, so RELEASE has to remove it. Both
        // statements name the same one: at depth 2 each says sp2, and the depth is 1 afterwards.
        Exec(QString("ROLLBACK TO sp%1").arg(savepointDepth_));
        Exec(QString("RELEASE sp%1").arg(savepointDepth_--));
    } else {
        Exec("ROLLBACK");
        backend_->TransactionEnded();
        // locks released inside the transaction came back with it
        const auto unlocks = std::exchange(unlocksInTransaction_, {});
        for (const auto& [table, rowId] : unlocks) {
            try {
                backend_->Unlock(table, rowId);
            } catch (const DbError&) {
                // a lock that cannot be given back goes with the session; the rollback's own result stands
            }
        }
    }
    // tables re-read what the rollback restored
    ++ownWrites_;
}

// Commit stands inside the try block, so a failed commit is rolled back like a failed body. Within
// an open transaction only the save point is undone, and an outer caller that catches the
// exception can go on.
void DbConnection::RunInTransaction(const std::function<void()>& body)
{
    BeginTransaction();
    try {
        body();
        Commit();
    } catch (...) {
        try {
            Rollback();
        } catch (const DbError&) {
            // the body's error is the one passed on; a broken session has rolled back by itself
        }
        throw;
    }
}

// Installs the new callback and keeps the one it replaces, which the destructor puts back. Nested
// scopes must therefore end in reverse order of their creation.
DbConnection::AnswerWaitScope::AnswerWaitScope(DbConnection& connection, std::function<void()> whileWaiting)
    : conn_(connection), previous_(std::exchange(connection.whileWaiting_, std::move(whileWaiting)))
{
}

DbConnection::AnswerWaitScope::~AnswerWaitScope() { conn_.whileWaiting_ = std::move(previous_); }

DbConnection::AnswerLimit::AnswerLimit(DbConnection& connection, bool eachAnswer) : conn_(connection)
{
    // Only the outermost scope starts the limit; a nested one just raises the count, and its
    // `eachAnswer` has no effect.
    if (conn_.answerLimits_++ == 0 && conn_.backend_)
        conn_.backend_->BeginAnswerLimit(conn_.backend_->AnswerWaitMs(), eachAnswer);
}

DbConnection::AnswerLimit::~AnswerLimit()
{
    if (--conn_.answerLimits_ == 0 && conn_.backend_)
        conn_.backend_->EndAnswerLimit();
}

bool DbConnection::AnswerLimitRanOut() const { return backend_ && backend_->AnswerLimitRanOut(); }

int DbConnection::AnswerWaitMs() const { return backend_ ? backend_->AnswerWaitMs() : 0; }

QString DbConnection::NoAnswerText(int ms)
{
    // Milliseconds become seconds in German notation: 1500 gives "1,5" and 15000 gives "15".
    return QStringLiteral("Der Datenbankserver hat %1 Sekunden lang nicht geantwortet; die Verbindung wurde getrennt.")
        .arg(QLocale(QLocale::German).toString(ms / 1000.0, 'g', 6));
}

void DbConnection::SetPostHook(std::function<void()> hook) { PostHook() = std::move(hook); }

void DbConnection::RunPostHook()
{
    if (PostHook())
        PostHook()();
}

// --- schema

QString DbConnection::canonicalTable(const QString& name)
{
    // An invalid name gives the same empty result as a missing table and is not passed to the
    // backend, so TableExists answers false for it.
    const QString n = NormalizeTableName(name);
    if (!ValidName(n))
        return QString();
    return Backend().CanonicalTable(n);
}

bool DbConnection::TableExists(const QString& name)
{
    return !canonicalTable(name).isEmpty();
}

QStringList DbConnection::TableNames()
{
    return Backend().TableNames();
}

TableDef DbConnection::TableSchema(const QString& name)
{
    // table names are the same in any case
    const QString key = schemaScopes_ > 0 ? NormalizeTableName(name).toLower() : QString();
    // Definitions are kept only while a SchemaScope is alive; outside one, each call asks the
    // backend and so sees changes made by other connections.
    if (schemaScopes_ > 0) {
        const auto it = schemas_.constFind(key);
        if (it != schemas_.constEnd())
            return it.value();
    }
    const QString normal = NormalizeTableName(name);
    std::optional<TableDef> found = ValidName(normal) ? Backend().FindTableSchema(normal) : std::nullopt;
    if (!found)
        throw DbError(ErrorKind::NoSuchTable, Backend().NoSuchTableText(normal));
    TableDef def = std::move(*found);
    // Only tables that were found are kept. A missing one is looked up again next time, so it is
    // found once another connection has created it.
    if (schemaScopes_ > 0)
        schemas_.insert(key, def);
    return def;
}

void DbConnection::CreateTable(const TableDef& definition)
{
    TableDef def = definition;
    const QString table = NormalizeTableName(def.name);
    def.name = table;
    if (!ValidName(table) || table.startsWith("sqlite_") || table.startsWith("__"))
        throw DbError(ErrorKind::InvalidValue, QString("Der Tabellenname \"%1\" ist ungültig.").arg(definition.name.left(100)));
    if (def.fields.isEmpty())
        throw DbError(ErrorKind::InvalidValue, QString("Die Tabelle \"%1\" hat keine Felder.").arg(table));
    if (TableExists(table))
        throw DbError(ErrorKind::InvalidValue, QString("Die Tabelle \"%1\" existiert bereits.").arg(table));
    // Names are compared in lower case, so "Name" and "NAME" count as duplicates.
    QSet<QString> seen;
    bool autoinc = false;
    for (const FieldDef& f : def.fields) {
        if (!ValidName(f.name) || seen.contains(f.name.toLower()))
            throw DbError(ErrorKind::InvalidValue, QString("Der Feldname \"%1\" ist ungültig oder doppelt.").arg(f.name.left(100)));
        seen.insert(f.name.toLower());
        if (f.type == FieldType::AutoInc) {
            if (autoinc)
                throw DbError(ErrorKind::InvalidValue, "Eine Tabelle kann nur ein Autoinkrement-Feld haben.");
            autoinc = true;
        } else if (f.type == FieldType::Unknown || f.type == FieldType::Cursor || f.type == FieldType::ADT) {
            throw DbError(ErrorKind::InvalidValue, QString("Typ für Feld '%1' ist unbekannt").arg(f.name));
        }
    }
    // Finds a field in any case, or returns null. The pointer leads into def.fields and holds only
    // while that list is unchanged.
    auto fieldOf = [&](const QString& name) -> const FieldDef* {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    QSet<QString> ixNames;
    for (const IndexDef& ix : def.indexes) {
        if (!ValidName(ix.name) || ixNames.contains(ix.name.toLower()) || ix.fields.isEmpty())
            throw DbError(ErrorKind::InvalidValue, QString("Der Indexname \"%1\" ist ungültig oder doppelt.").arg(ix.name.left(100)));
        ixNames.insert(ix.name.toLower());
        for (const QString& fn : ix.fields) {
            const FieldDef* f = fieldOf(fn);
            if (!f)
                throw DbError(ErrorKind::NoSuchField,
                    QString("Das Feld \"%1\" des Index \"%2\" existiert nicht.").arg(fn.left(100), ix.name));
            // Memo fields may go into a full-text index but not into an ordinary one; blob fields
            // into neither.
            if (ix.has(ixFullText)) {
                if (!IsTextType(f->type) && !IsMemoType(f->type))
                    throw DbError(ErrorKind::InvalidValue,
                        QString("Das Feld \"%1\" ist kein Textfeld und kann nicht in den Volltextindex.").arg(f->name));
            } else if (IsMemoType(f->type) || IsBlobType(f->type)) {
                throw DbError(ErrorKind::InvalidValue,
                    QString("Über das Feld \"%1\" kann kein Index angelegt werden.").arg(f->name));
            }
        }
    }
    // All checks are done before this point, so an invalid definition opens no transaction. If the
    // backend fails halfway, the rollback removes what it had created.
    RunInTransaction([&] { Backend().CreateTable(def); });
    // Cached statements and kept definitions may describe the schema as it was before the change.
    cache_.clear();
    schemas_.clear();
}

void DbConnection::AddIndex(const QString& table, const IndexDef& index)
{
    TableDef def = TableSchema(table);
    for (const IndexDef& ix : def.indexes)
        if (ix.name.compare(index.name, Qt::CaseInsensitive) == 0)
            throw DbError(ErrorKind::InvalidValue, QString("Der Index \"%1\" existiert bereits.").arg(index.name));
    if (index.has(ixFullText))
        throw DbError(ErrorKind::InvalidValue, "Ein Volltextindex wird mit der Tabelle angelegt.");
    for (const QString& fn : index.fields) {
        const FieldDef* f = nullptr;
        for (const FieldDef& d : def.fields)
            if (d.name.compare(fn, Qt::CaseInsensitive) == 0) f = &d;
        // A memo or blob field is refused with the same error kind as a field that does not exist.
        if (!f || IsMemoType(f->type) || IsBlobType(f->type))
            throw DbError(ErrorKind::NoSuchField, QString("Das Feld \"%1\" kann nicht indiziert werden.").arg(fn.left(100)));
    }
    if (!ValidName(index.name) || index.fields.isEmpty())
        throw DbError(ErrorKind::InvalidValue, QString("Der Indexname \"%1\" ist ungültig.").arg(index.name.left(100)));
    RunInTransaction([&] { Backend().AddIndex(def, index); });
    cache_.clear();
    schemas_.clear();
}

void DbConnection::DropTable(const QString& name)
{
    const QString table = canonicalTable(name);
    if (table.isEmpty())
        return;
    // The definition is read while the table still exists, because the backend needs it for the
    // drop.
    const TableDef def = TableSchema(table);
    RunInTransaction([&] { Backend().DropTable(def); });
    cache_.clear();
    schemas_.clear();
}

// --- record locks

void DbConnection::throwLocked(const QString& table) const
{
    throw DbError(ErrorKind::RecordLocked,
        QString("Der Datensatz wird gerade von einem anderen Benutzer bearbeitet und ist gesperrt "
                "(Tabelle \"%1\"). Warten Sie einen Augenblick und wiederholen Sie den Vorgang.").arg(table));
}

void DbConnection::LockRecord(const QString& table, qint64 rowId)
{
    if (!Backend().TryLock(table, rowId))
        throwLocked(table);
}

void DbConnection::UnlockRecord(const QString& table, qint64 rowId)
{
    if (!IsConnected())
        return;
    backend_->Unlock(table, rowId);
    // Noted only after the unlock succeeded, and only inside a transaction: a rollback would bring
    // the lock back, and Rollback uses this list to release it again.
    if (backend_->InTransaction())
        unlocksInTransaction_.append({table, rowId});
}

bool DbConnection::IsLockedByOther(const QString& table, qint64 rowId)
{
    return Backend().IsLockedByOther(table, rowId);
}

} // namespace db
