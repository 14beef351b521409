// The suite's tables that the program reads and writes.
#pragma once
#include "platform/db/dbtypes.h"

namespace db { class DbConnection; }

// The suite's tables that the program reads and writes: the article table
// "ArtikelMain" (with a full-text index over the fields the article search uses),
// the article movement table "ArtikelSub" and the settings table "setup".
namespace suitetables {

inline const char* kArticleTable = "ArtikelMain";
inline const char* kArticleMovementTable = "ArtikelSub";
inline const char* kSettingsTable = "setup";
inline const char* kArticleFullTextIndex = "FTS";

db::TableDef ArtikelMainDef();
db::TableDef ArtikelSubDef();
db::TableDef SetupDef();
QList<db::TableDef> SuiteTableDefs();

// The commission tables of the host suite, per article and per price group. The
// program reads them when they exist and never creates them.
inline const char* kProvItemsGlobalTable = "PROVITEMSGLOBAL";
inline const char* kProvItemsGlobal2Table = "PROVITEMSGLOBAL2";
db::TableDef ProvItemsGlobalDef();
db::TableDef ProvItemsGlobal2Def();

// Creates those suite tables that the connection's folder lacks; answers their names.
QStringList CreateSuiteTables(db::DbConnection& connection);

} // namespace suitetables
