// Tests of the send dialog's mail texts: history, PDF default text, salutation, subject template.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>

#include "documents/links/salutations.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/mailtextpaths.h"
#include "editcontrols/dcedit.h"
#include "foundation/messagebox.h"
#include "sendtestkit.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"
#include "uikit/transparentcheckbox.h"

namespace {

// Tests set this as the dialog's salutation; a stored text holds the placeholder [BRIEFANREDE] in
// its place, so expected bodies are built from this constant.
const QString kSalutation = QStringLiteral("Sehr geehrter Herr Muster,");

// The send dialog with the mail texts of "Rechnung" in a temporary folder; the large
// text window answers with `memoAnswer` (nothing: cancelled) and records its caption.
class SendTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFullMemoClasses();
        // Answering at once keeps a test from waiting on a box; the recorded texts let it check
        // what was shown.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        // The lambda reads memoAnswer when a form opens, so a test can change the answer between
        // two calls. A form for which AnswerFullMemo has no result ends with mrCancel.
        SetModalFormHook([this](TForm* f) -> std::optional<int> {
            return sendtestkit::AnswerFullMemo(f, memoAnswer, memoTexts).value_or(mrCancel);
        });
        dlg = std::make_unique<TSendDlg>();
        // Folder ends with a slash and Prefix comes before the dash, which gives paths such as
        // <folder>/Rechnung-SMALLBODY.TXT; File() must build the same ones.
        dlg->MailTextPaths->Folder = folder.path() + "/";
        dlg->MailTextPaths->Prefix = QStringLiteral("Rechnung");
        dlg->SetSalutation(kSalutation);
    }
    void TearDown() override
    {
        // The dialog goes first, while the hooks are still set. The two lambdas hold the fixture's
        // this pointer, so they must be gone before the fixture is. The salutation hooks are reset
        // here too, so a test that stops at an ASSERT leaves none behind.
        dlg.reset();
        SetMessageBoxHook({});
        SetModalFormHook({});
        SalutationNameHook() = nullptr;
        SalutationMenuHook() = nullptr;
    }
    QString File(const QString& name) const { return folder.path() + "/Rechnung-" + name; }
    void WriteLines(const QString& name, const QStringList& lines)
    {
        // join() puts CRLF only between lines; the added one closes the last line.
        testsupport::WriteFile(File(name), lines.join("\r\n").toUtf8() + "\r\n");
    }
    QStringList Captions() const
    {
        // Hidden items are listed too, since visibility isn't checked.
        QStringList c;
        for (int i = 0; i < dlg->PopupMenu_sendbodyHis->Count(); ++i)
            c << dlg->PopupMenu_sendbodyHis->Items(i)->Caption();
        return c;
    }
    TMenuItem* ItemByTag(int tag) const
    {
        // Items 0 to 6 are the designed ones, so the search starts at the first rebuilt item.
        // Sub-items are not searched, and no match gives nullptr.
        for (int i = 7; i < dlg->PopupMenu_sendbodyHis->Count(); ++i)
            if (dlg->PopupMenu_sendbodyHis->Items(i)->Tag() == tag)
                return dlg->PopupMenu_sendbodyHis->Items(i);
        return nullptr;
    }
    void Choose(int tag)
    {
        // Opening the menu rebuilds its items, so the item is looked up only afterwards; a pointer
        // from before the popup must not be reused.
        dlg->PopupMenu_sendbodyHisPopup();
        TMenuItem* item = ItemByTag(tag);
        // A failed ASSERT leaves only Choose(); the calling test runs on.
        ASSERT_TRUE(item) << tag;
        dlg->BodyHistoryItemClick(item);
    }

    testsupport::TempFolder folder;
    std::unique_ptr<TSendDlg> dlg;
    QStringList messages, memoTexts;
    // An empty string is an answer of its own, an accepted text with nothing in it; only nullopt
    // means cancelled.
    std::optional<QString> memoAnswer;
};

