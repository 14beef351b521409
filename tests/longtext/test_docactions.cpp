// Tests of the document commands: links, inserts, tables and their cells, colours, page breaks.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "foundation/classregistry.h"
#include "foundation/filedialogs.h"
#include "foundation/filelinks.h"
#include "foundation/usermode.h"
#include "longtext/actions/docitems.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/itemviews.h"
#include "longtext/actions/objectactions.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/tableactions.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/storage/l2body.h"
#include "platform/imagereading.h"
#include "support/progressivejpeg.h"
#include "platform/seams.h"
#include "rvatestkit.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/formbase.h"
#include "editcontrols/textbox.h"

using rvatest::Boxes;
using rvatest::EditorWindow;
using namespace widgetkit;

namespace {

// Runs the editor's commands on a live window through ExecuteOn and RefreshState, then checks the
// resulting QTextDocument: text, formats, tables and undo steps. Dialogs are answered by FormSeam,
// PictureFile or a hook set in the test; the hooks are shared by the whole process, so one has to
// be taken down before the next takes its place. MakeTable, SelectCells and CaretInCell prepare
// tables whose cell texts tell where a cell came from. Refreshed works on the shared gEditor,
// which a test has to point at its own editor first. The later tests also send documents through
// BodyBytes and ReadBody, or compare painted pixels.
const QString kPrefix = QStringLiteral("TDefaultLongTextEditor.");

// Answers the next modal forms of type D: shown, `act` fills them, the answer is `result`.
template <class D>
struct FormSeam {
    // Counts the forms of type D that came up, so a test can also prove that no dialog was opened.
    int Shown = 0;
    FormSeam(std::function<void(D*)> act, int result = mrOk)
    {
        // The hook keeps a pointer to this object, so the seam must stay where it was built and
        // live until the command under test has returned.
        SetModalFormHook([this, act, result](TForm* f) -> std::optional<int> {
            auto* d = qobject_cast<D*>(f);
            // A form of another type is not answered here and is not counted.
            if (!d)
                return std::nullopt;
            ++Shown;
            // Opened without a modal loop, so that `act` works on a visible dialog and control
            // comes straight back.
            f->open();
            ProcessEvents();
            if (act)
                act(d);
            // This merely closes a form that `act` left open. The command sees `result`, not this
            // mrCancel, because the hook's return value is the answer.
            if (f->isVisible())
                f->done(mrCancel);
            return result;
        });
    }
    // Clears the hook instead of restoring an earlier one. Two seams alive together therefore
    // disturb each other: the later one answers, and the first to be destroyed silences both.
    ~FormSeam() { SetModalFormHook({}); }
};

// Replaces the global picture file dialog with a function that returns Answer, and puts the former
// function back at the end. A test sets Answer before each command that asks for a file and may
// change it in between.
struct PictureFile {
    QString Answer;
    int Calls = 0;
    // Member initialisers run before the constructor's body, so this still catches the function
    // that the body then replaces.
    TRVPictureFileDialog Saved = RVPictureFileDialog();
    PictureFile()
    {
        RVPictureFileDialog() = [this](const QString& name, const QString& key) {
            ++Calls;
            // Checks on every call that the commands and dialogs ask with the same template name
            // and the same key for the remembered folder.
            EXPECT_EQ(name, QStringLiteral("PartPictures.Template"));
            EXPECT_EQ(key, QStringLiteral("Part.Pictures.Dir"));
            return Answer;
        };
    }
    ~PictureFile() { RVPictureFileDialog() = Saved; }
};

QString WritePng(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Format of the single character at `pos`. QTextCursor reports the format of the character before
// its position, so the cursor is moved to pos + 1; FormatAt(doc, 0) thus reads the first
// character.
QTextCharFormat FormatAt(QTextDocument* doc, int pos)
{
    QTextCursor c(doc);
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// Looks at the direct children of the root frame, so a table nested in a cell is not found;
// nullptr if there is none. The document owns the table, and a command that removes it leaves an
// old pointer dangling, which is why tests fetch it again after deletions.
QTextTable* FirstTable(QTextDocument* doc)
{
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

// Routes typed characters through the controller like a registered editor.
void TypeThroughController(EditorWindow& w)
{
    // Registration comes first, since the key handler set next relies on the controller's
    // commands.
    RegisterDocumentCommands();
    w.Edit()->OnKeyPress = [](TLongTextEdit* s, QChar& k) { GetRVController()->EditorKeyPress(s, k); };
}

// Types the text key by key (characters beyond ASCII too).
void TypeKeys(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        // Qt's key codes for ASCII letters are those of the capitals, so "w" is sent as Key_W with
        // the text "w". A typographic quote gets key code 0 and is carried by its text alone.
        const int key = ch == QLatin1Char(' ') ? int(Qt::Key_Space) : ch.unicode() < 128 ? int(ch.toUpper().unicode()) : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Builds a fresh table as the editor's sole content and writes row and column into each cell, so
// cell (1, 2) holds "12" and can be recognised after rows or columns have moved. Clearing the
// editor destroys any table made before, so older pointers must not be used afterwards. The caret
// ends in cell (0, 0).
QTextTable* MakeTable(EditorWindow& w, int rows, int cols)
{
    w.Edit()->clear();
    QTextCursor c = w.Edit()->textCursor();
    TRVTableProps p;
    QTextTable* t = InsertRVTable(c, rows, cols, p);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("%1%2").arg(r).arg(col));
    w.Edit()->setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    w.Settle();
    return t;
}

// Puts the anchor into one cell and the position into another; Qt then treats the selection as the
// rectangle between them. The same cell given twice selects nothing and leaves a bare caret.
void SelectCells(EditorWindow& w, QTextTable* t, int r0, int c0, int r1, int c1)
{
    QTextCursor c = w.Edit()->textCursor();
    c.setPosition(t->cellAt(r0, c0).firstCursorPosition().position());
    c.setPosition(t->cellAt(r1, c1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    w.Edit()->setTextCursor(c);
    w.Settle();
}

// A bare caret without a selection, the case in which a command has to work out its cell from the
// position alone.
void CaretInCell(EditorWindow& w, QTextTable* t, int r, int c)
{
    w.Edit()->setTextCursor(t->cellAt(r, c).firstCursorPosition());
    w.Settle();
}

// The command's state for the editor.
TLongTextEdit* gEditor = nullptr;
// The enabled state is worked out in RefreshState, so reading isEnabled alone would give the
// answer of an earlier caret position. gEditor must already point at the current test's editor.
bool Refreshed(TrvAction* a)
{
    a->RefreshState(gEditor);
    return a->isEnabled();
}

} // namespace

// ---- typing links ----

TEST(DocActions, TypedAddressesBecomeLinks)
{
    struct Case {
        const char* typed;
        const char* word;      // the linked text
        const char* target;
        int linkStart;
    };
    // The rows fix where a link begins and ends. The bracket and the typographic quote stay
    // outside, so those links start at 1; a full stop directly after the address stays part of it,
    // while a comma or semicolon ends it. "?" and "=" inside an address do not.
    const Case cases[] = {
        {"www.example.de ", "www.example.de", "http://www.example.de", 0},
        {"info@example.de,", "info@example.de", "mailto:info@example.de", 0},
        {"(www.example.de) ", "www.example.de", "http://www.example.de", 1},
        {"www.example.de. ", "www.example.de.", "http://www.example.de.", 0},
        {"\u201cwww.a.de\u201d ", "www.a.de", "http://www.a.de", 1},
        {"https://x.org/a?b=1;", "https://x.org/a?b=1", "https://x.org/a?b=1", 0},
    };
    EditorWindow w;
    gEditor = w.Edit();
    TypeThroughController(w);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        w.Edit()->clear();
        TypeKeys(w.Edit(), QString::fromUtf8(k.typed));
        w.Settle();
        QTextDocument* doc = w.Edit()->document();
        EXPECT_EQ(doc->toPlainText(), QString::fromUtf8(k.typed));
        // Measured after decoding: a typographic quote takes three bytes in UTF-8 but one position
        // in the document, and the comparison below counts positions.
        const int len = int(QString::fromUtf8(k.word).size());
        // characterCount includes the closing paragraph separator, hence one less to cover just
        // the typed characters.
        for (int i = 0; i < doc->characterCount() - 1; ++i) {
            const QTextCharFormat f = FormatAt(doc, i);
            const bool inside = i >= k.linkStart && i < k.linkStart + len;
            EXPECT_EQ(f.isAnchor(), inside) << i;
            if (inside)
                EXPECT_EQ(f.anchorHref(), QString::fromUtf8(k.target));
        }
        // The caret stands after everything typed.
        EXPECT_EQ(w.Edit()->textCursor().position(), doc->characterCount() - 1);
    }
    // The next character after a link end is plain; words that are no address stay plain.
    w.Edit()->clear();
    TypeKeys(w.Edit(), QStringLiteral("www.a.de x kein.wort "));
    w.Settle();
    QTextDocument* doc = w.Edit()->document();
    EXPECT_TRUE(FormatAt(doc, 0).isAnchor());
    EXPECT_FALSE(FormatAt(doc, 9).isAnchor());
    EXPECT_FALSE(FormatAt(doc, 11).isAnchor());
}

TEST(DocActions, LinkDetectionIgnoresHugeWordsAndReadOnlyEditors)
{
    EditorWindow w;
    gEditor = w.Edit();
    TypeThroughController(w);
    // This is the controller's own command, found by its name, so the registration in
    // TypeThroughController must have run before.
    auto* link = qobject_cast<TrvActionInsertHyperlink*>(GetRVController()->Action("rvActionInsertHyperlink1"));
    ASSERT_TRUE(link);
    // The word begins like an address that would be linked, so its length of 100,004 characters is
    // what keeps it plain.
    w.Edit()->setPlainText(QStringLiteral("www.") + QString(100000, QLatin1Char('a')));
    w.Edit()->moveCursor(QTextCursor::End);
    link->DetectURL(w.Edit());
    EXPECT_FALSE(FormatAt(w.Edit()->document(), 0).isAnchor());
    w.Edit()->setPlainText(QStringLiteral("www.a.de"));
    w.Edit()->moveCursor(QTextCursor::End);
    // The same short address becomes a link when typed in the test above; here the read-only state
    // is the one thing that prevents it.
    w.Edit()->setReadOnly(true);
    link->DetectURL(w.Edit());
    EXPECT_FALSE(FormatAt(w.Edit()->document(), 0).isAnchor());
}

// ---- the hyperlink command ----

TEST(DocActions, HyperlinkDialogShowsTheSelection)
{
    EditorWindow w;
    gEditor = w.Edit();
    RegisterDocumentCommands();
    auto* link = w.Add<TrvActionInsertHyperlink>();
    EXPECT_EQ(link->text(), QStringLiteral("Hyper&link..."));
    EXPECT_EQ(link->ValidProperties, 1012);
    w.SetText(QStringLiteral("eins zwei"));
    link->ApplyHyperlink(w.Edit(), QString());   // nothing selected: nothing
    // "eins" covers positions 0 to 4 and "zwei" 5 to 9. The blank between them stays unlinked, so
    // a selection of the whole text holds two links and plain text.
    w.Select(0, 4);
    link->ApplyHyperlink(w.Edit(), QStringLiteral("http://a.de"));
    w.Select(5, 9);
    link->ApplyHyperlink(w.Edit(), QStringLiteral("http://b.de"));
    {
        // Two links with different targets: empty target.
        QString target = QStringLiteral("?"), text;
        // Answered with mrCancel so that both links are still there, unchanged, for the next
        // block.
        FormSeam<TTRVActionPropertyHyperLink> seam([&](TTRVActionPropertyHyperLink* d) {
            target = d->txtTarget->text();
            text = d->txtText->text();
            EXPECT_FALSE(d->txtText->isEnabled());
        }, mrCancel);
        w.Select(0, 9);
        link->ExecuteOn(w.Edit());
        EXPECT_EQ(seam.Shown, 1);
        EXPECT_EQ(target, QString());
        EXPECT_EQ(text, QStringLiteral("eins zwei"));
    }
    {
        // One link: its target; the caret in a link selects it.
        QString target;
        FormSeam<TTRVActionPropertyHyperLink> seam([&](TTRVActionPropertyHyperLink* d) {
            target = d->txtTarget->text();
        }, mrCancel);
        // A caret in the middle of "eins" with nothing selected: the command has to widen it to
        // the whole link before the dialog opens.
        w.Select(2, 2);
        link->ExecuteOn(w.Edit());
        EXPECT_EQ(target, QStringLiteral("http://a.de"));
        EXPECT_EQ(w.Selected(), QStringLiteral("eins"));
    }
    {
        // A line break in the selection.
        w.SetText(QStringLiteral("a\nb"));
        // The paragraph break counts as one position, so 0 to 3 covers "a", the break and "b".
        // Such a selection has no single-line text to edit; the field shows a placeholder in the
        // button colour and is locked.
        w.Select(0, 3);
        QString text;
        QColor base;
        FormSeam<TTRVActionPropertyHyperLink> seam([&](TTRVActionPropertyHyperLink* d) {
            text = d->txtText->text();
            base = d->txtText->palette().color(QPalette::Base);
            EXPECT_FALSE(d->txtText->isEnabled());
        }, mrCancel);
        link->ExecuteOn(w.Edit());
        EXPECT_EQ(text, QStringLiteral("<<Auswahl>>"));
        EXPECT_EQ(base, ToQColor(tcolor::clBtnFace));
    }
    {
        // Read-only: no attribute page, nothing to change.
        w.Edit()->setReadOnly(true);
        // The starting values are the opposite of what is expected, so the checks also fail if the
        // dialog never comes up.
        int pages = -1;
        bool okEnabled = true, textEnabled = true;
        FormSeam<TTRVActionPropertyHyperLink> seam([&](TTRVActionPropertyHyperLink* d) {
            pages = d->Pages->count();
            okEnabled = d->btnOk->isEnabled();
            textEnabled = d->txtTarget->isEnabled();
        }, mrCancel);
        link->ExecuteOn(w.Edit());
        EXPECT_EQ(pages, 1);
        EXPECT_FALSE(okEnabled);
        EXPECT_FALSE(textEnabled);
        w.Edit()->setReadOnly(false);
    }
}

// The link page's labels show their access keys (no literal "&") and Alt+key reaches the field.
TEST(DocActions, HyperlinkDialogLabelsLeadToTheirFields)
{
    TTRVActionPropertyHyperLink d;
    widgetkit::ShowOffscreen(&d);
    // Focus and Alt shortcuts depend on an active window, so the test waits for activation before
    // sending keys.
    d.activateWindow();
    (void)QTest::qWaitForWindowActive(&d, widgetkit::kStateWaitMs);
    // A label whose text holds an "&" but has no buddy would show the sign as plain text, since
    // QLabel turns it into an access key only with a buddy.
    for (QLabel* label : d.pgLink->findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('&')))
            EXPECT_TRUE(label->buddy()) << label->text().toStdString();
    // Starting in the text field makes Alt+Z prove something: it has to move the focus to the
    // target, and Alt+E has to bring it back.
    d.txtText->setFocus();
    widgetkit::KeyClick(d.txtText, Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.txtTarget);
    widgetkit::KeyClick(d.txtTarget, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.txtText);
}

TEST(DocActions, HyperlinkDialogButtonsAndTargets)
{
    EditorWindow w;
    gEditor = w.Edit();
    RegisterDocumentCommands();
    auto* link = w.Add<TrvActionInsertHyperlink>();
    // Line breaks are dropped from a target without replacement, and one that is too long is cut
    // to kMaxLinkTarget rather than refused.
    EXPECT_EQ(link->NormalizeTarget(QStringLiteral("a\r\nb")), QStringLiteral("ab"));
    EXPECT_EQ(link->NormalizeTarget(QString(2 * 1024 * 1024, QLatin1Char('x'))).size(), kMaxLinkTarget);
    link->SpaceFiller = QStringLiteral("%20");
    EXPECT_EQ(link->NormalizeTarget(QStringLiteral("a b")), QStringLiteral("a%20b"));
    // Back to a plain blank, so that the link inserted further down is not changed by the filler
    // tried here.
    link->SpaceFiller = QStringLiteral(" ");

    TTRVActionPropertyHyperLink d;
    // The hook returns a path in place of the file dialog; the expected text comes from the same
    // MakeFileLink that forms file links elsewhere.
    SetFileDialogHook([](const TFileDialogRequest&) { return QStringLiteral("/tmp/Ordner/Datei.txt"); });
    d.TargetButtonClick();
    SetFileDialogHook({});
    EXPECT_EQ(d.txtTarget->text(), MakeFileLink(QStringLiteral("/tmp/Ordner/Datei.txt"), 0));
    d.ClearTargetClick();
    EXPECT_TRUE(d.txtTarget->text().isEmpty());
    d.cmbText->SetColor(tcolor::clRed);
    d.cmbTextBack->SetColor(tcolor::clYellow);
    // Ticking the box after the colours are set must copy both into the hover fields and lock the
    // hover text colour.
    d.cbDefault->setChecked(true);
    EXPECT_EQ(d.cmbHoverText->Color(), tcolor::clRed);
    EXPECT_EQ(d.cmbHoverTextBack->Color(), tcolor::clYellow);
    EXPECT_FALSE(d.cmbHoverText->isEnabled());

    // Inserting without a selection: text with the link look; the colours come back into the action.
    w.SetText(QString());
    {
        FormSeam<TTRVActionPropertyHyperLink> seam([](TTRVActionPropertyHyperLink* f) {
            f->txtText->setText(QStringLiteral("Hier"));
            // The line break at the end has to vanish on the way into the document, while the rest
            // of the target arrives letter for letter.
            f->txtTarget->setText(QStringLiteral("javascript:alert(1)\r\n"));
            f->cmbText->SetColor(tcolor::clGreen);
            // Runs the dialog's own OK handling on the filled fields; the seam by itself would
            // merely close the form.
            f->OkClick();
        });
        link->ExecuteOn(w.Edit());
    }
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Hier"));
    const QTextCharFormat f = FormatAt(w.Edit()->document(), 0);
    EXPECT_TRUE(f.isAnchor());
    EXPECT_EQ(f.anchorHref(), QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(CharColor(f), tcolor::clGreen);
    EXPECT_TRUE(f.fontUnderline());
    // The colour chosen in the dialog is kept in the action, not just in the inserted text.
    EXPECT_EQ(link->Color, tcolor::clGreen);

    // An unregistered dialog class: nothing happens.
    UnregisterClass(&TTRVActionPropertyHyperLink::staticMetaObject);
    // The command finds its dialog through the class registry. Without the class it has to return
    // quietly, and the count of 0 shows that no form was opened.
    FormSeam<TTRVActionPropertyHyperLink> none(nullptr);
    link->ExecuteOn(w.Edit());
    EXPECT_EQ(none.Shown, 0);
    // The registry outlives this test, so the classes are put back for those that run after it.
    RegisterActionPropertyDialogs();
}

TEST(DocActions, RemovingLinksRestoresPlainLooksAndPictures)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* link = w.Add<TrvActionInsertHyperlink>();
    // Three red, bold letters, a plain blank and then a picture at position 4 make five positions,
    // which is why the selections below run from 0 to 5.
    w.SetText(QStringLiteral("rot "));
    QTextCharFormat red;
    SetCharColor(red, tcolor::clRed);
    SetCharFontStyles(red, rvfsBold);
    QTextCursor c = w.Edit()->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    c.mergeCharFormat(red);
    c.setPosition(4);
    InsertDocumentPicture(c, widgetkit::FilledPng(QSize(4, 4), Qt::red));
    w.Select(0, 5);
    link->ApplyHyperlink(w.Edit(), QStringLiteral("http://a.de"));
    QTextDocument* doc = w.Edit()->document();
    EXPECT_TRUE(FormatAt(doc, 0).isAnchor());
    // The link's blue has replaced the red. The former look must therefore be kept with the link,
    // otherwise the red and bold checked at the end could not come back.
    EXPECT_EQ(CharColor(FormatAt(doc, 0)), tcolor::clBlue);
    EXPECT_TRUE(FormatAt(doc, 4).isAnchor());
    EXPECT_EQ(FormatAt(doc, 4).anchorHref(), QStringLiteral("http://a.de"));
    // One undo step.
    w.Edit()->undo();
    EXPECT_FALSE(FormatAt(doc, 0).isAnchor());
    EXPECT_FALSE(FormatAt(doc, 4).isAnchor());
    w.Edit()->redo();
    EXPECT_TRUE(FormatAt(doc, 4).isAnchor());
    // Removed: plain values back, the picture plain again.
    w.Select(0, 5);
    // An empty target means removing the link rather than setting one to nowhere.
    link->ApplyHyperlink(w.Edit(), QString());
    const QTextCharFormat plain = FormatAt(doc, 0);
    EXPECT_FALSE(plain.isAnchor());
    EXPECT_EQ(CharColor(plain), tcolor::clRed);
    EXPECT_TRUE(CharBold(plain));
    EXPECT_FALSE(plain.fontUnderline());
    EXPECT_FALSE(FormatAt(doc, 4).isAnchor());
    // Removing the link must leave the picture's own format in place; turned into a plain
    // character format, it would no longer be drawn as a picture.
    EXPECT_TRUE(FormatAt(doc, 4).isImageFormat());
}

// ---- inserting ----

TEST(DocActions, InsertsPicturesLinesAndNoSymbol)
{
    EditorWindow w;
    gEditor = w.Edit();
    Boxes boxes;
    PictureFile file;
    QTemporaryDir dir;
    auto* picture = w.Add<TrvActionInsertPicture>();
    auto* line = w.Add<TrvActionInsertHLine>();
    auto* symbol = w.Add<TrvActionInsertSymbol>();
    EXPECT_EQ(picture->text(), QStringLiteral("&Grafik..."));
    w.SetText(QStringLiteral("abcdef"));
    // Six times the size expected below: 1200 x 600 has to arrive as 200 x 100, which shows the
    // shrinking and the kept proportions at once.
    file.Answer = WritePng(dir, QStringLiteral("gross.png"), 1200, 600);
    picture->ExecuteOn(w.Edit());
    TPictureItem item;
    ForEachPictureItem(w.Edit()->document(), [&](const TPictureItem& p) {
        item = p;
        return false;
    });
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(PictureItemSize(w.Edit()->document(), item), QSize(200, 100));
    EXPECT_TRUE(PictureItemName(item.Format).isEmpty());
    EXPECT_TRUE(boxes.Asked.isEmpty());

    // A damaged file: message 224 under "Fehler", the document unchanged.
    QFile bad(dir.filePath(QStringLiteral("kaputt.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The bytes open with the PNG signature and continue with rubbish, so the file is recognised
    // as a PNG but cannot be decoded.
    bad.write("\x89PNG\r\n\x1a\nnonsense");
    bad.close();
    file.Answer = bad.fileName();
    // HTML is compared instead of plain text, so a change of formats or a picture left behind
    // would be noticed too.
    const QString before = w.Edit()->toHtml();
    picture->ExecuteOn(w.Edit());
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_TRUE(boxes.Asked.first().text.contains(QStringLiteral("Das Bild konnte nicht eingefügt werden.")));
    EXPECT_EQ(boxes.Asked.first().caption, QStringLiteral("Fehler"));
    EXPECT_EQ(w.Edit()->toHtml(), before);

    // A line in mid-paragraph splits it.
    w.SetText(QStringLiteral("abcdef"));
    w.Select(3, 3);
    line->ExecuteOn(w.Edit());
    QTextDocument* doc = w.Edit()->document();
    // "abc", the line in a paragraph of its own, and "def". The undo after it has to join all
    // three in one step.
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), QStringLiteral("abc"));
    EXPECT_TRUE(IsLineBlock(doc->findBlockByNumber(1).blockFormat()));
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QStringLiteral("def"));
    w.Edit()->undo();
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("abcdef"));

    const QString html = w.Edit()->toHtml();
    // The symbol command changes nothing in the document although it reports itself as enabled.
    symbol->ExecuteOn(w.Edit());
    EXPECT_EQ(w.Edit()->toHtml(), html);
    EXPECT_TRUE(Refreshed(symbol));
}

// ---- new tables ----

TEST(DocActions, NewTablesTakeTheActionsValues)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* insert = w.Add<TrvActionInsertTable>();
    insert->SettingsPrefix = kPrefix;
    // The settings are stored under kPrefix, outside the window, and would carry over to later
    // tests. Both get a known start value here and return to it after each change below.
    WriteTableColWidth(300, kPrefix);
    WriteTablesBorderless(false, kPrefix);
    w.SetText(QString());
    {
        // No action is passed, so the dialog is accepted with the values it opens with, which give
        // a table of 2 x 2.
        FormSeam<TRVInsertTableDialog> seam(nullptr);
        insert->ExecuteOn(w.Edit());
        EXPECT_EQ(seam.Shown, 1);
    }
    QTextTable* t = FirstTable(w.Edit()->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 2);
    TRVTableProps p = TableProps(t);
    // A negative best width is a percentage: -100 becomes the table width of 100 percent checked
    // below, and the two columns share it at 50 percent each.
    EXPECT_EQ(p.BestWidth, -100);
    EXPECT_EQ(p.BorderWidth, 0);
    EXPECT_EQ(p.CellBorderWidth, 1);
    EXPECT_EQ(p.CellPadding, 1);
    EXPECT_EQ(t->format().width(), QTextLength(QTextLength::PercentageLength, 100));
    const QList<QTextLength> widths = t->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_EQ(widths.at(0), QTextLength(QTextLength::PercentageLength, 50));
    // After inserting, the caret stands in the first cell, ready for typing.
    EXPECT_EQ(t->cellAt(w.Edit()->textCursor()).row(), 0);
    EXPECT_EQ(t->cellAt(w.Edit()->textCursor()).column(), 0);
    EXPECT_EQ(t->cellAt(0, 0).format().toTableCellFormat().leftBorder(), 1);
    w.Edit()->undo();
    EXPECT_FALSE(FirstTable(w.Edit()->document()));

    // Column widths in an automatic table, kept within 50 and 500.
    struct WidthCase {
        int setting;
        int expected;
    };
    for (const WidthCase k : {WidthCase{20, 50}, WidthCase{900, 500}, WidthCase{120, 120}}) {
        WriteTableColWidth(k.setting, kPrefix);
        QTextCursor c = w.Edit()->textCursor();
        QTextTable* auto_ = InsertRVTable(c, 1, 2, TRVTableProps());
        // With 0 the table has no width of its own, so the stored column width applies to the
        // columns: 20 is raised to 50, 900 lowered to 500, and 120 stays. The tests above with a
        // percentage width do not use it.
        insert->ApplyTableSettings(auto_, 0);
        EXPECT_EQ(CellBestWidth(auto_->cellAt(0, 1)), k.expected);
        EXPECT_EQ(auto_->format().columnWidthConstraints().value(0), QTextLength(QTextLength::FixedLength, k.expected));
    }
    WriteTableColWidth(300, kPrefix);

    // Ctrl held or borderless tables: no borders.
    for (int round = 0; round < 2; ++round) {
        // Round 0 tests the held key while the stored setting is off, round 1 the setting without
        // the key. Resetting both at the end of a round keeps a single cause at work at a time.
        if (round == 0)
            SetKeyboardShiftHook([] { return 4; });
        else
            WriteTablesBorderless(true, kPrefix);
        QTextCursor c = w.Edit()->textCursor();
        QTextTable* bare = InsertRVTable(c, 1, 1, TRVTableProps());
        insert->ApplyTableSettings(bare, -100);
        EXPECT_EQ(TableProps(bare).BorderWidth, 0);
        EXPECT_EQ(TableProps(bare).CellBorderWidth, 0);
        SetKeyboardShiftHook({});
        WriteTablesBorderless(false, kPrefix);
    }
}

TEST(DocActions, TableSizePickerInsertsOneMoreRowAndColumn)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* insert = w.Add<TrvActionInsertTable>();
    int closed = 0;
    // Called for every closing, by cancel or by choice, so the count goes to 1 and then to 2.
    insert->OnCloseTableSizeDialog = [&](QObject*) { ++closed; };
    w.SetText(QString());
    insert->ShowTableSizeDialog(w.Edit(), QRect(10, 10, 1, 1));
    ASSERT_TRUE(insert->TableSizePicker());
    EXPECT_EQ(insert->TableSizePicker()->Info->text(), QStringLiteral("Abbrechen"));
    insert->TableSizePicker()->Cancel();
    w.Settle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(FirstTable(w.Edit()->document()));
    insert->ShowTableSizeDialog(w.Edit(), QRect(10, 10, 1, 1));
    // Row and column are indexes that start at 0: picking (2, 3) marks three rows and four
    // columns.
    insert->TableSizePicker()->Pick(2, 3);
    w.Settle();
    EXPECT_EQ(closed, 2);
    QTextTable* t = FirstTable(w.Edit()->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows(), 3);
    EXPECT_EQ(t->columns(), 4);
    EXPECT_FALSE(insert->TableSizePicker());
}

