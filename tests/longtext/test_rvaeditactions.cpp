// Tests of the editor's edit commands: copy and paste, HTML, paste special, letter case.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>

#include "foundation/clipformats.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/rvdialogs.h"
#include "longtext/storage/l2body.h"
#include "l2files.h"
#include "rvatestkit.h"

using rvatest::Boxes;
using rvatest::EditorWindow;

namespace {

// Builds the clipboard content through the callback and settles before returning, so a test can
// trigger a command straight away. The callback only fills the object; it must neither delete it
// nor keep the pointer.
void SetClipboard(const std::function<void(QMimeData*)>& fill)
{
    auto* data = new QMimeData;
    fill(data);
    // The clipboard takes ownership of data here, so there is no delete.
    QApplication::clipboard()->setMimeData(data);
    EditorWindow::Settle();
}

// The same size has to give the same bytes on every call: tests compare what a document stored
// with the result of a second call.
QByteArray Png(int w, int h)
{
    return EncodedPicture(w, h, "PNG", Qt::green);
}

int PictureCount(QTextDocument* doc)
{
    return int(DocumentPictures(doc).size());
}

const QString kRtfMime = QStringLiteral("text/rtf");

} // namespace

// The commands act on the focused line edit of the window here, not on the long-text editor; the
// last check proves that nothing leaked into the editor.
TEST(RvaEditActions, PlainEditBoxTakesCopyAndPaste)
{
    EditorWindow w;
    auto* copy = w.Add<TrvActionCopy>();
    auto* paste = w.Add<TrvActionPaste>();
    auto* undo = w.Add<TrvActionUndo>();
    w.Line->setText(QStringLiteral("Stückliste"));
    w.Line->setFocus();
    // Start 0 and length 5 select "Stück"; the umlaut counts as one character.
    w.Line->setSelection(0, 5);
    w.Settle();
    EXPECT_TRUE(copy->isEnabled());
    w.Key(w.Line, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Stück"));
    // Without a selection copy must switch off. The cursor goes to the end (position 10) so that
    // the paste appends and does not split the word.
    w.Line->deselect();
    w.Line->setCursorPosition(w.Line->text().size());
    w.Settle();
    EXPECT_FALSE(copy->isEnabled());
    w.Panel->SetActionsEnabled(false);
    w.Settle();
    EXPECT_TRUE(paste->isEnabled());   // a plain edit box ignores ActionsEnabled for paste
    EXPECT_FALSE(undo->isEnabled());
    w.Key(w.Line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.Line->text(), QStringLiteral("StücklisteStück"));
    // Undo follows ActionsEnabled even in a line edit, so the switch has to be on again before
    // undo can be triggered.
    w.Panel->SetActionsEnabled(true);
    w.Settle();
    EXPECT_TRUE(undo->isEnabled());
    // One undo takes back the whole pasted "Stück", not just its last letter.
    undo->trigger();
    EXPECT_EQ(w.Line->text(), QStringLiteral("Stückliste"));
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());
}

