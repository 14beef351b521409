// The part-list table "PARTLIST", the byte form of its texts and table access by name.
#pragma once
#include <QObject>
#include <QString>
#include <memory>

namespace db {
class DbConnection;
class SqlTable;
struct TableDef;
}

// The part-list table "PARTLIST": one record per article with a part list, the text in DATA.
inline const QString kPartListTable = QStringLiteral("PARTLIST");
inline const QString kPartListData = QStringLiteral("DATA");
db::TableDef PartListTableDef();
// DATA bytes of a text: Windows-1252, as the suite's other programs read it, when every
// character has a byte there; else a first line of only the UTF-8 byte order mark, then
// UTF-8. That line sits in the header, where other programs pass over a line that names
// no flag. Bytes without the mark are Windows-1252.
QByteArray PartListTextToBytes(const QString& text);
QString PartListTextFromBytes(const QByteArray& bytes);

// Access to one table of a data folder, known by name.
class TSimpleAdsTable : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TSimpleAdsTable() = default;
    // Makes the table in the folder; true when it exists afterwards. Errors pass to the caller.
    virtual bool CreateTable(const QString& folder, int serverTypes);
    virtual db::SqlTable* GetTable() { return nullptr; }
    virtual void Open(db::DbConnection* connection, bool createIfMissing);
};

// The part-list table of a connection.
class TLinkTableClass : public TSimpleAdsTable {
    Q_OBJECT
public:
    TLinkTableClass(db::DbConnection* connection, bool createIfMissing);
    ~TLinkTableClass() override;

    bool CreateTable(const QString& folder, int serverTypes) override;
    db::SqlTable* GetTable() override { return table_.get(); }
    // Opens on index "IDORGPART" when closed; creates the table when allowed. Errors are shown.
    void Open(db::DbConnection* connection, bool createIfMissing) override;
    bool Active() const;
    db::DbConnection* Connection() const;

    // The text of the list of article `id` (-1: the current record); empty when there is none.
    QString ReadPartListText(int id);
    // The stored record of the list of article `id`: its identity (-1 when there is none) and
    // DATA as stored. Errors pass to the caller.
    struct TStoredList {
        qint64 recordId = -1;
        QByteArray data;
    };
    TStoredList ReadStoredList(int id);
    // Stores the text for article `id` in one transaction (a record is inserted when there is
    // none). Empty on success, else the German message, which is also shown.
    QString WritePartListText(const QString& text, int id);
    // As WritePartListText, without a transaction of its own and without showing errors: throws.
    void StorePartListText(const QString& text, int id);

private:
    std::unique_ptr<db::SqlTable> table_;
};

// Registers TSimpleAdsTable by name.
void RegisterPartListTable();
