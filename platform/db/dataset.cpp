// The dataset contract's common part: fields, data links, data sources, cursor and editing.
#include "platform/db/dataset.h"

#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

namespace db {

// ---------------------------------------------------------------------------
// Field

Field::Field(DataSet* owner, const FieldDef& def, int index, FieldKind kind)
    : owner_(owner), def_(def), index_(index), kind_(kind)
{
}

// A negative displayWidth_ means that none was set; a set width, 0 included, wins over the guess
// by type. A text field of size 30 gets 30, one without a size gets 20.
int Field::DisplayWidth() const
{
    if (displayWidth_ >= 0)
        return displayWidth_;
    if (IsTextType(def_.type))
        return def_.size > 0 ? def_.size : 20;
    if (IsDateType(def_.type))
        return 10;
    if (def_.type == FieldType::Boolean)
        return 5;
    if (IsBlob())
        return 10;
    return 15;
}

Qt::Alignment Field::Alignment() const
{
    if (hasAlignment_)
        return alignment_;
    if (IsIntegerType(def_.type) || IsFloatType(def_.type))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QVariant Field::Value() const { return owner_->FieldValue(index_); }
void Field::SetValue(const QVariant& value) { owner_->SetFieldValue(index_, value); }

// Empty text and empty bytes count as null here, while 0 and false do not. The As... getters test
// QVariant::isNull instead, so for them an empty text is still a value.
bool IsNullValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isEmpty();
    return false;
}

bool Field::IsNull() const { return IsNullValue(Value()); }

void Field::Clear() { SetValue(QVariant()); }

// Bytes are decoded before the field type is looked at, so a text held as bytes reads as text.
// Dates and times are held as numbers and need the type to choose their form; integers and plain
// text end in toString.
QString Field::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    if (def_.type == FieldType::Boolean)
        return v.toBool() ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    if (IsFloatType(def_.type))
        return FloatToStr(v.toDouble());
    if (def_.type == FieldType::Date)
        return DateToStr(v.toDouble());
    if (def_.type == FieldType::Time)
        return TimeToStr(v.toDouble());
    if (def_.type == FieldType::DateTime)
        return DateTimeToStr(v.toDouble());
    return v.toString();
}

// Empty text clears a number, date or Boolean field but stays an empty text in text and memo
// fields; IsNull reports both as null.
void Field::SetAsString(const QString& text)
{
    if (text.isEmpty() && !IsTextType(def_.type) && !IsMemoType(def_.type))
        SetValue(QVariant());
    else
        SetValue(text);
}

int Field::AsInteger() const { return int(AsLargeInt()); }
void Field::SetAsInteger(int value) { SetValue(qint64(value)); }

// A fraction is rounded half away from zero: 2.5 gives 3 and -2.5 gives -3. Text must be an
// integer once trimmed, so "2.5" raises, and so does an empty text that is not null.
qint64 Field::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(ErrorKind::InvalidValue,
                QString("\"%1\" ist kein gültiger Ganzzahlwert (Feld \"%2\").").arg(v.toString().left(100), def_.name));
        return i;
    }
    return v.toLongLong();
}

double Field::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return ToFieldValue(FieldType::Float, v, def_.name).toDouble();
    return v.toDouble();
}

void Field::SetAsFloat(double value) { SetValue(value); }

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    return ToFieldValue(FieldType::Boolean, v, def_.name).toBool();
}

void Field::SetAsBoolean(bool value) { SetValue(value); }

double Field::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    return ToFieldValue(FieldType::DateTime, v, def_.name).toDouble();
}

void Field::SetAsDateTime(double value) { SetValue(value); }

QByteArray Field::AsBytes() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    // Other values pass through their text form, so a Boolean true gives the bytes of "Wahr".
    return AsString().toUtf8();
}

void Field::SetAsBytes(const QByteArray& bytes) { SetValue(bytes); }

QString Field::DisplayText() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    // A format containing '%' is not given to FormatFloat; such a field falls through to AsString
    // below.
    if (IsFloatType(def_.type) && !displayFormat_.isEmpty() && !displayFormat_.contains('%'))
        return FormatFloat(displayFormat_, v.toDouble());
    if (IsDateType(def_.type) && !displayFormat_.isEmpty())
        return FormatDateTime(displayFormat_, v.toDouble());
    if (IsBlobType(def_.type))
        return QStringLiteral("(BLOB)");
    return AsString();
}

// ---------------------------------------------------------------------------
// Links and sources

DataLink::~DataLink() { SetDataSource(nullptr); }

// Link and source point at each other, so the link leaves the old source's list before it enters
// the new one. The destructor calls this with null, so that no source keeps a pointer to a link
// that is gone.
void DataLink::SetDataSource(DataSource* source)
{
    if (source_ == source)
        return;
    if (source_) {
        auto& l = source_->links_;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    source_ = source;
    rows_.clear();
    active_ = 0;
    if (source_) {
        source_->links_.push_back(this);
        // fillWindow builds its rows around cur_ and does not know the insert row, so a dataset in
        // the middle of an insert is left out.
        if (DataSet* ds = dataSet(); ds && ds->Active() && ds->state_ != DataSetState::Insert)
            ds->fillWindow(this, 0);
    }
    ActiveChanged();
}

DataSet* DataLink::dataSet() const { return source_ ? source_->dataSet() : nullptr; }

void DataLink::SetBufferCount(int count)
{
    // At least one row is needed, because fillWindow clamps the active row to 0 up to count - 1.
    count = std::max(1, count);
    if (count == bufferCount_)
        return;
    bufferCount_ = count;
    DataSet* ds = dataSet();
    if (ds && ds->Active() && !ds->ControlsDisabled() && ds->state_ != DataSetState::Insert) {
        ds->fillWindow(this, active_);
        DataSetChanged();
    }
}

RecordPtr DataLink::RowRecord(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    return rows_[size_t(row)];
}

// While the object lives, field reads come from the given row, as readRecord prefers scopeRecord_.
// The former pointer is put back at the end, so scopes may nest if they end in reverse order.
ActiveRecordScope::ActiveRecordScope(DataLink* link, int row)
{
    dataSet_ = link ? link->dataSet() : nullptr;
    if (!dataSet_)
        return;
    previous_ = dataSet_->scopeRecord_;
    const DataSetState st = dataSet_->state_;
    // The row being edited is read from buf_, because the window still holds the record without
    // the unsaved changes.
    if (row == link->active_ && (st == DataSetState::Edit || st == DataSetState::Insert)) {
        dataSet_->scopeRecord_ = &dataSet_->buf_;
        return;
    }
    // Sharing ownership keeps the record alive if the link reads its window again meanwhile. A row
    // outside the window gets an empty record, so its fields read as null and not as those of the
    // current record.
    keep_ = link->RowRecord(row);
    if (!keep_)
        keep_ = std::make_shared<Record>();
    dataSet_->scopeRecord_ = keep_.get();
}

ActiveRecordScope::~ActiveRecordScope()
{
    if (dataSet_)
        dataSet_->scopeRecord_ = previous_;
}

bool DataLink::Active() const
{
    DataSet* ds = dataSet();
    return ds && ds->Active() && source_->Enabled();
}

DataSource::~DataSource()
{
    SetDataSet(nullptr);
    // Loops over a copy, since SetDataSource(nullptr) removes the link from links_.
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->SetDataSource(nullptr);
}

void DataSource::SetDataSet(DataSet* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    // Each window is rebuilt before its ActiveChanged call, so the link finds rows of the new
    // dataset and none of the old one.
    for (DataLink* l : std::vector<DataLink*>(links_)) {
        l->rows_.clear();
        l->active_ = 0;
        if (dataSet_ && dataSet_->Active() && dataSet_->state_ != DataSetState::Insert)
            dataSet_->fillWindow(l, 0);
        l->ActiveChanged();
    }
}

void DataSource::SetEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    for (DataLink* l : std::vector<DataLink*>(links_)) {
        // A disabled source passes on no notifications, so its windows may be out of date; they
        // are read again here around their former active row.
        if (on && dataSet_ && dataSet_->Active() && dataSet_->state_ != DataSetState::Insert)
            dataSet_->fillWindow(l, l->active_);
        l->ActiveChanged();
    }
}

