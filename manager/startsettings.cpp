// The start of a normal run: the data folder's connection and the settings loaded from it.
#include "manager/startsettings.h"

#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

// Opens the connection to the data folder, loads the global settings from its table and keeps both
// open in a TStartData for as long as that lives.
TStartData::TStartData() = default;

TStartData::~TStartData()
{
    // Runs before the members are destroyed, so the global settings don't keep a pointer to a dead
    // table. The comparison spares a pointer that meanwhile leads to another table.
    if (SettingsTable && GetTorvelSettings().SettingsTable == SettingsTable.get())
        GetTorvelSettings().SettingsTable = nullptr;
}

bool ConnectAndLoadSettings(const QStringList& arguments, TStartData& data)
{
    const QString folder = arguments.value(1);
    if (folder == QLatin1String("INSTALL"))
        return false;
    const int server = arguments.value(2) == QLatin1String("1") ? db::stLocal : db::stRemote;
    // what the server's messages (rights) name
    db::SetTableTitle(QStringLiteral("PARTLIST"), QStringLiteral("die Stücklisten"));
    db::SetTableTitle(QStringLiteral("Artikelmain"), QStringLiteral("die Artikel"));
    db::SetTableTitle(QString::fromLatin1(suitetables::kSettingsTable), QStringLiteral("die Einstellungen"));
    // The old table was built on the old connection, so it has to go before the next line replaces
    // that connection.
    data.SettingsTable.reset();
    data.Connection = std::make_unique<db::DbConnection>();
    data.Connection->Open(folder, server, false);   // the suite's folder: never made here
    data.SettingsTable = std::make_unique<db::SqlTable>(data.Connection.get(), suitetables::kSettingsTable);
    data.SettingsTable->Open();
    TSettings& settings = GetTorvelSettings();
    settings.LoadFromTable(*data.SettingsTable);
    // Without a row 1 the identity stays as it was.
    if (data.SettingsTable->FindKey({1}))
        settings.SetDataIdent(data.SettingsTable->FieldByName(QStringLiteral("StringItem"))->AsString());
    return true;
}
