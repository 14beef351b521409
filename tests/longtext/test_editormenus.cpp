// Tests of the long-text editor's menus: state, templates, fonts, symbols, spreadsheets, PDF links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextImageFormat>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "foundation/filedialogs.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "l2files.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/editor/editormenus.h"
#include "longtext/editor/pdfexport.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/formbase.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"
#include "uikit/symboldlg.h"

using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The template root of the setup for one test.
struct TemplateRoot {
    // The member initializer runs before the constructor body, so the old root is read before it
    // is replaced. Guards may overlap in one scope: they are destroyed in reverse order, so each
    // puts back the value it found.
    QString old = GetKVHelperSetup().TemplateRoot;
    explicit TemplateRoot(const QString& root) { GetKVHelperSetup().TemplateRoot = root; }
    ~TemplateRoot() { GetKVHelperSetup().TemplateRoot = old; }
};

// Message boxes: texts kept, questions answered from the list ("Nein" when empty).
struct Boxes {
    QStringList Texts;
    QList<bool> Answers;
    // The hook captures this, so the object has to stay in place for as long as the hook is
    // installed.
    Boxes()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            Texts << r.text;
            TMessageBoxAnswer a;
            // Only a question uses up an answer, and the emptiness check has to come before
            // takeFirst(), which must not be called on an empty list. With Answers {true}, the
            // first question is accepted and the next one declined.
            a.accepted = r.kind == TMessageBoxKind::Question && !Answers.isEmpty() && Answers.takeFirst();
            return a;
        });
    }
    // This installs an empty hook, not the one that was there before, so two of these objects must
    // not overlap in a test that still needs the outer one.
    ~Boxes() { SetMessageBoxHook({}); }
};

// The cells of the document's first table, row by row ("a|b").
QStringList TableRows(QTextDocument* doc)
{
    // Only direct children of the root frame are looked at, so a table nested in another frame is
    // not found. Without a table the list stays empty, which makes a comparison with expected rows
    // fail.
    QStringList rows;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) {
            for (int r = 0; r < t->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < t->columns(); ++c) {
                    QTextCursor a = t->cellAt(r, c).firstCursorPosition();
                    // The selection spans the whole cell, including several paragraphs.
                    // selectedText() marks paragraph ends with U+2029 and line breaks with U+2028;
                    // both become "\n" so that the expected rows can be written as plain strings.
                    a.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    cells << a.selectedText().replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
                }
                rows << cells.join(u'|');
            }
            break;
        }
    return rows;
}

// File dialogs answered with a file (empty: cancelled); the folder shown is kept.
struct FileDialogs {
    QString Answer;
    QString ShownFolder;
    bool Save = false;
    int Count = 0;
    FileDialogs()
    {
        // The hook answers in place of the dialog's own modal loop, so a test never waits for a
        // user. Like the message box hook it captures this, so the object must outlive each dialog
        // it is to answer.
        SetModalDialogHook([this](QDialog* d) -> std::optional<int> {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            // Dialogs that are not file dialogs get no answer from here and are not counted.
            if (!dialog)
                return std::nullopt;
            // Counted before the answer is looked at, so a cancelled dialog counts too. A test can
            // therefore tell "dialog shown and cancelled" from "dialog never opened".
            ++Count;
            ShownFolder = dialog->directory().absolutePath();
            Save = dialog->acceptMode() == QFileDialog::AcceptSave;
            if (Answer.isEmpty())
                return int(QDialog::Rejected);
            dialog->selectFile(Answer);
            // QFileDialog declares accept() protected, hence the call through QDialog. It is
            // virtual, so the file dialog's own version still runs and takes over the selected
            // name.
            static_cast<QDialog*>(dialog)->accept();
            return int(QDialog::Accepted);
        });
    }
    ~FileDialogs() { SetModalDialogHook({}); }
};

// Captions come back raw, with the "&" of the Alt letter, and separators appear as "-". Expected
// lists have to be written the same way.
QStringList Captions(const TMenuItem* menu)
{
    QStringList list;
    for (int i = 0; i < menu->Count(); ++i)
        list << menu->Items(i)->Caption();
    return list;
}

QStringList Captions(const ToxPopupMenu* menu)
{
    QStringList list;
    for (int i = 0; i < menu->Count(); ++i)
        list << menu->Items(i)->Caption();
    return list;
}

// The caption has to match exactly, including its "&", so an item whose Alt letter has moved is
// not found. The result is null when nothing matches, and tests use that to show an item is
// absent.
TMenuItem* ItemByCaption(const ToxPopupMenu* menu, const QString& caption)
{
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Caption() == caption)
            return menu->Items(i);
    return nullptr;
}

// A plain body (no header) holding the text and, when given, a picture.
QByteArray TemplateBody(const QString& text, const QByteArray& picture = {})
{
    // The text goes in first and the picture follows at the same cursor, so the picture stands
    // behind the text. A registered picture resizer would act on the insertion, so tests that need
    // the full size build their templates before an editor is open.
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(text);
    if (!picture.isEmpty())
        InsertDocumentPicture(c, picture);
    return BodyBytes(&doc);
}

// Opens the editor's context menu by a right click on the text; `seen` gets the
// menu while it shows, then it closes. The items stay until the next opening.
ToxPopupMenu* RightClick(TDefaultLongTextEditor* e, const std::function<void(ToxPopupMenu*)>& seen = {})
{
    bool shown = false;
    // The timer is started before the click so that it can fire while the menu is up, even if the
    // click does not return until the menu closes. The lambda uses locals by reference, so it has
    // to run before this function returns; the event processing below sees to that.
    QTimer::singleShot(0, e, [&] {
        if (auto* menu = qobject_cast<ToxPopupMenu*>(QApplication::activePopupWidget())) {
            shown = true;
            if (seen)
                seen(menu);
            menu->close();
        }
    });
    QWidget* viewport = e->RV->viewport();
    // The click is sent to the window, not to the viewport, so the point is mapped into the
    // editor's coordinates first. This relies on the editor being a top-level window with a handle
    // of its own.
    const QPoint at = viewport->mapTo(e, QPoint(20, 10));
    QTest::mouseClick(e->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    widgetkit::ProcessEvents();
    // If no popup was up when the timer fired, the flag is still false and the test fails here,
    // not later on a stale menu.
    EXPECT_TRUE(shown);
    return PopupMenuOf(e->RV);
}

// The template items of the menu (their captions begin with the prefix).
QList<TMenuItem*> TemplateItems(const ToxPopupMenu* menu)
{
    QList<TMenuItem*> items;
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Caption().startsWith(TemplateItemPrefix()))
            items << menu->Items(i);
    return items;
}

