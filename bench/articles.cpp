// Article objects on the demo folder of 100,000 articles (tools/demodata, kept in the
// build folder as bench-data-100k; every tenth article has price tiers): the first-only
// tier description that the article grid paints per visible row, for a record with three
// tiers and one without, and filling the article object while walking 10,000 records.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/demofolder.h"
#include "foundation/suitetables.h"
#include "partlines/article.h"
#include "partlines/stepprices.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

namespace {

// Moves to the first record with the wanted number of tiers; false when there is none.
bool SeekTiers(db::SqlTable& t, int wanted)
{
    for (t.First(); !t.Eof(); t.Next()) {
        TStepPrices p;
        p.LoadFromDataSet(t);
        if (p.Count() == wanted && (wanted > 0 || t.FieldByName("THUMBNAIL")->AsBytes().isEmpty()))
            return true;
    }
    return false;
}

void DescribeFirstTier(benchmark::State& state, int tiers)
{
    db::SqlTable t(&DemoConnection(), suitetables::kArticleTable);
    t.Open();
    if (!SeekTiers(t, tiers)) {
        state.SkipWithError("no such record");
        return;
    }
    QString text;
    TStepPrices p;
    for (auto _ : state) {
        p.GetDescription(t, false, text, true, false);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(text.toStdString());
}

void BM_TierDescriptionThreeTiers(benchmark::State& state) { DescribeFirstTier(state, 3); }
BENCHMARK(BM_TierDescriptionThreeTiers)->Unit(benchmark::kMicrosecond);

void BM_TierDescriptionNoTiers(benchmark::State& state) { DescribeFirstTier(state, 0); }
BENCHMARK(BM_TierDescriptionNoTiers)->Unit(benchmark::kMicrosecond);

void BM_LoadPartWalk10000(benchmark::State& state)
{
    db::SqlTable t(&DemoConnection(), suitetables::kArticleTable);
    t.Open();
    TPartClass article;
    int loaded = 0;
    for (auto _ : state) {
        loaded = 0;
        t.DisableControls();
        t.First();
        for (int i = 0; i < 10000 && !t.Eof(); ++i, t.Next()) {
            LoadPartFromDataSet(article, t, false, true);
            loaded += article.Loaded ? 1 : 0;
        }
        t.EnableControls();
    }
    if (loaded != 10000)
        state.SkipWithError("not every record was loaded");
    state.counters["records"] = loaded;
}
BENCHMARK(BM_LoadPartWalk10000)->Unit(benchmark::kMillisecond);

} // namespace

const bool kSteps = RunOnDemoFolder();
