// The dataset contract: cursor, typed fields, seeks, ranges, filters, editing, data links.
#pragma once
#include "platform/db/dbtypes.h"
#include "platform/db/predicate.h"

#include <QIODevice>
#include <functional>
#include <memory>
#include <vector>

// The one dataset contract of the program: cursor and states, typed fields,
// Locate, index seeks, ranges, structured filters, bookmarks, editing, blob
// streams, and data links told of scrolls and changes. SQL tables, in-memory
// tables and the grids' virtual dataset implement it; views see only this.
namespace db {

class DataSet;
class DataSource;

// One record: its identity (row id of a table, record id of an in-memory table)
// and one value per field in field order. `lazy` marks values not fetched yet
// (large blobs of SQL tables, read when a field asks for them).
struct Record {
    qint64 id = -1;
    std::vector<QVariant> values;
    std::vector<uint8_t> lazy;
    std::vector<QVariant> key;    // sort key of SQL tables (order values, then the id)
    std::vector<QVariant> calc;   // values of the calculated fields, set by OnCalcFields
};
using RecordPtr = std::shared_ptr<Record>;

// Null, or an empty text or byte string (both read as null).
bool IsNullValue(const QVariant& value);

class Field {
public:
    Field(DataSet* owner, const FieldDef& def, int index, FieldKind kind = FieldKind::Data);

    DataSet* dataSet() const { return owner_; }
    const QString& FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    int Index() const { return index_; }
    const FieldDef& Def() const { return def_; }
    FieldKind Kind() const { return kind_; }
    bool IsBlob() const { return IsBlobType(def_.type) || IsMemoType(def_.type); }

    // Presentation properties (kept for views; the dataset does not use them).
    QString DisplayLabel() const { return label_.isEmpty() ? def_.name : label_; }
    void SetDisplayLabel(const QString& label) { label_ = label; }
    int DisplayWidth() const;
    void SetDisplayWidth(int chars) { displayWidth_ = chars; }
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment a) { alignment_ = a; hasAlignment_ = true; }
    bool ReadOnly() const { return readOnly_ || def_.type == FieldType::AutoInc || kind_ == FieldKind::Lookup; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool Visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }
    bool Calculated() const { return kind_ != FieldKind::Data; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& f) { displayFormat_ = f; }

    // Values of the current record (or of the record being edited). Text that is
    // empty reads as null, like the suite's tables.
    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const;
    void Clear();

    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    double AsFloat() const;
    void SetAsFloat(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    double AsDateTime() const;                 // TDateTime
    void SetAsDateTime(double value);
    QByteArray AsBytes() const;                // blob and memo content; text as UTF-8
    void SetAsBytes(const QByteArray& bytes);

    // Text for showing ("Wahr"/"Falsch", decimal comma, "dd.mm.yyyy") and for editing.
    QString DisplayText() const;
    QString Text() const { return DisplayText(); }
    void SetText(const QString& text) { SetAsString(text); }

    // Runs before every write of a data field, with the new value readable; throw to refuse.
    std::function<void(Field&)> OnValidate;

    // Lookup fields: the key fields of this dataset, the dataset looked in, its key
    // fields and the field whose value is shown ("A;B" for several keys).
    QString KeyFields() const { return keyFields_; }
    DataSet* LookupDataSet() const { return lookupDataSet_; }
    QString LookupKeyFields() const { return lookupKeyFields_; }
    QString LookupResultField() const { return lookupResultField_; }

private:
    DataSet* owner_;
    FieldDef def_;
    int index_;
    QString label_;
    int displayWidth_ = -1;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool hasAlignment_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    FieldKind kind_;
    int tag_ = 0;
    QString displayFormat_;
    QString keyFields_, lookupKeyFields_, lookupResultField_;
    DataSet* lookupDataSet_ = nullptr;
    friend class DataSet;
};

// A view's link to a dataset through a data source. Subclasses answer the notices.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void SetDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    DataSet* dataSet() const;
    bool Active() const;

    // Notices (the dataset calls them; nothing between DisableControls and
    // EnableControls, then one DataSetChanged).
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}                // refresh everything
    virtual void DataSetScrolled(int distance) { (void)distance; }
    virtual void RecordChanged(Field* field) { (void)field; }   // nullptr: the whole record
    virtual void EditingChanged() {}                // state browse/edit/insert changed
    virtual void LayoutChanged() {}                 // fields changed
    virtual void UpdateData() {}                    // before a post: write pending edits

    // The link's window of records: BufferCount rows (at least 1), of which
    // RecordCount are filled; ActiveRecord is the row of the current record.
    // During an insert the new record has a row of its own (RowRecord gives an
    // empty record there; ActiveRecordScope reads the edit buffer).
    void SetBufferCount(int count);
    int BufferCount() const { return bufferCount_; }
    int RecordCount() const { return int(rows_.size()); }
    int ActiveRecord() const { return active_; }
    RecordPtr RowRecord(int row) const;