// What the menu draws for a caption.
QString ShownText(const QString& caption)
{
    QTextDocument doc;
    // The caption goes through the same HTML conversion as the drawing and is then read back as
    // plain text. Characters such as "&" and "<" in a file name therefore have to come out exactly
    // as the user should see them.
    doc.setHtml(HtmlDrawText(caption, true));
    return doc.toPlainText();
}

// Edits the file in the window; the closed window is gone afterwards.
void Edit(QString& name, const std::function<void(TDefaultLongTextEditor*)>& body)
{
    EditFile(name, body);
    // deleteLater() only posts an event, and no event loop runs between two steps of a test.
    // Sending the posted deletions by hand makes the window's destructor run now, so checks after
    // Edit() see the state without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// gtest builds a new fixture for each test, so every test gets its own temporary folder, while the
// editor registration and the commands are set up again through SetUp().
class EditorMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLongTextEditors();
        InitRVActions();
    }
    void TearDown() override
    {
        // Closed windows go now, not during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Hooks set inside a test often capture its locals by reference. A failed ASSERT can leave
        // the test before it clears them, so they are removed here before the next test could call
        // into dead variables.
        SetModalFormHook({});
        SetMessageBoxHook({});
    }
    TempFolder tmp;
};

} // namespace

TEST(EditorMenuNames, CaptionsAndSaveNames)
{
    const QString prefix = TemplateItemPrefix();
    struct Case {
        QString file;
        QString shown;
    };
    // The expected text is what the user reads. Only the last extension is dropped ("a.b.rvf"
    // shows "a.b"), a line break in the name becomes a space, and markup in the name is shown as
    // typed, not applied.
    const QList<Case> cases{
        {"/t/Brief.RVF", "Einfügen: Brief"},
        {"/t/Müller & <Söhne>.RVF", "Einfügen: Müller & <Söhne>"},
        {"/t/a.b.rvf", "Einfügen: a.b"},
        {"/t/zwei\nZeilen.RVF", "Einfügen: zwei Zeilen"},
        {"/t/<b>fett<b>.RVF", "Einfügen: <b>fett<b>"},
    };
    for (const Case& c : cases) {
        const QString caption = TemplateItemCaption(c.file);
        EXPECT_TRUE(caption.startsWith(prefix)) << c.file.toStdString();
        EXPECT_EQ(ShownText(caption), c.shown) << c.file.toStdString();
    }
    // A name of 1,000 characters is cut for the menu.
    const QString longName = TemplateItemCaption(QStringLiteral("/t/") + QString(1000, u'x') + QStringLiteral(".RVF"));
    // The bound includes the prefix and leaves room for an ellipsis; the exact cut is not fixed
    // here, only that a very long name cannot stretch the menu.
    EXPECT_LT(ShownText(longName).size(), 120);

    struct SaveCase {
        QString chosen, saved;
    };
    // The extension is compared without regard to case and kept as chosen. A foreign extension is
    // not replaced but extended, so "x.txt" becomes "x.txt.rvf", and a dot in the folder name
    // ("/t.d/x") does not count as an extension.
    for (const SaveCase& c : QList<SaveCase>{{"/t/x.RVF", "/t/x.RVF"},
                                             {"/t/x.rvf", "/t/x.rvf"},
                                             {"/t/x.txt", "/t/x.txt.rvf"},
                                             {"/t/x", "/t/x.rvf"},
                                             {"/t.d/x", "/t.d/x.rvf"}})
        EXPECT_EQ(TemplateSaveName(c.chosen), c.saved) << c.chosen.toStdString();
}

