// Tests of printing joined long texts of orders, of PDF export and of the editor's preview.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>
#include <optional>
#include <sys/stat.h>

#include "documents/printing/printercache.h"
#include "documents/printing/printerlist.h"
#include "documents/printing/printerselect.h"
#include "editcontrols/dccombobox.h"
#include "foundation/busycursor.h"
#include "foundation/filedialogs.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pdfexport.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/printing/printactions.h"
#include "longtext/printing/rvpreview.h"
#include "longtext/printing/rvprinter.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "longtext/storage/l2liststyles.h"
#include "pdfcheck.h"
#include "platform/seams.h"
#include "support/privatecups.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/flatspinedit.h"
#include "uikit/formbase.h"
#include "uikit/oxmenu.h"
#include "editcontrols/textbox.h"

namespace {

// Follows stored long-text bodies through joining, printing, PDF export and preview. Helpers build
// bodies as bytes, TRVPrinter or JoinBodies puts several together, and the result is read back and
// compared with what each body gives when read alone. Tests that print hold a JobWorld, which
// redirects printers, the temporary folder, messages and finished jobs until its destructor runs.
// The editor tests also use the shared controller and the shared handler for file operations, so
// they release the controller and reset the handler they set before they end.
class TwoPrinters : public TPrinterSystem {
public:
    // A test that changes the list calls SetPrinterSystem again afterwards. When it is empty, the
    // default printer name is an empty string.
    QStringList names{QStringLiteral("Erster"), QStringLiteral("Zweiter")};
    QStringList PrinterNames() override { return names; }
    QString DefaultPrinterName() override { return names.isEmpty() ? QString() : names.first(); }
    // Numbers and names belong together by index, so choosing "Schacht 2" has to lead to "tray-2"
    // in the print job.
    bool Bins(const QString& printer, QStringList& numbers, QStringList& binNames) override
    {
        if (!names.contains(printer))
            return false;
        numbers = {QStringLiteral("tray-1"), QStringLiteral("tray-2")};
        binNames = {QStringLiteral("Schacht 1"), QStringLiteral("Schacht 2")};
        return true;
    }
};

struct JobWorld {
    std::shared_ptr<TwoPrinters> printers = std::make_shared<TwoPrinters>();
    testsupport::TempFolder capture;
    // the program's temporary folder of its own (other tests watch the shared one)
    testsupport::TempFolder temp;
    // Read before the constructor body replaces the variable, so that the destructor can put the
    // old value back.
    QByteArray oldTemp = qgetenv("TMPDIR");
    int beeps = 0;
    QStringList boxes;
    QStringList opened;
    JobWorld()
    {
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        FinalizePrinterCache();
        SetPrinterSystem(printers);
        qputenv("TRAMVIK_PRINT_CAPTURE", capture.path().toLocal8Bit());
        SetMessageBeepHook([this](int) { ++beeps; });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        // Notes the path and reports success, so that an export which opens its file starts no
        // viewer.
        SetDesktopOpenHook([this](const QString& t) {
            opened << t;
            return true;
        });
        InitRVActions();
        // Emptied after InitRVActions, so that a printed page holds only the text of the document.
        GetHeaderInfo().Text.clear();
        GetFooterInfo().Text.clear();
        LastPrintCopies() = 1;
    }
    // The hooks for the file dialog and the print dialog are not cleared here, nor is the
    // controller freed. Tests that use them must do so themselves.
    ~JobWorld()
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        SetMessageBeepHook({});
        SetDesktopOpenHook({});
        qunsetenv("TRAMVIK_PRINT_CAPTURE");
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
        FinalizePrinterCache();
        SetPrinterSystem(nullptr);
        GetHeaderInfo().Text = QStringLiteral(" &p von &P &d");
    }
    QList<QJsonObject> Prints() const
    {
        QList<QJsonObject> out;
        // Stops at the first missing number, so the size of the list is the number of prints
        // without gaps, counted from 1.
        for (int n = 1; QFile::exists(capture.file(QStringLiteral("print-%1.json").arg(n))); ++n)
            out << QJsonDocument::fromJson(testsupport::ReadFile(capture.file(QStringLiteral("print-%1.json").arg(n))))
                       .object();
        return out;
    }
    QString PrintPdf(int n) const { return capture.file(QStringLiteral("print-%1.pdf").arg(n)); }
};

QByteArray PngBytes(QColor color, QSize size = QSize(8, 8)) { return widgetkit::FilledPng(size, color); }

// A body of paragraphs; an entry "#img1" puts a picture named img1 at the end of the paragraph before.
QByteArray Body(const QStringList& paragraphs, QColor pictureColor = Qt::red)
{
    TL2Document doc;
    QTextCursor c(&doc);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A picture entry opens no new paragraph and so lands at the end of the one before:
        // {"Zeile", "#img1"} is a single paragraph.
        if (i > 0 && paragraphs[i] != QLatin1String("#img1"))
            c.insertBlock();
        if (paragraphs[i] == QLatin1String("#img1")) {
            // The name is the same in each body made here, with the colour as the only difference.
            // A join that kept the names would show one picture twice.
            doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img1")), PngBytes(pictureColor));
            QTextImageFormat f;
            f.setName(QStringLiteral("img1"));
            c.insertImage(f);
        } else {
            c.insertText(paragraphs[i]);
        }
    }
    return BodyBytes(&doc);
}

QString Plain(const QByteArray& body)
{
    // QBuffer needs a byte array it may write to, so the constant argument is copied first.
    QByteArray bytes = body;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The text comes from TRVPrinter's own plain-text output, so this helper checks a body the way
    // a caller would read it.
    TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkPlainText, {&in});
    return QString::fromUtf8(out.data());
}

std::unique_ptr<TL2Document> Read(const QByteArray& body)
{
    auto doc = std::make_unique<TL2Document>();
    QByteArray bytes = body;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // A failed read is recorded as a test failure, but the document is returned all the same; the
    // result is not null.
    EXPECT_EQ(ReadBody(&in, doc.get()), TBodyRead::Ok);
    return doc;
}

} // namespace

