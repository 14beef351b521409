// What crosses the long-text editor's border: copies out carry their pictures,
// inserts the save would refuse are refused at the caret, pictures are drawn
// from a bounded cache, the close question can be backed out of, and joined
// texts too large together are neither kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QTimer>
#include <memory>

#include "editcontrols/messageboxform.h"
#include "foundation/filedialogs.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/modaldialog.h"
#include "l2files.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/printing/rvprinter.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2order.h"
#include "longtext/storage/l2tdoc.h"
#include "longtext/storage/picturecache.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/oxmenu.h"

using testsupport::TempFolder;

namespace {

class EditorContent : public LongTextFileTest {
protected:
    // A text file opened in the editor with the focus in its text; `body` runs in it.
    void Edit(const QByteArray& fileBytes, const std::function<void(TDefaultLongTextEditor*)>& body)
    {
        EditBytes(fileBytes, [&](TDefaultLongTextEditor* e) {
            e->RV->setFocus();
            widgetkit::ProcessEvents();
            body(e);
        });
    }
};

QByteArray FileOf(const QTextDocument* doc)
{
    return LongTextFileBytes(nullptr, doc);
}

QColor ColorOf(const QByteArray& bytes)
{
    const QImage image = QImage::fromData(bytes);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// "Vor ", a red PNG, " Mitte ", a blue JPEG, " nach".
QByteArray TextWithTwoPictures()
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Vor "));
    for (const auto& [format, color, text] : {std::tuple{"PNG", QColor(Qt::red), " Mitte "},
                                              std::tuple{"JPG", QColor(Qt::blue), " nach"}}) {
        QTextImageFormat f;
        f.setName(AddPictureResource(&doc, EncodedPicture(40, 30, format, color)));
        c.insertImage(f);
        c.insertText(QString::fromLatin1(text));
    }
    return FileOf(&doc);
}

// The pictures of the document in order, as their bytes.
QList<QByteArray> Pictures(const QTextDocument* doc)
{
    QList<QByteArray> out;
    for (const TL2Picture& p : DocumentPictures(doc))
        out << PictureBytes(doc, p.Name);
    return out;
}

// The pictures of HTML that carry their bytes: (type, bytes).
QList<QPair<QString, QByteArray>> DataPictures(const QString& html)
{
    QList<QPair<QString, QByteArray>> out;
    static const QRegularExpression src(QStringLiteral("<img[^>]*src=\"data:image/([a-z]+);base64,([^\"]*)\""));
    for (auto it = src.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out << qMakePair(m.captured(1), QByteArray::fromBase64(m.captured(2).toLatin1()));
    }
    return out;
}

} // namespace

// A picture selected alone and copied is offered as an image (PNG bytes and image
// data); a copied text carries its pictures in its HTML as data addresses, and a
// paste back into the editor takes our own format with the pictures' own bytes.
TEST_F(EditorContent, CopiedPicturesGoOutAsPictures)
{
    Edit(TextWithTwoPictures(), [&](TDefaultLongTextEditor* e) {
        TLongTextEdit* rv = e->RV;
        const QList<QByteArray> stored = Pictures(rv->document());
        ASSERT_EQ(stored.size(), 2);
        struct Case {
            const char* name;
            int position;   // of the picture
            QColor color;
        } cases[] = {{"the PNG", 4, Qt::red}, {"the JPEG", 12, Qt::blue}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QTextCursor at(rv->document());
            at.setPosition(c.position);
            rv->setTextCursor(at);
            widgetkit::KeyClick(rv, Qt::Key_Right, Qt::ShiftModifier);
            widgetkit::KeyClick(rv, Qt::Key_C, Qt::ControlModifier);
            const QMimeData* data = QApplication::clipboard()->mimeData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->formats().value(0), QLatin1String(kLongTextMimeType));
            ASSERT_TRUE(data->hasImage());
            const QImage image = qvariant_cast<QImage>(data->imageData());
            EXPECT_EQ(image.size(), QSize(40, 30));
            EXPECT_EQ(ColorOf(data->data(QStringLiteral("image/png"))).rgb(), image.pixelColor(20, 15).rgb());
            EXPECT_LT(std::abs(image.pixelColor(20, 15).red() - c.color.red()), 8);
            EXPECT_LT(std::abs(image.pixelColor(20, 15).blue() - c.color.blue()), 8);
            EXPECT_TRUE(data->data(QStringLiteral("image/png")).startsWith("\x89PNG"));
        }

        // the whole text: HTML with both pictures as data, none by an inner name
        widgetkit::KeyClick(rv, Qt::Key_A, Qt::ControlModifier);
        widgetkit::KeyClick(rv, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->hasImage());
        const QString html = data->html();
        EXPECT_FALSE(html.contains(QStringLiteral("l2pic/"))) << html.toStdString();
        const auto pictures = DataPictures(html);
        ASSERT_EQ(pictures.size(), 2) << html.toStdString();
        EXPECT_EQ(pictures[0].first, QStringLiteral("png"));
        EXPECT_EQ(pictures[0].second, stored[0]);
        EXPECT_EQ(pictures[1].first, QStringLiteral("jpeg"));
        EXPECT_EQ(pictures[1].second, stored[1]);
        EXPECT_TRUE(data->text().startsWith(QStringLiteral("Vor ")));

        // pasted at the end, the text comes again with the same picture bytes
        widgetkit::KeyClick(rv, Qt::Key_End, Qt::ControlModifier);
        widgetkit::KeyClick(rv, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Pictures(rv->document()), stored + stored);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    });
}