// Works on a copy of the list, so a callback may attach or detach links without disturbing the
// loop.
void DataSource::notify(const std::function<void(DataLink*)>& f)
{
    if (!enabled_)
        return;
    for (DataLink* l : std::vector<DataLink*>(links_))
        f(l);
}

MasterDetailLink::MasterDetailLink(DataSet* detail, const QStringList& masterFields)
    : detail_(detail), masterFields_(masterFields)
{
}

MasterDetailLink::~MasterDetailLink() = default;

// Takes the master's field values as lower and upper bound of the detail's range, which leaves the
// records with that key. While the master is edited or inserted into, the detail keeps its former
// range.
void MasterDetailLink::Update()
{
    DataSet* master = dataSet();
    if (!detail_ || !detail_->Active() || !master || !master->Active()
        || master->State() != DataSetState::Browse)
        return;
    QVariantList values;
    if (master->IsEmpty()) {
        values = {QString("1"), QString("0")};   // lo above hi: nothing in range
    } else {
        for (const QString& f : masterFields_)
            values << master->FieldByName(f)->Value();
    }
    // Setting a range reads the detail again, so unchanged values end here. A range that was
    // cancelled on the detail meanwhile is set anew.
    if (applied_ && values == last_ && detail_->Ranged())
        return;
    last_ = values;
    applied_ = true;
    if (master->IsEmpty())
        detail_->SetRange({values[0]}, {values[1]});
    else
        detail_->SetRange(values, values);
}

// ---------------------------------------------------------------------------
// Blob streams

namespace {

// Collects the content in memory and hands it to SetFieldValue as a whole on closing. A writing
// stream that saw no write leaves the field alone.
class BlobStream : public QBuffer {
public:
    BlobStream(DataSet* ds, int field, bool writing) : ds_(ds), field_(field), writing_(writing) {}
    // Stores the data of a stream that was dropped without close(); once the base class destructor
    // runs, this override can no longer be reached.
    ~BlobStream() override { BlobStream::close(); }
    void close() override
    {
        if (isOpen() && writing_ && written_) {
            // Cleared first, so that the destructor does not store a second time after
            // SetFieldValue has raised.
            written_ = false;
            ds_->SetFieldValue(field_, data());
        }
        QBuffer::close();
    }
protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // Set for a length of 0 too, which CreateBlobStream uses to mark a new write stream as
        // written.
        written_ = true;
        return QBuffer::writeData(data, len);
    }
private:
    DataSet* ds_;
    int field_;
    bool writing_;
    bool written_ = false;
};

} // namespace

// Checks state and write permission when the stream is opened, so that a wrong state shows here
// and not first at closing. Reading needs just an open dataset.
std::unique_ptr<QIODevice> DataSet::CreateBlobStream(Field* field, QIODevice::OpenMode mode)
{
    CheckActive();
    if (!field || field->dataSet() != this)
        throw DbError(ErrorKind::NoSuchField, "Das Feld gehört nicht zu dieser Datenmenge.");
    const bool writing = mode.testFlag(QIODevice::WriteOnly);
    if (writing) {
        if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
            ThrowWrongState(QString());
        if (field->ReadOnly() && !writeInternally_)
            throw DbError(ErrorKind::WrongState,
                          QString("Feld '%1' kann nicht verändert werden").arg(field->DisplayLabel()));
    }
    auto stream = std::make_unique<BlobStream>(this, field->Index(), writing);
    QByteArray content;
    // ReadWrite contains the ReadOnly flag, so it starts with the present content, as Append does;
    // a plain write stream starts empty.
    if (!writing || mode.testFlag(QIODevice::Append) || mode.testFlag(QIODevice::ReadOnly))
        content = field->AsBytes();
    // QBuffer refuses setData while it is open, so the content has to go in before open().
    stream->setData(content);
    if (writing && !mode.testFlag(QIODevice::Append) && !mode.testFlag(QIODevice::ReadOnly))
        stream->open(QIODevice::WriteOnly | QIODevice::Truncate);
    else
        stream->open(mode);
    if (writing && !mode.testFlag(QIODevice::Append) && !mode.testFlag(QIODevice::ReadOnly))
        stream->write("", 0);     // an opened write stream replaces the content even when nothing is written
    return stream;
}

// ---------------------------------------------------------------------------
// DataSet

DataSet::DataSet() = default;

DataSet::~DataSet()
{
    // Loops over a copy, since SetDataSet(nullptr) takes the source out of sources_. The sources
    // live on without a dataset, and their links are told.
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->SetDataSet(nullptr);
}

void DataSet::ThrowWrongState(const QString& what) const
{
    throw DbError(ErrorKind::WrongState,
                  what.isEmpty() ? QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus") : what);
}

void DataSet::CheckActive() const
{
    if (state_ == DataSetState::Inactive)
        throw DbError(ErrorKind::WrongState,
                      QString("Die Datenmenge%1 ist nicht geöffnet.").arg(name_.isEmpty() ? QString() : " \"" + name_ + "\""));
}

// Rebuilds the Field objects only when the number, names, types or sizes of the data fields
// differ, so Field pointers held elsewhere survive opening the same layout again.
void DataSet::SetFieldDefs(const QList<FieldDef>& defs)
{
    bool same = int(fields_.size()) == defs.size() + int(extraFields_.size()) && dataFieldCount_ == defs.size();
    for (int i = 0; same && i < defs.size(); ++i)
        same = fields_[size_t(i)]->FieldName() == defs[i].name && fields_[size_t(i)]->DataType() == defs[i].type
            && fields_[size_t(i)]->Size() == defs[i].size;
    if (same)
        return;
    // Built in a local list, so an error below leaves the former fields in place. Data fields take
    // the indexes up to dataFieldCount_ - 1 and extra fields follow; FieldValue, calcRecord and
    // Lookup rely on this split.
    std::vector<std::unique_ptr<Field>> fields;
    for (int i = 0; i < defs.size(); ++i)
        fields.push_back(std::make_unique<Field>(this, defs[i], i));
    for (const ExtraField& x : extraFields_) {
        for (const auto& f : fields)
            if (f->FieldName().compare(x.def.name, Qt::CaseInsensitive) == 0)
                throw DbError(ErrorKind::InvalidValue, QString("Das Feld \"%1\" ist doppelt vorhanden.").arg(x.def.name));
        // Keys are searched among the data fields alone, so a lookup field cannot be keyed by a
        // calculated field or another lookup field.
        for (const QString& k : x.keyFields.split(';', Qt::SkipEmptyParts)) {
            bool found = false;
            for (int i = 0; i < defs.size(); ++i)
                found = found || defs[i].name.compare(k.trimmed(), Qt::CaseInsensitive) == 0;
            if (!found)
                throw DbError(ErrorKind::NoSuchField,
                    QString("Das Schlüsselfeld \"%1\" des Nachschlagefelds \"%2\" existiert nicht.").arg(k.left(100), x.def.name));
        }
        auto f = std::make_unique<Field>(this, x.def, int(fields.size()), x.kind);
        f->keyFields_ = x.keyFields;
        f->lookupDataSet_ = x.lookupDataSet;
        f->lookupKeyFields_ = x.lookupKeyFields;
        f->lookupResultField_ = x.lookupResultField;
        fields.push_back(std::move(f));
    }
    fields_ = std::move(fields);
    dataFieldCount_ = int(defs.size());
    NotifyLayoutChanged();
}

void DataSet::AddCalculatedField(const FieldDef& def)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Datenmenge muss dafür geschlossen sein.");
    extraFields_.push_back({def, FieldKind::Calculated, {}, {}, {}, nullptr});
}

