// Tests of the real send dialog: result, destination choice, modes, keys, drawing, captions.
#include "documents/sending/accounts.h"
#include "documents/sending/accountstore.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/mailtextpaths.h"
#include "documents/splitterx.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/popupwindow.h"
#include "editcontrols/suggestlistbox.h"
#include "editcontrols/textbox.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/sqltable.h"
#include "foundation/usermode.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"
#include "uikit/transparentcheckbox.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace widgetkit;

// Builds the account list in memory and returns it in the form the dialog reads from disk. Each
// pair is name then caption, and the one kind given applies to all of them, so a test that needs
// mixed kinds cannot use this helper.
QByteArray AccountFile(const QList<QPair<QString, QString>>& accounts, int kind)
{
    TAccounts list;
    for (const auto& [name, caption] : accounts) {
        TACC& a = list.Add();
        a.Name = name;
        a.Caption = caption;
        a.Kind = kind;
    }
    return list.SaveToBytes();
}

// A data folder with the accounts "Büro" and "Privat", the message box caught, and
// the real dialog behind the port, driven inside its modal loop.
class SendDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook records each message box and answers it at once, so a warning raised in the
        // modal loop does not wait for a user. The lambda holds this fixture's address, which is
        // why TearDown has to remove it before the fixture is destroyed.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            helps << r.helpText;
            return TMessageBoxAnswer{true, {}, {}};
        });
        // The user line refers to accounts by name and not by caption: "buero" here is what a
        // result gives as AccountName, while "Büro" is what the account box shows.
        WriteAccounts({{"buero", "Büro"}, {"privat", "Privat"}}, "Standardbenutzer=buero,privat\r\n");
        // The default subject is shared state that outlives a dialog, as ContractAndResult checks
        // after its port is gone. Clearing it keeps the subject of one test from reaching the
        // next.
        DefaultSubject().clear();
    }
    void TearDown() override { SetMessageBoxHook({}); }
    // Writes both account files below the data folder, replacing what SetUp wrote there. Call it
    // before Run, because the dialog is given that folder and runs inside Run.
    void WriteAccounts(const QList<QPair<QString, QString>>& accounts, const QString& users, int kind = 0)
    {
        const QString folder = data.path() + "/EmailAccounts/";
        testsupport::WriteFile(folder + "all_accounts_kv.txt", AccountFile(accounts, kind));
        testsupport::WriteFile(folder + "accounts_kv.txt", users.toUtf8());
    }
    // Fills the port as the send branch does, then runs the modal dialog; `drive`
    // runs inside the loop and must end it.
    int Run(TSendDlgPort& port, const QStringList& lines, const std::function<void(TSendDlg*)>& drive,
            TSendFormatBox format = TSendFormatBox::Html, bool textOk = true, bool pdfOk = true)
    {
        port.SetInternalDocuments(internal);
        TMailTextConnectPath paths;
        paths.Folder = mailTextFolder;
        port.SetMailTextPaths(paths);
        port.SetFormat(format, textOk, pdfOk);
        port.SetSalutation(QString());
        port.SetMapiMode(mapi);
        port.SetDocumentDestinationCount(own);
        TAttachments attachments;
        for (int i = 0; i < lines.size(); ++i) {
            TAttachment* a = attachments.Add();
            if (i < destinationData.size())
                *a = destinationData.at(i);
        }
        port.SetDestinationAttachments(std::move(attachments));
        port.SetSubject(subject);
        port.SetDestinationList(lines);
        port.SetDataFolder(data.path() + "/");
        bool ran = false;
        // ShowModal blocks, so the callback has to be queued first; it then fires inside the modal
        // loop. It captures locals by reference, which works because Run is still waiting in
        // ShowModal when it runs.
        QTimer::singleShot(0, [&] {
            TSendDlg* d = port.Dialog();
            // Lets pending show, layout and focus events finish before drive measures or clicks
            // anything.
            ProcessEvents();
            ran = true;
            drive(d);
            // Ends the loop when drive left the dialog open. That also covers a failed ASSERT in
            // drive, which returns from the lambda and not from the test; without this step
            // ShowModal would go on waiting.
            if (d->isVisible())
                d->SetModalResult(mrCancel);
        });
        const int r = port.ShowModal();
        // Catches a ShowModal that returned without the callback having run. In that case none of
        // the checks in drive would have been made, and the test would otherwise pass.
        EXPECT_TRUE(ran);
        return r;
    }

    testsupport::TempFolder data;
    // Both lists grow together, one entry per message box, so messages[i] and helps[i] belong to
    // the same box.
    QStringList messages, helps;
    QString internal, subject, mailTextFolder;
    bool mapi = false;
    // The number handed to SetDocumentDestinationCount. With 1, as in the Drawing test, the first
    // line gets the prefix "[1] " and the second gets none.
    int own = 0;
    QList<TAttachment> destinationData;
};

