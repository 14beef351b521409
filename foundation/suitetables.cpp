// Definitions of the suite's tables, and creating the missing ones.
#include "foundation/suitetables.h"

#include "platform/db/dbconnection.h"

namespace suitetables {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

FieldDef F(const QString& name, FieldType type, int size = 0) { return FieldDef{name, type, size, false}; }
IndexDef I(const QString& name, const QStringList& fields, int options = 0) { return IndexDef{name, fields, options}; }

} // namespace

db::TableDef ArtikelMainDef()
{
    db::TableDef t;
    t.name = kArticleTable;
    t.fields = {
        F("ID", FieldType::AutoInc),
        F("ARTN", FieldType::String, 50),        // article number
        F("BSTN", FieldType::String, 50),        // order number
        F("EAN", FieldType::String, 50),
        F("MATCH0", FieldType::String, 100),     // search term
        F("MATCH2", FieldType::String, 50),      // profit column of the article grids
        F("BZK", FieldType::String, 100),        // name, first description line
        F("BZL", FieldType::String, 100),        // second description line
        F("EINH", FieldType::String, 20),        // unit
        F("GR", FieldType::String, 50),          // availability text
        F("GRUP", FieldType::Integer),           // price group id
        F("CFAC", FieldType::Float),             // calculation factor code
        F("EKEU", FieldType::Float),             // purchase price, net
        F("MiddEK", FieldType::Float),           // list (average) purchase price
        F("VKEU", FieldType::Float),             // sales price, net
        F("MWST", FieldType::Float),             // tax rate in percent
        F("LAART", FieldType::Boolean),          // stock-kept
        F("BST", FieldType::Float),              // stock
        F("FLAGA", FieldType::Integer),          // flag word A, minimum stock
        F("FLAGB", FieldType::Integer),          // flag word B
        F("WEIGHT", FieldType::String, 30),      // weight as text
        F("PACKUNIT", FieldType::String, 50),    // packing unit "<count> <unit>"
        F("Worker1", FieldType::String, 50),
        F("Worker2", FieldType::String, 50),
        F("Worker3", FieldType::String, 50),
        F("Worker4", FieldType::String, 50),
        F("Worker5", FieldType::String, 50),
        F("MEM", FieldType::Memo),               // article text
        F("INTERN", FieldType::Memo),            // notes
        F("COLL1", FieldType::Memo),             // document list
        F("MATRIX", FieldType::Memo),            // price matrix and line-calculator set-up
        F("SRNS", FieldType::Memo),              // serial numbers, one per line
        F("GCLASS", FieldType::Integer),         // picture kind
        F("IMG", FieldType::Blob),               // picture, stored compressed
        F("THUMBNAIL", FieldType::Blob),         // price tiers
        F("ISDEL", FieldType::Boolean),
        F("DataGrid_DM", FieldType::Boolean),
    };
    t.indexes = {
        I("ID", {"ID"}, db::ixPrimary | db::ixUnique),
        I("ARTN", {"ARTN"}, db::ixCaseInsensitive),
        I("BSTN", {"BSTN"}, db::ixCaseInsensitive),
        I("EAN", {"EAN"}),
        I("MATCH0", {"MATCH0"}, db::ixCaseInsensitive),
        I("BZK", {"BZK"}, db::ixCaseInsensitive),
        I("LAART", {"LAART"}),
        I("GRUP", {"GRUP"}),
        I("Worker1", {"Worker1"}, db::ixCaseInsensitive),
        I("Worker2", {"Worker2"}, db::ixCaseInsensitive),
        I("Worker3", {"Worker3"}, db::ixCaseInsensitive),
        I("Worker4", {"Worker4"}, db::ixCaseInsensitive),
        I("Worker5", {"Worker5"}, db::ixCaseInsensitive),
        I(kArticleFullTextIndex, {"ARTN", "BSTN", "EAN", "MATCH0", "BZK", "BZL", "MEM"}, db::ixFullText),
    };
    return t;
}

db::TableDef ArtikelSubDef()
{
    db::TableDef t;
    t.name = kArticleMovementTable;
    t.fields = {
        F("ID", FieldType::AutoInc),
        F("ID_ART", FieldType::Integer),         // article
        F("ADR_ID", FieldType::Integer),         // address
        F("ID_ORDER", FieldType::Integer),
        F("WIN", FieldType::Integer),            // kind of movement (1 outgoing)
        F("DATE_", FieldType::DateTime),
        F("MENGE", FieldType::Float),
        F("PREIS", FieldType::Float),
        F("ARTN", FieldType::String, 50),
        F("BZK", FieldType::String, 100),
    };
    t.indexes = {
        I("ID", {"ID"}, db::ixPrimary | db::ixUnique),
        I("ID_ART", {"ID_ART"}),
        I("ADR_ID", {"ADR_ID"}),
        I("DATE_", {"DATE_"}),
    };
    return t;
}

db::TableDef SetupDef()
{
    db::TableDef t;
    t.name = kSettingsTable;
    t.fields = {
        F("Ident", FieldType::Integer),
        F("StringItem", FieldType::String, 255),
        F("MemoItem", FieldType::Memo),
        F("Logo", FieldType::Blob),
    };
    t.indexes = { I("Ident", {"Ident"}) };
    return t;
}

db::TableDef ProvItemsGlobalDef()
{
    db::TableDef t;
    t.name = kProvItemsGlobalTable;
    t.fields = {
        F("ART_ID", FieldType::Integer),
        F("TYPE", FieldType::Integer),           // 0 % of sales, 1 fixed per unit, 2 % of profit
        F("TODATE", FieldType::Date),            // 0: no end
        F("VALUE", FieldType::Float),
        F("BZ", FieldType::String, 100),
        F("ARTN", FieldType::String, 50),
    };
    t.indexes = { I("ART_ID", {"ART_ID"}) };
    return t;
}

db::TableDef ProvItemsGlobal2Def()
{
    db::TableDef t;
    t.name = kProvItemsGlobal2Table;
    t.fields = {
        F("GRUP", FieldType::Integer),
        F("TYPE", FieldType::Integer),
        F("TODATE", FieldType::Date),
        F("VALUE", FieldType::Float),
        F("BZ", FieldType::String, 100),
    };
    t.indexes = { I("GRUP", {"GRUP"}) };
    return t;
}

QList<db::TableDef> SuiteTableDefs()
{
    return { ArtikelMainDef(), ArtikelSubDef(), SetupDef() };
}

QStringList CreateSuiteTables(db::DbConnection& connection)
{
    QStringList created;
    for (const db::TableDef& def : SuiteTableDefs()) {
        if (connection.TableExists(def.name))
            continue;
        connection.CreateTable(def);
        created << def.name;
    }
    return created;
}

} // namespace suitetables
