// File formats of the long-text editor's file commands: RTF write and read and
// HTML export of a ten-page text with five pictures; 1 MB of ANSI text written
// and read; the open dialog's preview of a 4,000 × 3,000 JPEG.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>

#include "foundation/rtfwriter.h"
#include "longtext/actions/fileformats.h"
#include "longtext/editor/longtextedit.h"
#include "documents/opensavedialogs.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

// Ten pages of text (300 paragraphs, every tenth one bold) with five pictures.
void FillTenPages(QTextDocument* d)
{
    // Inserts at a cursor that stands at the document's beginning, so the text comes in front of
    // whatever the document already holds; the caller passes a new one.
    QTextCursor c(d);
    for (int p = 0; p < 300; ++p) {
        // A new document already has one empty paragraph. Text 0 goes into it and each later text
        // opens its own, which gives exactly 300 paragraphs without an empty one at the top.
        if (p > 0)
            c.insertBlock();
        // Made anew for each paragraph and passed to insertText, so the bold of paragraphs 0, 10,
        // 20 and so on does not run on into the next ones.
        QTextCharFormat f;
        if (p % 10 == 0)
            f.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Absatz %1 der Beschreibung mit etwas Text, Maßen und Hinweisen. ").arg(p)
                         .repeated(3),
                     f);
        // True for p = 30, 90, 150, 210 and 270, hence five pictures. The same p is the hue, so
        // the five differ in colour and no two give the same PNG bytes.
        if (p % 60 == 30) {
            QImage img(400, 300, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(p % 360, 200, 200));
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            QTextImageFormat image;
            // The PNG is put into the document first, because the image format refers to it only
            // by the name that comes back.
            image.setName(AddPictureResource(d, png));
            c.insertImage(image);
        }
    }
}

TLongTextEdit& TenPagesEditor()
{
    // Built on the first call and then shared. The editor is never deleted, so no widget is
    // destroyed among the statics at program end. A benchmark that changed this text would change
    // the input of the others.
    static TLongTextEdit* edit = [] {
        auto* e = new TLongTextEdit;
        FillTenPages(e->document());
        return e;
    }();
    return *edit;
}

QTemporaryDir& Folder()
{
    // The directory lives until the program ends and is then removed with its files. All
    // benchmarks here share it, so equal names mean the same file, as with mb.txt.
    static QTemporaryDir dir;
    return dir;
}

void BM_RtfWrite(benchmark::State& state)
{
    for (auto _ : state) {
        // Array and buffer are new in each round; one open buffer kept over the loop would go on
        // writing behind the previous RTF, and the array would grow.
        QByteArray rtf;
        QBuffer buf(&rtf);
        buf.open(QIODevice::WriteOnly);
        WriteRtf(*TenPagesEditor().document(), &buf);
        benchmark::DoNotOptimize(rtf.size());
    }
}
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond);

void BM_RtfRead(benchmark::State& state)
{
    // The RTF is written here, outside the loop, so this benchmark also runs when a filter leaves
    // BM_RtfWrite out. The loop then starts from the file name, which puts the file access into
    // the measured time.
    QByteArray rtf;
    QBuffer buf(&rtf);
    buf.open(QIODevice::WriteOnly);
    WriteRtf(*TenPagesEditor().document(), &buf);
    const QString file = Folder().filePath(QStringLiteral("ten.rtf"));
    WriteWholeFile(file, rtf);
    TLongTextEdit edit;
    for (auto _ : state) {
        ReadRtfFile(&edit, file, false);
        benchmark::DoNotOptimize(edit.document()->characterCount());
    }
}
BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);

void BM_HtmlExport(benchmark::State& state)
{
    const QString pictures = Folder().filePath(QStringLiteral("ten.files"));
    // The library may call this function several times to find its number of iterations; mkpath
    // also succeeds when the folder is already there.
    QDir().mkpath(pictures);
    const QString file = Folder().filePath(QStringLiteral("ten.htm"));
    for (auto _ : state)
        ExportHtmlFile(TenPagesEditor().document(), file, true, QStringLiteral("ten.htm"), pictures,
                       QStringLiteral("ten.files/img"), QStringLiteral("img"));
}
BENCHMARK(BM_HtmlExport)->Unit(benchmark::kMillisecond);

// 1 MB of text in lines of about 100 characters.
TLongTextEdit& MegabyteEditor()
{
    // The size counts UTF-16 units, one for each character used here. Filling stops after the
    // first line that reaches 1,048,576, so the text is over the mark by less than one line and
    // ends in a line break.
    static TLongTextEdit* edit = [] {
        auto* e = new TLongTextEdit;
        QString text;
        for (int i = 0; text.size() < 1024 * 1024; ++i)
            text += QStringLiteral("Zeile %1 mit Maßen, Größen und Preisen in € für die Stückliste, Position ").arg(i) +
                    QString::number(i * 7) + QLatin1Char('\n');
        e->setPlainText(text);
        return e;
    }();
    return *edit;
}

void BM_AnsiTextWrite(benchmark::State& state)
{
    // The loop times both steps together: turning the document into bytes and writing them over
    // the same file.
    const QString file = Folder().filePath(QStringLiteral("mb.txt"));
    for (auto _ : state)
        WriteWholeFile(file, DocumentTextBytes(MegabyteEditor().document(), false));
}
BENCHMARK(BM_AnsiTextWrite)->Unit(benchmark::kMillisecond);

void BM_AnsiTextRead(benchmark::State& state)
{
    const QString file = Folder().filePath(QStringLiteral("mb.txt"));
    // Written before the loop, so the benchmark does not depend on BM_AnsiTextWrite having run.
    WriteWholeFile(file, DocumentTextBytes(MegabyteEditor().document(), false));
    TLongTextEdit edit;
    for (auto _ : state) {
        ReadTextFileInto(&edit, file, TTextFileKind::Ansi, false);
        benchmark::DoNotOptimize(edit.document()->characterCount());
    }
}
BENCHMARK(BM_AnsiTextRead)->Unit(benchmark::kMillisecond);

// The file part of the read alone: bytes read, checked and decoded (no layout).
void BM_AnsiTextDecode(benchmark::State& state)
{
    const QString file = Folder().filePath(QStringLiteral("mb.txt"));
    WriteWholeFile(file, DocumentTextBytes(MegabyteEditor().document(), false));
    for (auto _ : state) {
        QByteArray bytes;
        ReadCappedFile(file, kMaxTextFileSize, bytes);
        benchmark::DoNotOptimize(DecodeTextFile(bytes, TTextFileKind::Ansi).size());
    }
}
BENCHMARK(BM_AnsiTextDecode)->Unit(benchmark::kMillisecond);

void BM_PreviewJpeg(benchmark::State& state)
{
    const QString file = Folder().filePath(QStringLiteral("big.jpg"));
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); x += 4)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    img.save(file, "JPEG", 85);
    TExOpenPictureDialog dialog;
    // The host and the preview controls are made once before the loop, so their construction is
    // not part of the measured time.
    QWidget host;
    dialog.CreatePreviewControls(&host);
    for (auto _ : state) {
        dialog.DoSelectionChange(file);
        dialog.PaintBox->repaint();
    }
}
BENCHMARK(BM_PreviewJpeg)->Unit(benchmark::kMillisecond);

} // namespace
