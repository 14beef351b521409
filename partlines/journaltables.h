// Base of the movement journals: a main table and its twin linked as master and detail.
#pragma once
#include <QObject>
#include <QString>
#include <memory>

namespace db {
class DataSource;
class DbConnection;
class MasterDetailLink;
class SqlTable;
struct TableDef;
}

// Which rows DeleteByKey removes: 0 the current row, 1 ADRESSIDF, 2 ADRESSIDC,
// 3 ID_ORDER, 4 ID_ORG_ORDER (each = value), 5 every open row (CLOSED = 0).
struct TDeleteKey {
    int kind = 0;
    QString value;
};

db::TableDef JournalMainTableDef(const QString& name);
db::TableDef JournalTwinTableDef(const QString& name);   // "S_" + name

// Base of the movement journals: a main table of incoming movements and its "S_" twin
// of outgoing ones, linked as master and detail. Descendants supply the table name
// through SetTableName; Start runs after construction, so their setters are reached.
class TRootClass : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRootClass(QObject* parent = nullptr);
    explicit TRootClass(db::DbConnection* connection);
    ~TRootClass() override;

    virtual void SetTableName(const QString& name) { tableName_ = name; }
    virtual void SetFlag(bool flag) { flag_ = flag; }
    virtual void SetText(const QString& text) { text_ = text; }
    QString TableName() const { return tableName_; }
    bool Flag() const { return flag_; }
    QString Text() const { return text_; }

    // Clears name, flag and text through the setters, then creates and opens the tables.
    void Start();
    // Deletes the rows of the key with their twin rows in one transaction; errors are shown.
    // Answers whether it ran through.
    virtual bool DeleteByKey(const TDeleteKey& key);
    // Makes the missing tables in the folder (both anew when the main table is missing).
    virtual bool CreateTable(const QString& folder, int serverTypes);

    db::SqlTable* MainTable() const { return main_.get(); }
    db::SqlTable* TwinTable() const { return twin_.get(); }
    db::SqlTable* SecondTwin() const { return twin2_.get(); }

private:
    void OpenTables();

    db::DbConnection* connection_ = nullptr;
    QString tableName_;
    bool flag_ = false;
    QString text_;
    std::unique_ptr<db::SqlTable> main_, twin_, twin2_;
    std::unique_ptr<db::DataSource> source_;
    std::unique_ptr<db::MasterDetailLink> link_;
};

// Registers TRootClass by name.
void RegisterJournalTables();
