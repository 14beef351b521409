// Table layer on a demo folder of 100,000 articles (made once by tools/demodata,
// kept in the build folder as bench-data-100k): opening the article table with
// its ARTN index, seeking an article number, walking every record reading four
// fields, a full-text prefix search returning the first 201 ids and 1,000
// edit/post cycles with their record locks. With a PostgreSQL server in the
// environment (scripts/bench starts one) each runs on its schema "bench_100k" too.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/demofolder.h"
#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

namespace {

// Times the table layer on one or two databases with the same set of benchmarks. The step given to
// SetBenchSteps prepares the data, lists the databases in g_targets and registers each benchmark
// once per entry, passing the entry's index as the argument. Each benchmark reads that index from
// state.range(0), mostly through Connection, which opens a database on first use and then shares
// it. The targets must therefore be listed before any benchmark runs, and their order must not
// change afterwards.
struct Target {
    const char* name;
    QString folder;
    int types;
};
std::vector<Target> g_targets;

db::DbConnection& Connection(const benchmark::State& state)
{
    // One slot per target, indexed like g_targets: 0 is SQLite and 1 is PostgreSQL when present. A
    // third target would need a larger array. The connections stay open between benchmarks, so
    // only the first user opens one, before its timed loop starts.
    static db::DbConnection conns[2];
    const Target& t = g_targets[size_t(state.range(0))];
    db::DbConnection& conn = conns[state.range(0)];
    if (!conn.IsConnected())
        conn.Open(t.folder, t.types);
    return conn;
}

void BM_OpenArticleTable(benchmark::State& state)
{
    db::DbConnection& conn = Connection(state);
    for (auto _ : state) {
        // The table is built and destroyed in each pass on the shared connection, so the figure
        // holds the table's opening without the connection's.
        db::SqlTable t(&conn, "ArtikelMain.ADT");
        t.SetIndexName("ARTN");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("ARTN")->AsString());
    }
}

void BM_OpenConnectionAndTable(benchmark::State& state)
{
    const Target& target = g_targets[size_t(state.range(0))];
    for (auto _ : state) {
        // Unlike BM_OpenArticleTable this pays for a connection of its own in every pass. It is
        // declared before the table, so the table is destroyed first, while its connection still
        // exists.
        db::DbConnection conn;
        conn.Open(target.folder, target.types);
        db::SqlTable t(&conn, "ArtikelMain");
        t.SetIndexName("ARTN");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("ARTN")->AsString());
    }
}

void BM_SeekArticleNumber(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    QStringList keys;
    for (int i = 0; i < 64; ++i) {
        // Steps of 1,543 spread the 64 keys from record 1 to record 97,210, so neighbouring seeks
        // land far apart. The table needs at least that many records.
        t.SetRecNo(1 + (i * 1543) % 99000);
        keys << t.FieldByName("ARTN")->AsString();
    }
    int i = 0, found = 0;
    for (auto _ : state) {
        // The mask works because there are 64 keys, a power of two: pass 64 starts again at key 0.
        found += t.FindKey({keys[i++ & 63]}) ? 1 : 0;
        benchmark::DoNotOptimize(t.FieldByName("ID")->AsInteger());
    }
    // Every key was read from this table, so one miss means the seek itself failed and the figure
    // is worthless.
    if (found != int(state.iterations()))
        state.SkipWithError("a key was not found");
}

// Every record in the current order, reading four fields; answers the count.
int WalkFourFields(db::SqlTable& t)
{
    // The field objects are looked up once and then read for each record, which keeps the lookup
    // by name out of the per-record cost.
    db::Field* artn = t.FieldByName("ARTN");
    db::Field* bzk = t.FieldByName("BZK");
    db::Field* vkeu = t.FieldByName("VKEU");
    db::Field* mwst = t.FieldByName("MWST");
    int rows = 0;
    double sum = 0;
    qsizetype chars = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        chars += artn->AsString().size() + bzk->AsString().size();
        sum += vkeu->AsFloat() * mwst->AsFloat();
        ++rows;
    }
    // Using the totals keeps the compiler from dropping the arithmetic behind them.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
    return rows;
}

void BM_WalkFourFields(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    int rows = 0;
    for (auto _ : state) {
        // Controls are off during the walk, so this is the cost of reading alone;
        // BM_WalkFourFieldsWindow40 leaves them on.
        t.DisableControls();
        rows = WalkFourFields(t);
        t.EnableControls();
    }
    state.counters["records"] = rows;
}