TEST_F(SendTexts, HistoryIsCutShownEscapedAndChosen)
{
    QStringList lines;
    for (int i = 1; i <= 25; ++i)
        lines << QStringLiteral("Text %1").arg(i);
    lines[0] = QStringLiteral("[BRIEFANREDE][ENTER]Gruß");
    lines[2] = QStringLiteral("  ");
    lines[4] = QString(60, QLatin1Char('x'));
    lines[5] = QStringLiteral("<b>fett</b> & Co");
    WriteLines("SMALLBODY.TXT", lines);
    dlg->LoadBodyTexts();
    // 19 fits a cut to the first 20 of the 25 lines, followed by dropping the blank third one;
    // dropping it first would have left 20.
    ASSERT_EQ(dlg->BodyHistory.size(), 19);

    dlg->PopupMenu_sendbodyHisPopup();
    const QStringList c = Captions();
    // Seven designed items, a separator and 19 history lines make 27. It is an ASSERT because the
    // at() calls below need these indexes to exist.
    ASSERT_GE(c.size(), 7 + 1 + 19);
    EXPECT_EQ(c.mid(0, 3), (QStringList{"Ausschneiden", "Kopieren", "Einfügen"}));
    EXPECT_EQ(c.at(6), "Alles markieren");
    EXPECT_EQ(c.at(7), "-");
    // In a caption [ENTER] turns into a space, while [BRIEFANREDE] stays as it is.
    EXPECT_EQ(c.at(8), QStringLiteral("%1 Gruß").arg("[BRIEFANREDE]"));
    // The blank line is gone, so lines[4] is history index 3 and lines[5] is index 4. The 60
    // characters are cut to 50 plus three dots.
    EXPECT_EQ(c.at(8 + 3), QString(50, QLatin1Char('x')) + "...");
    EXPECT_EQ(c.at(8 + 4), "&lt;b&gt;fett&lt;/b&gt; &amp; Co");
    EXPECT_FALSE(dlg->PopupMenu_sendbodyHis->Items(0)->Enabled());   // no selection
    EXPECT_FALSE(dlg->PopupMenu_sendbodyHis->Items(1)->Enabled());
    EXPECT_TRUE(dlg->PopupMenu_sendbodyHis->Items(2)->Enabled());
    // mid() without a length takes everything from index 27 on, so an additional item at the end
    // would fail here as well.
    EXPECT_EQ(c.mid(8 + 19), (QStringList{"-", "Text merken", "Texte manuell bearbeiten.."}));
    // every opening rebuilds the items beyond the designed ones
    dlg->PopupMenu_sendbodyHisPopup();
    EXPECT_EQ(Captions(), c);

    // A history item's tag is its index in BodyHistory. Choosing it puts in the salutation for
    // [BRIEFANREDE] and a line break for [ENTER].
    dlg->BodyHistoryItemClick(ItemByTag(0));
    EXPECT_EQ(dlg->BodyText(), kSalutation + "\r\nGruß");
}

TEST_F(SendTexts, RememberedTextsGoOnTopOnceAndEmptyEditsDeleteTheFile)
{
    dlg->LoadBodyTexts();
    dlg->SetBodyText(kSalutation + "\r\nDanke");
    // Tag -92 remembers the current body: the leading salutation becomes the placeholder and the
    // line break [ENTER].
    Choose(-92);
    EXPECT_EQ(dlg->BodyHistory, QStringList{"[BRIEFANREDE][ENTER]Danke"});
    // The same text again must not make a second entry.
    Choose(-92);
    EXPECT_EQ(dlg->BodyHistory.size(), 1);
    EXPECT_TRUE(QFile::exists(File("SMALLBODY.TXT")));
    // without a salutation the text is stored as it is
    dlg->SetSalutation(QString());
    dlg->SetBodyText("Hallo\r\nWelt");
    Choose(-92);
    EXPECT_EQ(dlg->BodyHistory.first(), "Hallo[ENTER]Welt");

    // a new text from the large text window goes to the end; emptied lines go
    memoAnswer = QStringLiteral("Neu\nZeile");
    // Index -1 stands for a new text, an index from 0 on for an existing line. The bare \n from
    // the window is stored as [ENTER], just like CRLF.
    dlg->EditBodyHistoryLine(-1);
    EXPECT_EQ(dlg->BodyHistory.last(), "Neu[ENTER]Zeile");
    EXPECT_TRUE(memoTexts.last().contains("Geben Sie hier Ihren Text ein.."));
    memoAnswer = QString();
    // Three lines are left here and each emptied edit removes the first. The bound of 5 ends the
    // loop even if an edit deletes nothing.
    for (int i = 0; i < 5 && !dlg->BodyHistory.isEmpty(); ++i)
        dlg->EditBodyHistoryLine(0);
    EXPECT_TRUE(dlg->BodyHistory.isEmpty());
    EXPECT_FALSE(QFile::exists(File("SMALLBODY.TXT")));
    // the edit item has sub-items per line once there is history
    dlg->BodyHistory = {"a", "b"};
    dlg->PopupMenu_sendbodyHisPopup();
    TMenuItem* edit = ItemByTag(999);
    ASSERT_TRUE(edit);
    ASSERT_EQ(edit->Count(), 2);
    // A sub-item's tag is 1000 plus the line's index, so index 1 gives 1001, clear of the edit
    // item's own 999.
    EXPECT_EQ(edit->Items(1)->Tag(), 1001);
}