// The cast is unchecked, so the widget passed must really be a QLineEdit. It spares the tests from
// depending on the exact type of each field.
QString Text(QWidget* edit) { return static_cast<QLineEdit*>(edit)->text(); }

// The contrast ratio of two colours by their relative luminance (1 to 21; 4.5 reads well).
double ContrastRatio(QColor a, QColor b)
{
    // Each channel is scaled to 0..1, made linear and weighted. The weights add up to 1, so white
    // gives 1 and black 0, while pure blue gives just 0.0722.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            v /= 255;
            // Dark values use the straight part of the sRGB curve and the others the power part.
            // Channel value 10 is 0.0392 and still takes the division; 11 is 0.0431 and takes the
            // power.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance as numerator makes the order of the arguments irrelevant, and
    // equal colours give 1. White on pure blue gives 1.05 / 0.1222, about 8.6; black on it gives
    // 0.1222 / 0.05, about 2.4.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST_F(SendDlgTest, ContractAndResult)
{
    // The line break tells the two uses of the subject apart: the result must hold "AB" on one
    // line, while the default subject keeps the text as it was given.
    subject = "A\r\nB";
    {
        TSendDlgPort port;
        const int r = Run(
            port, {"a@b.de"},
            [](TSendDlg* d) {
                // "txt" asked with only "pdf html" allowed: ticked, disabled.
                EXPECT_TRUE(d->sctxt->Checked());
                EXPECT_FALSE(d->sctxt->isEnabled());
                EXPECT_TRUE(d->scpdf->isEnabled());
                EXPECT_FALSE(d->schtml->Checked());
                // The return value of CheckInput serves directly as the modal result, so 1 both
                // means valid input and closes the dialog as confirmed.
                d->SetModalResult(d->CheckInput());
            },
            TSendFormatBox::Text, false, true);
        EXPECT_EQ(r, 1);
        const TSendDialogResult res = port.Result();
        EXPECT_EQ(res.Subject, "AB");
        EXPECT_EQ(res.Destination, "a@b.de");
        EXPECT_EQ(res.AccountName, "buero");
        EXPECT_EQ(res.AccountCaption, "Büro");
        EXPECT_TRUE(res.TextChecked);
        EXPECT_FALSE(res.HtmlChecked || res.PdfChecked);
        EXPECT_FALSE(res.BodyChanged);
    }
    EXPECT_EQ(DefaultSubject(), "A\r\nB");
    // Closing wrote the four sizes and the font size.
    EXPECT_EQ(UserModeReadInteger("TSendTargetChanger.Width", -1), 750);
    // The default of -1 lies below each limit, so a key that was not written fails the check
    // instead of passing unnoticed.
    EXPECT_GE(UserModeReadInteger("TSendTargetChanger.Height", -1), 500);
    EXPECT_GE(UserModeReadInteger("TSendTargetChanger.PL", -1), 200);
    EXPECT_GE(UserModeReadInteger("TSendTargetChanger.LBAttach0091", -1), 58);
    EXPECT_EQ(UserModeReadInteger("TSendTargetChanger.BodyEditor.FontSize", -1), 9);

    // Clicking the boxes: the last clicked is the only one ticked.
    struct Case {
        const char* box;
        const char* format;
    };
    // The html case clicks the box of the format Run asks for by default, so it also shows that
    // such a click does not leave the dialog without a ticked box.
    for (const Case& c : {Case{"schtml", "html"}, Case{"scpdf", "pdf"}, Case{"sctxt", "txt"}}) {
        TSendDlgPort port;
        Run(port, {"a@b.de"}, [&](TSendDlg* d) {
            auto* box = d->findChild<TsCheckBox*>(c.box);
            ASSERT_TRUE(box);
            MouseClick(box, QPoint(5, box->height() / 2));
            d->SetModalResult(1);
        });
        const TSendDialogResult res = port.Result();
        // The last fallback is "html" too, so this line alone cannot tell a ticked html box from
        // no tick at all. The count of ticked boxes below settles that.
        const QString format = res.HtmlChecked ? "html" : res.PdfChecked ? "pdf" : res.TextChecked ? "txt" : "html";
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(int(res.HtmlChecked) + int(res.PdfChecked) + int(res.TextChecked), 1) << c.box;
    }
}

TEST_F(SendDlgTest, DestinationChoice)
{
    const QString existing = data.path() + "/brief.pdf";
    testsupport::WriteFile(existing, "%PDF");
    destinationData.resize(4);
    destinationData[3].Files = {existing, data.path() + "/<i>x.pdf"};
    TSendDlgPort port;
    Run(port, {"a@b.de cc: c@d.de ac: Büro", "x@y.de bcc: z@y.de lesebestätigung: Ja priority: Wichtig",
               "hm@firma.de", "info@firma.de", "0711 123"},
        [&](TSendDlg* d) {
            // No row has been selected yet, so these checks also show that the dialog opens with
            // the first line already split into its fields.
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "a@b.de");
            EXPECT_EQ(Text(d->DCCC), "c@d.de");
            EXPECT_EQ(d->DCAC->Text(), "Büro");
            EXPECT_FALSE(d->BccShown);
            EXPECT_EQ(d->GetPriority(), 0);

            // Selecting a row refills the fields within the call, so they can be read straight
            // away. The word "Wichtig" in the line becomes priority 2, which the button shows as
            // "Hoch".
            d->FlatListBox_FaxNedit->setCurrentRow(1);
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "x@y.de");
            EXPECT_TRUE(d->BccShown);
            EXPECT_EQ(Text(d->DCBCC), "z@y.de");
            EXPECT_TRUE(d->SC_ReadReceiptTo->Checked());
            EXPECT_EQ(d->GetPriority(), 2);
            EXPECT_EQ(d->FPRIO->Caption(), "Hoch");

            // This line is a bare address, so whatever the previous row set must go back: first
            // account, normal priority, no read receipt and no Bcc row. Otherwise the settings of
            // one recipient would carry over to the next.
            d->FlatListBox_FaxNedit->setCurrentRow(2);
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "hm@firma.de");
            EXPECT_EQ(d->DCAC->ItemIndex(), 0);
            EXPECT_EQ(d->FPRIO->Caption(), "Normal");
            EXPECT_FALSE(d->SC_ReadReceiptTo->Checked());
            EXPECT_FALSE(d->BccShown);

            // Missing attachments are reported escaped and dropped.
            d->SetAttachmentLines({"vom Aufrufer.pdf"});
            d->FlatListBox_FaxNedit->setCurrentRow(3);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains("&lt;i&gt;x.pdf")) << messages[0].toStdString();
            EXPECT_TRUE(helps[0].contains("derzu sendenden"));
            // The destination's own files replace the line the caller set just before; the two are
            // not merged.
            EXPECT_EQ(d->AttachmentLines(), QStringList{existing});
            EXPECT_EQ(d->FlatButtonAttach->ColorBorder(), 0x0000FFu);
            // A line without files empties the list.
            d->FlatListBox_FaxNedit->setCurrentRow(4);
            EXPECT_TRUE(d->AttachmentLines().isEmpty());
            EXPECT_EQ(d->FlatButtonAttach->ColorBorder(), 0xFFFBF0u);
        });
}

