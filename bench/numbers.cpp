// Number formatting and formula evaluation at the sizes a busy session sees.
#include "foundation/currency.h"
#include "foundation/expression.h"
#include "foundation/pricegroups.h"
#include "platform/numfmt.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

namespace {

std::vector<double> amounts(size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (double(i % 100000) * 12.345 - 50000.0) / 7.0;
    return v;
}

void formatAll(benchmark::State& state, const QString& mask)
{
    const auto values = amounts(1000000);
    for (auto _ : state) {
        qsizetype total = 0;
        for (double v : values)
            total += FormatFloat(mask, v).size();
        benchmark::DoNotOptimize(total);
    }
}

// 1,000,000 amounts with the amount mask per iteration.
void BM_FormatAmounts(benchmark::State& state)
{
    formatAll(state, GetAmountFormat());
}
BENCHMARK(BM_FormatAmounts)->Unit(benchmark::kMillisecond);

// The same with thousands separators and the currency text, as grid cells show them.
void BM_FormatAmountsWithCurrency(benchmark::State& state)
{
    formatAll(state, SectionMask(GetThousandsFormatFlag() + GetAmountFormat() + GetCurrencyPart(false)));
}
BENCHMARK(BM_FormatAmountsWithCurrency)->Unit(benchmark::kMillisecond);

// Rounding to two decimals by printing and reading back, 1,000,000 times.
void BM_RoundTo2Decimals(benchmark::State& state)
{
    const auto values = amounts(1000000);
    for (auto _ : state) {
        long double total = 0;
        for (double v : values)
            total += RoundTo2Decimals(v);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RoundTo2Decimals)->Unit(benchmark::kMillisecond);

void BM_FloatToStr(benchmark::State& state)
{
    const auto values = amounts(1000000);
    for (auto _ : state) {
        qsizetype total = 0;
        for (double v : values)
            total += FloatToStr(v).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FloatToStr)->Unit(benchmark::kMillisecond);

// 1,000,000 short formulas: as stored ('VK*1,19+2') and as prepared with prices.
void BM_EvaluateFormulas(benchmark::State& state)
{
    const QString formulas[] = {QStringLiteral("VK*1,19+2"), QStringLiteral("100,00*1,19+2"),
                                QStringLiteral("(250,50-120,25)/2"), QStringLiteral("12,5*3-4%3")};
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < 1000000; ++i)
            total += EvaluateExpression(formulas[i & 3]);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EvaluateFormulas)->Unit(benchmark::kMillisecond);

// Profit of 1,000,000 lines through a group formula (prepare, then evaluate).
void BM_ProfitByFormula(benchmark::State& state)
{
    TPartsGroup groups;
    TPartGroup* g = groups.AddGroup();
    g->Formula = QStringLiteral("VKEK*0,5+VK*0,1");
    for (auto _ : state) {
        long double total = 0;
        for (int i = 0; i < 1000000; ++i)
            total += groups.CalcProfit(0, true, 1, 100.0 + (i & 255), 40.0);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ProfitByFormula)->Unit(benchmark::kMillisecond);

} // namespace

// 1,000,000 amounts written as the dialogs' currency edits write them (18 digits, 2 decimals).
void BM_FloatToStrFFixed(benchmark::State& state)
{
    const auto values = amounts(1000000);
    for (auto _ : state) {
        qsizetype total = 0;
        for (double v : values)
            total += FloatToStrF(v, ffFixed, 18, 2).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FloatToStrFFixed)->Unit(benchmark::kMillisecond);
