// In-memory table with the dataset contract, for tables that live only while the program runs.
#pragma once
#include "platform/db/dataset.h"

class QIODevice;

namespace db {

// An in-memory table with the dataset contract: records kept in insertion order,
// optional indexes (sorted views), ranges, structured filters (CONTAINS matches
// words of the text fields), bookmarks by record identity. For calculation and
// print tables and every other table that lives only while the program runs.
class MemTable : public DataSet {
public:
    MemTable();
    explicit MemTable(const QList<FieldDef>& fields, const QString& name = QString());
    ~MemTable() override;

    // The structure; the table must be closed.
    void SetFields(const QList<FieldDef>& fields);
    void AddIndex(const IndexDef& index);
    QList<IndexDef> IndexDefs() const override { return indexes_; }
    void SetTableName(const QString& name) { name_ = name; }

    std::vector<RecordPtr> PeekRecords(int offset, int count) override;

    // How the table saves itself to and loads itself from a stream by default.
    struct StreamFormat {
        void (*save)(DataSet& table, QIODevice& out) = nullptr;
        void (*load)(DataSet& table, QIODevice& in) = nullptr;
    };
    void SetDefaultFormat(const StreamFormat& format) { defaultFormat_ = format; }
    const StreamFormat& DefaultFormat() const { return defaultFormat_; }
    // Through the default format; DbError when none is set.
    void SaveToStream(QIODevice& out);
    void LoadFromStream(QIODevice& in);

protected:
    void DoOpen() override;
    void DoClose() override;
    RecordPtr DoFirst() override;
    RecordPtr DoLast() override;
    RecordPtr DoNext() override;
    RecordPtr DoPrior() override;
    RecordPtr DoGoto(const Bookmark& bookmark) override;
    RecordPtr DoSeek(const QVariantList& values, bool nearest) override;
    int DoRecordCount() override { return int(view_.size()) - (phantom_ ? 1 : 0); }
    int DoRecNo() override;
    RecordPtr DoSetRecNo(int recNo) override;
    RecordPtr DoApplyView(const QString& indexName, const Predicate* filter, bool ranged,
                          const QVariantList& lo, const QVariantList& hi, const RecordPtr& current) override;
    RecordPtr DoPost(Record& buffer, const std::vector<bool>& changed, bool inserting) override;
    RecordPtr DoDelete(const RecordPtr& current) override;
    RecordPtr DoRefresh(const RecordPtr& current) override;
    void DoBeforeInsert(bool append) override;
    RecordPtr DoEmpty() override;

private:
    void rebuild();
    bool passes(const Record& r) const;
    bool evaluate(const Predicate& p, const Record& r) const;
    void validate(const Predicate& p) const;
    int compareIndex(const Record& a, const Record& b) const;
    RecordPtr at(int pos);
    // The next position from `from` in direction `dir`, passing over the phantom.
    int step(int from, int dir) const;

    StreamFormat defaultFormat_;
    QList<FieldDef> defs_;
    QList<IndexDef> indexes_;
    std::vector<RecordPtr> all_;
    std::vector<RecordPtr> view_;
    // A posted record that left the view: it stays current (and reachable by its
    // bookmark) until the view is rebuilt, but is neither counted nor walked over.
    RecordPtr phantom_;
    int pos_ = -1;
    qint64 nextId_ = 1;
    bool appendNext_ = true;
    qint64 insertBefore_ = -1;
    // current view
    const IndexDef* index_ = nullptr;
    Predicate filter_;
    bool hasFilter_ = false;
    bool ranged_ = false;
    QVariantList lo_, hi_;
};

// Compares two field values of one type: <0, 0, >0; null sorts first.
int CompareFieldValues(FieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive);

} // namespace db