TEST_F(SendDlgTest, ModesFollowTheDestination)
{
    TSendDlgPort port;
    Run(port, {"0711 123"}, [&](TSendDlg* d) {
        EXPECT_EQ(d->WeiterGlyph, 0);
        EXPECT_FALSE(d->Pmailtype->isEnabled());
        EXPECT_EQ(d->Pmailtype->palette().color(QPalette::Window), QColor(0xD3, 0xD3, 0xD3));
        EXPECT_FALSE(d->DCCC->isEnabled());
        EXPECT_FALSE(d->FPRIO->isEnabled());
        // Changing the text switches the mode at once, without a new selection. The glyph is 0 for
        // the phone number, 1 for a mail address and 3 for blanks; a send plug-in gives 2.
        d->FlatEdit_faxnumber_->setText("a@b.de");
        EXPECT_EQ(d->WeiterGlyph, 1);
        EXPECT_TRUE(d->Pmailtype->isEnabled());
        EXPECT_EQ(d->Pmailtype->palette().color(QPalette::Window), QColor(0xEF, 0xE9, 0xE0));
        EXPECT_TRUE(d->DCCC->isEnabled());
        EXPECT_TRUE(d->fpnoattachemts1->font().underline());
        d->FlatEdit_faxnumber_->setText("  ");
        EXPECT_EQ(d->WeiterGlyph, 3);
    });
    // A send plug-in: read-only, bold, glyph 2.
    SendSlots().IsSendProvider = [](const QString& name) { return name == "Archiv"; };
    {
        TSendDlgPort p2;
        Run(p2, {"Archiv"}, [&](TSendDlg* d) {
            EXPECT_EQ(d->WeiterGlyph, 2);
            EXPECT_TRUE(d->FlatEdit_faxnumber_->isReadOnly());
            EXPECT_TRUE(d->FlatEdit_faxnumber_->font().bold());
            EXPECT_EQ(d->CheckInput(), 1);
        });
    }
    // The slot is shared by the whole process, so it is emptied before the next dialog opens and
    // before other tests run.
    SendSlots().IsSendProvider = nullptr;
    // Run copies this flag into the port, so it has to be set before the call. In this mode Cc and
    // Bcc are locked and say so in their empty text, yet a plain address still passes CheckInput.
    mapi = true;
    TSendDlgPort p3;
    Run(p3, {"a@b.de"}, [&](TSendDlg* d) {
        EXPECT_EQ(d->DCCC->EmptyText(), " Bei MAPI nicht unterstützt");
        EXPECT_EQ(d->DCBCC->EmptyText(), " Bei MAPI nicht unterstützt");
        EXPECT_FALSE(d->DCCC->isEnabled());
        EXPECT_EQ(d->CheckInput(), 1);
    });
}

