// The part-list table: its definition, the text's bytes, reading and writing a text.
#include "partlines/partlisttable.h"

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/textcodec.h"

// Defines the PARTLIST table and moves one text per article between its DATA field and the
// program. Opening prepares the shared table object on the IDORGPART index, and the lookups by
// article depend on that. Writing checks the size, then finds or appends the record, encodes the
// text and posts it inside a transaction; reading finds the record and decodes its bytes. The
// open, read and write calls show errors to the user, while the storing step throws so that a
// surrounding transaction learns of the failure.
db::TableDef PartListTableDef()
{
    using db::FieldType;
    return {kPartListTable,
            {{"ID", FieldType::AutoInc, 0, false}, {"IdOrgPart", FieldType::Integer, 0, false},
             {"Flags", FieldType::Integer, 0, false}, {"GR", FieldType::Integer, 0, false},
             {"INFO", FieldType::String, 100, false}, {"DATA", FieldType::Blob, 0, false},
             {"BZK", FieldType::String, 100, false}, {"ARTN", FieldType::String, 50, false}},
            {{"ID", {"ID"}, db::ixPrimary | db::ixUnique}, {"IDORGPART", {"IdOrgPart"}, 0},
             {"Flags", {"Flags"}, 0}, {"BZK", {"BZK"}, db::ixCaseInsensitive}}};
}

QByteArray PartListTextToBytes(const QString& text)
{
    QByteArray bytes;
    // The added line break leaves the mark alone on the first line: a lone "α" becomes EF BB BF 0D
    // 0A CE B1.
    return ToWrittenWin1252(text, bytes) ? bytes : MarkedUtf8(QStringLiteral("\r\n") + text);
}

QString PartListTextFromBytes(const QByteArray& bytes)
{
    QString text = DecodeSuiteText(bytes);
    // Only one line break is removed, and only after a mark, so a text that itself begins with CR
    // LF keeps its own.
    if (HasUtf8Mark(bytes) && text.startsWith(QLatin1String("\r\n")))
        text.remove(0, 2);
    return text;
}

bool TSimpleAdsTable::CreateTable(const QString&, int) { return false; }

void TSimpleAdsTable::Open(db::DbConnection*, bool) {}

TLinkTableClass::TLinkTableClass(db::DbConnection* connection, bool createIfMissing)
    : table_(std::make_unique<db::SqlTable>())
{
    // A failure is shown rather than thrown, so construction still completes; Active() tells
    // whether the table opened.
    Open(connection, createIfMissing);
}

// Defined here because the header only forward-declares db::SqlTable, and unique_ptr needs the
// complete type to delete it.
TLinkTableClass::~TLinkTableClass() = default;

bool TLinkTableClass::Active() const { return table_->Active(); }

db::DbConnection* TLinkTableClass::Connection() const { return table_->Connection(); }

bool TLinkTableClass::CreateTable(const QString& folder, int serverTypes)
{
    TBusyCursorScope busy;
    db::DbConnection conn;
    conn.Open(folder, serverTypes);
    if (conn.TableExists(kPartListTable))
        return true;
    conn.CreateTable(PartListTableDef());
    return true;
}

void TLinkTableClass::Open(db::DbConnection* connection, bool createIfMissing)
{
    // An open table stays on its present connection, even when another one is passed.
    if (table_->Active() || !connection)
        return;
    TBusyCursorScope busy;
    try {
        if (!connection->TableExists(kPartListTable)) {
            if (!createIfMissing)
                return;
            if (!CreateTable(connection->Path(), connection->ServerTypes()))
                throw db::DbError(db::ErrorKind::General, QStringLiteral("Tabelle kann nicht eingerichtet werden."));
        }
        table_->SetConnection(connection);
        table_->SetTableName(kPartListTable);
        // With this index FindKey searches IdOrgPart, the article, and not the record's own ID.
        table_->SetIndexName(QStringLiteral("IDORGPART"));
        table_->Open();
    } catch (const std::exception& e) {
        SBShowMessage(QStringLiteral("<B>PARTLIST kann nicht geöffnet werden:<BR></B>") + ExceptionText(e).toHtmlEscaped());
    }
}

QString TLinkTableClass::ReadPartListText(int id)
{
    try {
        if (!table_->Active())
            return {};
        // For -1 the cursor stays where it is, so the result depends on the last positioning.
        if (id != -1 && !table_->FindKey({id}))
            return {};
        if (table_->IsEmpty())
            return {};
        return PartListTextFromBytes(table_->FieldByName(kPartListData)->AsBytes());
    } catch (const std::exception& e) {
        SBShowMessage(SBErrorPrefix() + ExceptionText(e).toHtmlEscaped());
        return {};
    }
}

TLinkTableClass::TStoredList TLinkTableClass::ReadStoredList(int id)
{
    TStoredList stored;
    // Unlike in ReadPartListText, -1 has no special meaning here and is searched for like any
    // other key.
    if (!table_->Active() || !table_->FindKey({id}))
        return stored;
    stored.recordId = table_->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    stored.data = table_->FieldByName(kPartListData)->AsBytes();
    return stored;
}

void TLinkTableClass::StorePartListText(const QString& text, int id)
{
    if (!PartListTextFits(text))
        throw db::DbError(db::ErrorKind::InvalidValue, PartListSizeMessage(text.size()));
    if (!table_->Active())
        throw db::DbError(db::ErrorKind::WrongState, QStringLiteral("PARTLIST ist nicht geöffnet."));
    try {
        // IDORGPART is not a unique index, so this search is what makes a second save update the
        // record instead of adding another.
        if (table_->FindKey({id}))
            table_->Edit();
        else
            table_->Append();
        table_->FieldByName(kPartListData)->SetAsBytes(PartListTextToBytes(text));
        table_->FieldByName(QStringLiteral("IdOrgPart"))->SetAsInteger(id);
        table_->Post();
    } catch (...) {
        // Drops the half-made edit or insert, so the table is back in browse state before the
        // caller handles the error.
        if (table_->State() != db::DataSetState::Browse && table_->Active())
            table_->Cancel();
        throw;
    }
}

QString TLinkTableClass::WritePartListText(const QString& text, int id)
{
    // Tested before the transaction because this message carries its own markup; thrown from
    // StorePartListText, it would be shown escaped.
    if (!PartListTextFits(text)) {
        const QString message = PartListSizeMessage(text.size());
        SBShowMessage(message);
        return message;
    }
    try {
        // Must precede the use of Connection(), which is set only while opening.
        if (!table_->Active())
            throw db::DbError(db::ErrorKind::WrongState, QStringLiteral("PARTLIST ist nicht geöffnet."));
        table_->Connection()->RunInTransaction([&] { StorePartListText(text, id); });
        return {};
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        SBShowMessage(SBErrorPrefix() + message.toHtmlEscaped());
        return message;
    }
}

void RegisterPartListTable() { RegisterClass<TSimpleAdsTable>(); }
