// A second process on the spool tables of the program folder TRAMVIK_PROGRAM_DIR.
//   spoolwriter jobs <n> <rows> <stopjob>
//       writes n list-print jobs of <rows> rows each through the spooler; inside job <stopjob>
//       (1-based) it prints "IN_ROWS" after the second row and waits there until killed
//   spoolwriter lock
//       takes the spool database's write lock, prints "LOCKED" and holds it until a line on stdin
#include "documents/spooler/extspooler.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/memtable.h"
#include "tablegrids/dbgrid.h"

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <string>
#include <thread>

namespace {

int WriteJobs(int jobs, int rows, int stopJob)
{
    QList<db::FieldDef> defs { { QStringLiteral("Name"), db::FieldType::String, 40, false } };
    db::MemTable table(defs);
    table.Open();
    for (int r = 1; r <= rows; ++r) {
        table.Append();
        table.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Zeile %1").arg(r));
        table.Post();
    }
    db::DataSource source;
    source.SetDataSet(&table);
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(400, 300);

    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.PdfFolder = QDir(GetSpoolerFolder()).filePath(QStringLiteral("pdf"));
    TExtSpooler spooler;
    for (int job = 1; job <= jobs; ++job) {
        TSpoolGridListArgs args;
        args.Grid = &grid;
        args.Copies = 1;
        int done = 0;
        args.RowCallback = [&](db::DataSet&, bool afterRow) {
            if (afterRow && job == stopJob && ++done == 2) {
                std::printf("IN_ROWS\n");
                std::fflush(stdout);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        };
        TStandardTableSpoolResult result;
        spooler.SpoolGridList(args, result);
        if (result.Result != TStandardTableSpoolResult::Outcome::Done)
            return 2;
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

int HoldLock()
{
    const QByteArray path = QDir(GetSpoolerFolder()).filePath(QStringLiteral("tramvik.db")).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        return 2;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::printf("LOCKED\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageBoxHook([](const TMessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.text.toUtf8().constData());
        return TMessageBoxAnswer { true, {}, {} };
    });
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("jobs") && args.size() == 5)
        return WriteJobs(args[2].toInt(), args[3].toInt(), args[4].toInt());
    if (args.value(1) == QLatin1String("lock"))
        return HoldLock();
    std::fprintf(stderr, "usage: spoolwriter jobs <n> <rows> <stopjob> | lock\n");
    return 1;
}
