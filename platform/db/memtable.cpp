// In-memory table: records, indexes, ranges, filters and full-text matching.
#include "platform/db/memtable.h"

#include "platform/textcodec.h"

#include <QRegularExpression>
#include <algorithm>
#include <unordered_set>

namespace db {

namespace {

// Keeps records in memory as shared pointers in all_, the table's own order, and derives view_
// from it, the filtered, ranged and sorted list that navigation walks with pos_. DoApplyView
// checks a new index, filter and range first, then stores them and calls rebuild; posting and
// refreshing rebuild with the same settings. A posted record that no longer passes is put back
// into view_ as phantom_, so it can stay current while step passes over it. CompareFieldValues
// supplies the ordering and equality for indexes, ranges, seeks and most filters.
QString TextOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    return v.toString();
}

// Null is empty for any type. Beyond that, text without characters and a date value of 0 count as
// empty, while a number 0 or false does not.
bool IsEmptyValue(FieldType type, const QVariant& v)
{
    if (v.isNull())
        return true;
    // Bytes that decode to an empty text are still content, so a byte array must itself be empty.
    if (IsTextType(type) || IsMemoType(type) || IsBlobType(type))
        return TextOf(v).isEmpty() && (v.typeId() != QMetaType::QByteArray || v.toByteArray().isEmpty());
    if (IsDateType(type))
        return v.toDouble() == 0;
    return false;
}

// A plain term must equal a whole word: "Rad-Achse 12" splits into rad, achse and 12, so "ach"
// matches only as a prefix term. An infix term or one with a space is searched as a piece of the
// unsplit text, so "rad achse" is not found there because of the hyphen.
bool WordMatches(const QString& text, const FullTextNode& term)
{
    const QString needle = term.text.toCaseFolded();
    const QString hay = text.toCaseFolded();
    if (term.infix || needle.contains(' '))
        return hay.contains(needle);
    static const QRegularExpression split("[^\\p{L}\\p{N}]+");
    for (const QString& w : hay.split(split, Qt::SkipEmptyParts))
        if (term.prefix ? w.startsWith(needle) : w == needle)
            return true;
    return false;
}

// A term needs one matching text, but the children of an And may be met by different texts: one
// word in the first field and the other in the second is a match. A Not node must have a child.
bool FullTextMatches(const FullTextNode& n, const QStringList& texts)
{
    switch (n.kind) {
    case FullTextNode::Kind::Term:
        for (const QString& t : texts)
            if (WordMatches(t, n))
                return true;
        return false;
    case FullTextNode::Kind::And:
        for (const auto& c : n.children)
            if (!FullTextMatches(c, texts))
                return false;
        return true;
    case FullTextNode::Kind::Or:
        for (const auto& c : n.children)
            if (FullTextMatches(c, texts))
                return true;
        return false;
    case FullTextNode::Kind::Not:
        return !FullTextMatches(n.children.front(), texts);
    }
    return false;
}

} // namespace

int CompareFieldValues(FieldType type, const QVariant& a, const QVariant& b, bool ci)
{
    // Empty texts and dates sort before filled ones and equal each other. Numbers and booleans are
    // exempt, so their null goes on to the numeric comparison and counts as 0.
    const bool an = IsEmptyValue(type, a) && !IsIntegerType(type) && !IsFloatType(type) && type != FieldType::Boolean;
    const bool bn = IsEmptyValue(type, b) && !IsIntegerType(type) && !IsFloatType(type) && type != FieldType::Boolean;
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsTextType(type) || IsMemoType(type) || IsBlobType(type))
        return TextOf(a).compare(TextOf(b), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (IsIntegerType(type) || type == FieldType::Boolean) {
        // Compared, not subtracted, because a difference of two qint64 can overflow.
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

MemTable::MemTable() = default;

MemTable::MemTable(const QList<FieldDef>& fields, const QString& name) : defs_(fields)
{
    name_ = name;
}

MemTable::~MemTable() = default;

// The list reaches the dataset only through DoOpen, so a change while open would part defs_ from
// the fields in use.
void MemTable::SetFields(const QList<FieldDef>& fields)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Tabelle muss dafür geschlossen sein.");
    defs_ = fields;
}

void MemTable::AddIndex(const IndexDef& index)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Tabelle muss dafür geschlossen sein.");
    // Index fields are looked up in defs_ without regard to case, so the fields have to be set
    // before the indexes.
    for (const QString& f : index.fields) {
        bool found = false;
        for (const FieldDef& d : defs_)
            found = found || d.name.compare(f, Qt::CaseInsensitive) == 0;
        if (!found)
            throw DbError(ErrorKind::NoSuchField,
                QString("Das Feld \"%1\" des Index \"%2\" existiert nicht.").arg(f.left(100), index.name));
    }
    indexes_ << index;
}

