// Dataset over one SQLite or PostgreSQL table: cursor, ranges, filters, locks.
#pragma once
#include "platform/db/dataset.h"

namespace db {

class DbConnection;
class Statement;
struct FullTextNode;

// A table of a connection opened by name (and optionally an index). Records are
// fetched in windows along the current order (keyset paging), so a table of any
// size opens and moves without loading all rows; large blobs are read when a field
// asks for them. Editing a record takes a record lock that other connections meet
// as a RecordLocked error; every post is one transaction.
class SqlTable : public DataSet {
public:
    SqlTable();
    // With an index name the table must exist (NoSuchIndex otherwise); the table stays closed.
    SqlTable(DbConnection* connection, const QString& tableName, const QString& indexName = QString());
    ~SqlTable() override;

    void SetConnection(DbConnection* connection);
    DbConnection* Connection() const { return conn_; }
    void SetTableName(const QString& name);           // "NAME.ADT" or "NAME"; the table must be closed
    QString TableName() const { return tableName_; }
    // The table's definition as read at opening, which the table's own statements are made of.
    const TableDef& Schema() const { return schema_; }

    QList<IndexDef> IndexDefs() const override;
    bool HasFullTextIndex() const;
    // True when another connection holds the lock of the current record.
    bool IsRecordLockedByOther();

    // Fields read with every row from now on (a shown column), instead of one statement per
    // row the first time each is asked for; unknown names and blobs are passed over.
    void WantFields(const QStringList& names);

    std::vector<RecordPtr> PeekRecords(int offset, int count) override;
    bool InSetNow(const Bookmark& bookmark) override;
    QVariantList ReadFieldValues(const QString& fieldName, int maxCount) override;

protected:
    void DoOpen() override;
    void DoClose() override;
    RecordPtr DoFirst() override;
    RecordPtr DoLast() override;
    RecordPtr DoNext() override;
    RecordPtr DoPrior() override;
    RecordPtr DoGoto(const Bookmark& bookmark) override;
    RecordPtr DoGotoRecord(const RecordPtr& record) override;
    RecordPtr DoSeek(const QVariantList& values, bool nearest) override;
    RecordPtr DoLocate(const std::vector<int>& fields, const QVariantList& values, int options) override;
    int DoRecordCount() override;
    int DoRecNo() override;
    RecordPtr DoSetRecNo(int recNo) override;
    RecordPtr DoApplyView(const QString& indexName, const Predicate* filter, bool ranged,
                          const QVariantList& lo, const QVariantList& hi, const RecordPtr& current) override;
    RecordPtr DoBeginEdit(const RecordPtr& current) override;
    RecordPtr DoPost(Record& buffer, const std::vector<bool>& changed, bool inserting) override;
    void DoCancelEdit(const RecordPtr& current) override;
    RecordPtr DoDelete(const RecordPtr& current) override;
    QVariant DoLoadLazy(Record& record, int field) override;
    RecordPtr DoRefresh(const RecordPtr& current) override;
    RecordPtr DoEmpty() override;

private:
    struct OrderCol {
        QString expr;        // SQL of the key value
        QString cmp;         // SQL used in comparisons (with collation)
        QString arg = "?";   // SQL of a bound value compared with cmp
        bool desc = false;
        int field = -1;      // the field it sorts by, -1 for an expression
    };
    struct View {
        std::vector<OrderCol> order;   // last entry: the record identity
        QString where;                 // "" or a condition
        QVariantList params;
        // Where a full-text index drives the view: the rows' source (it holds the whole
        // filter) and its values; `where` stays for statements on the table alone.
        QString source;                // the hits joined to the table
        QString hits;                  // the hits alone
        QVariantList sourceParams;
        bool fullText = false;         // the filter holds CONTAINS terms
        // A driven view makes `where` from its terms only when a statement on the table
        // alone needs it (settleWhere).
        std::shared_ptr<const FullTextNode> whereTerms;
        QStringList whereFields;
    };
    struct Fetch {
        const Record* from = nullptr;  // key to continue from
        bool forward = true;
        bool inclusive = false;
        int limit = 32;
        int offset = 0;
        bool full = false;             // every column (else those read so far)
        bool plain = false;            // the table alone, unfiltered and unordered
        QString extra;                 // extra condition
        QVariantList extraParams;
        quint64* stamp = nullptr;      // the change stamp, read just before the fetch
    };

