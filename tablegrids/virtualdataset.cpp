// Record identities, the record list and store, and the in-memory virtual dataset.
#include "tablegrids/virtualdataset.h"

#include "platform/numfmt.h"
#include "platform/textcodec.h"
#include "tablegrids/recordstream.h"

#include <QBuffer>
#include <QIODevice>
#include <QUuid>
#include <algorithm>

using namespace db;

// ---------------------------------------------------------------------------
// Identities and field types

quint32 ElfHash(const QByteArray& bytes)
{
    // Each byte shifts the hash by four bits; whatever reaches the top four bits is folded back
    // into bits 4 to 7 and cleared, so the result stays below 2^28. For "ab" the steps give 0x61,
    // then 0x610 + 0x62 = 0x672.
    quint32 h = 0;
    for (const char c : bytes) {
        h = (h << 4) + quint8(c);
        const quint32 g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

quint32 RecordIdentity()
{
    // The braced form has 38 characters, and mid(1, 36) drops the braces. A 28-bit hash can
    // repeat, so bookmarks rely on the id counter in NewRecord and not on this value.
    return ElfHash(QUuid::createUuid().toString(QUuid::WithBraces).mid(1, 36).toLatin1());
}

bool IsVirtualFieldType(FieldType type)
{
    // Code 22 and codes outside 1 to 26 are refused. DoOpen, CopyStructure and DataAreaSize share
    // this test, so a change here affects which datasets open and which fields are copied.
    const int code = int(type);
    return (code >= 1 && code <= 21) || (code >= 23 && code <= 26);
}

// The width leaves out the extra byte that DataAreaSize adds per field. A String of size 40 takes
// 41 bytes and an Integer 4, so a dataset with these two has a data area of 42 + 5 = 47.
int RecordImageWidth(const FieldDef& def)
{
    switch (def.type) {
    case FieldType::String: case FieldType::FixedChar: return def.size + 1;
    case FieldType::Smallint: case FieldType::Word: case FieldType::Boolean: return 2;
    case FieldType::Integer: case FieldType::AutoInc: case FieldType::Date: case FieldType::Time: return 4;
    case FieldType::Float: case FieldType::Currency: case FieldType::DateTime: case FieldType::Largeint: return 8;
    case FieldType::BCD: return 34;
    case FieldType::Bytes: return def.size;
    case FieldType::VarBytes: return def.size + 2;
    case FieldType::WideString: return 2 * def.size + 2;
    case FieldType::ADT: return 0;
    default: return IsVirtualFieldType(def.type) ? 4 : 0;   // blobs: a slot number
    }
}

// ---------------------------------------------------------------------------
// FastList

namespace {

[[noreturn]] void ListError(const char* text, qint64 value)
{
    throw DbError(ErrorKind::InvalidValue, QString::fromUtf8(text).arg(value));
}

} // namespace

void FastList::SetCapacity(int capacity)
{
    // A capacity below the count is refused, so records are not cut off by shrinking it.
    if (capacity < Count() || capacity > MaxListSize)
        ListError("Die Kapazität der Liste ist erschöpft (%1)", capacity);
    capacity_ = capacity;
    items_.reserve(size_t(capacity));
}

void FastList::SetCount(int count)
{
    if (count < 0 || count > MaxListSize)
        ListError("Zu viele Einträge in der Liste (%1)", count);
    // Raises the capacity to exactly count, without the spare room that grow() adds.
    if (count > capacity_)
        SetCapacity(count);
    items_.resize(size_t(count));
}

// The reference points into the list's own storage, so copy the pointer before an Insert, Delete
// or Clear.
const RecordDataPtr& FastList::Get(int index) const
{
    if (index < 0 || index >= Count())
        ListError("Der Index der Liste überschreitet das Maximum (%1)", index);
    return items_[size_t(index)];
}

void FastList::grow()
{
    // From empty, the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: steps of 4, then of 16, then a
    // quarter of the capacity. The sum is formed in 64 bits and capped at MaxListSize.
    const int delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
    SetCapacity(int(std::min<qint64>(qint64(capacity_) + delta, MaxListSize)));
}

void FastList::Add(RecordDataPtr item)
{
    Insert(Count(), std::move(item));
}

void FastList::Insert(int index, RecordDataPtr item)
{
    // An index equal to Count() is allowed and appends, which is how Add uses it.
    if (index < 0 || index > Count())
        ListError("Der Index der Liste überschreitet das Maximum (%1)", index);
    // Checked before grow(), which stops at MaxListSize and could then provide no further slot.
    if (Count() >= MaxListSize)
        ListError("Zu viele Einträge in der Liste (%1)", qint64(Count()) + 1);
    if (Count() == capacity_)
        grow();
    items_.insert(items_.begin() + index, std::move(item));
}

void FastList::Delete(int index)
{
    // Called only for its range check, which throws before anything is erased.
    Get(index);
    items_.erase(items_.begin() + index);
}

void FastList::Clear()
{
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
}

// Compares addresses, not contents. A correct hint, such as the provider's position in DoDelete,
// saves the scan.
int FastList::IndexOf(const Record* item, int hint) const
{
    if (!item)
        return -1;
    if (hint >= 0 && hint < Count() && items_[size_t(hint)].get() == item)
        return hint;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Record store

CustomDataProvider::~CustomDataProvider() = default;

void CustomDataProvider::Clear()
{
    list_.Clear();
    position_ = -1;
}

void CustomDataProvider::SetRecordCount(int count)
{
    (void)count;
    throw DbError(ErrorKind::General, "TCustomPacketProvider can'not SetRecordCount");
}

// One-based, with -1 for an empty list. With 5 records, position 2 gives 3, an unset position of
// -1 gives 1, and a position of 5, just past the end, is brought back to 5.
int CustomDataProvider::RecNo() const
{
    const int count = list_.Count();
    if (count == 0)
        return -1;
    int n = position_ == -1 ? 1 : position_ + 1;
    if (n > count)
        --n;
    return n;
}

void CustomDataProvider::SetRecNo(int recNo)
{
    // A number outside the list is ignored and the position stays where it was.
    if (recNo >= 1 && recNo <= list_.Count())
        position_ = recNo - 1;
}

// From position 10 the indexes 10, 9, 11, 8 and 12 are tried before the full scan, with those
// beyond either end skipped. The position itself is not moved; -1 means that no record has the id.
int CustomDataProvider::IndexOfBookmark(qint64 id) const
{
    const int count = list_.Count();
    // the current record and its neighbours first
    for (int d = 0; d <= 2; ++d)
        for (int p : {position_ - d, position_ + d})
            if (p >= 0 && p < count && list_.Get(p)->id == id)
                return p;
    for (int i = 0; i < count; ++i)
        if (list_.Get(i)->id == id)
            return i;
    return -1;
}

void CustomDataProvider::GotoBookmarkChecked(const Bookmark& bookmark)
{
    // The position is assigned only after a hit, so a throw leaves it unchanged.
    const int at = bookmark.isValid() ? IndexOfBookmark(bookmark.id) : -1;
    if (at < 0)
        throw DbError(ErrorKind::InvalidValue, "Bookmark out of List");
    position_ = at;
}

// The record gets its identity and the next id of the dataset but is not listed yet; AddRecord
// does that once DoPost has filled in the values.
RecordDataPtr CustomDataProvider::NewRecord()
{
    auto r = std::make_shared<RecordData>();
    r->owner = owner_;
    r->identity = RecordIdentity();
    r->id = owner_->nextId_++;
    return r;
}

void CustomDataProvider::AddRecord(RecordDataPtr record, bool append)
{
    // An insert goes before the current record: with 3 records and position 1 the new one takes
    // index 1 and the old one moves to 2. An unset position counts as 0, and in an empty list an
    // insert becomes an append. Either way the new record becomes the current position.
    const int at = std::max(position_, 0);
    if (!append && at < list_.Count()) {
        record->spare = 2;
        list_.Insert(at, std::move(record));
        position_ = at;
    } else {
        record->spare = 1;
        list_.Add(std::move(record));
        position_ = list_.Count() - 1;
    }
}

// At either end Next and Prior return null without moving the position, so a step in the other
// direction still starts from the last valid record. From an unset position Next goes to index 0.
RecordDataPtr CustomDataProvider::Fetch(FetchMode mode)
{
    const int count = list_.Count();
    switch (mode) {
    case FetchMode::Current:
        break;
    case FetchMode::Next:
        if (position_ >= count - 1)
            return nullptr;
        ++position_;
        break;
    case FetchMode::Prior:
        if (position_ <= 0)
            return nullptr;
        --position_;
        break;
    }
    if (position_ < 0 || position_ >= count)
        return nullptr;
    return list_.Get(position_);
}

// ---------------------------------------------------------------------------
// VirtualDataSet

VirtualDataSet::VirtualDataSet()
{
    locateScrollsTwice_ = true;
}

VirtualDataSet::VirtualDataSet(const QList<FieldDef>& fields) : VirtualDataSet()
{
    defs_ = fields;
}

VirtualDataSet::~VirtualDataSet()
{
    try {
        // Closed here because DoClose of this class can no longer be reached once the base
        // destructor runs.
        Close();
    } catch (...) {
        // a destructor never throws; closing only drops the records held in memory
    }
}

std::unique_ptr<CustomDataProvider> VirtualDataSet::CreateProvider()
{
    return std::make_unique<DataProvider>(this);
}

CustomDataProvider& VirtualDataSet::Provider()
{
    // Created on first use and then kept; closing empties the provider but does not replace it.
    if (!provider_)
        provider_ = CreateProvider();
    return *provider_;
}

void VirtualDataSet::SetFields(const QList<FieldDef>& fields)
{
    // Types are not checked here; DoOpen refuses the ones that are not supported.
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Datenmenge muss dafür geschlossen sein.");
    defs_ = fields;
}

void VirtualDataSet::SetRecordCount(int count) { Provider().SetRecordCount(count); }

int VirtualDataSet::DataAreaSize() const
{
    int size = 0;
    for (const FieldDef& d : defs_)
        if (IsVirtualFieldType(d.type))
            size += 1 + RecordImageWidth(d);
    return size;
}

void VirtualDataSet::CopyStructure(DataSet* source)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Datenmenge muss dafür geschlossen sein.");
    // Without a source the present definitions stay in force.
    if (!source)
        return;
    QList<FieldDef> defs;
    for (FieldDef d : source->FieldDefs()) {
        if (!IsVirtualFieldType(d.type))
            continue;
        // The copy must accept a row whose source left a required field empty.
        d.required = false;
        defs << d;
    }
    defs_ = defs;
}

// Leaves the dataset open with a single record. With a null source it opens with its own
// definitions and posts a record without copied values.
void VirtualDataSet::CopyCurrentRecord(DataSet* source)
{
    if (Active()) {
        Empty();
        Close();
    }
    CopyStructure(source);
    Open();
    Append();
    SetWriteInternally(true);
    try {
        // Fields are matched by name, because CopyStructure may have left some out and the indexes
        // then differ from the source.
        for (int i = 0; i < DataFieldCount(); ++i)
            if (Field* from = source ? source->FindField(Fields(i)->FieldName()) : nullptr)
                Fields(i)->SetValue(from->Value());
    } catch (...) {
        // The flag is reset before Cancel here, and before Post on the normal path, so it does not
        // outlive the copying.
        SetWriteInternally(false);
        Cancel();
        throw;
    }
    SetWriteInternally(false);
    Post();
}

// EndSave runs on both paths, even when BeginSave itself threw, so a format must cope with ending
// a save that was only partly begun. The normal call stands outside the try block, so an error in
// EndSave does not cause a second call.
void VirtualDataSet::SaveToStream(QIODevice* device, CustomStreamFormat& format)
{
    CheckActive();
    try {
        format.BeginSave(*this, device);
        format.Save(*this);
    } catch (...) {
        format.EndSave(*this);
        throw;
    }
    format.EndSave(*this);
}

int VirtualDataSet::LoadFromStream(QIODevice* device, CustomStreamFormat& format)
{
    // Loading needs an open dataset; as in SaveToStream, the closing call of the format follows
    // success and failure alike.
    CheckActive();
    CheckBrowseMode();
    int count = 0;
    try {
        format.BeginLoad(*this, device);
        count = format.Load(*this);
    } catch (...) {
        format.EndLoad(*this);
        throw;
    }
    format.EndLoad(*this);
    return count;
}

void VirtualDataSet::SaveStructureToStream(QIODevice* device)
{
    QByteArray text;
    for (const FieldDef& d : defs_) {
        // The line format has no escape for quotes or line breaks, so such names are refused. The
        // text is built completely before the write, and a bad name therefore leaves the device
        // untouched.
        if (d.name.contains('"') || d.name.contains('\r') || d.name.contains('\n'))
            throw DbError(ErrorKind::InvalidValue,
                QString("Der Feldname \"%1\" kann nicht in die Strukturbeschreibung geschrieben werden.").arg(d.name.left(100)));
        // one substitution pass: a "%3" inside a name stays as it is
        text += QString("\"%1\",\"%2\",\"%3\"\r\n")
                    .arg(d.name, QString::number(int(d.type)), QString::number(quint16(d.size)))
                    .toUtf8();
    }
    if (device->write(text) != text.size())
        throw DbError(ErrorKind::NotWritable, "Die Strukturbeschreibung kann nicht geschrieben werden.");
    // Rewound so that the description can be read from its start straight away.
    device->seek(0);
}

void VirtualDataSet::AppendLoaded(RecordDataPtr record)
{
    // Marks the record as AddRecord and DoPost mark an appended one, with one cleared lazy flag
    // per value. Unlike AddRecord, this leaves the position alone.
    record->state = 2;
    record->spare = 1;
    record->lazy.assign(record->values.size(), 0);
    Provider().List().Add(std::move(record));
}

RecordPtr VirtualDataSet::at(int index)
{
    // An index out of range gives null without moving the position. DoLast on an empty dataset and
    // DoGoto with an unknown id both depend on this, since they pass -1.
    if (index < 0 || index >= Provider().RecordCount())
        return nullptr;
    Provider().SetPosition(index);
    return Provider().List().Get(index);
}

// Brings the provider's position back to the dataset's current record, by address if it already
// fits and otherwise by id. Methods that step, insert or delete relative to the current record
// call it first; if the record is not in the list, the position stays.
void VirtualDataSet::sync()
{
    const RecordPtr& cur = CurrentRecord();
    const int p = Provider().Position();
    if (!cur || (p >= 0 && p < Provider().RecordCount() && Provider().List().Get(p) == cur))
        return;
    const int i = Provider().IndexOfBookmark(cur->id);
    if (i >= 0)
        Provider().SetPosition(i);
}

void VirtualDataSet::DoOpen()
{
    // All types are checked before the field definitions are applied, so an unsupported one
    // changes nothing here.
    for (const FieldDef& d : defs_)
        if (!IsVirtualFieldType(d.type))
            throw DbError(ErrorKind::InvalidValue, QString("Typ für Feld '%1' ist unbekannt").arg(d.name));
    SetFieldDefs(defs_);
    Provider().Clear();
}

void VirtualDataSet::DoClose() { Provider().Clear(); }

RecordPtr VirtualDataSet::DoFirst() { return at(0); }
RecordPtr VirtualDataSet::DoLast() { return at(Provider().RecordCount() - 1); }

RecordPtr VirtualDataSet::DoNext()
{
    // Fetch steps from the provider's position, so that must first agree with the current record.
    sync();
    return Provider().Fetch(CustomDataProvider::FetchMode::Next);
}

RecordPtr VirtualDataSet::DoPrior()
{
    sync();
    return Provider().Fetch(CustomDataProvider::FetchMode::Prior);
}

RecordPtr VirtualDataSet::DoGoto(const Bookmark& bookmark)
{
    return at(Provider().IndexOfBookmark(bookmark.id));
}

RecordPtr VirtualDataSet::DoSeek(const QVariantList&, bool)
{
    throw DbError(ErrorKind::NoSuchIndex, "Für die Suche ist kein Index gesetzt.");
}

RecordPtr VirtualDataSet::DoSetRecNo(int recNo) { return at(recNo - 1); }

RecordPtr VirtualDataSet::DoApplyView(const QString& indexName, const Predicate* filter, bool ranged,
                                      const QVariantList&, const QVariantList&, const RecordPtr& current)
{
    // A filter object that is empty passes; only one with content is refused.
    if (filter && !filter->isEmpty())
        throw DbError(ErrorKind::InvalidValue, "Die virtuelle Datenmenge kann nicht gefiltert werden.");
    if (!indexName.isEmpty() || ranged)
        throw DbError(ErrorKind::NoSuchIndex, "Die virtuelle Datenmenge hat keine Indizes.");
    // Stays on the same record when its id is still listed, and otherwise goes to the first.
    if (current)
        if (RecordPtr r = DoGoto(Bookmark{current->id}))
            return r;
    return DoFirst();
}

void VirtualDataSet::DoBeforeInsert(bool append)
{
    // Carries the choice over to DoPost, which hands it to AddRecord when the record is stored.
    appendNext_ = append;
    sync();
    if (append)
        Provider().Last();
    else if (!CurrentRecord())
        Provider().First();
}

// An edit changes the stored record in place, so its id and the bookmarks to it stay valid. An
// insert creates a record and lists it only after its values are filled in.
RecordPtr VirtualDataSet::DoPost(Record& buffer, const std::vector<bool>&, bool inserting)
{
    std::vector<QVariant> values = buffer.values;
    for (int i = 0; i < DataFieldCount() && size_t(i) < values.size(); ++i) {
        QVariant& v = values[size_t(i)];
        // Every form of null is stored as an invalid QVariant, so stored data has one form of
        // null.
        if (IsNullValue(v))
            v = QVariant();
    }
    if (!inserting) {
        sync();
        // An edit needs a current record, which sync() has just aligned with the list.
        auto r = std::static_pointer_cast<RecordData>(CurrentRecord());
        r->values = std::move(values);
        r->calc.clear();
        r->state = 1;
        return r;
    }
    RecordDataPtr r = Provider().NewRecord();
    r->values = std::move(values);
    r->lazy.assign(r->values.size(), 0);
    r->state = 2;
    Provider().AddRecord(r, appendNext_);
    // Back to appending, so an earlier insert does not decide where a later record goes.
    appendNext_ = true;
    return r;
}

RecordPtr VirtualDataSet::DoDelete(const RecordPtr& current)
{
    sync();
    // Searched by address with the position as hint; a record that is not listed leaves the list
    // unchanged.
    const int p = Provider().List().IndexOf(current.get(), Provider().Position());
    if (p < 0)
        return CurrentRecord();
    Provider().List().Delete(p);
    const int count = Provider().RecordCount();
    // The record that moved up becomes current. Of 5 records, deleting index 1 leads to the new
    // index 1, deleting index 4 leads to 3, and deleting the only record gives null.
    return at(p >= count ? count - 1 : p);
}

RecordPtr VirtualDataSet::DoRefresh(const RecordPtr& current)
{
    if (current)
        if (RecordPtr r = DoGoto(Bookmark{current->id}))
            return r;
    return at(std::clamp(Provider().Position(), 0, Provider().RecordCount() - 1));
}

RecordPtr VirtualDataSet::DoEmpty()
{
    Provider().Clear();
    return nullptr;
}

int VirtualDataSet::DoCompareBookmarks(const Bookmark& a, const Bookmark& b)
{
    // Order is the order in the list, not that of the ids, since inserted records get later ids.
    // An id that is not found counts as -1 and sorts before the listed ones.
    const int pa = Provider().IndexOfBookmark(a.id);
    const int pb = Provider().IndexOfBookmark(b.id);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

std::vector<RecordPtr> VirtualDataSet::PeekRecords(int offset, int count)
{
    std::vector<RecordPtr> out;
    if (!Active() || !CurrentRecord() || count <= 0)
        return out;
    sync();
    const int n = Provider().RecordCount();
    // A start before the first record is moved to 0 without reducing count: at position 1, offset
    // -3 and count 4 give the records 0 to 3. Near the end fewer records come back.
    int from = Provider().Position() + offset;
    if (from < 0)
        from = 0;
    for (int i = from; i < n && int(out.size()) < count; ++i)
        out.push_back(Provider().List().Get(i));
    return out;
}

// ---------------------------------------------------------------------------
// Locate

namespace {

// The common text form for stored values and search values, so both sides of a comparison are
// built alike. Null becomes empty text.
QString TextOfValue(const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QByteArray: return DecodeText(v.toByteArray());
    case QMetaType::Double: return FloatToStr(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

enum class SearchRule { Text, NumberText, Boolean, Float, Date, Never };

// Decides how a field type is compared in matches(). A type that is not listed gets Never, so
// Locate finds nothing in such a field.
SearchRule RuleOf(FieldType t)
{
    switch (t) {
    case FieldType::String: case FieldType::FixedChar: case FieldType::WideString:
    case FieldType::Blob: case FieldType::Memo:
        return SearchRule::Text;
    case FieldType::Smallint: case FieldType::Integer: case FieldType::Word: case FieldType::Bytes:
    case FieldType::AutoInc: case FieldType::Largeint:
        return SearchRule::NumberText;
    case FieldType::Boolean: return SearchRule::Boolean;
    case FieldType::Float: case FieldType::Currency: return SearchRule::Float;
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: return SearchRule::Date;
    default: return SearchRule::Never;
    }
}

} // namespace

// One search item, converted once for every rule of the field-type table.
struct VirtualDataSet::SearchKey {
    explicit SearchKey(const QString& key) : text(key)
    {
        // Conversions use the trimmed key, while text keeps the blanks. They are done once here
        // because matches() runs for many records with the same key.
        const QString t = key.trimmed();
        if (!t.isEmpty()) {
            try {
                truth = ToFieldValue(FieldType::Boolean, t, QString()).toBool();
            } catch (const DbError&) {
                truthOk = false;       // not a truth value
            }
        }
        if (!TryStrToFloat(t, number))
            number = 0;
        // matches() picks dateOk and date by the same order: 0 for Date, 1 for Time, 2 for
        // DateTime.
        const FieldType dateTypes[3] = {FieldType::Date, FieldType::Time, FieldType::DateTime};
        for (int i = 0; i < 3; ++i) {
            try {
                const QVariant v = ToFieldValue(dateTypes[i], t, QString());
                dateOk[i] = !v.isNull();
                date[i] = v.toDouble();
            } catch (const DbError&) {
                // not a date of this kind
                dateOk[i] = false;
            }
        }
    }
    QString text;
    bool truth = false;
    bool truthOk = true;
    double number = 0;
    bool dateOk[3] = {false, false, false};
    double date[3] = {0, 0, 0};
};

bool VirtualDataSet::matches(const Field* field, const QVariant& stored, const SearchKey& key, int options) const
{
    const bool partial = options & loPartialKey;
    const auto cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const FieldType type = field->DataType();
    switch (RuleOf(type)) {
    case SearchRule::Text: {
        QString text = TextOfValue(stored);
        if (partial) {
            if (OnKeyConversion)
                text = OnKeyConversion(text, 0);
            // A partial text match looks anywhere in the value and ignores case whatever the
            // options say: "eye" finds "Meyer". Empty text on either side does not match.
            return !text.isEmpty() && !key.text.isEmpty() && text.contains(key.text, Qt::CaseInsensitive);
        }
        return text.compare(key.text, cs) == 0;
    }
    case SearchRule::NumberText: {
        QString text = TextOfValue(stored);
        // Numbers match partially from the start only: for the key "123" a stored 12345 is cut to
        // "123" and matches, while the key "234" does not.
        if (partial)
            text.truncate(key.text.size());
        return text.compare(key.text, cs) == 0;
    }
    case SearchRule::Boolean:
        // A null counts as false, so a search for false also finds records without a value.
        return key.truthOk && (!stored.isNull() && stored.toBool()) == key.truth;
    case SearchRule::Float:
        return stored.toDouble() == key.number;
    case SearchRule::Date: {
        const int i = type == FieldType::Date ? 0 : (type == FieldType::Time ? 1 : 2);
        return key.dateOk[i] && stored.toDouble() == key.date[i];
    }
    case SearchRule::Never:
        return false;
    }
    return false;
}

// Each search item must match at least one of the given fields, and item k is not tied to field k.
// The scan starts at the first record, not at the current one, and the first hit wins.
RecordPtr VirtualDataSet::DoLocate(const std::vector<int>& fields, const QVariantList& values, int options)
{
    const bool anyField = options & loAnyField;
    auto convert = [this](const QString& text) { return OnKeyConversion ? OnKeyConversion(text, 0) : text; };
    std::vector<SearchKey> items;
    QString whole;
    if (values.size() > 1) {
        QStringList texts;
        for (const QVariant& v : values)
            texts << convert(TextOfValue(v));
        for (const QString& t : texts)
            items.emplace_back(t);
        whole = texts.join(',');
    } else {
        whole = convert(TextOfValue(values.value(0)));
        // Several values give one item each. A single value is split at commas only with
        // loAnyField: "Meyer,Berlin" then gives two items, and otherwise stays one.
        if (anyField) {
            for (const QString& item : TextOfValue(values.value(0)).split(',', Qt::SkipEmptyParts))
                items.emplace_back(convert(item));
        } else {
            items.emplace_back(whole);
        }
    }
    // Splitting an empty key, or one of commas only, leaves no items; without this an empty list
    // would accept the first record.
    if (items.empty())
        items.emplace_back(whole);     // the whole key must match one field
    std::vector<const Field*> fs;
    for (int f : fields)
        fs.push_back(Fields(f));
    const FastList& list = Provider().List();
    for (int i = 0; i < list.Count(); ++i) {
        const RecordData& r = *list.Get(i);
        bool all = true;
        for (size_t k = 0; all && k < items.size(); ++k) {
            // Assumed to fail until one field matches; the outer loop stops at the first item that
            // no field matches.
            all = false;
            for (const Field* f : fs)
                if (matches(f, r.values[size_t(f->Index())], items[k], options)) {
                    all = true;
                    break;
                }
        }
        // Only a hit moves the provider's position; a search without result leaves it in place.
        if (all)
            return at(i);
    }
    return nullptr;
}
