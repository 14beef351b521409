// The article search engine on the demo folder of 100,000 articles (tools/demodata,
// kept in the build folder as bench-data-100k): a full-text search with the first 201
// ids read, against the bare FTS5 statement through the sqlite3 C API; a lookup that
// misses (15 locates) and one that hits an article number; a scan of every record
// without a hit; an infix search of an absent word; the best match on 1,000 records.
#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "bench/demofolder.h"
#include "manager/articlesearch.h"
#include "platform/db/sqltable.h"

namespace {

const QString kWord = QStringLiteral("schraub");

std::unique_ptr<db::SqlTable> OpenArticles()
{
    auto t = std::make_unique<db::SqlTable>(&DemoConnection(), suitetables::kArticleTable);
    t->Open();
    return t;
}

const QString kRemoteSchema = QStringLiteral("bench_100k");

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// FindArticles (Mode 1, no index) with the first 201 ids read, and a bare statement
// answering the same (prepared once), alternating 200 times each; the counters are
// the medians in milliseconds and their ratio.
void RunAgainstBare(benchmark::State& state, db::SqlTable& t, const std::function<int()>& bare)
{
    std::vector<double> engine, plain;
    int read = 0, bareRead = 0;
    for (auto _ : state) {
        engine.clear();
        plain.clear();
        for (int i = 0; i < 200; ++i) {
            const auto a = std::chrono::steady_clock::now();
            TFullPartsFind find(&t, 6);
            find.Prepare(kWord);
            FindArticles(t, find, kWord, 1, QString(), 1000);
            read = int(t.ReadFieldValues("ID", 201).size());
            const auto b = std::chrono::steady_clock::now();
            bareRead = bare();
            const auto c = std::chrono::steady_clock::now();
            engine.push_back(std::chrono::duration<double, std::milli>(b - a).count());
            plain.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        }
    }
    if (read == 0 || read != bareRead) {
        state.SkipWithError("the search found nothing, or not what the bare statement found");
        return;
    }
    state.counters["engine_ms"] = Median(engine);
    state.counters["bare_ms"] = Median(plain);
    state.counters["ratio"] = Median(engine) / Median(plain);
    state.SetLabel(std::to_string(read) + "/" + std::to_string(bareRead) + " ids");
}

// The bare statement through the sqlite3 C API, on demo folders of 1,000, 10,000 and
// 100,000 articles (the argument).
void BM_FullTextAgainstBare(benchmark::State& state)
{
    const QString folder = MakeDemoFolder(int(state.range(0)));
    if (folder.isEmpty()) {
        state.SkipWithError("no demo folder");
        return;
    }
    db::DbConnection conn;
    conn.Open(folder);
    db::SqlTable t(&conn, suitetables::kArticleTable);
    t.Open();
    sqlite3* bareConn = nullptr;
    sqlite3_open_v2(qPrintable(folder + "/tramvik.db"), &bareConn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(bareConn, "SELECT rowid FROM \"ArtikelMain$FTS\" WHERE \"ArtikelMain$FTS\" MATCH ? "
                                 "ORDER BY rowid LIMIT 201", -1, &st, nullptr);
    const QByteArray match = "\"" + kWord.toUtf8() + "\"*";
    RunAgainstBare(state, t, [&] {
        sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0)), ++n;
        sqlite3_reset(st);
        return n;
    });
    sqlite3_finalize(st);
    sqlite3_close(bareConn);
}
BENCHMARK(BM_FullTextAgainstBare)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

db::DbConnection& RemoteConnection()
{
    static db::DbConnection conn;
    if (!conn.IsConnected())
        conn.Open(kRemoteSchema, db::stRemote);
    return conn;
}

// The bare statement through libpq: the tsvector column, configuration and tsquery
// the remote backend builds, ordered by the identity.
void BM_FullTextAgainstBareRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    PGconn* pg = PQconnectdb("");
    PQclear(PQexec(pg, ("SET search_path TO " + kRemoteSchema.toUtf8()).constData()));
    PQclear(PQprepare(pg, "bare", "SELECT \"ID\" FROM \"ArtikelMain\" WHERE \"$fts$FTS\" @@ "
                                  "to_tsquery('partlist_fts', CAST($1 AS text)) ORDER BY \"ID\" LIMIT 201", 1, nullptr));
    const QByteArray query = "'" + kWord.toUtf8() + "':*";
    const char* values[] = {query.constData()};
    RunAgainstBare(state, t, [&] {
        PGresult* r = PQexecPrepared(pg, "bare", 1, values, nullptr, nullptr, 0);
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(PQgetvalue(r, i, 0));
        PQclear(r);
        return n;
    });
    PQfinish(pg);
}

void BM_LookupMissRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(t, QStringLiteral("Nirgends-4711")));
}

void BM_LookupArticleNumberRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    const QString artn = t.Lookup("ID", {50000}, "ARTN").toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(t, artn));
}

void BM_LookupMiss(benchmark::State& state)
{
    auto t = OpenArticles();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(*t, QStringLiteral("Nirgends-4711")));
}
BENCHMARK(BM_LookupMiss)->Unit(benchmark::kMillisecond);

void BM_LookupArticleNumber(benchmark::State& state)
{
    auto t = OpenArticles();
    t->SetRecNo(50000);
    const QString artn = t->FieldByName("ARTN")->AsString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(*t, artn));
}
BENCHMARK(BM_LookupArticleNumber)->Unit(benchmark::kMillisecond);

void BM_ScanWithoutHit(benchmark::State& state)
{
    auto t = OpenArticles();
    TFullPartsFind find(t.get(), 5);
    for (auto _ : state) {
        find.Prepare(QStringLiteral("qqzzxx"));
        ScanArticles(*t, find);
    }
}
BENCHMARK(BM_ScanWithoutHit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InfixSearchAbsentWord(benchmark::State& state)
{
    auto t = OpenArticles();
    for (auto _ : state) {
        TFullPartsFind find(t.get(), 6);
        FindArticles(*t, find, QStringLiteral("qqzzxx"), 2, QString(), 1000);
        benchmark::DoNotOptimize(t->IsEmpty());
    }
}
BENCHMARK(BM_InfixSearchAbsentWord)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LocateBestArticle1000(benchmark::State& state)
{
    auto t = OpenArticles();
    t->SetFilter(db::Predicate::Compare("ID", db::Predicate::Op::Le, 1000));
    t->SetFiltered(true);
    t->SetRecNo(700);
    const QString artn = t->FieldByName("ARTN")->AsString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LocateBestArticle(*t, artn));
}
BENCHMARK(BM_LocateBestArticle1000)->Unit(benchmark::kMillisecond);

} // namespace

// the remote server's figures where scripts/bench started one
const bool kSteps = RunOnDemoFolder([] {
    if (!HasRemoteServer())
        return true;
    if (!EnsureRemoteData(kRemoteSchema))
        return false;
    benchmark::RegisterBenchmark("BM_FullTextAgainstBareRemote", BM_FullTextAgainstBareRemote)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("BM_LookupMissRemote", BM_LookupMissRemote)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LookupArticleNumberRemote", BM_LookupArticleNumberRemote)
        ->Unit(benchmark::kMillisecond);
    return true;
});
