// Tests of the send dialog's addresses: further recipients, the address menu, attachment list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "documents/sending/attachmentsform.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/spooler/mailtextpaths.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "foundation/messagebox.h"
#include "sendtestkit.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/editpopup.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/suggestlistbox.h"
#include "editcontrols/textbox.h"

namespace {

// The send dialog with its mail text folder in a temporary folder; the large text
// window answers with `memoAnswer` (nothing: cancelled) and keeps what it showed.
class SendAddresses : public ::testing::Test {
protected:
    // The hooks are in place before the dialog is created, so no message box or modal form can
    // stop the test by waiting for input.
    void SetUp() override
    {
        RegisterFullMemoClasses();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        SetMessageBeepHook([this](int) { ++beeps; });
        // The hook sees each modal form in turn: the large text window is answered first, then the
        // attachments window, and any other form is cancelled. It reads the members at call time,
        // so a test can change the answers between two calls.
        SetModalFormHook([this](TForm* f) -> std::optional<int> {
            if (auto answer = sendtestkit::AnswerFullMemo(f, memoAnswer, memoTexts))
                return answer;
            if (auto* attachments = qobject_cast<TFAttachmentsForm*>(f)) {
                windowLines << attachments->Lines();
                // Recorded while the attachments window is open, so true means the dialog refuses
                // drops at that moment.
                windowOpenAtDrop = !dlg->CanDropAttachments();
                // The window always confirms with windowAnswer, which is empty unless a test sets
                // it, and an empty answer clears the dialog's list.
                attachments->SetLines(windowAnswer);
                return 1;
            }
            return mrCancel;
        });
        dlg = std::make_unique<TSendDlg>();
        // The tests write and read ADDMAILADRESSES.TXT in this folder, so the dialog works on the
        // same file.
        dlg->MailTextPaths->Folder = folder.path() + "/";
        dlg->MailTextPaths->Prefix = QStringLiteral("Rechnung");
    }
    void TearDown() override
    {
        // The dialog goes first, while the hooks still stand; they capture the fixture and must
        // not stay set after it.
        dlg.reset();
        SetMessageBoxHook({});
        SetMessageBeepHook({});
        SetModalFormHook({});
    }
    // Starting at `from` lets callers skip the standard edit items at the top of the menu.
    QStringList MenuCaptions(ToxPopupMenu* menu, int from) const
    {
        QStringList c;
        for (int i = from; i < menu->Count(); ++i)
            c << menu->Items(i)->Caption();
        return c;
    }
    QString MakeFile(const QString& name)
    {
        return testsupport::WriteFile(folder.file(name), "x");
    }