TEST(RvaEditActions, KeysReachTheCommandsInTheEditor)
{
    EditorWindow w;
    w.Add<TrvActionCopy>();
    w.Add<TrvActionCut>();
    w.Add<TrvActionPaste>();
    w.Add<TrvActionSelectAll>();
    auto* undo = w.Add<TrvActionUndo>();
    auto* redo = w.Add<TrvActionRedo>();
    widgetkit::TypeText(w.Edit(), QStringLiteral("Rot"));
    w.Settle();
    EXPECT_FALSE(redo->isEnabled());   // nothing undone yet
    EXPECT_TRUE(undo->isEnabled());
    // A bold red word copied and pasted keeps its formats (the long-text format).
    w.Select(0, 3);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(255, 0, 0));
    w.Edit()->textCursor().mergeCharFormat(f);
    w.Key(w.Edit(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QLatin1String(kLongTextMimeType)));
    // The copy leaves "Rot" selected. Moving to the end drops that selection; otherwise the typed
    // space would replace the word.
    QTextCursor end = w.Edit()->textCursor();
    end.movePosition(QTextCursor::End);
    w.Edit()->setTextCursor(end);
    widgetkit::TypeText(w.Edit(), QStringLiteral(" "));
    w.Key(w.Edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Rot Rot"));
    // In "Rot Rot" the second word covers positions 4 to 7, so 5 to 6 is its "o". The check
    // therefore looks at pasted text and not at the word formatted by hand.
    w.Select(5, 6);
    const QTextCharFormat pasted = w.Edit()->textCursor().charFormat();
    EXPECT_EQ(pasted.fontWeight(), QFont::Bold);
    EXPECT_EQ(pasted.foreground().color(), QColor(255, 0, 0));
    // Select all and cut empty the text; undo brings it back, redo is then possible.
    w.Key(w.Edit(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), QStringLiteral("Rot Rot"));
    w.Key(w.Edit(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());
    w.Key(w.Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Rot Rot"));
    EXPECT_TRUE(redo->isEnabled());
    // Redo repeats the cut, so the text is empty again.
    w.Key(w.Edit(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());
}

TEST(RvaEditActions, HtmlGoesThroughTheImporterOnlyWhenNothingElseIsOffered)
{
    EditorWindow w;
    auto* paste = w.Add<TrvActionPaste>();
    TRvHtmlImporter importer;
    // HTML with text: the text, not the HTML.
    SetClipboard([](QMimeData* d) {
        d->setHtml(QStringLiteral("<b>fett</b>"));
        d->setText(QStringLiteral("schlicht"));
    });
    // The importer is set before the paste on purpose: even with one available, the plain text
    // wins over the HTML.
    w.Panel->SetRVHTMLImporter(&importer);
    paste->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("schlicht"));

    // HTML alone: only the marked fragment; its picture only through the handler.
    w.SetText(QString());
    int asked = 0;
    // The handler gets the picture's source as written in the markup and the size from its
    // attributes. The tag has width="4" and no height, so height arrives as 0. The bytes returned
    // here become the stored picture.
    w.Edit()->OnImportPicture = [&](const QString& src, int width, int height) {
        ++asked;
        EXPECT_EQ(src, QStringLiteral("file:///etc/passwd"));
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 0);
        return Png(4, 4);
    };
    // "vorher" and "nachher" lie outside the fragment markers and must not arrive. What remains is
    // "mitte" plus one object replacement character standing for the picture.
    SetClipboard([](QMimeData* d) {
        d->setHtml(QStringLiteral("<html><body>vorher<!--StartFragment--><b>mitte</b>"
                                  "<img src=\"file:///etc/passwd\" width=\"4\"><!--EndFragment-->nachher</body></html>"));
    });
    w.Settle();
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("mitte") + QChar(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(PictureCount(w.Edit()->document()), 1);
    EXPECT_EQ(PictureBytes(w.Edit()->document(), DocumentPictures(w.Edit()->document()).first().Name), Png(4, 4));
    // Two letters inside "mitte" show that the b tag survived the import.
    w.Select(0, 2);
    EXPECT_EQ(w.Edit()->textCursor().charFormat().fontWeight(), QFont::Bold);

    // Without a handler of its own: a local file that is no picture gives the placeholder;
    // without an importer nothing comes in.
    w.Edit()->OnImportPicture = nullptr;
    w.SetText(QString());
    // The clipboard still holds the HTML from above, so the missing handler is the only difference
    // from the previous paste.
    paste->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("mitte") + QChar(QChar::ObjectReplacementCharacter));
    ASSERT_EQ(PictureCount(w.Edit()->document()), 1);
    EXPECT_EQ(PictureBytes(w.Edit()->document(), DocumentPictures(w.Edit()->document()).first().Name),
              PicturePlaceholder(4, 0));
    w.SetText(QString());
    // With the importer gone, HTML alone is nothing the editor can paste, so the command goes off.
    // The trigger that follows confirms that the text stays empty.
    w.Panel->SetRVHTMLImporter(nullptr);
    w.Settle();
    EXPECT_FALSE(paste->isEnabled());
    paste->trigger();
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());
}

namespace {

// An editor whose own paste fails.
class TFailingEdit : public TLongTextEdit {
public:
    // Both flags record what is in place at the moment of the paste. They have to be taken inside
    // insertFromMimeData, because the action has cleared everything again by the time trigger
    // returns. Each paste overwrites them.
    bool CacheSeen = false;
    bool HandlerSeen = false;
    void insertFromMimeData(const QMimeData*) override
    {
        CacheSeen = RVAEvents().ImageCache != nullptr;
        HandlerSeen = bool(OnImportPicture);
        throw std::runtime_error("Einfügen fehlgeschlagen");
    }
};

} // namespace

