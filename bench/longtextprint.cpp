// Printing and PDF of a 50-page long text (about 25,000 words, 10 pictures of
// 800 x 600, 5 tables): the PDF export lossless and as JPEG, the page layout of
// the print component, a quick print into a capture folder, and joining two
// 1 MB bodies. The same text with ten photos of 4000 x 3000 (JPEG, as a camera
// stores them) shown in the editor and printed to a PDF file, beside a plain
// QTextEdit showing the same text and pictures printed by Qt alone.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPdfWriter>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QScrollBar>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <functional>

#include "documents/printing/printerlist.h"
#include "foundation/usermode.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pdfexport.h"
#include "longtext/printing/printactions.h"
#include "longtext/printing/rvprint.h"
#include "longtext/printing/rvprinter.h"
#include "longtext/storage/l2body.h"
#include "platform/jpegcodec.h"
#include "platform/seams.h"
#include "qtbenchmain.h"

namespace {

class OnePrinter : public TPrinterSystem {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Bench")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Bench"); }
    bool Bins(const QString&, QStringList&, QStringList&) override { return false; }
};

QByteArray Picture(int seed)
{
    QImage img(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            img.setPixel(x, y, qRgb((x + seed * 30) % 256, (y * 3 + seed) % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A photo-like picture of 4000 x 3000 as JPEG: gradients and detail.
QByteArray Photo(int seed)
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x / 16 + seed * 30) % 256, (y / 12 + seed * 7) % 256, ((x ^ y) & 63) + seed * 10);
    }
    return EncodeJpeg(img, 85);
}

// The picture of a place in the text: its bytes (the document's resources take them).
using TPictureMaker = std::function<QByteArray(int)>;

// 50 pages: 610 paragraphs of 50 words (about 30,000), 10 pictures and 5 tables.
void FillFiftyPages(QTextDocument* doc, const TPictureMaker& picture = Picture,
                    const std::function<QString(QTextDocument*, const QByteArray&)>& addPicture = AddPictureResource)
{
    doc->clear();
    QTextCursor c(doc);
    c.beginEditBlock();
    const QString words = QStringLiteral("Langtext Wort Stückliste Auftrag Position ");
    for (int p = 0; p < 610; ++p) {
        if (p > 0)
            c.insertBlock();
        QString text;
        for (int w = 0; w < 10; ++w)
            text += words;
        c.insertText(text);
        if (p % 61 == 25) {
            QTextImageFormat img;
            img.setName(addPicture(doc, picture(p / 61)));
            img.setWidth(400);
            img.setHeight(300);
            c.insertImage(img);
        }
        if (p % 122 == 60) {
            QTextTable* t = c.insertTable(4, 3);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 3; ++k)
                    t->cellAt(r, k).firstCursorPosition().insertText(QStringLiteral("Zelle %1/%2").arg(r).arg(k));
            c.movePosition(QTextCursor::End);
        }
    }
    c.endEditBlock();
}

struct World {
    TLongTextEdit edit;
    QTemporaryDir capture;
    World()
    {
        FillFiftyPages(edit.document());
        SetDesktopOpenHook([](const QString&) { return true; });
        SetPrinterSystem(std::make_shared<OnePrinter>());
        qputenv("TRAMVIK_PRINT_CAPTURE", capture.path().toLocal8Bit());
    }
};

World& Shared()
{
    static World w;
    return w;
}

void Export(benchmark::State& state, const char* quality)
{
    World& w = Shared();
    UserModeWriteString(QStringLiteral("PDF.HighQuality"), QString::fromLatin1(quality));
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("bench.pdf"));
    TCreatePDF pdf;
    for (auto _ : state) {
        if (!pdf.ExportDocument(w.edit.document(), file))
            state.SkipWithError("export failed");
    }
    state.counters["KB"] = QFileInfo(file).size() / 1024.0;
}

