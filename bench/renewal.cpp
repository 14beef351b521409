// Both servers side by side, the PostgreSQL server with fsync on: renewing the prices of
// 10,000 part lists (100,000 articles, tools/demodata; right after a price raise and once the
// servers settled) beside the bare libpq peer that writes the same values in the same batches,
// opening and saving a list of 1,000 lines, and the program's start to its first paint. The program runs itself again under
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
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <functional>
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
// A statement of the setup, on the session that renews (the program's or the bare peer's).
using Run = std::function<void(const QString&)>;

Run On(db::DbConnection& conn)
{
    return [&conn](const QString& sql) { conn.Exec(sql); };
}

void RaiseLinePrices(db::DbConnection& conn, const Run& run = {})
{
    const QString table = db::QuoteIdentifier(conn.TableSchema(suitetables::kArticleTable).name);
    (run ? run : On(conn))(conn.IsRemote()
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
    // what else the server did meanwhile: the statements' shared blocks read from outside the pool,
    // dirtied and written out to make room, the WAL's full-page images, its segment files made
    // (none recycled was left), checkpoints begun, and autovacuum's workers seen at the start or
    // the end and its runs on the schema's tables ended
    double blocksRead = 0, blocksDirtied = 0, blocksWritten = 0, walFpi = 0, walFilesMade = 0, checkpoints = 0,
           autovacuumSeen = 0, autovacuumRuns = 0;
    // the thread's CPU in user and kernel mode, its page faults (minor) and context switches
    // (waits, preemptions), from getrusage
    double clientUserMs = 0, clientSystemMs = 0, clientFaults = 0, clientWaits = 0, clientPreemptions = 0;
    QString statementsByTime;   // the statements that took longest: calls, time, their beginning
};

struct Renewal {
    double ms = -1;
    int lists = 0, total = 0, changed = 0;
    QString error;
    ServerShare share;
};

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

// The time a process of this machine ran on a CPU and waited for one, from the scheduler's
// nanosecond counts (/proc/PID/schedstat); zero where the kernel keeps none.
struct SchedTimes {
    double cpuMs = 0, waitMs = 0;
};
SchedTimes SchedTimesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toDouble() / 1e6, fields[1].toDouble() / 1e6};
}
SchedTimes ProcessSchedTimes(qint64 pid) { return SchedTimesOf(QStringLiteral("/proc/%1/schedstat").arg(pid)); }
// the same of the calling thread
SchedTimes ThreadSchedTimes() { return SchedTimesOf(QStringLiteral("/proc/thread-self/schedstat")); }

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

// The server's running counts that no reset clears: the WAL's segment files (only a checkpoint
// removes or recycles them), checkpoints, autovacuum's workers now and its runs on the schema's
// tables.
const char* const kWalFilesSql = "SELECT CAST(count(*) AS double precision) FROM pg_ls_waldir()";
const char* const kCheckpointsSql =
    "SELECT CAST(checkpoints_timed + checkpoints_req AS double precision) FROM pg_stat_bgwriter";
const char* const kAutovacuumNowSql =
    "SELECT CAST(count(*) AS double precision) FROM pg_stat_activity WHERE backend_type = 'autovacuum worker'";
const char* const kAutovacuumRunsSql = "SELECT CAST(coalesce(sum(autovacuum_count + autoanalyze_count), 0) AS double "
                                       "precision) FROM pg_stat_all_tables WHERE schemaname = current_schema()";
// The calling thread's usage so far, as ServerShare counts it.
void AddThreadUsage(ServerShare& s, double sign)
{
    const ThreadUsage u = ReadThreadUsage();
    s.clientUserMs += sign * u.userMs;
    s.clientSystemMs += sign * u.systemMs;
    s.clientFaults += sign * u.faults;
    s.clientWaits += sign * u.waits;
    s.clientPreemptions += sign * u.preemptions;
}

void ResetServerStatistics(db::DbConnection& conn, ServerShare& s, qint64 backend)
{
    conn.Exec("SELECT pg_stat_clear_snapshot()");
    s.walFilesMade = -Number(conn, kWalFilesSql);
    s.checkpoints = -Number(conn, kCheckpointsSql);
    s.autovacuumSeen = Number(conn, kAutovacuumNowSql);
    s.autovacuumRuns = -Number(conn, kAutovacuumRunsSql);
    conn.Exec("SELECT public.pg_stat_statements_reset()");
    conn.Exec("SELECT pg_stat_reset_shared('wal')");
    s.backendCpuMs = -ProcessCpuMs(backend);
    s.clientCpuMs = -ThreadCpuMs();
    AddThreadUsage(s, -1);
}

void ReadServerStatistics(db::DbConnection& conn, ServerShare& s, qint64 backend)
{
    s.clientCpuMs += ThreadCpuMs();
    AddThreadUsage(s, 1);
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
    s.walFpi = Number(conn, "SELECT CAST(wal_fpi AS double precision) FROM pg_stat_wal");
    s.blocksRead = Number(conn, "SELECT CAST(sum(shared_blks_read) AS double precision)" + own);
    s.blocksDirtied = Number(conn, "SELECT CAST(sum(shared_blks_dirtied) AS double precision)" + own);
    s.blocksWritten = Number(conn, "SELECT CAST(sum(shared_blks_written) AS double precision)" + own);
    conn.Exec("SELECT pg_stat_clear_snapshot()");
    s.walFilesMade += Number(conn, kWalFilesSql);
    s.checkpoints += Number(conn, kCheckpointsSql);
    s.autovacuumSeen += Number(conn, kAutovacuumNowSql);
    s.autovacuumRuns += Number(conn, kAutovacuumRunsSql);
}

