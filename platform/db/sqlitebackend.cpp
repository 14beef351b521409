// The local server: one SQLite database "tramvik.db" in the data folder.
#include "platform/db/dbconnection.h"
#include "platform/db/predicate.h"
#include "platform/db/sqlbackend.h"

#include "platform/filelock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <optional>

// The local server: one SQLite database "tramvik.db" in the data folder.
namespace db {

namespace {

// The leading "__" makes TableNames pass this table over, so it does not appear among the
// program's own tables.
const char* kLockTable = "__reclocks";
// The primary key allows one owner per record, which TryLock relies on when it replaces a stale
// row. NOCASE makes table names that differ only in ASCII case name the same lock. A table WITHOUT
// ROWID does not touch sqlite3_last_insert_rowid, so taking a lock leaves LastInsertId as it was.
const char* kCreateLockTable = "CREATE TABLE IF NOT EXISTS __reclocks (tbl TEXT NOT NULL COLLATE NOCASE, "
                               "rid INTEGER NOT NULL, owner TEXT NOT NULL, PRIMARY KEY (tbl, rid)) WITHOUT ROWID";

// The text serves two readers: SQLite derives the column's affinity from it, and FromDeclared
// finds the field type again by its first word or the whole text. A new or changed name here needs
// the matching line there, or the field comes back as another type.
QString DeclaredType(const FieldDef& f)
{
    // A missing or negative size becomes 255. SQLite does not enforce the length; the number is
    // there to be read back by DeclaredSize.
    const int size = f.size > 0 ? f.size : 255;
    switch (f.type) {
    case FieldType::String: return QString("VARCHAR(%1)").arg(size);
    case FieldType::FixedChar: return QString("CHAR(%1)").arg(size);
    case FieldType::WideString: return QString("NVARCHAR(%1)").arg(size);
    case FieldType::Smallint: return "SMALLINT";
    case FieldType::Integer: return "INT";
    case FieldType::Word: return "UNSIGNED SMALLINT";
    case FieldType::Largeint: return "BIGINT";
    case FieldType::AutoInc: return "INTEGER";
    // In the two-word types the first word is for FromDeclared and the second for SQLite: "BOOLEAN
    // INT" gets integer affinity, "DATE REAL" real affinity and "MEMO TEXT" text affinity.
    case FieldType::Boolean: return "BOOLEAN INT";
    case FieldType::Float: return "DOUBLE";
    case FieldType::Currency: return "CURRENCY REAL";
    case FieldType::BCD: return "DECIMAL REAL";
    case FieldType::Date: return "DATE REAL";
    case FieldType::Time: return "TIME REAL";
    case FieldType::DateTime: return "DATETIME REAL";
    case FieldType::Memo: return "MEMO TEXT";
    case FieldType::FmtMemo: return "FMTMEMO TEXT";
    case FieldType::Graphic: return "GRAPHIC BLOB";
    case FieldType::Bytes: return "BYTES BLOB";
    case FieldType::VarBytes: return "VARBYTES BLOB";
    case FieldType::TypedBinary: return "TYPEDBINARY BLOB";
    case FieldType::ParadoxOle: return "PARADOXOLE BLOB";
    case FieldType::DBaseOle: return "DBASEOLE BLOB";
    default: return "BLOB";
    }
}

// The size in the first "(digits)" of a declared type ("VARCHAR(40)": 40), else 0; read
// without a regular expression, whose engine the start would map for this alone.
int DeclaredSize(const QString& declared)
{
    // Tries one "(" after the other until one is followed by digits and ")" alone. "VARCHAR(40)"
    // has its "(" at 7 and the scan stops at 10, so two characters from 8 on give 40;
    // "DECIMAL(10,2)" stops at the comma and ends in 0.
    for (qsizetype open = declared.indexOf(u'('); open >= 0; open = declared.indexOf(u'(', open + 1)) {
        qsizetype end = open + 1;
        // isDigit accepts the digits of other scripts too; the test against 128 keeps the scan to
        // 0 to 9.
        while (end < declared.size() && declared.at(end).isDigit() && declared.at(end).unicode() < 128)
            ++end;
        if (end > open + 1 && end < declared.size() && declared.at(end) == u')')
            return QStringView(declared).mid(open + 1, end - open - 1).toInt();
    }
    return 0;
}

// The reverse of DeclaredType, tolerant of case and outer blanks: "varchar(40)" becomes
// "VARCHAR(40)", its first word without the bracket "VARCHAR", its size 40. It also knows a few
// names DeclaredType does not write, such as FLOAT and TEXT; a name it does not know gives a Blob
// field.
FieldDef FromDeclared(const QString& name, const QString& declared, bool pk)
{
    FieldDef f;
    f.name = name;
    const QString d = declared.trimmed().toUpper();
    const int size = DeclaredSize(d);
    const QString first = d.section(' ', 0, 0).section('(', 0, 0);
    // Must come before the general INTEGER test below. Only a primary key declared exactly INTEGER
    // is an alias of the rowid in SQLite, so only that one is read as a field numbered by the
    // server.
    if (d == "INTEGER" && pk) f.type = FieldType::AutoInc;
    else if (first == "VARCHAR") { f.type = FieldType::String; f.size = size; }
    else if (first == "CHAR") { f.type = FieldType::FixedChar; f.size = size; }
    else if (first == "NVARCHAR") { f.type = FieldType::WideString; f.size = size; }
    else if (first == "SMALLINT") f.type = FieldType::Smallint;
    else if (first == "INT" || first == "INTEGER") f.type = FieldType::Integer;
    else if (d == "UNSIGNED SMALLINT") f.type = FieldType::Word;
    else if (first == "BIGINT") f.type = FieldType::Largeint;
    else if (first == "BOOLEAN") f.type = FieldType::Boolean;
    else if (first == "DOUBLE" || first == "FLOAT" || first == "REAL") f.type = FieldType::Float;
    else if (first == "CURRENCY") f.type = FieldType::Currency;
    else if (first == "DECIMAL") f.type = FieldType::BCD;
    else if (first == "DATE") f.type = FieldType::Date;
    else if (first == "TIME") f.type = FieldType::Time;
    else if (first == "DATETIME") f.type = FieldType::DateTime;
    else if (first == "MEMO" || first == "TEXT") f.type = FieldType::Memo;
    else if (first == "FMTMEMO") f.type = FieldType::FmtMemo;
    else if (first == "GRAPHIC") f.type = FieldType::Graphic;
    else if (first == "BYTES") f.type = FieldType::Bytes;
    else if (first == "VARBYTES") f.type = FieldType::VarBytes;
    else if (first == "TYPEDBINARY") f.type = FieldType::TypedBinary;
    else if (first == "PARADOXOLE") f.type = FieldType::ParadoxOle;
    else if (first == "DBASEOLE") f.type = FieldType::DBaseOle;
    else f.type = FieldType::Blob;
    return f;
}

// ufold(text): the text case-folded (Unicode), for case-insensitive tests beyond ASCII.
void UFold(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // NULL stays NULL, so a comparison with the folded text is not true for such a row.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length: sqlite3_value_text may convert the value to UTF-8,
    // and sqlite3_value_bytes then counts the bytes of that form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = QString::fromUtf8(p, sqlite3_value_bytes(argv[0])).toCaseFolded().toUtf8();
    // The folded bytes die with this function, so SQLite has to make its own copy
    // (SQLITE_TRANSIENT).
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Turns the tree into an FTS5 expression from the leaves up. An AND of the prefix "rot" and the
// word "auto" gives ("rot"* AND "auto"); the brackets keep a nested OR together whatever FTS5's
// own precedence is.
QString FtsText(const FullTextNode& n)
{
    switch (n.kind) {
    case FullTextNode::Kind::Term:
        return QuoteIdentifier(n.text) + (n.prefix ? "*" : "");   // an FTS5 string quotes as a name does
    case FullTextNode::Kind::And:
    case FullTextNode::Kind::Or: {
        QStringList parts;
        for (const auto& c : n.children)
            parts << FtsText(c);
        return "(" + parts.join(n.kind == FullTextNode::Kind::And ? " AND " : " OR ") + ")";
    }
    // Other kinds have no text here, and an empty operand inside AND or OR is no valid FTS5
    // expression. Callers may therefore pass only trees of terms, AND and OR, in line with
    // FullTextNot.
    default:
        return QString();
    }
}

class SqliteBackend;

// Every commit of any connection, in any process, publishes itself by rewriting the WAL
// index header in the shared memory beside the database, and counts up the header's
// change counter (offset 8 of each of its two 48-byte copies; all versions of SQLite
// share this layout, as they share the file). Reading it needs no read transaction.
// None while a writer is between the two copies or when there is no WAL index.
std::optional<quint32> WalChangeCounter(sqlite3* db)
{
    // The shared memory is reachable only through the database file's own VFS methods. xShmMap
    // exists from version 2 of that method table on, so the version is tested before the pointer
    // is read.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return std::nullopt;
    volatile void* region = nullptr;
    // Maps the first 32 KB region, the one with the header. The extend argument is 0, so a missing
    // region is not created: the pointer stays null and the caller falls back to the data version.
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return std::nullopt;
    const volatile quint32* header = static_cast<const volatile quint32*>(region);
    // Counted in 4-byte words: offset 8 is word 2, and the second copy starts at word 48 / 4 = 12,
    // so its counter is word 14.
    const quint32 first = header[2];
    // Keeps the second read from moving ahead of the first; without that order, equal values would
    // not show that no writer was between the copies.
    std::atomic_thread_fence(std::memory_order_acquire);
    const quint32 second = header[12 + 2];
    if (first != second)
        return std::nullopt;
    return first;
}

// Owns the prepared statement and finalizes it; the backend is only borrowed, for its ThrowError,
// and must outlive the statement's use. Text and bytes are copied out of SQLite because its
// pointers end with the next step, reset or conversion.
class SqliteStatement : public Statement {
public:
    SqliteStatement(SqliteBackend* backend, sqlite3_stmt* st) : backend_(backend), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }
    void DoReset() override
    {
        // A reset alone keeps the bound values, so they are cleared as well: a parameter not bound
        // in the next use is NULL instead of a leftover. The reset's return value only repeats the
        // error of the last step, which DoStep has already thrown.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    // Keeps the bindings, so the same query can run again from its first row with the same values.
    void DoRewind() override { sqlite3_reset(st_); }
    void DoBind(int index, const QVariant& value) override;
    int ParameterIndex(const QString& name) const override
    {
        // SQLite expects the name with its prefix, as in ":name", and answers 0 when the statement
        // has no such parameter; real indexes start at 1.
        return sqlite3_bind_parameter_index(st_, name.toUtf8().constData());
    }
    int ParameterCount() const override { return sqlite3_bind_parameter_count(st_); }
    bool DoStep() override;
    int ColumnCount() const override { return sqlite3_column_count(st_); }
    QString ColumnName(int col) const override { return QString::fromUtf8(sqlite3_column_name(st_, col)); }
    // SQLite converts where the stored type differs, and NULL reads as 0; only ColumnType tells a
    // stored 0 from a NULL.
    qint64 ColumnInt(int col) const override { return sqlite3_column_int64(st_, col); }
    double ColumnDouble(int col) const override { return sqlite3_column_double(st_, col); }
    // Answers the type of the value in the current row, not of the column's declaration. Ask
    // before reading the value in another form, since SQLite leaves the type undefined after a
    // conversion.
    Kind ColumnType(int col) const override
    {
        switch (sqlite3_column_type(st_, col)) {
        case SQLITE_INTEGER: return Kind::Integer;
        case SQLITE_FLOAT: return Kind::Float;
        case SQLITE_TEXT: return Kind::Text;
        case SQLITE_BLOB: return Kind::Blob;
        default: return Kind::Null;
        }
    }
    QString ColumnText(int col) const override
    {
        // The pointer comes first, then the length, as the call may convert the value and so
        // change its byte count. NULL gives a null QString, an empty text an empty one.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
    }
    QByteArray ColumnBytes(int col) const override
    {
        const void* p = sqlite3_column_blob(st_, col);
        const int n = sqlite3_column_bytes(st_, col);
        // SQLite answers a null pointer for NULL and for a blob of length zero alike; both become
        // an empty array here, and ColumnType tells them apart.
        return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray("");
    }

private:
    SqliteBackend* backend_;
    sqlite3_stmt* st_;
};

// Holds the SQLite handle and runs nearly all its own SQL back through conn_, which prepares it
// with Prepare below. db_ is null while closed, and folder_ is set and cleared along with it.
// Record locks rest on two things together: a row in the lock table naming the owner, and a file
// that owner keeps locked for as long as it lives.
class SqliteBackend : public SqlBackend {
public:
    explicit SqliteBackend(DbConnection& conn) : conn_(conn) {}
    // Close still uses the connection to delete lock rows and drop statements, so conn_ must be
    // usable when an open backend is destroyed.
    ~SqliteBackend() override { Close(); }

    void Open(const QString& folder, bool create) override;
    void Close() override;
    bool IsOpen() const override { return db_ != nullptr; }
    QString Path() const override { return folder_; }
    QString DatabaseFile() const override
    {
        return folder_.isEmpty() ? QString() : QDir(folder_).filePath(DbConnection::DatabaseFileName());
    }
    std::shared_ptr<Statement> Prepare(const QString& sql) override;
    // Asks SQLite itself instead of keeping a flag, so the answer is right even after SQLite has
    // rolled back a transaction on its own because of an error.
    bool InTransaction() const override { return db_ && sqlite3_get_autocommit(db_) == 0; }
    // Takes the write lock at the start, where the busy handler can wait for it. A transaction
    // that began by reading could fail at its first write once another connection had committed,
    // and TryLock needs nobody to write between its test and its insert.
    QString BeginSql() const override { return "BEGIN IMMEDIATE"; }
    // The WAL index's change counter (the high bit set), or else the data version, for
    // which SQLite opens a read transaction of its own.
    quint64 ChangeStamp() override
    {
        // The high bit keeps the two sources apart, so a change of source changes the stamp as
        // well: counter 5 gives 0x80000005, data version 5 gives 5. Compare stamps for equality
        // only, since the counter wraps.
        if (const auto counter = WalChangeCounter(db_))
            return 0x80000000u | (*counter & 0x7fffffffu);
        auto st = conn_.Prepare("PRAGMA data_version");
        StatementUse use(st);
        return use->Step() ? quint64(use->ColumnInt(0)) & 0x7fffffffu : 0;
    }
    void SettleLog() override
    {
        // passive: copies the frames no reader needs; another connection's copy running (busy)
        // or a write in the way leaves the rest to the next automatic checkpoint
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // The result may be an extended code, so its low byte is compared. Busy and locked are no
        // errors here: the rest of the log simply stays for later.
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            ThrowError(sqlite3_extended_errcode(db_));
    }
    qint64 LastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    // Counts the rows the statement changed itself; what the full-text triggers write in its wake
    // is not included.
    int RowsChanged() override { return sqlite3_changes(db_); }

    QString CanonicalTable(const QString& name) override
    {
        // Answers the spelling stored in the database. TableSchema needs that one, as it compares
        // the "<table>$" prefix of index names with regard to case.
        auto st = conn_.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
        StatementUse use(st);
        use->Bind(1, name);
        return use->Step() ? use->ColumnText(0) : QString();
    }
    QStringList TableNames() override;
    TableDef TableSchema(const QString& table) override;
    void CreateTable(const TableDef& def) override;
    void AddIndex(const TableDef& def, const IndexDef& index) override;
    void DropTable(const TableDef& def) override;
    QString NoSuchTableText(const QString& table) const override
    {
        return QString("Die Tabelle \"%1\" existiert nicht im Datenordner \"%2\".").arg(table.left(100), folder_);
    }

    bool TryLock(const QString& table, qint64 rowId) override;
    void Unlock(const QString& table, qint64 rowId) override;
    // A row whose owner is gone counts as free. The answer can be out of date as soon as it is
    // given; only TryLock tests and takes in one transaction.
    bool IsLockedByOther(const QString& table, qint64 rowId) override
    {
        const QString owner = lockOwner(table, rowId);
        return !owner.isEmpty() && owner != conn_.ConnectionId() && ownerAlive(owner);
    }

    QString IdentityColumn(const TableDef&) const override { return "rowid"; }
    QString CaseInsensitive(const QString& column) const override { return column + " COLLATE NOCASE"; }
    QString CaseInsensitiveArg() const override { return "?"; }
    QString TextMatch(const QString& col, const QString& key, bool partial, bool ci, QVariantList& params) const override;
    QString LikeInsensitive(const QString& column) const override { return column + " LIKE ? ESCAPE '\\'"; }
    // The whole set is bound as one JSON array, so the SQL text is the same for any number of
    // values and SQLite's limit on parameters does not matter. The integers 4 and 7 are bound as
    // the text [4,7], and json_each turns them into rows again.
    QString InSet(const QString& column, const QVariantList& values, QVariantList& params) const override
    {
        QJsonArray arr;
        for (const QVariant& s : values) {
            // Only LongLong and Double go in as JSON numbers; another type, a plain int included,
            // goes in as text. The values must therefore arrive in storage form.
            if (s.typeId() == QMetaType::LongLong) arr.append(s.toLongLong());
            else if (s.typeId() == QMetaType::Double) arr.append(s.toDouble());
            else arr.append(s.toString());
        }
        params << QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
        return column + " IN (SELECT value FROM json_each(?))";
    }
    QString IdPosition(const QString& column, const QString& ids) const override
    {
        // For "4,1,3" the searched text is ",4,1,3,": id 4 is found at 1, id 1 at 3 and id 3 at 5,
        // so the positions rise in the order of the set. The commas on both sides keep 1 from
        // matching inside 11; an id outside the set gives 0. `ids` becomes part of the SQL, so it
        // must be digits and commas alone.
        return QString("instr(',%1,', ',' || %2 || ',')").arg(ids, column);
    }
    // Must stay false as long as FtsText has no form for NOT.
    bool FullTextNot() const override { return false; }
    QString FullTextMatch(const TableDef& def, const IndexDef& index, const QStringList& columns,
                          const FullTextNode& node, QVariantList& params) const override
    {
        // The index keeps the rowid of the record it was filled from (see the triggers in
        // CreateTable), so its hits can be compared with the table's own rowid.
        params << MatchText(columns, node);
        return QString("rowid IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)")
            .arg(QuoteIdentifier(def.name + "$" + index.name));
    }
    bool FullTextSource(const TableDef& def, const IndexDef& index, const QStringList& columns,
                        const FullTextNode& node, HitSource& out, QVariantList& params) const override
    {
        // flattened by SQLite: the FTS5 table is the outer loop, read in rowid order;
        // the texts depend on the table and index alone, so the last ones are kept
        if (hitTable_ != def.name || hitIndex_ != index.name) {
            const QString fts = QuoteIdentifier(def.name + u'$' + index.name);
            const QString table = QuoteIdentifier(def.name);
            hitSource_.source = QStringLiteral("(SELECT rowid AS \"$hit\" FROM ") + fts;
            hitSource_.source.append(u" WHERE ").append(fts).append(u" MATCH ?) AS \"$fts\"");
            // In SQLite a CROSS JOIN is not reordered: the hits stay the outer loop and each one
            // fetches its record by rowid. With a plain JOIN the planner could turn the loops
            // round and lose the row order that `hit` stands for.
            hitSource_.join = QStringLiteral("CROSS JOIN ") + table;
            hitSource_.join.append(u" ON ").append(table).append(u".rowid = \"$fts\".\"$hit\"");
            hitSource_.hit = QStringLiteral("\"$fts\".\"$hit\"");
            hitTable_ = def.name;
            hitIndex_ = index.name;
        }
        // Only the texts are reused; the search expression is bound anew on each call.
        out = hitSource_;
        params << MatchText(columns, node);
        return true;
    }
    static QString MatchText(const QStringList& columns, const FullTextNode& node)
    {
        // The filter applies to the whole expression: {Name Ort} : "rot"* finds the prefix in
        // those two columns only, and without columns FTS5 searches them all. The names stand
        // unquoted inside the braces, so they have to be plain words to FTS5.
        const QString columnFilter = columns.isEmpty() ? QString() : "{" + columns.join(' ') + "} : ";
        return columnFilter + FtsText(node);
    }

    // Being noreturn, it lets DoStep end on this call without a value to return.
    [[noreturn]] void ThrowError(int rc) const;

private:
    bool ownerAlive(const QString& owner);
    QString lockOwner(const QString& table, qint64 rowId);
    void ensureOwnerFile();
    // SQLite's busy handler: a lock another connection holds is waited for up to 5 s; meanwhile
    // the connection's WhileWaiting runs every 10 ms.
    static int busyWait(void* backend, int count);

    DbConnection& conn_;
    sqlite3* db_ = nullptr;
    QElapsedTimer busySince_;
    QString folder_;
    // Null until the first TryLock. Close and Unlock take it as the sign that this connection may
    // have rows in the lock table.
    std::unique_ptr<FileLock> ownerLock_;
    // Mutable because the const FullTextSource fills them. Nothing guards them, so the backend
    // belongs to one thread at a time, as its SQLite handle does.
    mutable QString hitTable_, hitIndex_;   // whose hit source texts these are
    mutable HitSource hitSource_;
};

// Parameters count from 1. The variant's type alone decides how the value is stored, without a
// look at the column; SQLite then applies the column's affinity.
void SqliteStatement::DoBind(int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st_, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st_, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::Short: case QMetaType::UShort:
            rc = sqlite3_bind_int64(st_, index, v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(st_, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // The array is local, so SQLite copies it (SQLITE_TRANSIENT); the same holds for the
            // text below.
            rc = sqlite3_bind_blob64(st_, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Whatever has no case above is bound as its text. A date passed as a Qt date type
            // would land here although date columns are declared REAL, so such values must be
            // converted before binding.
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st_, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        backend_->ThrowError(rc);
}

bool SqliteStatement::DoStep()
{
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The code is taken before the reset. The reset ends the failed run, so the statement no
    // longer holds a read or write open and can be bound again.
    const int code = sqlite3_extended_errcode(sqlite3_db_handle(st_));
    sqlite3_reset(st_);
    backend_->ThrowError(code);
}

// Turns an SQLite code into a DbError with its message. It wants the extended code: 2067, a unique
// violation, has the low byte 19, the general constraint error, and only the full number tells a
// duplicate key from another invalid value. The detail is the text of the handle's latest error,
// so no other call may use the handle between the failure and this one.
void SqliteBackend::ThrowError(int rc) const
{
    const int primary = rc & 0xff;
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (primary) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(ErrorKind::Damaged,
            QString("Die Datenbank \"%1\" ist beschädigt oder keine Datenbank.").arg(DatabaseFile()));
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw DbError(ErrorKind::NotWritable,
            QString("Die Datenbank \"%1\" kann nicht geschrieben werden (%2).").arg(DatabaseFile(), detail));
    // Comes here once busyWait has given up, or at once where SQLite does not ask the busy
    // handler.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    // the WAL index's locks held by another process past SQLite's own retries (about 10 s)
    case SQLITE_PROTOCOL:
        throw DbError(ErrorKind::RecordLocked,
            QString("Die Datenbank ist im Augenblick gesperrt; ein anderer Benutzer schreibt gerade. "
                    "Bitte wiederholen Sie den Vorgang."));
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw DbError(ErrorKind::KeyViolation,
                QString("Der Schlüssel ist bereits vorhanden (%1).").arg(detail));
        throw DbError(ErrorKind::InvalidValue, QString("Ungültiger Wert (%1).").arg(detail));
    case SQLITE_FULL:
        throw DbError(ErrorKind::NotWritable, QString("Der Datenträger ist voll."));
    default:
        throw DbError(ErrorKind::General, QString("Datenbankfehler: %1").arg(detail));
    }
}


void SqliteBackend::Open(const QString& folder, bool create)
{
    // The database open before is closed first, so after an Open that throws the backend is
    // closed, not still on the old folder.
    Close();
    const QFileInfo info(folder);
    if (folder.trimmed().isEmpty() || !info.exists() || !info.isDir())
        throw DbError(ErrorKind::FolderMissing,
            QString("Der Datenordner \"%1\" existiert nicht.").arg(folder));
    const QString path = info.absoluteFilePath();
    const QFileInfo dbInfo(QDir(path).filePath(DbConnection::DatabaseFileName()));
    if (!info.isWritable() || (dbInfo.exists() && !dbInfo.isWritable()))
        throw DbError(ErrorKind::NotWritable,
            QString("Der Datenordner \"%1\" ist nicht beschreibbar.").arg(path));
    if (dbInfo.exists() && dbInfo.isDir())
        throw DbError(ErrorKind::Damaged,
            QString("Die Datenbank \"%1\" ist beschädigt oder keine Datenbank.").arg(dbInfo.absoluteFilePath()));
    // SQLite would make an empty file a database and a missing one anew.
    if (!create && !dbInfo.exists())
        throw DbError(ErrorKind::FolderMissing,
            QString("Im Datenordner \"%1\" gibt es keine Datenbank \"%2\".").arg(path, dbInfo.fileName()));
    if (!create && dbInfo.size() == 0)
        throw DbError(ErrorKind::Damaged,
            QString("Die Datenbank \"%1\" ist leer.").arg(dbInfo.absoluteFilePath()));
    // Set before the database opens, because ThrowError builds the file name in its messages from
    // it. The failing paths below clear it again.
    folder_ = path;
    sqlite3* handle = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's lock around the handle, so two threads must not use
    // this connection at the same time.
    const int rc = sqlite3_open_v2(dbInfo.absoluteFilePath().toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    db_ = handle;
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        // SQLite usually hands out a handle even when opening fails, and it has to be closed.
        // ThrowError reads the error text from it, so closing waits until the exception holds its
        // message.
        try {
            ThrowError(code);
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            folder_.clear();
            throw;
        }
    }
    // From here on the calls answer extended codes directly; DoBind passes such a result straight
    // on to ThrowError.
    sqlite3_extended_result_codes(db_, 1);
    // Marked deterministic, so SQLite may evaluate a call with constant arguments once instead of
    // for each row; the function must not come to depend on anything but its argument.
    sqlite3_create_function_v2(db_, "ufold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UFold,
                               nullptr, nullptr, nullptr);
    // Set before the first statement, so that reading the schema and switching to WAL can already
    // wait for another connection.
    sqlite3_busy_handler(db_, &SqliteBackend::busyWait, this);
    try {
        // reading the schema proves the file is a database
        conn_.Exec("SELECT count(*) FROM sqlite_schema");
        // WAL lets readers go on while one connection writes, and it provides the index in shared
        // memory that WalChangeCounter reads. The mode is stored in the database file.
        conn_.Exec("PRAGMA journal_mode=WAL");
        // With WAL this does not sync at each commit: a power failure can lose the latest commits
        // but leaves the database consistent.
        conn_.Exec("PRAGMA synchronous=NORMAL");
        // A negative size counts KiB, here 32000 KiB, whatever the page size is.
        conn_.Exec("PRAGMA cache_size=-32000");
        conn_.Exec("PRAGMA temp_store=MEMORY");
        // An upper limit for the part of the file that is mapped into memory: 256 * 1024 * 1024
        // bytes, or 256 MiB.
        conn_.Exec("PRAGMA mmap_size=268435456");
    } catch (...) {
        // Statements already cached belong to this handle and must not be used with the next one.
        conn_.ClearStatements();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        folder_.clear();
        throw;
    }
}

int SqliteBackend::busyWait(void* backend, int count)
{
    auto* self = static_cast<SqliteBackend*>(backend);
    // SQLite counts the calls for one lock from 0, so 0 marks a new wait and restarts the clock.
    if (count == 0)
        self->busySince_.start();
    const qint64 left = 5000 - self->busySince_.elapsed();
    // 0 tells SQLite to give up, and the statement fails with SQLITE_BUSY; 1 below makes it try
    // the lock again.
    if (left <= 0)
        return 0;
    // The last sleep is cut to the time left: after 4995 ms it lasts 5 ms, not 10.
    sqlite3_sleep(int(std::min<qint64>(left, 10)));
    // Runs in the middle of an SQLite call of this very connection, so the function must not use
    // the connection.
    if (const std::function<void()>& waiting = self->conn_.WhileWaiting())
        waiting();
    return 1;
}

void SqliteBackend::Close()
{
    if (!db_)
        return;
    // The lock rows go first, while the handle is open and the owner file is still locked. Without
    // ownerLock_ this connection never took a lock, and the lock table may not even exist.
    try {
        if (ownerLock_) {
            auto st = conn_.Prepare(QString("DELETE FROM %1 WHERE owner = ?").arg(kLockTable));
            StatementUse use(st);
            use->Bind(1, conn_.ConnectionId());
            use->Run();
        }
    } catch (const DbError&) {
        // the lock rows of a closed connection are taken over by the next one to open (its owner is gone)
    }
    conn_.ClearStatements();
    // The v2 form also accepts statements that someone still holds: SQLite then keeps the handle
    // alive until the last one is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (ownerLock_) {
        const QString file = QDir(folder_).filePath("tramvik.db-owners/" + conn_.ConnectionId());
        // Unlocked before it is removed, since some platforms refuse to delete a file that is
        // still held open. The path was built above while folder_ was still set.
        ownerLock_.reset();
        QFile::remove(file);
    }
    folder_.clear();
}

std::shared_ptr<Statement> SqliteBackend::Prepare(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    // PERSISTENT tells SQLite that the statement will be kept and run many times. Only the first
    // statement in `sql` is compiled; the position of any rest is not asked for.
    const int rc = sqlite3_prepare_v3(db_, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        ThrowError(sqlite3_extended_errcode(db_));
    return std::make_shared<SqliteStatement>(this, st);
}

QStringList SqliteBackend::TableNames()
{
    QStringList out;
    auto st = conn_.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    StatementUse use(st);
    while (use->Step()) {
        const QString n = use->ColumnText(0);
        // Leaves out SQLite's own tables, the lock table and names with "$", which covers the
        // full-text tables "<table>$<index>" and the helper tables FTS5 creates beside them, such
        // as "<table>$<index>_data".
        if (!n.startsWith("sqlite_") && !n.startsWith("__") && !n.contains('$'))
            out << n;
    }
    return out;
}

// Reads the definition back from the database itself: the fields from the declared types, the
// indexes from their names and key columns. `table` must be the canonical name, as the prefix test
// regards case.
TableDef SqliteBackend::TableSchema(const QString& table)
{
    TableDef def;
    def.name = table;
    {
        auto st = conn_.Prepare("SELECT name, type, pk FROM pragma_table_info(?)");
        StatementUse use(st);
        use->Bind(1, table);
        // pk is the column's place in the primary key, counted from 1, and 0 outside it;
        // FromDeclared needs it to recognize the AutoInc field.
        while (use->Step())
            def.fields << FromDeclared(use->ColumnText(0), use->ColumnText(1), use->ColumnInt(2) == 1);
    }
    const QString prefix = table + "$";
    {
        // every index with its key columns in one statement, the indexes in their order
        auto st = conn_.Prepare("SELECT il.name, il.\"unique\", ix.name, ix.\"desc\", ix.coll "
                                "FROM pragma_index_list(?) AS il, pragma_index_xinfo(il.name) AS ix "
                                "WHERE ix.key = 1 ORDER BY il.seq DESC, ix.seqno");
        // One row per key column; key = 1 leaves out the rowid that SQLite appends to an index.
        StatementUse use(st);
        use->Bind(1, table);
        QString current;
        while (use->Step()) {
            const QString physical = use->ColumnText(0);
            // Indexes without the "<table>$" prefix, such as those SQLite makes for its own
            // constraints, are not part of the definition.
            if (!physical.startsWith(prefix))
                continue;
            // The rows of one index follow each other, so a new name starts a new IndexDef: two
            // rows "Kunden$Name" with the columns Name and Ort give one index "Name" with two
            // fields.
            if (physical != current) {
                current = physical;
                IndexDef ix;
                ix.name = physical.mid(prefix.size());
                // CreateTable makes a UNIQUE index for ixPrimary as well, so both options come
                // back as ixUnique.
                if (use->ColumnInt(1) != 0)
                    ix.options |= ixUnique;
                def.indexes << ix;
            }
            IndexDef& ix = def.indexes.last();
            ix.fields << use->ColumnText(2);
            // The options belong to the whole index, so one column is enough to set them.
            // IndexPart puts NOCASE on text columns only, which is why a numeric column without it
            // does not speak against ixCaseInsensitive.
            if (use->ColumnInt(3))
                ix.options |= ixDescending;
            if (use->ColumnText(4).compare("NOCASE", Qt::CaseInsensitive) == 0)
                ix.options |= ixCaseInsensitive;
        }
    }
    // full-text indexes are virtual tables named "<table>$<index>"
    QStringList fts;
    {
        auto st = conn_.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'");
        StatementUse use(st);
        while (use->Step()) {
            const QString n = use->ColumnText(0);
            // The FTS5 helper tables are ordinary tables, so the query above does not answer them;
            // a second "$" would belong to some other name.
            if (n.startsWith(prefix) && !n.mid(prefix.size()).contains('$'))
                fts << n;
        }
    }
    for (const QString& physical : fts) {
        IndexDef ix;
        ix.name = physical.mid(prefix.size());
        ix.options = ixFullText;
        auto st = conn_.Prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
        StatementUse use(st);
        use->Bind(1, physical);
        while (use->Step())
            ix.fields << use->ColumnText(0);
        def.indexes << ix;
    }
    return def;
}

namespace {

// One key column of an index. The order is fixed by SQL: the collation stands before DESC. Without
// NOCASE here the comparisons of TextMatch that use this collation could not be served by the
// index.
QString IndexPart(const FieldDef& f, const IndexDef& ix)
{
    QString p = QuoteIdentifier(f.name);
    if (ix.has(ixCaseInsensitive) && IsTextType(f.type))
        p += " COLLATE NOCASE";
    if (ix.has(ixDescending))
        p += " DESC";
    return p;
}

} // namespace

void SqliteBackend::CreateTable(const TableDef& def)
{
    const QString table = def.name;
    QStringList cols;
    for (const FieldDef& f : def.fields) {
        // Text columns default to '' and numbers to 0, both NOT NULL, so a record written without
        // them reads as empty rather than null; memo and blob columns may be NULL.
        QString col = QuoteIdentifier(f.name) + " ";
        // AUTOINCREMENT keeps SQLite from giving a new record the number of a deleted one.
        if (f.type == FieldType::AutoInc)
            col += "INTEGER PRIMARY KEY AUTOINCREMENT";
        else if (IsTextType(f.type))
            col += DeclaredType(f) + " NOT NULL DEFAULT ''";
        else if (IsMemoType(f.type) || IsBlobType(f.type))
            col += DeclaredType(f);
        else
            col += DeclaredType(f) + " NOT NULL DEFAULT 0";
        cols << col;
    }
    auto fieldOf = [&](const QString& name) -> const FieldDef& {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f;
        return def.fields.front();
    };
    QStringList statements;
    statements << QString("CREATE TABLE %1 (%2)").arg(QuoteIdentifier(table), cols.join(", "));
    for (const IndexDef& ix : def.indexes) {
        const QString physical = QuoteIdentifier(table + "$" + ix.name);
        QStringList parts;
        // An FTS5 column list takes bare names, so collation and direction are left out for a
        // full-text index.
        for (const QString& fn : ix.fields)
            parts << (ix.has(ixFullText) ? QuoteIdentifier(fieldOf(fn).name) : IndexPart(fieldOf(fn), ix));
        if (ix.has(ixFullText)) {
            const QString t = QuoteIdentifier(table);
            const QString cs = parts.join(", ");
            QStringList news, olds;
            for (const QString& p : parts) { news << "new." + p; olds << "old." + p; }
            // With content= the index holds only the words and takes the texts from the table.
            // FTS5 does not follow changes to that table by itself, hence the three triggers. The
            // table name is an SQL string here, so its double quotes become single ones.
            statements << QString("CREATE VIRTUAL TABLE %1 USING fts5(%2, content=%3, "
                                  "tokenize='unicode61 remove_diacritics 2')")
                              .arg(physical, cs, QuoteIdentifier(table).replace('"', '\''));
            const QString ins = QString("INSERT INTO %1(rowid, %2) VALUES (new.rowid, %3);").arg(physical, cs, news.join(", "));
            // An entry is taken out by an insert of the command 'delete' into the column named
            // like the index. FTS5 has to be given exactly the texts it indexed, so the old values
            // are passed; other values would leave wrong words in the index.
            const QString del = QString("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', old.rowid, %3);").arg(physical, cs, olds.join(", "));
            statements << QString("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$ai"), t, ins);
            statements << QString("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$ad"), t, del);
            // Fires only when an update names an indexed column, so other writes leave the index
            // alone. The old texts must go out before the new ones come in under the same rowid.
            statements << QString("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$au"), cs, t, del, ins);
        } else {
            statements << QString("CREATE %1INDEX %2 ON %3 (%4)")
                              .arg(ix.has(ixUnique) || ix.has(ixPrimary) ? "UNIQUE " : "", physical,
                                   QuoteIdentifier(table), parts.join(", "));
        }
    }
    // Run in the order they were added: the table first, then its indexes, with each virtual table
    // ahead of the triggers that write to it.
    for (const QString& s : statements) {
        auto st = conn_.Prepare(s);
        StatementUse use(st);
        use->Run();
    }
}

void SqliteBackend::AddIndex(const TableDef& def, const IndexDef& index)
{
    QStringList parts;
    // The outer loop goes over the index's fields, so the key columns keep the index's order and
    // not the table's; the names take the table's spelling.
    for (const QString& fn : index.fields)
        for (const FieldDef& f : def.fields)
            if (f.name.compare(fn, Qt::CaseInsensitive) == 0)
                parts << IndexPart(f, index);
    conn_.Exec(QString("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(index.has(ixUnique) ? "UNIQUE " : "", QuoteIdentifier(def.name + "$" + index.name),
                        QuoteIdentifier(def.name), parts.join(", ")));
}

void SqliteBackend::DropTable(const TableDef& def)
{
    // Full-text tables stand on their own and would outlive the table; its ordinary indexes and
    // its triggers go with it.
    for (const IndexDef& ix : def.indexes)
        if (ix.has(ixFullText))
            conn_.Exec(QString("DROP TABLE IF EXISTS %1").arg(QuoteIdentifier(def.name + "$" + ix.name)));
    conn_.Exec(QString("DROP TABLE %1").arg(QuoteIdentifier(def.name)));
    // The lock table may not exist yet, and the DELETE below could not be prepared without it.
    conn_.Exec(kCreateLockTable);
    // Removes the locks of all owners, so that a later table of the same name does not start with
    // locked records.
    auto st = conn_.Prepare(QString("DELETE FROM %1 WHERE tbl = ?").arg(kLockTable));
    StatementUse use(st);
    use->Bind(1, def.name);
    use->Run();
}

// --- record locks: a lock table in the database; each connection holds an owner
// file locked while it lives, so the locks of a vanished connection are stale.

void SqliteBackend::ensureOwnerFile()
{
    if (ownerLock_)
        return;
    const QString dir = QDir(folder_).filePath("tramvik.db-owners");
    QDir().mkpath(dir);
    auto lock = std::make_unique<FileLock>();
    if (!lock->tryLock(QDir(dir).filePath(conn_.ConnectionId()), FileLock::Mode::Exclusive, true))
        throw DbError(ErrorKind::NotWritable,
            QString("Die Sperrdatei im Datenordner \"%1\" kann nicht angelegt werden.").arg(folder_));
    // Kept only once the lock is held; after a failure the member stays null and the next TryLock
    // tries again.
    ownerLock_ = std::move(lock);
}

bool SqliteBackend::ownerAlive(const QString& owner)
{
    if (owner == conn_.ConnectionId())
        return true;
    // The owner read from the table becomes part of a path whose file may be removed below, so
    // only 36 hex digits and hyphens are accepted. Other text counts as an owner that is gone.
    static const QRegularExpression uuidRe("^[0-9a-fA-F-]{36}$");
    if (!uuidRe.match(owner).hasMatch())
        return false;
    const QString file = QDir(folder_).filePath("tramvik.db-owners/" + owner);
    if (!QFileInfo::exists(file))
        return false;
    // The operating system gives up a file lock when its process ends, even after a crash. A file
    // that exists but is not locked was therefore left behind.
    if (FileLock::isLockedByOther(file))
        return true;
    QFile::remove(file);   // its connection is gone
    return false;
}

bool SqliteBackend::TryLock(const QString& table, qint64 rowId)
{
    // Must come before the row is written: another connection that saw the row without a locked
    // owner file would take the lock for stale.
    ensureOwnerFile();
    bool taken = false;
    // Test and insert share one transaction, so two connections cannot both find the record free.
    // The return inside leaves only the lambda, with `taken` still false.
    conn_.RunInTransaction([&] {
        conn_.Exec(kCreateLockTable);
        const QString owner = lockOwner(table, rowId);
        if (!owner.isEmpty() && owner != conn_.ConnectionId() && ownerAlive(owner))
            return;
        // REPLACE covers the three cases left: no row, a stale row that is taken over, and a row
        // of this connection, so locking the same record twice succeeds. Locks are not counted;
        // one Unlock frees the record.
        auto st = conn_.Prepare(QString("INSERT OR REPLACE INTO %1 (tbl, rid, owner) VALUES (?, ?, ?)").arg(kLockTable));
        StatementUse use(st);
        use->Bind(1, table);
        use->Bind(2, rowId);
        use->Bind(3, conn_.ConnectionId());
        use->Run();
        taken = true;
    });
    return taken;
}

void SqliteBackend::Unlock(const QString& table, qint64 rowId)
{
    // Without ownerLock_ this connection holds no lock, and the lock table may be missing, which
    // would make the statement below fail.
    if (!ownerLock_ || !db_)
        return;
    // The owner in the condition keeps a lock that another connection holds untouched.
    auto st = conn_.Prepare(QString("DELETE FROM %1 WHERE tbl = ? AND rid = ? AND owner = ?").arg(kLockTable));
    StatementUse use(st);
    use->Bind(1, table);
    use->Bind(2, rowId);
    use->Bind(3, conn_.ConnectionId());
    use->Run();
}

QString SqliteBackend::lockOwner(const QString& table, qint64 rowId)
{
    {
        // The table is made by the first TryLock or DropTable. Until then a SELECT on it could not
        // be prepared, so its absence is answered as no owner.
        auto check = conn_.Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?");
        StatementUse use(check);
        use->Bind(1, QString(kLockTable));
        if (!use->Step())
            return QString();
    }
    auto st = conn_.Prepare(QString("SELECT owner FROM %1 WHERE tbl = ? AND rid = ?").arg(kLockTable));
    StatementUse use(st);
    use->Bind(1, table);
    use->Bind(2, rowId);
    return use->Step() ? use->ColumnText(0) : QString();
}

// Case-insensitive tests of ASCII text use SQLite's NOCASE (an index with that
// collation serves them); other text is compared case-folded through ufold.
QString SqliteBackend::TextMatch(const QString& col, const QString& key, bool partial, bool ci, QVariantList& params) const
{
    // Only the key is examined, as the column's text is not known here.
    bool ascii = true;
    for (QChar c : key)
        ascii = ascii && c.unicode() < 128;
    if (ci && !ascii) {
        const QString folded = key.toCaseFolded();
        if (partial) {
            // substr counts code points while QString counts UTF-16 units, so the length is taken
            // from the UCS-4 form: a character outside the basic plane counts 1, not 2. It is
            // counted after folding, which can change the length.
            params << qint64(folded.toUcs4().size()) << folded;
            return "substr(ufold(" + col + "), 1, ?) = ?";
        }
        params << folded;
        return "ufold(" + col + ") = ?";
    }
    const QString coll = ci ? " COLLATE NOCASE" : "";
    if (partial) {
        // The values follow the order of the "?" marks: for the key "Abc" first 3, then the text,
        // so the first three characters are compared. An empty key gives length 0 and matches any
        // text that is not NULL.
        params << qint64(key.toUcs4().size()) << key;
        return "substr(" + col + ", 1, ?) = ?" + coll;
    }
    params << key;
    return col + " = ?" + coll;
}

} // namespace

// The backend keeps a reference to `conn`, which must outlive it. No database is open until Open
// is called.
std::unique_ptr<SqlBackend> MakeSqliteBackend(DbConnection& conn)
{
    return std::make_unique<SqliteBackend>(conn);
}

} // namespace db