// The same walk with controls enabled and a grid's window of 40 rows following it.
void BM_WalkFourFieldsWindow40(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    db::DataSource source(&t);
    db::DataLink link;
    // The window size is set before the link is attached, so it already applies when the source
    // arrives. The link is declared last and so is destroyed before the source and the table.
    link.SetBufferCount(40);
    link.SetDataSource(&source);
    int rows = 0;
    for (auto _ : state)
        rows = WalkFourFields(t);
    state.counters["records"] = rows;
    state.counters["rows"] = link.RecordCount();
}

void BM_FullTextPrefix201(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.Open();
    int hits = 0;
    for (auto _ : state) {
        // The filter is switched off and on again in each pass, so every pass applies it anew.
        t.SetFiltered(false);
        t.SetFilter(db::Predicate::Contains({"*"}, "schraub*"));
        t.SetFiltered(true);
        std::vector<int> ids;
        db::Field* id = t.FieldByName("ID");
        for (t.First(); !t.Eof() && ids.size() < 201; t.Next())
            ids.push_back(id->AsInteger());
        hits = int(ids.size());
        benchmark::DoNotOptimize(ids);
    }
    state.counters["ids"] = hits;
}

void BM_EditPost1000(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    for (auto _ : state) {
        t.First();
        for (int i = 0; i < 1000; ++i) {
            t.Edit();
            // Adding 1 gives each Post a changed value to write. Every pass starts at the first
            // record and so raises the same 1,000 records again.
            t.FieldByName("BST")->SetAsFloat(t.FieldByName("BST")->AsFloat() + 1);
            t.Post();
            t.Next();
        }
    }
}

// A case-insensitive prefix Locate on the "MATCH0" index (a seek on SQLite); the
// case-sensitive one goes through the index in order until a row matches.
template <int Options>
void LocatePrefix(benchmark::State& state)
{
    db::SqlTable t(&Connection(state), "ArtikelMain");
    t.SetIndexName("MATCH0");
    t.Open();
    const QStringList keys = {"sch", "m", "zw", "ka", "we", "bo", "s", "xyz"};
    int i = 0, found = 0;
    for (auto _ : state) {
        // Every Locate starts from the first record, so its cost does not depend on where the
        // previous key ended.
        t.First();
        found += t.Locate("MATCH0", keys[i++ % keys.size()], Options) ? 1 : 0;
    }
    // Counts hits over all iterations, so read it against the iteration count.
    state.counters["found"] = found;
}
void BM_SeekPrefixMatch0(benchmark::State& state) { LocatePrefix<db::loCaseInsensitive | db::loPartialKey>(state); }
void BM_ScanPrefixMatch0(benchmark::State& state) { LocatePrefix<db::loPartialKey>(state); }

} // namespace

const bool kSteps = SetBenchSteps([] {
    const QString local = MakeDemoFolder();
    if (local.isEmpty())
        return 1;
    // The order of the entries fixes the indexes that Connection and the registration below use.
    g_targets.push_back({"SQLite", local, db::stLocal});
    if (HasRemoteServer()) {
        g_targets.push_back({"PostgreSQL", "bench_100k", db::stRemote});
        // A failure here ends the step before anything is registered, so the SQLite benchmarks are
        // dropped too.
        if (!EnsureRemoteData(g_targets.back().folder))
            return 1;
    }
    const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> benches = {
        {"BM_OpenArticleTable", BM_OpenArticleTable}, {"BM_OpenConnectionAndTable", BM_OpenConnectionAndTable},
        {"BM_SeekArticleNumber", BM_SeekArticleNumber}, {"BM_WalkFourFields", BM_WalkFourFields},
        {"BM_WalkFourFieldsWindow40", BM_WalkFourFieldsWindow40},
        {"BM_FullTextPrefix201", BM_FullTextPrefix201}, {"BM_EditPost1000", BM_EditPost1000},
        {"BM_SeekPrefixMatch0", BM_SeekPrefixMatch0}, {"BM_ScanPrefixMatch0", BM_ScanPrefixMatch0}};
    for (size_t i = 0; i < g_targets.size(); ++i)
        for (const auto& [name, fn] : benches) {
            // Registered at run time because the number of targets depends on the environment. The
            // argument is appended to the name, as in "BM_SeekArticleNumber/PostgreSQL/1".
            auto* b = benchmark::RegisterBenchmark((QString(name) + "/" + g_targets[i].name).toUtf8().constData(), fn);
            // The unit follows the name: the two with "Seek" report microseconds, the others
            // milliseconds, so renaming a benchmark can change its unit.
            b->Arg(int(i))->Unit(QByteArray(name).contains("Seek") ? benchmark::kMicrosecond : benchmark::kMillisecond);
            // Three passes make 3,000 edit and post cycles, which bounds both the run time and the
            // changes to the kept data.
            if (QByteArray(name).contains("EditPost"))
                b->Iterations(3);
        }
    return -1;
});