// Empty lookupKeyFields means that the key fields have the same names in both datasets. The names
// are checked against the data fields later, in SetFieldDefs.
void DataSet::AddLookupField(const FieldDef& def, const QString& keyFields, DataSet* lookupDataSet,
                             const QString& lookupKeyFields, const QString& lookupResultField)
{
    if (Active())
        throw DbError(ErrorKind::WrongState, "Die Datenmenge muss dafür geschlossen sein.");
    if (!lookupDataSet || keyFields.trimmed().isEmpty() || lookupResultField.trimmed().isEmpty())
        throw DbError(ErrorKind::InvalidValue,
                      QString("Das Nachschlagefeld \"%1\" ist unvollständig angegeben.").arg(def.name));
    extraFields_.push_back({def, FieldKind::Lookup, keyFields, lookupKeyFields.isEmpty() ? keyFields : lookupKeyFields,
                            lookupResultField, lookupDataSet});
}

Field* DataSet::FindField(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

int DataSet::FieldIndex(const QString& name) const
{
    const QString n = name.trimmed();
    // Names of another length never match; the length test spares most comparisons.
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QString& f = fields_[i]->FieldName();
        if (f.size() == n.size() && f.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

Field* DataSet::FieldByName(const QString& name) const
{
    Field* f = FindField(name);
    if (!f)
        throw DbError(ErrorKind::NoSuchField,
            QString("Das Feld \"%1\" existiert nicht%2.").arg(name.left(100),
                name_.isEmpty() ? QString() : QString(" in der Tabelle \"%1\"").arg(name_)));
    return f;
}

QList<FieldDef> DataSet::FieldDefs() const
{
    QList<FieldDef> out;
    for (int i = 0; i < dataFieldCount_ && size_t(i) < fields_.size(); ++i)
        out << fields_[size_t(i)]->Def();
    return out;
}

// Goes through notify, so the links of a disabled source hear nothing.
void DataSet::forLinks(const std::function<void(DataLink*)>& f)
{
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->notify(f);
}

void DataSet::NotifyScrolled(int distance) { moveWindows(Move::Scroll, distance); }

void DataSet::notifySourcesChanged()
{
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnDataChange) s->OnDataChange(nullptr);
}

namespace {

// The same record, also where it was read again
bool SameRecord(const RecordPtr& a, const RecordPtr& b)
{
    // A record with a negative id has no identity to compare and matches only as the same object.
    return a == b || (a && b && a->id >= 0 && a->id == b->id);
}

int RowOf(const std::vector<RecordPtr>& rows, const RecordPtr& r)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (SameRecord(rows[i], r))
            return int(i);
    return -1;
}

} // namespace

// Reads the link's rows around cur_ and tries to place it on activeRow. With five rows and row 2
// wanted, reading starts two records before the current one; if that is the second of the set,
// there is just one before it and it lands on row 1.
void DataSet::fillWindow(DataLink* link, int activeRow)
{
    const int n = link->bufferCount_;
    std::vector<RecordPtr> old = std::move(link->rows_);
    link->rows_.clear();
    link->active_ = 0;
    if (!cur_)
        return;
    const int want = std::clamp(activeRow, 0, n - 1);
    std::vector<RecordPtr> rows = PeekRecords(-want, n);
    int a = RowOf(rows, cur_);
    // With five rows, row 2 wanted and one record following, the first read gives four rows. One
    // row follows the current one, so the second read starts three before it, and the current
    // record moves to row 3. Had it landed above the wanted row, there would be nothing earlier to
    // read.
    if (a >= 0 && int(rows.size()) < n && a == want) {
        // too few follow: take more from before
        const int after = int(rows.size()) - 1 - a;
        rows = PeekRecords(-(n - 1 - after), n);
        a = RowOf(rows, cur_);
    }
    // The current record is no longer among the rows read; it is shown alone, so the window still
    // has an active row that fits cur_.
    if (a < 0) {
        rows = {cur_};
        a = 0;
    }
    if (OnCalcFields && dataFieldCount_ < int(fields_.size()))
        for (const RecordPtr& r : rows)
            if (r != cur_ && RowOf(old, r) < 0)
                calcRecord(*r);
    link->rows_ = std::move(rows);
    link->active_ = a;
}

// Brings the window of each reachable link in line with a new position or state and then tells the
// link: DataSetScrolled when its rows merely shifted, DataSetChanged when they must be drawn anew.
// With controls disabled it just notes that something changed, and EnableControls catches up.
void DataSet::moveWindows(Move move, int distance)
{
    if (state_ != DataSetState::Insert)
        calcCurrent();
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    forLinks([&](DataLink* l) {
        const int n = l->bufferCount_;
        switch (move) {
        case Move::Scroll: {
            const int target = l->active_ + distance;
            // The target row is in the window and holds the current record already, so nothing is
            // read and just the active row changes.
            if (target >= 0 && target < int(l->rows_.size()) && RowOf(l->rows_, cur_) == target) {
                l->active_ = target;
                l->DataSetScrolled(0);
                return;
            }
            // past the window's edge in the move's direction (else the rows no longer follow
            // the set, as after another connection's delete, and are read again)
            const int step = distance > 0 ? target - (n - 1) : target;
            if (int(l->rows_.size()) == n && (distance > 0 ? step > 0 : step < 0) && std::abs(step) < n) {
                // a short move: keep the rows that stay, read only the new ones and the row they
                // join, which must still stand next to them
                const int k = std::abs(step);
                // With ten rows, row 8 active and a move by 3, the target is 11 and the step 2:
                // three records ending at the current one are read, and the first of them must be
                // the window's last row. A move upwards mirrors this at the top.
                std::vector<RecordPtr> fresh = step > 0 ? PeekRecords(-k, k + 1) : PeekRecords(0, k + 1);
                const bool fits = int(fresh.size()) == k + 1
                    && (step > 0 ? fresh.back() : fresh.front()) == cur_
                    && SameRecord(step > 0 ? fresh.front() : fresh.back(), step > 0 ? l->rows_.back() : l->rows_.front());
                if (fits) {
                    // The joining row is in the window already and would appear twice.
                    if (step > 0)
                        fresh.erase(fresh.begin());
                    else
                        fresh.pop_back();
                    if (OnCalcFields && dataFieldCount_ < int(fields_.size()))
                        for (const RecordPtr& r : fresh)
                            if (r != cur_)
                                calcRecord(*r);
                    auto& rows = l->rows_;
                    if (step > 0) {
                        rows.erase(rows.begin(), rows.begin() + step);
                        rows.insert(rows.end(), fresh.begin(), fresh.end());
                        l->active_ = n - 1;
                    } else {
                        // The step is negative here, so end() + step cuts that many rows off the
                        // bottom.
                        rows.erase(rows.end() + step, rows.end());
                        rows.insert(rows.begin(), fresh.begin(), fresh.end());
                        l->active_ = 0;
                    }
                    l->DataSetScrolled(step);
                    return;
                }
            }
            const std::vector<RecordPtr> old = l->rows_;
            fillWindow(l, std::clamp(target, 0, n - 1));
            // The shift tells how far the rows moved against the old window: a target of 11 that
            // landed on row 9 gives 2, so new row i must be old row i + 2. If the overlapping rows
            // agree, the link can scroll; one difference means drawing all of it again.
            const int shift = target - l->active_;
            bool same = old.size() == l->rows_.size();
            for (int i = 0; same && i < int(l->rows_.size()); ++i)
                if (i + shift >= 0 && i + shift < int(old.size()))
                    same = old[size_t(i + shift)] == l->rows_[size_t(i)];
            if (same)
                l->DataSetScrolled(shift);
            else
                l->DataSetChanged();
            return;
        }
        case Move::First: fillWindow(l, 0); break;
        case Move::Last: fillWindow(l, n - 1); break;
        case Move::Jump: {
            // a record drawn already keeps its row (the rows around it read again), else the middle
            const int drawn = RowOf(l->rows_, cur_);
            fillWindow(l, drawn >= 0 ? drawn : (n - 1) / 2);
            break;
        }
        case Move::Keep: fillWindow(l, l->active_); break;
        case Move::Reset: fillWindow(l, 0); break;
        case Move::CancelInsert: fillWindow(l, l->activeBeforeInsert_); break;
        case Move::Insert:
            // EnableControls may ask for the insert move again; the window must not get a second
            // insert row.
            if (RowOf(l->rows_, insertRow_) >= 0)
                break;
            // Kept for Cancel, whose CancelInsert move puts the current record back on this row.
            l->activeBeforeInsert_ = l->active_;
            if (l->rows_.empty())
                l->active_ = 0;
            // The insert row takes the active row's place and pushes it down. A full window loses
            // its bottom row: with row 4 of five active, that is the former current record.
            l->rows_.insert(l->rows_.begin() + std::min<int>(l->active_, int(l->rows_.size())), insertRow_);
            if (int(l->rows_.size()) > n)
                l->rows_.pop_back();
            break;
        case Move::Append: {
            if (RowOf(l->rows_, insertRow_) >= 0)
                break;
            l->activeBeforeInsert_ = l->active_;
            std::vector<RecordPtr> rows;
            // PeekRecords reads around cur_, so the last record stands in for it while the n - 1
            // rows above the insert row are read. Afterwards cur_ and the implementation's cursor
            // both go back; later moves start from that cursor.
            const RecordPtr saved = cur_;
            if (n > 1) {
                if (RecordPtr last = DoLast()) {
                    cur_ = last;
                    rows = PeekRecords(-(n - 2), n - 1);
                    cur_ = saved;
                    if (saved)
                        DoGoto(Bookmark{saved->id});
                }
            }
            rows.push_back(insertRow_);
            l->rows_ = std::move(rows);
            l->active_ = int(l->rows_.size()) - 1;
            break;
        }
        }
        // Scroll has returned by now after its own notification; the other kinds of move end in a
        // full redraw.
        l->DataSetChanged();
    });
    notifySourcesChanged();
}

// With controls disabled the field that changed is not remembered; EnableControls answers with a
// refresh of whole windows.
void DataSet::NotifyRecordChanged(Field* field)
{
    if (disableCount_ > 0) { pendingChange_ = true; return; }
    forLinks([field](DataLink* l) { l->RecordChanged(field); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnDataChange) s->OnDataChange(field);
}

void DataSet::NotifyEditingChanged()
{
    if (disableCount_ > 0) { pendingChange_ = true; return; }
    forLinks([](DataLink* l) { l->EditingChanged(); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnStateChange) s->OnStateChange();
}

void DataSet::NotifyLayoutChanged()
{
    if (disableCount_ > 0) { pendingChange_ = true; return; }
    forLinks([](DataLink* l) { l->LayoutChanged(); });
}

// Does not wait for EnableControls, unlike the other notifications, so links learn at once that
// the set was opened or closed.
void DataSet::NotifyActiveChanged()
{
    forLinks([](DataLink* l) { l->ActiveChanged(); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnStateChange) s->OnStateChange();
}

// Calls nest, and each one needs its own EnableControls, also when an exception leaves the code
// between them, as EmptyDataSet shows.
void DataSet::DisableControls() { ++disableCount_; }

void DataSet::EnableControls()
{
    // A surplus call is ignored, so the counter cannot fall below zero.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        // The insert row is not part of the stored data; a refill by Move::Keep would lose it, so
        // an insert under way uses Move::Insert.
        moveWindows(state_ == DataSetState::Insert ? Move::Insert : Move::Keep);
    }
}

void DataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    DoOpen();
    state_ = DataSetState::Browse;
    modified_ = false;
    RecordPtr r;
    try {
        r = DoApplyView(indexName_, filtered_ ? &filter_ : nullptr, ranged_, rangeLo_, rangeHi_, nullptr);
    } catch (const DbError&) {
        // a filter or index that no longer fits the table: open without them (a second failure passes on)
        indexName_.clear();
        filtered_ = false;
        ranged_ = false;
        r = DoApplyView(QString(), nullptr, false, {}, {}, nullptr);
    }
    setCurrent(r, true, !r);
    // recNoHint_ caches the record number; -1 means unknown, and RecNo then has to find it out. A
    // newly opened view stands on its first record.
    recNoHint_ = r ? 1 : -1;
    calcCurrent();
    forLinks([this](DataLink* l) { fillWindow(l, 0); });
    NotifyActiveChanged();
    fire(AfterOpen);
}

// Unsaved changes are dropped, not posted. DoCancelEdit gets the stored record for an edit and
// null for an insert, which has none yet.
void DataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        try {
            DoCancelEdit(state_ == DataSetState::Edit ? cur_ : nullptr);
        } catch (const DbError&) {
            // closing drops the unsaved buffer either way; a record lock goes with the session
        }
    }
    DoClose();
    state_ = DataSetState::Inactive;
    cur_.reset();
    bof_ = eof_ = true;
    recNoHint_ = -1;
    forLinks([](DataLink* l) { l->rows_.clear(); l->active_ = 0; });
    NotifyActiveChanged();
    fire(AfterClose);
}