// Without a mouse: the arrows grow and shrink the marked block from the first cell on,
// Return inserts it, Esc closes without a table; the keys come to the open picker as the window system sends them.
TEST(DocActions, TableSizePickerWorksByKeys)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* insert = w.Add<TrvActionInsertTable>();
    // Looks up the open popup anew for every key, since a key may close it. The ASSERT inside
    // leaves just this lambda, not the test, so the loop below checks the picker again itself.
    const auto press = [](const QList<Qt::Key>& keys) {
        for (const Qt::Key key : keys) {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_TRUE(popup) << "no picker open for key " << key;
            QTest::keyClick(popup->windowHandle(), key);
            ProcessEvents();
        }
    };
    const struct {
        const char* name;
        // The first arrow already moves on from cell (1, 1). "grow" runs 2 x 1, 2 x 2, 2 x 3, 3 x
        // 3; "shrink" reaches 2 x 4, goes back to 1 x 3, and its second Up changes nothing. Eleven
        // steps to the right end at column 10.
        QList<Qt::Key> keys;
        QString shown;   // the picker's text before the last key
        int rows, columns;   // 0: no table
    } cases[] = {
        {"grow", {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}, "3 x 3", 3, 3},
        {"shrink",
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up, Qt::Key_Enter},
         "1 x 3", 1, 3},
        {"past the edge", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                           Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
         "1 x 10", 1, 10},
        {"esc", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape}, "2 x 2", 0, 0},
        {"return on nothing", {Qt::Key_Return}, "Abbrechen", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.SetText(QStringLiteral("davor"));
        // The caret goes behind the text so that the table is inserted after "davor" and the text
        // in front can be checked.
        w.Edit()->moveCursor(QTextCursor::End);
        insert->ShowTableSizeDialog(w.Edit(), QRect(10, 10, 1, 1));
        ProcessEvents();
        ASSERT_TRUE(insert->TableSizePicker());
        ASSERT_EQ(QApplication::activePopupWidget(), insert->TableSizePicker());
        // Everything but the last key, because that one closes the picker and its text could no
        // longer be read. For "return on nothing" this sends no key at all.
        press(c.keys.mid(0, c.keys.size() - 1));
        ASSERT_TRUE(insert->TableSizePicker());
        EXPECT_EQ(insert->TableSizePicker()->Info->text(), c.shown);
        press({c.keys.last()});
        w.Settle();
        EXPECT_FALSE(insert->TableSizePicker());
        EXPECT_FALSE(QApplication::activePopupWidget());
        QTextTable* t = FirstTable(w.Edit()->document());
        if (c.rows == 0) {
            EXPECT_FALSE(t);
            EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("davor"));
            continue;
        }
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rows(), c.rows);
        EXPECT_EQ(t->columns(), c.columns);
        EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("davor")));
    }
}

