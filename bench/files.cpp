// File layer: listing a folder of 10,000 files by mask, and saving and loading
// a list of 1,000 lines through the retrying helpers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "foundation/fileutils.h"
#include "foundation/folders.h"

namespace {

QTemporaryDir& Folder()
{
    // Shared by both benchmarks and filled on the first call only. Being static, it lasts until
    // the program ends and is then removed with its files.
    static QTemporaryDir dir(QDir::tempPath() + "/bench-files-XXXXXX");
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int i = 0; i < 10000; ++i) {
            // Every fifth file gets the ending dat, which leaves 8,000 txt files for the mask to
            // find.
            QFile f(dir.filePath(QStringLiteral("artikel%1.%2").arg(i, 5, 10, QLatin1Char('0'))
                                     .arg(i % 5 == 0 ? "dat" : "txt")));
            f.open(QIODevice::WriteOnly);
        }
    }
    return dir;
}

void BM_ListFilesByMask(benchmark::State& state)
{
    // The mask is in upper case and the files end in lower-case txt, so the files counter shows
    // whether case was ignored.
    const QString mask = Folder().filePath(QStringLiteral("*.TXT"));
    QStringList list;
    for (auto _ : state) {
        ListFilesByMask(mask, list, true, QString());
        benchmark::DoNotOptimize(list);
    }
    state.counters["files"] = list.size();
}
BENCHMARK(BM_ListFilesByMask)->Unit(benchmark::kMillisecond);

void BM_SaveLoadList(benchmark::State& state)
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("\"%1\";\"Bohrer %1 mm\";\"12,50\"").arg(i);
    // Nothing here makes the subfolder liste; the benchmark counts on SaveListWithRetry for it.
    const QString file = Folder().filePath(QStringLiteral("liste/his001.txt"));
    QStringList back;
    for (auto _ : state) {
        SaveListWithRetry(lines, file);
        LoadListWithRetry(back, file);
    }
    // Compares the last round only, outside the timed loop.
    if (back != lines)
        state.SkipWithError("list changed on the way");
}
BENCHMARK(BM_SaveLoadList)->Unit(benchmark::kMicrosecond);

} // namespace
