// Edit-control hot paths: the mask routines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include "editcontrols/editmask.h"

namespace {

// 100,000 texts fitted into a 20-position mask (a phone-number-like layout).
void BM_ApplyMask100000(benchmark::State& state)
{
    TCompiledMask mask;
    CompileMask(QStringLiteral("!(0000!)!-000000{3}!/99999"), mask);
    QStringList texts;
    for (int i = 0; i < 100000; ++i)
        texts << QStringLiteral("(%1)-%2/%3").arg(1000 + i % 9000).arg(100000 + i % 800000, 9, 10, QLatin1Char('0')).arg(i % 99999);
    for (auto _ : state) {
        int fitted = 0;
        for (const QString& t : texts) {
            QString text = t;
            int end = 0;
            fitted += ApplyMask(text, mask, true, end) >= 0;
        }
        benchmark::DoNotOptimize(fitted);
    }
}
BENCHMARK(BM_ApplyMask100000)->Unit(benchmark::kMillisecond);

// One typed key in the middle of a full 200-position mask.
void BM_InsertMaskText200(benchmark::State& state)
{
    TCompiledMask mask;
    CompileMask(QStringLiteral("<l>L{50}!-a{49}!-9{49}!-c{49}"), mask);
    QString base;
    for (int i = 0; i < 50; ++i)
        base += QChar(u'A' + i % 26);
    base += u'-' + QString(30, u'x') + u'-' + QString(20, u'1');
    for (auto _ : state) {
        QString text = base;
        int selStart = 60, selEnd = 60;
        benchmark::DoNotOptimize(InsertMaskText(text, QStringLiteral("k"), mask, selEnd, selStart));
    }
}
BENCHMARK(BM_InsertMaskText200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
