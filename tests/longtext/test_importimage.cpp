// Tests of pictures in imported and dropped HTML: web downloads, local files, sizes, limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <new>

#include "httpstubkit.h"
#include "l2files.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/htmldrop.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "rvatestkit.h"
#include "support/testsupport.h"
#include "uikit/flatcontrols.h"

using httpstubkit::Stub;
using rvatest::Boxes;
using rvatest::EditorWindow;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Two calls with the same size and colour must give equal bytes, because the tests compare stored
// pictures byte for byte with the result of this function.
QByteArray Png(int w, int h, QColor color = Qt::blue)
{
    return EncodedPicture(w, h, "PNG", color);
}

QImage ImageOf(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

// Gives one entry for each picture standing in the text, so an address used three times counts
// three times. The tests index this list in the order of the tags.
QList<QByteArray> PicturesOf(const QTextDocument* doc)
{
    QList<QByteArray> list;
    for (const TL2Picture& p : DocumentPictures(doc))
        list << PictureBytes(doc, p.Name);
    return list;
}

// The default editor with an HTML importer and the insert-file command; the
// file download goes through the real picture download.
struct HtmlWindow : EditorWindow {
    TRvHtmlImporter Importer;
    TrvActionInsertFile* InsertFile = nullptr;
    TempFolder Dir;
    HtmlWindow()
    {
        Panel->SetRVHTMLImporter(&Importer);
        InsertFile = Add<TrvActionInsertFile>();
    }
    // Writes the HTML as UTF-8 into Dir and inserts that file, so relative addresses are looked up
    // beside it. Calls without a name overwrite the same seite.htm, which is fine because each
    // reading is finished when the call returns.
    bool Insert(const QString& html, const QString& name = QStringLiteral("seite.htm"))
    {
        const QString file = WriteFile(Dir.file(name), html.toUtf8());
        return InsertFile->InsertFile(Edit(), file, ffiHTML, 0);
    }
    QList<QByteArray> Pictures() const { return PicturesOf(Edit()->document()); }
};

// A width or height of 0 leaves that attribute out, so Img(x, 160) gives a tag with a width only.
// The address goes in unescaped and must not contain a double quote.
QString Img(const QString& src, int w = 0, int h = 0)
{
    // Each attribute is formatted in a string of its own. A single chain of arg() calls could take
    // a percent sequence in the address for a placeholder.
    QString tag = QStringLiteral("<img src=\"%1\"").arg(src);
    if (w)
        tag += QStringLiteral(" width=\"%1\"").arg(w);
    if (h)
        tag += QStringLiteral(" height=\"%1\"").arg(h);
    return tag + QLatin1Char('>');
}

} // namespace