TEST(RvaEditActions, AFailingPasteClosesThePictureBracket)
{
    EditorWindow w;
    auto* paste = w.Add<TrvActionPaste>();
    TFailingEdit failing;
    // Aims the action at the failing editor instead of the one in the window.
    paste->SetControl(&failing);
    SetClipboard([](QMimeData* d) { d->setText(QStringLiteral("x")); });
    // Has to exist before the trigger, so that the error message of the failed paste is caught in
    // Asked.
    Boxes boxes;
    paste->trigger();
    EXPECT_TRUE(failing.CacheSeen);
    EXPECT_TRUE(failing.HandlerSeen);
    // The exception must not leave the temporary handler, the image cache or the current action
    // behind, or the next command would start with stale state.
    EXPECT_FALSE(failing.OnImportPicture);
    EXPECT_EQ(RVAEvents().ImageCache, nullptr);
    EXPECT_EQ(RVAEvents().CurrentAction, nullptr);
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_TRUE(boxes.Asked.first().text.contains(QStringLiteral("Einfügen fehlgeschlagen")));

    // An editor with its own handler keeps it and gets no bracket.
    int own = 0;
    failing.OnImportPicture = [&](const QString&, int, int) {
        ++own;
        return QByteArray();
    };
    paste->trigger();
    // The flag was true after the first paste; false now shows that the second one ran without
    // setting up the image cache.
    EXPECT_FALSE(failing.CacheSeen);
    EXPECT_TRUE(failing.OnImportPicture);
}

TEST(RvaEditActions, PasteSpecialOffersTheClipboardsFormats)
{
    EditorWindow w;
    auto* special = w.Add<TrvActionPasteSpecial>();
    EXPECT_EQ(special->text(), QStringLiteral("Einfügen al&s..."));
    EXPECT_TRUE(special->shortcut().isEmpty());
    TRvHtmlImporter importer;
    w.Panel->SetRVHTMLImporter(&importer);
    QStringList entries;
    QList<int> codes;
    int shown = 0;
    // Steers the dialog hook: a negative value cancels, any other value is the index of the entry
    // to pick.
    int choose = -1;
    // Stands in for the user at the modal dialog. It notes what the dialog offers, then cancels or
    // picks an entry. A form of another class gets nullopt, meaning the hook has no answer for it.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* list = qobject_cast<TRVAListDialog*>(form);
        if (!list)
            return std::nullopt;
        ++shown;
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Einfügen als"));
        EXPECT_EQ(list->Label->text(), QStringLiteral("&Einfügen als:"));
        entries = list->Entries();
        codes = list->Codes();
        // The first entry must be preselected. value(0) yields 0 for an empty list, where first()
        // would not be allowed.
        EXPECT_EQ(list->SelectedCode(), codes.value(0));
        if (choose < 0)
            return mrCancel;
        list->SetSelectedIndex(choose);
        return mrOk;
    });
    // With an empty clipboard there is nothing to choose from, so the dialog must not appear at
    // all.
    QApplication::clipboard()->clear();
    w.Settle();
    special->trigger();
    EXPECT_EQ(shown, 0);

    const QByteArray rtf("{\\rtf1\\ansi {\\b fett}}");
    // Nearly every format carries a different text, so the pasted result tells which one was used.
    // The long-text bytes come from a separate document saying "privat".
    SetClipboard([&](QMimeData* d) {
        TL2Document doc;
        doc.setPlainText(QStringLiteral("privat"));
        d->setData(QLatin1String(kLongTextMimeType), BodyBytes(&doc));
        d->setData(kRtfMime, rtf);
        d->setHtml(QStringLiteral("<i>html</i>"));
        d->setText(QStringLiteral("text"));
        d->setData(QStringLiteral("image/png"), Png(3, 3));
    });
    special->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(entries, (QStringList{"Langtext-Format", "Rich Text Format", "HTML Format", "Text", "Unicode Text",
                                    "Bitmapgrafik"}));
    // Codes run parallel to the entries but are not index plus one: HTML sits at index 2 with code
    // 7, and Text follows with code 3. The extra parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(codes, (QList<int>{1, 2, 7, 3, 4, 5}));
    EXPECT_TRUE(w.Edit()->toPlainText().isEmpty());   // cancelled

    // Indexes 3 and 4, Text and Unicode Text, both deliver "text". Index 5, the bitmap, is tested
    // separately below because it adds a picture and no text.
    const struct {
        int index;
        const char* text;
    } picks[] = {{0, "privat"}, {1, "fett"}, {2, "html"}, {3, "text"}, {4, "text"}};
    for (const auto& p : picks) {
        // Each pass starts empty, otherwise the pastes would pile up.
        w.SetText(QString());
        choose = p.index;
        special->trigger();
        EXPECT_EQ(w.Edit()->toPlainText(), QString::fromUtf8(p.text)) << p.index;
    }
    // The RTF's bold text comes in bold.
    w.SetText(QString());
    choose = 1;
    special->trigger();
    w.Select(1, 2);
    EXPECT_EQ(w.Edit()->textCursor().charFormat().fontWeight(), QFont::Bold);
    w.SetText(QString());
    choose = 5;
    special->trigger();
    EXPECT_EQ(PictureCount(w.Edit()->document()), 1);

    // A read-only editor takes nothing and shows no dialog.
    shown = 0;
    w.SetText(QString());
    // choose is still 5, so a dialog that did appear would also insert a picture.
    w.Edit()->setReadOnly(true);
    special->trigger();
    EXPECT_EQ(shown, 0);
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope. An ASSERT added above would return past this line.
    SetModalFormHook({});
}