TEST(RVPrinter, JoinsARowTextAndALongTextFileWithTheirPictures)
{
    JobWorld world;
    QByteArray row = Body({"Zeile", "#img1"}, Qt::red);
    QByteArray file;
    {
        QBuffer f(&file);
        f.open(QIODevice::WriteOnly);
        // The file starts with an order header and the body follows straight after it, so the body
        // does not begin at position 0.
        TOrderL2Data::WriteHeader(&f, CreateAddMessage());
        f.write(Body({"Langtext", "#img1"}, Qt::blue));
    }
    QBuffer rowStream(&row);
    rowStream.open(QIODevice::ReadOnly);
    rowStream.seek(3);   // CopyMode 0 reads from the start anyway
    QBuffer fileStream(&file);
    fileStream.open(QIODevice::ReadOnly);
    TAddMessage header;
    // Moves the stream past the header, to where the body begins.
    TOrderL2Data::ReadHeader(&fileStream, header);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    {
        // the caller's form: margins 0, CopyMode 1 for a file with a header
        rowStream.seek(0);
        // With CopyMode 1 each source is read from where it stands: the row from 0, the file from
        // behind its header.
        TRVPrinter(DefaultPrintMargins(true), 1, true, false, &out, pjkRVF, {&rowStream, &fileStream});
    }
    // The output is left rewound, so the caller can read it without a seek.
    EXPECT_EQ(out.pos(), 0);
    auto doc = Read(out.data());
    // Paragraphs are separated by CR LF and the pictures leave no trace in the plain text.
    EXPECT_EQ(Plain(out.data()), "Zeile\r\nLangtext");
    const QList<TL2Picture> pictures = DocumentPictures(doc.get());
    ASSERT_EQ(pictures.size(), 2);
    // Both bodies called their picture "img1", so the join must have renamed at least one. The
    // colours then show that each name still leads to its own picture; PNG loses nothing, so they
    // can be compared exactly.
    EXPECT_NE(pictures[0].Name, pictures[1].Name);
    EXPECT_EQ(QImage::fromData(PictureBytes(doc.get(), pictures[0].Name)).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(QImage::fromData(PictureBytes(doc.get(), pictures[1].Name)).pixelColor(0, 0), QColor(Qt::blue));
    // DefaultPrintMargins(true) gives zero margins, and the joined document carries them in its
    // root frame.
    EXPECT_EQ(doc->rootFrame()->frameFormat().leftMargin(), 0);
}

TEST(RVPrinter, PageBreaksOnlyBeforeSourcesThatAddContent)
{
    JobWorld world;
    // The middle source has no bytes at all. It counts as empty and not as unreadable, so it
    // raises no error.
    QByteArray a = Body({"Eins"}), empty, c = Body({"Drei"});
    QBuffer sa(&a), sb(&empty), sc(&c);
    for (QBuffer* s : {&sa, &sb, &sc})
        s->open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The fourth argument asks for a page break between sources.
    TRVPrinter(DefaultPrintMargins(false), 0, false, true, &out, pjkRVF, {&sa, &sb, &sc});
    auto doc = Read(out.data());
    // The empty source adds neither a paragraph nor a break of its own, so the only break stands
    // before "Drei".
    ASSERT_EQ(doc->blockCount(), 2);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), "Eins");
    EXPECT_EQ(doc->findBlockByNumber(1).text(), "Drei");
    EXPECT_FALSE(doc->findBlockByNumber(0).blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_TRUE(doc->findBlockByNumber(1).blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

namespace {

QByteArray JoinedRVF(const QList<QByteArray>& bodies)
{
    // A copy that can be written to and that lives as long as the buffers, which point into its
    // elements.
    QList<QByteArray> bytes = bodies;
    // QBuffer cannot be copied, so the list holds pointers. They keep the buffers alive while
    // sources refers to them by plain pointer.
    QList<std::shared_ptr<QBuffer>> streams;
    QList<QIODevice*> sources;
    // By reference on purpose: a copy in the loop variable would be gone while its buffer was
    // still in use.
    for (QByteArray& b : bytes) {
        streams << std::make_shared<QBuffer>(&b);
        streams.last()->open(QIODevice::ReadOnly);
        sources << streams.last().get();
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkRVF, sources);
    return out.data();
}

// Centred "Zeile 1", "Zeile 2" in the default font.
QByteArray CentredRow()
{
    TL2Document doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("Zeile 1"));
    // The new paragraph takes over the format of the one before, so "Zeile 2" is centred too.
    c.insertBlock();
    c.insertText(QStringLiteral("Zeile 2"));
    return BodyBytes(&doc);
}

// In Courier: a right-aligned bold heading, a plain paragraph, an item of a
// list of its second list style, and a table whose background is a picture
// named "bg" (blue).
QByteArray HeadingListAndTable()
{
    TL2Document doc;
    // A font unlike the default, so that a test can see which body gave the joined document its
    // font.
    doc.setDefaultFont(QFont(QStringLiteral("Courier"), 20));
    QTextCursor c(&doc);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setTopMargin(7);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.setBlockFormat(right);
    // Sets the format of the paragraph as well as that of the text, because the tests look at the
    // block's character format to find the bold.
    c.setBlockCharFormat(bold);
    c.insertText(QStringLiteral("Kopf"), bold);
    // Fresh formats end the heading here; a plain insertBlock would carry the right alignment and
    // the bold on.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("Text"));
    TRVListStyle bullets, numbers;
    bullets.StyleName = QStringLiteral("Punkte");
    bullets.Levels << TRVListLevel{};
    numbers.StyleName = QStringLiteral("Zahlen");
    numbers.Levels << TRVListLevel{rvlstDecimal, QStringLiteral("%0:s.")};
    // The list uses the second style, index 1. With index 0, a join that lost or reset the number
    // could go unnoticed.
    EnsureListStyleSheet(&doc)->Styles = {bullets, numbers};
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDecimal);
    lf.setProperty(kListNumberProperty, 1);
    lf.setProperty(kListLevelProperty, 0);
    c.insertBlock();
    c.insertText(QStringLiteral("Punkt"));
    // Puts the paragraph at the cursor into a new list with this format.
    c.createList(lf);
    // An empty block format belongs to no list, so the table that follows does not stand in the
    // list item.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("bg")), PngBytes(Qt::blue));
    QTextTableFormat tf;
    // This picture is named by a table property and not by an image in the text, so a join that
    // renames pictures must look here too.
    tf.setProperty(QTextFormat::BackgroundImageUrl, QStringLiteral("bg"));
    c.insertTable(1, 1, tf)->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Zelle"));
    return BodyBytes(&doc);
}

// A table first, then "danach".
QByteArray TableFirst()
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("rechts"));
    // Leaves the cell; without it "danach" would be written inside the table.
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("danach"));
    return BodyBytes(&doc);
}