// Without a record both flags become true whatever the caller passes, so an empty set is at its
// beginning and its end at once.
void DataSet::setCurrent(const RecordPtr& r, bool bof, bool eof)
{
    cur_ = r;
    bof_ = bof || !r;
    eof_ = eof || !r;
}

// Shared last step of Locate, FindKey, FindNearest and GotoBookmark, which have fired BeforeScroll
// themselves. After a jump the record number is unknown.
void DataSet::moveTo(const RecordPtr& r)
{
    setCurrent(r, false, false);
    recNoHint_ = -1;
    moveWindows(Move::Jump);
    fire(AfterScroll);
}

// Ends an edit before the cursor moves. The links first deliver pending input, which may set
// modified_; then a changed record is posted and an untouched one cancelled. An error from Post
// passes on, so the caller's move does not take place.
void DataSet::CheckBrowseMode()
{
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        forLinks([](DataLink* l) { l->UpdateData(); });
        // beginInsert resets modified_ after OnNewRecord, so defaults set there show in changed_
        // alone; they are enough for the new record to be posted.
        if (modified_ || (state_ == DataSetState::Insert
                          && std::find(changed_.begin(), changed_.end(), true) != changed_.end()))
            Post();
        else
            Cancel();
    }
}

void DataSet::First()
{
    CheckBrowseMode();
    fire(BeforeScroll);
    RecordPtr r = DoFirst();
    // The end flag is set only for an empty set. With a single record, eof_ becomes true once Next
    // has found nothing.
    setCurrent(r, true, !r);
    recNoHint_ = r ? 1 : -1;
    moveWindows(Move::First);
    fire(AfterScroll);
}

void DataSet::Last()
{
    CheckBrowseMode();
    fire(BeforeScroll);
    RecordPtr r = DoLast();
    setCurrent(r, !r, true);
    recNoHint_ = -1;
    moveWindows(Move::Last);
    fire(AfterScroll);
}