    testsupport::TempFolder folder;
    std::unique_ptr<TSendDlg> dlg;
    QStringList messages, memoTexts, windowLines, windowAnswer;
    std::optional<QString> memoAnswer;
    bool windowOpenAtDrop = false;
    int beeps = 0;
};

TEST_F(SendAddresses, FurtherRecipientsChosenAndEdited)
{
    testsupport::WriteFile(folder.file("ADDMAILADRESSES.TXT"), "a@x.de\r\nb@x.de\r\n");
    dlg->LoadFurtherRecipients();
    // "Bearbeiten.." is added behind the addresses from the file and doesn't come from the file
    // itself.
    EXPECT_EQ(dlg->secondsenderlst->Items(), (QStringList{"a@x.de", "b@x.de", "Bearbeiten.."}));
    // The tests set the index and then call the change handler themselves, which puts the address
    // into the destination field.
    dlg->secondsenderlst->SetItemIndex(1);
    dlg->secondsenderlstChange();
    EXPECT_EQ(dlg->FlatEdit_faxnumber_->text(), "b@x.de");

    dlg->secondsenderlst->SetItemIndex(2);
    dlg->secondsenderlstChange();   // cancelled
    // The window shows the addresses alone, one per line, without the "Bearbeiten.." entry.
    EXPECT_EQ(memoTexts.last(), "a@x.de\nb@x.de");
    EXPECT_EQ(dlg->secondsenderlst->Items(), (QStringList{"a@x.de", "b@x.de", "Bearbeiten.."}));
    memoAnswer = QStringLiteral("c@x.de");
    dlg->secondsenderlst->SetItemIndex(2);
    dlg->secondsenderlstChange();
    EXPECT_EQ(dlg->secondsenderlst->Items(), (QStringList{"c@x.de", "Bearbeiten.."}));
    // The confirmed text replaces the old file completely, with CRLF after the last line too.
    EXPECT_EQ(testsupport::ReadFile(folder.file("ADDMAILADRESSES.TXT")), "c@x.de\r\n");
}

TEST_F(SendAddresses, AddressMenuOffersElevenSortedAddressesInMailModeOnly)
{
    QStringList lines;
    // The lines run from 15 down to 1, so an ascending menu proves that it is sorted.
    for (int i = 15; i >= 1; --i)
        lines << QStringLiteral("[%1] Kunde <k%2@firma.de> [Info]").arg(i).arg(i, 2, 10, QLatin1Char('0'));
    dlg->SetDestinationLines(lines);
    dlg->FlatEdit_faxnumber_->setText("k01@firma.de");
    // Capitals check that an address already in the field is recognised in any case.
    dlg->DCCC->setText("K02@FIRMA.DE");
    auto* menu = static_cast<TTextoxPopupMenu*>(dlg->SendPopupMenu);
    menu->SetPopupComponent(dlg->DCCC);
    menu->DoUpdateItems();
    QStringList offered = MenuCaptions(menu, menu->StandardItemCount());
    // Of 15 addresses k02 drops out, and the remaining 14 are cut to 11: k01 and k03 to k12. The
    // separator and "Grosses Fenster" follow.
    ASSERT_EQ(offered.size(), 11 + 2);
    EXPECT_EQ(offered.first(), "Einfügen: k01@firma.de");
    EXPECT_EQ(offered.at(1), "Einfügen: k03@firma.de");   // k02 is in the field already
    EXPECT_EQ(offered.at(10), "Einfügen: k12@firma.de");
    EXPECT_EQ(offered.mid(11), (QStringList{"-", "Grosses Fenster"}));
    // opening again frees the items of the last opening; choosing appends
    menu->DoUpdateItems();
    EXPECT_EQ(MenuCaptions(menu, menu->StandardItemCount()), offered);
    menu->Items(menu->StandardItemCount())->OnClick(nullptr);
    // The address is added behind the existing text with a blank between them; nothing is
    // replaced.
    EXPECT_EQ(dlg->DCCC->text(), "K02@FIRMA.DE k01@firma.de");

    // A phone number as destination ends mail mode, so the addresses vanish and only the large
    // window is offered.
    dlg->FlatEdit_faxnumber_->setText("0711 123");
    menu->DoUpdateItems();
    EXPECT_EQ(MenuCaptions(menu, menu->StandardItemCount()), (QStringList{"-", "Grosses Fenster"}));
}

TEST_F(SendAddresses, BigWindowSuggestionsAndDrops)
{
    dlg->DCCC->setText("Hans <a@b.de>, c@d.de");
    memoAnswer = QStringLiteral("Hans a@b.de\nc@d.de");
    dlg->EditAddressesInBigWindow(dlg->DCCC);
    // For the window the field is split into one recipient per line, without commas and angle
    // brackets. Confirming joins the lines with blanks.
    EXPECT_EQ(memoTexts.last(), "Hans a@b.de\nc@d.de");
    EXPECT_EQ(dlg->DCCC->text(), "Hans a@b.de c@d.de");

    dlg->SetDestinationLines({"hm@firma.de", "hm@firma.de cc: x@y.de", "HM@firma.de", "0711 123"});
    dlg->LoadSuggestions(dlg->SuggestCC);
    // The second load must not double the entries. Equal addresses in any case count once, and the
    // line with "cc:" and the phone number give no entry of their own.
    dlg->LoadSuggestions(dlg->SuggestCC);
    EXPECT_EQ(dlg->SuggestCC->Entries.Texts(), QStringList{"hm@firma.de"}) << dlg->SuggestCC->Entries.Texts().join("|").toStdString();
    EXPECT_EQ(dlg->SuggestCC->EditorFlag1, 1);
    EXPECT_EQ(dlg->SuggestCC->EditorFlag2, 0);

    dlg->DCCC->clear();
    // Only the address is taken from the dropped text, with a blank before it even in an empty
    // field.
    dlg->DropTextOnField(dlg->DCCC, "Max <max@x.de>");
    EXPECT_EQ(dlg->DCCC->text(), " max@x.de");
    dlg->DropTextOnField(dlg->DCCC, "max@x.de");
    // An address that is already there is refused with a beep, and the field stays as it was.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dlg->DCCC->text(), " max@x.de");
    dlg->edsubject->setText("AB");
    dlg->edsubject->setCursorPosition(1);
    // The subject isn't an address field: the text goes in at the cursor as it is, here between A
    // and B.
    dlg->DropTextOnField(dlg->edsubject, "x");
    EXPECT_EQ(dlg->edsubject->text(), "AxB");
}

TEST_F(SendAddresses, AttachmentListCommands)
{
    const QString a = MakeFile("a.pdf"), b = MakeFile("b.pdf");
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(mime);

    dlg->FlatEdit_faxnumber_->setText("0711 123");   // fax: nothing comes in
    dlg->PasteAttachments();
    EXPECT_EQ(dlg->LBAttach0091->count(), 0);
    dlg->DropFilesOnAttachments({a});
    EXPECT_EQ(dlg->LBAttach0091->count(), 0);

    dlg->FlatEdit_faxnumber_->setText("a@b.de");
    // Kept to show that the list doesn't grow with its lines.
    const int height = dlg->LBAttach0091->height();
    dlg->PasteAttachments();
    ASSERT_EQ(dlg->LBAttach0091->count(), 2);
    EXPECT_EQ(dlg->LBAttach0091->height(), height);
    dlg->PasteAttachments();   // not twice
    EXPECT_EQ(dlg->LBAttach0091->count(), 2);
    dlg->DropFilesOnAttachments({MakeFile("c.pdf")});
    ASSERT_EQ(dlg->LBAttach0091->count(), 3);

    // Delete on the last line selects the new last one
    dlg->LBAttach0091->setCurrentRow(2);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The handler is called directly with the event. Row 2 of three is removed, and the selection
    // moves to row 1, the last one left.
    dlg->LBAttach0091KeyDown(&del);
    EXPECT_EQ(dlg->LBAttach0091->count(), 2);
    EXPECT_EQ(dlg->LBAttach0091->currentRow(), 1);

    // the menu's state
    dlg->Tag = 0;
    dlg->oxPopupMenu1Popup();
    EXPECT_FALSE(dlg->ZuletztPDF1->Visible());
    EXPECT_TRUE(dlg->Entfernen1->Enabled());
    EXPECT_FALSE(dlg->DokumenteAdresse1->Enabled());
    dlg->Tag = 3001;
    dlg->oxPopupMenu1Popup();
    EXPECT_TRUE(dlg->ZuletztPDF1->Visible() || dlg->ZuletztPDF1->isVisible());

    // the attachments window emptied and confirmed empties the list; no drop while it is open
    windowAnswer = {};
    // The click opens the window through the modal hook, which records the two lines and confirms
    // an empty list.
    dlg->FlatButtonAttachClick();
    EXPECT_EQ(windowLines.size(), 2);
    EXPECT_TRUE(windowOpenAtDrop);
    EXPECT_EQ(dlg->LBAttach0091->count(), 0);
    // Dropping is possible again as soon as the window has closed.
    EXPECT_TRUE(dlg->CanDropAttachments());
}

} // namespace
