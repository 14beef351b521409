// Long-text pictures: fitting a 4000 x 3000 photo into 800 x 800 with Lanczos
// and sharpening, decoding 12 megapixels of JPEG, splitting 1000 x 6000 into
// five parts, and ShrinkPictures over 200 pictures.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QPainter>
#include <QTextCursor>

#include "foundation/fileutils.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/pictures/picturefit.h"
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
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DecodeJpeg12Mpx)->Unit(benchmark::kMillisecond);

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

} // namespace