// On the last record the position stays and eof_ turns true, so a loop that runs until Eof still
// handles that record. AfterScroll fires in both cases.
void DataSet::Next()
{
    CheckBrowseMode();
    if (eof_)
        return;
    fire(BeforeScroll);
    RecordPtr r = DoNext();
    if (r) {
        setCurrent(r, false, false);
        if (recNoHint_ > 0) ++recNoHint_;
        NotifyScrolled(1);
    } else {
        eof_ = true;
    }
    fire(AfterScroll);
}

void DataSet::Prior()
{
    CheckBrowseMode();
    if (bof_)
        return;
    fire(BeforeScroll);
    RecordPtr r = DoPrior();
    if (r) {
        setCurrent(r, false, false);
        // A record was found before number 1, so the cached number was wrong; it is dropped
        // instead of reaching 0.
        if (recNoHint_ > 1) --recNoHint_; else recNoHint_ = -1;
        NotifyScrolled(-1);
    } else {
        bof_ = true;
    }
    fire(AfterScroll);
}

// Returns the steps really made, with their sign: from the second record a distance of -5 gives -1
// and sets bof_.
int DataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (distance == 0 || !cur_)
        return 0;
    fire(BeforeScroll);
    int moved = 0;
    bool hitEnd = false;
    while (moved != distance) {
        RecordPtr r = distance > 0 ? DoNext() : DoPrior();
        if (!r) { hitEnd = true; break; }
        // The current record is replaced at each step without notifying; the windows move once, by
        // the total.
        cur_ = r;
        moved += distance > 0 ? 1 : -1;
    }
    bof_ = distance < 0 && hitEnd;
    eof_ = distance > 0 && hitEnd;
    if (recNoHint_ > 0) recNoHint_ += moved;
    if (moved != 0)
        NotifyScrolled(moved);
    fire(AfterScroll);
    return moved;
}

// Moves to the record that a link shows `distance` rows away, even if the set has changed since
// the rows were read. If the record at that distance still has the shown id, a plain MoveBy does
// it; otherwise the shown record is looked up itself.
void DataSet::MoveToShown(const RecordPtr& shown, int distance)
{
    CheckBrowseMode();
    if (!cur_ || distance == 0)
        return;
    if (!shown || shown->id < 0) {
        MoveBy(distance);
        return;
    }
    const std::vector<RecordPtr> there = PeekRecords(distance, 1);
    if (!there.empty() && there.front()->id == shown->id) {
        MoveBy(distance);   // the set as shown
        return;
    }
    RecordPtr r = DoGotoRecord(shown);
    if (!r) {
        // The failed search may have left the implementation's cursor elsewhere, and MoveBy steps
        // from that cursor, so it returns to cur_ first.
        DoGoto(Bookmark{cur_->id});
        MoveBy(distance);
        return;
    }
    fire(BeforeScroll);
    setCurrent(r, false, false);
    recNoHint_ = -1;
    // Links count in drawn rows, so they get the distance on screen and not the number of records
    // now lying between.
    NotifyScrolled(distance);
    fire(AfterScroll);
}

int DataSet::RecordCount()
{
    CheckActive();
    return DoRecordCount();
}

// Asks the cached number first, then the implementation, and counts records only if that returns a
// negative number. The count takes longer the further down the record stands, so its result is
// cached until the next jump.
int DataSet::RecNo()
{
    CheckActive();
    if (state_ == DataSetState::Insert || !cur_)
        return -1;
    if (recNoHint_ > 0)
        return recNoHint_;
    int r = DoRecNo();
    if (r < 0) {
        // count from the first record; the implementation keeps its cursor
        const Bookmark here{cur_->id};
        int n = 0;
        for (RecordPtr p = DoFirst(); p; p = DoNext()) {
            ++n;
            if (p->id == cur_->id) { r = n; break; }
        }
        DoGoto(here);
    }
    recNoHint_ = r;
    return r;
}

RecordPtr DataSet::DoSetRecNo(int recNo)
{
    RecordPtr r = DoFirst();
    for (int i = 1; r && i < recNo; ++i) {
        RecordPtr n = DoNext();
        if (!n) break;
        r = n;
    }
    return r;
}

void DataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    // A number outside 1 to the record count is ignored without an error or a scroll event, though
    // a pending edit has been ended by then.
    if (recNo < 1 || recNo > DoRecordCount())
        return;
    fire(BeforeScroll);
    RecordPtr r = DoSetRecNo(recNo);
    if (!r)
        return;
    setCurrent(r, false, false);
    recNoHint_ = recNo;
    moveWindows(Move::Jump);
    fire(AfterScroll);
}

namespace {

bool MatchValue(FieldType type, const QVariant& stored, const QVariant& key, int options)
{
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    // A null key and an empty text mean the same and match only an empty field. This comes before
    // the partial comparison, as every text starts with the empty text and an empty key would
    // match every record.
    if (key.isNull() || (key.typeId() == QMetaType::QString && key.toString().isEmpty()))
        return stored.isNull() || (stored.typeId() == QMetaType::QString && stored.toString().isEmpty());
    if (stored.isNull())
        return false;
    if (IsTextType(type) || IsMemoType(type)) {
        const QString s = stored.typeId() == QMetaType::QByteArray ? DecodeText(stored.toByteArray()) : stored.toString();
        const QString k = key.toString();
        const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? s.startsWith(k, cs) : s.compare(k, cs) == 0;
    }
    QVariant kv;
    try {
        // The key is brought to the field's type before comparing, so one given as text can be
        // compared with a stored number.
        kv = ToFieldValue(type, key, QString());
    } catch (const DbError&) {
        return false;   // a key that does not convert to the field's type matches no record
    }
    if (IsIntegerType(type))
        return stored.toLongLong() == kv.toLongLong();
    if (type == FieldType::Boolean)
        return stored.toBool() == kv.toBool();
    if (IsFloatType(type) || IsDateType(type))
        return stored.toDouble() == kv.toDouble();
    return stored == kv;
}

} // namespace

// Walks the whole view from its first record, not from the current one. On a hit the
// implementation's cursor stays on that record; without one it goes back to where it was.
RecordPtr DataSet::DoLocate(const std::vector<int>& fields, const QVariantList& values, int options)
{
    if (options & loAnyField)
        throw DbError(ErrorKind::InvalidValue,
            QString("Die Suche über alle Felder ist in der Tabelle \"%1\" nicht möglich.").arg(name_));
    const Bookmark here{cur_ ? cur_->id : -1};
    for (RecordPtr r = DoFirst(); r; r = DoNext()) {
        bool all = true;
        for (size_t i = 0; all && i < fields.size(); ++i) {
            const int f = fields[i];
            // A value marked lazy has not been loaded yet; comparing it as it is would test an
            // empty value. Once loaded it stays in the record.
            if (r->lazy.size() > size_t(f) && r->lazy[size_t(f)]) {
                r->values[size_t(f)] = DoLoadLazy(*r, f);
                r->lazy[size_t(f)] = 0;
            }
            // With fewer values than fields, the remaining fields get a null key and must be empty
            // to match.
            all = MatchValue(fields_[size_t(f)]->DataType(), r->values[size_t(f)],
                             i < size_t(values.size()) ? values[int(i)] : QVariant(), options);
        }
        if (all)
            return r;
    }
    if (here.isValid())
        DoGoto(here);
    return nullptr;
}