QStringList Paragraphs(const QTextDocument* doc)
{
    QStringList out;
    // Walks the blocks of the whole document, those in table cells included. Pictures in the text
    // appear as a placeholder character, which is removed.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text().remove(QChar::ObjectReplacementCharacter);
    return out;
}

// Per paragraph its text, paragraph and character formats and list style;
// picture names left out.
QStringList Shape(const QTextDocument* doc)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    auto props = [](const QTextFormat& f) {
        QMap<int, QVariant> p = f.properties();
        // The object index is a number that each document gives out for itself, and picture names
        // may change in a join. Equal text would look different if they stayed in.
        p.remove(QTextFormat::ObjectIndex);
        p.remove(QTextFormat::ImageName);
        p.remove(QTextFormat::BackgroundImageUrl);
        QString out;
        // The map is sorted by key, so equal formats give equal strings. The temporary QDebug ends
        // with this statement, and the string is complete when it is returned.
        QDebug(&out) << p;
        return out;
    };
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString line = b.text() + " | " + props(b.blockFormat()) + " | " + props(b.charFormat());
        if (QTextList* l = b.textList()) {
            // The number may differ between two documents, so it is turned into the style's name.
            // A number beyond the sheet, or a missing sheet, gives "?".
            const int n = l->format().intProperty(kListNumberProperty);
            line += " | list " + (sheet && n < sheet->Styles.size() ? sheet->Styles.at(n).StyleName : QStringLiteral("?"));
        }
        for (auto it = b.begin(); !it.atEnd(); ++it)
            line += " | " + it.fragment().text() + props(it.fragment().charFormat());
        out << line;
    }
    return out;
}

// Finds the first paragraph with exactly this text. If there is none it returns an invalid block,
// which callers have to test for.
QTextBlock Paragraph(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b;
    return {};
}

} // namespace

// Each body keeps its paragraphs' own formats and lists, whatever stands before it.
TEST(RVPrinter, JoinedBodiesKeepTheirParagraphFormatsListsAndPictures)
{
    JobWorld world;
    // a body of version 1: the text as HTML
    auto chunk = [](const char* tag, const QByteArray& data) {
        // A chunk is a four-byte tag, the length as four bytes with the lowest first, then the
        // data. "END " needs its space to fill the four bytes and has length 0.
        char b[4];
        qToLittleEndian(quint32(data.size()), b);
        return QByteArray(tag, 4) + QByteArray(b, 4) + data;
    };
    // After the eight-letter mark comes the version, again lowest byte first: 01 00 00 00 is 1.
    const QByteArray html = QByteArray("TVLTBODY") + QByteArray::fromHex("01000000")
                            + chunk("HTML", "<p align=\"right\">alt</p><p style=\"font-size:2em\">gro&szlig;</p>")
                            + chunk("END ", {});
    TL2Document emptyDoc;
    struct Case {
        const char* name;
        QList<QByteArray> bodies;
        // The joined document takes its default font from the first body, so this is true exactly
        // where HeadingListAndTable comes first.
        bool courier;   // the first body's font
    } cases[] = {
        {"row, then the long text", {CentredRow(), HeadingListAndTable()}, false},
        {"the list last, then the row", {HeadingListAndTable(), CentredRow()}, true},
        {"twice, an empty body between", {HeadingListAndTable(), BodyBytes(&emptyDoc), HeadingListAndTable()}, true},
        {"a table first", {CentredRow(), TableFirst()}, false},
        {"version 1", {CentredRow(), html}, false},
        {"version 1 after another font", {HeadingListAndTable(), html}, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // the paragraphs of each body, one after the other, as each reads alone
        QStringList paragraphs, shape;
        // Builds the expected result from the bodies read one by one. Empty ones are left out, so
        // an extra paragraph from a join at a seam would show up as a difference.
        for (const QByteArray& body : t.bodies)
            if (auto alone = Read(body); !IsEmpty(alone.get())) {
                paragraphs += Paragraphs(alone.get());
                shape += Shape(alone.get());
            }
        TL2Document doc;
        QByteArray joined = JoinedRVF(t.bodies);
        QBuffer in(&joined);
        in.open(QIODevice::ReadOnly);
        ASSERT_EQ(ReadBody(&in, &doc), TBodyRead::Ok);
        EXPECT_EQ(Paragraphs(&doc), paragraphs);
        EXPECT_EQ(Shape(&doc), shape);
        EXPECT_EQ(doc.defaultFont().family() == QLatin1String("Courier"), t.courier);
        // Not every case has the centred row as a body of its own twice, but where it occurs it
        // must stay centred and take neither the list nor the bold of a body before it.
        for (const QString& row : {QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")}) {
            const QTextBlock b = Paragraph(&doc, row);
            if (!b.isValid())
                continue;
            EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignHCenter) << row.toStdString();
            EXPECT_EQ(b.textList(), nullptr) << row.toStdString();
            EXPECT_NE(b.charFormat().fontWeight(), QFont::Bold) << row.toStdString();
        }
        const TRVListStyleSheet* sheet = ListStyleSheet(&doc);
        QList<QString> backgrounds;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.text() == QLatin1String("Kopf")) {
                EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignRight);
                EXPECT_EQ(b.blockFormat().topMargin(), 7);
                EXPECT_EQ(b.charFormat().fontWeight(), QFont::Bold);
                EXPECT_EQ(b.textList(), nullptr);
            } else if (b.text() == QLatin1String("Punkt")) {
                ASSERT_NE(b.textList(), nullptr);
                ASSERT_NE(sheet, nullptr);
                // The list's number has to be looked up in the joined sheet, since the join may
                // give the styles new places.
                const int number = b.textList()->format().intProperty(kListNumberProperty);
                ASSERT_LT(number, sheet->Styles.size());
                EXPECT_EQ(sheet->Styles.at(number).StyleName, QStringLiteral("Zahlen"));
            } else if (b.text() == QLatin1String("Zelle")) {
                const QString bg = QTextCursor(b).currentTable()->format().stringProperty(QTextFormat::BackgroundImageUrl);
                EXPECT_EQ(QImage::fromData(PictureBytes(&doc, bg)).pixelColor(0, 0), QColor(Qt::blue));
                backgrounds << bg;
            }
        }
        // two equal bodies make two lists, not one
        QSet<QTextList*> lists;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (b.textList())
                lists << b.textList();
        // The item "Punkt" occurs once per copy of the body, so the case "twice" expects two
        // separate lists.
        EXPECT_EQ(lists.size(), paragraphs.count(QStringLiteral("Punkt")));
        EXPECT_EQ(backgrounds.size(), paragraphs.count(QStringLiteral("Zelle")));
        // As a set the names must be as many as in the list, so each table has a background name
        // of its own even when the pictures are equal.
        EXPECT_EQ(QSet<QString>(backgrounds.begin(), backgrounds.end()).size(), backgrounds.size());
    }
}

