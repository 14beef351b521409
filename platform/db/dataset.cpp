#include "platform/db/dataset.h"

#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

namespace db {

// ---------------------------------------------------------------------------
// Field

Field::Field(DataSet* owner, const FieldDef& def, int index) : owner_(owner), def_(def), index_(index) {}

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

bool Field::IsNull() const
{
    const QVariant v = Value();
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isEmpty();
    return false;
}

void Field::Clear() { SetValue(QVariant()); }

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

void Field::SetAsString(const QString& text)
{
    if (text.isEmpty() && !IsTextType(def_.type) && !IsMemoType(def_.type))
        SetValue(QVariant());
    else
        SetValue(text);
}

int Field::AsInteger() const { return int(AsLargeInt()); }
void Field::SetAsInteger(int value) { SetValue(qint64(value)); }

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
    return AsString().toUtf8();
}

void Field::SetAsBytes(const QByteArray& bytes) { SetValue(bytes); }

QString Field::DisplayText() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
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

void DataLink::SetDataSource(DataSource* source)
{
    if (source_ == source)
        return;
    if (source_) {
        auto& l = source_->links_;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
    ActiveChanged();
}

DataSet* DataLink::dataSet() const { return source_ ? source_->dataSet() : nullptr; }

bool DataLink::Active() const
{
    DataSet* ds = dataSet();
    return ds && ds->Active() && source_->Enabled();
}

DataSource::~DataSource()
{
    SetDataSet(nullptr);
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
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->ActiveChanged();
}

void DataSource::SetEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->ActiveChanged();
}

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

class BlobStream : public QBuffer {
public:
    BlobStream(DataSet* ds, int field, bool writing) : ds_(ds), field_(field), writing_(writing) {}
    ~BlobStream() override { BlobStream::close(); }
    void close() override
    {
        if (isOpen() && writing_ && written_) {
            written_ = false;
            ds_->SetFieldValue(field_, data());
        }
        QBuffer::close();
    }
protected:
    qint64 writeData(const char* data, qint64 len) override
    {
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

std::unique_ptr<QIODevice> DataSet::CreateBlobStream(Field* field, QIODevice::OpenMode mode)
{
    CheckActive();
    if (!field || field->dataSet() != this)
        throw DbError(ErrorKind::NoSuchField, "Das Feld gehört nicht zu dieser Datenmenge.");
    const bool writing = mode.testFlag(QIODevice::WriteOnly);
    if (writing) {
        if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
            ThrowWrongState(QString());
        if (field->ReadOnly())
            throw DbError(ErrorKind::WrongState,
                          QString("Feld '%1' kann nicht verändert werden").arg(field->FieldName()));
    }
    auto stream = std::make_unique<BlobStream>(this, field->Index(), writing);
    QByteArray content;
    if (!writing || mode.testFlag(QIODevice::Append) || mode.testFlag(QIODevice::ReadOnly))
        content = field->AsBytes();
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

void DataSet::SetFieldDefs(const QList<FieldDef>& defs)
{
    bool same = int(fields_.size()) == defs.size();
    for (int i = 0; same && i < defs.size(); ++i)
        same = fields_[size_t(i)]->FieldName() == defs[i].name && fields_[size_t(i)]->DataType() == defs[i].type
            && fields_[size_t(i)]->Size() == defs[i].size;
    if (same)
        return;
    fields_.clear();
    for (int i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(this, defs[i], i));
    NotifyLayoutChanged();
}

Field* DataSet::FindField(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

int DataSet::FieldIndex(const QString& name) const
{
    const QString n = name.trimmed();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->FieldName().compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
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
    for (const auto& f : fields_)
        out << f->Def();
    return out;
}

void DataSet::forLinks(const std::function<void(DataLink*)>& f)
{
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->notify(f);
}

void DataSet::NotifyDataSetChanged()
{
    if (disableCount_ > 0) { pendingChange_ = true; return; }
    forLinks([](DataLink* l) { l->DataSetChanged(); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnDataChange) s->OnDataChange(nullptr);
}

void DataSet::NotifyScrolled(int distance)
{
    if (disableCount_ > 0) { pendingChange_ = true; return; }
    forLinks([distance](DataLink* l) { l->DataSetScrolled(distance); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnDataChange) s->OnDataChange(nullptr);
}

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

void DataSet::NotifyActiveChanged()
{
    forLinks([](DataLink* l) { l->ActiveChanged(); });
    for (DataSource* s : std::vector<DataSource*>(sources_))
        if (s->enabled_ && s->OnStateChange) s->OnStateChange();
}

void DataSet::DisableControls() { ++disableCount_; }

void DataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        NotifyDataSetChanged();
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
    } catch (...) {
        // a filter or index that no longer fits the table: open without them
        indexName_.clear();
        filtered_ = false;
        ranged_ = false;
        r = DoApplyView(QString(), nullptr, false, {}, {}, nullptr);
    }
    setCurrent(r, true, !r);
    recNoHint_ = r ? 1 : -1;
    NotifyActiveChanged();
    fire(AfterOpen);
}

void DataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        try {
            DoCancelEdit(state_ == DataSetState::Edit ? cur_ : nullptr);
        } catch (...) {
        }
    }
    DoClose();
    state_ = DataSetState::Inactive;
    cur_.reset();
    bof_ = eof_ = true;
    recNoHint_ = -1;
    NotifyActiveChanged();
    fire(AfterClose);
}

void DataSet::setCurrent(const RecordPtr& r, bool bof, bool eof)
{
    cur_ = r;
    bof_ = bof || !r;
    eof_ = eof || !r;
}

void DataSet::moveTo(const RecordPtr& r)
{
    setCurrent(r, false, false);
    recNoHint_ = -1;
    NotifyDataSetChanged();
    fire(AfterScroll);
}

void DataSet::CheckBrowseMode()
{
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        forLinks([](DataLink* l) { l->UpdateData(); });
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
    setCurrent(r, true, !r);
    recNoHint_ = r ? 1 : -1;
    NotifyDataSetChanged();
    fire(AfterScroll);
}

void DataSet::Last()
{
    CheckBrowseMode();
    fire(BeforeScroll);
    RecordPtr r = DoLast();
    setCurrent(r, !r, true);
    recNoHint_ = -1;
    NotifyDataSetChanged();
    fire(AfterScroll);
}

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
        if (recNoHint_ > 1) --recNoHint_; else recNoHint_ = -1;
        NotifyScrolled(-1);
    } else {
        bof_ = true;
    }
    fire(AfterScroll);
}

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

