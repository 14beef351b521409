// Article cells as the grids paint them: price texts, cached matrix texts, margin bars.
#include "qtbenchmain.h"

#include "foundation/suitetables.h"
#include "tablegrids/articledrawing.h"
#include "foundation/drawingsetup.h"
#include "foundation/pricegroups.h"
#include "platform/db/memtable.h"
#include "tablegrids/dbgrid.h"

#include <QImage>
#include <QPainter>
#include <memory>

namespace {

// Times the texts and bars that the article grids paint in their cells, without a database file.
// Articles builds an in-memory table with one posted record and its price group, and the two text
// benchmarks read their fields from that record. The margin bar benchmark needs no record and
// paints straight into an image.
struct Articles {
    TPartsGroup groups;
    std::unique_ptr<db::MemTable> table;
    Articles()
    {
        TPartGroup* g = groups.AddGroup();
        g->ID = 2;
        g->Formula = QStringLiteral("VKEK");
        PartsDataDrawingSetup().PriceGroups = &groups;
        table = std::make_unique<db::MemTable>(suitetables::ArtikelMainDef().fields);
        table->Open();
        table->Append();
        table->FieldByName(QStringLiteral("VKEU"))->SetAsFloat(100);
        table->FieldByName(QStringLiteral("EKEU"))->SetAsFloat(40);
        table->FieldByName(QStringLiteral("MWST"))->SetAsFloat(19);
        table->FieldByName(QStringLiteral("GRUP"))->SetAsInteger(2);
        table->FieldByName(QStringLiteral("MATRIX"))->SetAsString(QStringLiteral(
            "1=2\r\n{Infobegin begin Result := 'Ab 10 Stk: ' + FormatFloat('0.00', OrgPrice * 0.9); end. Infoend}"));
        table->Post();
    }
};

void BM_FinderPriceText(benchmark::State& state)
{
    Articles a;
    db::Field* vk = a.table->FieldByName(QStringLiteral("VKEU"));
    for (auto _ : state) {
        QString text;
        GetFinderCellText(false, nullptr, a.table.get(), false, true, false, text, vk);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FinderPriceText)->Unit(benchmark::kMicrosecond);

void BM_CachedMatrixText(benchmark::State& state)
{
    Articles a;
    db::Field* matrix = a.table->FieldByName(QStringLiteral("MATRIX"));
    QString text;
    // This call stands outside the loop, so the work of the first evaluation is not timed and the
    // loop measures repeated calls for an unchanged field.
    GetMatrixInfoText(false, matrix, text);
    for (auto _ : state) {
        GetMatrixInfoText(false, matrix, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CachedMatrixText)->Unit(benchmark::kMicrosecond);

// 10,000 bars of 120 x 18 into one image.
void BM_MarginBars(benchmark::State& state)
{
    QImage img(120, 18, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new painter for each round ends before the image goes away; the canvas only borrows it
        // through a pointer, so the painter has to outlive the drawing calls.
        QPainter p(&img);
        TGridCanvas canvas;
        canvas.Painter = &p;
        // The value runs from -100 (i = 0) to 199 (i = 299) and starts over at i = 300, so
        // negative, zero and large margins are all drawn.
        for (int i = 0; i < 10000; ++i)
            DrawMarginBar(canvas, QRect(0, 0, 120, 18), false, false, tcolor::clWhite, (i % 300) - 100, 20, false);
    }
}
BENCHMARK(BM_MarginBars)->Unit(benchmark::kMillisecond);

}  // namespace
