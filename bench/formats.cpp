// Throughput of the stored formats: CSV reading, the AVL tree, component streams.
#include <benchmark/benchmark.h>

#include "foundation/bintree.h"
#include "foundation/csvreader.h"
#include "platform/stream/componentstream.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

QByteArray MakeCsv(qsizetype bytes)
{
    QByteArray out;
    // The loop may run past the wanted size by part of one row; a row is shorter than the 256
    // spare bytes, so the buffer never has to grow.
    out.reserve(bytes + 256);
    int row = 0;
    while (out.size() < bytes) {
        // Seven fields per row, with the cases that make reading harder: a comma inside quotes,
        // and doubled quotes, where "Kunde ""Müller"" GmbH" stands for Kunde "Müller" GmbH.
        out += QByteArray::number(row) + ",\"Sechskantschraube M8x40, verzinkt\",12.5," +
               "\"Kunde \"\"Müller\"\" GmbH\",DE-12345,1200,Zubehör\r\n";
        ++row;
    }
    return out;
}

void BM_CsvRead50MB(benchmark::State& state)
{
    const QByteArray data = MakeCsv(50 * 1024 * 1024);
    for (auto _ : state) {
        TCSVReader r(data);
        // Adding up the lengths makes every field of every row be fetched, not just skipped.
        qint64 chars = 0;
        r.First();
        while (!r.Eof()) {
            for (int i = 0; i < r.FieldCount(); ++i)
                chars += r.GetField(i).size();
            r.Next();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CsvRead50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A term item as the suggestion box keeps them: ordinal texts with their order key.
class TextItem : public TBinTreeItem {
public:
    // The key is taken from the member text, since the parameter t has already been moved from. It
    // has to agree with the order in Compare.
    explicit TextItem(QString t) : text(std::move(t)) { SetOrderKey(TextOrderKey(text)); }
    int Compare(const TBinTreeItem* node) const override
    {
        // The sign is turned round: an item "a" compared with a node "b" gives 1, the reverse
        // gives -1, and equal texts give 0. InlineTextItem does the same, so both kinds of tree
        // are ordered alike.
        const int c = text.compare(static_cast<const TextItem*>(node)->text);
        return c < 0 ? 1 : (c > 0 ? -1 : 0);
    }
    void Copy(TBinTreeItem* target) const override { static_cast<TextItem*>(target)->text = text; }
    void Visit() override {}
    QString text;
};

// The same with the text kept inside the item (short texts fit the small-string buffer).
class InlineTextItem : public TBinTreeItem {
public:
    // Sets no order key, unlike TextItem.
    explicit InlineTextItem(std::string t) : text(std::move(t)) {}
    int Compare(const TBinTreeItem* node) const override
    {
        const int c = text.compare(static_cast<const InlineTextItem*>(node)->text);
        return c < 0 ? 1 : (c > 0 ? -1 : 0);
    }
    void Copy(TBinTreeItem* target) const override { static_cast<InlineTextItem*>(target)->text = text; }
    void Visit() override {}
    std::string text;
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every key added to a tree, then every key looked up: only this is the iteration's
// time. Untimed, in each iteration: the tree's teardown (counter teardown_ms), and the
// bare peer, a std::set of the same keys in the same order (its operator< is the items'
// ordinal order) filled and searched the same way (set_ms; ratio = ours / set_ms).
template <typename Item, typename Key>
void AddAndSearch(benchmark::State& state, const std::vector<Key>& keys)
{
    // The sorted copy serves only to count the distinct keys: unique moves the repeats behind the
    // returned end, so a, b, b, c gives 3. Random keys may repeat, so the tree can't be expected
    // to hold keys.size() items.
    std::vector<Key> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    const auto distinct = std::size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    double ours = 0, teardown = 0, peer = 0;
    for (auto _ : state) {
        // A clock of our own runs beside the benchmark's, because the ratio to the set is computed
        // in here.
        const auto start = std::chrono::steady_clock::now();
        TBinTree t;
        for (const Key& k : keys)
            t.Add(new Item(k));
        std::size_t found = 0;
        for (const Key& k : keys) {
            // The probe lives on the stack and is only compared with the items; it never enters
            // the tree.
            Item probe(k);
            found += t.Search(&probe);
        }
        state.PauseTiming();
        ours += MsSince(start);
        // Has to be read before Clear empties the tree.
        const std::size_t items = std::size_t(t.Count());
        const auto cleared = std::chrono::steady_clock::now();
        // Emptied by hand while the timing is paused. The destructor runs at the end of the pass,
        // after timing has resumed, and would otherwise put the teardown into the measured time.
        // The set is cleared before ResumeTiming for the same reason.
        t.Clear();
        teardown += MsSince(cleared);
        const auto bare = std::chrono::steady_clock::now();
        std::set<Key> s;
        for (const Key& k : keys)
            s.insert(k);
        std::size_t setFound = 0;
        for (const Key& k : keys)
            setFound += s.count(k);
        peer += MsSince(bare);
        const std::size_t setItems = s.size();
        s.clear();
        state.ResumeTiming();
        // Repeated keys are found each time but stored once. For the keys a, b, b both found and
        // setFound must be 3, while items, distinct and setItems must be 2.
        if (found != keys.size() || items != distinct || setFound != found || setItems != items) {
            state.SkipWithError("a key was not added or not found again, or the set disagrees");
            return;
        }
    }
    // The counters are averages per iteration; the ratio can use the plain sums, as the number of
    // iterations cancels out.
    const double n = double(state.iterations());
    state.counters["teardown_ms"] = teardown / n;
    state.counters["set_ms"] = peer / n;
    state.counters["ratio"] = ours / peer;
    state.SetLabel(std::to_string(distinct) + " items");
}

// A million short texts in random order; with ascending = true sorted, as a saved history loads.
std::vector<QString> ShortTexts(bool ascending)
{
    // The fixed seed gives the same keys on every run and in every benchmark that calls this.
    std::mt19937 rng(1);
    std::vector<QString> keys;
    keys.reserve(1000000);
    // A 32-bit number in base 36 has at most seven characters, digits and lower-case letters only.
    for (int i = 0; i < 1000000; ++i)
        keys.push_back(QString::number(rng(), 36));
    // Sorting comes after the drawing, so both orders hold the same keys.
    if (ascending)
        std::sort(keys.begin(), keys.end());
    return keys;
}

// Random order; with range(0) = 1 in ascending order.
void BM_AvlMillionInsertsAndLookups(benchmark::State& state)
{
    AddAndSearch<TextItem>(state, ShortTexts(state.range(0) == 1));
}
BENCHMARK(BM_AvlMillionInsertsAndLookups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AvlMillionInsertsAndLookupsInline(benchmark::State& state)
{
    std::vector<std::string> keys;
    keys.reserve(1000000);
    // The same keys in the same order as the random run of TextItem, so the two can be compared.
    // The conversion is done before the timed loop.
    for (const QString& k : ShortTexts(false))
        keys.push_back(k.toStdString());
    AddAndSearch<InlineTextItem>(state, keys);
}
BENCHMARK(BM_AvlMillionInsertsAndLookupsInline)->Unit(benchmark::kMillisecond)->Iterations(3);

TStreamObject Lines(int count)
{
    TStreamObject o;
    o.ClassName = "TDataGridLinesWrapper";
    std::vector<TStreamCollectionItem> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TStreamCollectionItem item;
        auto& p = item.Properties;
        p.Add("Stueck", TStreamValue::String("1"));
        p.Add("Einheit", TStreamValue::String("Stk"));
        p.Add("Bezeichnung1", TStreamValue::String(QString::fromUtf8("Sechskantschraube M8x40 verzinkt Nr. %1").arg(i)));
        p.Add("Artikelnummer", TStreamValue::String(QString::number(100000 + i)));
        p.Add("Einzelbetrag", TStreamValue::String("0,35"));
        p.Add("Steuer", TStreamValue::String("19"));
        p.Add("SummeBetrag", TStreamValue::String("0,35"));
        p.Add("ID_Artikel", TStreamValue::String(QString::number(i)));
        p.Add("DM", TStreamValue::Boolean(false));
        p.Add("TypeLine", TStreamValue::String("*"));
        p.Add("Isnetto", TStreamValue::Boolean(true));
        // Row counts from 0 as a number, Pos from 1 as text: the first line has Row 0 and Pos "1".
        p.Add("Row", TStreamValue::Integer(i));
        p.Add("Pos", TStreamValue::String(QString::number(i + 1)));
        items.push_back(std::move(item));
    }
    o.Properties.Add("DataGridLines", TStreamValue::Collection(std::move(items)));
    o.Properties.Add("GUID", TStreamValue::String("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"));
    o.Properties.Add("Row", TStreamValue::Integer(0));
    return o;
}

void BM_ComponentStream10kItems(benchmark::State& state)
{
    // Built once, untimed; each iteration then writes the whole object and reads it back into a
    // new one.
    const TStreamObject o = Lines(10000);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray data = WriteComponentStream(o);
        TStreamObject back;
        const bool ok = ReadComponentStream(data, back);
        benchmark::DoNotOptimize(ok);
        bytes = data.size();
    }
    state.counters["stream_bytes"] = double(bytes);
}
BENCHMARK(BM_ComponentStream10kItems)->Unit(benchmark::kMillisecond);

} // namespace
