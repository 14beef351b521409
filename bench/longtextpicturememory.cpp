// Memory of a long text whose pictures are stored large and shown small: a body of
// eight PNG pictures of 4000 x 4000 pixels, each shown at 100 x 100, read into the
// editor and drawn, then drawn into a PDF at 1200 dpi. Each step's peak resident
// memory (VmHWM, set back to the current figure before the step) is a counter in MB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QVBoxLayout>

#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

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

QByteArray BodyWithLargePictures()
{
    TL2Document doc;
    QTextCursor c(&doc);
    for (int i = 0; i < 8; ++i) {
        QImage image(4000, 4000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 45, 200, 230));
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 9));
        for (int k = 0; k < 4000; k += 500)
            p.drawLine(k, 0, 4000 - k, 4000);
        p.end();
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "PNG");
        QTextImageFormat f;
        f.setName(AddPictureResource(&doc, png));
        f.setWidth(100);
        f.setHeight(100);
        c.insertImage(f);
        c.insertText(QStringLiteral(" "));
    }
    return BodyBytes(&doc);
}

void BM_LargePicturesShownSmall(benchmark::State& state)
{
    const QByteArray body = BodyWithLargePictures();
    for (auto _ : state) {
        QWidget window;
        auto* edit = new TLongTextEdit(&window);
        (new QVBoxLayout(&window))->addWidget(edit);
        window.resize(1000, 700);
        ShowActiveWindow(window);
        const double before = StatusMb("VmRSS");
        ResetPeak();
        QByteArray bytes = body;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        if (ReadBody(&in, edit->document()) != TBodyRead::Ok) {
            state.SkipWithError("the body does not read");
            break;
        }
        QApplication::processEvents();
        edit->viewport()->grab();   // every picture is in view
        QApplication::processEvents();
        const double drawn = StatusMb("VmHWM");
        const double kept = StatusMb("VmRSS");
        ResetPeak();
        {
            QBuffer pdf;
            pdf.open(QIODevice::WriteOnly);
            QPdfWriter writer(&pdf);
            writer.setResolution(1200);
            QPainter p(&writer);
            p.scale(1200.0 / 96, 1200.0 / 96);
            edit->document()->drawContents(&p);
        }
        const double pdfPeak = StatusMb("VmHWM");
        state.counters["rss_before_MB"] = before;
        state.counters["peak_read_draw_MB"] = drawn;
        state.counters["rss_drawn_MB"] = kept;
        state.counters["peak_pdf_MB"] = pdfPeak;
        state.counters["rss_after_pdf_MB"] = StatusMb("VmRSS");
    }
}
BENCHMARK(BM_LargePicturesShownSmall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