// Deletes only what the view shows: records hidden by the filter or range stay in all_. A phantom
// stands in view_ and goes too. The set of pointers spares a search through the view for each
// record.
RecordPtr MemTable::DoEmpty()
{
    std::unordered_set<const Record*> gone;
    for (const RecordPtr& r : view_)
        gone.insert(r.get());
    all_.erase(std::remove_if(all_.begin(), all_.end(), [&](const RecordPtr& r) { return gone.count(r.get()) > 0; }),
               all_.end());
    view_.clear();
    phantom_.reset();
    pos_ = -1;
    return nullptr;
}

// Reads around the current record without making another one current. At record 2 of 10, offset -5
// with count 3 stops at the start and gives records 1 to 3, whereas offset 9 runs past the end and
// gives nothing.
std::vector<RecordPtr> MemTable::PeekRecords(int offset, int count)
{
    std::vector<RecordPtr> out;
    const RecordPtr& cur = CurrentRecord();
    if (!Active() || !cur || count <= 0)
        return out;
    // pos_ can differ from the current record's place; DoGoto sets it right, or finds that the
    // record is not in the view.
    if (pos_ < 0 || pos_ >= int(view_.size()) || view_[size_t(pos_)] != cur)
        if (!DoGoto(Bookmark{cur->id}))
            return out;
    int i = pos_;
    for (int at = 0; at > offset; --at) {
        const int p = step(i, -1);
        if (p < 0)
            break;
        i = p;
    }
    for (int at = 0; at < offset && i >= 0; ++at) {
        i = step(i, 1);
        if (i >= int(view_.size()))
            return out;
    }
    for (; i >= 0 && i < int(view_.size()) && int(out.size()) < count; i = step(i, 1))
        out.push_back(view_[size_t(i)]);
    return out;
}

void MemTable::DoOpen()
{
    // Checked before anything is changed. The upper bound relies on the numeric order of
    // FieldType: Array and the types after it are refused.
    for (const FieldDef& d : defs_)
        if (d.type == FieldType::Unknown || d.type == FieldType::Cursor || int(d.type) > int(FieldType::ADT))
            throw DbError(ErrorKind::InvalidValue, QString("Typ für Feld '%1' ist unbekannt").arg(d.name));
    SetFieldDefs(defs_);
    all_.clear();
    view_.clear();
    phantom_.reset();
    pos_ = -1;
}

// The records are dropped with the closing; the field and index definitions stay for the next
// open.
void MemTable::DoClose()
{
    all_.clear();
    view_.clear();
    phantom_.reset();
    pos_ = -1;
}

// pos_ moves only when the place exists, so a DoNext past the end returns null and leaves the
// position on the last record.
RecordPtr MemTable::at(int pos)
{
    if (pos < 0 || pos >= int(view_.size()))
        return nullptr;
    pos_ = pos;
    return view_[size_t(pos)];
}

// With a phantom at index 2 of 4, step(1, 1) gives 3 and step(3, -1) gives 1. One skip is enough,
// as there is at most one phantom. The result may be -1 or the view's size, so callers must check
// it or pass it to at().
int MemTable::step(int from, int dir) const
{
    int i = from + dir;
    if (phantom_ && i >= 0 && i < int(view_.size()) && view_[size_t(i)] == phantom_)
        i += dir;
    return i;
}