// The order's fallback join, taken when a body does not read: what reads is joined as the
// printer joins it, each body with its own paragraph formats and lists.
TEST(RVPrinter, FallbackJoinKeepsWhatReadsAsThePrinterJoinsIt)
{
    JobWorld world;
    // Lacks the mark a body begins with, so it does not read at all.
    const QByteArray broken("kein Langtext");
    struct Case {
        const char* name;
        QByteArray first, second;
        // The bodies that should survive, in order. Joined by the printer, they give the result
        // that CombineBodies must match.
        QList<QByteArray> readable;
    } cases[] = {
        {"both read", CentredRow(), HeadingListAndTable(), {CentredRow(), HeadingListAndTable()}},
        {"the list first", HeadingListAndTable(), CentredRow(), {HeadingListAndTable(), CentredRow()}},
        {"the first breaks", broken, HeadingListAndTable(), {HeadingListAndTable()}},
        {"the second breaks", CentredRow(), broken, {CentredRow()}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const auto expected = Read(JoinedRVF(t.readable));
        // Takes the two bodies as bytes. If one does not read, the other must come out as if it
        // had been joined alone.
        const auto combined = Read(CombineBodies(t.first, t.second));
        ASSERT_NE(combined, nullptr);
        EXPECT_EQ(Paragraphs(combined.get()), Paragraphs(expected.get()));
        EXPECT_EQ(Shape(combined.get()), Shape(expected.get()));
    }
}

// A later body that does not read whole leaves what was joined before it.
TEST(RVPrinter, JoinLeavesTheTextAsItWasWhenALaterBodyBreaksOff)
{
    QByteArray bad = HeadingListAndTable();
    // the text's last element mark becomes an unknown one: everything else reads first
    const qsizetype tdoc = bad.indexOf("TDOC");
    ASSERT_GT(tdoc, 0);
    // The length stands directly behind the four-byte tag. The data starts 8 bytes after the tag,
    // so its last byte is at tdoc + 8 + length - 1: a length of 10 fills offsets 8 to 17.
    const quint32 length = qFromLittleEndian<quint32>(bad.constData() + tdoc + 4);
    bad[tdoc + 8 + length - 1] = char(9);
    TL2Document doc;
    // Starts from a good body, so there is something that the failed join could damage.
    ASSERT_TRUE(JoinBodies({CentredRow()}, false, &doc));
    const QByteArray before = BodyBytes(&doc);
    EXPECT_FALSE(JoinBodies({bad}, false, &doc));
    EXPECT_EQ(Paragraphs(&doc), QStringList({"Zeile 1", "Zeile 2"}));
    // The body that breaks off contains a table, and no frame of it may be left in the text.
    EXPECT_TRUE(doc.rootFrame()->childFrames().isEmpty());
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment(), Qt::AlignHCenter);
    // Compares the whole stored form, which also covers formats, styles and pictures that the
    // checks above do not look at.
    EXPECT_EQ(BodyBytes(&doc), before);
    // and a good one still joins after it
    EXPECT_TRUE(JoinBodies({HeadingListAndTable()}, false, &doc));
    EXPECT_EQ(Paragraphs(&doc).mid(0, 3), QStringList({"Zeile 1", "Zeile 2", "Kopf"}));
}

TEST(RVPrinter, PlainTextOfATableReplacesTheWholeOutput)
{
    JobWorld world;
    TL2Document doc;
    QTextCursor c(&doc);
    QTextTable* t = c.insertTable(2, 2);
    const char* cells[] = {"a", "b", "c", "d"};
    // Fills the cells row by row: i = 2 gives row 1, column 0, which is "c".
    for (int i = 0; i < 4; ++i)
        t->cellAt(i / 2, i % 2).firstCursorPosition().insertText(QString::fromLatin1(cells[i]));
    QByteArray body = BodyBytes(&doc);
    QBuffer in(&body);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Longer than the result, which has 8 bytes. If the output were only overwritten from the
    // start, the rest of the x's would remain.
    out.write(QByteArray(100, 'x'));
    TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkPlainText, {&in});
    // Cells are parted by a tab and rows by CR LF, with nothing after the last row.
    EXPECT_EQ(out.data(), QByteArray("a\tb\r\nc\td"));
    EXPECT_EQ(out.pos(), 0);
}

