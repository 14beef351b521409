// Tests of the editor's file commands: save and open flows, formats, export, inserting files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QBuffer>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/filedialogs.h"
#include "longtext/actions/docitems.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/storage/l2body.h"
#include "foundation/rtfreader.h"
#include "l2files.h"
#include "richdescribe.h"
#include "rvatestkit.h"
#include "support/testsupport.h"

using rvatest::EditorWindow;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Answers the file dialogs: the queued choices in order, else "Abbrechen".
struct Dialogs {
    // Cancelled requests are recorded too, so the size counts all dialogs opened since
    // construction; tests compare it to show that a later save opened none.
    QList<TFileDialogRequest> Asked;
    QList<TFileDialogAnswer> Answers;
    Dialogs()
    {
        // The hook is a free function's setting, not one window's, so a single object answers for
        // several windows. The lambda keeps this object's address: it must not be copied or moved
        // while the hook is set.
        SetFileDialogAnswerHook([this](const TFileDialogRequest& r) {
            Asked << r;
            if (Answers.isEmpty()) {
                TFileDialogAnswer cancel;
                // No file is added to the answer, which is what makes it a cancel; the filter
                // index goes back unchanged from the request.
                cancel.filterIndex = r.filterIndex;
                return cancel;
            }
            return Answers.takeFirst();
        });
    }
    // Clears the hook because its lambda would otherwise point at a destroyed object when the next
    // dialog opens.
    ~Dialogs() { SetFileDialogAnswerHook({}); }
    // Queues one confirmed dialog. The index counts the list's entries from 1: in the open and
    // save dialogs 1 is the body format and 2 is RTF, and further entries depend on the dialog.
    void Choose(const QString& file, int filterIndex)
    {
        TFileDialogAnswer a;
        a.files << file;
        a.filterIndex = filterIndex;
        Answers << a;
    }
};

// Answers the boxes with "Ja", "Nein" or "Abbrechen" in order ("Abbrechen" when none is left).
struct Boxes {
    // Holds expected and unexpected boxes alike, so a test that wants silence checks that this
    // list is empty.
    QList<TMessageBoxRequest> Asked;
    QStringList Answers;
    Boxes()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            Asked << r;
            TMessageBoxAnswer a;
            // An empty queue cancels, so a box the test did not plan for changes nothing and still
            // shows up in the recorded list.
            a.text = Answers.isEmpty() ? QStringLiteral("Abbrechen") : Answers.takeFirst();
            // "Nein" and "Abbrechen" both leave accepted false; code that must tell them apart has
            // to look at the text. A box that is no question is not accepted even with "Ja".
            a.accepted = r.kind == TMessageBoxKind::Question && a.text == QLatin1String("Ja");
            return a;
        });
    }
    // As with the dialogs, the lambda holds this object's address and must go before the object
    // does.
    ~Boxes() { SetMessageBoxHook({}); }
    // Gives the failure messages something to print: the wording of the box that should not have
    // appeared.
    QStringList Texts() const
    {
        QStringList t;
        for (const TMessageBoxRequest& r : Asked)
            t << r.text;
        return t;
    }
};

// The editor window with the six file commands.
struct FileWindow : EditorWindow {
    // The commands look for one another: saving an unnamed text needs the save-as command, and New
    // needs the save command. Adding them together keeps the tests clear of the exceptions that
    // AMissingPartnerRaisesItsEnglishText provokes.
    TrvActionNew* New = Add<TrvActionNew>();
    TrvActionOpen* Open = Add<TrvActionOpen>();
    TrvActionSave* Save = Add<TrvActionSave>();
    TrvActionSaveAs* SaveAs = Add<TrvActionSaveAs>();
    TrvActionExport* Export = Add<TrvActionExport>();
    TrvActionInsertFile* InsertFile = Add<TrvActionInsertFile>();
    FileWindow()
    {
        // Fixes the format and name a new document starts with, so that the tests do not depend on
        // the panel's own defaults. The body format raises no question about lost content.
        Panel->SetDefaultFileFormat(ffeRVF);
        Panel->SetDefaultFileName(QStringLiteral("Untitled.rvf"));
        // HTML files are inserted through the panel's importer; one that the panel already has is
        // kept.
        if (!Panel->RVHTMLImporter())
            Panel->SetRVHTMLImporter(new TRvHtmlImporter(&Module));
    }
    // Inserts through a copy of the caret. The editor's own caret stands at the same place and is
    // pushed along by the insertion, so repeated calls append: "Hallo" and then " Welt" give
    // "Hallo Welt". The document counts as modified afterwards.
    void Type(const QString& text)
    {
        Edit()->textCursor().insertText(text);
        Settle();
    }
    bool Modified() const { return Edit()->document()->isModified(); }
    QString Text() const { return Edit()->toPlainText(); }
};

// One flat colour is enough where a test compares whole encoded files; use different colours or
// sizes when the pictures must be told apart.
QByteArray Png(int w, int h, QColor color = Qt::green)
{
    return EncodedPicture(w, h, "PNG", color);
}

// Bold red 14-point text in a centred paragraph, a 2 × 2 table and a picture.
void FillSample(TLongTextEdit* edit, const QByteArray& picture)
{
    // This cursor writes to the document directly; the editor's own caret is moved only near the
    // end, for the picture.
    QTextCursor c(edit->document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(Qt::red));
    f.setFontPointSize(14);
    c.insertText(QStringLiteral("Fett rot"), f);
    // Starts the next paragraph with fresh formats. Without them the centring and the bold red
    // would carry on into the table.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextTable* table = c.insertTable(2, 2);
    const char* texts[] = {"a", "b", "c", "d"};
    // Fills row by row: i = 2 gives row 1, column 0, so the rows read "a b" and "c d", which the
    // plain text check relies on.
    for (int i = 0; i < 4; ++i)
        table->cellAt(i / 2, i % 2).firstCursorPosition().insertText(QLatin1String(texts[i]));
    // Leaves the table for the paragraph behind it and hands that position to the editor, since
    // InsertPictureBytes is given no position of its own.
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    // Empty bytes leave the picture out. A failing ASSERT ends just this helper, not the test that
    // called it.
    if (!picture.isEmpty())
        ASSERT_TRUE(edit->InsertPictureBytes(picture));
}

// Gives the format of the first character of the first match; the text must occur in the document.
QTextCharFormat FormatOf(QTextDocument* doc, const QString& text)
{
    const QTextCursor found = doc->find(text);
    QTextCursor c(doc);
    // A cursor's charFormat describes the character before it, hence the step of one: for "Fett"
    // at position 0 the cursor goes to 1 and reports the format of "F".
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

// Returns the encoded bytes rather than decoded images, so a picture that was encoded anew shows
// as a difference. Repeated pictures are kept, which lets a test count placeholders.
QList<QByteArray> PicturesOf(const QTextDocument* doc)
{
    QList<QByteArray> list;
    for (const TL2Picture& p : DocumentPictures(doc))
        list << PictureBytes(doc, p.Name);
    return list;
}

} // namespace

// ---- flows ----

