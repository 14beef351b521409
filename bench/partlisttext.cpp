// The part-list text and the headless line grid: parse, write, fill and total.
#include <benchmark/benchmark.h>

#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/partlisttext.h"

namespace {

// Times three stages of the part-list path on synthetic data: reading the text, writing it, and
// filling a grid from it with line amounts and totals. Each generated line depends on its index
// alone, so repeated runs measure the same input. Lines go through the program's own writer to
// become text, and the reader turns that text back into lines for the writing and grid benchmarks.
// The text is built before the timed loops, so generating it costs no measured time.
TLine MakeLine(int i)
{
    TLine line;
    line[plfUnUsed] = QStringLiteral("*");
    line[plfStueck] = QString::number(i % 7 + 1);
    line[plfEinheit] = QStringLiteral("Stk");
    line[plfBezeichnung1] = QStringLiteral("Sechskantschraube M%1").arg(i % 20);
    line[plfArtikelnummer] = QStringLiteral("A-%1").arg(10000 + i);
    line[plfEinzelbetrag] = QStringLiteral("%1,25").arg(i % 90 + 1);
    line[plfIDArtikel] = QString::number(i + 1);
    line[plfPos] = QString::number(i + 1);
    if (i % 3 == 0)
        line[plfSecond] = QStringLiteral("verzinkt");
    return line;
}

// Lines of about `size` characters in all; exactly `size` when `exact`.
QString MakeText(qsizetype size, bool exact)
{
    TLineList lines;
    qsizetype total = GetHeader(kPrintPartList).size();
    // The loop stops up to 120 characters short to leave room for the padding below. The padding
    // length cannot go negative while a written line has at most 119 characters.
    for (int i = 0; total < size - 120; ++i) {
        lines.append(MakeLine(i));
        QString one;
        WriteLines({lines.last()}, one);
        total += one.size();
    }
    // Padding fills the gap: with a total of 99900 and a size of 99999 the serial number gets 97
    // letters. At least one line must exist, so an exact size has to exceed the header by more
    // than 120.
    if (exact)
        lines.last()[plfSeriennummer] = QString(size - total - 2, QLatin1Char('s'));
    return WritePartListText(kPrintPartList, lines);
}

void BM_ParsePartListText(benchmark::State& state)
{
    const QString text = MakeText(99999, true);
    // An error set here keeps the timed loop from running, so a text of another length yields no
    // figure.
    if (text.size() != 99999)
        state.SkipWithError("text size");
    TPartListContent content;
    for (auto _ : state) {
        ReadPartListText(text, content);
        benchmark::DoNotOptimize(content.lines.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["lines"] = double(content.lines.size());
}
BENCHMARK(BM_ParsePartListText)->Unit(benchmark::kMicrosecond);

void BM_WritePartListText(benchmark::State& state)
{
    const TPartListContent content = ReadPartListText(MakeText(99999, true));
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = WritePartListText(content.flags, content.lines);
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WritePartListText)->Unit(benchmark::kMicrosecond);

// Fill a line grid from a 1,000-line text, line amounts for every row, one totals run.
void BM_FillAndTotal1000Lines(benchmark::State& state)
{
    ResetCurrencySettings();
    TLineList lines;
    for (int k = 0; k < 1000; ++k)
        lines.append(MakeLine(k));
    const QString text = WritePartListText(kPrintPartList, lines);
    const QStringList fields = {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Seriennummer",
                                "Einzelbetrag", "SummeBetrag", "ID_Artikel", "intern", "Steuer"};
    for (auto _ : state) {
        TDataGridModel grid;
        // One nameless column comes first for the mark, so the field at list position k lands in
        // column k + 1: "Pos." in 1, "Steuer" in 11.
        grid.Columns().Clear();
        grid.Columns().Add();
        for (const QString& f : fields)
            grid.Columns().Add()->SetFieldName(f);
        TLineColumnIndexes c;
        // The indexes are looked up by field name, so all columns must be named before this call.
        GetLineColumnIndexes(grid, c);
        const TPartListContent content = ReadPartListText(text);
        grid.BeginUpdate();
        // Row 0 is kept for the heading: 1,000 lines need 1,001 rows, and line i goes into row i +
        // 1.
        grid.SetRowCount(int(content.lines.size()) + 1);
        for (int i = 0; i < content.lines.size(); ++i) {
            const TLine& line = content.lines[i];
            const int r = i + 1;
            grid.SetCells(0, r, line[plfUnUsed]);
            grid.SetCells(c.Pos, r, line[plfPos]);
            grid.SetCells(c.Stueck, r, line[plfStueck]);
            grid.SetCells(c.Einheit, r, line[plfEinheit]);
            grid.SetCells(c.Bezeichnung1, r, line[plfBezeichnung1]);
            grid.SetCells(c.Artikelnummer, r, line[plfArtikelnummer]);
            grid.SetCells(c.Seriennummer, r, line[plfSeriennummer]);
            grid.SetCells(c.Einzelbetrag, r, line[plfEinzelbetrag]);
            grid.SetCells(c.ID_Artikel, r, line[plfIDArtikel]);
            grid.SetCells(c.intern, r, line[plfIntern]);
            grid.SetCells(c.Steuer, r, QStringLiteral("19"));
            grid.SetCells(-2, r, line[plfSecond]);
        }
        grid.EndUpdate();
        // SummeBetrag is the one named column the fill leaves out; the amounts are worked out per
        // row before the totals run.
        for (int r = 1; r < grid.RowCount(); ++r)
            CalcLineAmount(grid, QStringLiteral("Stueck"), r, 1);
        const TTotalsResult t = CalcTotals(grid, 0, -1, QString(), 1, true, 19, 7);
        benchmark::DoNotOptimize(t.gross);
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_FillAndTotal1000Lines)->Unit(benchmark::kMillisecond);

} // namespace
