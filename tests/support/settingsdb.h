// Test support: a data folder with the suite's tables and an open settings table.
#pragma once
#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// A data folder with the suite's tables and an open settings table "setup".
class SettingsDb {
public:
    SettingsDb()
    {
        conn.Open(folder.path());
        suitetables::CreateSuiteTables(conn);
        table = std::make_unique<db::SqlTable>(&conn, suitetables::kSettingsTable);
        table->Open();
    }
    // Adds a row; the memo lines are joined with CR LF.
    void Row(int ident, const QString& text, const QStringList& lines = {})
    {
        table->Append();
        table->FieldByName("Ident")->SetAsInteger(ident);
        if (!text.isEmpty())
            table->FieldByName("StringItem")->SetAsString(text);
        if (!lines.isEmpty())
            table->FieldByName("MemoItem")->SetAsString(lines.join("\r\n"));
        table->Post();
    }
    void RowBytes(int ident, const QString& text, const QByteArray& memo, const QString& field = "MemoItem")
    {
        table->Append();
        table->FieldByName("Ident")->SetAsInteger(ident);
        if (!text.isEmpty())
            table->FieldByName("StringItem")->SetAsString(text);
        table->FieldByName(field)->SetAsBytes(memo);
        table->Post();
    }

    testsupport::TempFolder folder;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> table;
};
