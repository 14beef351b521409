// Tests of converting RTF, text and bodies into long texts, and of HTML pasted from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextCursor>
#include <QTextFrame>

#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "foundation/rtfwriter.h"
#include "fuzz/roundtrip_html.h"
#include "l2files.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/textconvert.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "longtext/storage/l2tdoc.h"
#include "partlines/datagridmodel.h"
#include "rvatestkit.h"
#include "support/progressivejpeg.h"
#include "support/rtftables.h"
#include "support/testsupport.h"

namespace {

struct Converted {
    TL2Document doc;
    TBodyRead read = TBodyRead::Damaged;
    explicit Converted(const QByteArray& body)
    {
        QByteArray bytes = body;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        read = ReadBody(&buf, &doc);
    }
    QStringList Paragraphs() const
    {
        QStringList list;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            list << b.text();
        return list;
    }
    QTextCharFormat FormatAt(int position) const
    {
        QTextCursor c(const_cast<TL2Document*>(&doc));
        c.setPosition(position + 1);
        return c.charFormat();
    }
    qreal LeftMargin() const { return doc.rootFrame()->frameFormat().leftMargin(); }
};

} // namespace

TEST(TextConverter, RtfTextAndBodiesBecomeBodies)
{
    QFont arial(QStringLiteral("Arial"), 12);
    // RTF after blanks keeps its formatting.
    {
        Converted c(ConvertTextToBody("  \r\n{\\rtf1 \\b Fett\\b0  x}", false, &arial));
        ASSERT_EQ(c.read, TBodyRead::Ok);
        EXPECT_EQ(c.Paragraphs().join(QLatin1Char('|')), QStringLiteral("Fett x"));
        EXPECT_EQ(c.FormatAt(0).fontWeight(), QFont::Bold);
        EXPECT_NE(c.FormatAt(5).fontWeight(), QFont::Bold);
    }
    // Text lines become paragraphs in the font; the three encodings.
    struct Case {
        QByteArray bytes;
        QStringList paragraphs;
    };
    const Case cases[] = {
        {"Zeile1\r\nZeile2", {"Zeile1", "Zeile2"}},
        {"Zeile1\rZeile2\n", {"Zeile1", "Zeile2", ""}},
        {"\xe4", {QStringLiteral("ä")}},
        {"\xc3\xa4", {QStringLiteral("ä")}},
        {QByteArray("\xFF\xFE\xE4\x00\x0A\x00\x42\x00", 8), {QStringLiteral("ä"), QStringLiteral("B")}},
        {QByteArray("\xFE\xFF\x00\xE4", 4), {QStringLiteral("ä")}},
        {QByteArray(), {QString()}},
    };
    for (const Case& k : cases) {
        Converted c(ConvertTextToBody(k.bytes, false, &arial));
        ASSERT_EQ(c.read, TBodyRead::Ok);
        EXPECT_EQ(c.Paragraphs(), k.paragraphs) << k.bytes.toHex().toStdString();
        EXPECT_EQ(c.doc.defaultFont().family(), QStringLiteral("Arial"));
        EXPECT_EQ(c.doc.defaultFont().pointSize(), 12);
    }

    // A body: the same document and picture bytes; margins kept unless NoMargins.
    TL2Document doc;
    QTextCursor cur(&doc);
    cur.insertText(QStringLiteral("Mit Bild "));
    const QByteArray png = EncodedPicture(7, 5, "PNG", Qt::red);
    QTextImageFormat img;
    img.setName(AddPictureResource(&doc, png));
    cur.insertImage(img);
    SetPageMargins(&doc, 5);
    const QByteArray body = BodyBytes(&doc);
    {
        Converted c(ConvertTextToBody(body, false, &arial));
        ASSERT_EQ(c.read, TBodyRead::Ok);
        EXPECT_EQ(c.doc.toPlainText(), doc.toPlainText());
        ASSERT_EQ(DocumentPictures(&c.doc).size(), 1);
        EXPECT_EQ(PictureBytes(&c.doc, DocumentPictures(&c.doc).first().Name), png);
        EXPECT_EQ(c.LeftMargin(), 5);
    }
    for (const QByteArray& input : {body, QByteArray("{\\rtf1 x}"), QByteArray("x")}) {
        Converted c(ConvertTextToBody(input, true, nullptr));
        ASSERT_EQ(c.read, TBodyRead::Ok);
        const QTextFrameFormat f = c.doc.rootFrame()->frameFormat();
        EXPECT_EQ(f.leftMargin() + f.rightMargin() + f.topMargin() + f.bottomMargin(), 0) << input.left(8).data();
    }

    // The stream is read from its start and left rewound on the body.
    QBuffer stream;
    stream.setData("abc");
    stream.open(QIODevice::ReadWrite);
    stream.seek(2);
    TRVTextRVFConverter(&stream, false, &arial);
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(Converted(stream.data()).doc.toPlainText(), QStringLiteral("abc"));
}