TEST_F(SendDlgTest, ConfirmationAndKeys)
{
    {
        TSendDlgPort port;
        const int r = Run(port, {"a@b.de", "b@c.de", "c@d.de"}, [&](TSendDlg* d) {
            // Cc holding a blank only: reported, Cc focused, the dialog stays.
            d->DCCC->setText(" ");
            KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains("keine gültige"));
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), d->DCCC);
            d->DCCC->clear();
            // Enter in the body breaks the line.
            d->subbody->setFocus();
            d->subbody->setPlainText("x");
            // setPlainText leaves the cursor at the start, where Return would give "\nx" instead
            // of the expected "x\n".
            d->subbody->moveCursor(QTextCursor::End);
            KeyClick(d->subbody, Qt::Key_Return);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->subbody->toPlainText(), "x\n");
            // Up and Down on "&Weiter" move the line; a letter goes to the destination.
            d->FlatButton_change_faxnumber->setFocus();
            KeyClick(d->FlatButton_change_faxnumber, Qt::Key_Down);
            EXPECT_EQ(d->FlatListBox_FaxNedit->currentRow(), 1);
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "b@c.de");
            KeyClick(d->FlatButton_change_faxnumber, Qt::Key_X);
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "b@c.dex");
            EXPECT_EQ(QApplication::focusWidget(), d->FlatButton_change_faxnumber);
            // Up and Down in the destination, not past the ends.
            d->FlatEdit_faxnumber_->setFocus();
            // The list stands on row 1 of 0..2, so the first Down reaches the last row and the
            // second must change nothing.
            KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Down);
            KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Down);
            EXPECT_EQ(d->FlatListBox_FaxNedit->currentRow(), 2);
            KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Escape);
        });
        EXPECT_EQ(r, 2);
    }
    {
        TSendDlgPort port;
        EXPECT_EQ(Run(port, {"0711 123"}, [](TSendDlg* d) { KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return); }), 1);
    }
    // No account the user may send with: the rights message and 2.
    WriteAccounts({{"buero", "Büro"}}, "Standardbenutzer=fehlt\r\n", 10);
    // The first dialog left its warning in the list. Without clearing it, the count of 1 below
    // would not stand for the rights message alone.
    messages.clear();
    TSendDlgPort port;
    EXPECT_EQ(Run(port, {"a@b.de"}, [](TSendDlg* d) { d->FlatButton_change_faxnumber->Click(); }), 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("keine Rechte"));
}

