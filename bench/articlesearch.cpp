// The article search engine on the demo folder of 100,000 articles (tools/demodata,
// kept in the build folder as bench-data-100k): a full-text search with the first 201
// ids read, against the bare FTS5 statement through the sqlite3 C API; a lookup that
// misses (15 locates) and one that hits an article number; a scan of every record
// without a hit; an infix search of an absent word; the best match on 1,000 records.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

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

void BM_FullTextSearch(benchmark::State& state)
{
    auto t = OpenArticles();
    int read = 0;
    for (auto _ : state) {
        TFullPartsFind find(t.get(), 6);
        find.Prepare(kWord);
        FindArticles(*t, find, kWord, 1, QString(), 1000);
        read = 0;
        for (t->First(); !t->Eof() && read < 201; t->Next(), ++read)
            benchmark::DoNotOptimize(t->FieldByName("ID")->AsInteger());
    }
    state.SetLabel(std::to_string(read) + " ids");
}
BENCHMARK(BM_FullTextSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FullTextBareStatement(benchmark::State& state)
{
    sqlite3* conn = nullptr;
    sqlite3_open_v2(qPrintable(DemoFolder() + "/tramvik.db"), &conn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, "SELECT rowid FROM \"ArtikelMain$FTS\" WHERE \"ArtikelMain$FTS\" MATCH ? "
                             "ORDER BY rowid LIMIT 201", -1, &st, nullptr);
    const QByteArray match = "\"" + kWord.toUtf8() + "\"*";
    int read = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
        read = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0)), ++read;
        sqlite3_reset(st);
    }
    state.SetLabel(std::to_string(read) + " ids");
    sqlite3_finalize(st);
    sqlite3_close(conn);
}
BENCHMARK(BM_FullTextBareStatement)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
