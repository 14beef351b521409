// Nested tables at the shared bounds of a long text: a body whose tables nest
// kMaxTableNesting deep, and one whose tables side by side fill kMaxTableWeight,
// read (both body versions) and laid out; beside them the same tables built and
// laid out in a bare QTextDocument. Target: at the bounds, read and laid out in
// at most 0.5 s.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QTextCursor>
#include <QTextTable>
#include <QtEndian>

#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"
#include "qtbenchmain.h"

namespace {

// `width` tables side by side in the first row of each table, `depth` levels,
// each table two rows with text in every cell.
void Fill(QTextCursor c, int depth, int width)
{
    if (depth == 0) {
        c.insertText(QStringLiteral("Schraube M8 x 40"));
        return;
    }
    QTextTableFormat f;
    f.setBorder(1);
    QTextTable* t = c.insertTable(2, width, f);
    for (int i = 0; i < width; ++i) {
        Fill(t->cellAt(0, i).firstCursorPosition(), depth - 1, width);
        t->cellAt(1, i).firstCursorPosition().insertText(QStringLiteral("Menge 12"));
    }
}

QString Html(int depth, int width)
{
    if (depth == 0)
        return QStringLiteral("Schraube M8 x 40");
    QString first, second;
    for (int i = 0; i < width; ++i) {
        first += QStringLiteral("<td>") + Html(depth - 1, width) + QStringLiteral("</td>");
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

QByteArray Version2Body(int depth, int width)
{
    TL2Document doc{TL2Document::Unlaid()};
    Fill(QTextCursor(&doc), depth, width);
    return BodyBytes(&doc);
}

void ReadAndLayOut(benchmark::State& state, const QByteArray& body)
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
    }
}

// The shapes, depth and width: 10 deep alone; two side by side 6 deep; three 5
// deep; five 4 deep, near the weight bound (six 4 deep are beyond it).
constexpr int kShapes[][2] = {{kMaxTableNesting, 1}, {6, 2}, {5, 3}, {4, 5}};

void BM_Version2BodyReadAndLaidOut(benchmark::State& state)
{
    ReadAndLayOut(state, Version2Body(int(state.range(0)), int(state.range(1))));
}

void BM_Version1BodyReadAndLaidOut(benchmark::State& state)
{
    ReadAndLayOut(state, Version1Body(Html(int(state.range(0)), int(state.range(1)))));
}

void BM_BareDocumentBuiltAndLaidOut(benchmark::State& state)
{
    for (auto _ : state) {
        QTextDocument doc;
        Fill(QTextCursor(&doc), int(state.range(0)), int(state.range(1)));
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.size());
    }
}

void BM_BareDocumentSetHtmlAndLaidOut(benchmark::State& state)
{
    const QString html = Html(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.size());
    }
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (const auto& s : kShapes)
        b->Args({s[0], s[1]});
    b->ArgNames({"depth", "width"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_Version2BodyReadAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_Version1BodyReadAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_BareDocumentBuiltAndLaidOut)->Apply(Shapes);
BENCHMARK(BM_BareDocumentSetHtmlAndLaidOut)->Apply(Shapes);
