#include "platform/db/dbconnection.h"

#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <sqlite3.h>

namespace db {

namespace {

std::function<void()>& PostHook()
{
    static std::function<void()> hook;
    return hook;
}

const char* kLockTable = "__reclocks";
const char* kCreateLockTable = "CREATE TABLE IF NOT EXISTS __reclocks (tbl TEXT NOT NULL COLLATE NOCASE, "
                               "rid INTEGER NOT NULL, owner TEXT NOT NULL, PRIMARY KEY (tbl, rid)) WITHOUT ROWID";

QString DeclaredType(const FieldDef& f)
{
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

FieldDef FromDeclared(const QString& name, const QString& declared, bool pk)
{
    FieldDef f;
    f.name = name;
    const QString d = declared.trimmed().toUpper();
    static const QRegularExpression sizeRe("\\((\\d+)\\)");
    const auto m = sizeRe.match(d);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    const QString first = d.section(' ', 0, 0).section('(', 0, 0);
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
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = QString::fromUtf8(p, sqlite3_value_bytes(argv[0])).toCaseFolded().toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

bool ValidName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > 128 || name != name.trimmed())
        return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c == '"' || c == '$' || c == '[' || c == ']' || c == '`')
            return false;
    return true;
}

} // namespace

QString QuoteIdentifier(const QString& name)
{
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// ---------------------------------------------------------------------------
// Statement

Statement::~Statement()
{
    sqlite3_finalize(st_);
}

void Statement::Reset()
{
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

void Statement::Bind(int index, const QVariant& v)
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
            rc = sqlite3_bind_blob64(st_, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st_, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        conn_->ThrowError(rc);
}

void Statement::BindAll(const QVariantList& values, int first)
{
    for (int i = 0; i < values.size(); ++i)
        Bind(first + i, values[i]);
}

int Statement::ParameterIndex(const QString& name) const
{
    return sqlite3_bind_parameter_index(st_, name.toUtf8().constData());
}

int Statement::ParameterCount() const { return sqlite3_bind_parameter_count(st_); }

bool Statement::Step()
{
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int code = sqlite3_extended_errcode(sqlite3_db_handle(st_));
    sqlite3_reset(st_);
    conn_->ThrowError(code);
}

int Statement::ColumnCount() const { return sqlite3_column_count(st_); }

QString Statement::ColumnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(st_, col));
}

int Statement::ColumnType(int col) const { return sqlite3_column_type(st_, col); }
bool Statement::ColumnIsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
qint64 Statement::ColumnInt(int col) const { return sqlite3_column_int64(st_, col); }
double Statement::ColumnDouble(int col) const { return sqlite3_column_double(st_, col); }

QString Statement::ColumnText(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
}

QByteArray Statement::ColumnBytes(int col) const
{
    const void* p = sqlite3_column_blob(st_, col);
    const int n = sqlite3_column_bytes(st_, col);
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray("");
}

QVariant Statement::Column(int col) const
{
    switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(st_, col));
    case SQLITE_FLOAT: return sqlite3_column_double(st_, col);
    case SQLITE_TEXT: return ColumnText(col);
    case SQLITE_BLOB: return ColumnBytes(col);
    default: return QVariant();
    }
}

// ---------------------------------------------------------------------------
// DbConnection

DbConnection::DbConnection() : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

DbConnection::~DbConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

QString DbConnection::DatabaseFile() const
{
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(DatabaseFileName());
}

QString DbConnection::NormalizeTableName(const QString& name)
{
    QString n = name.trimmed();
    n.replace('\\', '/');
    n = n.section('/', -1);
    if (n.endsWith(".adt", Qt::CaseInsensitive))
        n.chop(4);
    return n;
}