TEST(EditorMenuNames, TemplateFolderFollowsTheRoot)
{
    TempFolder tmp;
    {
        // An empty root has to give an empty folder, not a path relative to the working directory,
        // and listing that empty folder has to give nothing.
        TemplateRoot root{QString()};
        EXPECT_TRUE(TemplateFolder().isEmpty());
        EXPECT_TRUE(TemplateFiles(TemplateFolder()).isEmpty());
    }
    {
        // A root that is a file: no folder can be made, nothing is listed.
        TemplateRoot root{WriteFile(tmp.file(QStringLiteral("datei")), "x")};
        EXPECT_TRUE(TemplateFiles(TemplateFolder()).isEmpty());
    }
    // Neither "a" nor "b" exists yet, so asking for the folder has to create the whole path. The
    // returned name ends in a slash, and callers append file names to it directly.
    TemplateRoot root{tmp.file(QStringLiteral("a/b"))};
    const QString folder = TemplateFolder();
    EXPECT_EQ(folder, tmp.file(QStringLiteral("a/b/L2ROOT_GLOBALTEMPLATES/")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    for (const char* n : {"C.RVF", "b.rvf", "a.txt", "xRVF", "d.RVF.bak"})
        WriteFile(folder + QLatin1String(n), "x");
    // A folder whose name matches the pattern must not turn up as a template.
    QDir(folder).mkdir(QStringLiteral("sub.RVF"));
    // The name only has to end in "RVF" in either case, so "xRVF" without a dot is listed while
    // "d.RVF.bak" and "a.txt" are not. The order ignores case: by character code "C" would come
    // before "b".
    EXPECT_EQ(TemplateFiles(folder),
              (QStringList{folder + "b.rvf", folder + "C.RVF", folder + "xRVF"}));
}

TEST_F(EditorMenus, MainMenusAndTheirState)
{
    Boxes boxes;
    TemplateRoot root{tmp.file(QStringLiteral("root"))};
    // The third header field decides whether the text can be changed: "0" here leaves the items
    // on, and the second window below uses "1" to switch them off.
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QStringLiteral("Text"), {"0", "", "0"});
    TFRVController* c = GetRVController();
    // The command belongs to the controller and is fetched before any window opens, so the pointer
    // can still be used after the window is gone to check what the window left behind.
    TrvCustomAction* insertTable = c->Action(QStringLiteral("rvActionInsertTable1"));
    ASSERT_TRUE(insertTable);
    Edit(name, [&](TDefaultLongTextEditor* e) {
        EXPECT_EQ(Captions(e->MNU_FILE),
                  (QStringList{"&Neu", "&Öffnen...", "&Speichern", "Speichern &Unter...", "&Exportieren...",
                               "Druck&vorschau", "&Drucken...", "Dokument von der &Festplatte öffnen...", "-",
                               "Excel- oder &CSV-Datei einfügen"}));
        const QStringList edit = Captions(e->MNU_RVEDIT);
        ASSERT_GE(edit.size(), 4);
        EXPECT_EQ(edit.first(), "&Bilder nicht automatisch zuschneiden");
        EXPECT_TRUE(e->MNU_RVEDIT->Items(0)->isCheckable());
        EXPECT_FALSE(e->MNU_RVEDIT->Items(0)->Checked());
        // Only the first item and the last seven are fixed; what stands between them is left open,
        // so the shared editing commands can change without touching this test.
        EXPECT_EQ(edit.mid(edit.size() - 7),
                  (QStringList{"E&infügen als...", "S&ymbol einfügen", "Alle Bilder &zuschneiden",
                               "Bild vom Bildschi&rm holen", "Alles auf S&tandardschrift", "-", "&Vorgaben"}));
        EXPECT_EQ(Captions(e->MNU_TEMPLATES),
                  (QStringList{"Aus Vorlage &laden", "Aus Vorlage &einfügen", "-", "Als Vorlage &speichern"}));
        // Each title of the bar and each item of a menu reads differently and has an Alt letter
        // no other item of its menu has.
        QList<const TMenuItem*> menus{e->MNU_FILE, e->MNU_RVEDIT, e->MNU_TEMPLATES};
        QStringList titles;
        for (int i = 0; i < e->MainMenu->Count(); ++i)
            titles << e->MainMenu->Items(i)->Caption();
        // The bar's own titles are checked as a fourth list, since Alt letters have to be unique
        // among them just as within one menu.
        QList<QStringList> lists{titles};
        for (const TMenuItem* menu : menus)
            lists << Captions(menu);
        for (const QStringList& captions : lists) {
            SCOPED_TRACE(captions.join(" | ").toStdString());
            QStringList seen;
            QList<QKeySequence> letters;
            for (const QString& caption : captions) {
                if (caption == QLatin1String("-"))
                    continue;
                // The texts are compared without "&", so two items that differ only in the
                // position of the Alt letter still count as duplicates.
                const QString plain = QString(caption).remove(QLatin1Char('&'));
                EXPECT_FALSE(seen.contains(plain)) << plain.toStdString();
                seen << plain;
                // mnemonic() turns "Druck&vorschau" into Alt+V and gives an empty sequence when
                // there is no "&" letter. The uniqueness check skips empty ones, so a missing
                // letter is reported once and not as a clash as well.
                const QKeySequence letter = QKeySequence::mnemonic(caption);
                EXPECT_FALSE(letter.isEmpty()) << caption.toStdString();
                EXPECT_FALSE(!letter.isEmpty() && letters.contains(letter)) << caption.toStdString();
                letters << letter;
            }
        }
        ASSERT_EQ(e->MainMenu->Count(), 3);
        EXPECT_EQ(e->MainMenu->Items(2)->Caption(), "Vor&lagen");

        // The item at the end mirrors the open command: state and trigger.
        TrvCustomAction* open = c->Action(QStringLiteral("rvActionOpen1"));
        TMenuItem* mirror = e->MNU_FILE->Items(7);
        // The mirror item carries the command as a QObject pointer in its data. Items are
        // addressed by position from here on, which is safe because the full caption list was
        // compared above.
        ASSERT_EQ(mirror->data().value<QObject*>(), open);
        EXPECT_EQ(mirror->Hint(), open->statusTip());
        QSignalSpy triggered(open, &QAction::triggered);
        // It has to exist before the trigger: its Answer is empty, so the dialog that the command
        // opens is rejected at once.
        FileDialogs dialogs;   // the open dialog is cancelled
        mirror->trigger();
        EXPECT_EQ(triggered.count(), 1);
        // The state is flipped from whatever it was, so the check holds for either starting value.
        // Both the mirror item and the ordinary open item have to follow.
        const bool was = open->isEnabled();
        open->setEnabled(!was);
        EXPECT_EQ(mirror->isEnabled(), !was);
        EXPECT_EQ(e->MNU_FILE->Items(1)->isEnabled(), !was);
        // The command is shared through the controller and outlives this window, so its state has
        // to be put back for the later windows.
        open->setEnabled(was);

        // PDF as the export command's format, the table prefix while the window lives.
        EXPECT_EQ(c->Action(QStringLiteral("rvActionExport1"))->property("CustomFilter").toString(),
                  "PDF-Dateien (*.pdf)|*.pdf");
        // target() returns the stored callable only if it is exactly of the named type and null
        // otherwise. This shows both that the PDF handler is installed and, after closing, that it
        // is no longer there.
        const auto* handler = RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>();
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->Pdf, e->PdfExport);
        EXPECT_EQ(insertTable->property("SettingsPrefix").toString(), "TDefaultLongTextEditor.");

        // An editable text with a template root: everything on.
        for (TMenuItem* item : {e->MNU_SHEETIMPORT, e->MNU_SYMBOL, e->MNU_SHRINKALL, e->MNU_CAPTURE,
                                e->MNU_STANDARDFONT, e->MNU_TEMPLATELOAD, e->MNU_TEMPLATEINSERT, e->MNU_TEMPLATESAVE})
            EXPECT_TRUE(item->isEnabled()) << item->Caption().toStdString();
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both settings sit on objects that outlive the window, so the window has to take them back
    // when it goes; otherwise the handler would keep pointing at the PdfExport of a deleted
    // editor.
    EXPECT_TRUE(insertTable->property("SettingsPrefix").toString().isEmpty());
    EXPECT_FALSE(RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>());

    // Header index 2 "1": the five items and the template items are off.
    name = WriteLongText(tmp.file(QStringLiteral("b.RVF")), QStringLiteral("Text"), {"0", "", "1"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        for (TMenuItem* item : {e->MNU_SHEETIMPORT, e->MNU_SYMBOL, e->MNU_SHRINKALL, e->MNU_CAPTURE,
                                e->MNU_STANDARDFONT, e->MNU_TEMPLATELOAD, e->MNU_TEMPLATEINSERT, e->MNU_TEMPLATESAVE})
            EXPECT_FALSE(item->isEnabled()) << item->Caption().toStdString();
        EXPECT_TRUE(e->MNU_SETUP->isEnabled());
        // A disabled item does nothing when triggered.
        FileDialogs dialogs;
        // QAction ignores trigger() while it is disabled, so the count stays at 0. With the guard
        // above, a wrongly enabled item would show up as a counted dialog instead of blocking the
        // test.
        e->MNU_TEMPLATEINSERT->trigger();
        EXPECT_EQ(dialogs.Count, 0);
    });

    // No template root: the template items stay off, the rest is on.
    TemplateRoot none{QString()};
    name = WriteLongText(tmp.file(QStringLiteral("c.RVF")), QStringLiteral("Text"), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        for (TMenuItem* item : {e->MNU_TEMPLATELOAD, e->MNU_TEMPLATEINSERT, e->MNU_TEMPLATESAVE})
            EXPECT_FALSE(item->isEnabled()) << item->Caption().toStdString();
        for (TMenuItem* item : {e->MNU_SHEETIMPORT, e->MNU_SYMBOL, e->MNU_CAPTURE, e->MNU_STANDARDFONT})
            EXPECT_TRUE(item->isEnabled()) << item->Caption().toStdString();
    });
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
}

TEST_F(EditorMenus, ContextMenuListsTheTemplateFolder)
{
    Boxes boxes;
    TemplateRoot root{tmp.path()};
    const QString folder = TemplateFolder();
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QStringLiteral("Text"), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        TFRVController* c = GetRVController();
        // Not every platform activates a test window, so the result of the wait is ignored and the
        // test goes on after the timeout.
        e->activateWindow();
        (void)QTest::qWaitForWindowActive(e, widgetkit::kStateWaitMs);

        // No templates: the shared block, then only "Aus Vorlage einfügen", then the two picture and font items.
        QStringList shownCaptions;
        // The captions are collected while the menu shows, so the list is what the user sees at
        // that moment.
        ToxPopupMenu* menu = RightClick(e, [&](ToxPopupMenu* m) { shownCaptions = Captions(m); });
        ASSERT_TRUE(menu);
        // The window's items after the shared ones; a letter an earlier item has moves on.
        const QStringList block = {"&Seitenumbruch einfügen", "Seiten&umbruch löschen", "&Nummerierung",
                                   "Au&fzählungszeichen", "Nu&mmerierung und Aufzählungszeichen..."};
        const qsizetype at = shownCaptions.indexOf(block.first());
        // The lower bound covers two cases at once: -1 when the first caption is missing, and 0,
        // for which the access to the item before it would be out of range.
        ASSERT_GT(at, 0);
        EXPECT_EQ(shownCaptions.at(at - 1), "-");
        const QStringList expected = block + QStringList{"-", "Aus Vorlage &einfügen", "-",
                                                         "Bild vom Bildschi&rm holen", "Alles auf S&tandardschrift"};
        // The comparison runs to the end of the menu, so an additional item after the last
        // expected one fails as well.
        EXPECT_EQ(shownCaptions.mid(at), expected);

        // 5 templates: all 5, no further item; 6: all 6 and "Aus Vorlage einfügen".
        for (const char* n : {"e.RVF", "C.RVF", "b.rvf", "D.RVF", "f.RVF"})
            WriteFile(folder + QLatin1String(n), TemplateBody(QString::fromLatin1(n)));
        // The folder is read anew at each opening: the five files were written after the previous
        // menu and have to appear now.
        menu = RightClick(e);
        QStringList shown;
        for (TMenuItem* item : TemplateItems(menu))
            shown << ShownText(item->Caption());
        // With five files the list is complete, so the general "Aus Vorlage einfügen" item is left
        // out. The names are again sorted without regard to case, "b" before "C".
        EXPECT_EQ(shown, (QStringList{"Einfügen: b", "Einfügen: C", "Einfügen: D", "Einfügen: e", "Einfügen: f"}));
        EXPECT_FALSE(ItemByCaption(menu, QStringLiteral("Aus Vorlage &einfügen")));
        // The name sorts behind "f", so it becomes the last of the six items. Its "&" and "<"
        // would be lost in the shown text if the caption were not escaped.
        WriteFile(folder + QStringLiteral("Müller & <Söhne>.RVF"), TemplateBody(QStringLiteral("Firma")));
        menu = RightClick(e);
        QList<TMenuItem*> items = TemplateItems(menu);
        ASSERT_EQ(items.size(), 6);
        EXPECT_EQ(ShownText(items.last()->Caption()), "Einfügen: Müller & <Söhne>");
        EXPECT_TRUE(ItemByCaption(menu, QStringLiteral("Aus Vorlage &einfügen")));
        // A seventh is not listed.
        WriteFile(folder + QStringLiteral("z.RVF"), TemplateBody(QStringLiteral("z")));
        menu = RightClick(e);
        EXPECT_EQ(TemplateItems(menu).size(), 6);

        // The odd name inserts its own file at the caret.
        items = TemplateItems(menu);
        e->RV->moveCursor(QTextCursor::End);
        // Cleared so that the modified flag checked below can only come from the insertion.
        e->RV->document()->setModified(false);
        items.last()->trigger();
        EXPECT_EQ(e->RV->toPlainText(), "TextFirma");
        EXPECT_TRUE(e->RV->document()->isModified());

        // A template removed after the menu opened does nothing.
        menu = RightClick(e);
        // "b.rvf" sorts first, so the first template item now points at a file that is gone.
        // Triggering it must neither change the text nor show a message; the message list is
        // checked at the end.
        ASSERT_TRUE(QFile::remove(folder + QStringLiteral("b.rvf")));
        TemplateItems(menu).first()->trigger();
        EXPECT_EQ(e->RV->toPlainText(), "TextFirma");
        e->RV->document()->setModified(false);
    });
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
}

