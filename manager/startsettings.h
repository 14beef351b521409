// The start of a normal run: the data folder's connection and the settings loaded from it.
#pragma once
#include <QStringList>
#include <memory>

namespace db { class DbConnection; class SqlTable; }

// The program's connection to its data folder and its open settings table.
struct TStartData {
    TStartData();
    ~TStartData();
    std::unique_ptr<db::DbConnection> Connection;
    std::unique_ptr<db::SqlTable> SettingsTable;
};

// The start of a normal run, before the main window's own tables: connects to
// the data folder of argument 1 (local server when argument 2 is "1", else the
// remote one), opens "setup", loads the global settings from it and hands the
// text of row 1 to them as the database identity. Does nothing and answers false
// when argument 1 is "INSTALL". Errors of the connection and the table reach the
// caller; the settings load reports its own. `arguments` are the program's
// arguments, the program itself first.
bool ConnectAndLoadSettings(const QStringList& arguments, TStartData& data);