void DbConnection::ThrowError(int rc, const QString& context) const
{
    const int primary = rc & 0xff;
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    const QString where = context.isEmpty() ? QString() : context + ": ";
    switch (primary) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(ErrorKind::Damaged,
            QString("%1Die Datenbank \"%2\" ist beschädigt oder keine Datenbank.").arg(where, DatabaseFile()));
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw DbError(ErrorKind::NotWritable,
            QString("%1Die Datenbank \"%2\" kann nicht geschrieben werden (%3).").arg(where, DatabaseFile(), detail));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(ErrorKind::RecordLocked,
            QString("%1Die Datenbank ist im Augenblick gesperrt; ein anderer Benutzer schreibt gerade. "
                    "Bitte wiederholen Sie den Vorgang.").arg(where));
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw DbError(ErrorKind::KeyViolation,
                QString("%1Der Schlüssel ist bereits vorhanden (%2).").arg(where, detail));
        throw DbError(ErrorKind::InvalidValue, QString("%1Ungültiger Wert (%2).").arg(where, detail));
    case SQLITE_FULL:
        throw DbError(ErrorKind::NotWritable, QString("%1Der Datenträger ist voll.").arg(where));
    default:
        throw DbError(ErrorKind::General, QString("%1Datenbankfehler: %2").arg(where, detail));
    }
}

