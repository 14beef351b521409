// Both servers side by side, the PostgreSQL server with fsync on: renewing the prices of
// 10,000 part lists (100,000 articles, tools/demodata; right after a price raise and once the
// servers settled), opening and saving a list of 1,000 lines, and the program's start to its
// first paint. The program runs itself again under
// `pg_virtualenv -o fsync=on` (a throw-away server of its own) unless it already runs on a
// server with fsync on; the settings of that server are printed and set as the label.
#include <benchmark/benchmark.h>

#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "benchkit.h"
#include "qtbenchmain.h"
#include "screwarticles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kSchema = "bench_renew";             // 100,000 articles, 10,000 lists
const char* const kListSchema = "bench_list1000";      // one list of 1,000 lines

QString BuildFolder() { return QFileInfo(QCoreApplication::applicationDirPath()).absolutePath(); }

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <class F>
double Millis(F&& f)
{
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// "fsync=on, synchronous_commit=on, ..." of the server of the environment.
QString& ServerSettings()
{
    static QString settings;
    return settings;
}

QString ReadServerSettings()
{
    db::DbConnection conn;
    conn.Open(QString::fromLatin1(kSchema) + "_probe", db::stRemote);
    QStringList out;
    for (const char* name : {"server_version", "fsync", "synchronous_commit", "full_page_writes", "wal_sync_method",
                             "shared_buffers"}) {
        db::Query q(conn, QStringLiteral("SELECT current_setting(?)"));
        q.Bind(QString::fromLatin1(name));
        out << QString::fromLatin1(name) + "=" + q.Scalar().toString();
    }
    return out.join(", ");
}

// The local folder and the server's schema with the demo data: made once per run
// (the server is a throw-away one); the folder is kept in the build folder.
QString LocalRenewFolder()
{
    const QString folder = qEnvironmentVariable("PARTLIST_BENCH_RENEW_DATA", BuildFolder() + "/bench-data-renew");
    if (!QFileInfo::exists(folder + "/tramvik.db")) {
        std::printf("making the demo folder %s (100,000 articles, 10,000 part lists)...\n", qPrintable(folder));
        if (QProcess::execute(BuildFolder() + "/tools/demodata", {folder, "--articles", "100000", "--partlists", "10000"}) != 0)
            return QString();
    }
    return folder;
}

bool EnsureRemoteRenewData()
{
    try {
        db::DbConnection conn;
        conn.Open(QString::fromLatin1(kSchema), db::stRemote);
        if (conn.TableExists(suitetables::kArticleTable))
            return true;
    } catch (const db::DbError&) {
    }
    std::printf("making the demo data in the schema %s (100,000 articles, 10,000 part lists)...\n", kSchema);
    std::fflush(stdout);
    return QProcess::execute(BuildFolder() + "/tools/demodata", {QString::fromLatin1(kSchema), "--remote", "--articles",
                                                                 "100000", "--partlists", "10000"}) == 0;
}

// Raises the sales price of every article that is no set by 3 %, so every list changes.
void RaiseLinePrices(db::DbConnection& conn)
{
    const QString table = db::QuoteIdentifier(conn.TableSchema(suitetables::kArticleTable).name);
    conn.Exec(conn.IsRemote()
                  ? "UPDATE " + table + " SET \"VKEU\" = CAST(round(CAST(\"VKEU\" * 1.03 AS numeric), 2) "
                                        "AS double precision) WHERE \"MATCH0\" <> 'set'"
                  : "UPDATE " + table + " SET VKEU = ROUND(VKEU * 1.03, 2) WHERE MATCH0 <> 'set'");
}

// Where a PostgreSQL renewal's time went: the statements the server ran and their execution
// (pg_stat_statements), the CPU of the server process of the renewal's session, the WAL it
// wrote and the time spent writing and flushing it (pg_stat_wal with track_wal_io_timing), and
// the CPU of the program's own thread.
struct ServerShare {
    double statements = 0, execMs = 0, planMs = 0, backendCpuMs = 0, walSyncs = 0, walSyncMs = 0, walWriteMs = 0,
           walMb = 0, clientCpuMs = 0;
    QString statementsByTime;   // the statements that took longest: calls, time, their beginning
};

struct Renewal {
    double ms = -1;
    int lists = 0, total = 0, changed = 0;
    QString error;
    ServerShare share;
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// User and system CPU of a process of this machine (the server's process of a session).
double ProcessCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // the fields after the command's closing bracket: state is the third, utime the 14th, stime the 15th
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double Number(db::DbConnection& conn, const QString& sql)
{
    db::Query q(conn, sql);
    return q.Scalar().toDouble();
}

// Whether the server keeps statement statistics (the benchmark's server loads pg_stat_statements).
bool StatementStatistics(db::DbConnection& conn)
{
    try {
        conn.Exec("CREATE EXTENSION IF NOT EXISTS pg_stat_statements SCHEMA public");
        conn.Exec("SELECT count(*) FROM public.pg_stat_statements");
        return true;
    } catch (const db::DbError&) {
        return false;   // not preloaded: the renewal is measured without it
    }
}

void ResetServerStatistics(db::DbConnection& conn, ServerShare& s, qint64 backend)
{
    conn.Exec("SELECT public.pg_stat_statements_reset()");
    conn.Exec("SELECT pg_stat_reset_shared('wal')");
    s.backendCpuMs = -ProcessCpuMs(backend);
    s.clientCpuMs = -ThreadCpuMs();
}

void ReadServerStatistics(db::DbConnection& conn, ServerShare& s, qint64 backend)
{
    s.clientCpuMs += ThreadCpuMs();
    s.backendCpuMs += ProcessCpuMs(backend);
    conn.Exec("SELECT pg_stat_force_next_flush()");   // this session's WAL figures, once it is idle
    const QString own = " FROM public.pg_stat_statements WHERE query NOT LIKE '%pg_stat%'";
    s.statements = Number(conn, "SELECT CAST(sum(calls) AS double precision)" + own);
    s.execMs = Number(conn, "SELECT sum(total_exec_time)" + own);
    s.planMs = Number(conn, "SELECT sum(total_plan_time)" + own);
    db::Query top(conn, "SELECT calls, round(CAST(total_exec_time AS numeric)), left(regexp_replace(query, '\\s+', ' ', 'g'), 60)" +
                            own + " ORDER BY total_exec_time DESC LIMIT 4");
    top.Exec();
    while (top.Next())
        s.statementsByTime += QStringLiteral("      %1 × %2 ms: %3\n")
                                  .arg(top.Value(0).toString(), top.Value(1).toString(), top.Value(2).toString());
    s.walSyncs = Number(conn, "SELECT CAST(wal_sync AS double precision) FROM pg_stat_wal");
    s.walSyncMs = Number(conn, "SELECT wal_sync_time FROM pg_stat_wal");
    s.walWriteMs = Number(conn, "SELECT wal_write_time FROM pg_stat_wal");
    s.walMb = Number(conn, "SELECT CAST(wal_bytes AS double precision) / 1048576 FROM pg_stat_wal");
}

// What a server does on its own between a price import and the user's renewal: on
// PostgreSQL autovacuum (dead row versions, statistics) and the checkpointer; on SQLite
// the WAL's checkpoint.
void Settle(db::DbConnection& conn)
{
    if (conn.IsRemote()) {
        conn.Exec("VACUUM (ANALYZE) " + db::QuoteIdentifier(conn.TableSchema(suitetables::kArticleTable).name));
        conn.Exec("VACUUM (ANALYZE) " + db::QuoteIdentifier(conn.TableSchema(QStringLiteral("PARTLIST")).name));
        conn.Exec("CHECKPOINT");
    } else {
        conn.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
}

Renewal RenewOn(const QString& folder, int serverTypes, bool settled)
{
    Renewal out;
    db::DbConnection conn;
    conn.Open(folder, serverTypes);
    // every run starts from a settled database: the raise and renewal of the run before
    // leave no dead row versions behind for this one
    Settle(conn);
    RaiseLinePrices(conn);
    if (settled)
        Settle(conn);
    db::SqlTable articles(&conn, suitetables::kArticleTable, QStringLiteral("ID"));
    articles.Open();
    TRenewResult r;
    const bool measured = conn.IsRemote() && StatementStatistics(conn);
    const qint64 backend = measured ? qint64(Number(conn, "SELECT pg_backend_pid()")) : 0;
    if (measured)
        ResetServerStatistics(conn, out.share, backend);
    out.ms = Millis([&] { r = RenewPartListPrices(&articles, false); });
    if (measured)
        ReadServerStatistics(conn, out.share, backend);
    out.lists = r.done;
    out.total = r.total;
    out.changed = int(r.changed.size());
    out.error = r.error;
    ReleasePartListAccess();
    return out;
}

// Renewing 10,000 lists: SQLite and PostgreSQL alternately, five times each (the machine's
// scatter is wide, the median of five steadier than of three); the counters are the medians
// and their ratio (PostgreSQL over SQLite). Argument 0: right
// after the price raise; 1: after the servers settled (Settle).
void BM_Renew10000BothServers(benchmark::State& state)
{
    const bool settled = state.range(0) != 0;
    const QString local = LocalRenewFolder();
    if (local.isEmpty() || !EnsureRemoteRenewData()) {
        state.SkipWithError("demodata failed");
        return;
    }
    std::vector<double> sqlite, pg;
    std::vector<ServerShare> shares;
    int lists = 0, changed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            for (const bool remote : {false, true}) {
                const Renewal r = remote ? RenewOn(QString::fromLatin1(kSchema), db::stRemote, settled)
                                         : RenewOn(local, db::stLocal, settled);
                if (!r.error.isEmpty()) {
                    state.SkipWithError(qPrintable(r.error));
                    return;
                }
                // every line article's price was raised: a renewal that changed nothing or did
                // not walk every list did not do its work
                if (r.lists == 0 || r.lists != r.total || r.changed == 0) {
                    state.SkipWithError(remote ? "PostgreSQL renewed nothing" : "SQLite renewed nothing");
                    return;
                }
                (remote ? pg : sqlite).push_back(r.ms);
                lists = r.lists;
                changed = r.changed;
                std::printf("  %s: %.0f ms (%d lists, %d changed)\n", remote ? "PostgreSQL" : "SQLite", r.ms, r.lists,
                            r.changed);
                const ServerShare& sh = r.share;
                if (remote && sh.statements > 0) {
                    shares.push_back(sh);
                    std::printf("    server: %.0f statements, executing %.0f ms, planning %.0f ms, its process's CPU %.0f ms; "
                                "WAL %.1f MB, %.0f flushes %.0f ms, writes %.0f ms; the program's CPU %.0f ms\n",
                                sh.statements, sh.execMs, sh.planMs, sh.backendCpuMs, sh.walMb, sh.walSyncs,
                                sh.walSyncMs, sh.walWriteMs, sh.clientCpuMs);
                    std::printf("%s", qPrintable(sh.statementsByTime));
                }
                std::fflush(stdout);
            }
        }
    }
    state.counters["sqlite_ms"] = Median(sqlite);
    state.counters["pg_ms"] = Median(pg);
    state.counters["ratio"] = Median(pg) / Median(sqlite);
    if (!shares.empty()) {
        const auto median = [&shares](double ServerShare::*field) {
            std::vector<double> v;
            for (const ServerShare& sh : shares)
                v.push_back(sh.*field);
            return Median(v);
        };
        state.counters["pg_statements"] = median(&ServerShare::statements);
        state.counters["pg_server_exec_ms"] = median(&ServerShare::execMs);
        state.counters["pg_server_cpu_ms"] = median(&ServerShare::backendCpuMs);
        state.counters["pg_wal_flush_ms"] = median(&ServerShare::walSyncMs);
        state.counters["pg_wal_flushes"] = median(&ServerShare::walSyncs);
        state.counters["pg_client_cpu_ms"] = median(&ServerShare::clientCpuMs);
    }
    state.SetLabel(std::to_string(lists) + " lists, " + std::to_string(changed) + " changed; " +
                   ServerSettings().toStdString());
}
BENCHMARK(BM_Renew10000BothServers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000 articles and one set whose list holds a line for each (about 80,000 characters).
struct ListData {
    QTemporaryDir dir;
    QString folder;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> articles;
    int set = 0;

    explicit ListData(bool remote)
    {
        folder = remote ? QString::fromLatin1(kListSchema) : dir.path();
        if (remote) {
            db::DbConnection::DropServerSchema(folder);
            db::DbConnection::CreateServerSchema(folder);
        }
        conn.Open(folder, remote ? db::stRemote : db::stLocal);
        set = MakeScrewSet(conn, articles, 1000, true).id;
    }
};

// The editor's cycle on a list of 1,000 lines: open (read, scale, fill, totals), one
// quantity changed, save (the loaded list compared, text and VKEU in one transaction);
// ten cycles on each server alternately, medians of open and save.
void BM_EditSave1000BothServers(benchmark::State& state)
{
    ListData local(false), remote(true);
    std::vector<double> open[2], save[2];
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            for (ListData* d : {&local, &remote}) {
                const int k = d == &remote;
                auto grid = MakeGrid();
                TOpenedPartList opened;
                open[k].push_back(Millis([&] { opened = OpenArticlePartList(d->articles.get(), d->set, *grid, 19, 7); }));
                grid->SetFieldCell(QStringLiteral("Stueck"), 1, QString::number(++n % 5 + 1));
                QString answer;
                TPartListConflict conflict;
                save[k].push_back(Millis([&] {
                    answer = SaveArticlePartList(d->articles.get(), d->set, *grid, kPrintPartList, &opened.stamp, &conflict);
                }));
                if (!answer.isEmpty()) {
                    state.SkipWithError(qPrintable(answer));
                    return;
                }
                ReleasePartListAccess();
            }
    }
    state.counters["open_sqlite_ms"] = Median(open[0]);
    state.counters["open_pg_ms"] = Median(open[1]);
    state.counters["save_sqlite_ms"] = Median(save[0]);
    state.counters["save_pg_ms"] = Median(save[1]);
    state.counters["open_ratio"] = Median(open[1]) / Median(open[0]);
    state.counters["save_ratio"] = Median(save[1]) / Median(save[0]);
    state.SetLabel(ServerSettings().toStdString());
}
BENCHMARK(BM_EditSave1000BothServers)->Unit(benchmark::kMillisecond)->Iterations(1);

// `partlist SCHEMA 2` and `partlist FOLDER 1` on the 10,000 lists with the paint probe,
// process start to "painted", alternately ten times each after one uncounted start each.
void BM_StartBothServers(benchmark::State& state)
{
    const QString local = LocalRenewFolder();
    const QString program = BuildFolder() + "/app/partlist";
    if (local.isEmpty() || !EnsureRemoteRenewData()) {
        state.SkipWithError("demodata failed");
        return;
    }
    QTemporaryDir programDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", programDir.path());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    std::vector<double> sqlite, pg;
    for (auto _ : state) {
        TimeToPainted(program, {local, "1"}, env);
        TimeToPainted(program, {QString::fromLatin1(kSchema), "2"}, env);
        for (int i = 0; i < 10; ++i) {
            sqlite.push_back(TimeToPainted(program, {local, "1"}, env));
            pg.push_back(TimeToPainted(program, {QString::fromLatin1(kSchema), "2"}, env));
        }
    }
    if (std::count(sqlite.begin(), sqlite.end(), -1.0) || std::count(pg.begin(), pg.end(), -1.0)) {
        state.SkipWithError("a start did not paint");
        return;
    }
    state.counters["sqlite_ms"] = Median(sqlite);
    state.counters["pg_ms"] = Median(pg);
    state.counters["ratio"] = Median(pg) / Median(sqlite);
    state.SetLabel(ServerSettings().toStdString());
}
BENCHMARK(BM_StartBothServers)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs this program again under a throw-away server with fsync on; its exit code.
int RunUnderFsyncServer()
{
    // statement statistics and the WAL's I/O times, for the server's share of a renewal
    QStringList args{"-t", "-o", "fsync=on", "-o", "shared_preload_libraries=pg_stat_statements",
                     "-o", "track_wal_io_timing=on", "-i", "--encoding=UTF8 --locale=C.UTF-8",
                     QCoreApplication::applicationFilePath()};
    args << QCoreApplication::arguments().mid(1);
    qputenv("PARTLIST_BENCH_FSYNC_SERVER", "1");
    // a server of its own even when scripts/bench started one: none of that one's settings
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("PG")))
            env.remove(key);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("pg_virtualenv"), args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1))
        return 1;
    return p.exitCode();
}

// The benchmarks run in a second start of this program, under a server with fsync on.
const bool kSteps = SetBenchSteps([] {
    if (qEnvironmentVariableIsEmpty("PARTLIST_BENCH_FSYNC_SERVER"))
        return RunUnderFsyncServer();
    try {
        db::DbConnection::CreateServerSchema(QString::fromLatin1(kSchema) + "_probe");
        ServerSettings() = ReadServerSettings();
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("PostgreSQL: %s\n", qPrintable(ServerSettings()));
    if (!ServerSettings().contains("fsync=on")) {
        std::fprintf(stderr, "the server runs with fsync off\n");
        return 1;
    }
    SetMessageBoxHook([](const TMessageBoxRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        return TMessageBoxAnswer{};
    });
    return -1;
});

} // namespace