// What a server does on its own between a price import and the user's renewal: on
// PostgreSQL autovacuum (dead row versions, statistics) and the checkpointer; on SQLite
// the WAL's checkpoint.
void Settle(db::DbConnection& conn, const Run& given = {})
{
    const Run run = given ? given : On(conn);
    if (conn.IsRemote()) {
        run("VACUUM (ANALYZE) " + db::QuoteIdentifier(conn.TableSchema(suitetables::kArticleTable).name));
        run("VACUUM (ANALYZE) " + db::QuoteIdentifier(conn.TableSchema(QStringLiteral("PARTLIST")).name));
        run("CHECKPOINT");
    } else {
        conn.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
}

// The names the server gives the renewal's tables and columns, quoted.
struct PgNames {
    QString lists, articles, id, idOrgPart, data, vkeu, bzk, artn;
};

QString StoredName(const db::TableDef& def, const QString& field)
{
    for (const db::FieldDef& f : def.fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return db::QuoteIdentifier(f.name);
    return db::QuoteIdentifier(field);
}

PgNames NamesOf(db::DbConnection& conn)
{
    const db::TableDef lists = conn.TableSchema(QStringLiteral("PARTLIST"));
    const db::TableDef articles = conn.TableSchema(suitetables::kArticleTable);
    return {db::QuoteIdentifier(lists.name),          db::QuoteIdentifier(articles.name),
            StoredName(lists, QStringLiteral("ID")),  StoredName(lists, QStringLiteral("IdOrgPart")),
            StoredName(lists, QStringLiteral("DATA")), StoredName(articles, QStringLiteral("VKEU")),
            StoredName(articles, QStringLiteral("BZK")), StoredName(articles, QStringLiteral("ARTN"))};
}

// Every PostgreSQL renewal, the program's and the bare peer's, starts from the same data: the
// lists' DATA and the articles' VKEU as they stood before the first one (kept in tables of the
// schema), settled, then the raise, then (settled) once more. The statements run on the session
// that renews (`run`; none: `conn`): the server leaves the raise's old row versions in place for
// that session's reads, where another session's first read prunes them. Each side starts from a
// checkpoint: the tables and their indexes do not fit the server's buffers, and the raise's pages
// still dirty there were written out inside the side that needed their room (75 – 110 MB a side,
// as much as the background writer had not written yet). Each side finds the tables rewritten in the order of their
// key: the row versions of every side before would make a later side's work spread over more
// pages. Autovacuum stays off on the two tables: Settle does its work where a side asks for it,
// and autovacuum would land inside one side only.
void PrepareServerRun(db::DbConnection& conn, bool settled, const Run& given = {})
{
    const Run run = given ? given : On(conn);
    const PgNames n = NamesOf(conn);
    if (Number(conn, "SELECT CAST(count(*) AS double precision) FROM pg_tables WHERE schemaname = current_schema() "
                     "AND tablename = 'bench_start_prices'") == 0) {
        conn.Exec("DROP TABLE IF EXISTS bench_start_lists");
        conn.Exec("CREATE TABLE bench_start_lists AS SELECT " + n.id + " AS id, " + n.data + " AS data FROM " + n.lists);
        conn.Exec("CREATE TABLE bench_start_prices AS SELECT " + n.id + " AS id, " + n.vkeu + " AS vkeu FROM " +
                  n.articles);
    }
    for (const QString& table : {n.lists, n.articles})
        conn.Exec("ALTER TABLE " + table + " SET (autovacuum_enabled = false, toast.autovacuum_enabled = false)");
    run("UPDATE " + n.lists + " t SET " + n.data + " = s.data FROM bench_start_lists s WHERE t." + n.id +
        " = s.id AND t." + n.data + " IS DISTINCT FROM s.data");
    run("UPDATE " + n.articles + " t SET " + n.vkeu + " = s.vkeu FROM bench_start_prices s WHERE t." + n.id +
        " = s.id AND t." + n.vkeu + " IS DISTINCT FROM s.vkeu");
    // the rows on their pages in the order of their key, none left over from the sides before
    for (const QString& table : {conn.TableSchema(QStringLiteral("PARTLIST")).name,
                                 conn.TableSchema(suitetables::kArticleTable).name})
        run("CLUSTER " + db::QuoteIdentifier(table) + " USING " + db::QuoteIdentifier(table + "_pkey"));
    Settle(conn, run);
    RaiseLinePrices(conn, run);
    if (settled)
        Settle(conn, run);
    else
        run("CHECKPOINT");
}

// Before the program's first renewal: the prices of the lists' articles as raised; after it, what
// it wrote (the lists whose DATA and the articles whose VKEU it changed): the bare peer's values.
void NoteRaisedPrices(db::DbConnection& conn)
{
    const PgNames n = NamesOf(conn);
    conn.Exec("DROP TABLE IF EXISTS bench_raised_prices");
    conn.Exec("CREATE TABLE bench_raised_prices AS SELECT a." + n.id + " AS id, a." + n.vkeu + " AS vkeu FROM " +
              n.articles + " a WHERE a." + n.id + " IN (SELECT " + n.idOrgPart + " FROM " + n.lists + ")");
}

void NoteRenewed(db::DbConnection& conn)
{
    const PgNames n = NamesOf(conn);
    conn.Exec("DROP TABLE IF EXISTS bench_renewed_lists");
    conn.Exec("DROP TABLE IF EXISTS bench_renewed_prices");
    conn.Exec("CREATE TABLE bench_renewed_lists AS SELECT t." + n.id + " AS id, t." + n.data + " AS data FROM " +
              n.lists + " t JOIN bench_start_lists s ON s.id = t." + n.id + " WHERE t." + n.data +
              " IS DISTINCT FROM s.data");
    conn.Exec("CREATE TABLE bench_renewed_prices AS SELECT t." + n.id + " AS id, t." + n.vkeu + " AS vkeu FROM " +
              n.articles + " t JOIN bench_raised_prices r ON r.id = t." + n.id + " WHERE t." + n.vkeu +
              " IS DISTINCT FROM r.vkeu");
}

// How many of the renewed lists and prices the server holds now, and the sum of those prices.
struct Held {
    qint64 lists = 0, prices = 0;
    double priceSum = 0;
    // the sums are taken in different orders: equal to the cent
    bool operator==(const Held& o) const
    {
        return lists == o.lists && prices == o.prices && std::abs(priceSum - o.priceSum) < 0.005;
    }
};

Held HeldRenewed(db::DbConnection& conn)
{
    const PgNames n = NamesOf(conn);
    Held h;
    h.lists = qint64(Number(conn, "SELECT CAST(count(*) AS double precision) FROM bench_renewed_lists r JOIN " +
                                      n.lists + " t ON t." + n.id + " = r.id AND t." + n.data + " = r.data"));
    h.prices = qint64(Number(conn, "SELECT CAST(count(*) AS double precision) FROM bench_renewed_prices r JOIN " +
                                       n.articles + " t ON t." + n.id + " = r.id AND t." + n.vkeu + " = r.vkeu"));
    h.priceSum = Number(conn, "SELECT coalesce(sum(t." + n.vkeu + "), 0) FROM bench_renewed_prices r JOIN " + n.articles +
                                  " t ON t." + n.id + " = r.id AND t." + n.vkeu + " = r.vkeu");
    return h;
}

Held AllRenewed(db::DbConnection& conn)
{
    Held h;
    h.lists = qint64(Number(conn, "SELECT CAST(count(*) AS double precision) FROM bench_renewed_lists"));
    h.prices = qint64(Number(conn, "SELECT CAST(count(*) AS double precision) FROM bench_renewed_prices"));
    h.priceSum = Number(conn, "SELECT coalesce(sum(vkeu), 0) FROM bench_renewed_prices");
    return h;
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// The texts of the guarded writes a renewal sent (`guarded`: none kept when null).
Renewal RenewOn(const QString& folder, int serverTypes, bool settled, bool noteWritten = false,
                QStringList* guarded = nullptr)
{
    Renewal out;
    db::DbConnection conn;
    conn.Open(folder, serverTypes);
    if (guarded)
        conn.SetStatementObserver([guarded](const QString& sql, const QVariantList&) {
            if (sql.contains(QLatin1String("pg_try_advisory_xact_lock")) && !guarded->contains(sql))
                guarded->append(sql);
        });
    if (conn.IsRemote()) {
        PrepareServerRun(conn, settled);
        if (noteWritten)
            NoteRaisedPrices(conn);
    } else {
        // every run starts from a settled database: the raise and renewal of the run before
        // leave no dead row versions behind for this one
        Settle(conn);
        RaiseLinePrices(conn);
        if (settled)
            Settle(conn);
    }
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
    // SQLite's writes on the disk now: their writeback would meet the next side's WAL flushes
    if (!conn.IsRemote())
        Settle(conn);
    out.lists = r.done + int(r.articleGone.size());   // every list walked: those left without article too
    out.total = r.total;
    out.changed = int(r.changed.size());
    out.error = r.error;
    ReleasePartListAccess();
    if (conn.IsRemote() && noteWritten && out.error.isEmpty())
        NoteRenewed(conn);
    return out;
}

// --- the bare peer: libpq alone

// A one-dimensional binary array of `count` elements of type `element` (their bytes in `body`).
QByteArray BinaryArray(quint32 element, int count, const QByteArray& body, bool nulls = false)
{
    QByteArray a(20, Qt::Uninitialized);
    qToBigEndian<qint32>(1, a.data());
    qToBigEndian<qint32>(nulls ? 1 : 0, a.data() + 4);
    qToBigEndian<quint32>(element, a.data() + 8);
    qToBigEndian<qint32>(count, a.data() + 12);
    qToBigEndian<qint32>(1, a.data() + 16);
    return a + body;
}

void PutBig64(QByteArray& body, quint64 v)
{
    char b[8];
    qToBigEndian<quint64>(v, b);
    body.append(b, 8);
}

void PutLength(QByteArray& body, qint32 length)
{
    char b[4];
    qToBigEndian<qint32>(length, b);
    body.append(b, 4);
}

// An element of a binary array: its length, then its bytes.
void PutElement(QByteArray& body, qint64 id)
{
    PutLength(body, 8);
    PutBig64(body, quint64(id));
}

void PutElement(QByteArray& body, double v)
{
    PutLength(body, 8);
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    PutBig64(body, bits);
}

void PutElement(QByteArray& body, const QByteArray& bytes)
{
    PutLength(body, qint32(bytes.size()));
    body += bytes;
}

void PutElement(QByteArray& body, bool v)
{
    PutLength(body, 1);
    body.append(char(v ? 1 : 0));
}

void PutNull(QByteArray& body) { PutLength(body, -1); }

// An integer column of a binary result (int4 or int8).
qint64 IntAt(const PGresult* r, int row, int column)
{
    const char* v = PQgetvalue(r, row, column);
    return PQgetlength(r, row, column) == 8 ? qFromBigEndian<qint64>(v) : qFromBigEndian<qint32>(v);
}

// The results of one statement sent on the pipeline up to its end; the last, or the error's text.
QString TakeStatement(PGconn* pg, int* rows = nullptr, qint64* changed = nullptr, std::vector<PGresult*>* keep = nullptr)
{
    QString error;
    while (PGresult* r = PQgetResult(pg)) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        if (rows)
            *rows += PQntuples(r);
        if (changed)
            *changed += QByteArray(PQcmdTuples(r)).toLongLong();
        if (keep && st == PGRES_TUPLES_OK)
            keep->push_back(r);
        else
            PQclear(r);
    }
    return error;
}

QString TakeSync(PGconn* pg)
{
    PGresult* r = PQgetResult(pg);
    const bool ok = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    return ok ? QString() : QStringLiteral("no pipeline sync");
}

// What the bare peer writes: per list its new DATA, per article its new VKEU (read from what the
// program's renewal wrote, before the time is taken).
struct BareValues {
    QHash<qint64, QByteArray> data;
    QHash<qint64, double> prices;
};

BareValues ReadBareValues(db::DbConnection& conn)
{
    BareValues v;
    db::Query lists(conn, QStringLiteral("SELECT id, data FROM bench_renewed_lists"));
    lists.Exec();
    while (lists.Next())
        v.data.insert(lists.Value(0).toLongLong(), lists.Value(1).toByteArray());
    db::Query prices(conn, QStringLiteral("SELECT id, vkeu FROM bench_renewed_prices"));
    prices.Exec();
    while (prices.Next())
        v.prices.insert(prices.Value(0).toLongLong(), prices.Value(1).toDouble());
    return v;
}

struct BareRenewal {
    double ms = -1;
    qint64 listsRead = 0, listsWritten = 0, pricesWritten = 0, batches = 0;
    QString error;
    ServerShare share;
};

// The program's guarded write as it sends it, its parameters numbered: per shape (which of the
// list's DATA and the article's VKEU a batch writes) its text, taken from the program's first
// renewal; and the tables' numbers its advisory locks are keyed by.
struct GuardedStatements {
    QByteArray both, listsOnly, pricesOnly;
    qint64 listsOid = 0, articlesOid = 0;
    const QByteArray& Of(bool lists, bool prices) const { return lists && prices ? both : lists ? listsOnly : pricesOnly; }
};

QByteArray NumberedParameters(const QString& sql)
{
    QString out;
    int n = 0;
    for (const QChar c : sql)
        out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
    return out.toUtf8();
}

GuardedStatements GuardedOf(const QStringList& sent, db::DbConnection& conn, const QString& schema)
{
    GuardedStatements g;
    for (const QString& sql : sent) {
        // part 0 the list, part 1 its article; an update of a part only where the batch writes it
        const bool lists = sql.contains(QLatin1String("u0 AS (UPDATE")), prices = sql.contains(QLatin1String("u1 AS (UPDATE"));
        (lists && prices ? g.both : lists ? g.listsOnly : g.pricesOnly) = NumberedParameters(sql);
    }
    const PgNames n = NamesOf(conn);
    const auto oid = [&](const QString& table) {
        return qint64(Number(conn, "SELECT CAST(CAST(CAST(to_regclass(CAST('" + db::QuoteIdentifier(schema) + "." + table +
                                       "' AS text)) AS oid) AS bigint) AS double precision)"));
    };
    g.listsOid = oid(n.lists);
    g.articlesOid = oid(n.articles);
    return g;
}

// The same work to the same point with libpq alone on the same data: the count of the lists, every
// article's price, then page by page (250 lists in order of their ID, each with its article) the
// read of the next page and the write of this page's new DATA and VKEU, one transaction, on one
// pipeline, as the program's renewal sends its reads ahead of its writes. The write is either two
// plain `UPDATE … FROM unnest($1, $2)` with binary arrays and their commit, or (`guarded`) the
// program's own statement: each list and its article locked (advisory and row locks), compared
// with what the page read and written in one statement, every group of the page written or the
// run fails.
BareRenewal BareRenewOn(const QString& schema, bool settled, const BareValues& values,
                        const GuardedStatements* guarded = nullptr)
{
    BareRenewal out;
    db::DbConnection conn;
    conn.Open(schema, db::stRemote);
    const PgNames n = NamesOf(conn);
    PGconn* pg = PQconnectdb("");
    if (PQstatus(pg) != CONNECTION_OK) {
        out.error = QString::fromUtf8(PQerrorMessage(pg));
        PQfinish(pg);
        return out;
    }
    PQclear(PQexec(pg, ("SET search_path TO " + db::QuoteIdentifier(schema)).toUtf8().constData()));
    QString setupError;
    PrepareServerRun(conn, settled, [&](const QString& sql) {
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK && setupError.isEmpty())
            setupError = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    });
    if (!setupError.isEmpty()) {
        out.error = setupError;
        PQfinish(pg);
        return out;
    }
    // the program's bulk jobs leave the full-text index's pending entries to autovacuum so
    PQclear(PQexec(pg, "SET gin_pending_list_limit = '64MB'"));
    const QByteArray count = ("SELECT count(*) FROM " + n.lists).toUtf8();
    // the articles' prices as the program reads them: one row of two arrays
    const QByteArray prices =
        ("SELECT array_agg(" + n.id + "), array_agg(" + n.vkeu + ") FROM " + n.articles).toUtf8();
    const QByteArray page = ("SELECT a." + n.id + ", a." + n.idOrgPart + ", a." + n.data + ", b." + n.id + ", b." +
                             n.bzk + ", b." + n.artn + ", b." + n.vkeu + " FROM " + n.lists + " a LEFT JOIN " +
                             n.articles + " b ON b." + n.id + " = a." + n.idOrgPart + " WHERE a." + n.id +
                             " > $1 ORDER BY a." + n.id + " LIMIT 250")
                                .toUtf8();
    const QByteArray writeLists = ("UPDATE " + n.lists + " t SET " + n.data + " = u.data FROM unnest($1, $2) AS u(id, " +
                                   "data) WHERE t." + n.id + " = u.id")
                                      .toUtf8();
    const QByteArray writePrices = ("UPDATE " + n.articles + " t SET " + n.vkeu + " = u.vkeu FROM unnest($1, $2) AS " +
                                    "u(id, vkeu) WHERE t." + n.id + " = u.id")
                                       .toUtf8();
    const Oid pageTypes[] = {20}, listTypes[] = {1016, 1001}, priceTypes[] = {1016, 1022};
    const bool measured = StatementStatistics(conn);
    const qint64 backend = PQbackendPID(pg);
    if (measured)
        ResetServerStatistics(conn, out.share, backend);
    const auto sendPage = [&](qint64 after) {
        const QByteArray key = QByteArray::number(after);
        const char* v[] = {key.constData()};
        return PQsendQueryParams(pg, page.constData(), 1, pageTypes, v, nullptr, nullptr, 1) == 1 &&
               PQpipelineSync(pg) == 1;
    };
    const auto sendWrite = [&](const QByteArray& sql, const Oid* types, const QByteArray& ids, const QByteArray& vals) {
        const char* v[] = {ids.constData(), vals.constData()};
        const int lengths[] = {int(ids.size()), int(vals.size())}, formats[] = {1, 1};
        return PQsendQueryParams(pg, sql.constData(), 2, types, v, lengths, formats, 1) == 1;
    };
    // the columns of the guarded write, as the program binds them: the group's number; per part its
    // record, lock key, whether it is written, the value expected and the value written
    enum { kG, kId0, kKey0, kWrite0, kData0, kSet0, kId1, kKey1, kWrite1, kVkeu1, kSet1, kColumns };
    const auto sendGuarded = [&](QByteArray (&c)[kColumns], int groups, bool lists, bool changedPrices) {
        const quint32 types[kColumns] = {20, 20, 20, 16, 17, 17, 20, 20, 16, 701, 701};
        std::vector<QByteArray> arrays;
        for (int k = 0; k < kColumns; ++k) {
            if ((k == kSet0 && !lists) || (k == kSet1 && !changedPrices))
                continue;   // a part no group of the batch writes has no column of values
            arrays.push_back(BinaryArray(types[k], groups, c[k], k == kSet0 || k == kSet1));
        }
        std::vector<const char*> v;
        std::vector<int> lengths, formats;
        for (const QByteArray& a : arrays) {
            v.push_back(a.constData());
            lengths.push_back(int(a.size()));
            formats.push_back(1);
        }
        const QByteArray& sql = guarded->Of(lists, changedPrices);
        return !sql.isEmpty() &&
               PQsendQueryParams(pg, sql.constData(), int(arrays.size()), nullptr, v.data(), lengths.data(),
                                 formats.data(), 0) == 1;
    };
    out.ms = Millis([&] {
        const auto fail = [&](const QString& e) { out.error = e.isEmpty() ? QString::fromUtf8(PQerrorMessage(pg)) : e; };
        PGresult* r = PQexecParams(pg, count.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        const qint64 total = PQresultStatus(r) == PGRES_TUPLES_OK ? IntAt(r, 0, 0) : -1;
        PQclear(r);
        r = PQexecParams(pg, prices.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        const int articles = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0)
                                 ? PQgetlength(r, 0, 0)
                                 : -1;
        PQclear(r);
        if (total < 0 || articles <= 0 || PQenterPipelineMode(pg) != 1 || !sendPage(0))
            return fail(QString());
        std::vector<PGresult*> rows;
        QString e = TakeStatement(pg, nullptr, nullptr, &rows);
        if (e.isEmpty())
            e = TakeSync(pg);
        while (e.isEmpty() && !rows.empty() && PQntuples(rows.front()) > 0) {
            PGresult* current = rows.front();
            rows.clear();
            const int count = PQntuples(current);
            out.listsRead += count;
            if (!sendPage(IntAt(current, count - 1, 0)))
                return PQclear(current), fail(QString());
            QByteArray listIds, data, priceIds, vkeu;
            QByteArray columns[kColumns];
            int lists = 0, changedPrices = 0, groups = 0;
            for (int i = 0; i < count; ++i) {
                if (PQgetisnull(current, i, 3))
                    continue;   // no article: left as it is
                const qint64 list = IntAt(current, i, 0), article = IntAt(current, i, 3);
                const auto d = values.data.constFind(list);
                const auto p = values.prices.constFind(article);
                const bool writesList = d != values.data.constEnd(), writesPrice = p != values.prices.constEnd();
                if (guarded && (writesList || writesPrice)) {
                    PutElement(columns[kG], qint64(groups++));
                    PutElement(columns[kId0], list);
                    PutElement(columns[kKey0], qint64((quint64(guarded->listsOid) << 32) | quint32(list)));
                    PutElement(columns[kWrite0], writesList);
                    PutElement(columns[kData0], QByteArray(PQgetvalue(current, i, 2), PQgetlength(current, i, 2)));
                    writesList ? PutElement(columns[kSet0], d.value()) : PutNull(columns[kSet0]);
                    PutElement(columns[kId1], article);
                    PutElement(columns[kKey1], qint64((quint64(guarded->articlesOid) << 32) | quint32(article)));
                    PutElement(columns[kWrite1], writesPrice);
                    // a price the server holds none of the program reads as 0
                    double read = 0;
                    if (!PQgetisnull(current, i, 6)) {
                        const quint64 bits = qFromBigEndian<quint64>(PQgetvalue(current, i, 6));
                        std::memcpy(&read, &bits, 8);
                    }
                    PutElement(columns[kVkeu1], read);
                    writesPrice ? PutElement(columns[kSet1], p.value()) : PutNull(columns[kSet1]);
                }
                if (writesList) {
                    PutElement(listIds, list);
                    PutElement(data, d.value());
                    ++lists;
                }
                if (writesPrice) {
                    PutElement(priceIds, article);
                    PutElement(vkeu, p.value());
                    ++changedPrices;
                }
            }
            PQclear(current);
            // this page's writes, one transaction: after the read of the next page on the pipeline
            bool sent = true;
            if (guarded && groups > 0) {
                sent = sendGuarded(columns, groups, lists > 0, changedPrices > 0);
            } else if (!guarded) {
                if (lists > 0)
                    sent = sendWrite(writeLists, listTypes, BinaryArray(20, lists, listIds), BinaryArray(17, lists, data));
                if (sent && changedPrices > 0)
                    sent = sendWrite(writePrices, priceTypes, BinaryArray(20, changedPrices, priceIds),
                                     BinaryArray(701, changedPrices, vkeu));
            }
            const bool writes = lists > 0 || changedPrices > 0;
            if (!sent || (writes && PQpipelineSync(pg) != 1))
                return fail(sent ? QString() : QStringLiteral("the program sent no guarded write of this shape"));
            e = TakeStatement(pg, nullptr, nullptr, &rows);
            if (e.isEmpty())
                e = TakeSync(pg);
            if (guarded && writes && e.isEmpty()) {
                // the rows of the groups written: each one, or another session held or changed a record
                int written = 0;
                e = TakeStatement(pg, &written);
                if (e.isEmpty() && written != groups)
                    e = QStringLiteral("the guarded write passed %1 of %2 groups").arg(groups - written).arg(groups);
                if (e.isEmpty()) {
                    out.listsWritten += lists;
                    out.pricesWritten += changedPrices;
                }
            }
            if (!guarded && lists > 0 && e.isEmpty())
                e = TakeStatement(pg, nullptr, &out.listsWritten);
            if (!guarded && changedPrices > 0 && e.isEmpty())
                e = TakeStatement(pg, nullptr, &out.pricesWritten);
            if (writes && e.isEmpty()) {
                e = TakeSync(pg);
                ++out.batches;
            }
        }
        for (PGresult* left : rows)
            PQclear(left);
        if (!e.isEmpty())
            fail(e);
        PQexitPipelineMode(pg);
    });
    if (measured) {
        // the bare session's WAL figures are counted once it is idle; read from the other session
        PQclear(PQexec(pg, "SELECT pg_stat_force_next_flush()"));
        ReadServerStatistics(conn, out.share, backend);
    }
    PQfinish(pg);
    return out;
}

void PrintShare(const ServerShare& sh)
{
    std::printf("    server: %.0f statements, executing %.0f ms, planning %.0f ms, its process's CPU %.0f ms; "
                "WAL %.1f MB, %.0f flushes %.0f ms, writes %.0f ms; the client's CPU %.0f ms (user %.0f, kernel %.0f; "
                "%.0f page faults, %.0f waits, %.0f preemptions)\n",
                sh.statements, sh.execMs, sh.planMs, sh.backendCpuMs, sh.walMb, sh.walSyncs, sh.walSyncMs, sh.walWriteMs,
                sh.clientCpuMs, sh.clientUserMs, sh.clientSystemMs, sh.clientFaults, sh.clientWaits,
                sh.clientPreemptions);
    std::printf("    blocks read %.0f, dirtied %.0f, written %.0f; full-page images %.0f; WAL files made %.0f; "
                "checkpoints %.0f; autovacuum workers seen %.0f, runs ended %.0f\n",
                sh.blocksRead, sh.blocksDirtied, sh.blocksWritten, sh.walFpi, sh.walFilesMade, sh.checkpoints,
                sh.autovacuumSeen, sh.autovacuumRuns);
    std::printf("%s", qPrintable(sh.statementsByTime));
}

// The program's first renewal on the prepared data (uncounted), `check` opened on its schema: the
// values it writes, which the peers write too, and its guarded statement; an error text where
// there is no data or it renewed or wrote nothing.
struct FirstRenewal {
    Renewal first;
    Held expected;
    BareValues values;
    GuardedStatements guarded;
};

QString RenewFirst(const QString& schema, bool settled, db::DbConnection& check, FirstRenewal& out)
{
    if (!EnsureRemoteRenewData())
        return QStringLiteral("demodata failed");
    check.Open(schema, db::stRemote);
    QStringList sent;
    out.first = RenewOn(schema, db::stRemote, settled, true, &sent);
    const Renewal& first = out.first;
    if (!first.error.isEmpty() || first.lists == 0 || first.lists != first.total || first.changed == 0)
        return first.error.isEmpty() ? QStringLiteral("PostgreSQL renewed nothing") : first.error;
    out.expected = AllRenewed(check);
    out.values = ReadBareValues(check);
    out.guarded = GuardedOf(sent, check, schema);
    const Held& expected = out.expected;
    const Held held = HeldRenewed(check);
    if (expected.lists == 0 || expected.prices == 0 || !(held == expected))
        return QStringLiteral("the program's first renewal wrote nothing: %1 lists, %2 prices (%3); the "
                              "server holds %4, %5 (%6)")
            .arg(expected.lists).arg(expected.prices).arg(expected.priceSum)
            .arg(held.lists).arg(held.prices).arg(held.priceSum);
    if (sent.isEmpty() || out.guarded.listsOid == 0 || out.guarded.articlesOid == 0)
        return QStringLiteral("the program's first renewal sent no guarded write");
    std::printf("  the program's first renewal (uncounted): %.0f ms, %d lists, %d changed; it wrote %lld lists' DATA "
                "and %lld prices (sum %.2f) with %lld shape(s) of its guarded statement\n",
                first.ms, first.lists, first.changed, expected.lists, expected.prices, expected.priceSum,
                qint64(sent.size()));
    return QString();
}

// Renewing 10,000 lists, five rounds: SQLite, and on PostgreSQL the program and two bare libpq
// peers (the three in turns first), each PostgreSQL side on the same data (PrepareServerRun)
// writing the same values, which one uncounted renewal of the program gave first: one peer with
// plain updates, one with the program's own guarded statement. A side that leaves other values
// than those on the server, or did not walk every list, fails the run. The counters are the
// medians, the program over each peer pair by pair, its own CPU over the guarded peer's, and the
// load (1 minute) of the run.
// Argument 0: right after the price raise; 1: after the servers settled (Settle).
void BM_Renew10000BothServers(benchmark::State& state)
{
    const bool settled = state.range(0) != 0;
    const QString local = LocalRenewFolder();
    const QString schema = QString::fromLatin1(kSchema);
    if (local.isEmpty()) {
        state.SkipWithError("demodata failed");
        return;
    }
    db::DbConnection check;
    FirstRenewal prepared;
    if (const QString e = RenewFirst(schema, settled, check, prepared); !e.isEmpty()) {
        state.SkipWithError(qPrintable(e));
        return;
    }
    const Renewal& first = prepared.first;
    const Held& expected = prepared.expected;
    const BareValues& values = prepared.values;
    const GuardedStatements& guarded = prepared.guarded;
    std::vector<double> sqlite, pg, bare, guardedMs, pairs, guardedPairs, guardCost, cpuPairs, loads;
    std::vector<ServerShare> shares, bareShares, guardedShares;
    int lists = 0, changed = 0;
    // after each PostgreSQL side: the server holds every value the program's first renewal wrote
    const auto wroteAll = [&](const char* side) {
        const Held h = HeldRenewed(check);
        if (h == expected)
            return true;
        const QString e = QStringLiteral("%1 left %2 of %3 renewed lists, %4 of %5 prices")
                              .arg(QLatin1String(side)).arg(h.lists).arg(expected.lists).arg(h.prices).arg(expected.prices);
        state.SkipWithError(qPrintable(e));
        return false;
    };
    enum Side { kProgram, kGuarded, kPlain };
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            loads.push_back(LoadAverage());
            const Renewal l = RenewOn(local, db::stLocal, settled);
            if (!l.error.isEmpty() || l.lists == 0 || l.lists != l.total || l.changed == 0) {
                state.SkipWithError(l.error.isEmpty() ? "SQLite renewed nothing" : qPrintable(l.error));
                return;
            }
            sqlite.push_back(l.ms);
            std::printf("  SQLite: %.0f ms (%d lists, %d changed), load %.1f\n", l.ms, l.lists, l.changed, loads.back());
            double ms[3] = {}, cpu[3] = {};
            // each side first in turn
            for (int k = 0; k < 3; ++k) {
                const Side side = Side((i + k) % 3);
                const double load = LoadAverage();
                if (side != kProgram) {
                    const bool guard = side == kGuarded;
                    const char* name = guard ? "the guarded peer" : "the plain peer";
                    const BareRenewal r = BareRenewOn(schema, settled, values, guard ? &guarded : nullptr);
                    if (!r.error.isEmpty()) {
                        state.SkipWithError(qPrintable(QLatin1String(name) + ": " + r.error));
                        return;
                    }
                    if (r.listsRead != first.total || r.listsWritten != expected.lists ||
                        r.pricesWritten != expected.prices || !wroteAll(name))
                        return state.SkipWithError("a bare peer read or wrote another number of lists");
                    ms[side] = r.ms;
                    cpu[side] = r.share.clientCpuMs;
                    std::printf("  PostgreSQL, bare libpq, %s: %.0f ms (%lld lists read, %lld DATA and %lld VKEU "
                                "written in %lld transactions), load %.1f\n",
                                guard ? "the program's guarded statement" : "plain updates", r.ms, r.listsRead,
                                r.listsWritten, r.pricesWritten, r.batches, load);
                    if (r.share.statements > 0) {
                        (guard ? guardedShares : bareShares).push_back(r.share);
                        PrintShare(r.share);
                    }
                } else {
                    const Renewal r = RenewOn(schema, db::stRemote, settled);
                    if (!r.error.isEmpty()) {
                        state.SkipWithError(qPrintable(r.error));
                        return;
                    }
                    // every line article's price was raised: a renewal that changed nothing, did not
                    // walk every list or wrote other values did not do its work
                    if (r.lists == 0 || r.lists != r.total || r.changed != first.changed || !wroteAll("the program"))
                        return state.SkipWithError("PostgreSQL renewed nothing or other lists");
                    ms[side] = r.ms;
                    cpu[side] = r.share.clientCpuMs;
                    lists = r.lists;
                    changed = r.changed;
                    std::printf("  PostgreSQL, the program: %.0f ms (%d lists, %d changed), load %.1f\n", r.ms, r.lists,
                                r.changed, load);
                    if (r.share.statements > 0) {
                        shares.push_back(r.share);
                        PrintShare(r.share);
                    }
                }
                loads.push_back(load);
                std::fflush(stdout);
            }
            pg.push_back(ms[kProgram]);
            guardedMs.push_back(ms[kGuarded]);
            bare.push_back(ms[kPlain]);
            guardedPairs.push_back(ms[kProgram] / ms[kGuarded]);
            pairs.push_back(ms[kProgram] / ms[kPlain]);
            guardCost.push_back(ms[kGuarded] / ms[kPlain]);
            if (cpu[kGuarded] > 0)
                cpuPairs.push_back(cpu[kProgram] / cpu[kGuarded]);
            std::printf("  round %d: the program / the guarded peer %.2f x (own CPU %.0f / %.0f ms = %.2f x), / the "
                        "plain peer %.2f x, / SQLite %.2f x; the guarded peer / the plain one %.2f x\n",
                        i + 1, guardedPairs.back(), cpu[kProgram], cpu[kGuarded],
                        cpu[kGuarded] > 0 ? cpu[kProgram] / cpu[kGuarded] : 0.0, pairs.back(), ms[kProgram] / l.ms,
                        guardCost.back());
        }
    }
    state.counters["sqlite_ms"] = Median(sqlite);
    state.counters["pg_ms"] = Median(pg);
    state.counters["guarded_pg_ms"] = Median(guardedMs);
    state.counters["bare_pg_ms"] = Median(bare);
    state.counters["ratio_guarded_pairs_median"] = Median(guardedPairs);
    state.counters["ratio_guarded_pairs_max"] = *std::max_element(guardedPairs.begin(), guardedPairs.end());
    state.counters["ratio_bare_pairs_median"] = Median(pairs);
    state.counters["ratio_bare_pairs_max"] = *std::max_element(pairs.begin(), pairs.end());
    state.counters["guard_cost_median"] = Median(guardCost);
    if (!cpuPairs.empty())
        state.counters["own_cpu_ratio_median"] = Median(cpuPairs);
    state.counters["ratio_sqlite"] = Median(pg) / Median(sqlite);
    state.counters["load_min"] = *std::min_element(loads.begin(), loads.end());
    state.counters["load_max"] = *std::max_element(loads.begin(), loads.end());
    // the server's share of each side, medians
    for (const auto& [side, all] :
         {std::pair{"pg", &shares}, std::pair{"guarded", &guardedShares}, std::pair{"bare", &bareShares}}) {
        if (all->empty())
            continue;
        const std::pair<const char*, double ServerShare::*> fields[] = {
            {"statements", &ServerShare::statements},  {"server_exec_ms", &ServerShare::execMs},
            {"server_cpu_ms", &ServerShare::backendCpuMs}, {"wal_flush_ms", &ServerShare::walSyncMs},
            {"wal_flushes", &ServerShare::walSyncs},   {"client_cpu_ms", &ServerShare::clientCpuMs}};
        for (const auto& [name, field] : fields) {
            std::vector<double> v;
            for (const ServerShare& sh : *all)
                v.push_back(sh.*field);
            state.counters[std::string(side) + "_" + name] = Median(v);
        }
    }
    state.SetLabel(std::to_string(lists) + " lists, " + std::to_string(changed) + " changed; " +
                   ServerSettings().toStdString());
}
BENCHMARK(BM_Renew10000BothServers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One renewal of 10,000 settled lists by the program, then one by the guarded peer, each with its
// thread's usage: for a profiler, e.g. callgrind with --toggle-collect on RenewPartListPrices and
// on BareRenewOn.
void BM_Renew10000Once(benchmark::State& state)
{
    const QString schema = QString::fromLatin1(kSchema);
    db::DbConnection check;
    FirstRenewal prepared;
    if (const QString e = RenewFirst(schema, true, check, prepared); !e.isEmpty()) {
        state.SkipWithError(qPrintable(e));
        return;
    }
    for (auto _ : state) {
        const Renewal r = RenewOn(schema, db::stRemote, true);
        if (!r.error.isEmpty() || r.changed != prepared.first.changed || !(HeldRenewed(check) == prepared.expected))
            return state.SkipWithError("the program renewed other lists");
        std::printf("  the program: %.0f ms\n", r.ms);
        PrintShare(r.share);
        const BareRenewal b = BareRenewOn(schema, true, prepared.values, &prepared.guarded);
        if (!b.error.isEmpty() || !(HeldRenewed(check) == prepared.expected))
            return state.SkipWithError("the guarded peer wrote other values");
        std::printf("  the guarded peer: %.0f ms\n", b.ms);
        PrintShare(b.share);
        state.counters["own_cpu_ratio"] = r.share.clientCpuMs / b.share.clientCpuMs;
    }
}
BENCHMARK(BM_Renew10000Once)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a save sent the server: per statement its calls, execution time, rows, WAL (records,
// full-page images, bytes) and shared blocks (hit, read, dirtied, written), summed over the saves.
struct SaveStatement {
    double calls = 0, execMs = 0, rows = 0, walRecords = 0, walFpi = 0, walBytes = 0, hit = 0, read = 0,
           dirtied = 0, written = 0, plans = 0, planMs = 0;
};
struct SaveWal {
    double syncs = 0, syncMs = 0, writeMs = 0, kb = 0, records = 0, fpi = 0;
};

// The save's WAL (the whole server's, while the save ran alone) and statements, added to the
// sums; the save's own WAL figures returned.
SaveWal NoteSaveStatements(db::DbConnection& conn, QMap<QString, SaveStatement>& statements, SaveWal& wal)
{
    conn.Exec("SELECT pg_stat_force_next_flush()");   // this session's WAL figures, once it is idle
    SaveWal one;
    db::Query w(conn, "SELECT CAST(wal_sync AS double precision), wal_sync_time, wal_write_time, "
                      "CAST(wal_bytes AS double precision) / 1024, CAST(wal_records AS double precision), "
                      "CAST(wal_fpi AS double precision) FROM pg_stat_wal");
    w.Exec();
    if (w.Next())
        one = {w.Value(0).toDouble(), w.Value(1).toDouble(), w.Value(2).toDouble(), w.Value(3).toDouble(),
               w.Value(4).toDouble(), w.Value(5).toDouble()};
    wal.syncs += one.syncs;
    wal.syncMs += one.syncMs;
    wal.writeMs += one.writeMs;
    wal.kb += one.kb;
    wal.records += one.records;
    wal.fpi += one.fpi;
    db::Query q(conn, "SELECT CAST(calls AS double precision), total_exec_time, regexp_replace(query, '\\s+', ' ', 'g'), "
                      "CAST(rows AS double precision), CAST(wal_records AS double precision), "
                      "CAST(wal_fpi AS double precision), CAST(wal_bytes AS double precision), "
                      "CAST(shared_blks_hit AS double precision), CAST(shared_blks_read AS double precision), "
                      "CAST(shared_blks_dirtied AS double precision), CAST(shared_blks_written AS double precision), "
                      "CAST(plans AS double precision), total_plan_time "
                      "FROM public.pg_stat_statements WHERE query NOT LIKE '%pg_stat%'");
    q.Exec();
    while (q.Next()) {
        SaveStatement& s = statements[q.Value(2).toString()];
        s.calls += q.Value(0).toDouble();
        s.execMs += q.Value(1).toDouble();
        s.rows += q.Value(3).toDouble();
        s.walRecords += q.Value(4).toDouble();
        s.walFpi += q.Value(5).toDouble();
        s.walBytes += q.Value(6).toDouble();
        s.hit += q.Value(7).toDouble();
        s.read += q.Value(8).toDouble();
        s.dirtied += q.Value(9).toDouble();
        s.written += q.Value(10).toDouble();
        s.plans += q.Value(11).toDouble();
        s.planMs += q.Value(12).toDouble();
    }
    return one;
}

void PrintSaveStatements(const QMap<QString, SaveStatement>& statements, const SaveWal& wal, int saves)
{
    if (statements.isEmpty() || saves == 0)
        return;
    double calls = 0, execMs = 0, plans = 0, planMs = 0;
    for (const SaveStatement& s : statements) {
        calls += s.calls;
        execMs += s.execMs;
        plans += s.plans;
        planMs += s.planMs;
    }
    // plans are counted where the server runs with pg_stat_statements.track_planning
    std::printf("PostgreSQL save: %.1f statements, %.2f ms executing on the server per save; %.1f plans made taking "
                "%.2f ms\n", calls / saves, execMs / saves, plans / saves, planMs / saves);
    std::printf("  the WAL: %.1f KB in %.1f records, %.1f full pages, %.1f flushes taking %.2f ms, writes %.2f ms "
                "per save\n", wal.kb / saves, wal.records / saves, wal.fpi / saves, wal.syncs / saves,
                wal.syncMs / saves, wal.writeMs / saves);
    std::printf("  per save: calls × ms executing, plans × ms, rows, WAL records / full pages / KB, blocks hit / read / "
                "dirtied / written\n");
    for (auto it = statements.cbegin(); it != statements.cend(); ++it)
        std::printf("  %5.1f × %6.2f ms, %4.1f × %5.2f ms, %6.1f rows, WAL %5.1f / %4.1f / %6.1f KB, blocks %6.1f / %4.1f / "
                    "%4.1f / %4.1f: %s\n",
                    it->calls / saves, it->execMs / saves, it->plans / saves, it->planMs / saves, it->rows / saves,
                    it->walRecords / saves,
                    it->walFpi / saves, it->walBytes / saves / 1024, it->hit / saves, it->read / saves,
                    it->dirtied / saves, it->written / saves, qPrintable(it.key().left(110)));
    std::fflush(stdout);
}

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

// Edits beside the quantity, one kind per save in turn: a price, a second line, a name, an
// empty row at the end (removed by the save).
void VaryEdit(TDataGridModel& grid, int save)
{
    const int row = 2 + save % 7;
    switch (save % 4) {
    case 0:
        grid.SetFieldCell(QStringLiteral("Einzelbetrag"), row, QStringLiteral("12,3456"));
        break;
    case 1:
        grid.SetCells(-2, row, QStringLiteral("Zweite Zeile %1\r\nnoch eine: äöü €").arg(save));
        break;
    case 2:
        grid.SetFieldCell(QStringLiteral("Bezeichnung1"), row, QStringLiteral("Schraube „%1“ ß").arg(save));
        break;
    default:
        grid.SetRowCount(grid.RowCount() + 1);
        break;
    }
}

// The stored list's DATA (its SHA-256 and size) and the article's VKEU, one line per save.
void DumpStored(QFile& file, ListData& d, const char* server, int save)
{
    db::SqlTable lists(&d.conn, QStringLiteral("PARTLIST"), QStringLiteral("IDORGPART"));
    db::SqlTable articles(&d.conn, QStringLiteral("ArtikelMain"), QStringLiteral("ID"));
    lists.Open();
    articles.Open();
    const QByteArray data = lists.FindKey({d.set}) ? lists.FieldByName(QStringLiteral("DATA"))->AsBytes() : QByteArray();
    const double vkeu = articles.FindKey({d.set}) ? articles.FieldByName(QStringLiteral("VKEU"))->AsFloat() : -1;
    file.write(QByteArray(server) + " save " + QByteArray::number(save + 1) + ": DATA " +
               QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + " (" +
               QByteArray::number(data.size()) + " bytes), VKEU " + QByteArray::number(vkeu, 'g', 17) + "\n");
    file.flush();
}

// The editor's cycle on a list of 1,000 lines: open (read, scale, fill, totals), one
// quantity changed, save (the loaded list compared, text and VKEU in one transaction);
// ten cycles on each server alternately (PARTLIST_BENCH_SAVES sets another number), medians of
// open and save. After each save the stored list is read back into a fresh grid: its lines and
// the changed quantity, or the run refuses. The CPU and the wait for a CPU of the server process
// and of the program's thread during each PostgreSQL save are printed beside the WAL it wrote,
// with the times the thread blocked for the server's answers (its wake-ups) and was preempted.
void BM_EditSave1000BothServers(benchmark::State& state)
{
    ListData local(false), remote(true);
    std::vector<double> open[2], save[2], saveCpu[2];
    const bool statistics = StatementStatistics(remote.conn);
    QMap<QString, SaveStatement> statements;
    SaveWal wal;
    int n = 0;
    const int saves = qEnvironmentVariableIntValue("PARTLIST_BENCH_SAVES") > 0
                          ? qEnvironmentVariableIntValue("PARTLIST_BENCH_SAVES") : 10;
    const qint64 backend = qint64(Number(remote.conn, "SELECT pg_backend_pid()"));
    std::vector<double> serverCpu, serverWait, clientWait, clientBlocks, clientPreempted;
    // PARTLIST_BENCH_STORED=FILE: each save varies its edit and writes what was stored to FILE
    QFile dump(qEnvironmentVariable("PARTLIST_BENCH_STORED"));
    if (!dump.fileName().isEmpty() && !dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("PARTLIST_BENCH_STORED cannot be written");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < saves; ++i)
            for (ListData* d : {&local, &remote}) {
                const int k = d == &remote;
                auto grid = MakeGrid();
                TOpenedPartList opened;
                open[k].push_back(Millis([&] { opened = OpenArticlePartList(d->articles.get(), d->set, *grid, 19, 7); }));
                const int lines = grid->RowCount();
                grid->SetFieldCell(QStringLiteral("Stueck"), 1, QString::number(++n % 5 + 1));
                if (dump.isOpen())
                    VaryEdit(*grid, i);
                QString answer;
                TPartListConflict conflict;
                // the server's own work beside the save: checkpoints, autovacuum's workers
                double checkpoints = 0, autovacuum = 0;
                if (k && statistics) {
                    d->conn.Exec("SELECT public.pg_stat_statements_reset()");
                    d->conn.Exec("SELECT pg_stat_reset_shared('wal')");
                    d->conn.Exec("SELECT pg_stat_clear_snapshot()");
                    checkpoints = -Number(d->conn, kCheckpointsSql);
                    autovacuum = Number(d->conn, kAutovacuumNowSql);
                }
                const double cpu = ThreadCpuMs();
                const SchedTimes before = k ? ProcessSchedTimes(backend) : SchedTimes{}, own = ThreadSchedTimes();
                const ThreadUsage usage = ReadThreadUsage();
                save[k].push_back(Millis([&] {
                    answer = SaveArticlePartList(d->articles.get(), d->set, *grid, kPrintPartList, &opened.stamp, &conflict);
                }));
                saveCpu[k].push_back(ThreadCpuMs() - cpu);
                if (k) {
                    const SchedTimes after = ProcessSchedTimes(backend);
                    const ThreadUsage used = ReadThreadUsage();
                    serverCpu.push_back(after.cpuMs - before.cpuMs);
                    serverWait.push_back(after.waitMs - before.waitMs);
                    clientWait.push_back(ThreadSchedTimes().waitMs - own.waitMs);
                    // the thread blocks only for the server's answers here: once per round trip
                    // whose answer had not come yet, each a wake-up that may wait for a CPU
                    clientBlocks.push_back(used.waits - usage.waits);
                    clientPreempted.push_back(used.preemptions - usage.preemptions);
                }
                if (k && statistics) {
                    d->conn.Exec("SELECT pg_stat_clear_snapshot()");
                    checkpoints += Number(d->conn, kCheckpointsSql);
                    autovacuum = std::max(autovacuum, Number(d->conn, kAutovacuumNowSql));
                    const SaveWal one = NoteSaveStatements(d->conn, statements, wal);
                    std::printf("  save %d: SQLite %.1f ms, PostgreSQL %.1f ms; server CPU %.2f ms, waiting for a CPU "
                                "%.2f ms; WAL %.1f KB in %.0f records, %.0f full pages, %.0f flushes taking %.2f ms; "
                                "client CPU %.2f ms, waiting for a CPU %.2f ms, %.0f waits for the server (wake-ups), "
                                "%.0f preemptions; %.0f checkpoints, %.0f autovacuum workers\n",
                                i + 1, save[0].back(), save[1].back(), serverCpu.back(), serverWait.back(), one.kb,
                                one.records, one.fpi, one.syncs, one.syncMs, saveCpu[1].back(), clientWait.back(),
                                clientBlocks.back(), clientPreempted.back(), checkpoints, autovacuum);
                } else if (k) {
                    std::printf("  save %d: SQLite %.1f ms, PostgreSQL %.1f ms\n", i + 1, save[0].back(), save[1].back());
                }
                if (!answer.isEmpty()) {
                    state.SkipWithError(qPrintable(answer));
                    return;
                }
                ReleasePartListAccess();
                if (dump.isOpen())
                    DumpStored(dump, *d, k ? "PostgreSQL" : "SQLite", i);
                const QString quantity = grid->FieldCell(QStringLiteral("Stueck"), 1);
                auto stored = MakeGrid();
                OpenArticlePartList(d->articles.get(), d->set, *stored, 19, 7);
                ReleasePartListAccess();
                if (stored->RowCount() != lines || lines < 1000 ||
                    stored->FieldCell(QStringLiteral("Stueck"), 1) != quantity) {
                    state.SkipWithError(qPrintable(QStringLiteral("%1: the list read back holds %2 lines, quantity "
                                                                  "\"%3\", where %4 lines and \"%5\" were saved")
                                                       .arg(k ? "PostgreSQL" : "SQLite")
                                                       .arg(stored->RowCount())
                                                       .arg(stored->FieldCell(QStringLiteral("Stueck"), 1))
                                                       .arg(lines)
                                                       .arg(quantity)));
                    return;
                }
            }
    }
    state.counters["open_sqlite_ms"] = Median(open[0]);
    state.counters["open_pg_ms"] = Median(open[1]);
    state.counters["save_sqlite_ms"] = Median(save[0]);
    state.counters["save_pg_ms"] = Median(save[1]);
    state.counters["save_cpu_sqlite_ms"] = Median(saveCpu[0]);
    state.counters["save_cpu_pg_ms"] = Median(saveCpu[1]);
    state.counters["save_server_cpu_ms"] = Median(serverCpu);
    state.counters["save_server_wait_ms"] = Median(serverWait);
    state.counters["save_client_wait_ms"] = Median(clientWait);
    state.counters["save_client_wakeups"] = Median(clientBlocks);
    state.counters["open_ratio"] = Median(open[1]) / Median(open[0]);
    PrintSaveStatements(statements, wal, int(save[1].size()));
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