void BM_PdfExportLossless(benchmark::State& state) { Export(state, "1"); }
void BM_PdfExportJpeg(benchmark::State& state) { Export(state, "0"); }

void BM_FormatPages(benchmark::State& state)
{
    World& w = Shared();
    TRVPrint print;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        print.AssignSource(w.edit.document());
        state.ResumeTiming();
        pages = print.FormatPages();
    }
    state.counters["pages"] = pages;
}

void BM_QuickPrint(benchmark::State& state)
{
    World& w = Shared();
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    TrvActionQuickPrint action;
    action.SetControl(&w.edit);
    for (auto _ : state) {
        action.ExecuteOn(nullptr);
        state.PauseTiming();
        for (const QString& f : QDir(w.capture.path()).entryList(QDir::Files))
            QFile::remove(QDir(w.capture.path()).filePath(f));
        state.ResumeTiming();
    }
    state.counters["pages"] = print.PagesCount();
}

// 4000 paragraphs of about 220 characters: a body of about 1 MB.
QString OneMegabyteText()
{
    const QString line = QStringLiteral("Ein Absatz des Langtextes mit einigen Wörtern darin. ");
    QStringList paragraphs;
    for (int p = 0; p < 4000; ++p)
        paragraphs << line + line + line + line;
    return paragraphs.join(QChar::ParagraphSeparator);
}

void BM_JoinTwoOneMegabyteBodies(benchmark::State& state)
{
    TL2Document doc{TL2Document::Unlaid()};
    QTextCursor(&doc).insertText(OneMegabyteText());
    const QByteArray body = BodyBytes(&doc);
    QByteArray joined;
    for (auto _ : state) {
        QByteArray a = body, b = body;
        QBuffer sa(&a), sb(&b), out;
        sa.open(QIODevice::ReadOnly);
        sb.open(QIODevice::ReadOnly);
        out.open(QIODevice::ReadWrite);
        TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkRVF, {&sa, &sb});
        joined = out.data();
    }
    TL2Document back{TL2Document::Unlaid()};
    QBuffer in(&joined);
    in.open(QIODevice::ReadOnly);
    if (ReadBody(&in, &back) != TBodyRead::Ok || back.blockCount() != 2 * doc.blockCount())
        state.SkipWithError("the joined body does not hold both texts");
    state.counters["body_KB"] = body.size() / 1024.0;
}

// Qt's own fastest path to the same joined document: both texts as plain text
// into documents without a layout, the second copied in after the first. No
// formats are read and nothing is written.
void BM_JoinTwoOneMegabyteTextsBareQt(benchmark::State& state)
{
    const QString text = OneMegabyteText();
    int blocks = 0;
    for (auto _ : state) {
        QTextDocument a, b;
        a.setPlainText(text);
        b.setPlainText(text);
        QTextCursor c(&a);
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertFragment(QTextDocumentFragment(&b));
        blocks = a.blockCount();
    }
    if (blocks != 8000)
        state.SkipWithError("the joined document does not hold both texts");
    state.counters["text_KB"] = text.size() * 2 / 1024.0;
}

// The ten photos, made once.
const QList<QByteArray>& Photos()
{
    static const QList<QByteArray> photos = [] {
        QList<QByteArray> list;
        for (int i = 0; i < 10; ++i)
            list << Photo(i);
        return list;
    }();
    return photos;
}

// The text with photos in a shown window whose every page was drawn once, as the
// user saw it before printing.
struct ShownText {
    QWidget window;
    QTextEdit* edit;
    explicit ShownText(QTextEdit* e, bool ownPictures) : edit(e)
    {
        e->setParent(&window);
        if (ownPictures) {
            FillFiftyPages(e->document(), [](int i) { return Photos()[i]; });
        } else {
            int n = 0;
            FillFiftyPages(e->document(), [](int i) { return Photos()[i]; },
                           [&n](QTextDocument* doc, const QByteArray& bytes) {
                               const QString name = QStringLiteral("foto%1.jpg").arg(++n);
                               doc->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
                               return name;
                           });
        }
        window.resize(900, 700);
        e->resize(900, 700);
        ShowActiveWindow(window);
        QScrollBar* bar = e->verticalScrollBar();
        for (int y = 0; y <= bar->maximum(); y += 600) {
            bar->setValue(y);
            e->viewport()->grab();
        }
    }
};