TEST(ImportImage, WebPicturesOncePerReadingWithTheirAddressRules)
{
    HtmlWindow w;
    Boxes boxes;
    httpstubkit::ShortLimits limits;
    const QByteArray a = Png(12, 8, Qt::green), b = Png(6, 6, Qt::red);
    const QString aFile = WriteFile(w.Dir.file(QStringLiteral("srv/a.png")), a);
    const QString bFile = WriteFile(w.Dir.file(QStringLiteral("srv/b.png")), b);
    // Both %1 marks get the same file, so /a.png and /img.php?id=5 answer with equal bytes. The
    // two-argument arg() replaces everything in one pass, so a percent sign in a path is not
    // expanded again.
    Stub stub(QStringLiteral("/a.png type=image/png file=%1\n/img.php?id=5 type=image/png file=%1\n"
                             "/b.png type=image/png file=%2\n/weg.png status=404 body=nix\n")
                  .arg(aFile, bFile));
    ASSERT_GT(stub.port(), 0);
    // Seven tags, in the order in which the list is indexed below: 0 to 2 are one address in
    // varying case, 3 has a query, 4 carries a second address inside its query, 5 and 6 are a
    // missing file with and without a size.
    const QString html = QStringLiteral("<p>") + Img(stub.url("/a.png")) + Img(stub.url("/A.PNG")) +
                         Img(stub.url("/a.png")) + Img(stub.url("/img.php?id=5")) +
                         Img(QStringLiteral("http://127.0.0.1:9/redirect?u=") + stub.url("/b.png")) +
                         Img(stub.url("/weg.png"), 40, 30) + Img(stub.url("/weg.png")) + QStringLiteral("</p>");
    ASSERT_TRUE(w.Insert(html));
    EXPECT_EQ(stub.countRequests("GET /a.png "), 1);   // the cache ignores case
    EXPECT_EQ(stub.countRequests("GET /A.PNG"), 0);
    EXPECT_EQ(stub.countRequests("GET /img.php?id=5 "), 1);
    // The address inside the query is requested in place of the outer one, whose port 9 serves
    // nothing here. That is why picture 4 can hold the bytes of b.png.
    EXPECT_EQ(stub.countRequests("GET /b.png "), 1);
    EXPECT_EQ(stub.countRequests("GET /redirect"), 0);
    EXPECT_EQ(stub.countRequests("GET /weg.png "), 1);   // a failed address is remembered too
    const QList<QByteArray> pics = w.Pictures();
    // Remembering addresses saves requests, not pictures: four requests reach the stub, yet each
    // of the seven tags has its own entry.
    ASSERT_EQ(pics.size(), 7);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(pics[i], a) << i;
    EXPECT_EQ(pics[4], b);
    // 404 sized 40 x 30: white, grey outline, the sign inside; unsized: the sign.
    const QImage placeholder = ImageOf(pics[5]);
    ASSERT_EQ(placeholder.size(), QSize(40, 30));
    // For 40 x 30 the outline runs through the corners (0, 0) and (39, 29), and the white begins
    // one pixel further in.
    EXPECT_EQ(placeholder.pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(placeholder.pixelColor(39, 29), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(placeholder.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(placeholder.pixelColor(30, 20), QColor(Qt::white));
    const QImage sign = InvalidPictureSign();
    // The sign is drawn one pixel in from the corner, just inside the outline, so its pixel (5, 5)
    // lands on (6, 6).
    EXPECT_EQ(placeholder.pixelColor(6, 6), sign.pixelColor(5, 5));
    EXPECT_EQ(ImageOf(pics[6]).size(), sign.size());
    // One failed picture is enough to set the flag, although the insertion as a whole reports
    // success.
    EXPECT_TRUE(w.Edit()->BadPicture);
    // The pictures stand at the size of their graphic; the saved body holds no web address.
    EXPECT_TRUE(boxes.Asked.isEmpty());
    // This covers the two failed pictures as well: a placeholder must not carry the address it
    // stands for into storage.
    const QByteArray body = BodyBytes(w.Edit()->document());
    EXPECT_FALSE(body.contains("http"));
    EXPECT_FALSE(body.contains("127.0.0.1"));
    // Nothing of the reading is kept.
    EXPECT_EQ(RVAEvents().ImageCache, nullptr);
    EXPECT_FALSE(w.Edit()->OnImportPicture);
}

TEST(ImportImage, DownloadReportsInOrderWithTheWindowDisabled)
{
    HtmlWindow w;
    httpstubkit::ShortLimits limits;
    const QString aFile = WriteFile(w.Dir.file(QStringLiteral("srv/a.png")), Png(4, 4));
    Stub stub(QStringLiteral("/a.png type=image/png file=%1 delay=200\n").arg(aFile));
    // The state is copied at the moment of each report, because the window is enabled again by the
    // time the checks run.
    struct Seen {
        bool hasSender;
        QString text;
        bool windowEnabled;
    };
    QList<Seen> seen;
    // Set after the window is built, since creating a default editor puts its own handler in this
    // place.
    RVAEvents().OnDownload = [&](TrvAction* sender, const QString& text) {
        seen.append({sender != nullptr, text, w.Window->isEnabled()});
    };
    const QString location = stub.url("/a.png");
    ASSERT_TRUE(w.Insert(Img(location)));
    // The handler refers to locals of this test while RVAEvents() is shared, so it is removed as
    // soon as the reading is over.
    RVAEvents().OnDownload = nullptr;
    ASSERT_GE(seen.size(), 4);   // address, status texts, "", then the location
    EXPECT_TRUE(seen.first().hasSender);
    EXPECT_EQ(seen.first().text, location);
    EXPECT_EQ(seen.last().text, location);
    // The closing report differs from the others in having no sender, so a handler must be ready
    // for a null one.
    EXPECT_FALSE(seen.last().hasSender);
    EXPECT_EQ(seen[seen.size() - 2].text, QString());
    EXPECT_TRUE(seen[seen.size() - 2].hasSender);
    // Checks just the status texts between the first report and the last two. With five reports, i
    // takes the values 1 and 2.
    for (int i = 1; i + 2 < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].hasSender);
        EXPECT_FALSE(seen[i].windowEnabled) << i;
    }
    EXPECT_TRUE(w.Window->isEnabled());
}

TEST(ImportImage, LocalAndEmbeddedPicturesAndTheResizer)
{
    HtmlWindow w;
    Boxes boxes;
    const QByteArray beside = Png(5, 4, Qt::yellow);
    const QString pic = WriteFile(w.Dir.file(QStringLiteral("a b.png")), beside);
    const QByteArray embedded = Png(7, 5, Qt::cyan);
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(embedded.toBase64());
    // The space is written as %20, so the picture is found only if the address is decoded before
    // the file "a b.png" is opened.
    const QString fileUrl = QStringLiteral("file://") + QString(pic).replace(QLatin1Char(' '), QStringLiteral("%20"));
    ASSERT_TRUE(w.Insert(Img(fileUrl) + Img(data)));
    // Comparing bytes shows that pictures small enough for the resizer are stored as they came and
    // are not encoded again.
    EXPECT_EQ(w.Pictures(), (QList<QByteArray>{beside, embedded}));

    // The same HTML from the clipboard, which has no folder: the whole "file:" address
    // loads, a bare path does not.
    w.SetText(QString());
    auto* paste = w.Add<TrvActionPaste>();
    auto* mime = new QMimeData;
    mime->setHtml(Img(fileUrl) + Img(data) + Img(pic));
    // The clipboard takes ownership of the data, so mime must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
    w.Settle();
    paste->trigger();
    // The bare path still leaves a picture, the unsized placeholder, because its tag names neither
    // width nor height.
    EXPECT_EQ(w.Pictures(), (QList<QByteArray>{beside, embedded, PicturePlaceholder(0, 0)}));

    // The resizer of the default editor at 200 x 200; unregistered nothing shrinks.
    const QString big = WriteFile(w.Dir.file(QStringLiteral("gross.png")), Png(1200, 600));
    w.SetText(QString());
    ASSERT_TRUE(w.Insert(Img(QStringLiteral("gross.png"))));
    ASSERT_EQ(w.Pictures().size(), 1);
    // The longer side decides: 1200 shrinks to 200, a factor of one sixth, and 600 becomes 100.
    EXPECT_EQ(ImageOf(w.Pictures().first()).size(), QSize(200, 100));
    {
        // Works through its lifetime, so the second insertion has to stay inside this block.
        TPictureResizerScope off;
        w.SetText(QString());
        ASSERT_TRUE(w.Insert(Img(QStringLiteral("gross.png"))));
        EXPECT_EQ(ImageOf(w.Pictures().first()).size(), QSize(1200, 600));
    }
    Q_UNUSED(big);
}

TEST(ImportImage, AtMostAHundredWebAddressesAReading)
{
    HtmlWindow w;
    httpstubkit::ShortLimits limits;
    // One rule answers every path with 404. A failing address therefore counts towards the limit
    // just as a working one would.
    Stub stub(QStringLiteral("* status=404\n"));
    QString html;
    // The names differ from p0 to p100, so no request is saved by the cache, and p100 is the first
    // address past the limit.
    for (int i = 0; i < 101; ++i)
        html += Img(stub.url(QStringLiteral("/p%1.png").arg(i)));
    ASSERT_TRUE(w.Insert(html));
    EXPECT_EQ(stub.requests().size(), 100);
    EXPECT_EQ(stub.countRequests("GET /p100.png"), 0);
    // The address over the limit is not dropped from the text; it gets a picture without any
    // request.
    EXPECT_EQ(w.Pictures().size(), 101);
}

TEST(ImportImage, BadAddressesAndSizesEndInThePlaceholder)
{
    HtmlWindow w;
    httpstubkit::ShortLimits limits;
    const QString huge = QStringLiteral("http://127.0.0.1:9/") + QString(100000, QLatin1Char('a'));
    // Only the fifth tag has a size. The others must give exactly the unsized placeholder, whether
    // the address is too long, has a foreign scheme, holds data that is no picture or contains an
    // encoded zero.
    const QString html = Img(huge) + Img(QStringLiteral("ftp://127.0.0.1/x.png")) +
                         Img(QStringLiteral("javascript:alert(1)")) + Img(QStringLiteral("data:image/png;base64,AAAA")) +
                         Img(QStringLiteral("/etc/passwd"), 65535, 65535) + Img(QStringLiteral("x%00.png"));
    ASSERT_TRUE(w.Insert(html));
    const QList<QByteArray> pics = w.Pictures();
    ASSERT_EQ(pics.size(), 6);
    // Each side is cut to the limit separately, so 65535 x 65535 from the tag cannot demand a
    // picture of that size.
    EXPECT_EQ(ImageOf(pics[4]).size(), QSize(kMaxPlaceholderSide, kMaxPlaceholderSide));
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_EQ(pics[i], PicturePlaceholder(0, 0)) << i;
}

// ---- the HTML drop ----

namespace {

// Plays a drag by hand: enter first, then drop, both sent to the viewport because that is where a
// scrolling text widget receives them. sendEvent is synchronous, so callers can check the outcome
// directly afterwards. The data stays the caller's.
void Drop(TLongTextEdit* edit, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->viewport(), &drop);
}

} // namespace