bool DataSet::Locate(const QString& keyFields, const QVariantList& values, int options)
{
    CheckBrowseMode();
    std::vector<int> idx;
    // "*" stands for the data fields as a whole. The default DoLocate raises on loAnyField, so
    // this works only where the implementation brings its own search.
    if (keyFields.trimmed() == "*") {
        for (int i = 0; i < dataFieldCount_; ++i)
            idx.push_back(i);
        options |= loAnyField;
    } else {
        for (const QString& name : keyFields.split(';', Qt::SkipEmptyParts)) {
            Field* f = FieldByName(name);
            if (f->Kind() != FieldKind::Data)
                throw DbError(ErrorKind::InvalidValue,
                              QString("Im Feld \"%1\" kann nicht gesucht werden.").arg(f->DisplayLabel()));
            idx.push_back(f->Index());
        }
    }
    if (idx.empty())
        throw DbError(ErrorKind::NoSuchField, "Kein Suchfeld angegeben.");
    // Comes after the field names were resolved, so a wrong name raises even in an empty set.
    if (!cur_)
        return false;
    fire(BeforeScroll);
    RecordPtr r = DoLocate(idx, values, options);
    // BeforeScroll has been fired, so AfterScroll follows even though the position is unchanged.
    if (!r) {
        fire(AfterScroll);
        return false;
    }
    // This extra event comes while the former record is still current; moveTo fires the regular
    // one.
    if (locateScrollsTwice_)
        fire(AfterScroll);
    moveTo(r);
    return true;
}

// Stores the spelling of the index definition, because IndexFieldNames and FindNearest compare
// indexName_ exactly. A full text index is treated as not existing, and a blank name removes the
// index.
void DataSet::SetIndexName(const QString& name)
{
    QString canonical;
    if (!name.trimmed().isEmpty()) {
        for (const IndexDef& d : IndexDefs())
            if (d.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0 && !d.has(ixFullText))
                canonical = d.name;
        if (canonical.isEmpty())
            throw DbError(ErrorKind::NoSuchIndex,
                QString("Der Index \"%1\" existiert nicht%2.").arg(name.left(100),
                    name_.isEmpty() ? QString() : QString(" in der Tabelle \"%1\"").arg(name_)));
    }
    if (canonical == indexName_)
        return;
    if (!Active()) {
        indexName_ = canonical;
        // The bounds belong to the fields of the former index, so the range ends with it; the open
        // case below passes false for the same effect.
        ranged_ = false;
        return;
    }
    applyView(canonical, filtered_, filter_, false, {}, {});
}

QStringList DataSet::IndexFieldNames() const
{
    for (const IndexDef& d : IndexDefs())
        if (d.name == indexName_)
            return d.fields;
    return {};
}

// Common path for changes of index, filter and range. The members are set after DoApplyView has
// succeeded, so an error leaves the description of the former view as it was.
void DataSet::applyView(const QString& indexName, bool filtered, const Predicate& filter,
                        bool ranged, const QVariantList& lo, const QVariantList& hi)
{
    CheckBrowseMode();
    // Only a mere change of order outside a range tries to keep the current record; a new filter
    // or range starts at the first record.
    const bool keep = indexName != indexName_ && filtered == filtered_ && ranged == ranged_ && !ranged;
    fire(BeforeScroll);
    RecordPtr r = DoApplyView(indexName, filtered ? &filter : nullptr, ranged, lo, hi, keep ? cur_ : nullptr);
    indexName_ = indexName;
    filter_ = filter;
    filtered_ = filtered;
    ranged_ = ranged;
    rangeLo_ = lo;
    rangeHi_ = hi;
    const bool stayed = keep && r && cur_ && r->id == cur_->id;
    setCurrent(r, !stayed, !r);
    // After a change of order the record may be the same, but its number is not known.
    recNoHint_ = (r && !stayed) ? 1 : -1;
    moveWindows(stayed ? Move::Keep : Move::First);
    fire(AfterScroll);
}

// BeforeScroll fires after the record was found, so an unsuccessful search causes no scroll
// events, unlike Locate.
bool DataSet::FindKey(const QVariantList& values)
{
    CheckBrowseMode();
    if (indexName_.isEmpty())
        throw DbError(ErrorKind::NoSuchIndex, "Für die Suche ist kein Index gesetzt.");
    RecordPtr r = DoSeek(values, false);
    if (!r)
        return false;
    fire(BeforeScroll);
    moveTo(r);
    return true;
}

// Moves to the nearest record even when it does not match; the return value tells whether it does.
// False therefore does not mean that the position is unchanged.
bool DataSet::FindNearest(const QVariantList& values)
{
    CheckBrowseMode();
    if (indexName_.isEmpty())
        throw DbError(ErrorKind::NoSuchIndex, "Für die Suche ist kein Index gesetzt.");
    RecordPtr r = DoSeek(values, true);
    if (!r)
        return false;
    fire(BeforeScroll);
    moveTo(r);
    // found when the record's first index fields equal the values
    const QStringList names = IndexFieldNames();
    // The case rule comes from the index: with a case-insensitive one, "abc" counts as found on
    // "ABC".
    int ci = 0;
    for (const IndexDef& d : IndexDefs())
        if (d.name == indexName_ && d.has(ixCaseInsensitive)) ci = loCaseInsensitive;
    for (int i = 0; i < values.size() && i < names.size(); ++i) {
        const int f = FieldIndex(names[i]);
        if (f < 0 || !MatchValue(fields_[size_t(f)]->DataType(), r->values[size_t(f)], values[i], ci))
            return false;
    }
    return true;
}

void DataSet::SetRange(const QVariantList& lo, const QVariantList& hi)
{
    CheckActive();
    if (indexName_.isEmpty())
        throw DbError(ErrorKind::NoSuchIndex, "Für den Bereich ist kein Index gesetzt.");
    applyView(indexName_, filtered_, filter_, true, lo, hi);
}

void DataSet::CancelRange()
{
    if (!ranged_)
        return;
    if (!Active()) { ranged_ = false; return; }
    applyView(indexName_, filtered_, filter_, false, {}, {});
}

// While filtering is off or the set is closed, the filter is just stored; it takes effect through
// SetFiltered or Open.
void DataSet::SetFilter(const Predicate& filter)
{
    if (!Active() || !filtered_) {
        filter_ = filter;
        return;
    }
    applyView(indexName_, true, filter, ranged_, rangeLo_, rangeHi_);
}

void DataSet::SetFiltered(bool on)
{
    if (on == filtered_)
        return;
    if (!Active()) {
        filtered_ = on;
        return;
    }
    applyView(indexName_, on, filter_, ranged_, rangeLo_, rangeHi_);
}

// During an insert cur_ is still the record from before it, so a bookmark would name the wrong
// record; an invalid one is returned instead.
Bookmark DataSet::GetBookmark() const
{
    if (!cur_ || state_ == DataSetState::Insert)
        return Bookmark();
    return Bookmark{cur_->id};
}

bool DataSet::GotoBookmark(const Bookmark& bookmark)
{
    CheckBrowseMode();
    if (!bookmark.isValid())
        return false;
    RecordPtr r = DoGoto(bookmark);
    if (!r) {
        // A failed DoGoto may have moved the implementation's cursor; it returns to cur_, so that
        // the next step starts from the right record.
        if (cur_)
            DoGoto(Bookmark{cur_->id});
        return false;
    }
    fire(BeforeScroll);
    moveTo(r);
    return true;
}

// Orders by id, which agrees with the order of the view only where ids ascend in it.
int DataSet::DoCompareBookmarks(const Bookmark& a, const Bookmark& b)
{
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

int DataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b)
{
    // An invalid bookmark sorts before a valid one (0 - 1 gives -1), and two invalid ones are
    // equal.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    return DoCompareBookmarks(a, b);
}

// Tests by going there and back with the implementation's cursor; cur_, windows and events are not
// touched.
bool DataSet::BookmarkValid(const Bookmark& bookmark)
{
    if (!Active() || !bookmark.isValid())
        return false;
    RecordPtr r = DoGoto(bookmark);
    if (cur_)
        DoGoto(Bookmark{cur_->id});
    return r != nullptr;
}

