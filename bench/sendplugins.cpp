// Send providers and the document-management link: reading 200 provider files,
// searching a program folder of 10,000 files, one run of a send module that
// answers at once.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "documents/links/dmslink.h"
#include "documents/sending/sendplugins.h"
#include "foundation/filefinder.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode = {})
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    if (mode)
        f.setPermissions(mode);
}

// 200 provider files, every tenth naming a program beside them, the rest missing ones.
void BM_LoadExternProviders(benchmark::State& state)
{
    QTemporaryDir prog;
    qputenv("TRAMVIK_PROGRAM_DIR", QFile::encodeName(prog.path()));
    const QString folder = ExternProviderFolder();
    for (int i = 0; i < 200; ++i) {
        const QString exe = i % 10 == 0 ? QStringLiteral("prov%1").arg(i) : QStringLiteral("fehlt%1.exe").arg(i);
        WriteFile(folder + QStringLiteral("p%1.INI").arg(i, 3, 10, QLatin1Char('0')),
                  QStringLiteral("[GLOBAL]\r\nCaption=Anbieter %1\r\nDLL=C:\\Programme\\%2\r\nParameters=-x %1\r\n")
                      .arg(i)
                      .arg(exe)
                      .toUtf8());
        if (i % 10 == 0)
            WriteFile(folder + exe, "#!/bin/sh\n", QFileDevice::Permissions(0x7500));
    }
    for (auto _ : state) {
        TExternProviders list;
        LoadExternProviders(list);
        if (list.Count() != 20)
            state.SkipWithError("wrong count");
    }
    qunsetenv("TRAMVIK_PROGRAM_DIR");
}
BENCHMARK(BM_LoadExternProviders)->Unit(benchmark::kMillisecond);

// 10,000 files in 500 folders (25 folders of 20 subfolders), the name not there:
// the whole tree is walked.
void BM_FindFileBelow(benchmark::State& state)
{
    QTemporaryDir root;
    for (int a = 0; a < 25; ++a)
        for (int b = 0; b < 20; ++b) {
            const QString folder = root.path() + QStringLiteral("/m%1/s%2/").arg(a).arg(b);
            QDir().mkpath(folder);
            for (int f = 0; f < 20; ++f)
                WriteFile(folder + QStringLiteral("datei%1.dat").arg(f), QByteArray());
        }
    for (auto _ : state) {
        if (!FindFileBelow(root.path(), QStringLiteral("SENDMOD")).isEmpty())
            state.SkipWithError("found");
    }
}
BENCHMARK(BM_FindFileBelow)->Unit(benchmark::kMillisecond);

// A module (a shell script) that writes its success at once.
void BM_RunSendModule(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString module = dir.path() + QStringLiteral("/mods/sendmod");
    WriteFile(module, "#!/bin/sh\nprintf 'RESULT=SUCCESS' > \"${1%.*}.jsonresult\"\n", QFileDevice::Permissions(0x7500));
    const QString data = dir.path() + QStringLiteral("/job.json");
    for (auto _ : state) {
        const int result = RunSendModule(QStringLiteral("a"), module, 5000, [&] {
            WriteFile(data, "{}");
            return data;
        });
        if (result != SendModuleSuccess)
            state.SkipWithError("module failed");
    }
}
BENCHMARK(BM_RunSendModule)->Unit(benchmark::kMillisecond);

} // namespace