TEST(HtmlDrop, WebPicturesArriveWhileTheNoteShows)
{
    HtmlWindow w;
    httpstubkit::ShortLimits limits;
    const QByteArray a = Png(8, 8, Qt::green), b = Png(9, 3, Qt::red);
    const QString aFile = WriteFile(w.Dir.file(QStringLiteral("a.png")), a);
    const QString bFile = WriteFile(w.Dir.file(QStringLiteral("b.png")), b);
    Stub stub(QStringLiteral("/a.png type=image/png file=%1 delay=100\n/b.png type=image/png file=%2\n").arg(aFile, bFile));
    auto* drop = w.Window->findChild<THTMLOleDrop*>();
    ASSERT_NE(drop, nullptr);
    QStringList notes;
    // The note exists only while the reading runs, so it has to be examined from within a report.
    RVAEvents().OnDownload = [&](TrvAction*, const QString&) {
        TFlatPanel* note = drop->Note();
        // A missing or hidden note is recorded as an empty string, which then fails the comparison
        // of the captions below.
        notes << (note && note->isVisible() ? note->Caption() : QString());
        if (note) {
            EXPECT_EQ(note->size(), QSize(185, 41));
            EXPECT_EQ(note->Color(), 0x79E1FF);
        }
    };
    QMimeData data;
    data.setHtml(QStringLiteral("<p>Vom Browser</p>") + Img(stub.url("/a.png")) + Img(stub.url("/b.png")));
    Drop(w.Edit(), &data);
    RVAEvents().OnDownload = nullptr;
    // Without this check the loop would pass even if no report had come at all.
    ASSERT_FALSE(notes.isEmpty());
    for (const QString& n : notes)
        EXPECT_EQ(n, QStringLiteral("Download der Daten.."));
    EXPECT_EQ(drop->Note(), nullptr);
    // The note must be gone from the window's children too, not merely forgotten by the drop
    // object.
    EXPECT_EQ(w.Window->findChild<TFlatPanel*>(QStringLiteral("DownloadNote")), nullptr);
    EXPECT_TRUE(w.Edit()->toPlainText().contains(QStringLiteral("Vom Browser")));
    EXPECT_EQ(w.Pictures(), (QList<QByteArray>{a, b}));
    EXPECT_FALSE(w.Edit()->OnImportPicture);
}