void DbConnection::Open(const QString& folder, int serverTypes)
{
    Close();
    const QFileInfo info(folder);
    if (folder.trimmed().isEmpty() || !info.exists() || !info.isDir())
        throw DbError(ErrorKind::FolderMissing,
            QString("Der Datenordner \"%1\" existiert nicht.").arg(folder));
    const QString path = info.absoluteFilePath();
    const QFileInfo dbInfo(QDir(path).filePath(DatabaseFileName()));
    if (!info.isWritable() || (dbInfo.exists() && !dbInfo.isWritable()))
        throw DbError(ErrorKind::NotWritable,
            QString("Der Datenordner \"%1\" ist nicht beschreibbar.").arg(path));
    if (dbInfo.exists() && dbInfo.isDir())
        throw DbError(ErrorKind::Damaged,
            QString("Die Datenbank \"%1\" ist beschädigt oder keine Datenbank.").arg(dbInfo.absoluteFilePath()));
    folder_ = path;
    serverTypes_ = serverTypes;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(dbInfo.absoluteFilePath().toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_ = handle;
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        try {
            ThrowError(code);
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            folder_.clear();
            throw;
        }
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_create_function_v2(db_, "ufold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UFold,
                               nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    try {
        // reading the schema proves the file is a database
        Exec("SELECT count(*) FROM sqlite_schema");
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA cache_size=-32000");
        Exec("PRAGMA temp_store=MEMORY");
        Exec("PRAGMA mmap_size=268435456");
    } catch (...) {
        cache_.clear();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        folder_.clear();
        throw;
    }
}

void DbConnection::Close()
{
    if (!db_)
        return;
    try {
        if (ownerLock_) {
            auto st = Prepare(QString("DELETE FROM %1 WHERE owner = ?").arg(kLockTable));
            StatementUse use(st);
            use->Bind(1, id_);
            use->Run();
        }
    } catch (...) {
    }
    cache_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (ownerLock_) {
        const QString file = QDir(folder_).filePath("tramvik.db-owners/" + id_);
        ownerLock_.reset();
        QFile::remove(file);
    }
    folder_.clear();
    savepointDepth_ = 0;
}

std::shared_ptr<Statement> DbConnection::Prepare(const QString& sql)
{
    if (!db_)
        throw DbError(ErrorKind::WrongState, "Keine Verbindung zur Datenbank.");
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it.value()->busy)
        return it.value();
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db_, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        ThrowError(sqlite3_extended_errcode(db_));
    auto stmt = std::make_shared<Statement>(this, st);
    if (it == cache_.end()) {
        if (cache_.size() > 400)
            cache_.clear();
        cache_.insert(sql, stmt);
    }
    return stmt;
}

void DbConnection::Exec(const QString& sql)
{
    auto st = Prepare(sql);
    StatementUse use(st);
    use->Run();
}

quint64 DbConnection::ChangeStamp()
{
    auto st = Prepare("PRAGMA data_version");
    StatementUse use(st);
    const qint64 dv = use->Step() ? use->ColumnInt(0) : 0;
    return (quint64(dv) << 32) + ownWrites_;
}

bool DbConnection::InTransaction() const
{
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void DbConnection::BeginTransaction()
{
    if (!InTransaction()) {
        Exec("BEGIN IMMEDIATE");
        savepointDepth_ = 0;
    } else {
        Exec(QString("SAVEPOINT sp%1").arg(++savepointDepth_));
    }
}

void DbConnection::Commit()
{
    if (!InTransaction())
        return;
    if (savepointDepth_ > 0)
        Exec(QString("RELEASE sp%1").arg(savepointDepth_--));
    else
        Exec("COMMIT");
    ++ownWrites_;
}

void DbConnection::Rollback()
{
    if (!InTransaction())
        return;
    if (savepointDepth_ > 0) {
        Exec(QString("ROLLBACK TO sp%1").arg(savepointDepth_));
        Exec(QString("RELEASE sp%1").arg(savepointDepth_--));
    } else {
        Exec("ROLLBACK");
    }
}

void DbConnection::RunInTransaction(const std::function<void()>& body)
{
    BeginTransaction();
    try {
        body();
        Commit();
    } catch (...) {
        try {
            Rollback();
        } catch (...) {
        }
        throw;
    }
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
    const QString n = NormalizeTableName(name);
    if (!ValidName(n))
        return QString();
    auto st = Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
    StatementUse use(st);
    use->Bind(1, n);
    return use->Step() ? use->ColumnText(0) : QString();
}

bool DbConnection::TableExists(const QString& name)
{
    return !canonicalTable(name).isEmpty();
}

QStringList DbConnection::TableNames()
{
    QStringList out;
    auto st = Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    StatementUse use(st);
    while (use->Step()) {
        const QString n = use->ColumnText(0);
        if (!n.startsWith("sqlite_") && !n.startsWith("__") && !n.contains('$'))
            out << n;
    }
    return out;
}

TableDef DbConnection::TableSchema(const QString& name)
{
    const QString table = canonicalTable(name);
    if (table.isEmpty())
        throw DbError(ErrorKind::NoSuchTable,
            QString("Die Tabelle \"%1\" existiert nicht im Datenordner \"%2\".").arg(NormalizeTableName(name).left(100), folder_));
    TableDef def;
    def.name = table;
    {
        auto st = Prepare("SELECT name, type, pk FROM pragma_table_info(?)");
        StatementUse use(st);
        use->Bind(1, table);
        while (use->Step())
            def.fields << FromDeclared(use->ColumnText(0), use->ColumnText(1), use->ColumnInt(2) == 1);
    }
    const QString prefix = table + "$";
    QList<QPair<QString, bool>> indexes;
    {
        auto st = Prepare("SELECT name, \"unique\" FROM pragma_index_list(?) ORDER BY seq DESC");
        StatementUse use(st);
        use->Bind(1, table);
        while (use->Step()) {
            const QString n = use->ColumnText(0);
            if (n.startsWith(prefix))
                indexes << qMakePair(n, use->ColumnInt(1) != 0);
        }
    }
    for (const auto& [physical, unique] : indexes) {
        IndexDef ix;
        ix.name = physical.mid(prefix.size());
        if (unique)
            ix.options |= ixUnique;
        auto st = Prepare("SELECT name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        StatementUse use(st);
        use->Bind(1, physical);
        while (use->Step()) {
            ix.fields << use->ColumnText(0);
            if (use->ColumnInt(1))
                ix.options |= ixDescending;
            if (use->ColumnText(2).compare("NOCASE", Qt::CaseInsensitive) == 0)
                ix.options |= ixCaseInsensitive;
        }
        def.indexes << ix;
    }
    // full-text indexes are virtual tables named "<table>$<index>"
    QStringList fts;
    {
        auto st = Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'");
        StatementUse use(st);
        while (use->Step()) {
            const QString n = use->ColumnText(0);
            if (n.startsWith(prefix) && !n.mid(prefix.size()).contains('$'))
                fts << n;
        }
    }
    for (const QString& physical : fts) {
        IndexDef ix;
        ix.name = physical.mid(prefix.size());
        ix.options = ixFullText;
        auto st = Prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
        StatementUse use(st);
        use->Bind(1, physical);
        while (use->Step())
            ix.fields << use->ColumnText(0);
        def.indexes << ix;
    }
    return def;
}

void DbConnection::CreateTable(const TableDef& def)
{
    const QString table = NormalizeTableName(def.name);
    if (!ValidName(table) || table.startsWith("sqlite_") || table.startsWith("__"))
        throw DbError(ErrorKind::InvalidValue, QString("Der Tabellenname \"%1\" ist ungültig.").arg(def.name.left(100)));
    if (def.fields.isEmpty())
        throw DbError(ErrorKind::InvalidValue, QString("Die Tabelle \"%1\" hat keine Felder.").arg(table));
    if (TableExists(table))
        throw DbError(ErrorKind::InvalidValue, QString("Die Tabelle \"%1\" existiert bereits.").arg(table));
    QStringList cols;
    QSet<QString> seen;
    bool autoinc = false;
    for (const FieldDef& f : def.fields) {
        if (!ValidName(f.name) || seen.contains(f.name.toLower()))
            throw DbError(ErrorKind::InvalidValue, QString("Der Feldname \"%1\" ist ungültig oder doppelt.").arg(f.name.left(100)));
        seen.insert(f.name.toLower());
        QString col = QuoteIdentifier(f.name) + " ";
        if (f.type == FieldType::AutoInc) {
            if (autoinc)
                throw DbError(ErrorKind::InvalidValue, "Eine Tabelle kann nur ein Autoinkrement-Feld haben.");
            autoinc = true;
            col += "INTEGER PRIMARY KEY AUTOINCREMENT";
        } else if (IsTextType(f.type)) {
            col += DeclaredType(f) + " NOT NULL DEFAULT ''";
        } else if (IsMemoType(f.type) || IsBlobType(f.type)) {
            col += DeclaredType(f);
        } else if (f.type == FieldType::Unknown || f.type == FieldType::Cursor || f.type == FieldType::ADT) {
            throw DbError(ErrorKind::InvalidValue,
                QString("Typ für Feld '%1' ist unbekannt").arg(f.name));
        } else {
            col += DeclaredType(f) + " NOT NULL DEFAULT 0";
        }
        cols << col;
    }
    auto fieldOf = [&](const QString& name) -> const FieldDef* {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    QStringList statements;
    statements << QString("CREATE TABLE %1 (%2)").arg(QuoteIdentifier(table), cols.join(", "));
    QSet<QString> ixNames;
    for (const IndexDef& ix : def.indexes) {
        if (!ValidName(ix.name) || ixNames.contains(ix.name.toLower()) || ix.fields.isEmpty())
            throw DbError(ErrorKind::InvalidValue, QString("Der Indexname \"%1\" ist ungültig oder doppelt.").arg(ix.name.left(100)));
        ixNames.insert(ix.name.toLower());
        const QString physical = QuoteIdentifier(table + "$" + ix.name);
        QStringList parts;
        for (const QString& fn : ix.fields) {
            const FieldDef* f = fieldOf(fn);
            if (!f)
                throw DbError(ErrorKind::NoSuchField,
                    QString("Das Feld \"%1\" des Index \"%2\" existiert nicht.").arg(fn.left(100), ix.name));
            if (ix.has(ixFullText)) {
                if (!IsTextType(f->type) && !IsMemoType(f->type))
                    throw DbError(ErrorKind::InvalidValue,
                        QString("Das Feld \"%1\" ist kein Textfeld und kann nicht in den Volltextindex.").arg(f->name));
                parts << QuoteIdentifier(f->name);
                continue;
            }
            if (IsMemoType(f->type) || IsBlobType(f->type))
                throw DbError(ErrorKind::InvalidValue,
                    QString("Über das Feld \"%1\" kann kein Index angelegt werden.").arg(f->name));
            QString p = QuoteIdentifier(f->name);
            if (ix.has(ixCaseInsensitive) && IsTextType(f->type))
                p += " COLLATE NOCASE";
            if (ix.has(ixDescending))
                p += " DESC";
            parts << p;
        }
        if (ix.has(ixFullText)) {
            const QString t = QuoteIdentifier(table);
            const QString cs = parts.join(", ");
            QStringList news, olds;
            for (const QString& p : parts) { news << "new." + p; olds << "old." + p; }
            statements << QString("CREATE VIRTUAL TABLE %1 USING fts5(%2, content=%3, "
                                  "tokenize='unicode61 remove_diacritics 2')")
                              .arg(physical, cs, QuoteIdentifier(table).replace('"', '\''));
            const QString ins = QString("INSERT INTO %1(rowid, %2) VALUES (new.rowid, %3);").arg(physical, cs, news.join(", "));
            const QString del = QString("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', old.rowid, %3);").arg(physical, cs, olds.join(", "));
            statements << QString("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$ai"), t, ins);
            statements << QString("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$ad"), t, del);
            statements << QString("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                              .arg(QuoteIdentifier(table + "$" + ix.name + "$au"), cs, t, del, ins);
        } else {
            statements << QString("CREATE %1INDEX %2 ON %3 (%4)")
                              .arg(ix.has(ixUnique) || ix.has(ixPrimary) ? "UNIQUE " : "", physical,
                                   QuoteIdentifier(table), parts.join(", "));
        }
    }
    RunInTransaction([&] {
        for (const QString& s : statements) {
            auto st = Prepare(s);
            StatementUse use(st);
            use->Run();
        }
    });
    cache_.clear();
}

void DbConnection::AddIndex(const QString& table, const IndexDef& index)
{
    TableDef def = TableSchema(table);
    for (const IndexDef& ix : def.indexes)
        if (ix.name.compare(index.name, Qt::CaseInsensitive) == 0)
            throw DbError(ErrorKind::InvalidValue, QString("Der Index \"%1\" existiert bereits.").arg(index.name));
    if (index.has(ixFullText))
        throw DbError(ErrorKind::InvalidValue, "Ein Volltextindex wird mit der Tabelle angelegt.");
    QStringList parts;
    for (const QString& fn : index.fields) {
        const FieldDef* f = nullptr;
        for (const FieldDef& d : def.fields)
            if (d.name.compare(fn, Qt::CaseInsensitive) == 0) f = &d;
        if (!f || IsMemoType(f->type) || IsBlobType(f->type))
            throw DbError(ErrorKind::NoSuchField, QString("Das Feld \"%1\" kann nicht indiziert werden.").arg(fn.left(100)));
        QString p = QuoteIdentifier(f->name);
        if (index.has(ixCaseInsensitive) && IsTextType(f->type)) p += " COLLATE NOCASE";
        if (index.has(ixDescending)) p += " DESC";
        parts << p;
    }
    if (!ValidName(index.name) || parts.isEmpty())
        throw DbError(ErrorKind::InvalidValue, QString("Der Indexname \"%1\" ist ungültig.").arg(index.name.left(100)));
    Exec(QString("CREATE %1INDEX %2 ON %3 (%4)")
             .arg(index.has(ixUnique) ? "UNIQUE " : "", QuoteIdentifier(def.name + "$" + index.name),
                  QuoteIdentifier(def.name), parts.join(", ")));
    ++ownWrites_;
    cache_.clear();
}

void DbConnection::DropTable(const QString& name)
{
    const QString table = canonicalTable(name);
    if (table.isEmpty())
        return;
    TableDef def = TableSchema(table);
    RunInTransaction([&] {
        for (const IndexDef& ix : def.indexes)
            if (ix.has(ixFullText))
                Exec(QString("DROP TABLE IF EXISTS %1").arg(QuoteIdentifier(table + "$" + ix.name)));
        Exec(QString("DROP TABLE %1").arg(QuoteIdentifier(table)));
        Exec(kCreateLockTable);
        auto st = Prepare(QString("DELETE FROM %1 WHERE tbl = ?").arg(kLockTable));
        StatementUse use(st);
        use->Bind(1, table);
        use->Run();
    });
    cache_.clear();
}

// --- record locks

void DbConnection::ensureOwnerFile()
{
    if (ownerLock_)
        return;
    const QString dir = QDir(folder_).filePath("tramvik.db-owners");
    QDir().mkpath(dir);
    auto lock = std::make_unique<FileLock>();
    if (!lock->tryLock(QDir(dir).filePath(id_), FileLock::Mode::Exclusive, true))
        throw DbError(ErrorKind::NotWritable,
            QString("Die Sperrdatei im Datenordner \"%1\" kann nicht angelegt werden.").arg(folder_));
    ownerLock_ = std::move(lock);
}

bool DbConnection::ownerAlive(const QString& owner)
{
    if (owner == id_)
        return true;
    static const QRegularExpression uuidRe("^[0-9a-fA-F-]{36}$");
    if (!uuidRe.match(owner).hasMatch())
        return false;
    const QString file = QDir(folder_).filePath("tramvik.db-owners/" + owner);
    if (!QFileInfo::exists(file))
        return false;
    if (FileLock::isLockedByOther(file))
        return true;
    QFile::remove(file);   // its connection is gone
    return false;
}

void DbConnection::LockRecord(const QString& table, qint64 rowId)
{
    ensureOwnerFile();
    RunInTransaction([&] {
        Exec(kCreateLockTable);
        const QString owner = lockOwner(table, rowId);
        if (!owner.isEmpty() && owner != id_ && ownerAlive(owner))
            throw DbError(ErrorKind::RecordLocked,
                QString("Der Datensatz wird gerade von einem anderen Benutzer bearbeitet und ist gesperrt "
                        "(Tabelle \"%1\"). Warten Sie einen Augenblick und wiederholen Sie den Vorgang.").arg(table));
        auto st = Prepare(QString("INSERT OR REPLACE INTO %1 (tbl, rid, owner) VALUES (?, ?, ?)").arg(kLockTable));
        StatementUse use(st);
        use->Bind(1, table);
        use->Bind(2, rowId);
        use->Bind(3, id_);
        use->Run();
    });
}

void DbConnection::UnlockRecord(const QString& table, qint64 rowId)
{
    if (!ownerLock_ || !db_)
        return;
    auto st = Prepare(QString("DELETE FROM %1 WHERE tbl = ? AND rid = ? AND owner = ?").arg(kLockTable));
    StatementUse use(st);
    use->Bind(1, table);
    use->Bind(2, rowId);
    use->Bind(3, id_);
    use->Run();
}

QString DbConnection::lockOwner(const QString& table, qint64 rowId)
{
    {
        auto check = Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?");
        StatementUse use(check);
        use->Bind(1, QString(kLockTable));
        if (!use->Step())
            return QString();
    }
    auto st = Prepare(QString("SELECT owner FROM %1 WHERE tbl = ? AND rid = ?").arg(kLockTable));
    StatementUse use(st);
    use->Bind(1, table);
    use->Bind(2, rowId);
    return use->Step() ? use->ColumnText(0) : QString();
}

bool DbConnection::IsLockedByOther(const QString& table, qint64 rowId)
{
    const QString owner = lockOwner(table, rowId);
    return !owner.isEmpty() && owner != id_ && ownerAlive(owner);
}

} // namespace db
