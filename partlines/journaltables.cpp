// Movement journal tables: definitions, creating and opening, deleting by key.
#include "partlines/journaltables.h"

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

namespace {

// Defines a journal's main table and its twin, named with the prefix "S_", creates whichever is
// missing, opens both and deletes main rows together with their twin rows. A twin row belongs to
// the main row whose ID stands in its ID_ORDER_M, and a master-detail link keeps the open twin
// table on the rows of the current main row. OpenTables must have succeeded before DeleteByKey can
// do anything. Both show database errors as a message, while CreateTable lets them pass to its
// caller.
QString TwinName(const QString& name) { return QStringLiteral("S_") + name; }

// Indexed by the kind of a delete key, from 0 to 5; kind 3, for example, filters on ID_ORDER. Kind
// 0 uses no filter and so has no name. A new entry also needs the range check in DeleteByKey
// widened.
const char* const kKeyField[] = {nullptr, "ADRESSIDF", "ADRESSIDC", "ID_ORDER", "ID_ORG_ORDER", "CLOSED"};

void AddField(db::TableDef& def, const char* name, db::FieldType type, int size = 0)
{
    def.fields.append({QString::fromLatin1(name), type, size, false});
}

// Empties whatever the twin table currently shows. The link must have been updated for the right
// main row beforehand, or the rows of another one would go.
void DeleteDetails(db::SqlTable& twin)
{
    twin.First();
    while (!twin.IsEmpty())
        twin.Delete();
}

} // namespace

db::TableDef JournalMainTableDef(const QString& name)
{
    using db::FieldType;
    db::TableDef def{name, {}, {}};
    // Saves repeating def; the size is given for string fields only and stays 0 for the others.
    auto f = [&](const char* field, FieldType type, int size = 0) { AddField(def, field, type, size); };
    f("ID", FieldType::AutoInc);
    f("ADRESSIDF", FieldType::Integer);
    f("ADRESSIDC", FieldType::Integer);
    f("ID_ORDER", FieldType::Integer);
    f("ID_ORG_ORDER", FieldType::Integer);
    f("DATE", FieldType::DateTime);
    f("OKDATE", FieldType::DateTime);
    for (const char* info : {"INFO1", "INFO2", "INFO3", "INFO4", "INFO5"})
        f(info, FieldType::String, 100);
    f("CLOSED", FieldType::Integer);
    f("MEM", FieldType::Memo);
    f("SMEM", FieldType::Memo);
    f("ARTMENGEIN", FieldType::Float);
    f("ARTMENGECURRENT", FieldType::Float);
    f("ARTMENGEOUT", FieldType::Float);
    f("AdressName", FieldType::String, 100);
    f("Einheit", FieldType::String, 10);
    for (const char* text : {"Bezeichnung1", "Bezeichnung2", "BestellNummer", "Seriennummer", "Artikelnummer"})
        f(text, FieldType::String, 50);
    f("Einzelbetrag", FieldType::Float);
    f("intern", FieldType::String, 10);
    f("ID_Artikel", FieldType::Integer);
    f("Rabatt", FieldType::Float);
    f("Steuer", FieldType::Float);
    // Each of these gets a plain index of the same name over the single field; only the one on ID
    // is unique and primary.
    for (const char* index : {"ADRESSIDF", "ADRESSIDC", "ID_ORDER", "INFO1", "DATE", "CLOSED"})
        def.indexes.append({index, {index}, 0});
    def.indexes.append({"ID", {"ID"}, db::ixUnique | db::ixPrimary});
    def.indexes.append({"AdressName", {"AdressName"}, 0});
    def.indexes.append({"Seriennummer", {"Seriennummer"}, 0});
    return def;
}

db::TableDef JournalTwinTableDef(const QString& name)
{
    using db::FieldType;
    db::TableDef def{TwinName(name), {}, {}};
    auto f = [&](const char* field, FieldType type, int size = 0) { AddField(def, field, type, size); };
    f("ID", FieldType::AutoInc);
    // ID_ORDER_M takes the ID of the main row. OpenTables names it when opening the twin table, so
    // field and index must keep this name.
    for (const char* field : {"ADRESSIDF", "ADRESSIDC", "ID_ORDER", "ID_ORDER_M", "INID"})
        f(field, FieldType::Integer);
    f("DATE", FieldType::DateTime);
    f("OKDATE", FieldType::DateTime);
    f("INFO", FieldType::String, 20);
    f("ARTMENGEOUT", FieldType::Float);
    for (const char* text : {"Bezeichnung1", "Seriennummer", "Artikelnummer"})
        f(text, FieldType::String, 50);
    for (const char* index : {"ADRESSIDF", "ADRESSIDC", "ID_ORDER", "ID_ORDER_M", "DATE"})
        def.indexes.append({index, {index}, 0});
    def.indexes.append({"ID", {"ID"}, db::ixUnique | db::ixPrimary});
    def.indexes.append({"Seriennummer", {"Seriennummer"}, 0});
    return def;
}

TRootClass::TRootClass(QObject* parent) : QObject(parent) {}

TRootClass::TRootClass(db::DbConnection* connection) : connection_(connection) {}

// Released from the dependent end: the link points to the twin table and the data source, and the
// data source to the main table. main_ is freed after this body with the other members.
TRootClass::~TRootClass()
{
    link_.reset();
    twin_.reset();
    source_.reset();
}