TEST(FileActionsFlows, SaveOfANeverSavedDocumentAsksForANameAndCancelKeepsItModified)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    w.Type(QStringLiteral("Hallo"));
    // No answer is queued, so the name dialog is cancelled and the save has to stop without
    // writing.
    w.Save->ExecuteOn(w.Edit());
    ASSERT_EQ(dialogs.Asked.size(), 1);
    EXPECT_EQ(dialogs.Asked[0].kind, TFileDialogKind::Save);
    EXPECT_EQ(dialogs.Asked[0].caption, QStringLiteral("Speichern Unter"));
    EXPECT_TRUE(dialogs.Asked[0].overwritePrompt);
    EXPECT_TRUE(w.Modified());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Confirmed: written, named, no longer modified; the next save asks nothing.
    dialogs.Choose(dir.file(QStringLiteral("text.rvf")), 1);
    // The same command again, now with a name to take. It opens the second dialog of this test.
    w.Save->ExecuteOn(w.Edit());
    EXPECT_FALSE(w.Modified());
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("text.rvf"))));
    w.Type(QStringLiteral(" Welt"));
    w.Save->ExecuteOn(w.Edit());
    // Still two dialogs after three saves: the last one went to the known name. The text read back
    // below proves that it wrote and did not merely stay silent.
    EXPECT_EQ(dialogs.Asked.size(), 2);
    EXPECT_TRUE(boxes.Asked.isEmpty());
    TL2Document back;
    QFile f(dir.file(QStringLiteral("text.rvf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reads the file into a bare document, without the open command, so the check rests on the
    // bytes written and not on anything the window remembers.
    ASSERT_EQ(ReadBody(&f, &back), TBodyRead::Ok);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Hallo Welt"));
}

TEST(FileActionsFlows, NewOnAModifiedDocumentAsksFirst)
{
    // One answer to the question about unsaved changes, and what must follow from it. Without
    // confirmSaveAs no file name is queued, so a save-as that is reached gets cancelled.
    struct Case {
        QStringList answers;
        bool confirmSaveAs;
        bool cleared;
        bool written;
    };
    const Case cases[] = {
        {{"Abbrechen"}, false, false, false},
        {{"Nein"}, false, true, false},
        {{"Ja"}, false, false, false},   // save-as cancelled
        {{"Ja"}, true, true, true},
    };
    // Each case gets its own window, hooks and folder, because New may clear the text and a save
    // leaves the document named.
    for (const Case& c : cases) {
        FileWindow w;
        Dialogs dialogs;
        Boxes boxes;
        TempFolder dir;
        boxes.Answers = c.answers;
        if (c.confirmSaveAs)
            dialogs.Choose(dir.file(QStringLiteral("neu.rvf")), 1);
        w.Type(QStringLiteral("Entwurf"));
        w.New->ExecuteOn(w.Edit());
        // One box and no more: the text goes to the body format, so saving it adds no second
        // question about lost content.
        ASSERT_EQ(boxes.Asked.size(), 1) << c.answers.join(',').toStdString();
        // The text the window edits has a name of its own, not the default file name.
        EXPECT_EQ(boxes.Asked[0].text, QStringLiteral("Änderungen in Langtext speichern?"));
        EXPECT_EQ(boxes.Asked[0].caption, QStringLiteral("Bitte bestätigen"));
        EXPECT_EQ(boxes.Asked[0].items, (QStringList{"Ja", "Nein", "Abbrechen"}));
        // The third case matters most here: "Ja" followed by a cancelled save-as must keep the
        // text, since nothing has been written yet.
        EXPECT_EQ(w.Text().isEmpty(), c.cleared) << c.answers.join(',').toStdString();
        EXPECT_EQ(QFileInfo::exists(dir.file(QStringLiteral("neu.rvf"))), c.written);
        if (c.cleared)
            EXPECT_FALSE(w.Modified());
    }
}

TEST(FileActionsFlows, AMissingPartnerRaisesItsEnglishText)
{
    // The plain window, without the file commands, so that each partner can be left out on
    // purpose.
    EditorWindow w;
    auto* save = w.Add<TrvActionSave>();
    auto* news = w.Add<TrvActionNew>();
    w.Edit()->textCursor().insertText(QStringLiteral("x"));
    try {
        save->ExecuteOn(w.Edit());
        // Reached only if the call returned without throwing.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TrvActionSaveAs object is not assigned!");
    }
    // The save command has to go first; with it present, New would find its partner and this
    // second check could not raise.
    delete save;
    try {
        news->ExecuteOn(w.Edit());
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TrvActionSave object is not assigned!");
    }
}

TEST(FileActionsFlows, TheRecordOfADestroyedEditorGoes)
{
    FileWindow w;
    // Held by a plain pointer because the test destroys it by hand, before the window goes.
    auto* other = new TLongTextEdit;
    w.Save->EnsureDocument(w.Edit());
    w.Save->EnsureDocument(other);
    // One record for each editor that was ensured, with the window's own as the first.
    EXPECT_EQ(w.Save->DocumentCount(), 2);
    delete other;
    // Nobody told the save command about the deletion; it has to notice by itself, or the record
    // would keep a dangling editor.
    EXPECT_EQ(w.Save->DocumentCount(), 1);
    // The surviving editor is still found under its index, so removing the later record did not
    // disturb the earlier one.
    EXPECT_EQ(w.Save->FindDocument(w.Edit()), 0);
}

// ---- formats that lose content ----

TEST(FileActionsLostFormat, RtfAsksEachSaveAndSaveAsOnce)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    w.Type(QStringLiteral("Brief"));
    // Save as to RTF (entry 2), typed without extension: one question, the file gets ".rtf".
    dialogs.Choose(dir.file(QStringLiteral("brief")), 2);
    // Assigning replaces the whole queue, so an answer left over from an earlier step cannot slip
    // into this one.
    boxes.Answers = {"Ja"};
    w.SaveAs->ExecuteOn(w.Edit());
    ASSERT_EQ(boxes.Asked.size(), 1);
    // The question already names "brief.rtf" although "brief" was typed, so the extension is added
    // before the user is asked.
    EXPECT_TRUE(boxes.Asked[0].text.startsWith(QStringLiteral("brief.rtf kann Funktionalitäten enthalten")));
    EXPECT_TRUE(boxes.Asked[0].text.contains(QStringLiteral("Möchten Sie das Dokument wirklich")));
    const QString file = dir.file(QStringLiteral("brief.rtf"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(ReadFile(file).startsWith("{\\rtf1\\ansi\\ansicpg1252"));

    // Each save of the named RTF document asks again; "Nein" writes nothing.
    w.Type(QStringLiteral(" zwei"));
    boxes.Answers = {"Ja"};
    w.Save->ExecuteOn(w.Edit());
    // The count goes from 1 to 2 to 3, one question for each save, although the document has had
    // its name since the save-as.
    EXPECT_EQ(boxes.Asked.size(), 2);
    EXPECT_TRUE(ReadFile(file).contains("Brief zwei"));
    w.Type(QStringLiteral(" drei"));
    boxes.Answers = {"Nein"};
    w.Save->ExecuteOn(w.Edit());
    EXPECT_EQ(boxes.Asked.size(), 3);
    EXPECT_FALSE(ReadFile(file).contains("drei"));
    // A refused save must leave the text marked as unsaved, or closing it later would lose " drei"
    // without a question.
    EXPECT_TRUE(w.Modified());
}

// ---- formats ----

TEST(FileFormats, EachFormatKeepsWhatItCan)
{
    FileWindow w;
    TempFolder dir;
    // The same bytes are compared after reading the body file back, so the picture has to be
    // stored as it came.
    const QByteArray png = Png(12, 8, Qt::blue);
    FillSample(w.Edit(), png);

    // Body format: read back with text, formats and picture bytes.
    const QString rvf = dir.file(QStringLiteral("a.rvf"));
    // Writes straight to the path without dialog, box or file name handling, which keeps this test
    // to the format itself.
    ASSERT_TRUE(WriteDocumentFile(w.Save, w.Edit(), rvf, ffeRVF, 0));
    TLongTextEdit back;
    ASSERT_TRUE(ReadBodyFile(&back, rvf, false));
    EXPECT_EQ(back.toPlainText(), w.Edit()->toPlainText());
    // Equal lists mean one picture and identical bytes, not merely a similar image.
    EXPECT_EQ(PicturesOf(back.document()), QList<QByteArray>{png});
    EXPECT_EQ(FormatOf(back.document(), QStringLiteral("Fett")).fontWeight(), QFont::Bold);

    // RTF: text, bold, colour, size and alignment.
    const QString rtf = dir.file(QStringLiteral("a.rtf"));
    ASSERT_TRUE(WriteDocumentFile(w.Save, w.Edit(), rtf, ffeRTF, 0));
    const QByteArray rtfBytes = ReadFile(rtf);
    EXPECT_TRUE(rtfBytes.contains("\\trowd"));
    // The picture has to go out as PNG data in the RTF, next to the table row marked by \trowd.
    EXPECT_TRUE(rtfBytes.contains("\\pngblip"));
    TLongTextEdit fromRtf;
    ASSERT_TRUE(ReadRtfFile(&fromRtf, rtf, false));
    EXPECT_TRUE(fromRtf.toPlainText().startsWith(QStringLiteral("Fett rot")));
    const QTextCharFormat f = FormatOf(fromRtf.document(), QStringLiteral("Fett"));
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(f.fontPointSize(), 14);
    // Alignment is a set of flags that may hold a vertical part as well, so the horizontal bit is
    // tested instead of comparing the whole value.
    EXPECT_TRUE(fromRtf.document()->begin().blockFormat().alignment() & Qt::AlignHCenter);

    // Text: the table as lines of cells.
    const QStringList lines = DocumentFileText(w.Edit()->document()).split(QStringLiteral("\r\n"));
    // Cells of a row are joined by a tab and rows end with CR LF, so the two by two table gives
    // the lines "a b" and "c d" with tabs between the letters.
    EXPECT_TRUE(lines.contains(QStringLiteral("a\tb")));
    EXPECT_TRUE(lines.contains(QStringLiteral("c\td")));
    EXPECT_EQ(lines.first(), QStringLiteral("Fett rot"));
}

namespace {

// A picture whose pixels all differ, so that a changed one shows.
QByteArray PatternPng(int w, int h)
{
    // Red grows with x and green with y, so for sizes up to 255 no two pixels are equal. At 20 ×
    // 10, pixel (1, 1) is red 12, green 25, blue 1.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // PNG loses nothing, so a pixel that differs after reading back was changed on the way and not
    // by this encoding.
    image.save(&buf, "PNG");
    return bytes;
}

// Width and height are the size shown, independent of the picture's own pixels: a 20 × 10 picture
// placed at 40 × 20 tests that both survive.
void InsertPicture(QTextCursor& c, const QByteArray& bytes, int width, int height)
{
    QTextImageFormat image;
    // The image format refers to its picture by name, so the bytes have to be in the document's
    // resources before the image is inserted.
    image.setName(AddPictureResource(c.document(), bytes));
    image.setWidth(width);
    image.setHeight(height);
    c.insertImage(image);
}

// The widths need one entry for each column. The caller's cursor ends up inside the new table and
// has to be moved out before more text follows it.
QTextTable* InsertTable(QTextCursor& c, int rows, int columns, const QList<int>& widths, int border)
{
    QTextTableFormat f;
    f.setBorderCollapse(true);
    f.setBorder(border);
    QList<QTextLength> lengths;
    // Fixed lengths give the columns widths that can be compared exactly, such as "widths
    // 100,150,80", whatever the width of the view.
    for (int w : widths)
        lengths << QTextLength(QTextLength::FixedLength, w);
    f.setColumnWidthConstraints(lengths);
    QTextTable* table = c.insertTable(rows, columns, f);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col)
            table->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("z%1s%2").arg(r).arg(col));
    return table;
}

// Text, two tables with merged cells (a third in a cell of the second), a
// PNG and a JPEG picture at sizes of their own (one in a cell), a bullet and a numbered list, a page break and a
// highlighted word.
void FillRich(QTextDocument* doc)
{
    QTextCursor c(doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Stückliste"), bold);
    // Ends the bold of the heading, and leaves an empty paragraph in front of the table that has
    // to survive the round trip as well.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextTable* first = InsertTable(c, 3, 3, {100, 150, 80}, 1);
    // The arguments are row, column, rows, columns: this joins the first two cells of the top row,
    // and the next call joins the last column over rows 1 and 2. They appear as spans "1x2" and
    // "2x1".
    first->mergeCells(0, 0, 1, 2);
    first->mergeCells(1, 2, 2, 1);
    // The cursor is still inside the table. From the end of the last cell, the next block is the
    // paragraph behind the table.
    c = first->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
    c.insertText(QStringLiteral("Oberfläche "));
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 255, 0));
    c.insertText(QStringLiteral("verzinkt"), marked);
    // The explicit empty format ends the yellow background, which the following text would
    // otherwise inherit.
    c.insertText(QStringLiteral(" Bild: "), QTextCharFormat());
    InsertPicture(c, PatternPng(20, 10), 40, 20);
    c.insertBlock();
    c.insertText(QStringLiteral("Schraube"));
    // Turns the current paragraph into the first item; a plain insertBlock after it copies the
    // block format and so adds the next item to the same list.
    c.createList(QTextListFormat::ListDisc);
    c.insertBlock();
    c.insertText(QStringLiteral("Mutter"));
    // List membership is part of the block format, so a fresh format is what leaves the list.
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("Schritte:"));
    c.insertBlock();
    c.insertText(QStringLiteral("Bohren"));
    // "Bohren" becomes item 1, so "Lackieren", two paragraphs later, must be described with the
    // mark "3.".
    c.createList(QTextListFormat::ListDecimal);
    c.insertBlock();
    c.insertText(QStringLiteral("Entgraten"));
    c.insertBlock();
    c.insertText(QStringLiteral("Lackieren"));
    QTextBlockFormat pageStart;
    pageStart.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(pageStart);
    c.insertText(QStringLiteral("Neue Seite"));
    // Again a fresh format, so that the page break stays with "Neue Seite" and is not repeated
    // before the table.
    c.insertBlock(QTextBlockFormat());
    QTextTable* second = InsertTable(c, 2, 2, {120, 90}, 0);
    second->mergeCells(0, 0, 2, 1);
    // Works at the end of the top right cell. The new block keeps the cell's own text in a
    // paragraph of its own ahead of the nested table.
    QTextCursor inner = second->cellAt(0, 1).lastCursorPosition();
    inner.insertBlock();
    InsertTable(inner, 1, 2, {40, 40}, 1);
    QTextCursor cell = second->cellAt(1, 1).lastCursorPosition();
    cell.insertText(QStringLiteral(" "));
    // A JPEG inside a cell covers the second picture type and the nested position at once; 16 × 12
    // pixels are shown at 32 × 24.
    InsertPicture(cell, EncodedPicture(16, 12, "JPEG", QColor(40, 90, 200)), 32, 24);
    c = second->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
    c.insertText(QStringLiteral("Ende"));
}

} // namespace

