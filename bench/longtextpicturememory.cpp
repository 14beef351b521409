// Memory and time of a long text whose pictures are stored large and shown small: a body
// of eight PNG pictures of 4000 x 4000 pixels, each shown at 100 x 100, read into the
// editor and drawn, then drawn into a PDF file at 1200 dpi (timed until the file is
// written and closed); beside it a plain QTextEdit given
// the same pictures decoded whole from the same bytes as its document's resources.
// Each step's peak resident memory (VmHWM, set back to the current figure before the
// step) is a counter in MB, each step's time one in ms. A side whose window does not show
// every picture in its colour, or whose PDF does not hold every picture, reports nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>

#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

constexpr int kPictures = 8;
constexpr int kShown = 100;

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when it cannot be read.
double StatusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// The peak resident memory starts again from the current figure.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QColor Hue(int i)
{
    return QColor::fromHsv(i * 45, 200, 230);
}

// The eight pictures as PNG: each its own hue, crossed by black lines.
const QList<QByteArray>& PictureBytes()
{
    static const QList<QByteArray> pictures = [] {
        QList<QByteArray> list;
        for (int i = 0; i < kPictures; ++i) {
            QImage image(4000, 4000, QImage::Format_RGB32);
            image.fill(Hue(i));
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 9));
            for (int k = 0; k < 4000; k += 500)
                p.drawLine(k, 0, 4000 - k, 4000);
            p.end();
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            image.save(&buf, "PNG");
            list << png;
        }
        return list;
    }();
    return pictures;
}

// The pictures in a row, each followed by a space; `name` gives each its resource name.
void InsertPictures(QTextDocument* doc, const std::function<QString(int)>& name)
{
    QTextCursor c(doc);
    for (int i = 0; i < kPictures; ++i) {
        QTextImageFormat f;
        f.setName(name(i));
        f.setWidth(kShown);
        f.setHeight(kShown);
        c.insertImage(f);
        c.insertText(QStringLiteral(" "));
    }
}

QByteArray BodyWithLargePictures()
{
    TL2Document doc;
    InsertPictures(&doc, [&](int i) { return AddPictureResource(&doc, PictureBytes()[i]); });
    return BodyBytes(&doc);
}

// True when the edit shows each picture in its hue.
bool EveryPictureShown(QTextEdit* edit)
{
    const QImage shown = edit->viewport()->grab().toImage();
    QTextCursor c(edit->document());
    for (int i = 0; i < kPictures; ++i) {
        c.setPosition(2 * i);
        const QRect before = edit->cursorRect(c);
        // left of the middle, where the picture's lines (which meet in the middle) are not
        const QPoint middle(before.right() + kShown / 8, before.bottom() - kShown / 2);
        const QColor seen = shown.pixelColor(middle);
        const QColor want = Hue(i);
        if (std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                std::abs(seen.blue() - want.blue()) > 24)
            return false;
    }
    return true;
}

// The document drawn into a PDF file at 1200 dpi, written and closed; the file's bytes.
QByteArray PdfOf(QTextDocument* doc, const QString& file)
{
    {
        QPdfWriter writer(file);
        writer.setResolution(1200);
        QPainter p(&writer);
        p.scale(1200.0 / 96, 1200.0 / 96);
        doc->drawContents(&p);
    }
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// One side: `read` puts the pictures into the shown edit; then the window is drawn and
// the PDF made, each step timed with its peak memory.
void MeasureSide(benchmark::State& state, QTextEdit* edit, QWidget& window,
                 const std::function<bool(QTextEdit*)>& read)
{
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(1000, 700);
    ShowActiveWindow(window);
    const double before = StatusMb("VmRSS");
    ResetPeak();
    QElapsedTimer time;
    time.start();
    if (!read(edit)) {
        state.SkipWithError("the pictures do not read");
        return;
    }
    QApplication::processEvents();
    const bool shown = EveryPictureShown(edit);   // every picture is in view
    QApplication::processEvents();
    const double readDrawMs = time.nsecsElapsed() / 1e6;
    const double drawn = StatusMb("VmHWM");
    const double kept = StatusMb("VmRSS");
    ResetPeak();
    time.restart();
    QTemporaryDir out;
    const QByteArray pdf = PdfOf(edit->document(), out.filePath(QStringLiteral("bilder.pdf")));
    const double pdfMs = time.nsecsElapsed() / 1e6;
    const double pdfPeak = StatusMb("VmHWM");
    if (!shown) {
        state.SkipWithError("not every picture was drawn in the window");
        return;
    }
    if (pdf.count("/Subtype /Image") < kPictures) {
        state.SkipWithError("the PDF does not hold every picture");
        return;
    }
    state.counters["read_draw_ms"] = readDrawMs;
    state.counters["pdf_ms"] = pdfMs;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_read_draw_MB"] = drawn;
    state.counters["rss_drawn_MB"] = kept;
    state.counters["peak_pdf_MB"] = pdfPeak;
    state.counters["rss_after_pdf_MB"] = StatusMb("VmRSS");
}

void BM_LargePicturesShownSmall(benchmark::State& state)
{
    const QByteArray body = BodyWithLargePictures();
    for (auto _ : state) {
        QWidget window;
        MeasureSide(state, new TLongTextEdit(&window), window, [&](QTextEdit* edit) {
            QByteArray bytes = body;
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            return ReadBody(&in, edit->document()) == TBodyRead::Ok;
        });
    }
}

// The bare peer: a plain QTextEdit given the same pictures as image resources, each
// decoded whole from the same PNG bytes (given the bytes, Qt decodes them again at
// every drawing: minutes).
void BM_LargePicturesShownSmallBareQt(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        MeasureSide(state, new QTextEdit(&window), window, [](QTextEdit* edit) {
            QTextDocument* doc = edit->document();
            InsertPictures(doc, [doc](int i) {
                const QString name = QStringLiteral("bild%1.png").arg(i);
                doc->addResource(QTextDocument::ImageResource, QUrl(name), QImage::fromData(PictureBytes()[i]));
                return name;
            });
            return true;
        });
    }
}

} // namespace

BENCHMARK(BM_LargePicturesShownSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePicturesShownSmallBareQt)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePicturesShownSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePicturesShownSmallBareQt)->Iterations(1)->Unit(benchmark::kMillisecond);