// Pictures are decoded at the size they are drawn, and the cache keeps no more
// than its budget: eight pictures of 1600 x 1600 shown at 100 x 100.
TEST_F(EditorContent, PicturesAreKeptAtTheDrawnSizeWithinTheCachesBudget)
{
    TPictureCache& cache = TPictureCache::Instance();
    const qint64 budget = cache.Budget();
    cache.SetBudget(0);   // empty
    const qint64 one = 100 * 100 * 4;
    cache.SetBudget(3 * one);
    TL2Document doc;
    QTextCursor c(&doc);
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::black};
    for (const QColor& color : colors) {
        QTextImageFormat f;
        f.setName(AddPictureResource(&doc, EncodedPicture(1600, 1600, "PNG", color)));
        f.setWidth(100);
        f.setHeight(100);
        c.insertImage(f);
    }
    Edit(FileOf(&doc), [&](TDefaultLongTextEditor* e) {
        // wider than the test screen: only after the opening, which fits the window into it
        ASSERT_TRUE(QTest::qWaitForWindowExposed(e, widgetkit::kStateWaitMs));
        widgetkit::ProcessEvents();
        e->resize(1000, 600);
        widgetkit::ProcessEvents();
        const QImage shown = widgetkit::Shown(e->RV->viewport());
        ASSERT_FALSE(shown.isNull());
        EXPECT_LE(cache.CachedBytes(), 3 * one);
        EXPECT_GE(cache.Count(), 1);
        EXPECT_LE(cache.Count(), 3);
        for (const QSize& size : cache.Sizes())
            EXPECT_EQ(size, QSize(100, 100));
        // every picture was drawn, each in its colour
        QTextCursor first(e->RV->document());
        const QRect r = e->RV->cursorRect(first);
        for (int i = 0; i < 8; ++i) {
            const QPoint centre(r.left() + 50 + i * 100, r.bottom() - 50);
            const QColor seen = shown.pixelColor(centre);
            EXPECT_EQ(seen.rgb(), colors[i].rgb()) << i;
        }
    });
    cache.SetBudget(budget);
}

// Inserts that the save would refuse as nested too deep are refused where the
// caret stands, with the message of a refused paste, and the text stays as it was;
// smaller ones at the same place go in.
TEST_F(EditorContent, InsertsTheSaveWouldRefuseAreRefusedAtTheCaret)
{
    const QString sheetFile = tmp.file(QStringLiteral("blatt.csv"));
    const auto sheet = [&](int rows, int columns) {
        QByteArray csv;
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int col = 0; col < columns; ++col)
                cells << QStringLiteral("Zelle %1/%2").arg(r).arg(col);
            csv += cells.join(QLatin1Char(';')).toUtf8() + "\r\n";
        }
        testsupport::WriteFile(sheetFile, csv);
    };
    const auto clipboardText = [](const QString& text) { QApplication::clipboard()->setText(text); };
    const auto clipboardRtf = [](const QString& text) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi " + text.toLatin1() + "}");
        QApplication::clipboard()->setMimeData(data);
    };
    const QString large(40000, QLatin1Char('x'));
    const QString small(100, QLatin1Char('y'));
    struct Case {
        const char* name;
        int depth;   // tables around the caret
        std::function<void()> prepare;
        bool sheetImport;   // else Ctrl+V
        bool refused;
    } cases[] = {
        {"text four tables deep", 4, [&] { clipboardText(large); }, false, true},
        {"RTF four tables deep", 4, [&] { clipboardRtf(large); }, false, true},
        {"short text four tables deep", 4, [&] { clipboardText(small); }, false, false},
        {"short RTF four tables deep", 4, [&] { clipboardRtf(small); }, false, false},
        {"a 200 x 20 sheet into a table", 1, [&] { sheet(200, 20); }, true, true},
        {"a 1 x 1 sheet ten tables deep", 10, [&] { sheet(1, 1); }, true, true},
        {"a 20 x 5 sheet into a table", 1, [&] { sheet(20, 5); }, true, false},
    };
    SetFileDialogAnswerHook([&](const TFileDialogRequest&) {
        TFileDialogAnswer a;
        a.files << sheetFile;
        return a;
    });
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        boxes.clear();
        TL2Document doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("Anfang"));
        for (int d = 0; d < t.depth; ++d)
            c.insertTable(1, 1);
        c.insertText(QStringLiteral("innen"));
        const int inner = c.position();
        Edit(FileOf(&doc), [&](TDefaultLongTextEditor* e) {
            TLongTextEdit* rv = e->RV;
            QTextCursor at(rv->document());
            at.setPosition(inner);
            rv->setTextCursor(at);
            t.prepare();
            const QByteArray before = BodyBytes(rv->document());
            const int undoSteps = rv->document()->availableUndoSteps();
            if (t.sheetImport)
                e->MNU_SHEETIMPORT->trigger();
            else
                widgetkit::KeyClick(rv, Qt::Key_V, Qt::ControlModifier);
            widgetkit::ProcessEvents();
            if (t.refused) {
                ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
                EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Der Text wurde nicht eingefügt"))) << boxes[0].toStdString();
                EXPECT_EQ(BodyBytes(rv->document()), before);
                EXPECT_EQ(rv->document()->availableUndoSteps(), undoSteps);
            } else {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
                EXPECT_NE(BodyBytes(rv->document()), before);
                // what went in is what a save reads back
                EXPECT_TRUE(TableLoad(rv->document()).Within());
            }
        });
    }
}