// Esc while a suggestion list is open closes only the list: the typed address stays, the
// dialog stays; the next Esc cancels the dialog.
TEST_F(SendDlgTest, EscClosesSuggestionsAndKeepsTheTyping)
{
    TSendDlgPort port;
    const int r = Run(port, {"info@firma.de", "b@c.de"}, [](TSendDlg* d) {
        d->DCCC->setFocus();
        TypeText(d->DCCC, "in");
        // Makes sure a list is really open before Esc is pressed; otherwise the first Esc would
        // test the closing of the dialog instead.
        ASSERT_TRUE(d->SuggestCC->Shown());
        KeyClick(d->DCCC, Qt::Key_Escape);
        EXPECT_FALSE(d->SuggestCC->Shown());
        EXPECT_EQ(d->DCCC->text(), "in");
        EXPECT_TRUE(d->isVisible());
        KeyClick(d->DCCC, Qt::Key_Escape);
    });
    EXPECT_EQ(r, 2);
}

TEST_F(SendDlgTest, Drawing)
{
    own = 1;
    destinationData.resize(1);
    destinationData[0].Label = "Info";
    internal = "file://" + data.path() + "/intern.txt";
    testsupport::WriteFile(data.path() + "/intern.txt", "x");
    TSendDlgPort port;
    Run(port, {"a@b.de", "c@d.de", "e@f.de"}, [&](TSendDlg* d) {
        EXPECT_EQ(d->DestinationCaption(0), "[1] a@b.de [Info]");
        EXPECT_EQ(d->DestinationCaption(1), "c@d.de");
        // Selecting the last row and moving the focus away leaves rows 0 and 1 without selection
        // or focus marks, so the pixels sampled below show their plain background.
        d->FlatListBox_FaxNedit->setCurrentRow(2);
        d->FlatEdit_faxnumber_->setFocus();
        ProcessEvents();
        QListWidget* list = d->FlatListBox_FaxNedit;
        const QImage img = Render(list->viewport());
        const QRect r0 = list->visualItemRect(list->item(0));
        const QRect r1 = list->visualItemRect(list->item(1));
        // The sample lies two pixels inside the right edge at half height, clear of these short
        // captions.
        EXPECT_EQ(PixelAt(img, QPoint(r0.right() - 2, r0.center().y())), QColor(0xE2, 0xE2, 0xE2));
        EXPECT_EQ(PixelAt(img, QPoint(r1.right() - 2, r1.center().y())), QColor(Qt::white));
        // The conversion cuts the fraction off: a font height of 17 gives 20.4 and so a row of 20
        // pixels.
        EXPECT_EQ(r0.height(), int(QFontMetrics(list->font()).height() * 1.2));
        // The internal documents blink.
        EXPECT_TRUE(d->BlinkInt->isVisible());
        const TColor before = d->BlinkInt->Color();
        // The timer's handler is called directly instead of waiting for it. No events are
        // processed between the calls, so the real timer cannot add a change of its own; two calls
        // bring the first colour back.
        d->TimerBlinkTimer();
        EXPECT_NE(d->BlinkInt->Color(), before);
        d->TimerBlinkTimer();
        EXPECT_EQ(d->BlinkInt->Color(), before);
        // The wheel moves the selection.
        Wheel(list->viewport(), -120);
        EXPECT_EQ(list->currentRow(), 2);
        Wheel(list->viewport(), 120);
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "c@d.de");
        // A lower form keeps the attachment list within height - 100.
        d->setMinimumSize(100, 100);
        // 450 is deliberately above the limit. At a height of 520 the list may take 520 - 100 =
        // 420 pixels, so the resize has to push the splitter back.
        d->SplitterLeft->setSizes({450, 100});
        d->resize(d->width(), 520);
        ProcessEvents();
        EXPECT_LE(d->SplitterLeft->sizes().value(0), 420);
    });
}