void DataSet::startEdit(DataSetState state)
{
    state_ = state;
    changed_.assign(fields_.size(), false);
    modified_ = false;
}

// The edit works on buf_, a copy of the record as DoBeginEdit returned it, so Cancel can simply
// drop the copy. The state changes after DoBeginEdit has succeeded; an empty set turns the edit
// into an insert.
void DataSet::Edit()
{
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (!cur_) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    RecordPtr fresh;
    runWithErrorEvent(OnEditError, [&] {
        fresh = DoBeginEdit(cur_);
        // Raised inside the step, so OnEditError gets to see a vanished record like any other
        // failure.
        if (!fresh)
            throw DbError(ErrorKind::General, "Der Datensatz wurde von einem anderen Benutzer gelöscht.");
    });
    cur_ = fresh;
    buf_ = *fresh;
    startEdit(DataSetState::Edit);
    calcRecord(buf_);
    NotifyEditingChanged();
    NotifyRecordChanged(nullptr);
    fire(AfterEdit);
}

void DataSet::Insert() { beginInsert(false); }

void DataSet::Append() { beginInsert(true); }

void DataSet::beginInsert(bool append)
{
    CheckBrowseMode();
    fire(BeforeInsert);
    DoBeforeInsert(append);
    buf_ = Record();
    buf_.values.assign(size_t(dataFieldCount_), QVariant());
    buf_.lazy.assign(size_t(dataFieldCount_), 0);
    // A placeholder for the windows to show; the values being entered are in buf_.
    insertRow_ = std::make_shared<Record>(buf_);
    // Has to come before OnNewRecord: its handler sets defaults through SetFieldValue, which needs
    // the insert state and the cleared changed_ flags.
    startEdit(DataSetState::Insert);
    fire(OnNewRecord);
    // Defaults from OnNewRecord do not count as modifications, but their changed_ flags stay and
    // are passed to DoPost.
    modified_ = false;
    calcRecord(buf_);
    NotifyEditingChanged();
    moveWindows(append ? Move::Append : Move::Insert);
    fire(AfterInsert);
}

void DataSet::Post()
{
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    forLinks([](DataLink* l) { l->UpdateData(); });
    fire(BeforePost);
    const bool inserting = state_ == DataSetState::Insert;
    RecordPtr r;
    // If this raises, state and buffer are still as before, so the input can be corrected and
    // posted again.
    runWithErrorEvent(OnPostError, [&] { r = DoPost(buf_, changed_, inserting); });
    state_ = DataSetState::Browse;
    modified_ = false;
    setCurrent(r, false, false);
    recNoHint_ = -1;
    buf_ = Record();
    insertRow_.reset();
    NotifyEditingChanged();
    // active_ still points at the row where the insert row stood, so a new record is shown there
    // if the set allows it.
    moveWindows(Move::Keep);
    fire(AfterPost);
}

void DataSet::Cancel()
{
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(BeforeCancel);
    const bool editing = state_ == DataSetState::Edit;
    // Set before DoCancelEdit, so that field reads go to the stored record again and no longer to
    // buf_.
    state_ = DataSetState::Browse;
    modified_ = false;
    buf_ = Record();
    DoCancelEdit(editing ? cur_ : nullptr);
    insertRow_.reset();
    NotifyEditingChanged();
    moveWindows(editing ? Move::Keep : Move::CancelInsert);
    fire(AfterCancel);
}

// During an insert there is nothing stored to delete, so the new record is just cancelled. A
// running edit is ended without posting, as its changes would go with the record.
void DataSet::Delete()
{
    CheckActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (!cur_)
        throw DbError(ErrorKind::WrongState, "Die Datenmenge ist leer; es gibt nichts zu löschen.");
    if (state_ == DataSetState::Edit) {
        state_ = DataSetState::Browse;
        DoCancelEdit(cur_);
        buf_ = Record();
        NotifyEditingChanged();
    }
    fire(BeforeDelete);
    RecordPtr r;
    runWithErrorEvent(OnDeleteError, [&] { r = DoDelete(cur_); });
    // DoDelete returns the record that becomes current; a null one means that the set is now
    // empty.
    setCurrent(r, !r, !r);
    recNoHint_ = -1;
    moveWindows(Move::Keep);
    fire(AfterDelete);
    fire(AfterScroll);
}

void DataSet::EmptyDataSet()
{
    CheckActive();
    DisableControls();
    try {
        CheckBrowseMode();
        RecordPtr r = DoEmpty();
        setCurrent(r, true, !r);
        recNoHint_ = r ? 1 : -1;
        // Controls are disabled here, so this merely marks a pending change; the windows are read
        // again by EnableControls.
        moveWindows(Move::Reset);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// Repeats the step as long as the handler answers Retry, so a step must bear being run again. The
// preset action Fail passes the original error on, and Abort replaces it by SilentAbort; errors
// other than DbError do not reach the handler.
bool DataSet::runWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& step)
{
    for (;;) {
        try {
            step();
            return true;
        } catch (const DbError& e) {
            if (!handler)
                throw;
            DataAction action = DataAction::Fail;
            handler(*this, e, action);
            if (action == DataAction::Retry)
                continue;
            if (action == DataAction::Abort)
                throw SilentAbort();
            throw;
        }
    }
}

void DataSet::Refresh()
{
    CheckBrowseMode();
    RecordPtr r = DoRefresh(cur_);
    const bool same = r && cur_ && r->id == cur_->id;
    // The flags survive if the same record is still current. Its number does not, as records may
    // have come or gone before it.
    setCurrent(r, same ? bof_ : !r, same ? eof_ : !r);
    recNoHint_ = -1;
    moveWindows(Move::Keep);
}

// Decides which record field reads see. The scope comes first, so other rows can be drawn and
// calculated while a record is being edited; null means that there is no current record.
Record* DataSet::readRecord()
{
    if (scopeRecord_)
        return scopeRecord_;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return &buf_;
    return cur_.get();
}

// Runs OnCalcFields with the record as scope: reads in the handler come from this record, and
// SetFieldValue writes into its calc list. State and scope are restored after an exception too,
// since calls may happen during an edit or inside another scope.
void DataSet::calcRecord(Record& record)
{
    if (!OnCalcFields || dataFieldCount_ >= int(fields_.size()))
        return;
    // Emptied first, so a field that the handler does not set is null and keeps no earlier value.
    // The list has one slot per extra field, lookup fields included, at index - dataFieldCount_.
    record.calc.assign(fields_.size() - size_t(dataFieldCount_), QVariant());
    const DataSetState state = state_;
    Record* scope = scopeRecord_;
    state_ = DataSetState::CalcFields;
    scopeRecord_ = &record;
    try {
        OnCalcFields(*this);
    } catch (...) {
        state_ = state;
        scopeRecord_ = scope;
        throw;
    }
    state_ = state;
    scopeRecord_ = scope;
}

void DataSet::calcCurrent()
{
    if (cur_)
        calcRecord(*cur_);
}

// Searches without moving the dataset for its users: cur_, windows and events stay as they are.
// One result field gives its value, several give a list, and a closed set or no hit gives null.
QVariant DataSet::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultFields)
{
    if (!Active())
        return QVariant();
    std::vector<int> keys, results;
    for (const QString& n : keyFields.split(';', Qt::SkipEmptyParts))
        keys.push_back(FieldByName(n)->Index());
    for (const QString& n : resultFields.split(';', Qt::SkipEmptyParts))
        results.push_back(FieldByName(n)->Index());
    for (int i : keys)
        if (i >= dataFieldCount_)
            throw DbError(ErrorKind::InvalidValue, QString("Im Feld \"%1\" kann nicht gesucht werden.").arg(Fields(i)->DisplayLabel()));
    if (keys.empty() || results.empty())
        throw DbError(ErrorKind::NoSuchField, "Kein Suchfeld angegeben.");
    // the implementation's search (SQL for tables), then back to the current record
    const RecordPtr found = DoLocate(keys, values, 0);
    if (cur_)
        DoGoto(Bookmark{cur_->id});
    if (!found)
        return QVariant();
    QVariantList out;
    for (int i : results) {
        if (i >= dataFieldCount_) {
            const size_t k = size_t(i - dataFieldCount_);
            // Calculated values are taken as the record holds them; the handler is not run here,
            // so a record that was not calculated gives null.
            out << (k < found->calc.size() ? found->calc[k] : QVariant());
        } else {
            out << RecordValue(found, i);
        }
    }
    return out.size() == 1 ? out.front() : QVariant(out);
}