TEST(HtmlDrop, OwnDataOwnHandlersAndFailures)
{
    HtmlWindow w;
    httpstubkit::ShortLimits limits;
    Stub stub(QStringLiteral("/a.png type=image/png body=x\n"));
    // A drag out of the editor itself (its own data): the default drop, no request.
    w.SetText(QStringLiteral("Eigen"));
    w.Edit()->selectAll();
    // createMimeDataFromSelection hands its result to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> own(w.Edit()->createMimeDataFromSelection());
    // Adds a web picture to the editor's own data as a probe: if the drop took the HTML route, the
    // stub would see a request.
    own->setHtml(Img(stub.url("/a.png")));
    w.Edit()->moveCursor(QTextCursor::End);
    Drop(w.Edit(), own.get());
    EXPECT_EQ(stub.requests().size(), 0);
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("EigenEigen"));

    // An editor with its own picture handler keeps it.
    w.SetText(QString());
    QStringList asked;
    // The handler receives the address as the tag has it, and the bytes it returns become the
    // picture. The drop must neither replace nor clear a handler that was there before.
    w.Edit()->OnImportPicture = [&](const QString& src, int, int) {
        asked << src;
        return Png(3, 3);
    };
    QMimeData html;
    html.setHtml(QStringLiteral("<b>x</b>") + Img(QStringLiteral("eigen.png")));
    Drop(w.Edit(), &html);
    EXPECT_EQ(asked, QStringList{QStringLiteral("eigen.png")});
    EXPECT_TRUE(w.Edit()->OnImportPicture);
    EXPECT_EQ(w.Pictures(), QList<QByteArray>{Png(3, 3)});
    // Cleared for the next part, which checks that no handler is left after a failure.
    w.Edit()->OnImportPicture = nullptr;

    // A reading that fails: handler removed, note gone, document unchanged.
    w.SetText(QStringLiteral("vorher"));
    // Kept as HTML and not as plain text, so a change of formatting would be noticed as well.
    const QString before = w.Edit()->toHtml();
    // Throws in the middle of the reading, at the first report. The exception has to be caught
    // inside the drop, because Drop is expected to return normally.
    RVAEvents().OnDownload = [](TrvAction*, const QString&) { throw std::bad_alloc(); };
    QMimeData failing;
    failing.setHtml(QStringLiteral("neu") + Img(stub.url("/a.png")));
    Drop(w.Edit(), &failing);
    RVAEvents().OnDownload = nullptr;
    EXPECT_EQ(w.Edit()->toHtml(), before);
    EXPECT_FALSE(w.Edit()->OnImportPicture);
    EXPECT_EQ(RVAEvents().ImageCache, nullptr);
    EXPECT_EQ(w.Window->findChild<TFlatPanel*>(QStringLiteral("DownloadNote")), nullptr);

    // Empty or oversized HTML: nothing happens.
    QMimeData empty;
    empty.setData(QStringLiteral("text/html"), QByteArray());
    Drop(w.Edit(), &empty);
    QMimeData huge;
    // One byte over the limit. The document still holds the text from the failed reading, so the
    // same "before" serves for this comparison.
    huge.setData(QStringLiteral("text/html"), QByteArray(kMaxDroppedHtml + 1, 'x'));
    Drop(w.Edit(), &huge);
    EXPECT_EQ(w.Edit()->toHtml(), before);
}