int DataSet::RecordCount()
{
    CheckActive();
    return DoRecordCount();
}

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
    if (recNo < 1 || recNo > DoRecordCount())
        return;
    fire(BeforeScroll);
    RecordPtr r = DoSetRecNo(recNo);
    if (!r)
        return;
    setCurrent(r, false, false);
    recNoHint_ = recNo;
    NotifyDataSetChanged();
    fire(AfterScroll);
}

namespace {

bool MatchValue(FieldType type, const QVariant& stored, const QVariant& key, int options)
{
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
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
        kv = ToFieldValue(type, key, QString());
    } catch (const DbError&) {
        return false;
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

RecordPtr DataSet::DoLocate(const std::vector<int>& fields, const QVariantList& values, int options)
{
    const Bookmark here{cur_ ? cur_->id : -1};
    for (RecordPtr r = DoFirst(); r; r = DoNext()) {
        bool all = true;
        for (size_t i = 0; all && i < fields.size(); ++i) {
            const int f = fields[i];
            if (r->lazy.size() > size_t(f) && r->lazy[size_t(f)]) {
                r->values[size_t(f)] = DoLoadLazy(*r, f);
                r->lazy[size_t(f)] = 0;
            }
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
    for (const QString& name : keyFields.split(';', Qt::SkipEmptyParts))
        idx.push_back(FieldByName(name)->Index());
    if (idx.empty())
        throw DbError(ErrorKind::NoSuchField, "Kein Suchfeld angegeben.");
    fire(BeforeScroll);
    RecordPtr r = DoLocate(idx, values, options);
    if (!r) {
        fire(AfterScroll);
        return false;
    }
    moveTo(r);
    return true;
}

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

void DataSet::applyView(const QString& indexName, bool filtered, const Predicate& filter,
                        bool ranged, const QVariantList& lo, const QVariantList& hi)
{
    CheckBrowseMode();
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
    recNoHint_ = (r && !stayed) ? 1 : -1;
    NotifyDataSetChanged();
    fire(AfterScroll);
}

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
        if (cur_)
            DoGoto(Bookmark{cur_->id});
        return false;
    }
    fire(BeforeScroll);
    moveTo(r);
    return true;
}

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
    RecordPtr fresh = DoBeginEdit(cur_);
    if (!fresh) {
        throw DbError(ErrorKind::General, "Der Datensatz wurde von einem anderen Benutzer gelöscht.");
    }
    cur_ = fresh;
    buf_ = *fresh;
    startEdit(DataSetState::Edit);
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
    buf_.values.assign(fields_.size(), QVariant());
    buf_.lazy.assign(fields_.size(), 0);
    startEdit(DataSetState::Insert);
    fire(OnNewRecord);
    modified_ = false;
    NotifyEditingChanged();
    NotifyDataSetChanged();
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
    RecordPtr r = DoPost(buf_, changed_, inserting);
    state_ = DataSetState::Browse;
    modified_ = false;
    setCurrent(r, false, false);
    recNoHint_ = -1;
    buf_ = Record();
    NotifyEditingChanged();
    NotifyDataSetChanged();
    fire(AfterPost);
}

void DataSet::Cancel()
{
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(BeforeCancel);
    const bool editing = state_ == DataSetState::Edit;
    state_ = DataSetState::Browse;
    modified_ = false;
    buf_ = Record();
    DoCancelEdit(editing ? cur_ : nullptr);
    NotifyEditingChanged();
    NotifyDataSetChanged();
    fire(AfterCancel);
}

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
    RecordPtr r = DoDelete(cur_);
    setCurrent(r, !r, !r);
    recNoHint_ = -1;
    NotifyDataSetChanged();
    fire(AfterDelete);
    fire(AfterScroll);
}

