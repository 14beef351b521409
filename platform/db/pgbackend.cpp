#include "platform/db/sqlbackend.h"

namespace db {

std::unique_ptr<SqlBackend> MakePgBackend(DbConnection& conn)
{
    (void)conn;
    throw DbError(ErrorKind::General, "Der Datenbankserver wird noch nicht unterstützt.");
}

} // namespace db