TEST(RvaEditActions, CharacterCaseSteps)
{
    EditorWindow w;
    auto* charCase = w.Add<TrvActionCharCase>();
    // The steps run lower to upper, upper to capitalised, and anything mixed to lower. Text
    // without letters stays as it is. The sharp s has no single capital counterpart here and
    // stays, so the length does not change. For capitalising, a hyphen starts a new word but a
    // digit does not: "X-RAY 2GO" gives "X-Ray 2go".
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"abc", "ABC"}, {"ABC", "Abc"}, {"aBc", "abc"}, {"123", "123"}, {"hello world", "HELLO WORLD"},
                 {"HELLO WORLD", "Hello World"}, {"straße", "STRAßE"}, {"x-ray 2go", "X-RAY 2GO"},
                 {"X-RAY 2GO", "X-Ray 2go"}};
    for (const auto& c : cases) {
        w.SetText(QString::fromUtf8(c.before));
        // The length is taken from the QString, not from the bytes: "straße" has 6 characters but
        // 7 bytes in UTF-8.
        w.Select(0, int(QString::fromUtf8(c.before).size()));
        EXPECT_TRUE(charCase->isEnabled());
        w.Key(w.Edit(), Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(w.Edit()->toPlainText(), QString::fromUtf8(c.after)) << c.before;
        // The selection must survive the change, so that pressing the key again takes the next
        // step on the same text.
        EXPECT_EQ(w.Selected(), QString::fromUtf8(c.after)) << c.before;
    }

    // Part of a word: the character before decides the word start; formats stay; one undo step.
    w.SetText(QStringLiteral("abc DEF"));
    // Makes positions 2 to 5, "c D", bold. The selections below cross both borders of this run, so
    // the case change has to work across differing formats.
    QTextCursor c = w.Edit()->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);
    w.Select(2, 6);   // "c DE": mixed → lower
    charCase->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("abc deF"));
    w.Select(1, 6);   // "bc de": lower → upper
    charCase->trigger();
    charCase->trigger();   // upper → capitalised: "b" follows "a", so it stays small
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("abc DeF"));
    // Ends after the "D" at position 4, which was bold from the start and has been through three
    // case changes.
    w.Select(3, 5);
    EXPECT_EQ(w.Edit()->textCursor().charFormat().fontWeight(), QFont::Bold);
    // Takes back only the last step, from "abc DeF" to "aBC DEF", and does so in one go although
    // the changed range spans several formats.
    w.Edit()->undo();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("aBC DEF"));

    // No selection: disabled; read-only: unchanged.
    w.Select(1, 1);
    EXPECT_FALSE(charCase->isEnabled());
    w.SetText(QStringLiteral("abc"));
    w.Edit()->setReadOnly(true);
    w.Select(0, 3);
    charCase->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("abc"));
}

TEST(RvaEditActions, ReadOnlyEditorIsNotChanged)
{
    EditorWindow w;
    auto* cut = w.Add<TrvActionCut>();
    auto* paste = w.Add<TrvActionPaste>();
    w.SetText(QStringLiteral("fest"));
    w.Edit()->setReadOnly(true);
    w.Select(0, 4);
    cut->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("fest"));
    // Cut on a read-only editor falls back to copying, so the clipboard is filled while the text
    // stays.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("fest"));   // copied only
    w.Settle();
    // The clipboard holds usable text from the cut above, so it is the read-only state that
    // disables paste.
    EXPECT_FALSE(paste->isEnabled());
    paste->trigger();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("fest"));
}

namespace {

// A PNG header claiming the size, without picture data.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // Starts from a real 1 by 1 picture, so the signature and the chunk layout are genuine and
    // only the size fields get replaced.
    QByteArray png = Png(1, 1);
    // IHDR data follows the signature (8), length (4) and type (4).
    for (int i = 0; i < 4; ++i) {
        // PNG stores both numbers with the highest byte first, width at offset 16 and height at
        // 20. 40000 is 0x00009C40, so the four bytes become 00, 00, 9C, 40.
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    return png;
}

} // namespace