// At the dialog's smallest size every caption shows whole: the read receipt box is not cut,
// "Account:" ends before its field, and no two controls of a panel overlap.
TEST_F(SendDlgTest, CaptionsFitAndControlsKeepApart)
{
    TSendDlgPort port;
    Run(port, {"a@b.de"}, [&](TSendDlg* d) {
        // Takes the larger of the two minimums for width and height separately, the tightest
        // layout the dialog has to cope with.
        d->resize(d->minimumSizeHint().expandedTo(d->minimumSize()));
        d->FBCCHIDESHOWClick();
        ProcessEvents();
        TsCheckBox* receipt = d->SC_ReadReceiptTo;
        // 21 pixels of the width are not available to the caption, so a caption 100 pixels wide
        // needs a box of at least 121.
        EXPECT_GE(receipt->width() - 21, receipt->fontMetrics().horizontalAdvance(receipt->Caption()));
        EXPECT_LE(receipt->x() + receipt->width(), d->Pmailtype->width());
        for (QLabel* label : {d->LabelCC, d->LabelBCC, d->LabelAC})
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
        EXPECT_LT(d->LabelAC->x() + d->LabelAC->width(), d->DCAC->x());
        for (QWidget* panel : {d->Pmailtype, d->Pmain}) {
            QList<QWidget*> shown;
            // geometry() is relative to the parent, so positions can be compared between siblings
            // only. Deeper children are left out for that reason, and windows because theirs are
            // screen positions.
            for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(d) && !w->isWindow())
                    shown << w;
            for (int i = 0; i < shown.size(); ++i)
                for (int j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
        }
        SaveScreenshot(Render(d), "send-dialog-smallest.png");
    });
}

// The further recipients' box is a button wide; its list opens as wide as the longest
// address, ending at the button, and a click on an address makes it the destination.
TEST_F(SendDlgTest, FurtherRecipientsListShowsWholeAddresses)
{
    mailTextFolder = data.path() + "/";
    const QString longest = "einkauf@lieferant-mit-langem-namen.de";
    testsupport::WriteFile(mailTextFolder + "ADDMAILADRESSES.TXT", (longest + "\r\nbuchhaltung@firma.de\r\n").toUtf8());
    TSendDlgPort port;
    Run(port, {"a@b.de"}, [&](TSendDlg* d) {
        TDCComboBox* box = d->secondsenderlst;
        // The file holds just the two addresses; "Bearbeiten.." is added by the dialog behind
        // them, in file order.
        ASSERT_EQ(box->Items(), (QStringList{longest, "buchhaltung@firma.de", "Bearbeiten.."}));
        MouseClick(box, QPoint(box->width() - 6, box->height() / 2));
        ProcessEvents();
        TPopupListBase* list = box->List();
        ASSERT_TRUE(list && list->isVisible());
        EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(longest) + 4);
        // QRect::right() is the last pixel inside the rectangle, so it is compared with pixel
        // width - 1 of the box and not with its width.
        EXPECT_EQ(list->geometry().right(), box->mapToGlobal(QPoint(box->width() - 1, 0)).x());
        // A list wider than its box grows to the left; it must not go beyond the left edge of the
        // destination field.
        EXPECT_GE(list->x(), d->FlatEdit_faxnumber_->mapToGlobal(QPoint(0, 0)).x());
        MouseClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
        ProcessEvents();
        EXPECT_EQ(Text(d->FlatEdit_faxnumber_), longest);
    });
}