// ---- table editing ----

TEST(DocActions, RowsAndColumnsComeAndGo)
{
    EditorWindow w;
    gEditor = w.Edit();
    Boxes boxes;
    auto* below = w.Add<TrvActionTableInsertRowsBelow>();
    auto* above = w.Add<TrvActionTableInsertRowsAbove>();
    auto* right = w.Add<TrvActionTableInsertColRight>();
    auto* delRows = w.Add<TrvActionTableDeleteRows>();
    auto* delCols = w.Add<TrvActionTableDeleteCols>();
    EXPECT_TRUE(below->AllowMultiple);
    QTextTable* t = MakeTable(w, 3, 3);
    // Elsewhere one row, unasked.
    CaretInCell(w, t, 1, 1);
    int asked = 0;
    SetModalFormHook([&](TForm* f) -> std::optional<int> {
        ++asked;
        EXPECT_EQ(f->Caption(), QStringLiteral("Zeilen hinzufügen"));
        // The spin box is searched by type, as the hook sees just the general form. If it is
        // missing, the preset number is accepted and the row counts below fail.
        if (auto* spin = f->findChild<QSpinBox*>())
            spin->setValue(2);
        return mrOk;
    });
    below->ExecuteOn(w.Edit());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(t->rows(), 4);
    // In the last row: asked, 2 more.
    CaretInCell(w, t, 3, 0);
    // The table has four rows by now, so row 3 is the last one; the two rows from the spin box
    // make six.
    below->ExecuteOn(w.Edit());
    SetModalFormHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t->rows(), 6);
    // No hook answers from here on: the commands have to add a single row and a single column
    // without a question.
    above->ExecuteOn(w.Edit());
    EXPECT_EQ(t->rows(), 7);
    right->ExecuteOn(w.Edit());
    EXPECT_EQ(t->columns(), 4);
    // Each command undoes in one step.
    w.Edit()->undo();
    EXPECT_EQ(t->columns(), 3);

    // First row merged over two columns; two columns selected: only those go.
    t = MakeTable(w, 3, 3);
    // Qt's order is row, column, number of rows, number of columns: this joins the first two cells
    // of the top row.
    t->mergeCells(0, 0, 1, 2);
    SelectCells(w, t, 1, 0, 2, 1);
    EXPECT_TRUE(Refreshed(delCols));
    delCols->ExecuteOn(w.Edit());
    // The pointer is fetched again because the command may have removed the table.
    t = FirstTable(w.Edit()->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columns(), 1);
    EXPECT_EQ(t->rows(), 3);
    // Columns 0 and 1 are gone, so the text "12" of the former column 2 now stands in column 0.
    EXPECT_EQ(t->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("12"));

    // A cell merged over three rows loses only the deleted one.
    t = MakeTable(w, 3, 3);
    t->mergeCells(0, 2, 3, 1);
    SelectCells(w, t, 1, 0, 1, 1);
    delRows->ExecuteOn(w.Edit());
    t = FirstTable(w.Edit()->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows(), 2);
    // The merged cell spanned three rows and loses one. Row 2 has moved up to row 1, as its text
    // "20" shows.
    EXPECT_EQ(t->cellAt(0, 2).rowSpan(), 2);
    EXPECT_EQ(t->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("20"));

    // Deleting all rows deletes the table.
    t = MakeTable(w, 3, 3);
    // One selected cell per row is enough for the row command, so a single column marked from top
    // to bottom stands for all rows.
    SelectCells(w, t, 0, 1, 2, 1);
    delRows->ExecuteOn(w.Edit());
    EXPECT_FALSE(FirstTable(w.Edit()->document()));
}