// An editor that goes while another is open (a closed window deleted late) leaves
// the open one its picture limits; the last one to go takes them away.
TEST_F(EditorMenus, AnEditorGoingLeavesTheOpenOnesPictureLimits)
{
    Boxes boxes;
    const QByteArray big = EncodedPicture(1200, 600, "PNG", Qt::red);
    // The editors are created directly, without Edit(), because their lifetimes have to overlap
    // and end in a chosen order.
    auto first = std::make_unique<TDefaultLongTextEditor>();
    auto second = std::make_unique<TDefaultLongTextEditor>();
    first.reset();
    EXPECT_TRUE(PictureResizerRegistered());
    QTextCursor c = second->RV->textCursor();
    // The limits are 200 x 200 and the proportions are kept: 1200 is reduced to 200, a sixth, so
    // 600 becomes 100.
    EXPECT_EQ(PictureBytesSize(PictureBytes(second->RV->document(), InsertDocumentPicture(c, big))), QSize(200, 100));
    second.reset();
    EXPECT_FALSE(PictureResizerRegistered());
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
}

TEST_F(EditorMenus, TemplatesSaveLoadAndInsert)
{
    Boxes boxes;
    TemplateRoot root{tmp.path()};
    const QString folder = TemplateFolder();
    const QByteArray big = EncodedPicture(1200, 600, "PNG", Qt::red);
    // The template is written while no editor is open, so no resizer is registered and the picture
    // is stored at its full 1200 x 600.
    WriteFile(folder + QStringLiteral("Bild.RVF"), TemplateBody(QStringLiteral("Mit Bild "), big));
    // This content lacks the "TVLTBODY" start that saved bodies have, so it serves as the
    // unreadable template further down.
    WriteFile(folder + QStringLiteral("Alt.RVF"), QByteArray("{\\rtf1 old format}"));
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QStringLiteral("Mein Text"), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        QTextDocument* doc = e->RV->document();
        FileDialogs dialogs;

        // Saving: a name ending in ".RVF" as chosen, ".txt" gets ".rvf"; a body without header.
        dialogs.Answer = folder + QStringLiteral("x.RVF");
        e->MNU_TEMPLATESAVE->trigger();
        EXPECT_TRUE(dialogs.Save);
        EXPECT_EQ(dialogs.ShownFolder, QDir(folder).absolutePath());
        QByteArray saved = testsupport::ReadFile(folder + QStringLiteral("x.RVF"));
        EXPECT_TRUE(saved.startsWith("TVLTBODY"));
        TL2Document back;
        // QBuffer works on the byte array by pointer, so the array has to stay alive and unchanged
        // while the body is read.
        QBuffer buf(&saved);
        buf.open(QIODevice::ReadOnly);
        ASSERT_EQ(ReadBody(&buf, &back), TBodyRead::Ok);
        EXPECT_EQ(back.toPlainText(), "Mein Text");
        dialogs.Answer = folder + QStringLiteral("x.txt");
        e->MNU_TEMPLATESAVE->trigger();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("x.txt.rvf")));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("x.txt")));
        // Neither save may have shown a message; the counts of messages below build on this empty
        // list.
        EXPECT_TRUE(boxes.Texts.isEmpty());

        // Loading over a changed text asks; "Nein" keeps it, "Ja" replaces it.
        QTextCursor(doc).insertText(QStringLiteral("geändert "));
        ASSERT_TRUE(doc->isModified());
        dialogs.Answer = folder + QStringLiteral("x.txt.rvf");
        dialogs.Count = 0;
        // No answer is prepared, so the question is declined. The dialog count stays at 0, which
        // shows that the question comes before the file dialog and not after a file was chosen.
        e->MNU_TEMPLATELOAD->trigger();
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts[0], "Wenn Sie fortsetzen, gehen Ihre Änderungen verloren.<br><b>Weiter</b>?");
        EXPECT_EQ(dialogs.Count, 0);
        EXPECT_EQ(e->RV->toPlainText(), "geändert Mein Text");
        boxes.Answers = {true};
        e->MNU_TEMPLATELOAD->trigger();
        EXPECT_EQ(dialogs.Count, 1);
        EXPECT_FALSE(dialogs.Save);
        EXPECT_EQ(e->RV->toPlainText(), "Mein Text");
        // A loaded template is a change to the user's text, not a saved state, so the document has
        // to count as modified afterwards.
        EXPECT_TRUE(doc->isModified());
        EXPECT_EQ(boxes.Texts.size(), 2);

        // An unchanged text is replaced without a question.
        doc->setModified(false);
        dialogs.Answer = folder + QStringLiteral("Bild.RVF");
        e->MNU_TEMPLATELOAD->trigger();
        // Still two: with the modified flag cleared, loading must not ask again.
        EXPECT_EQ(boxes.Texts.size(), 2);
        EXPECT_TRUE(e->RV->toPlainText().startsWith("Mit Bild"));

        // Inserting: the template's 1200 x 600 picture keeps its size under the 200 x 200 limits;
        // the next picture put in is reduced again.
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        e->RV->setTextCursor(end);
        // The same file goes in a second time, now at the end of the text that was loaded from it,
        // so the document then holds two pictures.
        e->MNU_TEMPLATEINSERT->trigger();
        QList<QSize> sizes;
        for (const TL2Picture& p : DocumentPictures(doc))
            sizes << PictureBytesSize(PictureBytes(doc, p.Name));
        // One picture comes from loading and one from inserting; both ways have to suspend the
        // limits. The resizer must be registered again afterwards, or pictures put in later would
        // no longer be reduced.
        EXPECT_EQ(sizes, (QList<QSize>{{1200, 600}, {1200, 600}}));
        EXPECT_TRUE(PictureResizerRegistered());
        QTextCursor c = e->RV->textCursor();
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, InsertDocumentPicture(c, big))), QSize(200, 100));

        // A template of an older format: a message, the text and the resizer as they were.
        const QString before = e->RV->toPlainText();
        dialogs.Answer = folder + QStringLiteral("Alt.RVF");
        e->MNU_TEMPLATEINSERT->trigger();
        ASSERT_EQ(boxes.Texts.size(), 3);
        EXPECT_EQ(boxes.Texts[2], "Die Vorlage <b>Alt.RVF</b> kann nicht gelesen werden.");
        EXPECT_EQ(e->RV->toPlainText(), before);
        doc->setModified(false);
        boxes.Answers = {true};
        e->MNU_TEMPLATELOAD->trigger();
        EXPECT_EQ(e->RV->toPlainText(), before);
        EXPECT_TRUE(PictureResizerRegistered());

        // Cancelling the dialog changes nothing.
        dialogs.Answer.clear();
        e->MNU_TEMPLATEINSERT->trigger();
        EXPECT_EQ(e->RV->toPlainText(), before);
        doc->setModified(false);
    });
}