TEST(RVPrinter, UnreadableSourceRaisesAndLeavesOutputAlone)
{
    JobWorld world;
    // A text without the mark, a body cut off after 20 bytes and a header with version 9. The last
    // needs its length of 12 spelled out, because its zero bytes would otherwise end the string.
    const QByteArray cases[] = {QByteArray("kein Langtext"), Body({"abgeschnitten"}).left(20),
                                QByteArray("TVLTBODY\x09\0\0\0", 12)};
    for (const QByteArray& bad : cases) {
        QByteArray bytes = bad;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        out.write("alt");
        try {
            TRVPrinter(DefaultPrintMargins(true), 0, true, false, &out, pjkRVF, {&in});
            // Reached only when no exception came, which is itself the failure.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(ExceptionText(e).contains("kann nicht"));
        }
        // The output may be written only once the sources have been read, so the old content has
        // to be intact.
        EXPECT_EQ(out.data(), QByteArray("alt"));
    }
}

TEST(RVPrinter, CopiesOfDialogAndQuickPrints)
{
    JobWorld world;
    QByteArray body = Body({"Seite eins"});
    // Makes a new buffer for each run, so the body is read from its start again. Printing needs no
    // output stream, hence the null.
    auto run = [&](TPrintJobKind kind) {
        QBuffer in(&body);
        in.open(QIODevice::ReadOnly);
        TRVPrinter(DefaultPrintMargins(false), 0, false, false, nullptr, kind, {&in});
    };
    run(pjkQuickPrint);
    auto prints = world.Prints();
    ASSERT_EQ(prints.size(), 1) << world.boxes.join('\n').toStdString();
    EXPECT_EQ(prints[0]["copies"].toInt(), 1);
    EXPECT_EQ(prints[0]["multiple-document-handling"].toString(), "separate-documents-uncollated-copies");
    EXPECT_EQ(prints[0]["title"].toString(), "Morvane Printer");

    int dialogs = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* dlg = qobject_cast<TFPrinterselect*>(form);
        if (!dlg)
            return std::nullopt;
        ++dialogs;
        // The dialog starts with the number of copies last used, which JobWorld set to 1.
        EXPECT_EQ(dlg->edtCopies->value(), 1);
        widgetkit::ShowOffscreen(dlg);
        widgetkit::ProcessEvents();
        // After setting the index the change handler is called by hand, so that the bins listed
        // are those of "Zweiter" before one is picked.
        dlg->cbxPrinterNames->SetItemIndex(dlg->cbxPrinterNames->FindItemByText(QStringLiteral("Zweiter"), false));
        dlg->cbxPrinterNamesChange();
        // Looks for the bin by its text, so the test does not depend on the order of the list or
        // on further entries in it.
        for (int i = 0; i < dlg->lbxBinNames->count(); ++i)
            if (dlg->lbxBinNames->item(i)->text() == QLatin1String("Schacht 2"))
                dlg->lbxBinNames->setCurrentRow(i);
        dlg->edtCopies->setValue(3);
        dlg->dcduplex->SetItemIndex(1);
        dlg->hide();
        return mrOk;
    });
    run(pjkDialogPrint);
    EXPECT_EQ(dialogs, 1);
    prints = world.Prints();
    ASSERT_EQ(prints.size(), 2);
    EXPECT_EQ(prints[1]["printer"].toString(), "Zweiter");
    EXPECT_EQ(prints[1]["media-source"].toString(), "tray-2");
    EXPECT_EQ(prints[1]["copies"].toInt(), 3);
    EXPECT_EQ(prints[1]["multiple-document-handling"].toString(), "separate-documents-collated-copies");
    EXPECT_EQ(prints[1]["sides"].toString(), "two-sided-short-edge");
    // The dialog's copies are remembered in a shared setting. The quick print below therefore
    // prints 3 copies without asking, but uncollated, unlike the dialog print.
    EXPECT_EQ(LastPrintCopies(), 3);
    EXPECT_FALSE(RVPrinterPrinting());

    run(pjkQuickPrint);
    prints = world.Prints();
    ASSERT_EQ(prints.size(), 3);
    EXPECT_EQ(prints[2]["copies"].toInt(), 3);
    EXPECT_EQ(prints[2]["multiple-document-handling"].toString(), "separate-documents-uncollated-copies");

    // nothing to print: one beep, no print
    QByteArray nothing;
    // A source without bytes adds no content, so the job ends with a beep and the number of prints
    // stays at 3.
    QBuffer in(&nothing);
    in.open(QIODevice::ReadOnly);
    TRVPrinter(DefaultPrintMargins(false), 0, false, false, nullptr, pjkQuickPrint, {&in});
    EXPECT_EQ(world.beeps, 1);
    EXPECT_EQ(world.Prints().size(), 3);
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
}

TEST(RVPrinter, PreviewThenPrintThroughThePrinterSelection)
{
    JobWorld world;
    // Creates the shared controller, which the last line of the test frees again.
    GetRVController();
    QByteArray body = Body({"Vorschau und Druck"});
    QStringList shown;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        if (auto* preview = qobject_cast<TfrmRVPreview*>(form)) {
            shown << QStringLiteral("preview");
            // This preview belongs to a finished print job: the page set-up button is hidden while
            // printing is on.
            EXPECT_FALSE(preview->btnPageSetup->isVisibleTo(preview));
            EXPECT_TRUE(preview->btnPrint->isEnabled());
            EXPECT_EQ(preview->PageCount(), 1);
            return mrOk;
        }
        if (qobject_cast<TFPrinterselect*>(form)) {
            shown << QStringLiteral("printers");
            return mrOk;
        }
        return std::nullopt;
    });
    QBuffer in(&body);
    in.open(QIODevice::ReadOnly);
    TRVPrinter(DefaultPrintMargins(false), 0, false, false, nullptr, pjkPreviewPrint, {&in});
    // Only after OK in the preview does the printer selection open. Its answer then starts the one
    // print.
    EXPECT_EQ(shown, (QStringList{"preview", "printers"}));
    const auto prints = world.Prints();
    ASSERT_EQ(prints.size(), 1) << world.boxes.join('\n').toStdString();
    EXPECT_EQ(prints[0]["title"].toString(), "Morvane Printer");
    // A print through the printer selection is collated, whereas the quick prints are not.
    EXPECT_EQ(prints[0]["multiple-document-handling"].toString(), "separate-documents-collated-copies");
    const auto words = pdfcheck::Words(world.PrintPdf(1));
    EXPECT_TRUE(pdfcheck::PageText(words, 1).contains("Vorschau und Druck"));
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
    FreeRVController();
}

