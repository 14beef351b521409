// Virtual dataset and record stream: saving and loading 100,000 records of eight
// fields, a Locate over every field without a match, and Next through 10,000
// in-memory records with a grid's window of 40 rows.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>

#include "platform/db/memtable.h"
#include "tablegrids/recordstream.h"
#include "tablegrids/virtualdataset.h"

namespace {

using db::FieldType;

// The shared dataset and every dataset of the load benchmark are built from this one list, so the
// stream is read back with the same fields it was saved with. Fill reaches the fields by position:
// a field moved here must be moved there too.
const QList<db::FieldDef> kFields = {
    {"BZ", FieldType::String, 40, false},  {"MENGE", FieldType::Integer, 0, false},
    {"PREIS", FieldType::Float, 0, false}, {"VKEU", FieldType::Currency, 0, false},
    {"DATUM", FieldType::Date, 0, false},  {"AKTIV", FieldType::Boolean, 0, false},
    {"TEXT", FieldType::Memo, 0, false},   {"GROSS", FieldType::Largeint, 0, false},
};

// Expects an open dataset and appends behind whatever it already holds. Controls stay disabled for
// the whole run, so linked controls do not follow each of the appends.
void Fill(VirtualDataSet& ds, int count)
{
    ds.DisableControls();
    for (int i = 0; i < count; ++i) {
        ds.Append();
        ds.Fields(0)->SetAsString(QString("Sechskantschraube M%1 verzinkt").arg(i % 30));
        ds.Fields(1)->SetAsInteger(i);
        ds.Fields(2)->SetAsFloat(1 + i * 0.25);    // not 0: a text key counts as 0 for floats
        ds.Fields(3)->SetAsFloat(19.99 + i % 100);
        ds.Fields(4)->SetAsDateTime(45000 + i % 365);
        ds.Fields(5)->SetAsBoolean(i % 2);
        ds.Fields(6)->SetAsString(QString("Lagerort Regal %1, Fach %2").arg(i % 50).arg(i % 7));
        // The cast comes before the multiplication because an int product would overflow from i =
        // 2148 on (2148 * 1000003 = 2,148,006,444).
        ds.Fields(7)->SetValue(qint64(i) * 1000003);
        ds.Post();
    }
    ds.EnableControls();
}

// The first call opens and fills the dataset, later calls find it active and return it at once.
// The benchmarks share it, so they must leave it open and its records unchanged.
VirtualDataSet& Filled()
{
    static VirtualDataSet ds(kFields);
    if (!ds.Active()) {
        ds.Open();
        Fill(ds, 100000);
    }
    return ds;
}

// An empty array means that nothing has been saved yet. The buffer writes straight into the static
// array, so the first call pays for the save and later calls only return the bytes.
QByteArray& Saved()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        BinaryStreamFormat format;
        Filled().SaveToStream(&buffer, format);
    }
    return bytes;
}

void BM_SaveHundredThousand(benchmark::State& state)
{
    VirtualDataSet& ds = Filled();
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        BinaryStreamFormat format;
        ds.SaveToStream(&buffer, format);
        benchmark::DoNotOptimize(bytes.size());
    }
    // Asked for after the loop, so a first save inside Saved() does not count towards the measured
    // time.
    state.counters["bytes"] = double(Saved().size());
}
BENCHMARK(BM_SaveHundredThousand)->Unit(benchmark::kMillisecond);

void BM_LoadHundredThousand(benchmark::State& state)
{
    const QByteArray bytes = Saved();
    for (auto _ : state) {
        VirtualDataSet ds(kFields);
        ds.Open();
        QBuffer buffer;
        // The data has to be set before the buffer is opened, since QBuffer ignores setData while
        // it is open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        BinaryStreamFormat format;
        const int n = ds.LoadFromStream(&buffer, format);
        if (n != 100000)
            state.SkipWithError("wrong record count");
        // Closing the 100,000 records is kept out of the load time; the clock must run again
        // before the next iteration.
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadHundredThousand)->Unit(benchmark::kMillisecond);

void BM_LocateEveryFieldNoMatch(benchmark::State& state)
{
    VirtualDataSet& ds = Filled();
    ds.First();
    for (auto _ : state)
        if (ds.Locate("*", QVariantList{"Flachkopfschraube"}, db::loPartialKey | db::loCaseInsensitive))
            state.SkipWithError("unexpected match");
}
BENCHMARK(BM_LocateEveryFieldNoMatch)->Unit(benchmark::kMillisecond);

void BM_MemTableNextWindow40(benchmark::State& state)
{
    db::MemTable t({{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 40, false}});
    t.Open();
    t.DisableControls();
    for (int i = 0; i < 10000; ++i) {
        t.Append();
        t.Fields(0)->SetAsInteger(i);
        t.Fields(1)->SetAsString(QString("Satz %1").arg(i));
        t.Post();
    }
    t.EnableControls();
    // Source and link are declared after the table, so they are destroyed before the table they
    // refer to.
    db::DataSource source(&t);
    db::DataLink link;
    link.SetBufferCount(40);
    link.SetDataSource(&source);
    for (auto _ : state) {
        int n = 0;
        // One iteration is a full walk of 10,000 steps: a reported 5 ms means 0.5 microseconds per
        // Next, including the upkeep of the link's window.
        for (t.First(); !t.Eof(); t.Next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_MemTableNextWindow40)->Unit(benchmark::kMillisecond);

} // namespace