TEST_F(EditorMenus, StandardFontKeepsSizesAndSelection)
{
    Boxes boxes;
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QString(), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        QTextDocument* doc = e->RV->document();
        QTextCursor c(doc);
        QTextCharFormat arial;
        arial.setFontFamilies({QStringLiteral("Arial")});
        arial.setFontPointSize(14);
        arial.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Hallo "), arial);
        QTextCharFormat courier;
        courier.setFontFamilies({QStringLiteral("Courier")});
        courier.setFontPointSize(9);
        c.insertText(QStringLiteral("Welt"), courier);
        // Positions 3 to 7 cover "lo W" and so cross the border between the two runs ("Hallo " is
        // six characters long). The selection covers only part of the text, which shows that the
        // command changes everything and not just the selection.
        c.setPosition(3);
        c.setPosition(7, QTextCursor::KeepAnchor);
        e->RV->setTextCursor(c);
        doc->setModified(false);

        e->MNU_STANDARDFONT->trigger();
        const QString face = GetKVHelperSetup().DefaultFont.Name;
        QList<std::tuple<QString, qreal, bool>> runs;
        // Qt gives one fragment for each stretch of equal format. Two fragments with the same face
        // but different size and weight therefore prove that only the font family was changed.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                runs << std::make_tuple(f.fontFamilies().toStringList().value(0), f.fontPointSize(),
                                        f.fontWeight() == QFont::Bold);
            }
        EXPECT_EQ(runs, (QList<std::tuple<QString, qreal, bool>>{{face, 14, true}, {face, 9, false}}));
        EXPECT_EQ(e->RV->textCursor().selectionStart(), 3);
        EXPECT_EQ(e->RV->textCursor().selectionEnd(), 7);
        EXPECT_TRUE(doc->isModified());
        doc->setModified(false);
    });
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
}