void TRootClass::Start()
{
    SetTableName(QString());
    SetFlag(false);
    SetText(QString());
    OpenTables();
}

bool TRootClass::CreateTable(const QString& folder, int serverTypes)
{
    TBusyCursorScope busy;
    // Works on a connection of its own to the given folder, not on connection_, and so needs no
    // open tables.
    db::DbConnection conn;
    conn.Open(folder, serverTypes);
    const bool hasMain = conn.TableExists(tableName_);
    const bool hasTwin = conn.TableExists(TwinName(tableName_));
    if (hasMain && hasTwin)
        return true;
    // Three cases are left. With the main table missing, any twin is dropped and both are created;
    // with only the twin missing, the main table and its rows stay and just the twin is made.
    conn.RunInTransaction([&] {
        if (!hasMain) {
            conn.DropTable(TwinName(tableName_));   // old twin rows would attach to new main rows
            conn.CreateTable(JournalMainTableDef(tableName_));
        }
        conn.CreateTable(JournalTwinTableDef(tableName_));
    });
    return true;
}

void TRootClass::OpenTables()
{
    // Without a connection nothing is opened and no message appears. Tables already open are kept,
    // so repeated calls do no harm to the current position.
    if (!connection_ || (main_ && main_->Active()))
        return;
    TBusyCursorScope busy;
    try {
        // Raised as a database error so that a missing name ends in the same message as a failed
        // opening.
        if (tableName_.isEmpty())
            throw db::DbError(db::ErrorKind::NoSuchTable, QStringLiteral("Kein Tabellenname."));
        if (!connection_->TableExists(tableName_) || !connection_->TableExists(TwinName(tableName_))) {
            if (!CreateTable(connection_->Path(), connection_->ServerTypes()))
                throw db::DbError(db::ErrorKind::General, QStringLiteral("Tabelle kann nicht eingerichtet werden."));
        }
        // The order follows the dependencies: the data source needs the main table, and the link
        // needs the twin table and the data source.
        main_ = std::make_unique<db::SqlTable>(connection_, tableName_);
        main_->Open();
        source_ = std::make_unique<db::DataSource>(main_.get());
        twin_ = std::make_unique<db::SqlTable>(connection_, TwinName(tableName_), QStringLiteral("ID_ORDER_M"));
        twin_->Open();
        // Ties the twin to the main table's ID: on main row 7 it shows the rows whose ID_ORDER_M
        // is 7. Update applies this to the current row at once.
        link_ = std::make_unique<db::MasterDetailLink>(twin_.get(), QStringList{QStringLiteral("ID")});
        link_->SetDataSource(source_.get());
        link_->Update();
        // A second access to the twin table, outside the link; it gets its connection and name
        // here but is not opened.
        twin2_ = std::make_unique<db::SqlTable>();
        twin2_->SetConnection(connection_);
        twin2_->SetTableName(TwinName(tableName_));
    } catch (const std::exception& e) {
        // The message is HTML, so the table name and the error text are escaped to keep characters
        // such as < from being read as markup.
        SBShowMessage(QStringLiteral("<B>") + tableName_.toHtmlEscaped() +
                      QStringLiteral(" kann nicht geöffnet werden:<BR></B>") + ExceptionText(e).toHtmlEscaped());
    }
}

bool TRootClass::DeleteByKey(const TDeleteKey& key)
{
    try {
        if (!main_ || !main_->Active() || key.kind < 0 || key.kind > 5)
            return false;
        if (key.kind > 0) {
            const QString field = QString::fromLatin1(kKeyField[key.kind]);
            bool isNumber = true;
            // Kind 5 ignores the given value and looks for CLOSED = 0. For the others " 12 "
            // becomes 12, while "12a" or an empty value is no number.
            const qint64 value = key.kind == 5 ? 0 : key.value.trimmed().toLongLong(&isNumber);
            // A value that is no number gets a condition no row can meet, null and not null at
            // once. So nothing is deleted and the call still returns true; with no filter the loop
            // below would empty the table.
            main_->SetFilter(isNumber ? db::Predicate::Equal(field, value)
                                      : db::Predicate::And({db::Predicate::Compare(field, db::Predicate::Op::IsNull, {}),
                                                            db::Predicate::Compare(field, db::Predicate::Op::NotNull, {})}));
            main_->SetFiltered(true);
        }
        connection_->RunInTransaction([&] {
            main_->First();
            // Kind 0 deletes a single row, the first, with its twin rows; an empty table is no
            // error.
            if (key.kind == 0) {
                if (!main_->IsEmpty()) {
                    link_->Update();
                    DeleteDetails(*twin_);
                    main_->Delete();
                }
                return;
            }
            while (!main_->IsEmpty()) {
                // Twin rows go before their main row: once that is deleted, the link would move on
                // to another ID and these rows would be left behind. First() then sets the next
                // matching row until none remains.
                link_->Update();
                DeleteDetails(*twin_);
                main_->Delete();
                main_->First();
            }
        });
        return true;
    } catch (const std::exception& e) {
        // The failed delete may have left the open tables out of step with the database, so both
        // are read again before the message appears.
        try {
            main_->Refresh();
            twin_->Refresh();
        } catch (const std::exception&) {
            // the delete's own error is shown below; a refresh that fails too shares its cause
        }
        SBShowMessage(SBErrorPrefix() + ExceptionText(e).toHtmlEscaped());
        return false;
    }
}

void RegisterJournalTables() { RegisterClass<TRootClass>(); }