TEST(RvaEditActions, BadClipboardsChangeNothing)
{
    EditorWindow w;
    auto* paste = w.Add<TrvActionPaste>();
    TRvHtmlImporter importer;
    w.Panel->SetRVHTMLImporter(&importer);
    w.SetText(QStringLiteral("bleibt"));
    // The HTML snapshot also covers formats and pictures, so a change that leaves the plain text
    // alone is noticed too.
    const QString before = w.Edit()->toHtml();
    // One broken offer per row: a body cut short, a body of filler bytes, a picture header
    // claiming 40000 by 40000, bytes that are no picture, RTF announcing more binary data than
    // follows, a malformed address list, and HTML one character over the limit. The first body
    // needs its explicit length of 12 because it contains a zero byte.
    const std::function<void(QMimeData*)> bad[] = {
        [](QMimeData* d) { d->setData(QLatin1String(kLongTextMimeType), QByteArray("TVLTBODY\x01\x00\xff\xff", 12)); },
        [](QMimeData* d) { d->setData(QLatin1String(kLongTextMimeType), QByteArray(1000, '\xAB')); },
        [](QMimeData* d) { d->setData(QStringLiteral("image/png"), PngHeader(40000, 40000)); },
        [](QMimeData* d) { d->setData(QStringLiteral("image/png"), QByteArray("kein Bild")); },
        [](QMimeData* d) { d->setData(kRtfMime, QByteArray("{\\rtf1 {{{{ \\bin999999 x")); },
        [](QMimeData* d) { d->setData(QStringLiteral("text/uri-list"), QByteArray("\x01\x02 nix\r\n")); },
        [](QMimeData* d) { d->setHtml(QString(kMaxInsertedHtml + 1, QLatin1Char('x'))); },
    };
    int n = 0;
    for (const auto& fill : bad) {
        SetClipboard(fill);
        // Sets the cursor behind the six letters of "bleibt" with nothing selected.
        w.Select(6, 6);
        paste->trigger();
        // Comparing inside EXPECT_TRUE keeps two full HTML dumps out of a failure message; the row
        // number and the plain text are printed instead.
        EXPECT_TRUE(w.Edit()->toHtml() == before) << n << ": " << w.Edit()->toPlainText().toStdString();
        ++n;
    }
}

TEST(RvaEditActions, CopiedPicturesComeAlongInProcessAndAsBytes)
{
    InitRVActions();
    TLongTextEdit source;
    QTextCursor c(source.document());
    c.insertText(QStringLiteral("Bild "));
    QTextImageFormat img;
    // The image format refers to the picture by name only, so the bytes have to be registered in
    // the same document first.
    img.setName(AddPictureResource(source.document(), Png(5, 6)));
    c.insertImage(img);
    source.selectAll();
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> copied(source.createMimeDataFromSelection());
    EXPECT_EQ(copied->text(), QStringLiteral("Bild "));   // the text alone: no object character
    EXPECT_TRUE(copied->html().contains(QStringLiteral("Bild")));

    // Another process gets the body bytes; this one the fragment itself.
    QMimeData bytes;
    // Carries over nothing but the serialised bytes, so the paste cannot fall back on the fragment
    // held by the copied object. Both ways have to give the same result.
    bytes.setData(QLatin1String(kLongTextMimeType), copied->data(QLatin1String(kLongTextMimeType)));
    for (const QMimeData* data : {static_cast<const QMimeData*>(copied.get()), static_cast<const QMimeData*>(&bytes)}) {
        TLongTextEdit target;
        QTextImageFormat taken;
        taken.setName(AddPictureResource(target.document(), Png(1, 1)));   // a name already in use
        target.textCursor().insertImage(taken);
        // The source picture may arrive under the name the target already uses. It must then get
        // another one, or both images would show the same bytes.
        ASSERT_TRUE(target.PasteLongText(data));
        EXPECT_EQ(target.toPlainText(), QString(QChar(QChar::ObjectReplacementCharacter)) + QStringLiteral("Bild ") +
                                            QChar(QChar::ObjectReplacementCharacter));
        const QList<TL2Picture> pictures = DocumentPictures(target.document());
        // Stops here if a picture is missing, since pictures[1] is read next.
        ASSERT_EQ(pictures.size(), 2);
        EXPECT_NE(pictures[0].Name, pictures[1].Name);
        // The second picture must still be the 5 by 6 one from the source, not the 1 by 1 picture
        // that was there before.
        EXPECT_EQ(PictureBytes(target.document(), pictures[1].Name), Png(5, 6));
    }
}