TEST_F(EditorMenus, CapturedPicturePastesAtFullSize)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QString(), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        QImage shot(1200, 600, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        QApplication::clipboard()->setImage(shot);
        // An ordinary insertion would be reduced to 200 x 100. The capture has to keep its size,
        // and the resizer has to be back in place afterwards.
        e->PasteCapturedPicture();
        QTextDocument* doc = e->RV->document();
        const QList<TL2Picture> pictures = DocumentPictures(doc);
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, pictures[0].Name)), QSize(1200, 600));
        EXPECT_TRUE(PictureResizerRegistered());
        // An empty clipboard: nothing happens.
        QApplication::clipboard()->clear();
        e->PasteCapturedPicture();
        EXPECT_EQ(DocumentPictures(doc).size(), 1);
        doc->setModified(false);
    });
}

TEST_F(EditorMenus, SymbolsAndSpreadsheetItems)
{
    Boxes boxes;
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QStringLiteral("ab"), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        // "Symbol einfügen": the chosen symbol goes in as text at the caret.
        QTextCursor c = e->RV->textCursor();
        // The caret stands between "a" and "b", so the expected text shows both that the symbol
        // went in and that it went in at the caret.
        c.setPosition(1);
        e->RV->setTextCursor(c);
        QString chosen;
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            auto* d = qobject_cast<TSymbolDlg*>(f);
            if (!d)
                return std::nullopt;
            // open() shows the form without a modal loop of its own, so the hook can work its
            // controls and then return the result the form has set.
            f->open();
            widgetkit::ProcessEvents();
            d->Grid->setCurrentCell(0, 1);
            // Both calls name the same cell with their arguments in opposite order: row 0 and
            // column 1 for the grid's selection, column 1 and row 0 for reading the text.
            chosen = d->Grid->Cells(1, 0);
            d->fokClick();
            return f->ModalResult();
        });
        e->MNU_SYMBOL->trigger();
        // The hook writes to a local of this lambda, so it is removed before that variable goes
        // out of scope.
        SetModalFormHook({});
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("a") + chosen + QStringLiteral("b"));

        // "Excel- oder CSV-Datei einfügen": the open dialog keeps its folder; a CSV file goes in as a table.
        const QString csv = WriteFile(tmp.file(QStringLiteral("in/Liste.csv")), "a;b\n1;2\n");
        FileDialogs dialogs;
        dialogs.Answer = csv;
        e->MNU_SHEETIMPORT->trigger();
        EXPECT_EQ(dialogs.Count, 1);
        EXPECT_FALSE(dialogs.Save);
        // The folder of the chosen file is stored under the dialog's own key, with a slash at the
        // end, so that the next import can start there.
        EXPECT_EQ(UserModeReadString(QStringLiteral("OSOpenSaveFile.TLongText2Editor.Import"), QString()),
                  tmp.file(QStringLiteral("in/")));
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
        EXPECT_EQ(TableRows(e->RV->document()), (QStringList{"a|b", "1|2"}));
        e->RV->document()->setModified(false);
    });
}

// The spreadsheet import's open dialog lists every type the import reads, in any
// case; a chosen CSV file (";" or ",", quotes, UTF-8 or Windows-1252) becomes a table.
TEST_F(EditorMenus, SpreadsheetDialogListsEveryTypeAndReadsCsv)
{
    Boxes boxes;
    const QString folder = tmp.file(QStringLiteral("mappen"));
    // The content does not matter for the listing, only the names. The mixed case in "B.XLSX" and
    // "Teile.Csv" checks the filter; "notiz.txt" and "bild.png" must be left out.
    for (const char* file : {"a.xls", "B.XLSX", "c.xlsx", "Teile.Csv", "notiz.txt", "bild.png"})
        WriteFile(folder + "/" + file, "x");
    // The stored folder is what the import dialog starts in, so writing it here leads the dialog
    // to the prepared files.
    UserModeWriteString(QStringLiteral("OSOpenSaveFile.TLongText2Editor.Import"), folder + "/");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList rows;
    };
    // The comma in "1,50" must not split a semicolon file, and the empty cell after "Mutter" has
    // to be kept. In the last case the bytes F6 DF are not valid UTF-8, so the text has to be read
    // as Windows-1252; its literal is split because "\xdf" would otherwise take the "e" as another
    // hex digit.
    const QList<Case> cases{
        {"semicolons, LF", "Artikel;Menge;Preis\nSchraube;4;\"1,50\"\nMutter;;0,20\n",
         {"Artikel|Menge|Preis", "Schraube|4|1,50", "Mutter||0,20"}},
        {"commas, CR LF, quoted line break", "Name,Text\r\nTür,\"zwei\nZeilen\"\r\n",
         {"Name|Text", QStringLiteral("Tür|zwei\nZeilen")}},
        {"Windows-1252", "Gr\xf6\xdf" "e;Ma\xdf\r\n", {QStringLiteral("Größe|Maß")}},
    };
    const QStringList shown{"a.xls", "B.XLSX", "c.xlsx", "Teile.Csv"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case overwrites the same file, so the folder listing stays identical from case to
        // case and only the content changes.
        WriteFile(folder + "/Teile.Csv", k.bytes);
        QString name = WriteLongText(tmp.file(QStringLiteral("t.RVF")), QString(), {"0", "", "0"});
        QStringList listed;
        Edit(name, [&](TDefaultLongTextEditor* e) {
            SetModalDialogHook([&](QDialog* d) -> std::optional<int> {
                auto* dialog = qobject_cast<QFileDialog*>(d);
                if (!dialog)
                    return std::nullopt;
                // The listing is read from the model inside Qt's own file dialog. If there is
                // none, the dialog is rejected, the list stays empty and the comparison after
                // Edit() fails.
                auto* model = dialog->findChild<QFileSystemModel*>();
                if (!model)
                    return int(QDialog::Rejected);
                const QModelIndex root = model->index(folder);
                // The names are sorted here because the order of the model's rows is of no
                // interest, only which files pass the filter.
                const auto names = [&] {
                    QStringList n;
                    for (int i = 0; i < model->rowCount(root); ++i)
                        n << model->fileName(model->index(i, 0, root));
                    n.sort(Qt::CaseInsensitive);
                    return n;
                };
                // the model lists the folder in the background, in batches: a list that
                // never becomes the one below is reported after the dialog
                (void)QTest::qWaitFor([&] { return names() == shown; }, widgetkit::kStateWaitMs);
                // Read again after the wait, so that after a timeout the failure message shows
                // what was really listed.
                listed = names();
                dialog->selectFile(folder + "/Teile.Csv");
                d->accept();
                return int(QDialog::Accepted);
            });
            e->MNU_SHEETIMPORT->trigger();
            // The hook writes to locals of this loop pass, so it must not outlive the pass.
            SetModalDialogHook({});
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
            EXPECT_EQ(TableRows(e->RV->document()), k.rows);
            e->RV->document()->setModified(false);
        });
        EXPECT_EQ(listed, shown);
    }
}

