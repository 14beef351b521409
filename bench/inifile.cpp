// Settings files: reading a file of about 1 MB with 20,000 keys and looking every key
// up once (throughput), a single lookup in loaded files of growing size (should stay
// flat), and adding keys to a loaded file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/fastinifile.h"

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/bench-ini-XXXXXX");
    return dir;
}

struct SettingsFile {
    QString path;
    qint64 bytes = 0;
    QStringList sections;
    QStringList keys;   // key i belongs to sections[i % sections.size()]... see Key()
    int keysPerSection = 0;
};

// `keys` keys in sections of `perSection` keys, values padded so the file has about 50 bytes a line.
const SettingsFile& MakeFile(int keys, int perSection)
{
    static std::map<std::pair<int, int>, SettingsFile> files;
    SettingsFile& f = files[{keys, perSection}];
    if (!f.path.isEmpty())
        return f;
    f.path = Folder().filePath(QStringLiteral("s%1_%2.ini").arg(keys).arg(perSection));
    f.keysPerSection = perSection;
    QByteArray text;
    text.reserve(keys * 52);
    for (int i = 0; i < keys; ++i) {
        if (i % perSection == 0) {
            const QString section = QStringLiteral("TFBereich%1").arg(i / perSection);
            f.sections << section;
            text += "\r\n[" + section.toUtf8() + "]\r\n";
        }
        const QString key = QStringLiteral("Fenster.Element%1.Wert").arg(i);
        f.keys << key;
        text += key.toUtf8() + "=Inhalt " + QByteArray::number(i * 7919) + " ; Notiz\r\n";
    }
    QFile out(f.path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    f.bytes = text.size();
    return f;
}

const QString& SectionOf(const SettingsFile& f, int i)
{
    return f.sections[i / f.keysPerSection];
}

// Load the file and look up every key once.
void BM_ReadAndLookUpAll(benchmark::State& state)
{
    const SettingsFile& f = MakeFile(20000, int(state.range(0)));
    for (auto _ : state) {
        TFastIniFile ini(f.path);
        qsizetype total = 0;
        for (int i = 0; i < f.keys.size(); ++i)
            total += ini.ReadString(SectionOf(f, i), f.keys[i], QString()).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["file_bytes"] = double(f.bytes);
}
// 20 sections of 1,000 keys (per-section key tables on) and 200 sections of 100 keys.
BENCHMARK(BM_ReadAndLookUpAll)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

// One lookup in an already loaded file; the size of the file should not matter.
// The same 64 keys, spread over the file, are looked up in turn.
void BM_SingleLookup(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const SettingsFile& f = MakeFile(keys, qMin(keys, 1000));
    TFastIniFile ini(f.path);
    std::vector<int> probe;
    for (int k = 0; k < 64; ++k)
        probe.push_back(int((qint64(k) * keys) / 64 + k % 7));
    for (int i : probe)
        ini.ReadString(SectionOf(f, i), f.keys[i], QString());
    size_t n = 0;
    for (auto _ : state) {
        const int i = probe[n++ % probe.size()];
        benchmark::DoNotOptimize(ini.ReadString(SectionOf(f, i), f.keys[i], QString()));
    }
}
BENCHMARK(BM_SingleLookup)->Arg(1000)->Arg(20000)->Arg(200000);

// Adding keys to one section of a loaded file, then writing it.
void BM_AddKeysAndWrite(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const QString path = Folder().filePath(QStringLiteral("add.ini"));
    for (auto _ : state) {
        QFile::remove(path);
        TFastIniFile ini(path);
        for (int i = 0; i < keys; ++i)
            ini.WriteString(QStringLiteral("MODE"), QStringLiteral("Key.%1").arg(i), QStringLiteral("\"Wert\""));
        ini.UpdateFile();
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_AddKeysAndWrite)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
