// The virtual dataset: an in-memory dataset with caller fields and its record store.
#pragma once
#include "platform/db/dataset.h"

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class CustomStreamFormat;
class VirtualDataSet;

// A new record identity: the ELF hash of the 36 characters of a new GUID's text.
// Identities may repeat; they are not bookmarks.
quint32 RecordIdentity();
// The ELF hash (System V object format) of the bytes.
quint32 ElfHash(const QByteArray& bytes);

// Supported by the virtual dataset: codes 1 to 21 and 23 to 26.
bool IsVirtualFieldType(db::FieldType type);
// Bytes of one field in the record image (without its presence byte).
int RecordImageWidth(const db::FieldDef& def);

// One stored record: its values (blob and memo content included), the record
// identity, the state of its last post (0 new, 1 edited, 2 inserted) and a spare
// byte set at creation (1 appended, 2 inserted). `id` is the bookmark serial.
struct RecordData : db::Record {
    VirtualDataSet* owner = nullptr;
    quint32 identity = 0;
    int state = 0;
    quint8 spare = 0;
};
using RecordDataPtr = std::shared_ptr<RecordData>;

// A growable list of records with the store's growth and limits.
class FastList {
public:
    static constexpr int MaxListSize = 134217727;
    int Count() const { return int(items_.size()); }
    int Capacity() const { return capacity_; }
    void SetCapacity(int capacity);
    void SetCount(int count);
    const RecordDataPtr& Get(int index) const;
    void Add(RecordDataPtr item);
    void Insert(int index, RecordDataPtr item);
    void Delete(int index);
    void Clear();
    int IndexOf(const db::Record* item, int hint = -1) const;
private:
    void grow();
    std::vector<RecordDataPtr> items_;
    int capacity_ = 0;
};

// The record store of a virtual dataset: a list of records and a position
// (-1 before the first record, Count after the last).
class CustomDataProvider {
public:
    enum class FetchMode { Current, Next, Prior };
    explicit CustomDataProvider(VirtualDataSet* owner) : owner_(owner) {}
    virtual ~CustomDataProvider();
    CustomDataProvider(const CustomDataProvider&) = delete;
    CustomDataProvider& operator=(const CustomDataProvider&) = delete;

    virtual void Clear();
    virtual bool AtOrBeforeFirst() const { return position_ < 1; }
    virtual bool AtOrAfterLast() const { return position_ >= list_.Count() - 1; }
    virtual int Position() const { return position_; }
    virtual void SetPosition(int position) { position_ = position; }
    virtual int RecordCount() const { return list_.Count(); }
    virtual void SetRecordCount(int count);                 // raises
    virtual int RecNo() const;
    virtual void SetRecNo(int recNo);
    // Moves to the record of the bookmark; raises "Bookmark out of List" when it is not stored.
    virtual void GotoBookmarkChecked(const db::Bookmark& bookmark);
    virtual RecordDataPtr NewRecord();
    virtual bool LoadsThroughCopy() const { return false; }
    virtual void First() { position_ = -1; }
    virtual void Last() { position_ = list_.Count(); }
    // Appends, or inserts at the position (-1 counting as 0) when it lies in the list.
    virtual void AddRecord(RecordDataPtr record, bool append);
    virtual void TakeLoadedData(VirtualDataSet* loaded) { (void)loaded; }
    virtual bool CheckPosition(int position) { (void)position; return true; }
    // The record at the position after the move, or nullptr (Next and Prior stay at the ends).
    virtual RecordDataPtr Fetch(FetchMode mode);

    VirtualDataSet* Owner() const { return owner_; }
    FastList& List() { return list_; }
    const FastList& List() const { return list_; }
    bool exactResync = false;
    // The index of a stored record by its bookmark serial, -1 when gone.
    int IndexOfBookmark(qint64 id) const;

private:
    VirtualDataSet* owner_;
    int position_ = -1;
    FastList list_;
};

class DataProvider : public CustomDataProvider {
public:
    using CustomDataProvider::CustomDataProvider;
};

// An in-memory dataset whose fields come from the caller; carries table rows
// between windows (saved and loaded through a stream format).
class VirtualDataSet : public db::DataSet {
public:
    VirtualDataSet();
    explicit VirtualDataSet(const QList<db::FieldDef>& fields);
    ~VirtualDataSet() override;

    // The field definitions; the dataset must be closed.
    void SetFields(const QList<db::FieldDef>& fields);
    void SetRecordCount(int count);                 // raises
    // The record store, made by CreateProvider on first use.
    CustomDataProvider& Provider();

    // Replaces the definitions by the source's data fields (name, type, size, not
    // required; unsupported types dropped); the dataset must be closed.
    void CopyStructure(db::DataSet* source);
    // Empties, takes the source's structure, opens and holds a copy of its current record.
    void CopyCurrentRecord(db::DataSet* source);
    void Empty() { EmptyDataSet(); }

    // Record stream: the dataset must be open; the device's old content is replaced.
    void SaveToStream(QIODevice* device, CustomStreamFormat& format);
    // Appends the records of the stream; answers their number. The device is rewound first.
    int LoadFromStream(QIODevice* device, CustomStreamFormat& format);
    // One line "Name","type code","size" per field definition, then the device is rewound.
    void SaveStructureToStream(QIODevice* device);
    // Bytes of one record's data area (presence byte and width per field).
    int DataAreaSize() const;

    // Turns Locate's key texts (and the field texts of partial searches) before comparing.
    std::function<QString(const QString& text, int context)> OnKeyConversion;

    // For stream formats: stores a record read from a stream, as appended and posted.
    void AppendLoaded(RecordDataPtr record);
    RecordDataPtr NewRecord() { return Provider().NewRecord(); }

protected:
    virtual std::unique_ptr<CustomDataProvider> CreateProvider();
    void DoOpen() override;
    void DoClose() override;
    db::RecordPtr DoFirst() override;
    db::RecordPtr DoLast() override;
    db::RecordPtr DoNext() override;
    db::RecordPtr DoPrior() override;
    db::RecordPtr DoGoto(const db::Bookmark& bookmark) override;
    db::RecordPtr DoSeek(const QVariantList& values, bool nearest) override;
    db::RecordPtr DoLocate(const std::vector<int>& fields, const QVariantList& values, int options) override;
    int DoRecordCount() override { return Provider().RecordCount(); }
    int DoRecNo() override { return Provider().RecNo(); }
    db::RecordPtr DoSetRecNo(int recNo) override;
    db::RecordPtr DoApplyView(const QString& indexName, const db::Predicate* filter, bool ranged,
                              const QVariantList& lo, const QVariantList& hi, const db::RecordPtr& current) override;
    db::RecordPtr DoPost(db::Record& buffer, const std::vector<bool>& changed, bool inserting) override;
    db::RecordPtr DoDelete(const db::RecordPtr& current) override;
    db::RecordPtr DoRefresh(const db::RecordPtr& current) override;
    void DoBeforeInsert(bool append) override;
    db::RecordPtr DoEmpty() override;
    int DoCompareBookmarks(const db::Bookmark& a, const db::Bookmark& b) override;

public:
    std::vector<db::RecordPtr> PeekRecords(int offset, int count) override;

private:
    friend class CustomDataProvider;
    db::RecordPtr at(int index);
    void sync();                      // the store's position to the current record
    struct SearchKey;
    bool matches(const db::Field* field, const QVariant& stored, const SearchKey& key, int options) const;

    std::unique_ptr<CustomDataProvider> provider_;
    QList<db::FieldDef> defs_;
    bool appendNext_ = true;
    qint64 nextId_ = 1;
};