// Esc closes the editor and asks whether to save; Esc in the question goes back
// to the text, which is still there and still changed.
TEST_F(EditorContent, EscInTheCloseQuestionGoesBackToTheText)
{
    SetMessageBoxHook({});   // the real box
    QStringList questions;
    QString name = WriteLongText(tmp.file(QStringLiteral("sitzung.RVF")), QStringLiteral("Alt"));
    EditFile(name, [&](TDefaultLongTextEditor* e) {
        e->RV->setFocus();
        widgetkit::TypeText(e->RV, QStringLiteral("Neu geschrieben "));
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* box = qobject_cast<TFSB_BOX*>(form);
            if (!box)
                return std::nullopt;
            QTimer::singleShot(0, box, [&, box] {
                box->activateWindow();
                (void)QTest::qWaitForWindowActive(box, widgetkit::kStateWaitMs);
                questions << box->TextLabel->DisplayText();
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            });
            return std::nullopt;
        });
        widgetkit::KeyClick(e->RV, Qt::Key_Escape);
        widgetkit::ProcessEvents();
        SetModalFormHook({});
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("Das Dokument wurde geändert."))) << questions[0].toStdString();
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->RV->toPlainText().startsWith(QStringLiteral("Neu geschrieben Alt")));
        EXPECT_TRUE(e->RV->document()->isModified());
        // the test's own close: "Nein"
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
    });
    SetMessageBoxHook({});
    EXPECT_EQ(ReadLongText(name).text, QStringLiteral("Alt"));
}

namespace {

// A body with one paragraph of `length` characters three tables deep.
QByteArray DeepText(int length, QChar ch)
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Kopf"));
    for (int d = 0; d < 3; ++d)
        c.insertTable(1, 1);
    c.insertText(QString(length, ch));
    return BodyBytes(&doc);
}

} // namespace

// Two texts that each read, too large when joined: the join says so and keeps
// neither, whether it prints them or combines them.
TEST_F(EditorContent, JoinedTextsTooLargeTogetherAreNeitherKept)
{
    const QByteArray first = DeepText(37000, QLatin1Char('a')), second = DeepText(37000, QLatin1Char('b'));
    for (const QByteArray& body : {first, second}) {
        TL2Document alone;
        QByteArray bytes = body;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        ASSERT_EQ(ReadBody(&in, &alone), TBodyRead::Ok);
    }
    QByteArray a = first, b = second;
    QBuffer sa(&a), sb(&b);
    sa.open(QIODevice::ReadOnly);
    sb.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write("alt");
    try {
        TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkRVF, {&sa, &sb});
        ADD_FAILURE() << "joined";
    } catch (const EReadError& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("zusammen zu groß"))) << e.Text().toStdString();
        EXPECT_FALSE(e.Text().contains(QStringLiteral("beschädigt")));
    }
    EXPECT_EQ(out.data(), QByteArray("alt"));

    try {
        const QByteArray combined = CombineBodies(first, second);
        ADD_FAILURE() << "combined: " << combined.size();
    } catch (const ELongTextsTooLarge& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("zusammen zu groß")));
    }
    // a short second text still joins after the first
    TL2Document joined;
    QByteArray c = CombineBodies(first, DeepText(100, QLatin1Char('c')));
    QBuffer in(&c);
    in.open(QIODevice::ReadOnly);
    ASSERT_EQ(ReadBody(&in, &joined), TBodyRead::Ok);
    EXPECT_TRUE(joined.toPlainText().contains(QString(37000, QLatin1Char('a'))));
    EXPECT_TRUE(joined.toPlainText().contains(QString(100, QLatin1Char('c'))));
}
