// Tests of drawing pictures: repaints decode nothing, a JPEG with thousands of scans is
// refused on every way in, the RTF writer keeps large pictures whatever limit was set,
// and a PDF decodes each picture once.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextImageFormat>

#include "foundation/messagebox.h"
#include "foundation/modaldialog.h"
#include "foundation/rtfwriter.h"
#include "l2files.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/printing/rvprint.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/picturecache.h"
#include "pdfcheck.h"
#include "platform/imagereading.h"
#include "platform/jpegcodec.h"
#include "support/progressivejpeg.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

namespace {

const QString kFuzzSeeds = QStringLiteral(TEST_DATA_DIR "/../../fuzz/seeds/");

class PictureDrawing : public LongTextFileTest {
protected:
    void TearDown() override
    {
        LongTextFileTest::TearDown();
        TPictureCache::Instance().SetBudget(budget);
    }
    // The document saved as a long-text file and opened in the editor; `body` runs in it.
    void Edit(const QTextDocument* doc, const std::function<void(TDefaultLongTextEditor*)>& body)
    {
        EditBytes(LongTextFileBytes(nullptr, doc), [&](TDefaultLongTextEditor* e) {
            e->resize(1000, 700);
            widgetkit::ProcessEvents();
            body(e);
        });
    }
    const qint64 budget = TPictureCache::Instance().Budget();
};

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format);
    return bytes;
}

// A black-and-white drawing: white, crossed by black lines.
QImage MonoDrawing(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < side; i += side / 20)
        p.drawLine(i, 0, side - i, side);
    p.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// A document holding the picture; a size of 0 leaves the picture at its own.
void InsertPicture(QTextDocument* doc, const QByteArray& bytes, QSize shown)
{
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    QTextImageFormat f;
    f.setName(AddPictureResource(doc, bytes));
    if (!shown.isEmpty()) {
        f.setWidth(shown.width());
        f.setHeight(shown.height());
    }
    c.insertImage(f);
}

// The peak resident memory of the process in MB, set back to the current figure first by ResetPeak.
double PeakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The bounds of the pixels near the colour; empty when there are none.
QRect AreaOf(const QImage& image, const QColor& want)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                    std::abs(c.blue() - want.blue()) <= 30)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

QByteArray RtfOf(const QTextDocument* doc)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteRtf(*doc, &out));
    return out.data();
}

} // namespace

// A shown picture is decoded once: repainting the editor decodes none again, for a
// picture at its own size above the cache's budget, five such shown together, a JPEG
// whose header ends early (drawn as the grey box) and a mono drawing shown smaller.
TEST_F(PictureDrawing, RepaintsOfAShownPictureDecodeNothing)
{
    const QByteArray jpeg = EncodeJpeg(QImage(400, 300, QImage::Format_RGB32), 80);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize shown;
        qint64 budget;
        int copies;
    } cases[] = {
        {"a PNG at its own size above the budget", Encoded(QImage(800, 600, QImage::Format_RGB32), "PNG"), {}, 1 << 20,
         1},
        {"five PNGs at their own size, each above the budget", Encoded(QImage(200, 150, QImage::Format_RGB32), "PNG"),
         {}, 1 << 16, 5},
        {"a JPEG whose header ends early", jpeg.left(120), {200, 150}, TPictureCache::kDefaultBudget, 1},
        {"a mono drawing shown smaller", Encoded(MonoDrawing(3000), "PNG"), {300, 300},
         TPictureCache::kDefaultBudget, 1},
    };
    TPictureCache& cache = TPictureCache::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.SetBudget(0);
        cache.SetBudget(c.budget);
        TL2Document doc;
        for (int i = 0; i < c.copies; ++i)
            InsertPicture(&doc, c.bytes, c.shown);
        const int before = cache.Decodes();
        Edit(&doc, [&](TDefaultLongTextEditor* e) {
            e->RV->viewport()->grab();
            EXPECT_EQ(cache.Decodes(), before + c.copies);
            for (int i = 0; i < 5; ++i)
                e->RV->viewport()->grab();
            EXPECT_EQ(cache.Decodes(), before + c.copies);
        });
    }
}

// A mono drawing of 7000 x 7000 shown at 700 x 700 is shrunk without a 32-bit copy of
// the whole (196 MB), and its lines are still there.
TEST_F(PictureDrawing, MonoPicturesShrinkWithoutAWholeColourCopy)
{
    const QByteArray png = Encoded(MonoDrawing(7000), "PNG");
    ResetPeak();
    const double before = PeakMb();
    const QImage shown = DecodePictureAt(png, QSize(700, 700));
    const double peak = PeakMb();
    ASSERT_EQ(shown.size(), QSize(700, 700));
    EXPECT_LT(peak - before, 64) << before << " MB before, peak " << peak;
    // the top row: white between the lines, darker where they start
    int dark = 0;
    for (int x = 0; x < 700; ++x)
        dark += qGray(shown.pixel(x, 0)) < 200;
    EXPECT_GE(dark, 10);
    EXPECT_LT(dark, 200);
    EXPECT_EQ(qGray(shown.pixel(350, 5)) > 200 || qGray(shown.pixel(352, 5)) > 200, true);
}