namespace {

// A text of three pages: a link on page 2, a link without target and a picture on page 3.
void FillThreePages(TLongTextEdit* edit)
{
    QTextDocument* doc = edit->document();
    // The 8 pixels come back in the export test, where they add 6 points to the position of the
    // first word.
    SetPageMargins(doc, 8);
    QTextCursor c(doc);
    c.insertText(QStringLiteral("Erster Teil"));
    QTextBlockFormat br;
    br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(br);
    c.insertText(QStringLiteral("Zweiter "));
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.com/a"));
    link.setForeground(Qt::blue);
    c.insertText(QStringLiteral("Verweis"), link);
    // The explicit empty format ends the link; otherwise " Ende" would be part of it.
    c.insertText(QStringLiteral(" Ende"), QTextCharFormat());
    c.insertBlock(br);
    QTextCharFormat noTarget;
    // Marked as an anchor but given no address, so the export must not make a link of it.
    noTarget.setAnchor(true);
    c.insertText(QStringLiteral("Leer"), noTarget);
    c.insertText(QStringLiteral(" Dritter "), QTextCharFormat());
    const QString name = AddPictureResource(doc, PngBytes(QColor(10, 200, 30), QSize(120, 90)));
    QTextImageFormat img;
    img.setName(name);
    c.insertImage(img);
}

// The page numbers (1-based, in page order) whose annotation array is not empty.
QList<int> PagesWithAnnotations(const QByteArray& pdf)
{
    // The line break after "/Page" keeps the "/Pages" node out, and [^>] keeps the match inside
    // one dictionary. The captured number is that of the page's annotation object.
    static const QRegularExpression pageRe(QStringLiteral("/Type /Page\\n[^>]*?/Annots (\\d+) 0 R"));
    QList<int> out;
    int page = 0;
    for (auto it = pageRe.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        ++page;
        // The line break in front makes the number match whole: without it a search for "2 0 obj"
        // would also hit "12 0 obj".
        const QByteArray head = "\n" + it.next().captured(1).toLatin1() + " 0 obj\n";
        const qsizetype at = pdf.indexOf(head);
        const QByteArray array = pdf.mid(at, pdf.indexOf("endobj", at) - at).mid(head.size());
        // A filled array refers to its entries as "7 0 R" and the like; an empty one contains no "
        // R".
        if (array.contains(" R"))
            out << page;
    }
    return out;
}

} // namespace

