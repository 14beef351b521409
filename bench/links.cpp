// Links, pictures and RTF: extracting linked files from a long text, reading a
// large RTF into a rich edit, fitting a large picture in grey.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextEdit>

#include "foundation/filelinks.h"
#include "foundation/pictures.h"
#include "foundation/rtfreader.h"

namespace {

// 1 MB of text with 1,000 links, every second to an existing file under root 0.
void BM_ExtractLinkedFiles(benchmark::State& state)
{
    // HOME points to a temporary folder before the name of the roots file is asked for, so a roots
    // file kept under the home folder is not the user's own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QTemporaryDir root;
    QFile roots(TInternalRootClass::RootsFileName());
    QDir().mkpath(QFileInfo(roots).absolutePath());
    roots.open(QIODevice::WriteOnly);
    roots.write((root.path() + "\r\n").toUtf8());
    roots.close();
    QString text;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("Angebot %1.pdf").arg(i);
        // Only the even numbers get a file, an empty one. The 500 odd links lead nowhere, which is
        // why the loop below expects 500 names and not 1,000.
        if (i % 2 == 0) {
            QFile f(root.path() + "/" + name);
            f.open(QIODevice::WriteOnly);
        }
        text += MakeFileLink(root.path() + "/" + name, 2, 0) + ' ';
        // Filler follows each link until the text has 1048 characters for every link so far. This
        // spreads the links evenly and ends at about 1,048,000 characters.
        while (text.size() < (i + 1) * 1048)
            text += QStringLiteral("Lorem ipsum dolor sit amet. ");
    }
    for (auto _ : state) {
        QStringList list;
        ExtractLinkedFiles(text, list);
        if (list.size() != 500)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ExtractLinkedFiles)->Unit(benchmark::kMillisecond);

// 1 MB of RTF in 10,000 paragraphs with bold, colour and size changes.
void BM_StreamRtf(benchmark::State& state)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}";
    // The loop goes on until both limits are met. A paragraph has about 128 bytes, so the size is
    // reached near paragraph 7,800 and the count of 10,000 decides, giving roughly 1.28 MB.
    for (int i = 0; rtf.size() < 1000000 || i < 10000; ++i)
        rtf += "\\pard\\qj\\fs20 Position " + QByteArray::number(i) + " \\b Schraube\\b0  M8 \\cf1 verzinkt\\cf0"
               " \\'e4\\u8364? Lieferung nach Vereinbarung, Menge laut Liste.\\par\n";
    rtf += "}";
    for (auto _ : state) {
        QTextEdit edit;
        // Each iteration needs a new buffer that starts at the first byte, as reading moves the
        // position to the end.
        QBuffer buffer(&rtf);
        buffer.open(QIODevice::ReadOnly);
        if (!StreamRtfIntoRichEdit(&edit, &buffer))
            state.SkipWithError("not read");
    }
    state.counters["bytes"] = rtf.size();
}
BENCHMARK(BM_StreamRtf)->Unit(benchmark::kMillisecond);

void BM_FitPictureGray(benchmark::State& state)
{
    QImage graphic(4000, 3000, QImage::Format_RGB32);
    // Format_RGB32 stores one QRgb for each pixel, so the 12 million pixels can be written line by
    // line through a pointer.
    for (int y = 0; y < graphic.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(graphic.scanLine(y));
        for (int x = 0; x < graphic.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x + y) & 255);
    }
    for (auto _ : state) {
        QImage picture;
        FitPictureGray(graphic, picture, 300, 400, true, false);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_FitPictureGray)->Unit(benchmark::kMillisecond);

} // namespace