// What the editor writes as RTF it reads back as it was: text, tables with
// their widths and merged cells, the paragraphs before them, pictures (shown size
// and pixels), lists, the page break and the highlight; as RTF read by itself and as a file opened in
// the editor with "Datei → Öffnen".
TEST(FileFormats, RtfReadsBackWhatTheEditorWrote)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    FillRich(w.Edit()->document());
    // Taken before saving, as the reference for both ways of reading. It has to show each feature,
    // or a loss on the way back would go unseen; the checks that follow make sure of that.
    const QStringList written = richdescribe::Describe(w.Edit()->document());
    // The description holds what is to come back.
    for (const char* line : {"T 3x3 widths 100,150,80 border 1", " C 0,0 span 1x2", " C 1,2 span 2x1",
                             "T 2x2 widths 120,90 border 0", " C 0,0 span 2x1", "  T 1x2 widths 40,40 border 1", "P [break] Neue Seite",
                             "P [list 1 disc level 1] Mutter", "P [list 2 decimal level 1 \"3.\"] Lackieren"})
        EXPECT_TRUE(written.contains(QString::fromUtf8(line))) << line;
    // The shown size comes first and the size in pixels second; exactly one paragraph may match.
    EXPECT_EQ(written.filter(QStringLiteral("[picture 40x20 of 20x10 ")).size(), 1);
    EXPECT_EQ(written.filter(QStringLiteral("[picture 32x24 of 16x12 ")).size(), 1);
    EXPECT_EQ(written.filter(QStringLiteral("[on #ffff00]verzinkt[/]")).size(), 1);

    const QString file = dir.file(QStringLiteral("stueckliste.rtf"));
    dialogs.Choose(file, 2);
    boxes.Answers = {"Ja"};
    w.SaveAs->ExecuteOn(w.Edit());
    const QByteArray rtf = ReadFile(file);
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));

    // The empty paragraphs right before the tables come back too.
    ASSERT_TRUE(written.contains(QStringLiteral("P ")));
    QTextDocument read;
    QBuffer in;
    in.setData(rtf);
    in.open(QIODevice::ReadOnly);
    // First way: the RTF goes through the reader alone, into a bare document without an editor.
    ASSERT_TRUE(StreamRtfIntoDocument(&read, &in));
    EXPECT_EQ(richdescribe::Describe(&read), written);

    FileWindow opened;
    // Second way: the open command of a fresh window. The dialog object made for the first window
    // answers here too, and the new window has no unsaved text to ask about.
    dialogs.Choose(file, 2);
    opened.Open->ExecuteOn(opened.Edit());
    EXPECT_EQ(richdescribe::Describe(opened.Edit()->document()), written);
}

namespace {

// The numbers after a control word in RTF, in order.
QList<int> RtfNumbers(const QByteArray& rtf, const char* word)
{
    // Finds each place where a number directly follows the control word: "cellx" on
    // "\cellx1440\cellx2880" gives 1440 and 2880. A longer word that merely starts the same way
    // does not match, because a letter follows instead of a digit.
    QList<int> numbers;
    // The word goes into the pattern unescaped, so pass plain letters without the backslash.
    const QRegularExpression re(QStringLiteral("\\\\%1(-?\\d+)").arg(QLatin1String(word)));
    for (auto it = re.globalMatch(QString::fromLatin1(rtf)); it.hasNext();)
        numbers << it.next().captured(1).toInt();
    return numbers;
}

} // namespace

// A table as wide as the page, as "Tabelle einfügen" makes it, goes out as wide as
// the RTF's page holds text, whatever the window's width; its columns share it as
// they share the table.
TEST(FileFormats, RtfTablesAreAsWideAsThePageNotTheWindow)
{
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    // The same table is saved from a wide and a narrow window; both files have to pass the same
    // checks, which they could not if pixels of the view were used.
    for (const int windowWidth : {1100, 600}) {
        SCOPED_TRACE(windowWidth);
        FileWindow w;
        w.Window->resize(windowWidth, 500);
        w.Settle();
        TRVTableProps props;
        // A negative value is a percentage, so -100 makes the table as wide as the page.
        props.BestWidth = -100;
        QTextCursor c = w.Edit()->textCursor();
        QTextTable* table = InsertRVTable(c, 2, 2, props);
        ASSERT_TRUE(table);
        QTextTableFormat f = table->format();
        // The columns are given as shares and not in pixels, so their widths in the file can come
        // only from the page's width.
        f.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 25),
                                     QTextLength(QTextLength::PercentageLength, 75)});
        table->setFormat(f);
        const QString file = dir.file(QStringLiteral("breit%1.rtf").arg(windowWidth));
        dialogs.Choose(file, 2);
        boxes.Answers = {"Ja"};
        w.SaveAs->ExecuteOn(w.Edit());
        const QByteArray rtf = ReadFile(file);
        const QList<int> paper = RtfNumbers(rtf, "paperw"), left = RtfNumbers(rtf, "margl"),
                         right = RtfNumbers(rtf, "margr");
        // The values are used by index below, so each has to occur exactly once; this stops the
        // test before an empty list is read.
        ASSERT_EQ(paper.size(), 1) << rtf.toStdString();
        ASSERT_EQ(left.size(), 1);
        ASSERT_EQ(right.size(), 1);
        // RTF measures in twips, 1440 to the inch. For example, paper of 12240 with margins of
        // 1440 leaves 9360 for the text, so the first column should end near 2340 and the second
        // near 9360.
        const int text = paper[0] - left[0] - right[0];
        EXPECT_GT(text, 0);
        // two rows, each ending at the text's width, the first column a quarter of it
        const QList<int> edges = RtfNumbers(rtf, "cellx");
        // A \cellx number is the right edge of its cell counted from the row's start, not the
        // cell's width. Two rows of two columns give four, with the second of each row at the full
        // width; a difference of 2 allows for rounding.
        ASSERT_EQ(edges.size(), 4) << rtf.toStdString();
        for (int i : {0, 2})
            EXPECT_NEAR(edges[i], text / 4, 2) << i;
        for (int i : {1, 3})
            EXPECT_NEAR(edges[i], text, 2) << i;
    }
}