TEST(DocActions, TenThousandRowTablesStayWhole)
{
    // A body with a 10,000-row table reads whole; the row question is bounded
    // by 1,000; the command undoes in one step.
    TL2Document source;
    {
        QTextCursor c(&source);
        // Groups the building of the table into a single edit, so the document does not react to
        // 10,000 rows one change at a time.
        c.beginEditBlock();
        QTextTable* t = InsertRVTable(c, 10000, 1, TRVTableProps());
        ASSERT_TRUE(t);
        // Text in the very last row proves that reading does not stop early; the row count alone
        // would not show a lost content.
        t->cellAt(9999, 0).firstCursorPosition().insertText(QStringLiteral("letzte"));
        c.endEditBlock();
    }
    const QByteArray body = BodyBytes(&source);
    EditorWindow w;
    gEditor = w.Edit();
    auto* below = w.Add<TrvActionTableInsertRowsBelow>();
    // QBuffer takes a non-const array, hence the cast. It is opened for reading, so the bytes are
    // not changed.
    QBuffer in(const_cast<QByteArray*>(&body));
    in.open(QIODevice::ReadOnly);
    ASSERT_EQ(ReadBody(&in, w.Edit()->document()), TBodyRead::Ok);
    w.Settle();
    QTextTable* t = FirstTable(w.Edit()->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows(), 10000);
    const QString text = w.Edit()->toPlainText();
    CaretInCell(w, t, 9999, 0);
    SetModalFormHook([](TForm* f) -> std::optional<int> {
        // 5000 is more than the question accepts: 1,000 rows are added and the table ends at
        // 11,000.
        if (auto* spin = f->findChild<QSpinBox*>())
            spin->setValue(5000);
        return mrOk;
    });
    below->ExecuteOn(w.Edit());
    SetModalFormHook({});
    EXPECT_EQ(t->rows(), 11000);
    EXPECT_EQ(t->cellAt(9999, 0).firstCursorPosition().block().text(), QStringLiteral("letzte"));
    w.Edit()->undo();
    EXPECT_EQ(t->rows(), 10000);
    EXPECT_EQ(w.Edit()->toPlainText(), text);
}