// "Bearbeiten.." opens the address editor each time it is chosen, and an address
// chosen again after the field was changed is taken again.
TEST_F(SendDlgTest, FurtherRecipientsEditorOpensEveryTime)
{
    RegisterFullMemoClasses();
    mailTextFolder = data.path() + "/";
    testsupport::WriteFile(mailTextFolder + "ADDMAILADRESSES.TXT", QByteArray("buchhaltung@firma.de\r\n"));
    TSendDlgPort port;
    Run(port, {"a@b.de"}, [&](TSendDlg* d) {
        TDCComboBox* box = d->secondsenderlst;
        // Opens the list anew and clicks the given row: 0 is the address, 1 is "Bearbeiten..". A
        // failed ASSERT leaves this helper only, so the checks after the call still run.
        const auto choose = [&](int row) {
            MouseClick(box, QPoint(box->width() - 6, box->height() / 2));
            ProcessEvents();
            TPopupListBase* list = box->List();
            ASSERT_TRUE(list && list->isVisible());
            MouseClick(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
            ProcessEvents();
        };
        int editors = 0;
        // The hook answers in place of the editor, so no second modal loop waits for input. It is
        // set while the send dialog is already running and thus counts just the forms opened after
        // it.
        SetModalFormHook([&](TForm*) -> std::optional<int> {
            ++editors;
            return mrCancel;
        });
        for (int i = 1; i <= 3; ++i) {
            choose(1);
            EXPECT_EQ(editors, i);
            EXPECT_EQ(box->Items(), (QStringList{"buchhaltung@firma.de", "Bearbeiten.."}));
        }
        // The hook refers to the local counter, so it has to go before that counter goes out of
        // scope.
        SetModalFormHook({});
        for (int i = 0; i < 2; ++i) {
            d->FlatEdit_faxnumber_->setText("x@y.de");
            choose(0);
            EXPECT_EQ(Text(d->FlatEdit_faxnumber_), "buchhaltung@firma.de");
        }
    });
}

// Over "Weiter" with the built-in PDF text the hint shows on its blue background with text
// that stands out from it; leaving the button hides it.
TEST_F(SendDlgTest, HintOnWeiterCanBeRead)
{
    TSendDlgPort port;
    Run(
        port, {"a@b.de"},
        [&](TSendDlg* d) {
            TFlatButton* weiter = d->FlatButton_change_faxnumber;
            MouseEnter(weiter, weiter->rect().center());
            ProcessEvents();
            auto* hint = d->findChild<QWidget*>("WeiterHint");
            ASSERT_TRUE(hint && hint->isVisible());
            auto* text = hint->findChild<QLabel*>("WeiterHintText");
            ASSERT_TRUE(text);
            const QImage img = Render(hint);
            const QColor back = PixelAt(img, QPoint(1, 1));
            EXPECT_EQ(back, QColor(0, 0, 255));
            // Starts at 1, the ratio of two equal colours, and keeps the best pixel found.
            // Smoothed glyph edges blend into the background, so an average or a single sample
            // would say little about the text colour.
            double ink = 1;
            // Clipping to the image keeps the pixel reads within range if the label reaches beyond
            // it.
            const QRect area = text->geometry() & img.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ink = std::max(ink, ContrastRatio(img.pixelColor(x, y), back));
            EXPECT_GE(ink, 4.5);
            MouseLeave(weiter);
            EXPECT_FALSE(hint->isVisible());
        },
        TSendFormatBox::Pdf);
}

// The dialog's own menus, opened as a user opens them, wear the look of every menu of the
// program: the grey banner with their name on the left, the yellow background.
TEST_F(SendDlgTest, OwnMenusShowTheirBannerOnYellow)
{
    struct Case {
        const char* banner;
        std::function<void(TSendDlg*)> open;
    };
    const QList<Case> cases = {
        {"Wichtigkeit", [](TSendDlg* d) { MouseClick(d->FPRIO, d->FPRIO->rect().center()); }},
        {"Text bearbeiten / History", [](TSendDlg* d) { KeyClick(d->FlatEdit_faxnumber_, Qt::Key_F3); }},
        {"Anhänge", [](TSendDlg* d) { PointerClick(d->LBAttach0091->viewport(), QPoint(10, 10), Qt::RightButton); }},
    };
    for (const Case& c : cases) {
        TSendDlgPort port;
        Run(port, {"a@b.de"}, [&](TSendDlg* d) {
            QString banner;
            QColor left, right;
            // An open menu runs its own loop and holds up the call that opened it, so the look at
            // it is queued beforehand. Closing it at the end lets that call return.
            QTimer::singleShot(0, [&] {
                auto* menu = qobject_cast<ToxPopupMenu*>(QApplication::activePopupWidget());
                // Without an open menu the banner stays empty and the comparison further down
                // reports the case.
                if (!menu)
                    return;
                banner = menu->Caption();
                const QImage shot = Render(menu);
                // The first entry gives the height at which both samples are taken: x = 0 hits the
                // banner strip, the right end of the entry hits the background.
                const QRect row = menu->actionGeometry(menu->Items(0));
                left = PixelAt(shot, QPoint(0, row.center().y()));
                right = PixelAt(shot, QPoint(row.right(), row.center().y()));
                menu->close();
            });
            c.open(d);
            // If opening returned at once, the queued callback runs here, while the locals it
            // writes to still exist.
            ProcessEvents();
            EXPECT_EQ(banner, QString::fromUtf8(c.banner));
            EXPECT_EQ(left, QColor(128, 128, 128)) << c.banner;
            EXPECT_TRUE(right.red() > 200 && right.green() > 200 && right.blue() < 60) << c.banner << " "
                                                                                     << right.name().toStdString();
        });
    }
}

// The send branch of the destination choice shows the real dialog.
TEST(SendDlgThroughSpooler, ChooseDestinationShowsTheDialog)
{
    testsupport::TempFolder pdf;
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.Reset();
    def.PdfFolder = pdf.path();
    def.FaxPrinter = QStringLiteral("FaxDrucker");
    ResetSpoolerInstallFlag();
    TExtSpooler spooler;
    ASSERT_TRUE(spooler.OpenSpool(true));
    InstallSendDialogSlot();
    TSpoolDocument doc;
    doc.Kind = 1;
    doc.Number = 12;
    doc.Name = "Rechnung 12";
    // The part in brackets becomes the destination and the text after it the label, which is how
    // the caption gets "[Zentrale]".
    doc.Text = "Rechnung 12 - [0711 123456] Zentrale\r\n";
    TDestinationRequest r;
    r.Send = true;
    r.Document = &doc;
    QStringList shown;
    // ChooseDestination blocks while the dialog is open, so the callback is queued first. There is
    // no port to ask here, so the dialog is found as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        shown = d->DestinationLines();
        // value(0) yields an empty string for an empty list, so a missing line shows up as a
        // failed comparison and not as a bad index.
        EXPECT_EQ(d->DestinationCaption(0), "[1] " + shown.value(0) + " [Zentrale]");
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
    });
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(spooler.JobTable()->FieldByName("DEST")->AsString(), "Fax");
    spooler.CancelPendingJob();
    // The slot and the printer settings are shared by the process, so both are put back for the
    // tests that follow.
    RemoveSendDialogSlot();
    def.Reset();
}