// The link targets of an exported PDF are valid URIs: percent-encoded UTF-8,
// host names in their ASCII form; a target that is no URI gives no annotation.
TEST(PdfLinkTargets, AreValidUris)
{
    // Only what needs it is encoded: "ü" becomes its UTF-8 bytes C3 BC, while an existing "%20"
    // stays and does not turn into "%2520". Spaces around the target are dropped, and a target of
    // nothing but spaces gives an empty result.
    const QList<QPair<QString, QString>> cases{
        {"https://www.example.com/prüfung", "https://www.example.com/pr%C3%BCfung"},
        {"https://bücher.example/a b?q=ä#teil", "https://xn--bcher-kva.example/a%20b?q=%C3%A4#teil"},
        {"mailto:müller@example.com", "mailto:m%C3%BCller@example.com"},
        {"https://example.com/schon%20codiert", "https://example.com/schon%20codiert"},
        {"  https://example.com/a  ", "https://example.com/a"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [target, uri] : cases)
        EXPECT_EQ(PdfLinkTarget(target), uri) << target.toStdString();
}

TEST_F(EditorMenus, ExportedPdfLinksAreValidUris)
{
    Boxes boxes;
    QStringList opened;
    // Returning true reports that the file was opened. The hook keeps the exported PDF from
    // starting a real program during the test.
    SetDesktopOpenHook([&](const QString& t) {
        opened << t;
        return true;
    });
    TL2Document doc;
    doc.setHtml(QStringLiteral("<p>Siehe <a href=\"https://www.example.com/prüfung\">Prüfung</a> und "
                               "<a href=\"https://bücher.example/straße?q=ä\">Bücher</a>.</p>"));
    QString name = testsupport::WriteFile(tmp.file(QStringLiteral("links.RVF")), LongTextFileBytes(nullptr, &doc));
    const QString pdf = tmp.file(QStringLiteral("Verweise.pdf"));
    Edit(name, [&](TDefaultLongTextEditor* e) {
        SetFileDialogAnswerHook([&](const TFileDialogRequest& r) {
            TFileDialogAnswer a;
            // Filter entries are numbered from 1, so the loop starts at 1 and includes the count.
            // The PDF entry is searched by its pattern and does not depend on its position in the
            // list.
            for (int i = 1; i <= FilterEntryCount(r.filters); ++i)
                if (FilterEntryPatterns(r.filters, i).contains("*.pdf"))
                    a.filterIndex = i;
            a.files << pdf;
            return a;
        });
        TFRVController* c = GetRVController();
        c->Action(QStringLiteral("rvActionExport1"))->trigger();
        // The hook refers to locals of the test, so it is cleared as soon as the export is done.
        SetFileDialogAnswerHook({});
    });
    SetDesktopOpenHook({});
    EXPECT_EQ(opened, QStringList{pdf});
    const QByteArray bytes = testsupport::ReadFile(pdf);
    // The raw file is searched, which works as long as the link targets stand in it as plain text
    // and not in a compressed stream.
    EXPECT_TRUE(bytes.contains("/URI (https://www.example.com/pr%C3%BCfung)"));
    EXPECT_TRUE(bytes.contains("/URI (https://xn--bcher-kva.example/stra%C3%9Fe?q=%C3%A4)"));
    // No byte outside ASCII in any link target.
    static const QRegularExpression uri(QStringLiteral("/URI \\(([^)]*)\\)"));
    int links = 0;
    // fromLatin1() maps each byte to one character, so a character value below 0x80 means the same
    // for the byte.
    for (auto it = uri.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); ++links)
        for (const QChar ch : it.next().captured(1))
            EXPECT_LT(ch.unicode(), 0x80);
    // Without this count the loop above would also pass if the pattern matched nothing at all.
    EXPECT_EQ(links, 2);
}

