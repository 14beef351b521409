// Drawing hot paths: the tagged-text renderer, edit buttons and flat colours.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "editcontrols/editdraw.h"
#include "uikit/flatdraw.h"
#include "foundation/glyphs.h"

namespace {
// 10,000 texts of 50 characters with a few tags each, as grid cells and balloons carry them.
QStringList TaggedTexts()
{
    QStringList texts;
    texts.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // For i = 1234 the arguments give 234, 5945 and 70. The tags count towards the 50
        // characters, so leftJustified, which also truncates, ends this text right after
        // "5945/c{clBlack} St".
        QString t = QStringLiteral("/bPos. %1/b0 Artikel /c{clNavy}%2/c{clBlack} St. %3,50")
                        .arg(i % 1000, 3, 10, QLatin1Char('0'))
                        .arg(4711 + i)
                        .arg(i % 97);
        t = t.leftJustified(50, QLatin1Char('x'), true);
        texts << t;
    }
    return texts;
}

QFont CellFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(9);
    return f;
}

void BM_DrawTaggedText10000(benchmark::State& state)
{
    const QStringList texts = TaggedTexts();
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        for (int i = 0; i < texts.size(); ++i) {
            // Font and pen are set for each text, so it starts from the same state whatever the
            // previous text's tags left on the painter. Building the font is thus part of the
            // time.
            p.setFont(CellFont());
            p.setPen(Qt::black);
            QSize size;
            // Four columns of 256 and 48 rows of 16 pixels fill the 1024 x 768 image exactly.
            // After 192 texts the cells start over: i = 193 lands in column 1, row 0, on top of
            // text 1.
            const QRect cell((i % 4) * 256, (i / 4 % 48) * 16, 256, 16);
            DrawTaggedText(p, texts[i], cell, true, DT_NOPREFIX, nullptr, size);
            benchmark::DoNotOptimize(size);
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_DrawTaggedText10000)->Unit(benchmark::kMillisecond);

void BM_MeasureTaggedText10000(benchmark::State& state)
{
    const QStringList texts = TaggedTexts();
    // A painter needs a device even when only sizes are wanted; one pixel is enough.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        for (const QString& t : texts) {
            p.setFont(CellFont());
            QSize size;
            // The empty rectangle and the false flag set this call apart from the drawing
            // benchmark; the size is the only result used.
            DrawTaggedText(p, t, QRect(0, 0, 0, 0), false, DT_NOPREFIX, nullptr, size);
            benchmark::DoNotOptimize(size);
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_MeasureTaggedText10000)->Unit(benchmark::kMillisecond);

void BM_CalcAdvancedColor(benchmark::State& state)
{
    TColor c = 0xE1EAEB;
    for (auto _ : state) {
        // Each result feeds the next call, with the lowest bit of its three colour bytes flipped,
        // so the compiler can't compute the call once and reuse it.
        c = CalcAdvancedColor(c ^ 0x010101, 0, 10, TAdvColorKind::Darken);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CalcAdvancedColor);

void BM_CreateDisabledGlyph(benchmark::State& state)
{
    // Loaded once outside the loop, so only making the disabled copy is timed.
    const QImage glyph = LoadGlyph(QStringLiteral("DC_BTNCALENDAR"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CreateDisabledGlyph(glyph));
}
BENCHMARK(BM_CreateDisabledGlyph);
}