// Each list item: its list (numbered in the order met) and where its text stands.
QStringList ListPlaces(const QTextDocument* doc)
{
    // Builds one line for each list item, for instance "Stufe 2: list 3 at 80"; paragraphs outside
    // lists are skipped.
    QStringList out;
    QList<const QTextList*> lists;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextList* list = b.textList();
        if (!list)
            continue;
        // Lists are told apart by their objects, so two items share a number just when they belong
        // to the same list, even if two lists look alike.
        if (!lists.contains(list))
            lists << list;
        // The place is the list's indent times the document's indent width, plus the paragraph's
        // left margin. With a width of 40, indent 2 and no margin give 80; indent 0 with a margin
        // of 24 gives 24.
        out << QStringLiteral("%1: list %2 at %3")
                   .arg(b.text())
                   .arg(lists.indexOf(list) + 1)
                   .arg(qRound(list->format().indent() * doc->indentWidth() + b.blockFormat().leftMargin()));
    }
    return out;
}

// Lists keep where their text stands through RTF, each its own list; one at the margin
// (indent 0), whose text leaves its mark no room, comes back a list step in, with its mark
// in view. Through plain HTML, which gives only how deep each list is nested, they come back at
// the levels of the editor's lists; the HTML with style sheet gives each list's indent, which
// comes back in the editor's list steps.
TEST(FileFormats, ListsKeepTheirIndentThroughRtfAndHtml)
{
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    // Writes four paragraphs, each in a disc list of its own with indent 0 to 3. The first uses
    // the empty paragraph already there; the others begin with a fresh block format, or they would
    // still belong to the list before.
    const auto fill = [](FileWindow& into) {
        QTextCursor c = into.Edit()->textCursor();
        for (int indent : {0, 1, 2, 3}) {
            if (indent > 0)
                c.insertBlock(QTextBlockFormat());
            c.insertText(QStringLiteral("Stufe %1").arg(indent));
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            list.setIndent(indent);
            c.createList(list);
        }
    };
    FileWindow w;
    fill(w);
    const QStringList written = ListPlaces(w.Edit()->document());
    EXPECT_EQ(written, QStringList({QStringLiteral("Stufe 0: list 1 at 0"), QStringLiteral("Stufe 1: list 2 at 40"),
                                    QStringLiteral("Stufe 2: list 3 at 80"), QStringLiteral("Stufe 3: list 4 at 120")}));
    QStringList stepped = written;
    // Only the list at the margin may move: it comes back at 24, and the other three stay at 40,
    // 80 and 120.
    stepped[0] = QStringLiteral("Stufe 0: list 1 at 24");
    // The second round saves what the first one read. A shift added on each pass would show here,
    // since the 24 must not become 48.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString file = dir.file(QStringLiteral("liste%1.rtf").arg(round));
        dialogs.Choose(file, 2);
        boxes.Answers = {"Ja"};
        w.SaveAs->ExecuteOn(w.Edit());
        dialogs.Choose(file, 2);
        // Stands ready in case the open command asks about unsaved changes. If it is not used, the
        // next round's assignment replaces it.
        boxes.Answers = {"Nein"};
        w.Open->ExecuteOn(w.Edit());
        EXPECT_EQ(ListPlaces(w.Edit()->document()).join('\n').toStdString(), stepped.join('\n').toStdString());
    }
    // The text as made, exported as HTML, with and without style sheet, and inserted into an empty text.
    FileWindow made;
    // A new window, because the first one now holds the text that came back from RTF, with its
    // first list already moved in.
    fill(made);
    // Plain HTML tells just the nesting depth. From indent 1 on, each level adds 48: 24, 72, 120;
    // indent 0 shares the first level's place.
    const QStringList levels = {QStringLiteral("Stufe 0: list 1 at 24"), QStringLiteral("Stufe 1: list 2 at 24"),
                                QStringLiteral("Stufe 2: list 3 at 72"), QStringLiteral("Stufe 3: list 4 at 120")};
    // With a style sheet, the indents of 40, 80 and 120 come back as one, two and three steps of
    // 24, which gives 24, 48 and 72.
    const QStringList steps = {QStringLiteral("Stufe 0: list 1 at 24"), QStringLiteral("Stufe 1: list 2 at 24"),
                               QStringLiteral("Stufe 2: list 3 at 48"), QStringLiteral("Stufe 3: list 4 at 72")};
    for (const TrvFileSaveFilter kind : {ffeHTML, ffeHTMLCSS}) {
        // Both rounds export the same unchanged text to a new file and read it into a new window,
        // so the second shows that exporting did not alter the source.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(QStringLiteral("html %1 round %2").arg(int(kind)).arg(round).toStdString());
            const QString file = dir.file(QStringLiteral("liste%1-%2.htm").arg(int(kind)).arg(round));
            ASSERT_TRUE(made.Export->ExportFile(made.Edit(), file, kind, 0));
            FileWindow back;
            ASSERT_TRUE(back.InsertFile->InsertFile(back.Edit(), file, ffiHTML, 0));
            EXPECT_EQ(ListPlaces(back.Edit()->document()).join('\n').toStdString(),
                      (kind == ffeHTML ? levels : steps).join('\n').toStdString());
        }
    }
}