// "Speichern unter" and "Exportieren...": the user picks each type the dialog offers and
// types a name without extension; the file gets the type's first extension ("HTML
// (*.htm;*.html)": ".htm"), an HTML export's picture folder is named after it. The
// exported PDF that no program opens is kept and named in a message.
TEST_F(EditorMenus, SaveAndExportAddTheChosenTypesExtension)
{
    QStringList messages, opened;
    // Everything is accepted so that no question stops a save or an export, but only plain
    // messages are kept; the single one expected is the note about the PDF.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        if (r.kind == TMessageBoxKind::Message)
            messages << r.text;
        return TMessageBoxAnswer{true, {}, {}};
    });
    // No program opens the exported PDF: the user is told where it is.
    SetDesktopOpenHook([&](const QString& target) {
        opened << target;
        return false;
    });
    TL2Document doc;
    QTextCursor(&doc).insertText(QStringLiteral("Mit Bild "));
    {
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        // The picture gives the HTML export something to put into its picture folder.
        InsertDocumentPicture(c, EncodedPicture(40, 20, "PNG", Qt::red));
    }
    QString name = testsupport::WriteFile(tmp.file(QStringLiteral("bild.RVF")), LongTextFileBytes(nullptr, &doc));
    struct Written {
        QString command, type, folder;
    };
    QList<Written> written;
    Edit(name, [&](TDefaultLongTextEditor* e) {
        for (const int item : {4, 3}) {   // "&Exportieren...", "Speichern &Unter..."
            const QString command = e->MNU_FILE->Items(item)->Caption();
            // The number of types is known only once a dialog is up. The loop starts with one
            // pass, and the hook then sets the real count from the dialog's filters.
            int types = 1;
            for (int type = 0; type < types; ++type) {
                // Each combination gets a folder of its own, for example "4-6" for the seventh
                // export type, so the listing later shows exactly what one run has written.
                const QString folder = tmp.file(QStringLiteral("%1-%2").arg(item).arg(type));
                QDir().mkpath(folder);
                QString typeName;
                SetModalDialogHook([&](QDialog* d) -> std::optional<int> {
                    auto* dialog = qobject_cast<QFileDialog*>(d);
                    if (!dialog)
                        return std::nullopt;
                    types = int(dialog->nameFilters().size());
                    dialog->setDirectory(folder);
                    // The dialog is shown without its modal loop, because the hook types into it
                    // like a user and needs its widgets laid out and able to take the focus.
                    dialog->show();
                    widgetkit::ProcessEvents();
                    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    EXPECT_TRUE(combo && edit);
                    if (!combo || !edit)
                        return int(QDialog::Rejected);
                    combo->setFocus();
                    // Home goes to the first type whatever was preselected; then one Down for each
                    // step. For type 2 that is Home, Down, Down.
                    QTest::keyClick(combo, Qt::Key_Home);
                    for (int i = 0; i < type; ++i)
                        QTest::keyClick(combo, Qt::Key_Down);
                    typeName = dialog->nameFilters().value(type);
                    edit->setFocus();
                    // Ctrl+A selects a name the dialog may have filled in, so typing replaces it
                    // instead of adding to it.
                    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(edit, folder + QStringLiteral("/t2-rx"));
                    QTest::keyClick(edit, Qt::Key_Return);
                    widgetkit::ProcessEvents();
                    // Return has closed the dialog by now if it took the name, so its own result
                    // is passed on and not a fixed "accepted".
                    return d->result();
                });
                e->MNU_FILE->Items(item)->trigger();
                SetModalDialogHook({});
                written << Written{command, typeName, folder};
            }
        }
        e->RV->document()->setModified(false);
    });
    SetDesktopOpenHook({});
    QStringList seen;
    for (const Written& w : written)
        seen << w.command + QStringLiteral(": ") + w.type;
    // The loop below only looks at what was recorded, so a type missing from a dialog would go
    // unnoticed without this count.
    ASSERT_EQ(written.size(), 11) << seen.join(QLatin1Char('\n')).toStdString();   // seven types to export, four to save
    // PDF is the last of the seven export types, index 6, of menu item 4. Only this one is handed
    // to the desktop to be opened.
    const QString pdf = tmp.file(QStringLiteral("4-6/t2-rx.pdf"));
    EXPECT_EQ(opened, QStringList{pdf});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("nicht geöffnet"))) << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains(pdf)) << messages.first().toStdString();
    // This takes the first pattern in the parentheses: "(*.htm;*.html)" gives "htm".
    static const QRegularExpression firstPattern(QStringLiteral("\\(\\*\\.([a-z]+)"));
    for (const Written& w : written) {
        SCOPED_TRACE((w.command + QStringLiteral(": ") + w.type).toStdString());
        const QString ext = firstPattern.match(w.type).captured(1);
        ASSERT_FALSE(ext.isEmpty());
        // Folders are listed along with files, so the picture folder of the HTML export is seen,
        // and so is anything written that should not be there.
        QStringList files = QDir(w.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        files.sort();
        QStringList expected{QStringLiteral("t2-rx.") + ext};
        if (ext == QLatin1String("htm") && w.command.contains(QStringLiteral("Exportieren")))
            expected << QStringLiteral("t2-rx.files");
        // The file name has to be taken before sorting: "t2-rx.files" sorts before "t2-rx.htm" and
        // would otherwise be first, and a folder would be read as the file.
        const QString file = expected.first();
        expected.sort();
        EXPECT_EQ(files, expected);
        const QByteArray bytes = testsupport::ReadFile(QDir(w.folder).filePath(file));
        // Two expected entries mark the exported HTML, whose picture has to be referenced through
        // the folder. Saved HTML has no such folder and is only checked for its html tag.
        if (ext == QLatin1String("htm") && expected.size() == 2)
            EXPECT_TRUE(bytes.contains("src=\"t2-rx.files/")) << bytes.toStdString();
        else if (ext == QLatin1String("htm"))
            EXPECT_TRUE(bytes.contains("<html") || bytes.contains("<HTML")) << bytes.left(200).toStdString();
        else if (ext == QLatin1String("pdf"))
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        else if (ext == QLatin1String("rtf"))
            EXPECT_TRUE(bytes.startsWith("{\\rtf"));
    }
}

TEST_F(EditorMenus, ScreenPictureItemPastesTheCapture)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QString(), {"0", "", "0"});
    Edit(name, [&](TDefaultLongTextEditor* e) {
        QTextDocument* doc = e->RV->document();
        // The hook reads this variable by reference, so changing it later changes the answer
        // without setting a new hook: 2 means cancelled, 1 means the capture was taken.
        int result = 2;
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            if (!f->inherits("TCaptureTheRectDlg"))
                return std::nullopt;
            if (result == 1) {
                // The hook does the dialog's part: a taken capture reaches the editor through the
                // clipboard, so the picture is put there just before the result is returned.
                QImage shot(1200, 600, QImage::Format_RGB32);
                shot.fill(Qt::darkGreen);
                QApplication::clipboard()->setImage(shot);
            }
            return result;
        });
        // Cancelled: nothing is pasted, even with a picture on the clipboard.
        QImage other(10, 10, QImage::Format_RGB32);
        other.fill(Qt::red);
        // This small picture was there before the command. Pasting it after a cancel would show
        // that the editor ignores the dialog's result.
        QApplication::clipboard()->setImage(other);
        e->MNU_CAPTURE->trigger();
        EXPECT_TRUE(DocumentPictures(doc).isEmpty());
        // Taken: the capture goes in at full size.
        result = 1;
        e->MNU_CAPTURE->trigger();
        SetModalFormHook({});
        const QList<TL2Picture> pictures = DocumentPictures(doc);
        ASSERT_EQ(pictures.size(), 1);
        // Exactly one picture of 1200 x 600 means that the capture went in unreduced and that the
        // 10 x 10 picture from before was not pasted.
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, pictures[0].Name)), QSize(1200, 600));
        doc->setModified(false);
    });
}