private:
    friend class DataSource;
    friend class DataSet;
    friend class ActiveRecordScope;
    DataSource* source_ = nullptr;
    int bufferCount_ = 1;
    std::vector<RecordPtr> rows_;
    int active_ = 0;
    int activeBeforeInsert_ = 0;
};

// While it lives, every field read of the link's dataset refers to the given row
// of the link's window (the edit buffer for the current row in edit or insert state).
class ActiveRecordScope {
public:
    ActiveRecordScope(DataLink* link, int row);
    ~ActiveRecordScope();
    ActiveRecordScope(const ActiveRecordScope&) = delete;
    ActiveRecordScope& operator=(const ActiveRecordScope&) = delete;
private:
    DataSet* dataSet_ = nullptr;
    Record* previous_ = nullptr;
    RecordPtr keep_;
};

class DataSource {
public:
    DataSource() = default;
    explicit DataSource(DataSet* dataSet) { SetDataSet(dataSet); }
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    void SetDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return dataSet_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    const std::vector<DataLink*>& links() const { return links_; }

    std::function<void(Field*)> OnDataChange;     // scroll, refresh or record change
    std::function<void()> OnStateChange;

private:
    friend class DataLink;
    friend class DataSet;
    void notify(const std::function<void(DataLink*)>& f);
    DataSet* dataSet_ = nullptr;
    std::vector<DataLink*> links_;
    bool enabled_ = true;
};

// Keeps a detail dataset ranged to the current record of a master dataset (the
// master/detail link of journal tables): the detail's current index must begin with
// the fields that match the master fields. An empty master leaves the detail empty.
class MasterDetailLink : public DataLink {
public:
    MasterDetailLink(DataSet* detail, const QStringList& masterFields);
    ~MasterDetailLink() override;
    void Update();
    void ActiveChanged() override { Update(); }
    void DataSetChanged() override { Update(); }
    void DataSetScrolled(int) override { Update(); }
    void RecordChanged(Field*) override {}
private:
    DataSet* detail_;
    QStringList masterFields_;
    QVariantList last_;
    bool applied_ = false;
};

class DataSet {
public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // --- opening
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    DataSetState State() const { return state_; }

    // --- fields
    // Calculated and lookup fields are added while closed; they follow the data fields.
    void AddCalculatedField(const FieldDef& def);
    void AddLookupField(const FieldDef& def, const QString& keyFields, DataSet* lookupDataSet,
                          const QString& lookupKeyFields, const QString& lookupResultField);
    int FieldCount() const { return int(fields_.size()); }
    Field* Fields(int index) const { return fields_.at(size_t(index)).get(); }
    Field* FindField(const QString& name) const;     // case-insensitive; nullptr when missing
    Field* FieldByName(const QString& name) const;   // throws NoSuchField
    int FieldIndex(const QString& name) const;       // -1 when missing
    QList<FieldDef> FieldDefs() const;               // the data fields
    int DataFieldCount() const { return dataFieldCount_; }

    // --- cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);                        // answers the distance moved
    // To a record a link shows `distance` rows from the current one (a click on its row): that
    // record, also where other connections' changes have moved the set under the rows shown. A
    // record gone since it was read is current as read, its neighbours as the set holds them now.
    void MoveToShown(const RecordPtr& shown, int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return !cur_; }
    int RecordCount();                               // records of the filtered, ranged set
    int RecNo();                                     // 1-based; -1 when empty or unknown
    virtual bool IsSequenced() const { return true; } // record numbers are available
    void SetRecNo(int recNo);
    // First record (in the current order) whose fields match the values; several
    // fields are separated by ";", "*" hands every field to the implementation
    // (only the virtual dataset searches that way). On no match the cursor stays.
    bool Locate(const QString& keyFields, const QVariantList& values, int options = 0);
    bool Locate(const QString& keyField, const QVariant& value, int options = 0)
    { return Locate(keyField, QVariantList{value}, options); }
    // The result field(s) of the first record whose key fields equal the values
    // (null when none), without moving the cursor, firing events or telling links.
    // Several result fields ("A;B") give a QVariantList.
    QVariant Lookup(const QString& keyFields, const QVariantList& values, const QString& resultFields);

