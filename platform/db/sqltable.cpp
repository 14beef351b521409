// Dataset over one SQL table: keyset paging, views, full text, editing under record locks.
#include "platform/db/sqltable.h"

#include "platform/db/dbconnection.h"
#include "platform/db/sqlbackend.h"

#include <algorithm>
#include <cstring>

namespace db {

namespace {

// Presents one SQL table as an ordered, editable record set without loading it whole. buildView
// turns index, filter and range into a View of order columns, conditions and bound values; fetch
// turns the View and a Fetch request into one SELECT; the navigation methods keep the rows in win_
// with pos_ as cursor. Each record carries its sort key, so reading goes on from the record at the
// window's edge. Columns nobody has asked for are read one by one through DoLoadLazy. DoBeginEdit
// takes a record lock that DoPost, DoCancelEdit or DoClose gives back. DoOpen must run first, as
// it sizes the per-field vectors.
const int kFirstWindow = 32;
// Caps the doubling of nextLimit_ in DoNext and DoPrior (32, 64, up to 1024) and the number of
// spare records resetWindow keeps for reuse.
const int kMaxWindow = 1024;
// A full-text view's first window: as many hits as the finder reads at once, read
// whole, so the match is run once for them.
const int kFirstHitWindow = 201;

// Puts a backslash before the LIKE wildcards and before the backslash itself, so the text matches
// literally: 50%_a becomes 50\%\_a. The pattern it goes into must use the backslash as its escape
// character.
QString EscapeLike(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

SqlTable::SqlTable() = default;

SqlTable::SqlTable(DbConnection* connection, const QString& tableName, const QString& indexName)
    : conn_(connection)
{
    // The table comes first because the index name is looked up among this table's indexes.
    SetTableName(tableName);
    if (!indexName.isEmpty())
        SetIndexName(indexName);     // checked against the table's indexes
}

SqlTable::~SqlTable()
{
    try {
        Close();
    } catch (...) {
        // a destructor never throws; closing only lets go of the table's rows and record lock
    }
}

void SqlTable::SetConnection(DbConnection* connection)
{
    // An open table holds a schema, rows and perhaps a record lock that belong to the present
    // connection.
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Tabelle muss dafür geschlossen sein.");
    conn_ = connection;
}

void SqlTable::SetTableName(const QString& name)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Tabelle muss dafür geschlossen sein.");
    // This spelling lasts until DoOpen, which replaces it with the one the schema gives.
    tableName_ = DbConnection::NormalizeTableName(name);
    name_ = tableName_;
}

QList<IndexDef> SqlTable::IndexDefs() const
{
    // An open table answers from the schema loaded by DoOpen. A closed one asks the connection,
    // and without a connection or an existing table the list is empty.
    if (Active())
        return schema_.indexes;
    if (conn_ && conn_->IsConnected() && conn_->TableExists(tableName_))
        return conn_->TableSchema(tableName_).indexes;
    return {};
}

bool SqlTable::HasFullTextIndex() const
{
    for (const IndexDef& ix : IndexDefs())
        if (ix.has(ixFullText))
            return true;
    return false;
}

bool SqlTable::IsRecordLockedByOther()
{
    return Active() && CurrentRecord() && conn_->IsLockedByOther(tableName_, CurrentRecord()->id);
}

void SqlTable::DoOpen()
{
    if (!conn_ || !conn_->IsConnected())
        throw DbError(ErrorKind::WrongState, "Keine Verbindung zur Datenbank.");
    schema_ = conn_->TableSchema(tableName_);
    rid_ = conn_->Backend().IdentityColumn(schema_);
    tableName_ = schema_.name;
    // Qualified with the table name, so the column stays unambiguous when a full-text source is
    // joined to the table.
    ridSelect_ = QuoteIdentifier(tableName_) + "." + rid_;
    name_ = tableName_;
    SetFieldDefs(schema_.fields);
    // All flags start at zero: a column is read with the rows only after WantFields, DoLoadLazy or
    // DoApplyView has marked it.
    wanted_.assign(size_t(schema_.fields.size()), 0);
    lazySql_.assign(size_t(schema_.fields.size()), QString());
    // An empty key list equals no real one, which holds at least the row id. The next
    // rebuildSelect therefore builds the column lists anew instead of keeping those of the table
    // opened before.
    selectKeys_.clear();
    selectWanted_.clear();
    // The cached column list is recognised by the address of an IndexDef inside schema_. The
    // schema has just been replaced, so an old address could match a different index.
    ftsColumnsOf_ = nullptr;
    autoIncField_ = -1;
    for (int i = 0; i < schema_.fields.size(); ++i)
        if (schema_.fields[i].type == FieldType::AutoInc)
            autoIncField_ = i;
    win_.clear();
    pos_ = -1;
    // -1 means not counted yet; the first DoRecordCount fills it in.
    count_ = -1;
    stamp_ = conn_->ChangeStamp();
}

void SqlTable::DoClose()
{
    // editingId_ marks the record whose lock is held, -1 meaning none. It is cleared even when
    // unlocking fails, so the next opening does not start with an edit in progress.
    if (editingId_ >= 0) {
        try {
            conn_->UnlockRecord(tableName_, editingId_);
        } catch (const DbError&) {
            // a record lock that cannot be given back goes with the session
        }
        editingId_ = -1;
    }
    win_.clear();
    pos_ = -1;
    view_ = View();
}

// Passes over full-text indexes, since they give no sort order. The result points into schema_ and
// holds only until the schema is loaded again.
const IndexDef* SqlTable::findIndex(const QString& name) const
{
    for (const IndexDef& ix : schema_.indexes)
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0 && !ix.has(ixFullText))
            return &ix;
    return nullptr;
}

int SqlTable::fieldIndexOf(const QString& name) const
{
    const QString n = name.trimmed();
    for (int i = 0; i < schema_.fields.size(); ++i) {
        const QString& f = schema_.fields[i].name;
        if (f.size() == n.size() && f.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DbError(ErrorKind::NoSuchField,
        QString("Das Feld \"%1\" existiert nicht in der Tabelle \"%2\".").arg(name.left(100), tableName_));
}

// Takes the first full-text index that contains all the given fields, in whatever order: (a, b) is
// covered by an index over (b, c, a). An empty list is covered by any full-text index, so a search
// that names no fields uses the first one.
const IndexDef* SqlTable::fullTextIndex(const QStringList& fields) const
{
    for (const IndexDef& ix : schema_.indexes) {
        if (!ix.has(ixFullText))
            continue;
        bool covers = true;
        for (const QString& f : fields) {
            bool found = false;
            for (const QString& g : ix.fields)
                found = found || g.compare(f, Qt::CaseInsensitive) == 0;
            covers = covers && found;
        }
        if (covers)
            return &ix;
    }
    throw DbError(ErrorKind::NoFullTextIndex,
        QString("Die Tabelle \"%1\" hat keinen passenden Volltextindex.").arg(tableName_));
}

namespace {

// The order counts: terms over (a, b) and (b, a) are not merged into one full-text query but
// rendered part by part in predicateSql.
bool SameFields(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// A CONTAINS term, or CONTAINS terms joined by AND over the same fields, as one
// tree (null when a term is empty); false for any other predicate.
bool FullTextTerms(const Predicate& p, QStringList& fields, std::unique_ptr<FullTextNode>& tree)
{
    if (p.kind() == Predicate::Kind::Contains) {
        fields = p.fields();
        tree = ParseFullTextQuery(p.text());
        return true;
    }
    if (p.kind() != Predicate::Kind::And || p.parts().size() < 2)
        return false;
    for (const Predicate& q : p.parts())
        if (q.kind() != Predicate::Kind::Contains || !SameFields(q.fields(), p.parts().front().fields()))
            return false;
    fields = p.parts().front().fields();
    auto all = std::make_unique<FullTextNode>();
    all->kind = FullTextNode::Kind::And;
    for (const Predicate& q : p.parts()) {
        auto t = ParseFullTextQuery(q.text());
        // One empty term empties the whole AND. The caller gets true with a null tree, which
        // fullTextSql renders as 1=0, so no row matches.
        if (!t) {
            tree.reset();
            return true;
        }
        all->children.push_back(std::move(*t));
    }
    tree = std::move(all);
    return true;
}

} // namespace

// Gives the column names in the schema's spelling. Only the list for the whole index is cached; a
// list for chosen fields is worked out on each call.
QStringList SqlTable::fullTextColumns(const IndexDef& fts, const QStringList& fields) const
{
    // every column of the index: the same list each time
    if (fields.isEmpty() && ftsColumnsOf_ == &fts)
        return ftsColumns_;
    QStringList columns;
    for (const QString& f : fields.isEmpty() ? fts.fields : fields)
        columns << schema_.fields[fieldIndexOf(f)].name;
    if (fields.isEmpty()) {
        ftsColumnsOf_ = &fts;
        ftsColumns_ = columns;
    }
    return columns;
}

// Renders the query tree as a condition, adding values to params in the order of their
// placeholders. A subtree the backend can match by itself becomes one full-text match; otherwise
// the node is split and its children are tried in turn, down to LIKE for a single term.
QString SqlTable::fullTextSql(const QStringList& fields, const FullTextNode* tree, QVariantList& params) const
{
    // Looked up before the test for an empty query, so a table without a fitting index reports
    // that even when the search text is empty.
    const IndexDef* fts = fullTextIndex(fields);
    if (!tree)
        return "1=0";
    const QStringList columns = fullTextColumns(*fts, fields);   // the columns searched
    const SqlBackend& b = conn_->Backend();
    // An empty subset stands for the whole index, while columns names every column searched,
    // because the LIKE form has to list them.
    const QStringList subset = fields.isEmpty() ? QStringList() : columns;
    std::function<QString(const FullTextNode&)> sqlOf = [&](const FullTextNode& n) -> QString {
        if (b.FullTextNative(n))
            return b.FullTextMatch(schema_, *fts, subset, n, params);
        switch (n.kind) {
        case FullTextNode::Kind::Term: {
            // One LIKE per column, each with its own value: the term ab over two columns gives two
            // conditions joined by OR, and %ab% is bound twice.
            QStringList likes;
            for (const QString& c : columns) {
                likes << b.LikeInsensitive(QuoteIdentifier(c));
                params << "%" + EscapeLike(n.text) + "%";
            }
            return "(" + likes.join(" OR ") + ")";
        }
        case FullTextNode::Kind::Not:
            return "NOT (" + sqlOf(n.children.front()) + ")";
        default: {
            QStringList parts;
            for (const auto& c : n.children)
                parts << sqlOf(c);
            return "(" + parts.join(n.kind == FullTextNode::Kind::And ? " AND " : " OR ") + ")";
        }
        }
    };
    return sqlOf(*tree);
}

// Works recursively and appends values from left to right, so their order in params matches the
// placeholders in the returned text. Callers may join several results only in the order in which
// they were produced.
QString SqlTable::predicateSql(const Predicate& p, QVariantList& params) const
{
    using K = Predicate::Kind;
    using O = Predicate::Op;
    switch (p.kind()) {
    case K::None:
        return "1=1";
    case K::And:
    case K::Contains: {
        // AND-joined terms over the same fields make one full-text query
        QStringList fields;
        std::unique_ptr<FullTextNode> tree;
        if (FullTextTerms(p, fields, tree))
            return fullTextSql(fields, tree.get(), params);
        // Only an And gets here, since FullTextTerms accepts every Contains. Its parts are then
        // rendered one by one like those of an Or, but joined with AND.
        [[fallthrough]];
    }
    case K::Or: {
        QStringList parts;
        for (const Predicate& q : p.parts())
            parts << predicateSql(q, params);
        return "(" + parts.join(p.kind() == K::And ? " AND " : " OR ") + ")";
    }
    case K::Not:
        return "NOT (" + predicateSql(p.parts().front(), params) + ")";
    case K::InSet: {
        const int fi = fieldIndexOf(p.field());
        const FieldDef& f = schema_.fields[fi];
        if (IsBlobType(f.type) || IsMemoType(f.type))
            throw DbError(ErrorKind::InvalidValue, QString("Über das Feld \"%1\" kann nicht gefiltert werden.").arg(f.name));
        QVariantList values;
        for (const QVariant& v : p.values())
            values << storageValue(fi, ToFieldValue(f.type, v, f.name));
        // An empty set matches no row and leaves params untouched.
        if (values.isEmpty())
            return "1=0";
        return conn_->Backend().InSet(QuoteIdentifier(f.name), values, params);
    }
    case K::Compare:
        break;
    }
    const int fi = fieldIndexOf(p.field());
    const FieldDef& f = schema_.fields[fi];
    const QString col = QuoteIdentifier(f.name);
    const bool text = IsTextType(f.type) || IsMemoType(f.type);
    if (IsBlobType(f.type))
        throw DbError(ErrorKind::InvalidValue, QString("Über das Feld \"%1\" kann nicht gefiltert werden.").arg(f.name));
    // What counts as empty depends on how the type is stored. storageValue writes a null text as
    // '' and a null date as 0, which IS NULL would miss, and a memo may be NULL or have length 0.
    // The test stands before the conversion below because these operators need no value.
    if (p.op() == O::IsNull || p.op() == O::NotNull) {
        QString cond;
        if (IsTextType(f.type)) cond = col + " = ''";
        else if (IsMemoType(f.type)) cond = "(" + col + " IS NULL OR length(" + col + ") = 0)";
        else if (IsDateType(f.type)) cond = col + " = 0";
        else cond = col + " IS NULL";
        return p.op() == O::IsNull ? cond : "NOT (" + cond + ")";
    }
    const SqlBackend& b = conn_->Backend();
    const bool ci = text && p.caseInsensitive();
    // A prefix is compared as text, so other types are cast: 12 finds 12, 120 and 1234. It must be
    // handled before the value is converted to the field's type, as a prefix need not be a
    // complete value of that type.
    if (p.op() == O::StartsWith)
        return b.TextMatch(text ? col : "CAST(" + col + " AS TEXT)", p.value().toString(), true,
                           p.caseInsensitive(), params);
    const QVariant v = storageValue(fi, ToFieldValue(f.type, p.value(), f.name));
    if (text && p.op() == O::Eq)
        return b.TextMatch(col, v.toString(), false, p.caseInsensitive(), params);
    if (text && p.op() == O::Ne)
        return "NOT (" + b.TextMatch(col, v.toString(), false, p.caseInsensitive(), params) + ")";
    // Indexed by the number of the operator, so each string must stand at the position its Op
    // value has. The text forms of Eq and Ne have already returned above.
    static const char* ops[] = { "=", "<>", "<", "<=", ">", ">=" };
    params << v;
    return (ci ? b.CaseInsensitive(col) : col) + " " + ops[int(p.op())] + " " + (ci ? b.CaseInsensitiveArg() : "?");
}

// Works out a complete View without touching view_, so DoApplyView still has the old one when this
// throws. The order is the index's fields, then the row id. Conditions and values are added in
// step, filter first and range after it, because fetch binds by position.
SqlTable::View SqlTable::buildView(const QString& indexName, const Predicate* filter, bool ranged,
                                   const QVariantList& lo, const QVariantList& hi) const
{
    View v;
    QStringList where;
    const IndexDef* ix = indexName.isEmpty() ? nullptr : findIndex(indexName);
    if (!indexName.isEmpty() && !ix)
        throw DbError(ErrorKind::NoSuchIndex,
            QString("Der Index \"%1\" existiert nicht in der Tabelle \"%2\".").arg(indexName.left(100), tableName_));
    bool desc = false;
    if (ix) {
        desc = ix->has(ixDescending);
        for (const QString& fn : ix->fields) {
            const FieldDef& f = schema_.fields[fieldIndexOf(fn)];
            OrderCol c;
            c.field = fieldIndexOf(fn);
            c.expr = QuoteIdentifier(f.name);
            const bool ci = ix->has(ixCaseInsensitive) && IsTextType(f.type);
            // cmp and arg carry the index's case-insensitive form for sorting and key comparison,
            // which lets the database use the index. expr stays the bare column, for the select
            // list.
            c.cmp = ci ? conn_->Backend().CaseInsensitive(c.expr) : c.expr;
            c.arg = ci ? conn_->Backend().CaseInsensitiveArg() : "?";
            c.desc = desc;
            v.order.push_back(c);
        }
    } else if (filter && filter->kind() == Predicate::Kind::InSet && filter->values().size() <= 10000) {
        // an unindexed table shows an id set in the set's order
        const int fi = fieldIndexOf(filter->field());
        // The ids are written into the SQL as text, so only integer fields qualify, and the
        // conversion to Largeint makes sure that each entry is a number.
        if (IsIntegerType(schema_.fields[fi].type)) {
            QStringList ids;
            for (const QVariant& val : filter->values())
                ids << QString::number(ToFieldValue(FieldType::Largeint, val, schema_.fields[fi].name).toLongLong());
            OrderCol c;
            c.expr = conn_->Backend().IdPosition(QuoteIdentifier(schema_.fields[fi].name), ids.join(','));
            c.cmp = c.expr;
            v.order.push_back(c);
        }
    }
    // The row id ends every order as a tie-breaker. Without it, records with equal index values
    // would share a key, and paging from that key would skip some of them. It takes the index's
    // direction, so that MakeKeyset can compare the whole key as one row value.
    OrderCol rowid;
    rowid.expr = rowid.cmp = ridSelect_;
    rowid.desc = desc;
    if (filter && !filter->isEmpty()) {
        // full-text terms are parsed once, for the condition and for the hits' source
        QStringList fields;
        std::unique_ptr<FullTextNode> tree;
        const bool terms = FullTextTerms(*filter, fields, tree);
        v.fullText = filter->HasContains();
        const SqlBackend& b = conn_->Backend();
        if (v.order.empty() && !ranged && terms && tree && b.FullTextNative(*tree)) {
            // natural order: the full-text index drives the view in its rowid order,
            // so a window's LIMIT ends the match early
            const IndexDef* fts = fullTextIndex(fields);
            SqlBackend::HitSource hs;
            if (b.FullTextSource(schema_, *fts, fields.isEmpty() ? QStringList() : fullTextColumns(*fts, fields),
                                 *tree, hs, v.sourceParams)) {
                v.source = hs.source + " " + hs.join;
                v.hits = hs.source;
                // In a driven view the hit's own id takes the place of the table's row id in
                // sorting and key comparison.
                rowid.cmp = hs.hit;
            }
        }
        if (!v.source.isEmpty()) {
            // The condition is already part of the source, so the terms are only kept; settleWhere
            // renders them for a statement that names the table alone.
            v.whereFields = fields;
            v.whereTerms = std::move(tree);
        } else {
            where << (terms ? fullTextSql(fields, tree.get(), v.params) : predicateSql(*filter, v.params));
        }
    }
    v.order.push_back(rowid);
    if (ranged && ix) {
        // The longer bound decides how many leading index fields are limited, and each field is
        // limited on its own, not as a tuple: lo (5) with hi (5, 9) over (a, b) gives a >= 5, a <=
        // 5 and b <= 9. Position i in v.order is index field i, because those were added first.
        const int n = std::min<int>(ix->fields.size(), std::max(lo.size(), hi.size()));
        for (int i = 0; i < n; ++i) {
            const int fi = fieldIndexOf(ix->fields[i]);
            const OrderCol& c = v.order[size_t(i)];
            if (i < lo.size()) {
                where << c.cmp + " >= " + c.arg;
                v.params << storageValue(fi, ToFieldValue(schema_.fields[fi].type, lo[i], schema_.fields[fi].name));
            }
            if (i < hi.size()) {
                where << c.cmp + " <= " + c.arg;
                v.params << storageValue(fi, ToFieldValue(schema_.fields[fi].type, hi[i], schema_.fields[fi].name));
            }
        }
    }
    v.where = where.join(" AND ");
    return v;
}

// Gives a driven view an ordinary WHERE for a statement that cannot use the full-text source, as
// in DoEmpty. Resetting the terms makes a second call do nothing, so the values are not added
// twice. The source stays set, and the reading methods ignore the new WHERE as long as it is.
void SqlTable::settleWhere()
{
    if (!view_.whereTerms)
        return;
    // a driven view has no other condition, so its terms are the whole of it
    view_.where = fullTextSql(view_.whereFields, view_.whereTerms.get(), view_.params);
    view_.whereTerms.reset();
}

// Brings a value into the form the table stores: a null becomes '' for text, NULL for memo and
// blob, 0.0 for float and date, 0 for the rest, and a bool becomes 1 or 0. Search values pass
// through here as well as written ones, so both sides of a comparison have the same form.
QVariant SqlTable::storageValue(int field, const QVariant& v) const
{
    const FieldType t = schema_.fields[field].type;
    if (v.isNull() || !v.isValid()) {
        if (IsTextType(t)) return QString("");
        if (IsMemoType(t) || IsBlobType(t)) return QVariant();
        if (IsFloatType(t) || IsDateType(t)) return 0.0;
        return qint64(0);
    }
    if (v.typeId() == QMetaType::Bool)
        return qint64(v.toBool() ? 1 : 0);
    return v;
}

namespace {

// A condition and, for each of its placeholders in turn, the position in the record's key to bind
// there. A position can occur several times.
struct Keyset {
    QString sql;
    std::vector<int> bind;
};

// Builds the condition for the rows beyond a key. With one common direction it is a row value:
// forward over ascending a, b gives a >= ? AND (a, b) > (?, ?), with bind 0, 0, 1. With mixed
// directions it is spelled out: for b descending, a > ? OR (a = ? AND b < ?). n must be at least 1
// and may be less than the full order, which DoSeek uses for partial keys.
template <typename Cols>
Keyset MakeKeyset(const Cols& cols, int n, bool forward, bool inclusive)
{
    Keyset k;
    // a plain bound on the first column lets SQLite seek the index (it does not
    // seek on a row value whose columns carry a collation)
    const bool firstGreater = forward != cols[0].desc;
    const QString lead = cols[0].cmp + (firstGreater ? " >= " : " <= ") + cols[0].arg + " AND ";
    k.bind.push_back(0);
    bool same = true;
    for (int i = 1; i < n; ++i)
        same = same && cols[size_t(i)].desc == cols[0].desc;
    if (same) {
        const bool greater = forward != cols[0].desc;
        QStringList lhs, rhs;
        for (int i = 0; i < n; ++i) {
            lhs << cols[size_t(i)].cmp;
            rhs << cols[size_t(i)].arg;
            k.bind.push_back(i);
        }
        k.sql = "(" + lead + "(" + lhs.join(", ") + ") " + (greater ? ">" : "<") + (inclusive ? "=" : "") + " (" + rhs.join(", ") + "))";
        return k;
    }
    QStringList ors;
    for (int i = 0; i < n; ++i) {
        QStringList ands;
        for (int j = 0; j < i; ++j) {
            ands << cols[size_t(j)].cmp + " = " + cols[size_t(j)].arg;
            k.bind.push_back(j);
        }
        const bool greater = forward != cols[size_t(i)].desc;
        ands << cols[size_t(i)].cmp + (greater ? " > " : " < ") + cols[size_t(i)].arg;
        k.bind.push_back(i);
        ors << "(" + ands.join(" AND ") + ")";
    }
    // The spelled-out form has only strict comparisons, so the key's own row needs a branch in
    // which every column is equal. The row-value form gets the same from >= or <=.
    if (inclusive) {
        QStringList ands;
        for (int j = 0; j < n; ++j) {
            ands << cols[size_t(j)].cmp + " = " + cols[size_t(j)].arg;
            k.bind.push_back(j);
        }
        ors << "(" + ands.join(" AND ") + ")";
    }
    k.sql = "(" + lead + "(" + ors.join(" OR ") + "))";
    return k;
}

} // namespace

// Puts the statement together and binds strictly by position: view values, key values, extra
// values, limit, offset. The parts of the SQL stand in the same order, so a new part needs its
// place in both. plain drops the view's source, condition and sorting, for reading by id. When
// forward is false the rows come nearest first, and callers turn them round.
std::vector<RecordPtr> SqlTable::fetch(const Fetch& f)
{
    // A field may have become wanted since the last statement, and the select list must match what
    // readRow expects.
    if (selectDirty_)
        rebuildSelect();
    const bool driven = !f.plain && !view_.source.isEmpty();
    // When nothing but ids is needed, they come from the hits alone, without the join to the
    // table. A full read or an extra condition needs the joined source.
    const bool hitsOnly = driven && hitsOnly_ && !f.full && f.extra.isEmpty();
    QString sql = "SELECT " + (hitsOnly ? view_.order.back().cmp : f.full ? selectFull_ : selectList_) + " FROM "
                  + (hitsOnly ? view_.hits : driven ? view_.source : QuoteIdentifier(tableName_));
    QStringList where;
    if (!view_.where.isEmpty() && !driven && !f.plain)
        where << view_.where;
    Keyset ks;
    if (f.from) {
        ks = MakeKeyset(view_.order, int(view_.order.size()), f.forward, f.inclusive);
        where << ks.sql;
    }
    if (!f.extra.isEmpty())
        where << f.extra;
    if (!where.isEmpty())
        sql += " WHERE " + where.join(" AND ");
    QStringList order;
    // DESC is added for a descending column read forward and for an ascending one read backward.
    for (const OrderCol& c : view_.order)
        order << c.cmp + ((c.desc == f.forward) ? " DESC" : "");
    if (!f.plain)
        sql += " ORDER BY " + order.join(", ");
    sql += " LIMIT ? OFFSET ?";
    auto st = conn_->Prepare(sql);
    StatementUse use(st);
    int p = 1;
    if (!f.plain)
        for (const QVariant& v : driven ? view_.sourceParams : view_.params)
            use->Bind(p++, v);
    for (int i : ks.bind)
        use->Bind(p++, f.from->key[size_t(i)]);
    for (const QVariant& v : f.extraParams)
        use->Bind(p++, v);
    use->Bind(p++, qint64(f.limit));
    use->Bind(p++, qint64(f.offset));
    std::vector<RecordPtr> rows;
    rows.reserve(size_t(f.limit));
    // the stamp is taken before the read: a commit in between makes the rows read again
    for (bool more = f.stamp ? conn_->StepStamped(*use, *f.stamp) : use->Step(); more; more = use->Step())
        rows.push_back(readRow(*use, f.full, hitsOnly));
    return rows;
}

// Lays out the select lists in the order readRow counts on: row id, key columns, wanted fields,
// one null flag per blob. The full list has every non-blob field in place of the wanted ones. An
// auto-increment field is left out because readRow fills it from the row id.
void SqlTable::rebuildSelect()
{
    QStringList keys{ridSelect_};
    // Stops before the last order column, which is the row id and already heads the list.
    for (size_t i = 0; i + 1 < view_.order.size(); ++i)
        keys << view_.order[i].expr;
    selectDirty_ = false;
    // Set before the early return because a new filter can bring or remove a hit source while keys
    // and columns stay the same. When the lists are rebuilt it is worked out once more at the end,
    // from the new fields.
    hitsOnly_ = !view_.hits.isEmpty() && selectedFields_.empty();
    // The same keys and columns as last time (a new filter, say): the lists stand.
    if (keys == selectKeys_ && wanted_ == selectWanted_)
        return;
    selectKeys_ = keys;
    selectWanted_ = wanted_;
    QStringList wanted = keys, full = keys;
    selectedFields_.clear();
    selectedFull_.clear();
    for (int i = 0; i < schema_.fields.size(); ++i) {
        const FieldType t = schema_.fields[i].type;
        if (IsBlobType(t) || t == FieldType::AutoInc)
            continue;
        full << QuoteIdentifier(schema_.fields[i].name);
        selectedFull_.push_back(i);
        if (wanted_[size_t(i)]) {
            wanted << QuoteIdentifier(schema_.fields[i].name);
            selectedFields_.push_back(i);
        }
    }
    // Blobs stay unread until asked for, but whether they are null comes with the row,
    // so an empty picture or memo costs no query of its own. length() of a blob is
    // taken from the record header without reading the blob.
    blobNullFields_.clear();
    for (int i = 0; i < schema_.fields.size(); ++i)
        if (IsBlobType(schema_.fields[i].type)) {
            const QString flag =
                "CASE WHEN length(" + QuoteIdentifier(schema_.fields[i].name) + ") IS NULL THEN 1 ELSE 0 END";
            wanted << flag;
            full << flag;
            blobNullFields_.push_back(i);
        }
    selectList_ = wanted.join(", ");
    selectFull_ = full.join(", ");
    hitsOnly_ = !view_.hits.isEmpty() && selectedFields_.empty();
}

// A record with every field unread; one of an earlier window when there is one.
RecordPtr SqlTable::newRecord() const
{
    const size_t nf = size_t(schema_.fields.size());
    if (spare_.empty()) {
        auto r = std::make_shared<Record>();
        r->values.resize(nf);
        r->lazy.assign(nf, 1);
        return r;
    }
    RecordPtr r = std::move(spare_.back());
    spare_.pop_back();
    // The spare list is kept when another table is opened, so a spare may have the wrong number of
    // fields and is then reset completely.
    if (r->values.size() != nf || r->lazy.size() != nf) {
        r->values.assign(nf, QVariant());
        r->lazy.assign(nf, 1);
    } else if (holdsIdOnly(*r)) {
        // a record of hits: only its id was set
        r->values[size_t(autoIncField_)] = QVariant();
        r->lazy[size_t(autoIncField_)] = 1;
    } else {
        // a value is only ever set together with clearing its flag; eight flags still all set
        // are passed over at once (a record of hits holds one value)
        uint8_t* lazy = r->lazy.data();
        for (size_t i = 0; i < nf;) {
            quint64 eight = 0;
            // memcpy takes eight flag bytes as one number without any demand on alignment. With 20
            // fields, blocks start at 0 and 8, and the last four flags are tested singly. The
            // bound i + 8 <= nf keeps the read inside the vector.
            if (i + 8 <= nf && (std::memcpy(&eight, lazy + i, 8), eight == 0x0101010101010101ull)) {
                i += 8;
                continue;
            }
            for (const size_t end = std::min(nf, i + 8); i < end; ++i)
                if (!lazy[i]) {
                    r->values[i] = QVariant();
                    lazy[i] = 1;
                }
        }
    }
    // Both belong to the row the record held before and would otherwise be taken for the new
    // one's.
    r->key.clear();
    r->calc.clear();
    return r;
}

// Compares all the flags at once with a pattern in which only the auto-increment field counts as
// read. A table without such a field never has records of this kind.
bool SqlTable::holdsIdOnly(const Record& r) const
{
    const size_t nf = size_t(schema_.fields.size());
    if (autoIncField_ < 0 || r.values.size() != nf || r.lazy.size() != nf)
        return false;
    if (idOnly_.size() != nf) {
        idOnly_.assign(nf, 1);
        idOnly_[size_t(autoIncField_)] = 0;
    }
    return std::memcmp(r.lazy.data(), idOnly_.data(), nf) == 0;
}

// Makes a record that knows nothing but its id. The id alone is also its whole key, since a view
// is driven by its hits only when it has no other order column.
RecordPtr SqlTable::hitRecord(qint64 id) const
{
    // This path clears neither key nor calc, so the spare must have a key of exactly one value,
    // nothing in calc and no other field loaded.
    if (!spare_.empty() && spare_.back()->key.size() == 1 && spare_.back()->calc.empty()
        && holdsIdOnly(*spare_.back())) {
        // a spare record of hits that nothing read further takes the new id in place
        RecordPtr r = std::move(spare_.back());
        spare_.pop_back();
        r->id = id;
        r->values[size_t(autoIncField_)].setValue(id);
        r->key[0].setValue(id);
        return r;
    }
    RecordPtr r = newRecord();
    r->id = id;
    // every column is read when asked for
    r->key.emplace_back(id);
    if (autoIncField_ >= 0) {
        r->values[size_t(autoIncField_)].setValue(id);
        r->lazy[size_t(autoIncField_)] = 0;
    }
    return r;
}

RecordPtr SqlTable::readRow(Statement& st, bool full, bool hitsOnly) const
{
    if (hitsOnly)
        return hitRecord(st.ColumnInt(0));
    RecordPtr r = newRecord();
    r->id = st.ColumnInt(0);
    const int nkeys = int(view_.order.size()) - 1;
    int col = 1 + nkeys;
    for (int fi : full ? selectedFull_ : selectedFields_) {
        r->values[size_t(fi)] = st.ColumnValue(col++, schema_.fields[fi].type);
        r->lazy[size_t(fi)] = 0;
    }
    for (int fi : blobNullFields_)
        if (st.ColumnInt(col++) == 1)
            r->lazy[size_t(fi)] = 0;     // null: nothing to fetch
    r->key.reserve(size_t(nkeys + 1));
    for (int i = 0; i < nkeys; ++i) {
        // a text or number column already read gives its key without a second conversion
        const int fi = view_.order[size_t(i)].field;
        const FieldType t = fi >= 0 ? schema_.fields[fi].type : FieldType::Unknown;
        if (fi >= 0 && !r->lazy[size_t(fi)] && (IsTextType(t) || IsIntegerType(t) || IsFloatType(t))
            && !r->values[size_t(fi)].isNull())
            r->key.push_back(r->values[size_t(fi)]);
        else
            r->key.push_back(st.Column(1 + i));
    }
    // With the row id at the end, key has as many entries as view_.order. DoRecNo and DoRefresh
    // compare the two sizes to tell whether a record's key fits the present order.
    r->key.push_back(r->id);
    if (autoIncField_ >= 0) {
        r->values[size_t(autoIncField_)] = r->id;
        r->lazy[size_t(autoIncField_)] = 0;
    }
    return r;
}

// Reads one row with all its non-blob fields, or returns null. With inView a null can also mean
// that the row exists but fails the view's conditions; without it only the table is asked. The key
// is read in the view's order either way, so the record can serve as a starting point for paging.
RecordPtr SqlTable::rowById(qint64 id, bool inView)
{
    Fetch f;
    f.limit = 1;
    f.full = true;
    f.plain = !inView;
    f.extra = (inView ? view_.order.back().cmp : ridSelect_) + " = ?";
    f.extraParams << id;
    auto rows = fetch(f);
    return rows.empty() ? nullptr : rows.front();
}

// The cached record count goes when any connection committed a change since it was
// counted; moving needs no check, so a seek costs one statement.
void SqlTable::checkStamp()
{
    const quint64 s = conn_->ChangeStamp();
    if (s != stamp_) {
        stamp_ = s;
        count_ = -1;
    }
}

// The rows must be in view order; pos is ignored when there are none. atStart and atEnd state that
// nothing lies before or after the window, which keeps DoPrior and DoNext from asking the
// database. A caller that cannot tell passes false, at the cost of one more statement. Records
// still referenced elsewhere, such as the current one, are not reused.
void SqlTable::resetWindow(std::vector<RecordPtr> rows, int pos, bool atStart, bool atEnd)
{
    // a record only the window held is taken again for the next rows read
    for (RecordPtr& r : win_)
        if (r && r.use_count() == 1 && spare_.size() < size_t(kMaxWindow))
            spare_.push_back(std::move(r));
    win_ = std::move(rows);
    pos_ = win_.empty() ? -1 : pos;
    atStart_ = atStart;
    atEnd_ = atEnd;
}

RecordPtr SqlTable::DoFirst()
{
    nextLimit_ = kFirstWindow;
    Fetch f;
    f.limit = view_.fullText ? kFirstHitWindow : kFirstWindow;
    // The stamp that belongs to this read lets ReadFieldValues see later whether the first window
    // is still up to date.
    f.stamp = &firstStamp_;
    auto rows = fetch(f);
    // Fewer rows than asked for prove that the end was reached. A plain table of exactly 32 rows
    // leaves this false, and the first DoNext past the window learns it from an empty result.
    const bool end = int(rows.size()) < f.limit;
    resetWindow(std::move(rows), 0, true, end);
    return win_.empty() ? nullptr : win_.front();
}

// Reads backward from the end and turns the rows round, so the window stands in view order with
// the cursor on its last row: of 100 rows it holds 69 to 100, with pos_ at 31.
RecordPtr SqlTable::DoLast()
{
    nextLimit_ = kFirstWindow;
    Fetch f;
    f.forward = false;
    f.limit = kFirstWindow;
    auto rows = fetch(f);
    const bool start = int(rows.size()) < f.limit;
    std::reverse(rows.begin(), rows.end());
    const int last = int(rows.size()) - 1;
    resetWindow(std::move(rows), last, start, true);
    return win_.empty() ? nullptr : win_.back();
}

// Moves inside the window as long as it can, then replaces it with the rows after its last record.
// Read from the start of a plain table, the windows are rows 1 to 32, 33 to 64, 65 to 128: long
// runs need few statements, short ones read little.
RecordPtr SqlTable::DoNext()
{
    if (win_.empty())
        return nullptr;
    if (pos_ + 1 < int(win_.size()))
        return win_[size_t(++pos_)];
    if (atEnd_)
        return nullptr;
    Fetch f;
    // Points at a record the window owns. That holds because the window is replaced only after
    // fetch has returned.
    f.from = win_.back().get();
    f.limit = nextLimit_;
    nextLimit_ = std::min(nextLimit_ * 2, kMaxWindow);
    auto rows = fetch(f);
    // An empty result leaves the window and pos_ as they were, so the last record remains the
    // place to step back from.
    if (rows.empty()) {
        atEnd_ = true;
        return nullptr;
    }
    const bool end = int(rows.size()) < f.limit;
    resetWindow(std::move(rows), 0, false, end);
    return win_.front();
}

// The mirror of DoNext: the rows before the window's first record arrive nearest first, are turned
// round, and the cursor goes to the last of them. The end flag is false because the record just
// left follows this window.
RecordPtr SqlTable::DoPrior()
{
    if (win_.empty())
        return nullptr;
    if (pos_ > 0)
        return win_[size_t(--pos_)];
    if (atStart_)
        return nullptr;
    Fetch f;
    f.from = win_.front().get();
    f.forward = false;
    f.limit = nextLimit_;
    nextLimit_ = std::min(nextLimit_ * 2, kMaxWindow);
    auto rows = fetch(f);
    if (rows.empty()) {
        atStart_ = true;
        return nullptr;
    }
    const bool start = int(rows.size()) < f.limit;
    std::reverse(rows.begin(), rows.end());
    const int last = int(rows.size()) - 1;
    resetWindow(std::move(rows), last, start, false);
    return win_.back();
}

// A record in the window is found without a statement and keeps its neighbours. Any other is read
// within the view and becomes a window of one with both ends open, so the next step pages from its
// key. When it is not in the view, the window stays as it is.
RecordPtr SqlTable::DoGoto(const Bookmark& bookmark)
{
    if (!win_.empty()) {
        for (size_t i = 0; i < win_.size(); ++i)
            if (win_[i]->id == bookmark.id) {
                pos_ = int(i);
                return win_[i];
            }
    }
    RecordPtr r = rowById(bookmark.id, true);
    if (r) {
        nextLimit_ = kFirstWindow;
        resetWindow({r}, 0, false, false);
    }
    return r;
}

bool SqlTable::InSetNow(const Bookmark& bookmark)
{
    // Asks the database even for a record that is in the window, since the row may have changed or
    // gone after it was read.
    return Active() && bookmark.isValid() && rowById(bookmark.id, true) != nullptr;
}

// A record deleted since it was read stays where its keys sort; the next and prior rows are read on
// from them.
RecordPtr SqlTable::DoGotoRecord(const RecordPtr& record)
{
    if (RecordPtr r = DoGoto(Bookmark{record->id}))
        return r;
    nextLimit_ = kFirstWindow;
    resetWindow({record}, 0, false, false);
    return record;
}

// Goes to the first row whose leading index fields equal the values or, with nearest, do not sort
// before them. Fewer values than index fields make a partial key; surplus values are ignored. An
// exact search that finds nothing returns null and leaves the window alone.
RecordPtr SqlTable::DoSeek(const QVariantList& values, bool nearest)
{
    const IndexDef* ix = findIndex(IndexName());
    if (!ix)
        throw DbError(ErrorKind::NoSuchIndex, "Für die Suche ist kein Index gesetzt.");
    const int n = std::min<int>(values.size(), ix->fields.size());
    if (n == 0)
        return nearest ? DoFirst() : nullptr;
    Record key;
    for (int i = 0; i < n; ++i) {
        const int fi = fieldIndexOf(ix->fields[i]);
        QVariant v;
        try {
            v = storageValue(fi, ToFieldValue(schema_.fields[fi].type, values[i], schema_.fields[fi].name));
        } catch (const DbError&) {
            if (!nearest)
                return nullptr;   // a key that cannot be in the index
            throw;
        }
        key.key.push_back(v);
    }
    Fetch f;
    f.limit = 16;
    if (nearest) {
        // The condition goes in as an extra one, because Fetch::from compares the complete key
        // with the row id, and here only n columns are known. Seeking 5 on an index over (a, b)
        // lands on the first row with a = 5, or else on the next greater a.
        const Keyset ks = MakeKeyset(view_.order, n, true, true);
        f.extra = ks.sql;
        for (int i : ks.bind)
            f.extraParams << key.key[size_t(i)];
    } else {
        QStringList lhs, rhs;
        for (int i = 0; i < n; ++i) {
            lhs << view_.order[size_t(i)].cmp;
            rhs << view_.order[size_t(i)].arg;
            f.extraParams << key.key[size_t(i)];
        }
        f.extra = "(" + lhs.join(", ") + ") = (" + rhs.join(", ") + ")";
    }
    auto rows = fetch(f);
    // Every row sorts before the wanted key, so the nearest one is the last of the view.
    if (rows.empty())
        return nearest ? DoLast() : nullptr;
    nextLimit_ = kFirstWindow;
    // After an exact search a short result only means that few rows are equal to the key; other
    // rows may follow in the view, so the end stays open.
    const bool end = nearest && int(rows.size()) < f.limit;
    resetWindow(std::move(rows), 0, false, end);
    return win_.front();
}

namespace {

// True when every index the field begins is case-insensitive (and there is one).
bool OnlyCaseInsensitiveIndex(const TableDef& schema, const QString& field)
{
    bool ci = false;
    for (const IndexDef& ix : schema.indexes) {
        if (ix.has(ixFullText) || ix.fields.isEmpty() || ix.fields.front().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (!ix.has(ixCaseInsensitive))
            return false;
        ci = true;
    }
    return ci;
}

} // namespace

// Looks for the first row in view order that meets one condition per field. A prefix that the
// leading index column can answer is left to seekPrefix. Values are added to extraParams in the
// same step as their condition, which keeps them in placeholder order.
RecordPtr SqlTable::DoLocate(const std::vector<int>& fields, const QVariantList& values, int options)
{
    if (options & loAnyField)
        return DataSet::DoLocate(fields, values, options);   // refuses
    if (SeekablePrefix(fields, values, options))
        return seekPrefix(values[0].toString());
    Fetch f;
    f.limit = 16;
    QStringList conds;
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& d = schema_.fields[fields[i]];
        const QString col = QuoteIdentifier(d.name);
        const QVariant raw = i < size_t(values.size()) ? values[int(i)] : QVariant();
        const bool text = IsTextType(d.type) || IsMemoType(d.type);
        if (IsBlobType(d.type))
            throw DbError(ErrorKind::InvalidValue, QString("Im Feld \"%1\" kann nicht gesucht werden.").arg(d.name));
        // A missing or empty value searches for empty fields, in the same forms per type as the
        // null test in predicateSql. It has to come before the conversion, as there is nothing to
        // convert.
        if (raw.isNull() || (raw.typeId() == QMetaType::QString && raw.toString().isEmpty())) {
            conds << (IsTextType(d.type) ? col + " = ''" : IsMemoType(d.type) ? "(" + col + " IS NULL OR length(" + col + ") = 0)"
                                         : IsDateType(d.type) ? col + " = 0" : col + " IS NULL");
            continue;
        }
        if (text) {
            const QString key = raw.typeId() == QMetaType::QString ? raw.toString()
                                                                   : ToFieldValue(d.type, raw, d.name).toString();
            if (!ci && !partial && IsTextType(d.type) && OnlyCaseInsensitiveIndex(schema_, d.name)) {
                // the equality in the index's collation lets the exact test seek
                const SqlBackend& b = conn_->Backend();
                // Every exact match also satisfies this looser equality, so it loses no row. Its
                // value must be added before TextMatch appends its own.
                conds << b.CaseInsensitive(col) + " = " + b.CaseInsensitiveArg();
                f.extraParams << key;
            }
            conds << conn_->Backend().TextMatch(col, key, partial, ci, f.extraParams);
            continue;
        }
        // Compares the leading digits: 12 finds 12 and 1203. The length is bound first, then the
        // text.
        if (partial && IsIntegerType(d.type)) {
            const QString prefix = raw.toString().trimmed();
            conds << "substr(CAST(" + col + " AS TEXT), 1, ?) = ?";
            f.extraParams << qint64(prefix.size()) << prefix;
            continue;
        }
        QVariant v;
        try {
            v = storageValue(fields[i], ToFieldValue(d.type, raw, d.name));
        } catch (const DbError&) {
            return nullptr;   // the value cannot occur in this field
        }
        conds << col + " = ?";
        f.extraParams << v;
    }
    f.extra = conds.join(" AND ");
    auto rows = fetch(f);
    if (rows.empty())
        return nullptr;
    nextLimit_ = kFirstWindow;
    resetWindow(std::move(rows), 0, false, false);
    return win_.front();
}

// Decides whether a prefix search can be a single seek: one text field that leads the view's
// order, ascending and case-insensitive, with both search options set. At least two order columns
// are needed because the last is always the row id. The key must be ASCII, since SQLite's NOCASE
// folds only the letters A to Z.
bool SqlTable::SeekablePrefix(const std::vector<int>& fields, const QVariantList& values, int options) const
{
    if (fields.size() != 1 || values.size() != 1 || !(options & loPartialKey) || !(options & loCaseInsensitive))
        return false;
    // The collation is recognised by the text the backend wrote into cmp. With any other form of
    // it, DoLocate takes its general way.
    if (view_.order.size() < 2 || view_.order[0].field != fields[0] || view_.order[0].desc
        || !view_.order[0].cmp.endsWith(QLatin1String(" COLLATE NOCASE"))
        || !IsTextType(schema_.fields[fields[0]].type) || values[0].typeId() != QMetaType::QString)
        return false;
    const QString key = values[0].toString();
    if (key.isEmpty())
        return false;
    for (QChar c : key)
        if (c.unicode() >= 128)
            return false;
    return true;
}

RecordPtr SqlTable::seekPrefix(const QString& key)
{
    // The rows holding the prefix follow each other in the index from the first
    // key not below it: that row holds it, or none does.
    Fetch f;
    f.limit = 16;
    f.extra = view_.order[0].cmp + " >= " + view_.order[0].arg;
    f.extraParams << key;
    auto rows = fetch(f);
    if (rows.empty() || rows.front()->key.empty())
        return nullptr;
    // For the key mei the first row not below it may be Meier, which holds the prefix; if it is
    // Moser, no row does. A value shorter than the key cannot hold it, and that test also keeps
    // found[i] in range below.
    const QString found = rows.front()->key[0].toString();
    if (found.size() < key.size())
        return nullptr;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t a = found[i].unicode(), b = key[i].unicode();
        // Folds just A to Z, as NOCASE does, so this test agrees with the order in which the rows
        // were found.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a) != lower(b))
            return nullptr;
    }
    nextLimit_ = kFirstWindow;
    resetWindow(std::move(rows), 0, false, false);
    return win_.front();
}

// Counts the whole view and keeps the number until checkStamp sees a commit or one of this table's
// own writes resets it. A driven view is counted over its full-text source, with that source's
// values.
int SqlTable::DoRecordCount()
{
    checkStamp();
    if (count_ >= 0)
        return count_;
    QString sql = "SELECT count(*) FROM ";
    if (!view_.source.isEmpty())
        sql += view_.source;
    else
        sql += QuoteIdentifier(tableName_) + (view_.where.isEmpty() ? QString() : " WHERE " + view_.where);
    auto st = conn_->Prepare(sql);
    StatementUse use(st);
    use->BindAll(view_.source.isEmpty() ? view_.params : view_.sourceParams);
    count_ = use->Step() ? int(use->ColumnInt(0)) : 0;
    return count_;
}

// Counts the rows that sort strictly before the current record and adds one: 41 rows before it
// make it number 42. The answer is -1 without a current record, or when its key does not fit the
// present order.
int SqlTable::DoRecNo()
{
    const RecordPtr& cur = CurrentRecord();
    if (!cur)
        return -1;
    if (cur->key.size() != view_.order.size())
        return -1;
    const Keyset ks = MakeKeyset(view_.order, int(view_.order.size()), false, false);
    const bool driven = !view_.source.isEmpty();
    QString sql = "SELECT count(*) FROM " + (driven ? view_.source : QuoteIdentifier(tableName_)) + " WHERE ";
    if (!view_.where.isEmpty() && !driven)
        sql += view_.where + " AND ";
    sql += ks.sql;
    auto st = conn_->Prepare(sql);
    StatementUse use(st);
    int p = 1;
    for (const QVariant& v : driven ? view_.sourceParams : view_.params)
        use->Bind(p++, v);
    for (int i : ks.bind)
        use->Bind(p++, cur->key[size_t(i)]);
    return use->Step() ? int(use->ColumnInt(0)) + 1 : -1;
}

// Numbers start at 1, so record 1 has offset 0. The database has to step over all the rows before
// it, which takes longer the higher the number. Past the end it returns null and the window stays.
RecordPtr SqlTable::DoSetRecNo(int recNo)
{
    Fetch f;
    f.limit = kFirstWindow;
    f.offset = recNo - 1;
    auto rows = fetch(f);
    if (rows.empty())
        return nullptr;
    nextLimit_ = kFirstWindow;
    const bool end = int(rows.size()) < f.limit;
    resetWindow(std::move(rows), 0, recNo == 1, end);
    return win_.front();
}

// Takes two statements: the first finds the record's key under the present view, as a key read
// under another index would not fit, and the second reads the window starting with that row. Null
// means the record is not in the view.
RecordPtr SqlTable::windowFrom(qint64 id)
{
    RecordPtr r = rowById(id, true);
    if (!r)
        return nullptr;
    Fetch f;
    f.from = r.get();
    f.inclusive = true;
    f.limit = 16;
    auto rows = fetch(f);
    nextLimit_ = kFirstWindow;
    resetWindow(std::move(rows), 0, false, false);
    return win_.empty() ? nullptr : win_.front();
}

// Changes the index, filter or range and keeps the current record if the new view still has it;
// otherwise the first record becomes current. An error in buildView comes before anything has
// changed. A later one puts back the old view and its select lists.
RecordPtr SqlTable::DoApplyView(const QString& indexName, const Predicate* filter, bool ranged,
                                const QVariantList& lo, const QVariantList& hi, const RecordPtr& current)
{
    View next = buildView(indexName, filter, ranged, lo, hi);
    View old = std::move(view_);
    view_ = std::move(next);
    // The sort columns are read for the key anyway; marking them as wanted gives the records their
    // values too, without a lazy read for each row.
    for (const OrderCol& c : view_.order)
        if (c.field >= 0)
            wanted_[size_t(c.field)] = 1;
    rebuildSelect();
    count_ = -1;
    try {
        if (current && !view_.source.isEmpty()) {
            // a full-text view: the first hits come first, the current record is looked for among them
            RecordPtr first = DoFirst();
            for (size_t i = 0; i < win_.size(); ++i)
                if (win_[i]->id == current->id) {
                    pos_ = int(i);
                    return win_[i];
                }
            // When the first window already holds every hit, the current record is not among them
            // and need not be looked for again.
            if (atEnd_ || !first)
                return first;
            // A copy, so that these records have a second owner: should windowFrom replace the
            // window, resetWindow will not hand them out for reuse.
            std::vector<RecordPtr> firstRows = win_;
            const bool firstEnd = atEnd_;
            if (RecordPtr r = windowFrom(current->id))
                return r;
            resetWindow(std::move(firstRows), 0, true, firstEnd);
            return win_.front();
        }
        if (current)
            if (RecordPtr r = windowFrom(current->id))
                return r;
        return DoFirst();
    } catch (...) {
        view_ = std::move(old);
        rebuildSelect();
        throw;
    }
}

// Takes the lock before reading, so the values offered for editing are read under it. If the read
// fails or the record is gone, the lock is given back at once and no edit is left open. The row is
// read outside the view, since it may no longer meet the filter.
RecordPtr SqlTable::DoBeginEdit(const RecordPtr& current)
{
    conn_->LockRecord(tableName_, current->id);
    editingId_ = current->id;
    // DoPost compares this number to notice that the session holding the lock has ended in the
    // meantime.
    editSession_ = conn_->SessionNumber();
    RecordPtr fresh;
    try {
        fresh = rowById(current->id, false);
    } catch (...) {
        conn_->UnlockRecord(tableName_, current->id);
        editingId_ = -1;
        throw;
    }
    if (!fresh) {
        conn_->UnlockRecord(tableName_, current->id);
        editingId_ = -1;
        return nullptr;
    }
    // Window and caller then share one record, and moving away and back does not show the older
    // values.
    for (auto& w : win_)
        if (w->id == fresh->id)
            w = fresh;
    return fresh;
}

// Writes only the changed fields in one transaction, then reads the stored row back and makes it a
// window of one. changed needs an entry for every schema field. An auto-increment field is skipped
// even when marked, as its value comes from the database.
RecordPtr SqlTable::DoPost(Record& buffer, const std::vector<bool>& changed, bool inserting)
{
    QStringList cols;
    QVariantList values;
    for (int i = 0; i < schema_.fields.size(); ++i) {
        if (!changed[size_t(i)] || schema_.fields[i].type == FieldType::AutoInc)
            continue;
        cols << QuoteIdentifier(schema_.fields[i].name);
        values << storageValue(i, buffer.values[size_t(i)]);
        // The values are checked before the transaction starts, so a refused one writes nothing
        // and leaves the lock in place.
        conn_->Backend().CheckValue(schema_.fields[i], values.back());
    }
    qint64 id = buffer.id;
    qint64 inserted = -1;
    const QString table = QuoteIdentifier(tableName_);
    const auto write = [&] {
        // the record's lock went with a session the server ended: another workstation may have written it
        if (!inserting && editingId_ == buffer.id && editSession_ != conn_->SessionNumber())
            throw DbError(ErrorKind::ServerUnreachable, "Die Verbindung zum Datenbankserver ist abgebrochen. "
                                                        "Der letzte Vorgang wurde nicht gespeichert.");
        if (inserting) {
            QString sql;
            if (cols.isEmpty()) {
                sql = "INSERT INTO " + table + " DEFAULT VALUES";
            } else {
                QStringList marks;
                for (int i = 0; i < cols.size(); ++i)
                    marks << "?";
                sql = "INSERT INTO " + table + " (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")";
            }
            auto st = conn_->Prepare(sql + conn_->Backend().InsertSuffix(schema_));
            StatementUse use(st);
            use->BindAll(values);
            use->Run();
            id = conn_->Backend().LastInsertId();
            // Stays -1 until the INSERT has run, which tells the handler below whether there is a
            // new ID to pass on.
            inserted = id;
        } else {
            if (!cols.isEmpty()) {
                QStringList sets;
                for (const QString& c : cols)
                    sets << c + " = ?";
                auto st = conn_->Prepare("UPDATE " + table + " SET " + sets.join(", ") + " WHERE " + rid_ + " = ?");
                StatementUse use(st);
                use->BindAll(values);
                // The id comes after the column values: with three changed columns it is
                // placeholder 4.
                use->Bind(values.size() + 1, id);
                use->Run();
                if (conn_->Backend().RowsChanged() == 0)
                    throw DbError(ErrorKind::General,
                        "Der Datensatz wurde inzwischen von einem anderen Benutzer gelöscht.");
            }
            // Done outside the test for changed columns, because the lock is held even when there
            // is nothing to write.
            conn_->UnlockRecord(tableName_, id);
        }
        DbConnection::RunPostHook();
    };
    try {
        conn_->RunInTransaction(write);
    } catch (DbError& e) {
        // an insert whose commit may be stored: the caller reads the new record by its ID
        if (e.CommitNotKnown() && inserted >= 0)
            e.SetInsertedId(inserted);
        throw;
    }
    // Reached only after the transaction has succeeded. On an error editingId_ keeps its value, so
    // DoCancelEdit or DoClose can still give the lock back.
    editingId_ = -1;
    count_ = -1;
    RecordPtr r;
    try {
        stamp_ = conn_->ChangeStamp();
        // Read from the table and not from the view: a record just stored may fail the filter and
        // must still be found.
        r = rowById(id, false);
    } catch (const DbError& e) {
        if (e.kind() != ErrorKind::ServerUnreachable)
            throw;
        // the server answered the COMMIT: stored, only not read back
        DbError stored(ErrorKind::ServerUnreachable,
                       "Der Datensatz ist gespeichert; danach brach die Verbindung zum Datenbankserver ab, und er "
                       "konnte nicht neu gelesen werden.");
        stored.SetStoredNotRead();
        stored.SetInsertedId(inserted);
        throw stored;
    }
    if (!r)
        throw DbError(ErrorKind::General, "Der gespeicherte Datensatz kann nicht gelesen werden.");
    nextLimit_ = kFirstWindow;
    resetWindow({r}, 0, false, false);
    return r;
}

void SqlTable::DoCancelEdit(const RecordPtr& current)
{
    (void)current;
    if (editingId_ >= 0) {
        const qint64 id = editingId_;
        // Cleared before the call, so a failing unlock does not leave the edit marked as open.
        editingId_ = -1;
        try {
            conn_->UnlockRecord(tableName_, id);
        } catch (const DbError&) {
            // a record lock that cannot be given back goes with the session
        }
    }
}

// The lock test and the deletion share one transaction, and nothing is deleted while another
// connection holds the record. Afterwards the following record becomes current, or the preceding
// one if the last was deleted.
RecordPtr SqlTable::DoDelete(const RecordPtr& current)
{
    conn_->RunInTransaction([&] {
        if (conn_->IsLockedByOther(tableName_, current->id))
            throw DbError(ErrorKind::RecordLocked,
                QString("Der Datensatz wird gerade von einem anderen Benutzer bearbeitet und kann nicht "
                        "gelöscht werden (Tabelle \"%1\").").arg(tableName_));
        auto st = conn_->Prepare("DELETE FROM " + QuoteIdentifier(tableName_) + " WHERE " + rid_ + " = ?");
        StatementUse use(st);
        use->Bind(1, current->id);
        use->Run();
        conn_->UnlockRecord(tableName_, current->id);
    });
    count_ = -1;
    stamp_ = conn_->ChangeStamp();
    nextLimit_ = kFirstWindow;
    Fetch f;
    // The deleted row's key still marks its place in the order, so paging goes on from it as if
    // the record were there.
    f.from = current.get();
    f.limit = kFirstWindow;
    auto rows = fetch(f);
    if (!rows.empty()) {
        const bool end = int(rows.size()) < f.limit;
        resetWindow(std::move(rows), 0, false, end);
        return win_.front();
    }
    f.forward = false;
    rows = fetch(f);
    if (rows.empty()) {
        resetWindow({}, -1, true, true);
        return nullptr;
    }
    const bool start = int(rows.size()) < f.limit;
    std::reverse(rows.begin(), rows.end());
    const int last = int(rows.size()) - 1;
    resetWindow(std::move(rows), last, start, true);
    return win_.back();
}

// The whole filtered and ranged set in one transaction; none when another
// connection holds one of its records.
RecordPtr SqlTable::DoEmpty()
{
    // This must come first. A driven view keeps its condition in the source, which the statements
    // below do not use; with an empty where they would take in the whole table.
    settleWhere();
    const QString table = QuoteIdentifier(tableName_);
    const QString where = view_.where.isEmpty() ? QString() : " WHERE " + view_.where;
    conn_->RunInTransaction([&] {
        {
            // The inner block ends this reading statement before the DELETE runs. Both use the
            // same condition and values, so every record about to go has been tested for a lock.
            auto st = conn_->Prepare("SELECT " + rid_ + " FROM " + table + where);
            StatementUse use(st);
            use->BindAll(view_.params);
            while (use->Step())
                if (conn_->IsLockedByOther(tableName_, use->ColumnInt(0)))
                    throw DbError(ErrorKind::RecordLocked,
                        QString("Ein Datensatz wird gerade von einem anderen Benutzer bearbeitet; es wurde nichts "
                                "gelöscht (Tabelle \"%1\").").arg(tableName_));
        }
        auto st = conn_->Prepare("DELETE FROM " + table + where);
        StatementUse use(st);
        use->BindAll(view_.params);
        use->Run();
    });
    count_ = -1;
    stamp_ = conn_->ChangeStamp();
    resetWindow({}, -1, true, true);
    return nullptr;
}

// Marks fields to be read along with the rows from the next fetch on. Unknown names, fields
// outside the schema and blobs are passed over without an error. Rows already in the window still
// load the field one by one.
void SqlTable::WantFields(const QStringList& names)
{
    for (const QString& name : names) {
        const int fi = FieldIndex(name);
        if (fi < 0 || fi >= schema_.fields.size() || IsBlobType(schema_.fields[fi].type) || wanted_[size_t(fi)])
            continue;
        wanted_[size_t(fi)] = 1;
        selectDirty_ = true;
    }
}

// Reads one field of one record by its row id. The first request for a non-blob field also marks
// it as wanted, so only rows already read cost a statement each. A negative id has no row to read,
// and a row deleted since then gives a null value.
QVariant SqlTable::DoLoadLazy(Record& record, int field)
{
    if (record.id < 0)
        return QVariant();
    const FieldType t = schema_.fields[field].type;
    if (!IsBlobType(t) && !wanted_[size_t(field)]) {
        wanted_[size_t(field)] = 1;      // fetched with the next window
        selectDirty_ = true;
    }
    // The text is kept per field because this can run once for every record shown; DoOpen empties
    // the list for a new table.
    QString& sql = lazySql_[size_t(field)];
    if (sql.isEmpty())
        sql = "SELECT " + QuoteIdentifier(schema_.fields[field].name) + " FROM " + QuoteIdentifier(tableName_)
              + " WHERE " + rid_ + " = ?";
    auto st = conn_->Prepare(sql);
    StatementUse use(st);
    use->Bind(1, record.id);
    if (!use->Step())
        return QVariant();
    return use->ColumnValue(0, t);
}

RecordPtr SqlTable::DoRefresh(const RecordPtr& current)
{
    // the count is read again when asked for, and its stamp with it
    count_ = -1;
    if (!current)
        return DoFirst();
    Fetch f;
    f.limit = kFirstWindow;
    std::vector<RecordPtr> rows;
    // A key of another length was read under a different order and cannot be bound to this one.
    if (current->key.size() == view_.order.size()) {
        // the window from the record's key as read: where the record still leads it, its row
        // (with the flags of its blobs) and the rows after it are one statement
        f.from = current.get();
        f.inclusive = true;
        rows = fetch(f);
    }
    if (rows.empty() || rows.front()->id != current->id) {
        // gone, out of the view, or moved in the order: the window from where it stands now
        RecordPtr r = rowById(current->id, true);
        // If the record is no longer in the view, the window starts after its old key, so the
        // cursor lands on the record that followed it.
        f.from = r ? r.get() : current.get();
        f.inclusive = r != nullptr;
        rows = fetch(f);
    }
    if (rows.empty())
        return DoLast();
    nextLimit_ = kFirstWindow;
    const bool end = int(rows.size()) < f.limit;
    resetWindow(std::move(rows), 0, false, end);
    return win_.front();
}

// Returns the field's values for the first maxCount rows in view order, without making records or
// moving the cursor.
QVariantList SqlTable::ReadFieldValues(const QString& fieldName, int maxCount)
{
    const int fi = Active() ? FieldIndex(fieldName) : -1;
    if (fi < 0 || fi >= schema_.fields.size() || IsBlobType(schema_.fields[fi].type))
        return DataSet::ReadFieldValues(fieldName, maxCount);   // calculated, blob or missing
    QVariantList values;
    if (maxCount <= 0)
        return values;
    values.reserve(std::min(maxCount, 1024));
    // The window can answer only if it begins the set, holds enough rows or the end, carries the
    // stamp of the last DoFirst, and has the field loaded in every record. A single unread value
    // sends the request to the database.
    if (atStart_ && (atEnd_ || int(win_.size()) >= maxCount) && conn_->ChangeStamp() == firstStamp_
        && std::none_of(win_.begin(), win_.end(), [fi](const RecordPtr& r) { return r->lazy[size_t(fi)] != 0; })) {
        // the first window holds them (or found none), unchanged since it was read
        for (const RecordPtr& r : win_) {
            if (values.size() == maxCount)
                break;
            values << r->values[size_t(fi)];
        }
        return values;
    }
    const bool driven = !view_.source.isEmpty();
    const FieldDef& f = schema_.fields[fi];
    const bool hitsOnly = driven && fi == autoIncField_;    // the identity: the hits alone
    QString sql = "SELECT " + (hitsOnly ? view_.order.back().cmp : QuoteIdentifier(tableName_) + "." + QuoteIdentifier(f.name))
                  + " FROM " + (hitsOnly ? view_.hits : driven ? view_.source : QuoteIdentifier(tableName_));
    if (!driven && !view_.where.isEmpty())
        sql += " WHERE " + view_.where;
    QStringList order;
    for (const OrderCol& c : view_.order)
        order << c.cmp + (c.desc ? " DESC" : "");
    sql += " ORDER BY " + order.join(", ") + " LIMIT ?";
    auto st = conn_->Prepare(sql);
    StatementUse use(st);
    const QVariantList& params = driven ? view_.sourceParams : view_.params;
    use->BindAll(params);
    use->Bind(params.size() + 1, qint64(maxCount));
    while (use->Step())
        values << use->ColumnValue(0, f.type);
    return values;
}

// Returns up to count records, beginning offset places from the current one, and leaves cursor and
// window as they are. The window answers when it covers the request: with pos_ 10, offset -3 and
// count 7 these are entries 7 to 13.
std::vector<RecordPtr> SqlTable::PeekRecords(int offset, int count)
{
    std::vector<RecordPtr> out;
    const RecordPtr cur = CurrentRecord();
    if (!Active() || !cur || count <= 0)
        return out;
    if (pos_ >= 0 && pos_ < int(win_.size()) && win_[size_t(pos_)]->id == cur->id) {
        // from the window, also where it holds an end of the set
        const int size = int(win_.size());
        int start = pos_ + offset;
        // A request reaching before the first record starts at that record and keeps its count,
        // the same result the database path gives.
        if (start < 0 && atStart_)
            start = 0;
        const int end = start + count;
        if (start >= 0 && (end <= size || atEnd_)) {
            if (start < size)
                out.assign(win_.begin() + start, win_.begin() + std::min(end, size));
            return out;
        }
    }
    // The current record as read: when another connection moved it in the order since, it stands
    // at its new place too and is left out there.
    const auto others = [&cur](std::vector<RecordPtr> rows) {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&cur](const RecordPtr& r) { return r->id == cur->id; }),
                   rows.end());
        return rows;
    };
    // The rows before the current one are turned round, the current one follows, and rows after it
    // fill up the rest: offset -3 with count 7 gives 3 + 1 + 3.
    if (offset < 0) {
        Fetch f;
        f.from = cur.get();
        f.forward = false;
        f.limit = -offset;
        out = others(fetch(f));
        std::reverse(out.begin(), out.end());
        out.push_back(cur);
        if (int(out.size()) < count) {
            Fetch g;
            g.from = cur.get();
            g.limit = count - int(out.size());
            for (auto& r : others(fetch(g)))
                out.push_back(r);
        }
    } else {
        Fetch g;
        g.from = cur.get();
        // The offset counts from the current record itself, so 0 returns it first and 1 starts
        // with the next.
        g.inclusive = true;
        g.limit = count;
        g.offset = offset;
        out = fetch(g);
    }
    // Needed when more rows were read before the current one than are wanted: offset -5 with count
    // 3 collects six and keeps the first three.
    if (int(out.size()) > count)
        out.resize(size_t(count));
    return out;
}

} // namespace db