    View buildView(const QString& indexName, const Predicate* filter, bool ranged,
                   const QVariantList& lo, const QVariantList& hi) const;
    QString predicateSql(const Predicate& p, QVariantList& params) const;
    const IndexDef* fullTextIndex(const QStringList& fields) const;   // throws NoFullTextIndex
    QStringList fullTextColumns(const IndexDef& fts, const QStringList& fields) const;
    QString fullTextSql(const QStringList& fields, const FullTextNode* tree, QVariantList& params) const;
    void settleWhere();
    std::vector<RecordPtr> fetch(const Fetch& f);
    RecordPtr hitRecord(qint64 id) const;   // a record of one hit: only its id is read
    bool holdsIdOnly(const Record& r) const;  // every field unread but the id
    RecordPtr readRow(Statement& st, bool full, bool hitsOnly) const;
    RecordPtr newRecord() const;
    void rebuildSelect();
    RecordPtr rowById(qint64 id, bool inView);
    // A window from the record when it is in the view; nullptr (window unchanged) when not.
    RecordPtr windowFrom(qint64 id);
    const IndexDef* findIndex(const QString& name) const;
    int fieldIndexOf(const QString& name) const;       // throws NoSuchField
    QVariant storageValue(int field, const QVariant& v) const;
    void checkStamp();
    void resetWindow(std::vector<RecordPtr> rows, int pos, bool atStart, bool atEnd);
    // Locate of an ASCII prefix, case-insensitive, on the first field of an ascending
    // case-insensitive index: a seek in the index instead of a scan.
    bool SeekablePrefix(const std::vector<int>& fields, const QVariantList& values, int options) const;
    RecordPtr seekPrefix(const QString& key);

    DbConnection* conn_ = nullptr;
    QString tableName_;
    TableDef schema_;
    QString rid_;                     // SQL of the record identity
    QString ridSelect_;               // the same, qualified by the table
    // Windows fetch the sort keys and the columns read so far ("wanted"); a column
    // read for the first time is fetched for its record alone and joins the next window.
    QString selectList_;              // "rowid, <keys>, <wanted columns>"
    QString selectFull_;              // "rowid, <keys>, <all columns but blobs>"
    bool hitsOnly_ = false;           // a full-text view that reads no column yet: the hits alone
    std::vector<int> selectedFields_; // field index per selected column (after the keys)
    std::vector<int> selectedFull_;
    std::vector<int> blobNullFields_; // blob fields whose null flag follows the selected columns
    std::vector<uint8_t> wanted_;
    std::vector<QString> lazySql_;    // the query of a field read alone, made on first use
    bool selectDirty_ = false;
    QStringList selectKeys_;          // the keys and columns the select lists were built for
    std::vector<uint8_t> selectWanted_;
    mutable const IndexDef* ftsColumnsOf_ = nullptr;   // the index whose columns ftsColumns_ holds
    mutable QStringList ftsColumns_;
    int autoIncField_ = -1;
    View view_;
    std::vector<RecordPtr> win_;
    mutable std::vector<RecordPtr> spare_;   // records of earlier windows nobody else holds
    mutable std::vector<uint8_t> idOnly_;    // the unread flags of a record holding only its id
    int pos_ = -1;
    bool atStart_ = false;
    bool atEnd_ = false;
    int nextLimit_ = 32;
    int count_ = -1;
    quint64 stamp_ = 0;
    quint64 firstStamp_ = 0;          // the change stamp when the first window was read
    qint64 editingId_ = -1;
    quint64 editSession_ = 0;         // the connection's session when the record's lock was taken
};

} // namespace db