QVariant DataSet::FieldValue(int index)
{
    if (index < 0 || size_t(index) >= fields_.size())
        return QVariant();
    Record* rec = readRecord();
    if (!rec)
        return QVariant();
    Field* f = fields_[size_t(index)].get();
    if (f->Kind() == FieldKind::Calculated) {
        const size_t k = size_t(index - dataFieldCount_);
        return k < rec->calc.size() ? rec->calc[k] : QVariant();
    }
    if (f->Kind() == FieldKind::Lookup) {
        QVariantList keys;
        for (const QString& n : f->KeyFields().split(';', Qt::SkipEmptyParts)) {
            const int k = FieldIndex(n);
            QVariant v = k >= 0 && size_t(k) < rec->values.size() ? FieldValueOf(*rec, k) : QVariant();
            // An empty key part ends the lookup; searching on would find a record whose key field
            // is empty, since a null key matches one.
            if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                return QVariant();
            keys << v;
        }
        DataSet* other = f->LookupDataSet();
        if (!other || !other->Active())
            return QVariant();
        return other->Lookup(f->LookupKeyFields(), keys, f->LookupResultField());
    }
    return FieldValueOf(*rec, index);
}

// Loads a lazy value on first read and keeps it in the record. The mark is removed after loading,
// so a failed load is tried again at the next read.
QVariant DataSet::FieldValueOf(Record& rec, int index)
{
    if (size_t(index) >= rec.values.size())
        return QVariant();
    if (size_t(index) < rec.lazy.size() && rec.lazy[size_t(index)]) {
        rec.values[size_t(index)] = DoLoadLazy(rec, index);
        rec.lazy[size_t(index)] = 0;
    }
    return rec.values[size_t(index)];
}

QVariant DataSet::RecordValue(const RecordPtr& record, int index)
{
    if (!record || index < 0)
        return QVariant();
    if (index < dataFieldCount_)
        return FieldValueOf(*record, index);
    // Lookup fields take their keys from the record that readRecord names, so the given record has
    // to be the scope for this one read.
    Record* scope = std::exchange(scopeRecord_, record.get());
    QVariant v;
    try {
        v = FieldValue(index);
    } catch (...) {
        scopeRecord_ = scope;
        throw;
    }
    scopeRecord_ = scope;
    return v;
}

// Changes to data fields go into buf_, so the stored record stays as it is until Post. Calculated
// fields can also be set while OnCalcFields runs and then go into the record in scope; lookup
// fields cannot be set.
void DataSet::SetFieldValue(int index, const QVariant& value)
{
    CheckActive();
    Field* f = fields_.at(size_t(index)).get();
    if (f->Kind() == FieldKind::Lookup)
        throw DbError(ErrorKind::WrongState, QString("Feld '%1' kann nicht verändert werden").arg(f->DisplayLabel()));
    if (f->Kind() == FieldKind::Calculated) {
        Record* rec = state_ == DataSetState::CalcFields ? scopeRecord_
            : (state_ == DataSetState::Edit || state_ == DataSetState::Insert) ? &buf_ : nullptr;
        if (!rec)
            ThrowWrongState(QString());
        QVariant v = ToFieldValue(f->DataType(), value, f->FieldName());
        // Resizing keeps the other calculated values and makes room if the record has none yet.
        rec->calc.resize(fields_.size() - size_t(dataFieldCount_));
        rec->calc[size_t(index - dataFieldCount_)] = v;
        if (state_ != DataSetState::CalcFields)
            NotifyRecordChanged(f);
        return;
    }
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        ThrowWrongState(QString());
    if (f->ReadOnly() && !writeInternally_)
        throw DbError(ErrorKind::WrongState, QString("Feld '%1' kann nicht verändert werden").arg(f->DisplayLabel()));
    QVariant v = ToFieldValue(f->DataType(), value, f->FieldName());
    // Text that is too long is cut without an error: with size 3, "abcd" becomes "abc".
    if (IsTextType(f->DataType()) && f->Size() > 0 && v.toString().size() > f->Size())
        v = v.toString().left(f->Size());
    // The new value goes in before OnValidate, so the handler can read it from the field; the old
    // value and its lazy mark are kept to undo this if the handler raises.
    QVariant old = std::exchange(buf_.values[size_t(index)], v);
    // The mark must go with the old value; otherwise the next read would load the stored value
    // over the new one.
    const uint8_t oldLazy = size_t(index) < buf_.lazy.size() ? std::exchange(buf_.lazy[size_t(index)], uint8_t(0)) : 0;
    if (f->OnValidate) {
        try {
            f->OnValidate(*f);
        } catch (...) {
            buf_.values[size_t(index)] = std::move(old);
            if (size_t(index) < buf_.lazy.size())
                buf_.lazy[size_t(index)] = oldLazy;
            throw;
        }
    }
    // Set after validation, so a refused value does not mark the record as changed.
    changed_[size_t(index)] = true;
    modified_ = true;
    if (autoCalcFields_)
        calcRecord(buf_);
    NotifyRecordChanged(f);
}

// Walks the view as it is, with its filter and range, and then returns to the record it started
// from, or to the first one if that is gone. Scroll events still fire on the way; only the windows
// wait.
QVariantList DataSet::ReadFieldValues(const QString& fieldName, int maxCount)
{
    QVariantList values;
    if (!Active() || maxCount <= 0)
        return values;
    Field* field = FieldByName(fieldName);
    // Ends an insert before the bookmark is taken, because GetBookmark gives an invalid one during
    // an insert.
    CheckBrowseMode();
    const Bookmark mark = GetBookmark();
    DisableControls();
    try {
        for (First(); !Eof() && values.size() < maxCount; Next())
            values << field->Value();
        if (!mark.isValid() || !GotoBookmark(mark))
            First();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return values;
}

// Reads records near the current one with the implementation's cursor and puts that back; cur_ and
// events are not involved. An offset reaching before the first record starts at the first: from
// the second record, -3 begins one record back. An offset past the last gives an empty list.
std::vector<RecordPtr> DataSet::PeekRecords(int offset, int count)
{
    std::vector<RecordPtr> out;
    if (!Active() || !cur_ || count <= 0)
        return out;
    const Bookmark here{cur_->id};
    RecordPtr r = cur_;
    int at = 0;
    while (at > offset && r) {
        RecordPtr p = DoPrior();
        if (!p) break;
        r = p;
        --at;
    }
    while (at < offset && r) {
        RecordPtr n = DoNext();
        if (!n) { r = nullptr; break; }
        r = n;
        ++at;
    }
    while (r && int(out.size()) < count) {
        out.push_back(r);
        // Leaves before DoNext would read a record that nobody asked for.
        if (int(out.size()) == count) break;
        r = DoNext();
    }
    DoGoto(here);
    return out;
}

} // namespace db