void DataSet::Refresh()
{
    CheckBrowseMode();
    RecordPtr r = DoRefresh(cur_);
    const bool same = r && cur_ && r->id == cur_->id;
    setCurrent(r, same ? bof_ : !r, same ? eof_ : !r);
    recNoHint_ = -1;
    NotifyDataSetChanged();
}

QVariant DataSet::FieldValue(int index)
{
    if (index < 0 || size_t(index) >= fields_.size())
        return QVariant();
    Record* rec = nullptr;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        rec = &buf_;
    else if (cur_)
        rec = cur_.get();
    if (!rec || size_t(index) >= rec->values.size())
        return QVariant();
    if (size_t(index) < rec->lazy.size() && rec->lazy[size_t(index)]) {
        rec->values[size_t(index)] = DoLoadLazy(*rec, index);
        rec->lazy[size_t(index)] = 0;
    }
    return rec->values[size_t(index)];
}

QVariant DataSet::RecordValue(const RecordPtr& record, int index)
{
    if (!record || index < 0 || size_t(index) >= record->values.size())
        return QVariant();
    if (size_t(index) < record->lazy.size() && record->lazy[size_t(index)]) {
        record->values[size_t(index)] = DoLoadLazy(*record, index);
        record->lazy[size_t(index)] = 0;
    }
    return record->values[size_t(index)];
}

void DataSet::SetFieldValue(int index, const QVariant& value)
{
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        ThrowWrongState(QString());
    Field* f = fields_.at(size_t(index)).get();
    if (f->ReadOnly())
        throw DbError(ErrorKind::WrongState, QString("Feld '%1' kann nicht verändert werden").arg(f->FieldName()));
    QVariant v = ToFieldValue(f->DataType(), value, f->FieldName());
    if (IsTextType(f->DataType()) && f->Size() > 0 && v.toString().size() > f->Size())
        v = v.toString().left(f->Size());
    buf_.values[size_t(index)] = v;
    if (size_t(index) < buf_.lazy.size())
        buf_.lazy[size_t(index)] = 0;
    changed_[size_t(index)] = true;
    modified_ = true;
    NotifyRecordChanged(f);
}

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
        if (int(out.size()) == count) break;
        r = DoNext();
    }
    DoGoto(here);
    return out;
}

} // namespace db
