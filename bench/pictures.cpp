// Long-text pictures: fitting a 4000 x 3000 photo into 800 x 800 with Lanczos
// and sharpening, decoding 12 megapixels of JPEG (beside libjpeg-turbo alone),
// splitting 1000 x 6000 into five parts, ShrinkPictures over 200 pictures, and
// repainting an editor that shows two pictures each above the picture cache's budget.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <memory>

#include <jpeglib.h>

#include "foundation/fileutils.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/pictures/picturefit.h"
#include "longtext/storage/picturecache.h"
#include "platform/jpegcodec.h"
#include "qtbenchmain.h"

namespace {

// A picture with detail (gradients and lines), as a photo has.
QImage Photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(20, 20, 20));
    for (int i = 0; i < w; i += 37)
        p.drawLine(i, 0, w - i, h);
    return img;
}

void BM_FitLanczosAndSharpen(benchmark::State& state)
{
    const QImage photo = Photo(4000, 3000);
    for (auto _ : state) {
        const QImage fitted = FitPictureToBox(photo, 800, 800, true);
        benchmark::DoNotOptimize(fitted.constBits());
    }
}
BENCHMARK(BM_FitLanczosAndSharpen)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg12Mpx(benchmark::State& state)
{
    const QByteArray jpeg = EncodeJpeg(Photo(4000, 3000), 90);
    for (auto _ : state) {
        const QImage img = DecodePictureBytes(jpeg);
        if (img.width() == 0) {
            state.SkipWithError("nothing decoded");
            break;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DecodeJpeg12Mpx)->Unit(benchmark::kMillisecond);

// The bare peer: libjpeg-turbo alone, the same bytes to the same 32-bit pixels in
// memory (the library's default error handling; these bytes are sound). The width
// decoded, 0 when nothing was.
JDIMENSION BareDecode(const QByteArray& jpeg, std::unique_ptr<unsigned char[]>& pixels, bool fresh)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    if (fresh || !pixels)
        pixels.reset(new unsigned char[stride * info.output_height]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    const JDIMENSION width = info.output_width;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return width;
}

// Into fresh memory each round, as a program that only decodes does.
void BM_DecodeJpeg12Mpx_Bare(benchmark::State& state)
{
    const QByteArray jpeg = EncodeJpeg(Photo(4000, 3000), 90);
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> pixels;
        if (BareDecode(jpeg, pixels, true) == 0) {
            state.SkipWithError("nothing decoded");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_DecodeJpeg12Mpx_Bare)->Unit(benchmark::kMillisecond);

// Into one buffer written before the first round: the decoder's own work, without
// the system's cost of fresh pages.
void BM_DecodeJpeg12Mpx_BareMappedBuffer(benchmark::State& state)
{
    const QByteArray jpeg = EncodeJpeg(Photo(4000, 3000), 90);
    std::unique_ptr<unsigned char[]> pixels;
    if (BareDecode(jpeg, pixels, true) == 0) {
        state.SkipWithError("nothing decoded");
        return;
    }
    for (auto _ : state) {
        if (BareDecode(jpeg, pixels, false) == 0) {
            state.SkipWithError("nothing decoded");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_DecodeJpeg12Mpx_BareMappedBuffer)->Unit(benchmark::kMillisecond);

void BM_SplitInFiveParts(benchmark::State& state)
{
    const QImage tall = Photo(1000, 6000);
    const QString folder = GetProgramTempFolder(QStringLiteral("BenchSplit"));
    for (auto _ : state) {
        TPictureSchredderDlg dlg;
        if (!dlg.Split(tall, 5, 100, folder, QStringLiteral("tmp")))
            state.SkipWithError("split failed");
        dlg.RemoveFiles();
    }
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_SplitInFiveParts)->Unit(benchmark::kMillisecond);

void BM_ShrinkPictures200(benchmark::State& state)
{
    TLongTextEdit editor;
    QTextCursor c(editor.document());
    const QByteArray png = PictureImageBytes(Photo(640, 480), false);
    for (int i = 0; i < 200; ++i) {
        c.insertText(QStringLiteral("Bild %1 ").arg(i));
        QTextImageFormat f;
        f.setName(AddDocumentPicture(editor.document(), png));
        c.insertImage(f);
        c.insertBlock();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Sizes back to none, so every round shrinks all 200.
        ForEachPictureItem(editor.document(), [&](const TPictureItem& item) {
            QTextImageFormat f = item.Format;
            f.clearProperty(QTextFormat::ImageWidth);
            f.clearProperty(QTextFormat::ImageHeight);
            QTextCursor s(editor.document());
            s.setPosition(item.Position);
            s.setPosition(item.Position + 1, QTextCursor::KeepAnchor);
            s.setCharFormat(f);
            return true;
        });
        state.ResumeTiming();
        ShrinkPictures(&editor, 200, 200);
    }
}
BENCHMARK(BM_ShrinkPictures200)->Unit(benchmark::kMillisecond);

// Five PNGs of 900 x 20000 at their own size (72 MB of pixels each, above the cache's
// budget; narrower than the page, so drawn whole) in an editor of 1000 x 700 scrolled to
// where the first ends and the second starts; each round repaints the view. The decodes
// of a round are a counter.
void BM_RepaintTwoLargePicturesShown(benchmark::State& state)
{
    QImage colour(900, 20000, QImage::Format_RGB32);
    colour.fill(QColor(40, 120, 200));
    const QByteArray png = PictureImageBytes(colour, false);
    TLongTextEdit editor;
    QTextCursor c(editor.document());
    for (int i = 0; i < 5; ++i) {
        QTextImageFormat f;
        f.setName(AddDocumentPicture(editor.document(), png));
        c.insertImage(f);
        c.insertBlock();
    }
    editor.resize(1000, 700);
    editor.show();
    QCoreApplication::processEvents();
    editor.verticalScrollBar()->setValue(20000 - 350);
    editor.viewport()->grab();
    TPictureCache& cache = TPictureCache::Instance();
    const int before = cache.Decodes();
    for (auto _ : state) {
        const QPixmap shown = editor.viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
    state.counters["decodes_per_repaint"] = double(cache.Decodes() - before) / double(state.iterations());
}
BENCHMARK(BM_RepaintTwoLargePicturesShown)->Unit(benchmark::kMillisecond);

} // namespace