// JPEGs of 7000 x 7000 that take seconds to decode are refused wherever they come in:
// 2,000 repeated scans as damaged, 256 (the scan limit) as too costly for their pixels ×
// scans; as picture bytes (a pasted picture), as a data address, inside an RTF opened or
// pasted, inside HTML, and drawn from a body. No decoder takes on any of their work.
TEST_F(PictureDrawing, AJpegWithThousandsOfScansIsRefusedOnEveryWayIn)
{
    QFile seed(kFuzzSeeds + QStringLiteral("picture/jpeg-progressive-2000-repeated-scans.jpg"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    const QByteArray scans2000 = seed.readAll();
    ASSERT_EQ(scans2000, progressivejpeg::Make(7000, 7000, 2000));
    const struct {
        const char* name;
        QByteArray jpeg;
        const char* error;
    } cases[] = {
        {"2,000 scans", scans2000, kPictureInvalid},
        {"256 scans, at the scan limit", progressivejpeg::Make(7000, 7000, kMaxJpegScans - 1), kPictureNoMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& jpeg = c.jpeg;
        const qint64 work = PictureWorkDone();

        // picture bytes and a data address
        try {
            DecodePictureBytes(jpeg);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            EXPECT_EQ(e.Text(), QString::fromLatin1(c.error));
        }
        EXPECT_THROW(LoadPictureFile(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64())),
                     EPictureError);

        // RTF and HTML into the editor: the text goes in, the picture stays out
        {
            TRVAControlPanel panel;
            TRvHtmlImporter importer;
            panel.SetRVHTMLImporter(&importer);
            TLongTextEdit edit;
            const QByteArray rtf = "{\\rtf1\\ansi vor {\\pict\\jpegblip\\picw7000\\pich7000 " + jpeg.toHex() + "} nach}";
            EXPECT_EQ(edit.InsertRtfBytes(rtf, true), TLongTextEdit::TRtfInsert::Inserted);
            EXPECT_TRUE(edit.toPlainText().contains(QStringLiteral("nach")));
            EXPECT_TRUE(DocumentPictures(edit.document()).isEmpty());
            const QString html = QStringLiteral("<p>HTML <img src=\"data:image/jpeg;base64,%1\"> Ende</p>")
                                     .arg(QString::fromLatin1(jpeg.toBase64()));
            InsertHtmlChecked(&edit, html);
            EXPECT_TRUE(edit.toPlainText().contains(QStringLiteral("Ende")));
            EXPECT_TRUE(DocumentPictures(edit.document()).isEmpty());
        }

        // drawn from a body: the grey box, decoded once
        EXPECT_TRUE(DecodePictureAt(jpeg, QSize(200, 200)).isNull());
        TL2Document doc;
        InsertPicture(&doc, jpeg, QSize(200, 200));
        Edit(&doc, [&](TDefaultLongTextEditor* e) {
            const QImage shown = e->RV->viewport()->grab().toImage();
            const QRect r = e->RV->cursorRect(QTextCursor(e->RV->document()));
            EXPECT_EQ(shown.pixelColor(r.left() + 100, r.bottom() - 100), QColor(235, 235, 235));
        });
        EXPECT_EQ(PictureWorkDone(), work);
    }
}

// The RTF writer keeps a 6000 x 6000 PNG of a body (36 megapixels) whatever limit
// Qt's readers were left with, and the picture draws after it all the same.
TEST_F(PictureDrawing, RtfWriterKeepsLargePicturesWhateverLimitWasSet)
{
    QFile seed(kFuzzSeeds + QStringLiteral("longtext/l2body-picture-36mpx-dropped-by-writertf.bin"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    QBuffer in;
    in.setData(seed.readAll());
    in.open(QIODevice::ReadOnly);
    TL2Document doc;
    ASSERT_EQ(ReadBody(&in, &doc), TBodyRead::Ok);
    const QList<TL2Picture> pictures = DocumentPictures(&doc);
    ASSERT_EQ(pictures.size(), 1);
    const QByteArray png = PictureBytes(&doc, pictures[0].Name);
    ASSERT_EQ(PictureBytesSize(png), QSize(6000, 6000));
    const int limit = QImageReader::allocationLimit();
    for (int left : {1, 128, 191, 256, 0}) {
        SCOPED_TRACE(left);
        QImageReader::setAllocationLimit(left);
        const QByteArray rtf = RtfOf(&doc);
        EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw6000\\pich6000")) << rtf.left(400).toStdString();
        EXPECT_TRUE(rtf.contains(png.left(64).toHex()));
        QImageReader::setAllocationLimit(left);
        EXPECT_EQ(DecodePictureAt(png, QSize(60, 60)).size(), QSize(60, 60));
    }
    QImageReader::setAllocationLimit(limit);
}

// A picture that stands three times in a text is decoded once for a PDF, at the PDF's
// size, and the PDF holds it once, drawn three times.
TEST_F(PictureDrawing, APdfDecodesEachPictureOnce)
{
    TPictureCache& cache = TPictureCache::Instance();
    cache.SetBudget(0);
    cache.SetBudget(TPictureCache::kDefaultBudget);
    TL2Document source;
    QTextCursor(&source).insertText(QStringLiteral("Bilder: "));
    QTextImageFormat f;
    f.setName(AddPictureResource(&source, Encoded(MonoDrawing(1200), "PNG")));
    f.setWidth(200);
    f.setHeight(200);
    QTextCursor c(&source);
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < 3; ++i)
        c.insertImage(f);
    TRVPrint print;
    print.AssignSource(&source);
    ASSERT_EQ(print.FormatPages(), 1);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    const int before = cache.Decodes();
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(300);
        QPainter painter(&writer);
        print.DrawPage(1, &painter, false);
    }
    EXPECT_EQ(cache.Decodes() - before, 1);
    EXPECT_EQ(cache.Sizes().value(0), QSize(625, 625));
    EXPECT_EQ(pdf.data().count("/Subtype /Image"), 1);   // one image object, drawn three times
}

// A text with four large pictures shown small, shown in the editor and then printed to a
// PDF at 1200 dpi: each picture is in the PDF at the print resolution (300 dpi of its
// printed size), at the place and size the page drawn directly gives it. With room in
// the budget the PDF decodes none again (the screen kept them at the print size); with
// little room the cache never holds more than its budget (the printed pictures push out
// what the screen kept for printing) and the PDF is the same.
TEST_F(PictureDrawing, APdfTakesThePicturesTheScreenDecodedAndPlacesEach)
{
    constexpr int kCount = 4;
    const auto hue = [](int i) { return QColor::fromHsv(i * 90, 200, 230); };
    TL2Document doc;
    for (int i = 0; i < kCount; ++i) {
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(hue(i));
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("Bild %1 ").arg(i + 1));
        InsertPicture(&doc, Encoded(picture, "PNG"), QSize(120, 90));
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral(" Ende\n"));
    }
    const struct {
        const char* name;
        qint64 budget;
        int pdfDecodes;
    } cases[] = {
        {"the default budget", TPictureCache::kDefaultBudget, 0},
        {"a budget for the screen's pictures and one at the print size", 700 * 1024, kCount},
    };
    TPictureCache& cache = TPictureCache::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.SetBudget(0);
        cache.SetBudget(c.budget);
        cache.ResetPeak();
        const QString pdf = tmp.file(QStringLiteral("bilder%1.pdf").arg(c.budget));
        QImage direct;
        Edit(&doc, [&](TDefaultLongTextEditor* e) {
            e->RV->viewport()->grab();
            const int shown = cache.Decodes();
            TRVPrint print;
            print.AssignSource(e->RV->document());
            ASSERT_EQ(print.FormatPages(), 1);
            {
                QPdfWriter writer(pdf);
                writer.setResolution(1200);
                writer.setPageLayout(print.PageLayout());
                QPainter painter(&writer);
                print.DrawPage(1, &painter, false);
            }
            EXPECT_EQ(cache.Decodes() - shown, c.pdfDecodes);
            // the page drawn directly at 50 dpi, as pdftoppm draws the PDF below
            const QImage page = QImage(pdfcheck::PagePng(pdf, 1, tmp.file(QStringLiteral("seite")), QStringLiteral("p")));
            ASSERT_FALSE(page.isNull());
            direct = QImage(page.size(), QImage::Format_RGB32);
            direct.fill(Qt::white);
            direct.setDotsPerMeterX(qRound(50 / 0.0254));
            direct.setDotsPerMeterY(qRound(50 / 0.0254));
            QPainter painter(&direct);
            painter.translate(print.PageLayout().paintRectPixels(50).topLeft());
            print.DrawPage(1, &painter, false);
        });
        EXPECT_LE(cache.PeakBytes(), c.budget);
        EXPECT_EQ(pdfcheck::ImageSizes(pdf), QList<QSize>(kCount, QSize(375, 282)));
        const QImage page(tmp.file(QStringLiteral("seite/p.png")));
        for (int i = 0; i < kCount; ++i) {
            SCOPED_TRACE(i);
            const QRect want = AreaOf(direct, hue(i)), got = AreaOf(page, hue(i));
            ASSERT_GE(want.width(), 60);   // 120 pixels at 96 dpi drawn at 50 dpi
            EXPECT_LE((got.center() - want.center()).manhattanLength(), 2) << got.x() << "," << got.y();
            EXPECT_LE(std::abs(got.width() - want.width()) + std::abs(got.height() - want.height()), 2);
        }
    }
}