TEST(PdfExport, WritesPagesLinksAndPicturesAndOpensTheFile)
{
    JobWorld world;
    TLongTextEdit edit;
    FillThreePages(&edit);
    testsupport::TempFolder out;
    const QString file = out.file(QStringLiteral("Langtext.pdf"));
    // 20 / 25.4 * 96 is 75.59, rounded to 76.
    EXPECT_EQ(TCreatePDF::MmToPixels(20, 96), 76);

    TCreatePDF pdf;
    // Both runs write to the same path, so the second also shows that an existing file is
    // replaced.
    for (const char* quality : {"1", "0"}) {
        SCOPED_TRACE(quality);
        UserModeWriteString(QStringLiteral("PDF.HighQuality"), QString::fromLatin1(quality));
        TrvFileSaveFilter format = ffeCustom;
        int index = 0;
        bool success = false;
        pdf.Export(nullptr, &edit, file, 2, format, index, success);
        ASSERT_TRUE(success);
        EXPECT_EQ(CurrentScreenCursor(), crDefault);
        EXPECT_EQ(world.opened.last(), file);
        QList<pdfcheck::Page> pages;
        const auto words = pdfcheck::Words(file, &pages);
        ASSERT_EQ(pages.size(), 3);
        for (const pdfcheck::Page& p : pages) {
            // A4 is about 595.28 by 841.89 points; half a point of tolerance covers rounding to
            // whole numbers.
            EXPECT_NEAR(p.Width, 595, 0.5);
            EXPECT_NEAR(p.Height, 842, 0.5);
        }
        const pdfcheck::Word first = pdfcheck::Find(words, "Erster", 1);
        ASSERT_EQ(first.Page, 1);
        // The 20 mm margin is 76 pixels at 96 dpi, and 76 * 72 / 96 is 57 points. The document's
        // own 8 pixels add 6, so the text starts near 63.
        EXPECT_NEAR(first.XMin, 57 + 8 * 72.0 / 96, 1.0);
        EXPECT_EQ(pdfcheck::Find(words, "Verweis").Page, 2);
        const QByteArray bytes = pdfcheck::Bytes(file);
        // The text has two anchors, but only the one with an address becomes a link.
        EXPECT_EQ(bytes.count("/URI ("), 1);
        EXPECT_TRUE(bytes.contains("/URI (https://example.com/a)"));
        EXPECT_EQ(PagesWithAnnotations(bytes), (QList<int>{2}));
        // DCTDecode is the PDF name for JPEG data: pictures are stored that way only when high
        // quality is off.
        EXPECT_EQ(bytes.contains("/DCTDecode"), quality[0] == '0');
        EXPECT_TRUE(bytes.contains("Tramvik"));
    }
    EXPECT_EQ(UserModeReadInt(QStringLiteral("PDF.JPEGQuality")), 80);
    // The setting outlives the test, so it is emptied again for those that follow.
    UserModeWriteString(QStringLiteral("PDF.HighQuality"), QString());
    pdfcheck::PagePng(file, 1, testsupport::OutputFolder(), QStringLiteral("longtext-pdfexport-page1"));
    pdfcheck::PagePng(file, 3, testsupport::OutputFolder(), QStringLiteral("longtext-pdfexport-page3"));

    // the copy the export read stays in the temporary folder
    TL2Document copy;
    QFile tmp(QDir(GetProgramTempFolder()).filePath(QStringLiteral("00.TMP")));
    ASSERT_TRUE(tmp.open(QIODevice::ReadOnly));
    ASSERT_EQ(ReadBody(&tmp, &copy), TBodyRead::Ok);
    EXPECT_EQ(copy.toPlainText(), edit.document()->toPlainText());

    // open, save and insert do not touch the file
    testsupport::WriteFile(file, "alt");
    // Only operation 2 exports. For the others success must stay false and the file untouched.
    for (int operation : {0, 1, 3}) {
        TrvFileSaveFilter format = ffeCustom;
        int index = 0;
        bool success = false;
        pdf.Export(nullptr, &edit, file, operation, format, index, success);
        EXPECT_FALSE(success);
        EXPECT_EQ(testsupport::ReadFile(file), QByteArray("alt"));
    }
    // a folder that cannot be written: false, nothing there
    const QString blocker = testsupport::WriteFile(out.file(QStringLiteral("kein-ordner")), "x");
    TrvFileSaveFilter format = ffeCustom;
    int index = 0;
    bool success = false;
    pdf.Export(nullptr, &edit, blocker + QStringLiteral("/x.pdf"), 2, format, index, success);
    EXPECT_FALSE(success);
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
    // Just the PDF and the file that took the folder's place. Hidden files are counted too, so a
    // leftover temporary file would be noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Two editor windows, the first closed first: when the second goes, no handler of
// the gone window is left behind.
TEST(PdfExport, WindowsClosedInAnyOrderLeaveNoHandler)
{
    // Starts with no handler, so that the last Uninstall has to lead back to an empty one.
    RVAEvents().OnCustomFileOperation = {};
    auto first = std::make_unique<TCreatePDF>();
    first->Install();
    auto second = std::make_unique<TCreatePDF>();
    second->Install();
    // target gives a pointer only if the stored function is a TPdfExportHandler; its Pdf then
    // shows which window answers.
    EXPECT_EQ(RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>()->Pdf, second.get());
    // Leaves out of turn, with the second handler in front of it. The active handler must stay,
    // but the second must forget this one as its predecessor.
    first->Uninstall();
    first.reset();
    EXPECT_EQ(RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>()->Pdf, second.get());
    // The predecessor is already destroyed, so the slot has to become empty instead of pointing
    // back to it.
    second->Uninstall();
    EXPECT_FALSE(RVAEvents().OnCustomFileOperation);

    // Closed in the order they opened: the first one's handler comes back while it lives.
    first = std::make_unique<TCreatePDF>();
    first->Install();
    second = std::make_unique<TCreatePDF>();
    second->Install();
    second->Uninstall();
    EXPECT_EQ(RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>()->Pdf, first.get());
    first->Uninstall();
    EXPECT_FALSE(RVAEvents().OnCustomFileOperation);
}

// A handler is installed before the editor exists. The editor's export must answer first while it
// is open, and the earlier handler must be back once it has gone.
TEST(EditorPrinting, PreviewButtonSoftBreaksAndTheExportHandler)
{
    JobWorld world;
    RegisterLongTextEditors();
    int earlier = 0;
    RVAEvents().OnCustomFileOperation = [&](TrvAction*, TLongTextEdit*, const QString&, int, TrvFileSaveFilter&,
                                            int&, bool& ok) {
        ++earlier;
        ok = true;
    };
    int previews = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* window = qobject_cast<TfrmRVPreview*>(form);
        if (!window)
            return std::nullopt;
        ++previews;
        EXPECT_EQ(window->PageCount(), 3);
        return mrCancel;
    });
    testsupport::TempFolder out;
    {
        auto editor = std::make_unique<TDefaultLongTextEditor>();
        FillThreePages(editor->RV);
        widgetkit::ShowOffscreen(editor.get());
        // "Datei" holds preview and print
        QStringList captions;
        for (int i = 0; i < editor->MNU_FILE->Count(); ++i)
            captions << editor->MNU_FILE->Items(i)->Caption();
        EXPECT_TRUE(captions.contains("Druck&vorschau")) << captions.join('|').toStdString();
        EXPECT_TRUE(captions.contains("&Drucken...")) << captions.join('|').toStdString();
        TrvFileSaveFilter format = ffeCustom;
        int index = 0;
        // Goes to the editor's own PDF export, so the file is written and the counter of the
        // earlier handler stays at 0.
        EXPECT_TRUE(RVAEvents().DoCustomFileOperation(nullptr, editor->RV, out.file("a.pdf"), 2, format, index));
        EXPECT_TRUE(QFile::exists(out.file("a.pdf")));
        EXPECT_EQ(earlier, 0);

        // The preview must open without a printer as well. After changing the list the system is
        // passed on again.
        world.printers->names.clear();
        SetPrinterSystem(world.printers);
        editor->FPREVIEWClick();
        EXPECT_EQ(previews, 1);
        world.printers->names = {QStringLiteral("Erster")};
        SetPrinterSystem(world.printers);
        editor->FPREVIEWClick();
        EXPECT_EQ(previews, 2);
        // Three pages have two breaks, which the preview hands to the editor.
        EXPECT_EQ(editor->RV->SoftPageBreaks().size(), 2);
        widgetkit::ShowOffscreen(editor.get());
        editor->RV->setFocus();
        // Any typing makes the page breaks outdated, so the editor drops them. The text field
        // needs the focus to receive the key.
        widgetkit::TypeText(editor->RV, QStringLiteral("x"));
        EXPECT_TRUE(editor->RV->SoftPageBreaks().isEmpty());
        editor->close();
    }
    TrvFileSaveFilter format = ffeCustom;
    int index = 0;
    // The editor is closed, so the call reaches the earlier handler: the counter rises to 1, and
    // that handler accepts a null editor.
    EXPECT_TRUE(RVAEvents().DoCustomFileOperation(nullptr, nullptr, out.file("b.pdf"), 2, format, index));
    EXPECT_EQ(earlier, 1);
    // The handler refers to a local variable of this test and must be out before the test returns.
    RVAEvents().OnCustomFileOperation = {};
    FreeRVController();
}