    // --- indexes, seeks and ranges
    virtual QList<IndexDef> IndexDefs() const { return {}; }
    QString IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);          // "" for the natural order; throws NoSuchIndex
    QStringList IndexFieldNames() const;             // fields of the current index
    // Seek on the current index (values for its first fields): exact answers whether
    // found (the cursor stays when not); nearest goes to the first key at or after
    // the values, or to the last record.
    bool FindKey(const QVariantList& values);
    bool FindNearest(const QVariantList& values);
    // Scope on the current index: records whose first index fields lie between lo and hi.
    void SetRange(const QVariantList& lo, const QVariantList& hi);
    void CancelRange();
    bool Ranged() const { return ranged_; }

    // --- filters
    void SetFilter(const Predicate& filter);         // applied when Filtered
    void SetFilterText(const QString& text) { SetFilter(ParseFilterText(text)); }
    const Predicate& Filter() const { return filter_; }
    void SetFiltered(bool on);                       // throws (unchanged state) when the filter cannot apply
    bool Filtered() const { return filtered_; }

    // --- bookmarks
    Bookmark GetBookmark() const;
    bool GotoBookmark(const Bookmark& bookmark);     // false (cursor stays) when the record is gone or outside the set
    bool BookmarkValid(const Bookmark& bookmark);
    // Whether the record is in the set as its source holds it now (an SQL table asks the server;
    // a record read before another connection deleted it is not). The cursor stays.
    virtual bool InSetNow(const Bookmark& bookmark) { return BookmarkValid(bookmark); }
    // <0, 0, >0 by the order of the records; two empty bookmarks are equal, a present
    // one is greater than an empty one.
    int CompareBookmarks(const Bookmark& a, const Bookmark& b);

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return modified_; }
    void CheckBrowseMode();                          // posts a changed record, cancels an unchanged one
    virtual void Refresh();                          // re-reads the records, keeps the current one
    // Leaves edit or insert state (posting a changed record) and removes every
    // record of the current (filtered, ranged) set.
    void EmptyDataSet();

    // OnCalcFields runs in CalcFields state when a record becomes current or enters
    // a window, and with AutoCalcFields after each field change while editing.
    std::function<void(DataSet&)> OnCalcFields;
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

    // Error events of Edit, Post and Delete; the action starts as Fail.
    using ErrorEvent = std::function<void(DataSet&, const DbError&, DataAction&)>;
    ErrorEvent OnEditError, OnPostError, OnDeleteError;

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Records next to the current one without moving (offset 0 is the current one,
    // negative offsets lie before it); stops at the set's ends. For views.
    virtual std::vector<RecordPtr> PeekRecords(int offset, int count);
    // The field's values of the view's first maxCount records; the cursor stays.
    // Here a walk (links see a change afterwards); SQL tables read them in one statement.
    virtual QVariantList ReadFieldValues(const QString& fieldName, int maxCount);
    // A value of a record handed out by PeekRecords (or the current one).
    QVariant RecordValue(const RecordPtr& record, int fieldIndex);

    // A stream over a blob or memo field of the current record. Opening for writing
    // needs edit or insert state; it empties the field unless opened with Append or
    // ReadWrite; the written bytes reach the field when the stream closes.
    std::unique_ptr<QIODevice> CreateBlobStream(Field* field, QIODevice::OpenMode mode);

    // --- events (called whether or not controls are disabled)
    std::function<void(DataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeScroll, AfterScroll,
        BeforeEdit, AfterEdit, BeforeInsert, AfterInsert, OnNewRecord, BeforePost, AfterPost,
        BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;

    // Internal: used by Field.
    QVariant FieldValue(int index);
    void SetFieldValue(int index, const QVariant& value);

protected:
    // The implementation's part. Movement primitives answer the new current record
    // (nullptr: none; for Next/Prior the implementation stays where it was).
    virtual void DoOpen() = 0;                       // calls SetFieldDefs
    virtual void DoClose() = 0;
    virtual RecordPtr DoFirst() = 0;
    virtual RecordPtr DoLast() = 0;
    virtual RecordPtr DoNext() = 0;
    virtual RecordPtr DoPrior() = 0;
    virtual RecordPtr DoGoto(const Bookmark& bookmark) = 0;
    // The record as read: found again by its bookmark, or (where the set reads on from a record's
    // own values) the record itself when it is gone.
    virtual RecordPtr DoGotoRecord(const RecordPtr& record) { return DoGoto(Bookmark{record->id}); }
    virtual RecordPtr DoSeek(const QVariantList& values, bool nearest) = 0;
    // With loAnyField in options the fields are all fields and any may match.
    virtual RecordPtr DoLocate(const std::vector<int>& fields, const QVariantList& values, int options);
    static constexpr int loAnyField = 0x100;
    virtual int DoRecordCount() = 0;
    virtual int DoRecNo() { return -1; }             // -1: the base counts
    virtual RecordPtr DoSetRecNo(int recNo);
    // The order, filter and range changed: validate (throw to refuse, nothing changed),
    // then take them. `current` is the record to stay on when it is still in the set.
    virtual RecordPtr DoApplyView(const QString& indexName, const Predicate* filter,
                                  bool ranged, const QVariantList& lo, const QVariantList& hi,
                                  const RecordPtr& current) = 0;
    virtual RecordPtr DoBeginEdit(const RecordPtr& current) { return current; }  // lock, fresh values
    virtual RecordPtr DoPost(Record& buffer, const std::vector<bool>& changed, bool inserting) = 0;
    virtual void DoCancelEdit(const RecordPtr& current) { (void)current; }
    virtual RecordPtr DoDelete(const RecordPtr& current) = 0;  // answers the new current record
    virtual QVariant DoLoadLazy(Record& record, int field) { (void)record; (void)field; return {}; }
    virtual RecordPtr DoRefresh(const RecordPtr& current) = 0;
    virtual int DoInsertPosition() { return 0; }     // hook for in-memory tables
    virtual void DoBeforeInsert(bool append) { (void)append; }
    // Removes every record of the current set; answers the new current record.
    virtual RecordPtr DoEmpty() = 0;
    // Order of two records by their identity (both valid); the base compares identities.
    virtual int DoCompareBookmarks(const Bookmark& a, const Bookmark& b);

    // Lets the implementation's own copy and load code write read-only fields.
    void SetWriteInternally(bool on) { writeInternally_ = on; }
    bool WriteInternally() const { return writeInternally_; }
    // Locate fires AfterScroll once more before moving to a match.
    bool locateScrollsTwice_ = false;

    void SetFieldDefs(const QList<FieldDef>& defs);
    const RecordPtr& CurrentRecord() const { return cur_; }
    void CheckActive() const;
    void NotifyScrolled(int distance);
    void NotifyRecordChanged(Field* field);
    void NotifyEditingChanged();
    void NotifyLayoutChanged();
    void NotifyActiveChanged();
    [[noreturn]] void ThrowWrongState(const QString& what) const;
    QString name_;                                   // for messages

private:
    friend class DataSource;
    friend class DataLink;
    void setCurrent(const RecordPtr& r, bool bof, bool eof);
    void moveTo(const RecordPtr& r);                 // a jump: DataSetChanged + AfterScroll
    void applyView(const QString& indexName, bool filtered, const Predicate& filter,
                   bool ranged, const QVariantList& lo, const QVariantList& hi);
    void fire(const std::function<void(DataSet&)>& handler) { if (handler) handler(*this); }
    void startEdit(DataSetState state);
    void beginInsert(bool append);
    void forLinks(const std::function<void(DataLink*)>& f);
    enum class Move { Scroll, First, Last, Jump, Keep, Insert, Append, CancelInsert, Reset };
    // Brings every link's window to the current record and tells it.
    void moveWindows(Move move, int distance = 0);
    void fillWindow(DataLink* link, int activeRow);
    void notifySourcesChanged();
    void calcRecord(Record& record);
    void calcCurrent();
    Record* readRecord();
    QVariant FieldValueOf(Record& record, int index);
    bool runWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& step);
    friend class ActiveRecordScope;

    std::vector<std::unique_ptr<Field>> fields_;
    struct ExtraField { FieldDef def; FieldKind kind; QString keyFields, lookupKeyFields, lookupResultField;
                        DataSet* lookupDataSet = nullptr; };
    std::vector<ExtraField> extraFields_;
    int dataFieldCount_ = 0;
    bool autoCalcFields_ = true;
    bool writeInternally_ = false;
    Record* scopeRecord_ = nullptr;                  // ActiveRecordScope, CalcFields state
    RecordPtr insertRow_;                            // the empty row shown during an insert
    std::vector<DataSource*> sources_;
    DataSetState state_ = DataSetState::Inactive;
    RecordPtr cur_;
    bool bof_ = true;
    bool eof_ = true;
    Record buf_;
    std::vector<bool> changed_;
    bool modified_ = false;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    QString indexName_;
    Predicate filter_;
    bool filtered_ = false;
    bool ranged_ = false;
    QVariantList rangeLo_, rangeHi_;
    int recNoHint_ = -1;                             // known record number of cur_, -1 unknown
};

} // namespace db
