// The script runner: a loop of a million statements, compiling a long program and
// the short bodies that cell painting runs.
#include "partlines/scriptrunner.h"

#include <benchmark/benchmark.h>

namespace {

// Puts type into the declaration of x only; i stays an Integer, so the two callers differ in
// nothing but the type of the sum. The script yields 2,999,998: 142,857 full rounds of 21 and a
// remainder of 1 for the last i.
void runLoop(benchmark::State& state, const char* type)
{
    const QString code = QStringLiteral("var i: Integer; x: %1; begin x := 0; for i := 1 to 1000000 do "
                                        "x := x + i mod 7; Result := x; end.")
                             .arg(QLatin1String(type));
    for (auto _ : state) {
        // Result and error are new in each pass, so a message cannot carry over from an earlier
        // one.
        TVariant result;
        QString error;
        RunScriptBlock(code, {}, result, {}, &error);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(result);
    }
}

// 1,000,000 statements, compile included.
void BM_LoopInteger(benchmark::State& state) { runLoop(state, "Integer"); }
BENCHMARK(BM_LoopInteger)->Unit(benchmark::kMillisecond);

void BM_LoopVariant(benchmark::State& state) { runLoop(state, "Variant"); }
BENCHMARK(BM_LoopVariant)->Unit(benchmark::kMillisecond);

// Compiling 5,000 lines (run as far as the first statement ends it).
void BM_Compile5000Lines(benchmark::State& state)
{
    QString code = QStringLiteral("var a, b: Integer; s: String;\r\nbegin\r\n");
    for (int i = 0; i < 5000; ++i)
        code += QStringLiteral("  if a < %1 then s := Copy(s + 'x', 1, 10) else b := (a + %1) * 2 div 3;\r\n").arg(i);
    code += QStringLiteral("end.");
    for (auto _ : state)
        benchmark::DoNotOptimize(CompilePascalScript(code));
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

void BM_ShortBody(benchmark::State& state)
{
    // Names and values are matched by position: N0 is 41, so the body yields 42. The body is a
    // bare assignment, without the begin and end of the loop script.
    const QStringList names{QStringLiteral("N0")};
    const std::vector<TVariant> values{TVariant::Integer(41)};
    const QString code = QStringLiteral("Result := N0 + 1");
    for (auto _ : state) {
        TVariant result;
        RunScriptWithVariables(code, names, result, QChar(), values);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ShortBody)->Unit(benchmark::kMicrosecond);

}  // namespace