TEST_F(SendTexts, PdfDefaultTextFollowsTheFormat)
{
    // The odd capitals check that the placeholder is found regardless of case.
    WriteLines("SMALLBODYPDFDEFAULT.TXT", {"[brIEFanrede]", "anbei"});
    dlg->LoadBodyTexts();
    dlg->sctxtClick(dlg->scpdf);
    // Here the salutation comes with a space after it, unlike in a text chosen from the history.
    EXPECT_EQ(dlg->BodyText(), kSalutation + " \r\nanbei");
    EXPECT_TRUE(dlg->BodyChanged);
    dlg->sctxtClick(dlg->schtml);
    // Going back to HTML restores the initial body and clears the changed mark.
    EXPECT_EQ(dlg->BodyText(), dlg->InitialBody);
    EXPECT_FALSE(dlg->BodyChanged);

    // "Aktuellen Text als Standard für PDF übernehmen" stores the placeholder form
    dlg->sctxtClick(dlg->scpdf);
    dlg->SetBodyText(kSalutation + "\r\nneu");
    Choose(-30);
    EXPECT_EQ(testsupport::ReadFile(File("SMALLBODYPDFDEFAULT.TXT")), "[BRIEFANREDE]\r\nneu\r\n");
    // The file holds the placeholder, but the copy in memory already has the salutation filled in.
    EXPECT_EQ(dlg->PdfDefaultBody, kSalutation + "\r\nneu");
    // Choose() opened the menu while PDF was the format, so these captions belong to PDF mode.
    const QStringList c = Captions();
    EXPECT_TRUE(c.contains("PDF Schutz ändern"));
    EXPECT_FALSE(c.contains("Standard-Betreffzeile ändern.."));   // no document number
}

TEST_F(SendTexts, HintOnWeiterOnlyInMailModeWithTheBuiltInText)
{
    // A child widget counts as visible only while its parents are shown, which the isVisible()
    // check below depends on.
    dlg->show();
    dlg->SetBodyText(SendDlgBuiltInPdfBody());
    // The fax number comes first, so the check shows that no hint has been created at all; the
    // mail address then brings it up.
    dlg->FlatEdit_faxnumber_->setText("0711 123");
    dlg->FlatButton_change_faxnumberMouseEnter();
    EXPECT_FALSE(dlg->findChild<QWidget*>("WeiterHint"));
    dlg->FlatEdit_faxnumber_->setText("a@b.de");
    dlg->FlatButton_change_faxnumberMouseEnter();
    QWidget* hint = dlg->findChild<QWidget*>("WeiterHint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    auto* text = hint->findChild<QLabel*>("WeiterHintText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains("Ändern Sie Bitte den Text nach Ihren Wünschen."));
    EXPECT_TRUE(text->text().contains("Hinweis"));
}

// Reports success but leaves the list untouched, so the menu's entries come from FillNames alone.
bool NamesAnswer(const QString&, QStringList*, const QStringList&) { return true; }
// Only appends its two items, so the caller has to clear the menu before each filling.
void FillNames(ToxPopupMenu* menu, const QString&, const QStringList&, const QString&, const TSalutationClick& click)
{
    for (const QString& caption : {QStringLiteral("Sehr geehrte Frau Dr. Muster,"), QStringLiteral("Hallo Hans,")}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        item->OnClick = click;
        menu->Add(item);
    }
}