TEST_F(SendDlgTest, BadInput)
{
    // Stored sizes of 0 and huge ones are clamped.
    UserModeWriteInteger("TSendTargetChanger.Width", 0);
    // 2000000000 still fits a 32-bit integer, so the value is read as a valid number and it is the
    // dialog's own limit that has to catch it.
    UserModeWriteInteger("TSendTargetChanger.Height", 2000000000);
    UserModeWriteInteger("TSendTargetChanger.PL", -5);
    UserModeWriteInteger("TSendTargetChanger.LBAttach0091", 2000000000);
    UserModeWriteInteger("TSendTargetChanger.BodyEditor.FontSize", 0);
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("k%1@firma.de").arg(i);
    lines[1] = QString(100000, QLatin1Char('x')) + "@y.de cc: [[ ] ]] [";
    lines[2] = "[[[ a@b.de bcc: ]";
    lines[3] = "<b>&amp;</b> ac: ]";
    const QString folderAsFile = data.path();
    destinationData.resize(3);
    destinationData[2].Files = {folderAsFile, data.path() + "/<script>.pdf"};
    TSendDlgPort port;
    Run(port, lines, [&](TSendDlg* d) {
        EXPECT_GE(d->width(), 750);
        EXPECT_LE(d->height(), 10000);
        EXPECT_GE(d->subbody->font().pointSize(), 4);
        EXPECT_EQ(d->FlatListBox_FaxNedit->count(), 10000);
        for (int row : {1, 2, 3, 9999}) {
            d->FlatListBox_FaxNedit->setCurrentRow(row);
            // repaint() draws at once, whereas update() would only queue the drawing, so each odd
            // line really passes through the drawing code here.
            d->FlatListBox_FaxNedit->viewport()->repaint();
        }
        // A folder is no attachment; names are escaped in the warning.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("&lt;script&gt;.pdf"));
        d->FlatListBox_FaxNedit->setCurrentRow(2);
        EXPECT_TRUE(d->AttachmentLines().isEmpty());
        // The result is not checked: for a malformed line it matters that the call returns at all.
        d->CheckInput();
        d->SetModalResult(2);
    });
}
