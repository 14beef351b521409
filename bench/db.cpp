// Table layer on a demo folder of 100,000 articles (made once by tools/demodata,
// kept in the build folder as bench-data-100k): opening the article table with
// its ARTN index, seeking an article number, walking every record reading four
// fields, and a full-text prefix search returning the first 201 ids.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/demofolder.h"
#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

namespace {

void BM_OpenArticleTable(benchmark::State& state)
{
    db::DbConnection& conn = DemoConnection();
    for (auto _ : state) {
        db::SqlTable t(&conn, "ArtikelMain.ADT");
        t.SetIndexName("ARTN");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("ARTN")->AsString());
    }
}
BENCHMARK(BM_OpenArticleTable)->Unit(benchmark::kMillisecond);

void BM_OpenConnectionAndTable(benchmark::State& state)
{
    for (auto _ : state) {
        db::DbConnection conn;
        conn.Open(DemoFolder());
        db::SqlTable t(&conn, "ArtikelMain");
        t.SetIndexName("ARTN");
        t.Open();
        benchmark::DoNotOptimize(t.FieldByName("ARTN")->AsString());
    }
}
BENCHMARK(BM_OpenConnectionAndTable)->Unit(benchmark::kMillisecond);

void BM_SeekArticleNumber(benchmark::State& state)
{
    db::SqlTable t(&DemoConnection(), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    QStringList keys;
    for (int i = 0; i < 64; ++i) {
        t.SetRecNo(1 + (i * 1543) % 99000);
        keys << t.FieldByName("ARTN")->AsString();
    }
    int i = 0, found = 0;
    for (auto _ : state) {
        found += t.FindKey({keys[i++ & 63]}) ? 1 : 0;
        benchmark::DoNotOptimize(t.FieldByName("ID")->AsInteger());
    }
    if (found != int(state.iterations()))
        state.SkipWithError("a key was not found");
}
BENCHMARK(BM_SeekArticleNumber)->Unit(benchmark::kMicrosecond);

// Every record in the current order, reading four fields; answers the count.
int WalkFourFields(db::SqlTable& t)
{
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
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
    return rows;
}

void BM_WalkFourFields(benchmark::State& state)
{
    db::SqlTable t(&DemoConnection(), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    int rows = 0;
    for (auto _ : state) {
        t.DisableControls();
        rows = WalkFourFields(t);
        t.EnableControls();
    }
    state.counters["records"] = rows;
}
BENCHMARK(BM_WalkFourFields)->Unit(benchmark::kMillisecond);

// The same walk with controls enabled and a grid's window of 40 rows following it.
void BM_WalkFourFieldsWindow40(benchmark::State& state)
{
    db::SqlTable t(&DemoConnection(), "ArtikelMain");
    t.SetIndexName("ARTN");
    t.Open();
    db::DataSource source(&t);
    db::DataLink link;
    link.SetBufferCount(40);
    link.SetDataSource(&source);
    int rows = 0;
    for (auto _ : state)
        rows = WalkFourFields(t);
    state.counters["records"] = rows;
    state.counters["rows"] = link.RecordCount();
}
BENCHMARK(BM_WalkFourFieldsWindow40)->Unit(benchmark::kMillisecond);

void BM_FullTextPrefix201(benchmark::State& state)
{
    db::SqlTable t(&DemoConnection(), "ArtikelMain");
    t.Open();
    int hits = 0;
    for (auto _ : state) {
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
BENCHMARK(BM_FullTextPrefix201)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunOnDemoFolder(argc, argv);
}