TEST(FileFormats, TextEncodings)
{
    TL2Document doc;
    doc.setPlainText(QStringLiteral("Größe €"));
    // The narrow encoding is Windows-1252: ö is F6, ß is DF and the euro sign is 80, a sign that
    // Latin-1 does not have.
    EXPECT_EQ(DocumentTextBytes(&doc, false), QByteArray("\x47\x72\xF6\xDF\x65\x20\x80"));
    EXPECT_TRUE(DocumentTextBytes(&doc, true).startsWith("\xFF\xFE"));
    // The mark FF FE, which the writer puts in front, identifies the encoding and must not appear
    // in the decoded text.
    EXPECT_EQ(DecodeTextFile(DocumentTextBytes(&doc, true), TTextFileKind::Auto), QStringLiteral("Größe €"));

    struct Case {
        const char* name;
        QByteArray bytes;
        TTextFileKind kind;
        QString text;
    };
    QByteArray utf16;
    // Builds UTF-16 by hand with the low byte first: ö, U+00F6, becomes F6 00. No byte order mark
    // is added, so the automatic mode has to recognise it from the bytes.
    for (QChar c : QStringLiteral("Größe"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    // Byte strings that contain zero bytes give their length, as they would end at the first zero
    // otherwise. In the case of odd length, 5 bytes are the mark, a whole "o" and half of a "k";
    // the half is dropped. "\x9F" and "e" are separate literals because e is a hex digit and would
    // be read as part of the escape.
    const Case cases[] = {
        {"utf-16le without BOM, automatic", utf16, TTextFileKind::Auto, QStringLiteral("Größe")},
        {"utf-8, automatic", QByteArray("Gr\xC3\xB6\xC3\x9F" "e"), TTextFileKind::Auto, QStringLiteral("Größe")},
        {"utf-8 BOM, unicode", QByteArray("\xEF\xBB\xBFok"), TTextFileKind::Unicode, QStringLiteral("ok")},
        {"big-endian BOM", QByteArray("\xFE\xFF\x00o\x00k", 6), TTextFileKind::Unicode, QStringLiteral("ok")},
        {"odd length", QByteArray("\xFF\xFEo\x00k", 5), TTextFileKind::Unicode, QStringLiteral("o")},
        {"ansi", QByteArray("\xC4pfel"), TTextFileKind::Ansi, QStringLiteral("Äpfel")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTextFile(c.bytes, c.kind), c.text) << c.name;
}

TEST(FileFormats, TextReadTakesTheCaretFormatAndSplitsParagraphs)
{
    TempFolder dir;
    // The length of 20 takes in the zero byte and what follows it. CR LF counts as one paragraph
    // end and a lone CR as another, so three paragraphs result; the zero byte disappears and
    // "drei" and "vier" join.
    const QString file = WriteFile(dir.file(QStringLiteral("t.txt")), QByteArray("eins\r\nzwei\rdrei\x00vier", 20));
    TLongTextEdit edit;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Sets the format at the caret while the text is still empty; the inserted text must take it,
    // in its later paragraphs too.
    edit.setCurrentCharFormat(bold);
    ASSERT_TRUE(ReadTextFileInto(&edit, file, TTextFileKind::Ansi, true));
    EXPECT_EQ(edit.document()->blockCount(), 3);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("eins\nzwei\ndreivier"));
    EXPECT_EQ(FormatOf(edit.document(), QStringLiteral("zwei")).fontWeight(), QFont::Bold);
}

// ---- failed open ----

// A file that does not read, or one too large to read, leaves the text open
// before as it was, under its name (none here).
TEST(FileActionsOpen, AFileThatDoesNotReadLeavesTheTextAsItWas)
{
    TempFolder dir;
    struct Case {
        const char* name;
        int filterIndex;   // 1 body, 2 RTF
        // A function, so that each file is made when its case runs and the large one is not
        // created up front.
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"foreign body", 1, [&] { return WriteFile(dir.file("foreign.rvf"), "not a body at all"); }},
        {"70 MB", 1,
         [&] {
             const QString f = dir.file("big.rvf");
             QFile file(f);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             // Gives the file its length without writing any content; 70 MB is over the limit of
             // 64 MB that the message names.
             EXPECT_TRUE(file.resize(70LL * 1024 * 1024));
             return f;
         }},
        {"RTF without its tag", 2, [&] { return WriteFile(dir.file("bad.rtf"), "{\\rtx nothing}"); }},
        {"missing", 1, [&] { return dir.file("gone.rvf"); }},
        // a frame entry with a table's format; a table cell spacing of 1e68
        {"frame with a table format", 1,
         [&] { return WriteFile(dir.file("frame.rvf"), ReadFile(testsupport::FixturePath("fuzz/longtext/frame-with-table-format"))); }},
        {"huge cell spacing", 1,
         [&] { return WriteFile(dir.file("spacing.rvf"), ReadFile(testsupport::FixturePath("fuzz/longtext/huge-cell-spacing"))); }},
        // tables 14 and 3,000 deep, a table size that overflows
        {"tables 14 deep", 1,
         [&] { return WriteFile(dir.file("tief.rvf"), ReadFile(testsupport::FixturePath("fuzz/longtext/tables-nested14-slow"))); }},
        {"HTML tables 3,000 deep", 1,
         [&] {
             return WriteFile(dir.file("html.rvf"),
                              ReadFile(testsupport::FixturePath("fuzz/longtext/v1-deep-tables-stackoverflow")));
         }},
        {"table size overflowing", 1,
         [&] {
             return WriteFile(dir.file("groesse.rvf"),
                              ReadFile(testsupport::FixturePath("fuzz/longtext/table-size-signed-overflow")));
         }},
    };
    for (const Case& c : cases) {
        FileWindow w;
        Dialogs dialogs;
        Boxes boxes;
        const QString file = c.make();
        // Remembers the content for the comparison at the end. A missing file, or one of 1 MB and
        // more, leaves this empty, and the comparison is skipped.
        const QByteArray before = QFileInfo::exists(file) && QFileInfo(file).size() < 1024 * 1024 ? ReadFile(file) : QByteArray();
        w.Type(QStringLiteral("alt"));
        // Marks the text as saved, so the open command has nothing to ask and the single box
        // counted below is the error.
        w.Edit()->document()->setModified(false);
        dialogs.Choose(file, c.filterIndex);
        w.Open->ExecuteOn(w.Edit());
        ASSERT_EQ(boxes.Asked.size(), 1) << c.name;
        EXPECT_EQ(boxes.Asked[0].caption, QStringLiteral("Fehler"));
        if (QLatin1String(c.name) == QLatin1String("70 MB")) {
            // Too large: said so with the limit.
            EXPECT_TRUE(boxes.Asked[0].text.contains(QStringLiteral("Die Datei ist zu groß."))) << c.name;
            EXPECT_TRUE(boxes.Asked[0].text.contains(QStringLiteral("bis 64 MB geöffnet"))) << c.name;
        } else {
            EXPECT_TRUE(boxes.Asked[0].text.startsWith(QStringLiteral("Die Datei konnte nicht gelesen werden.")));
        }
        EXPECT_EQ(w.Text(), QStringLiteral("alt")) << c.name;
        EXPECT_FALSE(w.Modified()) << c.name;
        // Ctrl+S asks for a name instead of writing over the unread file.
        w.Save->ExecuteOn(w.Edit());
        // The second dialog belongs to the save. Had the failed open given the document the file's
        // name, the save would have written there without asking. No answer is queued, so it is
        // cancelled.
        ASSERT_EQ(dialogs.Asked.size(), 2) << c.name;
        EXPECT_EQ(dialogs.Asked[1].kind, TFileDialogKind::Save);
        if (!before.isEmpty())
            EXPECT_EQ(ReadFile(file), before) << c.name;
    }
}

// A body whose table cell points at its own format: it opens, is saved with Ctrl+S
// and opens again with the same text.
TEST(FileActionsOpen, ALongTextThatOpensOpensAgainAfterItIsSaved)
{
    TempFolder dir;
    const QString file =
        WriteFile(dir.file("zelle.rvf"), ReadFile(testsupport::FixturePath("fuzz/longtext/cell-format-under-block-format")));
    QString text;
    // Round 0 opens the prepared body and saves it under the same name; round 1 opens what round 0
    // wrote.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FileWindow w;
        Dialogs dialogs;
        Boxes boxes;
        dialogs.Choose(file, 1);
        w.Open->ExecuteOn(w.Edit());
        EXPECT_TRUE(boxes.Asked.isEmpty()) << boxes.Texts().join("|").toStdString();
        EXPECT_FALSE(w.Text().isEmpty());
        if (round == 0)
            text = w.Text();
        EXPECT_EQ(w.Text(), text);
        // Typing a character and deleting it again marks the document as modified while the text
        // stays the same, so the save has a reason to write and the next round can still compare.
        w.Type(QStringLiteral("x"));
        w.Edit()->textCursor().deletePreviousChar();
        w.Save->ExecuteOn(w.Edit());
        EXPECT_TRUE(boxes.Asked.isEmpty()) << boxes.Texts().join("|").toStdString();
        // The one dialog is the open; the save went to the opened file without asking for a name.
        EXPECT_EQ(dialogs.Asked.size(), 1);
    }
}

TEST(FileActionsOpen, OpensEachFormatAndNamesTheRecord)
{
    TempFolder dir;
    FileWindow source;
    FillSample(source.Edit(), Png(5, 5));
    const QString rvf = dir.file(QStringLiteral("s.rvf"));
    ASSERT_TRUE(WriteDocumentFile(source.Save, source.Edit(), rvf, ffeRVF, 0));
    // The mark FF FE followed by "ok" in UTF-16, low byte first. The length is given because the
    // string contains zero bytes.
    const QString txt = WriteFile(dir.file(QStringLiteral("s.txt")), QByteArray("\xFF\xFEo\x00k\x00", 6));

    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    QString openedName;
    // The handler records the name it is told, which shows that the command reports an opened file
    // to its listener.
    w.Open->OnOpenFile = [&](TrvAction*, TLongTextEdit*, const QString& name, TrvFileOpenFilter, int) {
        openedName = name;
    };
    dialogs.Choose(rvf, 1);
    w.Open->ExecuteOn(w.Edit());
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_EQ(w.Text(), source.Text());
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(openedName, rvf);
    // The records are kept by the save command, so this is where a later save finds the name and
    // format. Opening through a different command has to fill the same record.
    const TrvaDocumentInfo* info = w.Save->Document(w.Save->FindDocument(w.Edit()));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->Named);
    EXPECT_EQ(info->FileFormat, ffeRVF);
    EXPECT_EQ(w.Open->FilterIndex, 1);

    // Automatic text (entry 3): Unicode by its BOM, recorded as Unicode text.
    dialogs.Choose(txt, 3);
    w.Open->ExecuteOn(w.Edit());
    EXPECT_EQ(w.Text(), QStringLiteral("ok"));
    // The list entry was the automatic one, yet the record holds the encoding found, so that a
    // later save writes the text in the encoding it came in.
    EXPECT_EQ(w.Save->Document(w.Save->FindDocument(w.Edit()))->FileFormat, ffeTextUnicode);
    EXPECT_EQ(w.Open->FilterIndex, 3);
}

namespace {

// Opens `file` (dialog filter `filter`) over a saved text: no question, the file's `text`
// stands alone, and Ctrl+Z has nothing to take back.
void OpenAsNewDocument(FileWindow& w, Dialogs& dialogs, const Boxes& boxes, const QString& file, int filter,
                       const QString& text)
{
    w.Type(QStringLiteral("alt"));
    // Marks the typed text as saved, so that opening raises no question; its undo step is still
    // there and has to be dropped by the open.
    w.Edit()->document()->setModified(false);
    dialogs.Choose(file, filter);
    w.Open->ExecuteOn(w.Edit());
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_EQ(w.Text(), text);
    // Checked twice: by asking the document here and by pressing the keys below. If an undo step
    // had survived, Ctrl+Z would change the opened text.
    EXPECT_FALSE(w.Edit()->document()->isUndoAvailable());
    w.Edit()->setFocus();
    QTest::keyClick(w.Edit(), Qt::Key_Z, Qt::ControlModifier);
    w.Settle();
    EXPECT_EQ(w.Text(), text);
}

} // namespace