// A PDF holding fewer pictures than the text has was not the work asked for.
bool HoldsThePictures(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().count("/Subtype /Image") >= 10;
}

// The widest picture a PDF file holds, in pixels (0 for none).
int WidestPicture(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pdf = f.readAll();
    int widest = 0;
    for (qsizetype at = pdf.indexOf("/Subtype /Image"); at >= 0; at = pdf.indexOf("/Subtype /Image", at + 1)) {
        // the picture's dictionary: from its "<<" to its ">>"
        const qsizetype begin = pdf.lastIndexOf("<<", at), end = pdf.indexOf(">>", at);
        const qsizetype width = pdf.indexOf("/Width ", begin);
        if (begin < 0 || end < 0 || width < 0 || width > end)
            continue;
        qsizetype digits = width + 7;
        while (digits < end && std::isdigit(static_cast<unsigned char>(pdf[digits])))
            ++digits;
        widest = std::max(widest, pdf.mid(width + 7, digits - width - 7).toInt());
    }
    return widest;
}

void BM_PrintPhotosToPdf(benchmark::State& state)
{
    ShownText shown(new TLongTextEdit, true);
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("fotos.pdf"));
    for (auto _ : state) {
        TRVPrint print;
        print.AssignSource(shown.edit->document());
        print.FormatPages();
        print.Sink.OutputFile = file;
        print.Print(QStringLiteral("Fotos"), 1, false);
    }
    if (!HoldsThePictures(file))
        state.SkipWithError("the PDF does not hold every picture");
    state.counters["KB"] = QFileInfo(file).size() / 1024.0;
    state.counters["picture_px"] = WidestPicture(file);
}

// Qt alone: a plain QTextEdit holding the same bytes as its document's resources, printed by
// QTextDocument::print into a PDF of the same page at 300 dpi. Before each print every photo is
// decoded again by Qt at the size it takes on the page at 300 dpi (its 400 x 300 shown pixels
// at 96 dpi: 1250 x 938), as the program prints it, and given to the document in place of the
// whole picture (which Qt would embed whole).
void BM_PrintPhotosToPdfBareQt(benchmark::State& state)
{
    ShownText shown(new QTextEdit, false);
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("fotos.pdf"));
    TRVPrint layout;
    for (auto _ : state) {
        for (int i = 0; i < Photos().size(); ++i) {
            QByteArray bytes = Photos()[i];
            QBuffer in(&bytes);
            QImageReader reader(&in, "jpeg");
            reader.setScaledSize(QSize(1250, 938));
            shown.edit->document()->addResource(QTextDocument::ImageResource,
                                                 QUrl(QStringLiteral("foto%1.jpg").arg(i + 1)), reader.read());
        }
        QPdfWriter writer(file);
        writer.setResolution(300);
        writer.setPageLayout(layout.PageLayout());
        shown.edit->document()->print(&writer);
    }
    if (!HoldsThePictures(file))
        state.SkipWithError("the PDF does not hold every picture");
    state.counters["KB"] = QFileInfo(file).size() / 1024.0;
    state.counters["picture_px"] = WidestPicture(file);
}

} // namespace

BENCHMARK(BM_PrintPhotosToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPhotosToPdfBareQt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPhotosToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPhotosToPdfBareQt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfExportLossless)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfExportJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FormatPages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuickPrint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JoinTwoOneMegabyteBodies)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JoinTwoOneMegabyteTextsBareQt)->Unit(benchmark::kMillisecond)->Iterations(5);
