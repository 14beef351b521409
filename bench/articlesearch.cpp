// The article search engine on the demo folder of 100,000 articles (tools/demodata,
// kept in the build folder as bench-data-100k): a full-text search with the first 201
// ids read, against the bare FTS5 statement through the sqlite3 C API; a lookup that
// misses (15 locates) and one that hits an article number; a scan of every record
// without a hit; an infix search of an absent word; the best match on 1,000 records.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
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

// FindArticles (Mode 1, no index) with the first 201 ids read, and the bare FTS5
// statement through the sqlite3 C API (prepared once), alternating 200 times each;
// the counters are the medians in milliseconds and their ratio.
void BM_FullTextAgainstBare(benchmark::State& state)
{
    auto t = OpenArticles();
    sqlite3* conn = nullptr;
    sqlite3_open_v2(qPrintable(DemoFolder() + "/tramvik.db"), &conn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, "SELECT rowid FROM \"ArtikelMain$FTS\" WHERE \"ArtikelMain$FTS\" MATCH ? "
                             "ORDER BY rowid LIMIT 201", -1, &st, nullptr);
    const QByteArray match = "\"" + kWord.toUtf8() + "\"*";
    std::vector<double> engine, bare;
    int read = 0, bareRead = 0;
    for (auto _ : state) {
        engine.clear();
        bare.clear();
        for (int i = 0; i < 200; ++i) {
            auto a = std::chrono::steady_clock::now();
            TFullPartsFind find(t.get(), 6);
            find.Prepare(kWord);
            FindArticles(*t, find, kWord, 1, QString(), 1000);
            read = int(t->ReadFieldValues("ID", 201).size());
            auto b = std::chrono::steady_clock::now();
            sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
            bareRead = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 0)), ++bareRead;
            sqlite3_reset(st);
            auto c = std::chrono::steady_clock::now();
            engine.push_back(std::chrono::duration<double, std::milli>(b - a).count());
            bare.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        }
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["engine_ms"] = median(engine);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(engine) / median(bare);
    state.SetLabel(std::to_string(read) + "/" + std::to_string(bareRead) + " ids");
    sqlite3_finalize(st);
    sqlite3_close(conn);
}
BENCHMARK(BM_FullTextAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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

int main(int argc, char** argv) { return RunOnDemoFolder(argc, argv); }