// The places -1 and size() lie just outside the view, so a phantom at either end is skipped here
// too.
RecordPtr MemTable::DoFirst() { return at(step(-1, 1)); }
RecordPtr MemTable::DoLast() { return at(step(int(view_.size()), -1)); }
RecordPtr MemTable::DoNext() { return at(step(pos_, 1)); }
RecordPtr MemTable::DoPrior() { return at(step(pos_, -1)); }

// Record numbers start at 1: number 3 takes three steps from -1 and lands on index 2 if no phantom
// is in the way. Zero, negative and too large numbers end in null.
RecordPtr MemTable::DoSetRecNo(int recNo)
{
    int i = -1;
    for (int n = 0; n < recNo; ++n)
        i = step(i, 1);
    return at(i);
}

// The reverse of DoSetRecNo, with the phantom left out of the count. The phantom itself has no
// number and gives -1.
int MemTable::DoRecNo()
{
    if (pos_ < 0 || pos_ >= int(view_.size()) || (phantom_ && view_[size_t(pos_)] == phantom_))
        return -1;
    int n = 0;
    for (int i = step(-1, 1); i <= pos_; i = step(i, 1))
        ++n;
    return n;
}

// Searches the view, not all_: a record outside the filter gives null and leaves pos_ alone. A
// phantom is found.
RecordPtr MemTable::DoGoto(const Bookmark& bookmark)
{
    for (size_t i = 0; i < view_.size(); ++i)
        if (view_[i]->id == bookmark.id)
            return at(int(i));
    return nullptr;
}

RecordPtr MemTable::DoSeek(const QVariantList& values, bool nearest)
{
    if (!index_)
        throw DbError(ErrorKind::NoSuchIndex, "Für die Suche ist kein Index gesetzt.");
    // Fewer values than index fields make a search by the leading fields: on an index over two
    // fields, a single value finds the first record that agrees in the first.
    const int n = std::min<int>(values.size(), index_->fields.size());
    const bool ci = index_->has(ixCaseInsensitive);
    const bool desc = index_->has(ixDescending);
    for (size_t i = 0; i < view_.size(); ++i) {
        if (view_[i] == phantom_)
            continue;
        int c = 0;
        for (int k = 0; k < n && c == 0; ++k) {
            Field* f = FieldByName(index_->fields[k]);
            QVariant key;
            try {
                key = ToFieldValue(f->DataType(), values[k], f->FieldName());
            } catch (const DbError&) {
                // A key that does not convert simply finds nothing in an exact search; a nearest
                // search reports the error.
                if (!nearest) return nullptr;
                throw;
            }
            c = CompareFieldValues(f->DataType(), view_[i]->values[size_t(f->Index())], key, ci);
            // After the turn, c > 0 means "behind the key in view order" for both directions.
            // Seeking 8 nearest in the descending values 9, 7, 4 passes 9 and stops at 7.
            if (desc) c = -c;
        }
        if (c == 0 || (nearest && c > 0))
            return at(int(i));
    }
    // Here the records all sort before the key, so the last one is the nearest.
    return nearest ? DoLast() : nullptr;
}

// The conversion and the query parse run for their exceptions alone and their results are dropped.
// DoApplyView calls this before it replaces the old settings, so a filter refused here leaves the
// view as it was.
void MemTable::validate(const Predicate& p) const
{
    for (const QString& f : p.FieldNames())
        if (FieldByName(f)->Kind() != FieldKind::Data)
            throw DbError(ErrorKind::InvalidValue,
                          QString("Nach dem Feld \"%1\" kann nicht gefiltert werden.").arg(f.left(100)));
    if (p.kind() == Predicate::Kind::Contains)
        ParseFullTextQuery(p.text());
    // These three operators never convert their value to the field's type in evaluate, so there is
    // nothing to try.
    if (p.kind() == Predicate::Kind::Compare && p.op() != Predicate::Op::IsNull
        && p.op() != Predicate::Op::NotNull && p.op() != Predicate::Op::StartsWith) {
        Field* f = FieldByName(p.field());
        ToFieldValue(f->DataType(), p.value(), f->FieldName());
    }
    for (const auto& q : p.parts())
        validate(q);
}