TEST(DocActions, MergeAndSplitCells)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* merge = w.Add<TrvActionTableMergeCells>();
    auto* split = w.Add<TrvActionTableSplitCells>();
    QTextTable* t = MakeTable(w, 3, 3);
    CaretInCell(w, t, 0, 0);
    // A single cell has nothing to be merged with, so the command is off until a block is
    // selected.
    EXPECT_FALSE(Refreshed(merge));
    SelectCells(w, t, 0, 0, 1, 1);
    EXPECT_TRUE(Refreshed(merge));
    merge->ExecuteOn(w.Edit());
    EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 2);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    // Starting at -1 and 0 makes sure the checks see values written by SelectedCellBounds. After
    // the merge the selection still counts as the full block of 2 x 2.
    int top = -1, left = -1, rows = 0, cols = 0;
    ASSERT_TRUE(SelectedCellBounds(w.Edit(), t, top, left, rows, cols));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 2);

    // Back to the original cells.
    EXPECT_TRUE(Refreshed(split));
    {
        bool rowsBox = false, colsBox = false, original = false;
        FormSeam<TRVSplitCellsDialog> seam([&](TRVSplitCellsDialog* d) {
            // For a merged cell the dialog offers its rows and columns ticked, and the way back to
            // the original cells as well.
            rowsBox = d->cbRows->isEnabled() && d->cbRows->isChecked();
            colsBox = d->cbCols->isEnabled() && d->cbCols->isChecked();
            original = d->rbOriginal->isEnabled();
            d->rbOriginal->setChecked(true);
        });
        split->ExecuteOn(w.Edit());
        EXPECT_TRUE(rowsBox);
        EXPECT_TRUE(colsBox);
        EXPECT_TRUE(original);
    }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // Inside a merged cell, cellAt returns the top left cell with its own row and column.
            // Finding r and c at every place shows that the four cells are separate again.
            EXPECT_EQ(t->cellAt(r, c).row(), r);
            EXPECT_EQ(t->cellAt(r, c).column(), c);
        }

    // One cell into three columns: five columns, the other rows joined across.
    CaretInCell(w, t, 1, 1);
    {
        FormSeam<TRVSplitCellsDialog> seam([](TRVSplitCellsDialog* d) {
            // An ordinary single cell was never merged, so neither the original cells nor merging
            // first can be chosen.
            EXPECT_FALSE(d->rbOriginal->isEnabled());
            EXPECT_FALSE(d->cbMerge->isEnabled());
            d->ColsSpin->setValue(3);
            d->RowsSpin->setValue(1);
        });
        split->ExecuteOn(w.Edit());
    }
    // Two columns are added, 3 + 3 - 1 = 5. The split cell fills columns 1 to 3 of its row; in the
    // other rows the old column 1 spans these three, and the old column 2 becomes column 4.
    EXPECT_EQ(t->columns(), 5);
    EXPECT_EQ(t->cellAt(1, 1).columnSpan(), 1);
    EXPECT_EQ(t->cellAt(1, 2).column(), 2);
    EXPECT_EQ(t->cellAt(1, 3).column(), 3);
    EXPECT_EQ(t->cellAt(0, 1).columnSpan(), 3);
    EXPECT_EQ(t->cellAt(2, 1).columnSpan(), 3);
    EXPECT_EQ(t->cellAt(0, 4).column(), 4);
    w.Edit()->undo();
    EXPECT_EQ(t->columns(), 3);
}

TEST(DocActions, SelectionsAlignmentsAndBorders)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* top = w.Add<TrvActionTableCellVAlignTop>();
    auto* middle = w.Add<TrvActionTableCellVAlignMiddle>();
    auto* bottom = w.Add<TrvActionTableCellVAlignBottom>();
    auto* standard = w.Add<TrvActionTableCellVAlignDefault>();
    auto* leftBorder = w.Add<TrvActionTableCellLeftBorder>();
    auto* allBorders = w.Add<TrvActionTableCellAllBorders>();
    auto* noBorders = w.Add<TrvActionTableCellNoBorders>();
    auto* selectTable = w.Add<TrvActionTableSelectTable>();
    auto* selectCell = w.Add<TrvActionTableSelectCell>();
    auto* selectRows = w.Add<TrvActionTableSelectRows>();
    EXPECT_EQ(selectTable->text(), QStringLiteral("Tabelle &markieren"));
    QTextTable* t = MakeTable(w, 3, 3);

    // Mixed alignments: none checked.
    CaretInCell(w, t, 0, 0);
    top->ExecuteOn(w.Edit());
    CaretInCell(w, t, 1, 0);
    bottom->ExecuteOn(w.Edit());
    SelectCells(w, t, 0, 0, 1, 0);
    // With top and bottom both in the selection no single alignment is true, so none of the four
    // may be checked, although all stay usable.
    for (TrvAction* a : std::initializer_list<TrvAction*>{top, middle, bottom, standard}) {
        EXPECT_TRUE(Refreshed(a));
        EXPECT_FALSE(a->isChecked());
    }
    middle->ExecuteOn(w.Edit());
    // The check marks are worked out in RefreshState, so both commands are refreshed after the
    // change before they are read.
    top->RefreshState(w.Edit());
    middle->RefreshState(w.Edit());
    EXPECT_FALSE(top->isChecked());
    EXPECT_TRUE(middle->isChecked());
    EXPECT_EQ(CellVAlign(t->cellAt(1, 0)), rvcMiddle);

    // "Linker Rahmen" hides only the left sides.
    SelectCells(w, t, 0, 0, 0, 1);
    leftBorder->RefreshState(w.Edit());
    // Checked means that the side is visible in the selected cells; the command then switches it
    // off, and with it the check mark of "all borders".
    EXPECT_TRUE(leftBorder->isChecked());
    leftBorder->ExecuteOn(w.Edit());
    // The first entry of the list is the left side. The cell in row 1 lies outside the selection
    // and keeps all four.
    EXPECT_EQ(CellVisibleBorders(t->cellAt(0, 0)), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(CellVisibleBorders(t->cellAt(0, 1)), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(CellVisibleBorders(t->cellAt(1, 0)), (QList<bool>{true, true, true, true}));
    leftBorder->RefreshState(w.Edit());
    EXPECT_FALSE(leftBorder->isChecked());
    allBorders->RefreshState(w.Edit());
    EXPECT_FALSE(allBorders->isChecked());
    allBorders->ExecuteOn(w.Edit());
    EXPECT_EQ(CellVisibleBorders(t->cellAt(0, 0)), (QList<bool>{true, true, true, true}));
    noBorders->ExecuteOn(w.Edit());
    EXPECT_EQ(CellVisibleBorders(t->cellAt(0, 1)), (QList<bool>{false, false, false, false}));
    // The hidden sides keep their width.
    EXPECT_EQ(t->cellAt(0, 1).format().toTableCellFormat().leftBorder(), 1);

    // Cell border width 0: the border commands are off.
    TRVTableProps p = TableProps(t);
    // The values are read, changed and written back as a whole so that the table's other settings
    // stay as they are.
    p.CellBorderWidth = 0;
    SetTableProps(t, p);
    EXPECT_FALSE(Refreshed(leftBorder));
    EXPECT_FALSE(leftBorder->isChecked());
    // Removing borders remains possible even without a cell border width.
    EXPECT_TRUE(Refreshed(noBorders));

    // Selections.
    CaretInCell(w, t, 1, 1);
    EXPECT_TRUE(Refreshed(selectCell));
    selectRows->ExecuteOn(w.Edit());
    int r0 = 0, c0 = 0, rows = 0, cols = 0;
    ASSERT_TRUE(SelectedCellBounds(w.Edit(), t, r0, c0, rows, cols));
    // Top row, left column, number of rows, number of columns: from the caret in (1, 1) the whole
    // row 1 is selected.
    EXPECT_EQ(std::make_tuple(r0, c0, rows, cols), std::make_tuple(1, 0, 1, 3));
    // With several cells selected, "select cell" has no single cell to work on and is off.
    EXPECT_FALSE(Refreshed(selectCell));
    selectTable->ExecuteOn(w.Edit());
    ASSERT_TRUE(SelectedCellBounds(w.Edit(), t, r0, c0, rows, cols));
    EXPECT_EQ(std::make_tuple(r0, c0, rows, cols), std::make_tuple(0, 0, 3, 3));
}

TEST(DocActions, GridLinesIgnoreActionsEnabled)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* grid = w.Add<TrvActionTableGrid>();
    auto* merge = w.Add<TrvActionTableMergeCells>();
    MakeTable(w, 2, 2);
    w.Panel->SetActionsEnabled(false);
    // Grid lines change the view and not the text, so the command stays usable when the panel's
    // actions are switched off.
    EXPECT_TRUE(Refreshed(grid));
    EXPECT_FALSE(Refreshed(merge));
    const Qt::PenStyle before = TableGridLineStyle();
    grid->ExecuteOn(w.Edit());
    EXPECT_NE(TableGridLineStyle(), before);
    // The second run brings back the former style, which is shared by the whole program; without
    // it, later tests would paint differently.
    grid->ExecuteOn(w.Edit());
    EXPECT_EQ(TableGridLineStyle(), before);
    w.Panel->SetActionsEnabled(true);
}