TEST(TextConverter, BadInputGivesABodyOrAnEmptyText)
{
    QByteArray random(50000, '\0');
    quint32 seed = 99;
    for (char& ch : random) {
        seed = seed * 1103515245u + 12345u;
        ch = char(seed >> 16);
    }
    const QByteArray inputs[] = {
        random,
        QByteArray("{\\rtf1 ") + random,
        QByteArray("{\\rtf1 ") + QByteArray(5000, '{'),
        QByteArray("{\\rtf1 {\\bin999999999 abc}}"),
        QByteArray("TVLTBODY") + random,
        QByteArray("TVLTBODY"),
        QByteArray(1000, '\0'),
        QByteArray("\xFF\xFE\x00", 3),
    };
    for (const QByteArray& bytes : inputs) {
        Converted c(ConvertTextToBody(bytes, true, nullptr));
        EXPECT_EQ(c.read, TBodyRead::Ok) << bytes.left(12).toHex().toStdString();
    }
    // A damaged body gives an empty document, not half of one.
    EXPECT_TRUE(Converted(ConvertTextToBody(QByteArray("TVLTBODY") + random, false, nullptr)).doc.isEmpty());
}

TEST(TextConverter, PresetAndStyleSheets)
{
    TLongTextEdit edit;
    PresetLongTextEditor(&edit);
    for (const char* type : {kLongTextMimeType, "text/rtf", "text/plain", "image/png", "text/uri-list"})
        EXPECT_TRUE(edit.AcceptDragDropFormats.contains(QLatin1String(type))) << type;
    EXPECT_FALSE(edit.AcceptDragDropFormats.contains(QStringLiteral("text/html")));
    EXPECT_FALSE(edit.AcceptDragDropFormats.contains(QStringLiteral("*")));

    TLongTextEdit second;
    TDefaultFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Size = 14;
    font.Color = 0x0000FF;   // red
    font.Style = 1 | 4;
    const TFontInfo info = ResetStyleSheets({&edit, &second}, font);
    EXPECT_EQ(info.Name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(info.Size, 14);
    EXPECT_EQ(info.Color, 0x0000FF);
    EXPECT_EQ(info.Style, 5);
    for (TLongTextEdit* e : {&edit, &second}) {
        EXPECT_EQ(e->document()->defaultFont().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_TRUE(e->document()->defaultFont().bold());
        EXPECT_TRUE(e->document()->defaultFont().underline());
        EXPECT_FALSE(e->document()->defaultFont().italic());
        EXPECT_EQ(e->palette().color(QPalette::Text), QColor(255, 0, 0));
    }
}

TEST(TextConverter, OrderRowsPrintTheirRtfSecondLineFormatted)
{
    testsupport::TempFolder tmp;
    auto grid = std::make_unique<TDataGridModel>();
    grid->SetRowCount(3);
    grid->SetL2DataClass([] { return std::make_unique<TOrderL2Data>(); });
    auto* row = dynamic_cast<TOrderL2Data*>(grid->GetRowLongText(1)->Data());
    ASSERT_NE(row, nullptr);
    row->StoredFile = testsupport::WriteFile(tmp.file(QStringLiteral("a.RVF")), LongTextOf(QStringLiteral("Lang"), {"0"}));
    TExternalOrderLongDraw draw;
    draw.AsRichText = true;
    draw.Font = QFont(QStringLiteral("Arial"), 9);
    grid->GetRowLongText(1)->SetSecondLineText(QStringLiteral("{\\rtf1 \\b Fett\\b0  normal}"));
    grid->GetRowLongText(2)->SetSecondLineText(QStringLiteral("{\\rtf1 \\i Schr\\'e4g}"));

    // Row text and long text joined: the RTF row text keeps its bold.
    QString text = QStringLiteral("{\\rtf1 \\b Fett\\b0  normal}");
    draw.GetPlainText(grid->GetRowLongText(1), text, true);
    {
        Converted c(text.toLatin1());
        ASSERT_EQ(c.read, TBodyRead::Ok);
        EXPECT_EQ(c.Paragraphs(), (QStringList{QStringLiteral("Fett normal"), QStringLiteral("Lang")}));
        EXPECT_EQ(c.FormatAt(0).fontWeight(), QFont::Bold);
        EXPECT_NE(c.FormatAt(6).fontWeight(), QFont::Bold);
    }
    // A row without long text gives its second line as a body, no margins.
    text = QStringLiteral("egal");
    draw.GetPlainText(grid->GetRowLongText(2), text, true);
    {
        Converted c(text.toLatin1());
        ASSERT_EQ(c.read, TBodyRead::Ok);
        EXPECT_EQ(c.Paragraphs(), QStringList{QStringLiteral("Schräg")});
        EXPECT_TRUE(c.FormatAt(0).fontItalic());
        EXPECT_EQ(c.LeftMargin(), 0);
    }
}

// A stored RTF text that leaves pictures out, or is refused for its tables, says so in a
// message: it is not shown as a text without them (or as empty) without a word.
TEST(TextConverter, StoredRtfNamesWhatItLeftOut)
{
    const QFont arial(QStringLiteral("Arial"), 10);
    const QByteArray png = PictureImageBytes(QImage(20, 10, QImage::Format_RGB32), false);
    // 7000 x 7000 with 17 scans: more than a picture may cost to read
    const QByteArray costly = progressivejpeg::Make(7000, 7000, 17);
    const QByteArray cells = testsupport::RtfOfTooManyTableCells();
    const struct {
        const char* name;
        QByteArray rtf;
        QString shown;
        int pictures;
        QString message;
    } cases[] = {
        {"a PNG", "{\\rtf1 vor{\\pict\\pngblip " + png.toHex() + "}nach}", QStringLiteral("vor\uFFFCnach"), 1, {}},
        {"a metafile", "{\\rtf1 vor{\\pict\\wmetafile8\\picw10\\pich10 010009000003}nach}",
         QStringLiteral("vornach"), 0,
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- und JPEG-Bilder bis "
                        "16384 × 16384 Pixel.")},
        {"a JPEG too costly to read", "{\\rtf1 vor{\\pict\\jpegblip " + costly.toHex() + "}nach}",
         QStringLiteral("vornach"), 0,
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Ein Bild darf beim Lesen höchstens 800 "
                        "Millionen Bildpunkte × Durchgänge kosten.")},
        {"tables of more cells than a long text takes", cells, QString(), 0,
         QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als 10.000 Zellen, so "
                        "viele nimmt ein Langtext aus RTF nicht auf.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList boxes;
        SetMessageBoxHook([&boxes](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        Converted converted(ConvertTextToBody(c.rtf, false, &arial));
        SetMessageBoxHook({});
        ASSERT_EQ(converted.read, TBodyRead::Ok);
        EXPECT_EQ(converted.doc.toPlainText(), c.shown);
        EXPECT_EQ(DocumentPictures(&converted.doc).size(), c.pictures);
        EXPECT_EQ(boxes, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// ---- HTML from outside: paste, drop and file import ----

namespace {

// The default editor window with the HTML importer, the paste and the two table
// commands, and every message box caught.
struct HtmlEditor : rvatest::EditorWindow {
    TRvHtmlImporter Importer;
    rvatest::Boxes Boxes;
    TrvActionPaste* Paste = Add<TrvActionPaste>();
    TrvActionInsertFile* InsertFile = Add<TrvActionInsertFile>();
    TrvActionInsertTable* InsertTable = Add<TrvActionInsertTable>();
    testsupport::TempFolder Dir;
    HtmlEditor() { Panel->SetRVHTMLImporter(&Importer); }

    void PasteHtml(const QByteArray& html)
    {
        auto* data = new QMimeData;
        data->setHtml(QString::fromUtf8(html));
        QApplication::clipboard()->setMimeData(data);
        Settle();
        Paste->trigger();
        Settle();
    }
    void DropHtml(const QByteArray& html)
    {
        QMimeData data;
        data.setHtml(QString::fromUtf8(html));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Edit()->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Edit()->viewport(), &drop);
        Settle();
    }
    bool ImportHtml(const QByteArray& html)
    {
        const QString file = testsupport::WriteFile(Dir.file(QStringLiteral("seite.htm")), html);
        const bool ok = InsertFile->InsertFile(Edit(), file, ffiHTML, 0);
        Settle();
        return ok;
    }
    // The caret in the innermost of `depth` tables one in another.
    void CaretInTables(int depth)
    {
        SetText(QString());
        QTextCursor c = Edit()->textCursor();
        for (int i = 0; i < depth; ++i)
            c = c.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition();
        Edit()->setTextCursor(c);
    }
};

// What a save writes reads back and saves as the same bytes.
std::string SavedAndReopened(const QTextDocument* doc)
{
    return roundtrip::LongTextBody(BodyBytes(doc)).toStdString();
}

} // namespace

// HTML the fuzzer found, pasted, dropped and imported into a text: either it goes
// in, and the text saved opens again as it was saved, or nothing goes in and a
// message says why. Tables nested 17 and 20 deep stay out.
TEST(HtmlFromOutside, GoesInWithinTheReaderBoundsOrNotAtAll)
{
    const QDir dir(testsupport::FixturePath("fuzz/htmlpaste"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    HtmlEditor w;
    const QString before = QStringLiteral("vorher");
    for (const QString& name : files) {
        const QByteArray html = testsupport::ReadFile(dir.filePath(name));
        const std::function<bool()> ways[] = {
            [&] { w.PasteHtml(html); return true; },
            [&] { w.DropHtml(html); return true; },
            [&] { return w.ImportHtml(html); },
        };
        int way = 0;
        for (const auto& insert : ways) {
            SCOPED_TRACE(name.toStdString() + " way " + std::to_string(way++));
            w.SetText(before);
            w.Boxes.Asked.clear();
            const bool ok = insert();
            const bool refused = !w.Boxes.Asked.isEmpty();
            EXPECT_EQ(refused, name.startsWith(QLatin1String("nested-tables")));
            if (refused) {
                EXPECT_EQ(w.Edit()->toPlainText(), before);
                ASSERT_EQ(w.Boxes.Asked.size(), 1);
                EXPECT_EQ(w.Boxes.Asked[0].caption, QStringLiteral("Fehler"));
                if (way == 3)
                    EXPECT_FALSE(ok);
                else
                    EXPECT_TRUE(w.Boxes.Asked[0].text.contains(QStringLiteral("nicht eingefügt")));
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(SavedAndReopened(w.Edit()->document()), "");
            }
        }
    }
}

// Tables nest no deeper than a long text holds, counted from the caret: a paste
// or a new table that would go deeper is refused, one level less goes in.
TEST(HtmlFromOutside, TablesNestNoDeeperThanTheTextHoldsCountedFromTheCaret)
{
    HtmlEditor w;
    const QByteArray one = "<table border=1><tr><td>innen</td></tr></table>";
    const QByteArray two = "<table><tr><td>" + one + "</td></tr></table>";
    w.CaretInTables(kMaxTableNesting - 1);
    w.PasteHtml(two);
    EXPECT_EQ(TableLoad(w.Edit()->document()).Depth, kMaxTableNesting - 1);
    ASSERT_EQ(w.Boxes.Asked.size(), 1);
    w.PasteHtml(one);
    EXPECT_EQ(TableLoad(w.Edit()->document()).Depth, kMaxTableNesting);
    EXPECT_EQ(w.Boxes.Asked.size(), 1);
    EXPECT_EQ(SavedAndReopened(w.Edit()->document()), "");

    // The text's own format, copied: two levels do not go into the innermost of
    // nine tables, into the innermost of eight they do.
    w.SetText(QString());
    w.PasteHtml(two);
    w.Edit()->selectAll();
    w.Edit()->copy();
    w.Boxes.Asked.clear();
    w.CaretInTables(kMaxTableNesting - 1);
    w.Paste->trigger();
    EXPECT_EQ(TableLoad(w.Edit()->document()).Depth, kMaxTableNesting - 1);
    EXPECT_EQ(w.Boxes.Asked.size(), 1);
    w.CaretInTables(kMaxTableNesting - 2);
    w.Paste->trigger();
    EXPECT_EQ(TableLoad(w.Edit()->document()).Depth, kMaxTableNesting);
    EXPECT_EQ(w.Boxes.Asked.size(), 1);
    EXPECT_EQ(SavedAndReopened(w.Edit()->document()), "");

    // Ten levels with 300 characters inside weigh more than a paste may add (half
    // of what a text holds), 100 characters do not.
    const auto tenDeep = [](int characters) {
        return QByteArray("<table><tr><td>").repeated(kMaxTableNesting) + QByteArray(characters, 'a') +
               QByteArray("</td></tr></table>").repeated(kMaxTableNesting);
    };
    static_assert(kMaxInsertedTableWeight == kMaxTableWeight / 2);
    w.Boxes.Asked.clear();
    w.SetText(QString());
    w.PasteHtml(tenDeep(300));
    EXPECT_EQ(w.Boxes.Asked.size(), 1);
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());
    w.PasteHtml(tenDeep(100));
    EXPECT_EQ(w.Boxes.Asked.size(), 1);
    EXPECT_TRUE(w.Edit()->toPlainText().contains(QString(100, QLatin1Char('a'))));

    // The insert-table command: in the innermost of 10 tables there is no room.
    w.CaretInTables(kMaxTableNesting);
    EXPECT_FALSE(w.InsertTable->InsertNewTable(w.Edit(), 2, 2, 0));
    w.CaretInTables(kMaxTableNesting - 1);
    EXPECT_TRUE(w.InsertTable->InsertNewTable(w.Edit(), 2, 2, 0));
    EXPECT_EQ(TableLoad(w.Edit()->document()).Depth, kMaxTableNesting);
    EXPECT_EQ(SavedAndReopened(w.Edit()->document()), "");
}

// A picture that does not decode, or an object mark in the text, is left out by
// both RTF writers and by the reader alike.
TEST(TextConverter, ObjectMarksAreLeftOutOfRtfByBothWritersAndTheReader)
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("a"));
    QTextImageFormat broken;
    broken.setName(AddPictureResource(&doc, QByteArray("kein Bild")));
    c.insertImage(broken);
    c.insertText(QStringLiteral("b"));
    QByteArray whole;
    QBuffer out(&whole);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteRtf(doc, &out));
    for (QByteArray rtf : {whole, DocumentToRtf(doc), QByteArray("{\\rtf1 a\\u-4?b\\uc0\\u65532}")}) {
        SCOPED_TRACE(rtf.toStdString());
        QTextDocument back;
        QBuffer in(&rtf);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(StreamRtfIntoDocument(&back, &in));
        EXPECT_EQ(back.toPlainText(), QStringLiteral("ab"));
    }
}

// The fuzzer's property over its findings: HTML put into a long text is saved as a
// body that opens again and saves as the same bytes, or leaves the text as it was.
TEST(HtmlFromOutside, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/htmlpaste"));
    const QStringList files = dir.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::HtmlIntoLongText(testsupport::ReadFile(dir.filePath(name))).toStdString(), "")
            << name.toStdString();
}

// Pictures of pasted HTML spend the budget of one reading as those of RTF do: one
// too costly alone and those past the budget are left out and named.
TEST(HtmlFromOutside, PicturesBeyondTheBudgetOfAReadingAreLeftOutAndNamed)
{
    const QByteArray small = PictureImageBytes(QImage(20, 10, QImage::Format_RGB32), false);
    // 7000 x 7000: a JPEG with 17 scans costs more than one picture may, a PNG (read
    // whole) a quarter of the reading's budget
    const QByteArray costly = progressivejpeg::Make(7000, 7000, 17);
    QImage black(7000, 7000, QImage::Format_Grayscale8);
    black.fill(Qt::black);
    const QByteArray quarter = PictureImageBytes(black, false);
    ASSERT_LE(PictureDecodeWork(quarter) * 4, kMaxReadingPictureWork);
    ASSERT_GT(PictureDecodeWork(quarter) * 5, kMaxReadingPictureWork);
    const QString tooCostly = QStringLiteral("Bild(er) des Textes wurden nicht übernommen: Ein Bild darf beim Lesen "
                                             "höchstens 800 Millionen Bildpunkte × Durchgänge kosten.");
    const QString pastBudget = QStringLiteral("Bild(er) des Textes wurden nicht übernommen: Die Bilder eines Textes "
                                              "dürfen beim Lesen zusammen höchstens 1600 Millionen Bildpunkte × "
                                              "Durchgänge kosten.");
    const struct {
        const char* name;
        QStringList sources;
        int taken;
        QStringList messages;
    } cases[] = {
        {"small pictures", {"klein", "klein"}, 2, {}},
        {"one too costly between small ones", {"klein", "teuer", "klein"}, 2, {QStringLiteral("1 ") + tooCostly}},
        {"five that cost a quarter of the budget each", {"viertel", "viertel", "viertel", "viertel", "viertel"}, 4,
         {QStringLiteral("Die letzten 1 ") + pastBudget}},
    };
    HtmlEditor w;
    w.Edit()->OnImportPicture = [&](const QString& src, int, int) {
        return src == QLatin1String("teuer") ? costly : src == QLatin1String("viertel") ? quarter : small;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.SetText(QString());
        w.Boxes.Asked.clear();
        QByteArray html = "<p>vor";
        for (const QString& src : c.sources)
            html += "<img src=\"" + src.toUtf8() + "\" width=\"50\" height=\"50\">";
        w.PasteHtml(html + "nach</p>");
        EXPECT_EQ(w.Edit()->toPlainText().remove(QChar::ObjectReplacementCharacter), QStringLiteral("vornach"));
        EXPECT_EQ(DocumentPictures(w.Edit()->document()).size(), c.taken);
        EXPECT_EQ(w.Boxes.Texts(), c.messages);
    }
    w.Edit()->OnImportPicture = nullptr;
}