TEST_F(SendTexts, SalutationGoesInAtTheCaretAndLeavesTheClipboard)
{
    // Known clipboard content shows whether the insertion leaves it unchanged.
    QApplication::clipboard()->setText("Hallo");
    dlg->SetBodyText("AB");
    QTextCursor c = dlg->subbody->textCursor();
    c.setPosition(1);
    // textCursor() returns a copy, so the moved caret takes effect only once it is set back.
    dlg->subbody->setTextCursor(c);
    dlg->fsbrfanClick();
    EXPECT_EQ(dlg->BodyText(), "A" + kSalutation + " B");
    EXPECT_EQ(QApplication::clipboard()->text(), "Hallo");

    // the names menu of the hooks, refilled on every opening
    SalutationNameHook() = &NamesAnswer;
    SalutationMenuHook() = &FillNames;
    dlg->NamesMenuPopup();
    // Without clearing, the second opening would give four items instead of two.
    dlg->NamesMenuPopup();
    ASSERT_EQ(dlg->NamesMenu->Count(), 2);
    dlg->SetBodyText(QString());
    dlg->NamesMenuItemClick(dlg->NamesMenu->Items(0));
    EXPECT_EQ(dlg->BodyText(), "Sehr geehrte Frau Dr. Muster, ");
    EXPECT_EQ(QApplication::clipboard()->text(), "Hallo");

    // Without the hook the button uses the dialog's own salutation again; one of spaces only
    // counts as missing and brings the message.
    SalutationNameHook() = nullptr;
    dlg->SetSalutation("  ");
    dlg->fsbrfanClick();
    EXPECT_EQ(messages, QStringList{"Bei der Adresse ist <b>nichts hinterlegt</b>."});
}

TEST_F(SendTexts, UpperAndLowerTextOfTheDocument)
{
    TSpoolDocument doc;
    // The page marker, including its escape \'ac, must vanish from the plain text, leaving just
    // the line break between Oben and Weiter.
    doc.UpperText = "{\\rtf1 Oben\\par <-----NEUE SEITE-----\\'acWeiter}";
    doc.LowerText = "{\\rtf1 Unten\\par}";
    dlg->PopupMenu_sendbodyHisPopup();
    EXPECT_FALSE(dlg->OberenText1->Visible());
    EXPECT_FALSE(dlg->OberenUnterenText1->Visible());
    dlg->Document = &doc;
    dlg->PopupMenu_sendbodyHisPopup();
    EXPECT_TRUE(dlg->OberenText1->isVisible() || dlg->OberenText1->Visible());

    // The built-in text is put back before each click, so the second result can't contain the
    // first.
    dlg->SetBodyText(SendDlgBuiltInPdfBody());
    dlg->OberenUndUnterenText1Click();
    EXPECT_EQ(dlg->BodyText(), "Oben\r\nWeiter\r\nUnten");
    dlg->SetBodyText(SendDlgBuiltInPdfBody());
    dlg->OberenText1Click();
    EXPECT_EQ(dlg->BodyText(), "Oben\r\nWeiter");
    // broken RTF gives no text
    EXPECT_EQ(SendDocumentPlainText("{\\rtf1 \\bin999999 x}"), QString());
    EXPECT_EQ(SendDocumentPlainText("kein rtf"), QString());
}

TEST_F(SendTexts, SubjectTemplateEditedAndApplied)
{
    dlg->MailTextPaths->DocType = QStringLiteral("Rechnung");
    // The subject item with tag -200 needs a document number; the PDF test, which sets none,
    // expects it to be absent.
    dlg->MailTextPaths->Number = QStringLiteral("12");
    dlg->PopupMenu_sendbodyHisPopup();
    ASSERT_TRUE(ItemByTag(-200));
    memoAnswer = QStringLiteral("Ihre [TYP] Nr. [NUMMER]");
    dlg->BodyHistoryItemClick(ItemByTag(-200));
    EXPECT_EQ(dlg->edsubject->text(), "Ihre Rechnung Nr. 12");
    EXPECT_EQ(DefaultSubject(), "Ihre Rechnung Nr. 12");
    // DefaultSubject() outlives the dialog, so it is emptied to keep the subject out of other
    // tests.
    DefaultSubject().clear();
}

} // namespace