namespace {

// The umask of the test, put back at the end.
struct Umask {
    // umask sets the new mask and returns the old one in a single call, so it is caught in the
    // initialiser. The mask holds for the whole process.
    mode_t old;
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

// Keeps the permission bits and drops the file type. If the file cannot be examined the result is
// 0, which matches none of the modes expected below.
mode_t ModeOf(const QString& file)
{
    struct stat st{};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

// Compares the caption exactly, with the "&" of its shortcut letter, and returns null if the menu
// has no such entry.
TMenuItem* FileItem(TDefaultLongTextEditor* editor, const QString& caption)
{
    for (int i = 0; i < editor->MNU_FILE->Count(); ++i)
        if (editor->MNU_FILE->Items(i)->Caption() == caption)
            return editor->MNU_FILE->Items(i);
    return nullptr;
}

} // namespace

// Files the user saves from the editor (the PDF export, a print into a file) get the
// user's normal mode, and a file saved over keeps the mode it had.
TEST(EditorPrinting, SavedFilesGetTheUsersModeAndKeepAnOldFilesMode)
{
    JobWorld world;
    // A new file is created with 0666 at most, and the mask takes away 022, which gives the 0644
    // expected below.
    Umask mask(022);
    testsupport::TempFolder out;
    QString exportTo;
    SetFileDialogAnswerHook([&](const TFileDialogRequest& r) {
        TFileDialogAnswer a;
        const QStringList parts = r.filters.split(QLatin1Char('|'));
        // The filter string alternates between name and pattern, so entries go in pairs and the
        // index counts from 1: a PDF name at position 2 is filter 2.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i].startsWith(QLatin1String("PDF")))
                a.filterIndex = i / 2 + 1;
        // Read by reference, so changing exportTo sends the next export to another file.
        a.files << exportTo;
        return a;
    });
    QString printTo;
    SetPrintDialogChoiceHook([&](const TPrintDialogRequest&, TPrintDialogChoice& choice) {
        choice.Printer = QStringLiteral("Erster");
        // A file name in the choice turns the print into a file instead of a job for the printer.
        choice.OutputFile = printTo;
        return true;
    });
    {
        auto editor = std::make_unique<TDefaultLongTextEditor>();
        FillThreePages(editor->RV);
        widgetkit::ShowOffscreen(editor.get());
        // The caption is taken from the controller's action, so the lookup follows its wording.
        TMenuItem* exportItem = FileItem(editor.get(), RVControllerIfAny()->Action(QStringLiteral("rvActionExport1"))->text());
        TMenuItem* printItem = FileItem(editor.get(), QStringLiteral("&Drucken..."));
        ASSERT_TRUE(exportItem && printItem);

        exportTo = out.file("neu.pdf");
        exportItem->trigger();
        ASSERT_TRUE(QFile::exists(exportTo)) << world.boxes.join('\n').toStdString();
        EXPECT_EQ(ModeOf(exportTo), mode_t(0644));

        exportTo = testsupport::WriteFile(out.file("alt.pdf"), "alt");
        ::chmod(QFile::encodeName(exportTo).constData(), 0640);
        exportItem->trigger();
        EXPECT_TRUE(testsupport::ReadFile(exportTo).startsWith("%PDF"));
        // 0640 is not what the mask gives a new file, so this mode can only have come from the old
        // one.
        EXPECT_EQ(ModeOf(exportTo), mode_t(0640));

        printTo = out.file("druck.pdf");
        printItem->trigger();
        ASSERT_TRUE(QFile::exists(printTo)) << world.boxes.join('\n').toStdString();
        EXPECT_EQ(ModeOf(printTo), mode_t(0644));

        ::chmod(QFile::encodeName(printTo).constData(), 0660);
        printItem->trigger();
        // The group's write bit in 0660 would be lost under the mask 022 if the file were simply
        // created anew.
        EXPECT_EQ(ModeOf(printTo), mode_t(0660));
        EXPECT_TRUE(world.boxes.isEmpty()) << world.boxes.join('\n').toStdString();
        editor->close();
    }
    // JobWorld does not clear these two hooks, and they refer to variables of this test.
    SetFileDialogAnswerHook({});
    SetPrintDialogChoiceHook({});
    FreeRVController();
}

// With no printer at all (CUPS answers no queue), "Vorschau" still shows the text on
// A4 pages; only "Drucken" in the preview is off, and its tool tip says why.
TEST(EditorPrinting, PreviewWithoutAnyPrinterShowsTheTextOnA4Pages)
{
    JobWorld world;
    testsupport::TempFolder cups;
    const QByteArray oldServer = qgetenv("CUPS_SERVER");
    // The socket lies in a new folder where nothing listens, so CUPS cannot answer.
    testsupport::UseCupsServer(QFile::encodeName(cups.file("keiner.sock")));
    FinalizePrinterCache();
    // Takes the fake printers out, so that the program's own printer system is asked.
    SetPrinterSystem(nullptr);
    ASSERT_TRUE(GetPrinterList().Names.size() <= 1) << GetPrinterList().Names.join('|').toStdString();
    int previews = 0, pages = 0;
    // Starts as true, so that the false expected later has to come from the preview window.
    bool printButton = true;
    QString printTip;
    // Stays without a value if the window has no print component, and then the comparison with A4
    // fails.
    std::optional<QPageSize::PageSizeId> size;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* window = qobject_cast<TfrmRVPreview*>(form);
        if (!window)
            return std::nullopt;
        ++previews;
        pages = window->PageCount();
        printButton = window->btnPrint->isEnabled();
        printTip = window->btnPrint->toolTip();
        if (window->Print())
            size = window->Print()->PageLayout().pageSize().id();
        return mrCancel;
    });
    {
        auto editor = std::make_unique<TDefaultLongTextEditor>();
        FillThreePages(editor->RV);
        widgetkit::ShowOffscreen(editor.get());
        // A real click on the button, so the path from the button to the preview is tested as
        // well.
        widgetkit::MouseClick(editor->FPREVIEW, editor->FPREVIEW->rect().center());
        widgetkit::ProcessEvents();
        EXPECT_TRUE(world.boxes.isEmpty()) << world.boxes.join('\n').toStdString();
        editor->close();
    }
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pages, 3);
    EXPECT_FALSE(printButton);
    EXPECT_EQ(printTip, "Kein Drucker eingerichtet");
    EXPECT_EQ(size, QPageSize::A4);
    // Puts the earlier server back, so that later tests do not ask the missing socket.
    testsupport::UseCupsServer(oldServer);
    FreeRVController();
}