TEST(HtmlDrop, TheDefaultEditorSwapsTheDownloadReportAndGivesItBack)
{
    int calls = 0;
    // Set before the window exists, unlike in the other tests, so that the editor has a handler to
    // put aside.
    RVAEvents().OnDownload = [&](TrvAction*, const QString&) { ++calls; };
    {
        HtmlWindow w;
        ASSERT_TRUE(RVAEvents().OnDownload);
        // While the window lives, reports go to its own handler and the counter stays at 0. After
        // the block ends the same call reaches the first handler and gives 1.
        RVAEvents().DoDownload(nullptr, QStringLiteral("x"));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(w.Edit()->OnOleDrop);
    }
    RVAEvents().DoDownload(nullptr, QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    RVAEvents().OnDownload = nullptr;
}

TEST(ImportImage, ManyPictureTagsFromTheClipboardStayBounded)
{
    HtmlWindow w;
    auto* paste = w.Add<TrvActionPaste>();
    auto* mime = new QMimeData;
    // The clipboard has no folder, so x.png cannot be found and each picture read is a 30 x 20
    // placeholder.
    mime->setHtml(QStringLiteral("<p>viele</p>") + QStringLiteral("<img src=\"x.png\" width=\"30\" height=\"20\">").repeated(100000));
    QApplication::clipboard()->setMimeData(mime);
    w.Settle();
    paste->trigger();
    const QList<QByteArray> pics = w.Pictures();
    // Tags beyond the limit leave no picture at all, not even a placeholder, unlike web addresses
    // over their own limit.
    ASSERT_EQ(pics.size(), kMaxHtmlReadPictures);
    EXPECT_EQ(ImageOf(pics.first()).size(), QSize(30, 20));
    EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("viele")));
}

// A picture stands at the size its tag gives (one side alone: the other in the
// graphic's proportions), within its (shrunk) graphic; at the graphic's size
// when the tag gives none.
TEST(ImportImage, PicturesStandAtTheSizeTheirTagGivesWithinTheirGraphic)
{
    HtmlWindow w;
    Boxes boxes;
    // At 200 x 150 the graphic fits the editor's 200 x 200, so the resizer leaves it alone and the
    // sizes below follow from the tag only.
    WriteFile(w.Dir.file(QStringLiteral("bild.png")), Png(200, 150, Qt::blue));
    // Width 160 gives the height 160 * 150 / 200 = 120, and height 75 gives the width 75 * 200 /
    // 150 = 100. With both sides given the proportions are not kept. Width 400 would mean 400 x
    // 300 and is held to the graphic's 200 x 150.
    const struct {
        int width, height;
        QSizeF shown;
    } cases[] = {{160, 0, {160, 120}}, {0, 75, {100, 75}}, {50, 50, {50, 50}}, {0, 0, {200, 150}}, {400, 0, {200, 150}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        w.SetText(QString());
        ASSERT_TRUE(w.Insert(Img(QStringLiteral("bild.png"), c.width, c.height)));
        QList<QSizeF> sizes;
        // The shown size belongs to the character format of the image's fragment, so every
        // fragment of every block is visited. Comparing the whole list also proves that there is
        // exactly one picture.
        for (QTextBlock b = w.Edit()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                    sizes << QSizeF(f.width(), f.height());
                }
        EXPECT_EQ(sizes, QList<QSizeF>{c.shown});
    }
}