// ---- fill colour, page breaks, objects ----

TEST(DocActions, FillColorOffersWhatTheCaretHas)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* fill = w.Add<TrvActionFillColor>();
    QTextTable* t = MakeTable(w, 3, 3);
    CaretInCell(w, t, 1, 1);
    QStringList entries;
    int chosen = -1;
    TColor start = 0;
    // Held by pointer so that it can be taken down in mid-test, before the second seam sets the
    // same hook.
    auto seam = std::make_unique<FormSeam<TRVFillColorDialog>>([&](TRVFillColorDialog* d) {
        entries = d->Entries();
        chosen = d->ApplyTo->currentIndex();
        start = d->ColorBox->Color();
    }, mrCancel);
    fill->ExecuteOn(w.Edit());
    EXPECT_EQ(entries, (QStringList{"Text", "Absatz", "Zelle", "Tabelle"}));
    // With a bare caret the paragraph, entry 1, is offered first, although cell and table are in
    // the list too.
    EXPECT_EQ(chosen, 1);

    // Three cells of one colour: that colour, "Zelle".
    SelectCells(w, t, 0, 0, 0, 2);
    SetSelectedCellsColor(w.Edit(), t, tcolor::clYellow);
    fill->ExecuteOn(w.Edit());
    EXPECT_EQ(entries.value(chosen), QStringLiteral("Zelle"));
    EXPECT_EQ(start, tcolor::clYellow);
    // Has to come before the next seam is built: its destructor clears the hook and would
    // otherwise remove the new one.
    seam.reset();

    // "Tabelle" sets the table background.
    FormSeam<TRVFillColorDialog> apply([](TRVFillColorDialog* d) {
        // The entry is found by its code, as its place in the list depends on what the caret
        // offers.
        d->ApplyTo->setCurrentIndex(d->Codes().indexOf(1));
        d->ColorBox->SetColor(tcolor::clAqua);
    });
    fill->ExecuteOn(w.Edit());
    EXPECT_EQ(TableProps(t).Color, tcolor::clAqua);
    EXPECT_EQ(t->format().background().color(), ToQColor(tcolor::clAqua));

    // Nothing allowed: a beep only.
    int beeps = 0;
    SetMessageBeepHook([&](int) { ++beeps; });
    fill->AllowApplyingTo = 0;
    fill->ExecuteOn(w.Edit());
    SetMessageBeepHook({});
    EXPECT_EQ(beeps, 1);
    // Still 1 from filling the table: with nothing allowed, the dialog was not opened a second
    // time.
    EXPECT_EQ(apply.Shown, 1);
}

TEST(DocActions, PageBreaksAndObjectProperties)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* insertBreak = w.Add<TrvActionInsertPageBreak>();
    auto* removeBreak = w.Add<TrvActionRemovePageBreak>();
    auto* props = w.Add<TrvActionItemProperties>();
    auto* special = w.Add<TrvActionShowSpecialCharacters>();
    w.SetText(QStringLiteral("eins\nzwei"));
    // "eins" and the paragraph break take five positions, so 6 lies behind the "z" of "zwei". The
    // break belongs to the whole paragraph, not to the place of the caret.
    w.Select(6, 6);
    EXPECT_TRUE(Refreshed(insertBreak));
    EXPECT_FALSE(Refreshed(removeBreak));
    insertBreak->ExecuteOn(w.Edit());
    EXPECT_TRUE(HasPageBreakBefore(w.Edit()->textCursor().blockFormat()));
    EXPECT_TRUE(Refreshed(removeBreak));
    // The caret is now in the first paragraph, which has no page break of its own, so there is
    // nothing to remove.
    w.Select(1, 1);
    EXPECT_FALSE(Refreshed(removeBreak));
    w.Select(6, 6);
    removeBreak->ExecuteOn(w.Edit());
    EXPECT_FALSE(HasPageBreakBefore(w.Edit()->textCursor().blockFormat()));
    QTextTable* t = MakeTable(w, 2, 2);
    CaretInCell(w, t, 0, 0);
    // A page break cannot be inserted from inside a table cell, whereas the properties command
    // finds the table there.
    EXPECT_FALSE(Refreshed(insertBreak));
    EXPECT_TRUE(Refreshed(props));

    // A picture alone: on; with text: off.
    w.SetText(QStringLiteral("ab"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    QTextCursor c = w.Edit()->textCursor();
    // The picture goes between "a" and "b" and takes one position, so 1 to 2 selects it alone and
    // 0 to 2 takes in the "a" as well.
    c.setPosition(1);
    InsertDocumentPicture(c, png);
    w.Select(1, 2);
    EXPECT_TRUE(Refreshed(props));
    w.Select(0, 2);
    EXPECT_FALSE(Refreshed(props));
    w.Select(0, 0);
    EXPECT_FALSE(Refreshed(props));
    {
        FormSeam<TfrmRVItemProp> seam([](TfrmRVItemProp* d) {
            EXPECT_EQ(d->Pages->tabText(0), QStringLiteral("Bild"));
            d->WidthType->setCurrentIndex(1);
            d->ImageWidth->setValue(4);
            d->ImageHeight->setValue(3);
        });
        w.Select(1, 2);
        props->ExecuteOn(w.Edit());
        EXPECT_EQ(seam.Shown, 1);
    }
    // The picture is 8 pixels wide; the new width is kept in its format in the document.
    EXPECT_EQ(FormatAt(w.Edit()->document(), 1).toImageFormat().width(), 4);

    // Special characters: a view option, the document stays unmodified.
    w.Edit()->document()->setModified(false);
    // The modified flag was cleared just before, so a set flag afterwards could come from this
    // command alone.
    special->ExecuteOn(w.Edit());
    special->RefreshState(w.Edit());
    EXPECT_TRUE(special->isChecked());
    EXPECT_FALSE(w.Edit()->document()->isModified());
    special->ExecuteOn(w.Edit());
    special->RefreshState(w.Edit());
    EXPECT_FALSE(special->isChecked());
}

TEST(DocActions, TableBackgroundPictureDialog)
{
    QTemporaryDir dir;
    PictureFile file;
    Boxes boxes;
    TfrmRVTableBack back;
    EXPECT_EQ(back.Position->currentText(), QStringLiteral("Keine"));
    file.Answer = WritePng(dir, QStringLiteral("kachel.png"), 16, 16);
    // A picture that loads moves the position from "Keine" to "Gekachelt" by itself, since with
    // "Keine" it would not be seen.
    back.btnOpenClick();
    EXPECT_EQ(back.Position->currentText(), QStringLiteral("Gekachelt"));
    EXPECT_FALSE(back.PictureBytes.isEmpty());
    // This file was never written, so the dialog gets a name that cannot be read and has to report
    // it once.
    file.Answer = dir.filePath(QStringLiteral("fehlt.png"));
    // A double click on the preview takes the same way as the button, as the second call of the
    // file dialog shows.
    QTest::mouseDClick(back.Preview, Qt::LeftButton);
    EXPECT_EQ(file.Calls, 2);
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_EQ(boxes.Asked.first().caption, QStringLiteral("Fehler"));
}

// A JPEG of 2,000 scans (seconds to decode) chosen in the table background's and the
// picture properties' file dialog is refused like any picture that does not read.
TEST(DocActions, PictureDialogsRefuseAJpegOfThousandsOfScans)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("scans.jpg"));
    {
        // The inner block closes the file, so all its bytes are on disk before a dialog reads it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(progressivejpeg::Make(7000, 7000, 2000));
    }
    PictureFile file;
    file.Answer = name;
    Boxes boxes;
    UseImageReaderLimit();   // as after any picture the program has read
    TfrmRVTableBack back;
    QTest::mouseDClick(back.Preview, Qt::LeftButton);
    EXPECT_EQ(file.Calls, 1);
    // The refused picture leaves the dialog as it was: no bytes kept and the position still at
    // "Keine".
    EXPECT_TRUE(back.PictureBytes.isEmpty());
    EXPECT_EQ(back.Position->currentText(), QStringLiteral("Keine"));
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_EQ(boxes.Asked.first().caption, QStringLiteral("Fehler"));

    TfrmRVItemProp props;
    QTest::mouseClick(props.btnChangeImage, Qt::LeftButton);
    EXPECT_EQ(file.Calls, 2);
    // The same refusal in the properties dialog: no new picture is held for the command to apply.
    EXPECT_TRUE(props.NewPictureBytes.isEmpty());
}