// An opened text file is a new document: Ctrl+Z has nothing to take back,
// whichever encoding the file has.
TEST(FileActionsOpen, AnOpenedTextFileIsNoUndoStep)
{
    TempFolder dir;
    // The bytes F6 DF are not valid UTF-8, so the automatic entry has to fall back to the narrow
    // encoding here and pick UTF-8 for the second file. The files also differ in their line ends,
    // CR LF and LF, with the same result.
    const QString ansi = WriteFile(dir.file(QStringLiteral("a.txt")), QByteArray("Gr\xF6\xDF" "e\r\nzwei"));
    const QString utf8 = WriteFile(dir.file(QStringLiteral("u.txt")), QByteArray("Gr\xC3\xB6\xC3\x9F" "e\nzwei"));
    for (const QString& file : {ansi, utf8}) {
        SCOPED_TRACE(file.toStdString());
        FileWindow w;
        Dialogs dialogs;
        Boxes boxes;
        OpenAsNewDocument(w, dialogs, boxes, file, 3, QStringLiteral("Größe\nzwei"));
        // Typing afterwards is undone as usual.
        QTest::keyClicks(w.Edit(), QStringLiteral("x"));
        w.Settle();
        // Undo must be usable again after the open, not switched off for good.
        EXPECT_TRUE(w.Edit()->document()->isUndoAvailable());
    }
}

// An opened RTF file is a new document too, while RTF inserted into a text
// is one undo step: Ctrl+Z takes all of it back, paragraphs and formats.
TEST(FileActionsOpen, AnOpenedRtfFileIsNoUndoStepAnInsertedOneIsOne)
{
    TempFolder dir;
    // The colour table's empty first entry is number 0, so \cf1 is red. One space after a control
    // word belongs to the word, so of the two after \b0 the second is text and separates "Größe"
    // from "rot". A \' escape takes exactly two hex digits, so the e after df is a letter.
    const QString file = WriteFile(dir.file(QStringLiteral("a.rtf")),
                                   "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\b Gr\\'f6\\'dfe\\b0  \\cf1 rot\\par zwei}");
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    OpenAsNewDocument(w, dialogs, boxes, file, 2, QStringLiteral("Größe rot\nzwei"));
    EXPECT_EQ(FormatOf(w.Edit()->document(), QStringLiteral("Größe")).fontWeight(), QFont::Bold);
    EXPECT_EQ(w.Edit()->textCursor().position(), 0);   // an opened text shows its top

    // The same file inserted at the end of the text, then taken back at once.
    const QString before = w.Edit()->toHtml();
    QTest::keyClick(w.Edit(), Qt::Key_End, Qt::ControlModifier);
    dialogs.Choose(file, 2);
    w.InsertFile->ExecuteOn(w.Edit());
    w.Settle();
    // The first inserted paragraph continues the one holding the caret, which is why "zwei" and
    // "Größe rot" stand together.
    EXPECT_EQ(w.Text(), QStringLiteral("Größe rot\nzweiGröße rot\nzwei"));
    EXPECT_TRUE(w.Edit()->document()->isUndoAvailable());
    // Pressed once: text, paragraph breaks and formats have to belong to a single step.
    QTest::keyClick(w.Edit(), Qt::Key_Z, Qt::ControlModifier);
    w.Settle();
    EXPECT_EQ(w.Edit()->toHtml(), before);
}

// ---- export ----

TEST(FileActionsExport, HtmlWithPicturesBesideAFileOfTheFolderName)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    const QByteArray png = Png(6, 4);
    const QByteArray jpeg = EncodedPicture(6, 4, "JPEG", Qt::red);
    w.Type(QStringLiteral("Bericht "));
    ASSERT_TRUE(w.Edit()->InsertPictureBytes(png));
    ASSERT_TRUE(w.Edit()->InsertPictureBytes(jpeg));
    // A plain file takes the name that the picture folder would have had, so the export has to
    // find another name without touching this one.
    WriteFile(dir.file(QStringLiteral("report.files")), "ein Datei");
    const QString html = dir.file(QStringLiteral("report.htm"));
    dialogs.Choose(html, 5);   // HTML with style sheet
    w.Export->ExecuteOn(w.Edit());
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_EQ(dialogs.Asked[0].caption, QStringLiteral("Exportieren"));
    const QStringList folders = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QString folder = folders.first();
    EXPECT_TRUE(folder.startsWith(QStringLiteral("report.files")));
    // The folder's name begins with the expected one and is longer, so something was appended to
    // make it unique.
    EXPECT_GT(folder.size(), QStringLiteral("report.files").size());
    // Pictures are numbered in document order across both types, with the extension of their own
    // format, and their bytes are written as they were.
    EXPECT_EQ(ReadFile(dir.file(folder + QStringLiteral("/img1.png"))), png);
    EXPECT_EQ(ReadFile(dir.file(folder + QStringLiteral("/img2.jpg"))), jpeg);
    const QString text = QString::fromUtf8(ReadFile(html));
    // The address is relative to the page and uses the folder name actually chosen, not the one
    // that was taken.
    EXPECT_TRUE(text.contains(QStringLiteral("src=\"%1/img1.png\"").arg(folder)));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>report.htm</title>")));
    EXPECT_EQ(w.Export->ImagePrefix, QStringLiteral("img"));
    EXPECT_EQ(w.Export->LastFileName, html);
}

TEST(FileActionsExport, PlainHtmlWithoutPicturesLeavesNoFolderAndNoStyle)
{
    FileWindow w;
    Boxes boxes;
    TempFolder dir;
    // Without a picture the sample still has bold text, centring and a table, each of which plain
    // HTML must express by tags and attributes.
    FillSample(w.Edit(), QByteArray());
    const QString html = dir.file(QStringLiteral("plain.htm"));
    ASSERT_TRUE(w.Export->ExportFile(w.Edit(), html, ffeHTML, 0));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    const QString text = QString::fromUtf8(ReadFile(html));
    // no style but the text's default font on the body
    static const QRegularExpression body(QStringLiteral("<body style=\"font-family:'[^'\"]+'; font-size:[0-9.]+pt\">"));
    EXPECT_TRUE(body.match(text).hasMatch()) << text.toStdString();
    // Works on a copy, since remove changes the string it is called on. With the body's own style
    // taken out, the word may not occur at all, which rules out a style sheet as well as single
    // attributes.
    EXPECT_FALSE(QString(text).remove(body).contains(QStringLiteral("style")));
    EXPECT_TRUE(text.contains(QStringLiteral("<p align=\"center\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<table border=")));
    // cells at the top, where the editor shows them
    EXPECT_TRUE(text.contains(QStringLiteral("<td valign=\"top\" data-valign=\"default\">a</td>"
                                             "<td valign=\"top\" data-valign=\"default\">b</td>")));
}