// Evaluates the predicate tree recursively and stops at the first part that decides. An And
// without parts is true and an Or without parts is false; a Not must have a part.
bool MemTable::evaluate(const Predicate& p, const Record& r) const
{
    using K = Predicate::Kind;
    using O = Predicate::Op;
    switch (p.kind()) {
    case K::None:
        return true;
    case K::And:
        for (const auto& q : p.parts())
            if (!evaluate(q, r)) return false;
        return true;
    case K::Or:
        for (const auto& q : p.parts())
            if (evaluate(q, r)) return true;
        return false;
    case K::Not:
        return !evaluate(p.parts().front(), r);
    case K::InSet: {
        Field* f = FieldByName(p.field());
        for (const QVariant& v : p.values()) {
            QVariant key;
            try {
                key = ToFieldValue(f->DataType(), v, f->FieldName());
            } catch (const DbError&) {
                continue;   // a value that does not convert to the field's type matches no record
            }
            // Case always counts here. A null number compares as 0, so a set containing 0 also
            // matches records without a value in an integer field.
            if (CompareFieldValues(f->DataType(), r.values[size_t(f->Index())], key, false) == 0)
                return true;
        }
        return false;
    }
    case K::Contains: {
        const auto tree = ParseFullTextQuery(p.text());
        if (!tree)
            return false;
        QStringList texts;
        // Without named fields the search covers the text and memo fields among the data fields.
        if (p.fields().isEmpty()) {
            for (int i = 0; i < DataFieldCount(); ++i)
                if (IsTextType(Fields(i)->DataType()) || IsMemoType(Fields(i)->DataType()))
                    texts << TextOf(r.values[size_t(i)]);
        } else {
            for (const QString& name : p.fields())
                texts << TextOf(r.values[size_t(FieldByName(name)->Index())]);
        }
        return FullTextMatches(*tree, texts);
    }
    case K::Compare:
        break;
    }
    Field* f = FieldByName(p.field());
    const QVariant& v = r.values[size_t(f->Index())];
    const FieldType t = f->DataType();
    // Null is meant in the sense of IsEmptyValue: an empty text and a date of 0 pass as well.
    if (p.op() == O::IsNull)
        return IsEmptyValue(t, v);
    if (p.op() == O::NotNull)
        return !IsEmptyValue(t, v);
    if (p.op() == O::StartsWith) {
        // Other types are compared by their printed form, so an integer 1234 starts with "12".
        const QString s = IsTextType(t) || IsMemoType(t) ? TextOf(v) : v.toString();
        return s.startsWith(p.value().toString(), p.caseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    const QVariant key = ToFieldValue(t, p.value(), f->FieldName());
    QVariant stored = v;
    // A null number or boolean takes part as 0: it satisfies "less than 5" and "equal to 0".
    if (stored.isNull() && (IsIntegerType(t) || IsFloatType(t) || t == FieldType::Boolean))
        stored = qint64(0);
    const int c = CompareFieldValues(t, stored, key, p.caseInsensitive());
    switch (p.op()) {
    case O::Eq: return c == 0;
    case O::Ne: return c != 0;
    case O::Lt: return c < 0;
    case O::Le: return c <= 0;
    case O::Gt: return c > 0;
    case O::Ge: return c >= 0;
    default: return false;
    }
}

bool MemTable::passes(const Record& r) const
{
    if (hasFilter_ && !evaluate(filter_, r))
        return false;
    // Bounds are inclusive and tested field by field: with lo (1, 5) and hi (2, 8), the record (2,
    // 3) fails on its second field. Fields beyond the given bounds stay open. The index direction
    // plays no part, so lo is the smaller value in a descending index too.
    if (ranged_ && index_) {
        const bool ci = index_->has(ixCaseInsensitive);
        for (int k = 0; k < index_->fields.size(); ++k) {
            Field* f = FieldByName(index_->fields[k]);
            const QVariant& v = r.values[size_t(f->Index())];
            if (k < lo_.size() && CompareFieldValues(f->DataType(), v, ToFieldValue(f->DataType(), lo_[k], f->FieldName()), ci) < 0)
                return false;
            if (k < hi_.size() && CompareFieldValues(f->DataType(), v, ToFieldValue(f->DataType(), hi_[k], f->FieldName()), ci) > 0)
                return false;
        }
    }
    return true;
}

// Needs index_ to be set. The first differing field decides, and ixDescending turns the order of
// all the index's fields together.
int MemTable::compareIndex(const Record& a, const Record& b) const
{
    const bool ci = index_->has(ixCaseInsensitive);
    for (const QString& name : index_->fields) {
        Field* f = FieldByName(name);
        const int c = CompareFieldValues(f->DataType(), a.values[size_t(f->Index())], b.values[size_t(f->Index())], ci);
        if (c != 0)
            return index_->has(ixDescending) ? -c : c;
    }
    return 0;
}

// Derives view_ afresh from all_ and drops the phantom, but leaves pos_ untouched, so the caller
// has to set the position afterwards.
void MemTable::rebuild()
{
    phantom_.reset();
    view_.clear();
    for (const auto& r : all_)
        if (passes(*r))
            view_.push_back(r);
    if (index_) {
        // The stable sort keeps records with equal keys in their order in all_.
        std::stable_sort(view_.begin(), view_.end(),
                         [this](const RecordPtr& a, const RecordPtr& b) { return compareIndex(*a, *b) < 0; });
    } else if (hasFilter_ && filter_.kind() == Predicate::Kind::InSet) {
        Field* f = FieldByName(filter_.field());
        // Without an index, a filter that is as a whole an InSet also orders the view: the values
        // 7, 3 list the records with 7 first, then those with 3.
        auto rank = [&](const RecordPtr& r) {
            for (int i = 0; i < filter_.values().size(); ++i)
                if (CompareFieldValues(f->DataType(), r->values[size_t(f->Index())],
                                       ToFieldValue(f->DataType(), filter_.values()[i], f->FieldName()), false) == 0)
                    return i;
            return int(filter_.values().size());
        };
        std::stable_sort(view_.begin(), view_.end(),
                         [&](const RecordPtr& a, const RecordPtr& b) { return rank(a) < rank(b); });
    }
}

RecordPtr MemTable::DoApplyView(const QString& indexName, const Predicate* filter, bool ranged,
                                const QVariantList& lo, const QVariantList& hi, const RecordPtr& current)
{
    const IndexDef* ix = nullptr;
    // The loop runs to the end, so of two indexes with the same name the later one is taken.
    for (const IndexDef& d : indexes_)
        if (!indexName.isEmpty() && d.name.compare(indexName, Qt::CaseInsensitive) == 0)
            ix = &d;
    if (!indexName.isEmpty() && !ix)
        throw DbError(ErrorKind::NoSuchIndex, QString("Der Index \"%1\" existiert nicht.").arg(indexName.left(100)));
    if (filter)
        validate(*filter);
    // Trial conversions again, so that a bad bound throws before the members below change.
    if (ranged && ix) {
        for (int k = 0; k < ix->fields.size(); ++k) {
            Field* f = FieldByName(ix->fields[k]);
            if (k < lo.size()) ToFieldValue(f->DataType(), lo[k], f->FieldName());
            if (k < hi.size()) ToFieldValue(f->DataType(), hi[k], f->FieldName());
        }
    }
    // index_ points into indexes_ and is no copy.
    index_ = ix;
    hasFilter_ = filter && !filter->isEmpty();
    filter_ = filter ? *filter : Predicate();
    // A range means nothing without an index and is then ignored.
    ranged_ = ranged && ix;
    lo_ = lo;
    hi_ = hi;
    rebuild();
    if (current)
        if (RecordPtr r = DoGoto(Bookmark{current->id}))
            return r;
    // rebuild has dropped the phantom, so index 0 is truly the first record; an empty view gives
    // null.
    return at(0);
}

void MemTable::DoBeforeInsert(bool append)
{
    appendNext_ = append;
    const RecordPtr& cur = CurrentRecord();
    // The identity is kept rather than the position, and DoPost looks it up again. -1 stands for
    // no record to insert before.
    insertBefore_ = (!append && cur) ? cur->id : -1;
}

RecordPtr MemTable::DoPost(Record& buffer, const std::vector<bool>& changed, bool inserting)
{
    (void)changed;
    RecordPtr r;
    if (inserting) {
        r = std::make_shared<Record>(buffer);
        r->id = nextId_++;
        r->lazy.assign(r->values.size(), 0);
        // AutoInc fields take the record's identity, whatever the buffer holds in them.
        for (int i = 0; i < DataFieldCount(); ++i)
            if (Fields(i)->DataType() == FieldType::AutoInc)
                r->values[size_t(i)] = r->id;
        auto pos = all_.end();
        if (!appendNext_) {
            if (insertBefore_ >= 0) {
                // If that record no longer exists, find_if returns the end and the new record is
                // appended.
                pos = std::find_if(all_.begin(), all_.end(), [&](const RecordPtr& x) { return x->id == insertBefore_; });
            } else {
                pos = all_.begin();   // before the first record
            }
        }
        // Noted before the insert, which invalidates the iterator.
        const bool atEnd = pos == all_.end();
        all_.insert(pos, r);
        // Appending to an unsorted, unfiltered view keeps the view as it is plus the record.
        if (atEnd && !index_ && !hasFilter_ && !ranged_ && !phantom_ && view_.size() + 1 == all_.size()) {
            view_.push_back(r);
            pos_ = int(view_.size()) - 1;
            return r;
        }
    } else {
        // The shared record is changed in place, so all_ and view_ see the new values at once; the
        // rebuild then puts it where it belongs.
        r = CurrentRecord();
        r->values = buffer.values;
        r->lazy.assign(r->values.size(), 0);
    }
    rebuild();
    if (RecordPtr found = DoGoto(Bookmark{r->id}))
        return found;
    // a record outside the filter stays current at its place until the view is rebuilt
    int at = 0;
    // With an index, the place is behind the records that sort before it or equal to it. Without
    // one, it follows the leading view records that stand before it in all_.
    if (index_) {
        while (at < int(view_.size()) && compareIndex(*view_[size_t(at)], *r) <= 0)
            ++at;
    } else {
        std::unordered_set<const Record*> before;
        for (const RecordPtr& x : all_) {
            if (x == r)
                break;
            before.insert(x.get());
        }
        while (at < int(view_.size()) && before.count(view_[size_t(at)].get()))
            ++at;
    }
    view_.insert(view_.begin() + at, r);
    pos_ = at;
    // Set after rebuild, which would clear it. From now on step passes over the record although it
    // is current.
    phantom_ = r;
    return r;
}

RecordPtr MemTable::DoDelete(const RecordPtr& current)
{
    all_.erase(std::remove(all_.begin(), all_.end(), current), all_.end());
    auto it = std::find(view_.begin(), view_.end(), current);
    // The index stays useful after the erase, as the next record slides into it. Deleting index 2
    // of 5 leads to step(1, 1) = 2, the former index 3; deleting index 4 gives 4, the new size, so
    // the step back ends on 3.
    int pos = int(it - view_.begin());
    if (it != view_.end())
        view_.erase(it);
    if (current == phantom_)
        phantom_.reset();
    if (DoRecordCount() == 0) {
        pos_ = -1;
        return nullptr;
    }
    // the record that followed, else the one before
    pos = step(pos - 1, 1);
    if (pos >= int(view_.size()))
        pos = step(int(view_.size()), -1);
    return at(pos);
}

// A phantom does not outlive the rebuild: if it was current, the first record of the view takes
// its place.
RecordPtr MemTable::DoRefresh(const RecordPtr& current)
{
    rebuild();
    if (current)
        if (RecordPtr r = DoGoto(Bookmark{current->id}))
            return r;
    return at(0);
}

// The format is a pair of functions in defaultFormat_ that do the actual work on the table; saving
// is refused while the save function is unset.
void MemTable::SaveToStream(QIODevice& out)
{
    if (!defaultFormat_.save)
        throw DbError(ErrorKind::General, QStringLiteral("Die Tabelle hat kein Format zum Speichern."));
    defaultFormat_.save(*this, out);
}

void MemTable::LoadFromStream(QIODevice& in)
{
    // Tested apart from save, so a format may offer just one direction.
    if (!defaultFormat_.load)
        throw DbError(ErrorKind::General, QStringLiteral("Die Tabelle hat kein Format zum Laden."));
    defaultFormat_.load(*this, in);
}

} // namespace db
