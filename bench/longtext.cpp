// Long texts: a ten-page text with five pictures (about 1 MB) read into and
// written from a document, the hover up to its first zoom step, the column-span
// letter over 10,000 rows, an order folder of 1,000 rows and a 200 MB block copy
// against cp.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>

#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "longtext/storage/l2preview.h"
#include "partlines/datagridmodel.h"
#include "qtbenchmain.h"

namespace {

// Created on first use and shared by the benchmarks of this file, which therefore use different
// names in it. The folder is removed when the process ends.
QTemporaryDir& Folder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/bench-longtext-XXXXXX");
    return dir;
}

// The random part keeps JPEG from shrinking the picture much, which gives the text its size. The
// fixed seed repeats the same random sequence in every run.
QByteArray NoisePicture(int seed)
{
    QImage img(640, 420, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 3 + rng.bounded(64)) & 255, (y * 2 + rng.bounded(64)) & 255, rng.bounded(256)));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 92);
    return bytes;
}

// Header and body of the ten-page text.
const QByteArray& BigText()
{
    // Built on the first call and kept, so the benchmarks that use the text pay for it once,
    // outside their timing loops.
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        TL2Document doc;
        QTextCursor c(&doc);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int page = 0; page < 10; ++page) {
            c.insertText(QStringLiteral("Seite %1\n").arg(page + 1), bold);
            for (int line = 0; line < 45; ++line)
                c.insertText(QStringLiteral("Zeile %1: Montage der Baugruppe mit Schrauben, Muttern und Scheiben "
                                            "nach Zeichnung.\n").arg(line), QTextCharFormat());
            // The pages counted 0, 2, 4, 6 and 8 get a picture, which makes five.
            if (page % 2 == 0) {
                QTextImageFormat f;
                // The picture's bytes go into the document as a resource; the text holds only an
                // image format with the name returned for it.
                f.setName(AddPictureResource(&doc, NoisePicture(page)));
                c.insertImage(f);
                c.insertText(QStringLiteral("\n"));
            }
        }
        const TAddMessage header = CreateAddMessage();
        bytes = LongTextFileBytes(&header, &doc);
    }
    return bytes;
}

void BM_ReadTenPages(benchmark::State& state)
{
    QByteArray bytes = BigText();
    for (auto _ : state) {
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TAddMessage m;
        // The header comes first in the bytes. Reading it leaves the buffer at the start of the
        // body, where ReadBody goes on, so the two calls can't change places.
        TOrderL2Data::ReadHeader(&buf, m);
        TL2Document doc;
        benchmark::DoNotOptimize(ReadBody(&buf, &doc));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadTenPages)->Unit(benchmark::kMillisecond);

void BM_WriteTenPages(benchmark::State& state)
{
    // Header and document are read once before the loop, so only writing is timed.
    QByteArray bytes = BigText();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TAddMessage m;
    TOrderL2Data::ReadHeader(&in, m);
    TL2Document doc;
    ReadBody(&in, &doc);
    for (auto _ : state) {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::ReadWrite);
        // Header, then body: the order in which BM_ReadTenPages reads them.
        TOrderL2Data::WriteHeader(&buf, m);
        WriteBody(&buf, &doc);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteTenPages)->Unit(benchmark::kMillisecond);

void BM_HoverFirstZoomStep(benchmark::State& state)
{
    const QString file = Folder().filePath(QStringLiteral("big.RVF"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(BigText());
    f.close();
    for (auto _ : state) {
        auto* hover = new TRVPartLongModalHover(nullptr, 500, file);
        // Render comes before the geometry, which is worked out from the hover's own size: 800 x
        // 1100 would become 80 x 110, a tenth each way.
        hover->Render();
        hover->setGeometry(100, 100, hover->width() / 10, hover->height() / 10);
        hover->show();
        // repaint() paints at once instead of leaving it to the event loop, so the painting falls
        // into the measured time.
        hover->repaint();
        state.PauseTiming();
        delete hover;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HoverFirstZoomStep)->Unit(benchmark::kMillisecond);

// Makes a grid in which each of the rows 1 to `rows` refers to its own small long-text file in
// `folder`. The grid gets the file names, not the texts.
std::unique_ptr<TDataGridModel> GridWithTexts(int rows, const QString& folder)
{
    auto grid = std::make_unique<TDataGridModel>();
    grid->SetRowCount(rows + 1);
    // This has to be set before the rows' long texts are asked for, because the static_cast below
    // relies on the data being a TOrderL2Data.
    grid->SetL2DataClass([] { return std::make_unique<TOrderL2Data>(); });
    QDir().mkpath(folder);
    TAddMessage header = CreateAddMessage();
    // The letter B is what BM_ColSpanMode10000 compares each row with.
    header.SetText(1, QStringLiteral("B"));
    TL2Document doc;
    QTextCursor(&doc).insertText(QStringLiteral("Kurzer Langtext"));
    // The bytes are made once and written to every file, so the files differ only in name.
    const QByteArray small = LongTextFileBytes(&header, &doc);
    for (int r = 1; r <= rows; ++r) {
        const QString name = folder + QStringLiteral("/%1.RVF").arg(r);
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(small);
        static_cast<TOrderL2Data*>(grid->GetRowLongText(r)->Data())->StoredFile = name;
    }
    return grid;
}

void BM_ColSpanMode10000(benchmark::State& state)
{
    auto grid = GridWithTexts(10000, Folder().filePath(QStringLiteral("span")));
    TExternalOrderLongDraw draw;
    for (auto _ : state) {
        int b = 0;
        // Counts the rows that answer B; the sum also keeps the calls from being optimised away.
        for (int r = 1; r <= 10000; ++r)
            b += draw.GetColSpanMode(grid->GetRowLongText(r)) == u'B';
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_ColSpanMode10000)->Unit(benchmark::kMillisecond);

void BM_SaveToNewFolder1000(benchmark::State& state)
{
    auto grid = GridWithTexts(1000, Folder().filePath(QStringLiteral("src")));
    int n = 0;
    for (auto _ : state) {
        TExternalOrderLongDraw draw;
        // A new name each time, order1, order2 and so on, so each iteration saves into a folder
        // that the ones before did not fill.
        draw.SaveToFolder(grid.get(), Folder().path(), QStringLiteral("order%1").arg(++n));
    }
}
BENCHMARK(BM_SaveToNewFolder1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyFileChunked200MB(benchmark::State& state)
{
    // The inner block closes the file at its end, so all 200 blocks of 1,048,576 bytes,
    // 209,715,200 in all, are written out before the first copy.
    const QString src = Folder().filePath(QStringLiteral("200mb.bin"));
    {
        QFile f(src);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i)
            f.write(block);
    }
    const QString dst = Folder().filePath(QStringLiteral("copy.bin"));
    double cpMs = 0;
    for (auto _ : state) {
        CopyFileChunked(src, dst);
        // With the clock stopped, cp copies the same file for comparison. The target is removed
        // before and after, so both ways of copying create a new file each time. The counter shows
        // the cp time of the last iteration.
        state.PauseTiming();
        QFile::remove(dst);
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("cp"), {src, dst});
        cpMs = double(t.elapsed());
        QFile::remove(dst);
        state.ResumeTiming();
    }
    state.counters["cp_ms"] = cpMs;
}
BENCHMARK(BM_CopyFileChunked200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