TEST(FileActionsExport, HtmlWithStyleIsNotWrappedInATableForThePageMargins)
{
    // A word processor reads a page wrapped in a table as one cell: its tables and page breaks go.
    FileWindow w;
    Boxes boxes;
    TempFolder dir;
    // A page margin is what would give the exporter a reason to wrap the page; the text holds no
    // table of its own, so any table in the file would be that wrapper.
    w.Edit()->SetPageMargin(5);
    w.Edit()->setFocus();
    QTest::keyClicks(w.Edit(), QStringLiteral("Seite eins"));
    const QString html = dir.file(QStringLiteral("page.htm"));
    ASSERT_TRUE(w.Export->ExportFile(w.Edit(), html, ffeHTMLCSS, 0));
    const QString text = QString::fromUtf8(ReadFile(html));
    EXPECT_TRUE(text.contains(QStringLiteral("Seite eins")));
    EXPECT_FALSE(text.contains(QStringLiteral("-qt-table-type: root"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<table"))) << text.toStdString();
}

TEST(FileActionsExport, HtmlWithStyleWritesEachCellSideWithItsLineAndReadsItBack)
{
    // "border-top:1px" with the style apart reads in a word processor as a side without line.
    FileWindow w;
    Boxes boxes;
    TempFolder dir;
    QTextTableFormat table;
    table.setBorder(1);
    table.setCellSpacing(0);
    table.setBorderCollapse(true);
    QTextCursor c = w.Edit()->textCursor();
    QTextTable* t = c.insertTable(1, 2, table);
    QTextTableCellFormat sides;
    // The calls without a side set all four, which is why the loop below can expect the same line
    // for top, right, bottom and left.
    sides.setBorder(3);
    sides.setBorderStyle(QTextFrameFormat::BorderStyle_Double);
    sides.setBorderBrush(QColor(255, 0, 0));
    t->cellAt(0, 0).setFormat(sides);
    // Puts the caret into the formatted cell, so that the keys typed next give it content.
    w.Edit()->setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    w.Edit()->setFocus();
    QTest::keyClicks(w.Edit(), QStringLiteral("Zelle"));
    const QString html = dir.file(QStringLiteral("sides.htm"));
    ASSERT_TRUE(w.Export->ExportFile(w.Edit(), html, ffeHTMLCSS, 0));
    const QString text = QString::fromUtf8(ReadFile(html));
    for (const char* side : {"top", "right", "bottom", "left"})
        EXPECT_TRUE(text.contains(QStringLiteral("border-%1:3px double #ff0000").arg(QLatin1String(side))))
            << side << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("border-top-style"))) << text.toStdString();
    FileWindow back;
    ASSERT_TRUE(back.InsertFile->InsertFile(back.Edit(), html, ffiHTML, 0));
    QTextTable* read = nullptr;
    // The root's child frames may include frames that are no tables; the cast gives null for those
    // and the loop stops at the first real table.
    for (QTextFrame* f : back.Edit()->document()->rootFrame()->childFrames())
        if ((read = qobject_cast<QTextTable*>(f)))
            break;
    ASSERT_NE(read, nullptr);
    const QTextTableCellFormat cell = read->cellAt(0, 0).format().toTableCellFormat();
    // Width, style and colour are each checked on a different side, so the three lines together
    // cover more than one edge.
    EXPECT_EQ(cell.topBorder(), 3);
    EXPECT_EQ(cell.leftBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    EXPECT_EQ(cell.bottomBorderBrush().color(), QColor(255, 0, 0));
}

TEST(FileActionsExport, CustomLinesReachTheHandlerAndFailuresKeepTheOldFile)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    w.Type(QStringLiteral("neu"));
    // A custom entry is a caption and a pattern separated by a bar; the pattern also supplies the
    // extension for a name typed without one.
    w.Export->CustomFilter = QStringLiteral("PDF-Dateien (*.pdf)|*.pdf");
    // Start values that the handler would not pass, so a handler that was never called fails the
    // comparison.
    int operation = -1;
    int index = -1;
    bool raise = false;
    // The handler is set for the whole program and captures local variables, so it has to be
    // removed before the test ends. It reports its result through the reference parameter success.
    RVAEvents().OnCustomFileOperation = [&](TrvAction*, TLongTextEdit*, const QString& name, int op,
                                            TrvFileSaveFilter&, int& custom, bool& success) {
        operation = op;
        index = custom;
        if (raise)
            throw std::runtime_error("kaputt");
        success = WriteWholeFile(name, "%PDF");
    };
    // Entries: body, RTF, ANSI, Unicode, HTML, HTML plain, then the custom line.
    dialogs.Choose(dir.file(QStringLiteral("x")), 7);
    w.Export->ExecuteOn(w.Edit());
    EXPECT_EQ(operation, 2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ReadFile(dir.file(QStringLiteral("x.pdf"))), QByteArray("%PDF"));

    raise = true;
    const QString old = WriteFile(dir.file(QStringLiteral("old.pdf")), "alt");
    // The exception must not leave the export: it turns into a false result and one box, and the
    // file that was there stays as it was.
    EXPECT_FALSE(w.Export->ExportFile(w.Edit(), old, ffeCustom, 1));
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_TRUE(boxes.Asked[0].text.startsWith(QStringLiteral("Die Datei konnte nicht gespeichert werden.")));
    EXPECT_EQ(ReadFile(old), QByteArray("alt"));
    RVAEvents().OnCustomFileOperation = nullptr;

    // A folder without write access: 225, the old file intact.
    const QString locked = dir.file(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The old page has to be in place before the write permission goes; mode 0500 then allows
    // reading and entering the folder but no new or replaced entries. The permission is given back
    // at the end so that the folder can be removed.
    const QString inLocked = WriteFile(locked + QStringLiteral("/r.htm"), "alt");
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    // A user such as root can write in spite of the mode, so the failure is tested only where
    // access confirms that writing is refused.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {
        EXPECT_FALSE(w.Export->ExportFile(w.Edit(), inLocked, ffeHTML, 0));
        EXPECT_EQ(boxes.Asked.size(), 2);
        EXPECT_EQ(ReadFile(inLocked), QByteArray("alt"));
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

// The type written is the one the typed name's extension names, whatever the list of types
// says; a name without extension gets the listed type's, an unknown one keeps the name.
TEST(FileActionsExport, TypedExtensionDecidesTheTypeWritten)
{
    FileWindow w;
    Dialogs dialogs;
    Boxes boxes;
    TempFolder dir;
    w.Edit()->setFocus();
    QTest::keyClicks(w.Edit(), QStringLiteral("Brieftext"));
    // Judges a file by its content, since its name is the very thing under test. Returning
    // std::string makes the comparison below compare text instead of pointers. What is neither
    // RTF, HTML nor the bare typed text gives "?".
    const auto kind = [](const QByteArray& bytes) -> std::string {
        if (bytes.startsWith("{\\rtf"))
            return "RTF";
        if (bytes.toLower().contains("<html"))
            return "HTML";
        if (bytes.trimmed() == "Brieftext")
            return "Text";
        return "?";
    };
    // Entries: body, RTF, ANSI, Unicode, HTML, HTML plain.
    const struct Case {
        const char* typed;
        int entry;          // the type chosen in the list
        const char* file;   // the file written
        const char* kind;
        int used;           // the entry the next export offers
    } cases[] = {
        {"brief.html", 2, "brief.html", "HTML", 5},
        {"brief", 2, "brief.rtf", "RTF", 2},
        {"brief2.RTF", 5, "brief2.RTF", "RTF", 2},
        {"brief.htm", 6, "brief.htm", "HTML", 6},
        {"brief.txt", 1, "brief.txt", "Text", 3},
        {"brief.xyz", 2, "brief.xyz", "RTF", 2},
    };
    // "brief.html" with the RTF entry chosen is written as HTML, and entry 5 is offered next.
    // "brief.txt" with the body entry becomes ANSI text, entry 3. "brief.xyz" names no known type,
    // so entry 2 decides, RTF is written and the name stays without an added ".rtf".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.Choose(dir.file(QString::fromLatin1(c.typed)), c.entry);
        w.Export->ExecuteOn(w.Edit());
        EXPECT_TRUE(boxes.Asked.isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
        const QString file = dir.file(QString::fromLatin1(c.file));
        EXPECT_EQ(kind(ReadFile(file)), c.kind);
        EXPECT_EQ(w.Export->LastFileName.toStdString(), file.toStdString());
        // The entry remembered follows the type written and not the one chosen. ".htm" fits both
        // HTML entries, so the choice of 6 stands.
        EXPECT_EQ(w.Export->FilterIndex, c.used);
    }
    // the plain HTML entry chosen for ".htm" is kept: no style sheet
    EXPECT_FALSE(ReadFile(dir.file(QStringLiteral("brief.htm"))).contains("<style"));
    EXPECT_TRUE(ReadFile(dir.file(QStringLiteral("brief.html"))).contains("<style"));
    // One file for each case, so no export left a second one behind under the name as typed or
    // with another extension.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(cases)));
}

// ---- insert file ----

TEST(FileActionsInsert, HtmlPicturesFromTheFilesFolderTreeOrWholeFileAddressesAndWebPicturesFetched)
{
    FileWindow w;
    Boxes boxes;
    TempFolder dir;
    TempFolder outside;
    const QByteArray inside = Png(4, 4, Qt::green);
    // The name contains a space that the page writes as %20, so the address has to be decoded
    // before the file is looked up.
    WriteFile(dir.file(QStringLiteral("html/bilder/a b.png")), inside);
    // Lies one folder above the page, within reach of "../" but outside the page's own folder.
    WriteFile(dir.file(QStringLiteral("geheim.png")), Png(4, 4, Qt::red));
    const QByteArray elsewhere = Png(4, 4, Qt::blue);
    const QString abs = WriteFile(outside.file(QStringLiteral("fremd.png")), elsewhere);
    const QString fifo = dir.file(QStringLiteral("html/bilder/fifo.png"));
    // A named pipe without a writer blocks whoever opens it for reading, so the importer has to
    // see that it is no regular file before opening it, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList fetched;
    // The download function is shared by the whole program; the previous one is kept and put back
    // right after the insertion.
    const TPictureDownload saved = PictureDownloadFunction();
    PictureDownloadFunction() = [&](const QString& url, TOnHTTPDownloadA*) {
        fetched << url;
        // An empty name means that nothing was fetched, so the web picture ends as a placeholder,
        // without network access.
        return QString();
    };
    // Seven pictures in a fixed order: inside the folder, above it, a bare path elsewhere, the
    // pipe, a device, a web address, and the bare path's file once more as a "file:" address.
    const QString html = QStringLiteral(
                             "<html><head><link rel=\"stylesheet\" href=\"/etc/passwd\"></head><body><p>Bild "
                             "<img src=\"bilder/a%20b.png\"><img src=\"../geheim.png\"><img src=\"%1\">"
                             "<img src=\"bilder/fifo.png\"><img src=\"file:///dev/zero\">"
                             "<img src=\"http://127.0.0.1:9/x.png\"><img src=\"%2\"></p></body></html>")
                             .arg(abs, QUrl::fromLocalFile(abs).toString());
    const QString file = WriteFile(dir.file(QStringLiteral("html/seite.htm")), html.toUtf8());
    ASSERT_TRUE(w.InsertFile->InsertFile(w.Edit(), file, ffiHTML, 0));
    PictureDownloadFunction() = saved;
    EditorWindow::Settle();
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_TRUE(w.Text().contains(QStringLiteral("Bild")));
    // A bare path outside the tree, no regular file or not to be had: the placeholder;
    // a whole "file:" address names its picture wherever it is.
    const QByteArray p = PicturePlaceholder(0, 0);
    // One entry for each picture in page order, so a refused one still keeps its place: the first
    // and last arrive, the five between them are placeholders.
    EXPECT_EQ(PicturesOf(w.Edit()->document()), (QList<QByteArray>{inside, p, p, p, p, p, elsewhere}));
    // Just the web address reaches the download function; neither the local pictures nor the style
    // sheet link go through it.
    EXPECT_EQ(fetched, QStringList{QStringLiteral("http://127.0.0.1:9/x.png")});
    EXPECT_TRUE(w.Edit()->BadPicture);
    EXPECT_EQ(w.InsertFile->LastFileName, file);
}

TEST(FileActionsInsert, DisabledWithSeveralCellsSelectedAndFailuresReported)
{
    FileWindow w;
    Boxes boxes;
    TempFolder dir;
    QTextCursor c = w.Edit()->textCursor();
    QTextTable* table = c.insertTable(2, 2);
    w.Edit()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    // The state is worked out on request here, so it has to be refreshed after each move of the
    // caret before it is read.
    w.InsertFile->RefreshState(w.Edit());
    EXPECT_TRUE(w.InsertFile->isEnabled());
    QTextCursor cells = table->cellAt(0, 0).firstCursorPosition();
    // Anchor and position lie in different cells, which makes Qt select both cells whole instead
    // of a stretch of text.
    cells.setPosition(table->cellAt(0, 1).firstPosition(), QTextCursor::KeepAnchor);
    w.Edit()->setTextCursor(cells);
    w.InsertFile->RefreshState(w.Edit());
    EXPECT_FALSE(w.InsertFile->isEnabled());

    w.Edit()->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    const QString empty = WriteFile(dir.file(QStringLiteral("leer.rtf")), QByteArray());
    // An empty file is no RTF, so the call returns false and reports it, and the caret stays
    // usable for the next insertion.
    EXPECT_FALSE(w.InsertFile->InsertFile(w.Edit(), empty, ffiRTF, 0));
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_EQ(boxes.Asked[0].caption, QStringLiteral("Fehler"));
    const QString text = WriteFile(dir.file(QStringLiteral("t.txt")), "Zelle");
    EXPECT_TRUE(w.InsertFile->InsertFile(w.Edit(), text, ffiTextAuto, 0));
    // The text stands in the cell that holds the caret, not before or behind the table.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("Zelle"));
}

TEST(FileFormats, BadInputNeverCrashes)
{
    TempFolder dir;
    QByteArray random(70000, '\0');
    // The fixed seed makes the bytes the same in each run, so a crash can be repeated.
    quint32 seed = 12345;
    for (char& ch : random) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the lowest bits of such a generator repeat after very few steps;
        // the unsigned multiplication may wrap.
        ch = char(seed >> 16);
    }
    // Besides random and zero bytes: no bytes at all, a \bin that announces far more data than
    // follows, 5,000 groups that never close, and a UTF-16 mark with half a character behind it.
    const QByteArray inputs[] = {
        QByteArray(),
        random,
        QByteArray("{\\rtf1 {\\bin999999999 abc}}"),
        QByteArray("{\\rtf1 ") + QByteArray(5000, '{'),
        QByteArray("\xFF\xFE\x00", 3),
        QByteArray(100, '\0'),
    };
    for (const QByteArray& bytes : inputs) {
        // Each input is written under each extension and given to all the readers, so content and
        // file type disagree in most combinations.
        for (const char* ext : {"rvf", "rtf", "txt", "htm"}) {
            const QString file = WriteFile(dir.file(QStringLiteral("bad.") + QLatin1String(ext)), bytes);
            TLongTextEdit edit;
            // The results are ignored on purpose: a reader may accept or refuse these bytes, but
            // it has to return.
            ReadBodyFile(&edit, file, false);
            ReadRtfFile(&edit, file, true);
            ReadTextFileInto(&edit, file, TTextFileKind::Auto, true);
            ReadTextFileInto(&edit, file, TTextFileKind::Unicode, true);
            InsertHtmlFile(&edit, file);
        }
    }
    // Deeply nested tables are refused; of many pictures the first 200 arrive.
    {
        TRVAControlPanel panel;
        TRvHtmlImporter importer;
        panel.SetRVHTMLImporter(&importer);
        TLongTextEdit edit;
        const QString nested = WriteFile(dir.file(QStringLiteral("nested.htm")),
                                         QByteArray("<table><tr><td>").repeated(10000) + "x");
        // 10,000 tables one inside the other have to be refused before the depth exhausts the
        // stack.
        EXPECT_FALSE(InsertHtmlFile(&edit, nested));
        WriteFile(dir.file(QStringLiteral("p.png")), Png(2, 2));
        // The device paths stand behind 100,000 pictures, so they lie far past the limit of 200
        // that the count below checks.
        const QString many = WriteFile(dir.file(QStringLiteral("many.htm")),
                                       QByteArray("<img src=\"p.png\">").repeated(100000) +
                                           "<img src=\"file:///dev/zero\"><img src=\"/proc/self/mem\">");
        EXPECT_TRUE(InsertHtmlFile(&edit, many));
        EXPECT_EQ(DocumentPictures(edit.document()).size(), 200);
    }
    // Devices and folders are no files.
    TLongTextEdit edit;
    // A device such as /dev/zero never ends, so reading it until the end would not return; it has
    // to be refused by its kind.
    EXPECT_FALSE(ReadTextFileInto(&edit, QStringLiteral("/dev/zero"), TTextFileKind::Ansi, true));
    EXPECT_FALSE(ReadBodyFile(&edit, dir.path(), false));
}

// A file is read whole up to its limit, into a buffer of its own size (not
// one of the limit's size, which a long-text file limit of 32 MB would make
// 64 MB for every small file).
TEST(FileFormats, CappedReadTakesFilesUpToTheLimitIntoABufferOfTheirSize)
{
    TempFolder dir;
    // The limit belongs to the size still read: 4,194,304 bytes are accepted, 4,194,305 are not.
    constexpr qint64 limit = 4 * 1024 * 1024;
    const struct {
        qint64 size;
        bool read;
    } cases[] = {{0, true}, {1000, true}, {limit, true}, {limit + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray content(c.size, 'a');
        const QString file = WriteFile(dir.file(QStringLiteral("capped.txt")), content);
        // Starts with content, so the empty file shows that a successful read replaces what was
        // there and does not append or leave it.
        QByteArray bytes("old");
        EXPECT_EQ(ReadCappedFile(file, limit, bytes), c.read);
        // After a refusal the buffer's content is left unchecked, so callers should not count on
        // it.
        if (!c.read)
            continue;
        EXPECT_EQ(bytes, content);
        // Allows the usual growth of a byte array but no buffer of the limit's size: for 1,000
        // bytes at most 2,064, far below 4 MB. The added 64 leaves room for the empty file.
        EXPECT_LE(bytes.capacity(), 2 * c.size + 64);
    }
}

TEST(FileActionsModule, TheModuleCarriesTheFileCommandsWithTheirTexts)
{
    FileWindow w;
    struct Case {
        TrvCustomAction* action;
        const char* caption;
        const char* hint;
    };
    const Case cases[] = {
        {w.New, "&Neu", "Erstellt ein leeres neues Dokument"},
        {w.Open, "&Öffnen...", "Öffnet ein Dokument von der Festplatte"},
        {w.Save, "&Speichern", "Speichert das Dokument auf Festplatte"},
        {w.SaveAs, "Speichern &Unter...", "Speichert das Dokument mit einem neuen Namen auf Festplatte"},
        {w.Export, "&Exportieren...", "Exportiert das Dokument in einem anderen Format"},
        {w.InsertFile, "&Datei...", "Fügt den Inhalt einer Datei in das Dokument ein"},
    };
    for (const Case& c : cases) {
        // The literals hold UTF-8, needed for "&Öffnen..." and "Fügt"; the ampersand marks the
        // menu's access key and is part of the text compared.
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.action->statusTip(), QString::fromUtf8(c.hint));
    }
    // A module of its own, not the window's, to see the commands as the module sets them up and to
    // reach them by name.
    TrvActionsResource module;
    EXPECT_EQ(module.Action(QStringLiteral("rvActionSave1"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // The module gives this title itself: it differs in its capital letter from the "Speichern
    // Unter" that the command added by hand shows in the first test.
    EXPECT_EQ(module.Action(QStringLiteral("rvActionSaveAs1"))->property("DialogTitle").toString(),
              QStringLiteral("Speichern unter"));
    // The lookup returns a general action; the cast also proves that the name belongs to an export
    // command before its own fields are read.
    auto* exporter = qobject_cast<TrvActionExport*>(module.Action(QStringLiteral("rvActionExport1")));
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->DialogTitle, QStringLiteral("Export"));
    EXPECT_EQ(exporter->SaveOptions, QStringList{QStringLiteral("rvsoForceNonTextCSS")});
    EXPECT_TRUE(qobject_cast<TrvActionInsertFile*>(module.Action(QStringLiteral("rvActionInsertFile1"))));
}
