// Nested tables at the shared bounds of a long text: bodies whose tables nest
// kMaxTableNesting deep, the innermost text filling kMaxTableWeight, and tables
// side by side near the weight bound, read (both body versions) and laid out;
// beside them the same tables built and laid out in a bare QTextDocument.
// Target: at the bounds, read and laid out in at most 0.5 s.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QTextCursor>
#include <QTextTable>
#include <QtEndian>

#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"

namespace {

// The text of the innermost cells: "Schraube M8 x 40" and `fill` more characters.
QString Innermost(int fill)
{
    return QStringLiteral("Schraube M8 x 40") + QString(fill, QLatin1Char('x'));
}

// `width` tables side by side in the first row of each table, `depth` levels,
// each table two rows with text in every cell.
void Fill(QTextCursor c, int depth, int width, int fill)
{
    if (depth == 0) {
        c.insertText(Innermost(fill));
        return;
    }
    QTextTableFormat f;
    f.setBorder(1);
    QTextTable* t = c.insertTable(2, width, f);
    for (int i = 0; i < width; ++i) {
        Fill(t->cellAt(0, i).firstCursorPosition(), depth - 1, width, fill);
        t->cellAt(1, i).firstCursorPosition().insertText(QStringLiteral("Menge 12"));
    }
}

QString Html(int depth, int width, int fill)
{
    if (depth == 0)
        return Innermost(fill);
    QString first, second;
    for (int i = 0; i < width; ++i) {
        first += QStringLiteral("<td>") + Html(depth - 1, width, fill) + QStringLiteral("</td>");
        second += QStringLiteral("<td>Menge 12</td>");
    }
    return QStringLiteral("<table border=1><tr>") + first + QStringLiteral("</tr><tr>") + second +
           QStringLiteral("</tr></table>");
}

QByteArray Version1Body(const QString& html)
{
    const QByteArray text = html.toUtf8();
    QByteArray out("TVLTBODY");
    char b[4];
    qToLittleEndian(quint32(1), b);
    out.append(b, 4);
    out += "HTML";
    qToLittleEndian(quint32(text.size()), b);
    out.append(b, 4);
    out += text;
    out += QByteArray("END \0\0\0\0", 8);
    return out;
}

TTableLoad LoadOf(int depth, int width, int fill)
{
    TL2Document doc{TL2Document::Unlaid()};
    Fill(QTextCursor(&doc), depth, width, fill);
    return TableLoad(&doc);
}

// How many characters the innermost cells take on before the tables weigh more
// than kMaxTableWeight: with them the body stands at both bounds.
int FillToTheWeightBound(int depth, int width)
{
    int low = 0, high = 1 << 16;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (LoadOf(depth, width, mid).Weight <= kMaxTableWeight)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

struct TShape {
    int Depth, Width, Fill;
};

TShape ShapeOf(const benchmark::State& state)
{
    const int depth = int(state.range(0)), width = int(state.range(1));
    return {depth, width, state.range(2) ? FillToTheWeightBound(depth, width) : 0};
}

QByteArray Version2Body(const TShape& s)
{
    TL2Document doc{TL2Document::Unlaid()};
    Fill(QTextCursor(&doc), s.Depth, s.Width, s.Fill);
    return BodyBytes(&doc);
}

// The tables read and laid out as built: refused, shallower or empty is no run.
bool CheckDone(benchmark::State& state, const QTextDocument& doc, const TShape& s)
{
    const TTableLoad load = TableLoad(&doc);
    if (load.Depth != s.Depth || load.Weight == 0 || doc.size().height() <= 0) {
        state.SkipWithError("the tables were not read as built");
        return false;
    }
    state.counters["weight"] = double(load.Weight);
    state.counters["of_bound"] = double(load.Weight) / double(kMaxTableWeight);
    state.counters["characters"] = doc.characterCount();
    return true;
}

void ReadAndLayOut(benchmark::State& state, const QByteArray& body, const TShape& s)
{
    for (auto _ : state) {
        QByteArray bytes = body;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TL2Document doc;
        if (ReadBody(&buf, &doc) != TBodyRead::Ok) {
            state.SkipWithError("body refused");
            return;
        }
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.size());
        state.PauseTiming();
        const bool done = CheckDone(state, doc, s);
        state.ResumeTiming();
        if (!done)
            return;
    }
}

void BM_Version2BodyReadAndLaidOut(benchmark::State& state)
{
    const TShape s = ShapeOf(state);
    ReadAndLayOut(state, Version2Body(s), s);
}

void BM_Version1BodyReadAndLaidOut(benchmark::State& state)
{
    const TShape s = ShapeOf(state);
    ReadAndLayOut(state, Version1Body(Html(s.Depth, s.Width, s.Fill)), s);
}

void BM_BareDocumentBuiltAndLaidOut(benchmark::State& state)
{
    const TShape s = ShapeOf(state);
    for (auto _ : state) {
        QTextDocument doc;
        Fill(QTextCursor(&doc), s.Depth, s.Width, s.Fill);
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.size());
    }
}

void BM_BareDocumentSetHtmlAndLaidOut(benchmark::State& state)
{
    const TShape s = ShapeOf(state);
    const QString html = Html(s.Depth, s.Width, s.Fill);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.size());
    }
}

// The shapes, depth, width and whether the innermost text fills the weight bound:
// 10 deep alone, with short text and filled; two side by side 6 deep, four 4 deep
// and eight 3 deep, filled.
constexpr int kShapes[][3] = {{kMaxTableNesting, 1, 0}, {kMaxTableNesting, 1, 1}, {6, 2, 1}, {4, 4, 1}, {3, 8, 1}};

void Shapes(benchmark::internal::Benchmark* b)
{
    for (const auto& s : kShapes)
        b->Args({s[0], s[1], s[2]});
    b->ArgNames({"depth", "width", "filled"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_Version2BodyReadAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_Version1BodyReadAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_BareDocumentBuiltAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_BareDocumentSetHtmlAndLaidOut)->Apply(Shapes);