// ---- round trip through the body ----

TEST(DocActions, EverythingSurvivesTheBody)
{
    EditorWindow w;
    gEditor = w.Edit();
    auto* link = w.Add<TrvActionInsertHyperlink>();
    auto* line = w.Add<TrvActionInsertHLine>();
    auto* pageBreak = w.Add<TrvActionInsertPageBreak>();
    w.SetText(QStringLiteral("Link hier\nzwei"));
    w.Select(0, 4);
    // The hover colours are taken from the action when the link is applied, so they have to be set
    // before.
    link->HoverColor = tcolor::clRed;
    link->HoverBackColor = tcolor::clYellow;
    link->ApplyHyperlink(w.Edit(), QStringLiteral("http://a.de"));
    // Position 7 lies within "hier", so the line splits the first paragraph and becomes block 1,
    // where it is looked for after reading.
    w.Select(7, 7);
    line->Color = tcolor::clGreen;
    line->Width = 3;
    line->ExecuteOn(w.Edit());
    w.Edit()->moveCursor(QTextCursor::End);
    pageBreak->ExecuteOn(w.Edit());
    QTextCursor c = w.Edit()->textCursor();
    c.movePosition(QTextCursor::End);
    QTextTable* t = InsertRVTable(c, 3, 3, TRVTableProps());
    SetDefaultTableLook(t);
    t->mergeCells(0, 0, 2, 1);
    QTextTableCellFormat cf = t->cellAt(0, 1).format().toTableCellFormat();
    cf.setBackground(ToQColor(tcolor::clAqua));
    t->cellAt(0, 1).setFormat(cf);
    SetCellVisibleBorders(t, 1, 1, {true, false, true, false});
    SetCellVAlign(t, 2, 2, rvcBottom);
    SetCellBestWidth(t, 0, 2, 120);
    // Carries the best width of 120 over into the column widths of the table format, which are
    // compared at the end.
    UpdateColumnWidths(t);
    TRVTableProps p = TableProps(t);
    p.CellVSpacing = 7;
    p.BorderLightColor = tcolor::clRed;
    SetTableProps(t, p);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    // The picture is added to the document first; the table then refers to it, together with the
    // position 1.
    SetTableBackPicture(t, AddDocumentPicture(w.Edit()->document(), png), 1);

    const QByteArray body = BodyBytes(w.Edit()->document());
    // Reading into a new, empty document makes sure that whatever is found there came out of the
    // bytes.
    TL2Document doc;
    QBuffer in(const_cast<QByteArray*>(&body));
    in.open(QIODevice::ReadOnly);
    ASSERT_EQ(ReadBody(&in, &doc), TBodyRead::Ok);
    const QTextCharFormat f = FormatAt(&doc, 0);
    EXPECT_TRUE(f.isAnchor());
    EXPECT_EQ(f.anchorHref(), QStringLiteral("http://a.de"));
    EXPECT_EQ(LinkHoverColor(f), tcolor::clRed);
    EXPECT_EQ(CharHoverBackColor(f), tcolor::clYellow);
    EXPECT_TRUE(f.fontUnderline());
    TColor plainColor = 0, plainBack = 0;
    int styles = -1;
    // The look before linking travels with the link, so the link can still be removed properly
    // after loading. The text was plain, hence style 0.
    EXPECT_TRUE(LinkPlainLook(f, plainColor, plainBack, styles));
    EXPECT_EQ(styles, 0);
    const QTextBlock lineBlock = doc.findBlockByNumber(1);
    EXPECT_TRUE(IsLineBlock(lineBlock.blockFormat()));
    EXPECT_EQ(lineBlock.blockFormat().intProperty(rvdpLineWidth), 3);
    EXPECT_EQ(lineBlock.blockFormat().intProperty(rvdpLineColor), tcolor::clGreen);
    bool foundBreak = false;
    // Goes through all the blocks, those in cells included, because the number of the one with the
    // page break does not matter here.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        foundBreak = foundBreak || HasPageBreakBefore(b.blockFormat());
    EXPECT_TRUE(foundBreak);
    QTextTable* back = FirstTable(&doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(TableProps(back), TableProps(t));
    EXPECT_EQ(back->cellAt(0, 0).rowSpan(), 2);
    EXPECT_EQ(back->cellAt(0, 1).format().background().color(), ToQColor(tcolor::clAqua));
    EXPECT_EQ(CellVisibleBorders(back->cellAt(1, 1)), (QList<bool>{true, false, true, false}));
    EXPECT_EQ(CellVAlign(back->cellAt(2, 2)), rvcBottom);
    EXPECT_EQ(CellBestWidth(back->cellAt(0, 2)), 120);
    EXPECT_EQ(back->format().columnWidthConstraints(), t->format().columnWidthConstraints());
    EXPECT_EQ(TableBackPicturePosition(back), 1);
    // The bytes are looked up in the new document, so the picture itself was stored and not just
    // the reference to it.
    EXPECT_FALSE(PictureBytes(&doc, TableBackPicture(back)).isEmpty());
}

TEST(DocActions, TablePaddingReachesEveryCell)
{
    // A cell with a padding of its own (as older texts have it) takes the
    // table's padding once the table look is set.
    EditorWindow w;
    gEditor = w.Edit();
    QTextTable* t = MakeTable(w, 2, 2);
    QTextTableCell own = t->cellAt(0, 0);
    QTextTableCellFormat f = own.format().toTableCellFormat();
    // 12 here against 3 for the table: if the cell kept its own padding, its text would start
    // further in than that of its neighbours.
    f.setPadding(12);
    own.setFormat(f);
    TRVTableProps p = TableProps(t);
    p.CellPadding = 3;
    SetTableProps(t, p);
    w.Settle();
    EXPECT_EQ(t->format().cellPadding(), 3);
    QAbstractTextDocumentLayout* layout = w.Edit()->document()->documentLayout();
    auto left = [&](int r, int c) {
        return layout->blockBoundingRect(t->cellAt(r, c).firstCursorPosition().block()).left();
    };
    // The text of both cells in column 0 starts at the same left edge, and further down that of
    // both cells in row 0 at the same height.
    EXPECT_DOUBLE_EQ(left(0, 0), left(1, 0));
    auto top = [&](int r, int c) {
        return layout->blockBoundingRect(t->cellAt(r, c).firstCursorPosition().block()).top();
    };
    EXPECT_DOUBLE_EQ(top(0, 0), top(0, 1));
}

TEST(DocActions, DamagedTableInputStaysWhole)
{
    EditorWindow w;
    gEditor = w.Edit();
    // Values of a foreign list size are ignored, a huge table is refused.
    QTextCursor c = w.Edit()->textCursor();
    QTextTable* t = InsertRVTable(c, 2, 2, TRVTableProps());
    QTextTableFormat f = t->format();
    // Three entries do not fit the list of table values, so TableProps has to fall back to the
    // defaults instead of reading part of them.
    f.setProperty(rvdpTableValues, QVariantList{1, 2, 3});
    t->setFormat(f);
    EXPECT_EQ(TableProps(t), TRVTableProps());
    RefreshTableLook(t);
    EXPECT_EQ(t->rows(), 2);
    // More heading rows than rows are bounded by the rows.
    TRVTableProps p;
    p.HeadingRowCount = 50;
    SetTableProps(t, p);
    EXPECT_EQ(t->format().headerRowCount(), 2);
    // 10,000 rows are allowed, as the test above shows; one more, or none at all, gives no table
    // and a null pointer that callers must expect.
    EXPECT_EQ(InsertRVTable(c, 10001, 1, TRVTableProps()), nullptr);
    EXPECT_EQ(InsertRVTable(c, 0, 1, TRVTableProps()), nullptr);
    SplitTableCell(t, 0, 0, 1000, 1000);
    // The split is bounded instead of refused: at most 100 columns from the one cell plus the
    // untouched second column make 101.
    EXPECT_LE(t->columns(), 101);
}

TEST(DocActions, PictureCommandUsesTheProgramsPictureDialog)
{
    // Without a replaced dialog: the program's picture dialog, PNG first, its folder remembered.
    EditorWindow w;
    gEditor = w.Edit();
    QTemporaryDir dir;
    WritePng(dir, QStringLiteral("bild.png"), 40, 20);
    const QString folderKey = QStringLiteral("OSOpenSaveFile.Part.Pictures.Dir");
    const QString savedFolder = UserModeReadString(folderKey, QString());
    // The dialog starts in the remembered folder, so the bare name "bild.png" entered below is
    // found in the temporary one.
    UserModeWriteString(folderKey, dir.path());
    auto* picture = w.Add<TrvActionInsertPicture>();
    w.SetText(QStringLiteral("ab"));
    QStringList filters;
    SetModalDialogHook([&](QDialog* d) -> std::optional<int> {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog)
            return std::nullopt;
        filters = dialog->nameFilters();
        // "fileNameEdit" is the name field inside Qt's own file dialog.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QStringLiteral("bild.png"));
        // QFileDialog declares accept as protected, QDialog as public. The call is virtual, so the
        // file dialog's own version still runs and takes over the name.
        static_cast<QDialog*>(dialog)->accept();
        return int(QDialog::Accepted);
    });
    picture->ExecuteOn(w.Edit());
    SetModalDialogHook({});
    const QString folder = UserModeReadString(folderKey, QString());
    // The stored folder is put back before the first ASSERT, because a failing ASSERT leaves the
    // test at once.
    UserModeWriteString(folderKey, savedFolder);
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().startsWith(QStringLiteral("Alle Dateien (*.png;")));
    TPictureItem item;
    ForEachPictureItem(w.Edit()->document(), [&](const TPictureItem& p) {
        item = p;
        return false;
    });
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(PictureItemSize(w.Edit()->document(), item), QSize(40, 20));
    // Compared through QDir, so that differently written forms of the same path, such as one with
    // a slash at the end, count as equal.
    EXPECT_EQ(QDir(folder).absolutePath(), QDir(dir.path()).absolutePath());
}

// ---- what the editor shows but never stores ----

TEST(DocActions, LinksShowHoverColoursUnderThePointer)
{
    EditorWindow w;
    gEditor = w.Edit();
    RegisterDocumentCommands();
    auto* link = w.Add<TrvActionInsertHyperlink>();
    w.SetText(QStringLiteral("vorher Link nachher"));
    // "vorher " takes seven positions, so the link runs from 7 up to, but not including, 11;
    // position 9, where the pointer goes, is its middle.
    w.Select(7, 11);
    link->HoverColor = tcolor::clRed;
    link->ApplyHyperlink(w.Edit(), QStringLiteral("http://a.de"));
    w.Select(0, 0);
    const QRect r = w.Edit()->cursorRect(QTextCursor(w.Edit()->document()->findBlockByNumber(0)));
    QTextCursor at(w.Edit()->document());
    at.setPosition(9);
    const QPoint inLink = w.Edit()->cursorRect(at).center();
    QTest::mouseMove(w.Edit()->viewport(), inLink);
    w.Settle();
    EXPECT_EQ(RVHoverState().Editor, w.Edit());
    EXPECT_EQ(RVHoverState().From, 7);
    EXPECT_EQ(RVHoverState().To, 11);
    bool red = false;
    // The hover colour is an extra selection of the view, drawn over the text without touching the
    // document's formats.
    for (const QTextEdit::ExtraSelection& s : w.Edit()->extraSelections())
        red = red || s.format.foreground().color() == ToQColor(tcolor::clRed);
    EXPECT_TRUE(red);
    // The start of the text lies outside the link, so moving there has to end the hover state and
    // take its colour away.
    QTest::mouseMove(w.Edit()->viewport(), r.center());
    w.Settle();
    EXPECT_EQ(RVHoverState().Editor, nullptr);
    EXPECT_TRUE(w.Edit()->extraSelections().isEmpty());
}

TEST(DocActions, GridLinesOutlineCellsWithoutBorders)
{
    EditorWindow w;
    gEditor = w.Edit();
    RegisterDocumentCommands();
    QTextTable* t = MakeTable(w, 2, 2);
    TRVTableProps p = TableProps(t);
    p.BorderWidth = 0;
    p.CellBorderWidth = 0;
    SetTableProps(t, p);
    // Taken before the grid is drawn, to show at the end that painting it changes no byte of what
    // would be saved.
    const QByteArray before = BodyBytes(w.Edit()->document());
    const Qt::PenStyle saved = TableGridLineStyle();
    SetTableGridLineStyle(Qt::SolidLine);
    // The same view is painted with and without grid lines. As the cells have no borders, the
    // difference between the two pictures is the grid.
    const QImage on = w.Edit()->viewport()->grab().toImage();
    SetTableGridLineStyle(Qt::NoPen);
    const QImage off = w.Edit()->viewport()->grab().toImage();
    SetTableGridLineStyle(saved);
    EXPECT_NE(on, off);
    // Never saved.
    EXPECT_EQ(BodyBytes(w.Edit()->document()), before);
}

// A table nested in a cell of a pasted HTML table: the grid lines stay inside the outer table,
// also for the cell whose last paragraph follows the nested table.
TEST(DocActions, GridLinesOfANestedTableStayInsideItsCell)
{
    EditorWindow w;
    w.Edit()->setHtml(QStringLiteral("<p>vor</p><table><tr><td>a</td><td><table><tr><td>x</td><td>y</td></tr>"
                                     "</table></td></tr></table><p>nach</p>"));
    w.Settle();
    QTextDocument* doc = w.Edit()->document();
    // The nested table is a child of the outer one, so exactly one frame hangs directly below the
    // root.
    ASSERT_EQ(doc->rootFrame()->childFrames().size(), 1);
    const QRectF outer = doc->documentLayout()->frameBoundingRect(doc->rootFrame()->childFrames().first());
    const Qt::PenStyle saved = TableGridLineStyle();
    SetTableGridLineStyle(Qt::SolidLine);
    const QImage image = w.Edit()->viewport()->grab().toImage();
    SetTableGridLineStyle(saved);
    // The layout measures in document coordinates and the picture in those of the viewport, hence
    // the scroll offset is taken off.
    const QPoint scroll(w.Edit()->horizontalScrollBar()->value(), w.Edit()->verticalScrollBar()->value());
    // A strip to the right of the table. For a table from x = 10 with width 100 it runs from 112
    // to 169; the gap of two pixels keeps the table's own edge out.
    const QRect beside = outer.toAlignedRect().translated(-scroll).adjusted(outer.toAlignedRect().width() + 2, 0, 60, 0);
    int drawn = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y)
        for (int x = beside.left(); x <= beside.right() && x < image.width(); ++x)
            drawn += image.pixelColor(x, y) != image.pixelColor(image.width() - 2, y);
    EXPECT_EQ(drawn, 0) << "right of the table " << outer.right();
}

TEST(DocActions, GridLinesOfAScrolledTable)
{
    // 150 x 3 without borders; the narrow cell (20, 0) spans 100 rows and holds
    // 120 lines, so it reaches into the viewport from above once the view is
    // scrolled to row 60, while the viewport's top edge meets the wide columns.
    EditorWindow w;
    QTextCursor c = w.Edit()->textCursor();
    c.beginEditBlock();
    TRVTableProps p;
    p.BorderWidth = 0;
    p.CellBorderWidth = 0;
    QTextTable* t = InsertRVTable(c, 150, 3, p);
    for (int r = 0; r < 150; ++r)
        for (int col = 1; col < 3; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Zeile %1 der Tabelle").arg(r));
    // Joins column 0 over the rows 20 to 119. The other two columns keep their separate rows
    // beside it.
    t->mergeCells(20, 0, 100, 1);
    QStringList lines;
    for (int k = 0; k < 120; ++k)
        lines << QString::number(k);
    // Each line break in the inserted text starts a new paragraph, so the cell gets 120 of them.
    t->cellAt(20, 0).firstCursorPosition().insertText(lines.join(QLatin1Char('\n')));
    c.endEditBlock();
    w.Settle();
    QAbstractTextDocumentLayout* layout = w.Edit()->document()->documentLayout();
    auto blockRect = [&](int r, int col) {
        return layout->blockBoundingRect(t->cellAt(r, col).firstCursorPosition().block());
    };
    w.Edit()->verticalScrollBar()->setValue(int(blockRect(60, 1).top()));
    w.Settle();
    const int scroll = w.Edit()->verticalScrollBar()->value();
    // Without this the test could pass on a view that hardly scrolled, where the tall cell does
    // not begin above the viewport.
    ASSERT_GT(scroll, int(blockRect(30, 1).top()));
    const Qt::PenStyle saved = TableGridLineStyle();
    SetTableGridLineStyle(Qt::SolidLine);
    // The grid is painted alone onto a transparent picture, so that any pixel with some alpha
    // belongs to a grid line.
    QImage image(w.Edit()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        PaintTableGrid(w.Edit(), painter);
    }
    SetTableGridLineStyle(saved);
    // Accepts ink within one pixel in each direction, because the computed edges are fractions and
    // the painter may round differently.
    auto inked = [&](qreal x, qreal y) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const QPoint at(qRound(x) + dx, qRound(y) + dy);
                if (image.rect().contains(at) && qAlpha(image.pixel(at)) > 0)
                    return true;
            }
        return false;
    };
    // The layout gives the rectangle of the text, which lies inside the cell by this padding; the
    // cell's edge is found by adding it again.
    const qreal pad = t->format().cellPadding();
    const int h = image.height();
    // The tall cell's left side (no other cell's) crosses the middle of the viewport.
    EXPECT_TRUE(inked(blockRect(20, 0).left() - pad, h / 2));
    // Row lines of the second column near the middle and near the bottom.
    for (const qreal y : {h / 2.0, h - 12.0}) {
        // Finds the row shown at height y of the viewport: scroll + y is its place in the
        // document, and FuzzyHit takes the nearest text if the point falls between lines.
        const QTextTableCell cell = t->cellAt(layout->hitTest(QPointF(blockRect(60, 1).center().x(), scroll + y), Qt::FuzzyHit));
        ASSERT_TRUE(cell.isValid());
        ASSERT_EQ(cell.column(), 1);
        const QRectF r = blockRect(cell.row(), 1);
        // The lower edge of that cell, brought back from document to viewport coordinates by
        // taking off the scroll value.
        EXPECT_TRUE(inked(r.center().x(), r.bottom() + pad - scroll)) << "row " << cell.row();
    }
}
