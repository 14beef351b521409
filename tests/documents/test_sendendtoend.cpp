// A part list's PDF mailed through the real send dialog, as the list print's caller
// passes it to the destination choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "documents/printing/pdfhistory.h"
#include "documents/printing/revisionlist.h"
#include "documents/sending/accounts.h"
#include "documents/sending/mailslots.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/sending/sendplugins.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/senddestination.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "foundation/adressextrasetup.h"
#include "foundation/adressexobject.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "foundation/folders.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "sendtestkit.h"
#include "uikit/flatbutton.h"
#include "uikit/oxmenu.h"
#include "uikit/transparentcheckbox.h"

namespace {

using namespace widgetkit;

// The data folder of address 3001 with the accounts "Büro" and "Privat", a remembered
// text for part lists and the list's PDF in the address's PDF history; the real dialog.
class SendEndToEnd : public ::testing::Test {
protected:
    // SetUp builds process-wide state (slots, settings, files in the program folder) next to the
    // fixture's own members. What is set here beyond the members has to be undone in TearDown, or
    // the next test starts with it.
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may rely on an
        // open spooler. The tests read the texts of shown boxes from `messages`.
        ASSERT_TRUE(sendtestkit::OpenSendSpooler(spooler, pdf.path(), messages, QStringLiteral("FaxDrucker")));
        InstallMailSlots();
        InstallSendDialogSlot();
        sendtestkit::UseSendAddressFields();

        // The address ID 3001 is the link between the parts: the row here, the PDF history index
        // further down and doc.AddressNumber have to carry the same number, or the dialog would
        // find neither address nor PDF.
        conn.Open(data.path());
        address = sendtestkit::CreateAddressTable(conn);
        address->Append();
        address->FieldByName("ID")->SetAsInteger(3001);
        address->FieldByName("KNR")->SetAsString("K-3001");
        address->FieldByName("NNAME")->SetAsString("Muster");
        address->FieldByName("MEMO")->SetAsBytes(sendtestkit::MusterMemo());
        address->Post();

        TAccounts accounts;
        // The first of each pair is the account's key, the second its caption. fromUtf8 is needed
        // for the umlaut in "Büro".
        for (const auto& [name, caption] : {std::pair{"buero", "Büro"}, std::pair{"privat", "Privat"}}) {
            TACC& a = accounts.Add();
            a.Name = QString::fromUtf8(name);
            a.Caption = QString::fromUtf8(caption);
            a.SmtpServer = QStringLiteral("smtp.firma.de");
        }
        testsupport::WriteFile(data.file("EmailAccounts/all_accounts_kv.txt"), accounts.SaveToBytes());
        // The line lists account keys, not captions, so they have to match the names given above.
        // The first of them, buero, is the one the mail test later finds as "ac=buero".
        testsupport::WriteFile(data.file("EmailAccounts/accounts_kv.txt"), "Standardbenutzer=buero,privat\r\n");

        // The file name of the remembered text is built with the program's own MakeMacroPdfName,
        // so it fits the document name "Stückliste" without the test knowing the naming rule.
        // [BRIEFANREDE] and [ENTER] are placeholders: the mail test finds "Sehr geehrter Herr
        // Muster," and a line break in their place.
        const QString prefix = MakeMacroPdfName(QStringLiteral("Stückliste"));
        testsupport::WriteFile(GetProgramFolder() + "/" + prefix + "-SMALLBODY.TXT",
                               "[BRIEFANREDE][ENTER]anbei die Stückliste.\r\n");
        // The index refers to the PDF by its full path, so the file is written first and its
        // returned path used as the key.
        listPdf = testsupport::WriteFile(pdf.file("SET-00001.pdf"), "%PDF-1.4\n%%EOF\n");
        testsupport::WriteFile(PDFHistoryIndexFile(3001, data.path()), (listPdf + "=45356\r\n").toUtf8());

        doc.Kind = 1;
        doc.Number = 12;
        doc.AddressNumber = 3001;
        doc.Name = QStringLiteral("Stückliste");
        doc.Text = QStringLiteral("[info@firma.de] Angebot, Betreff, Stückliste SET-00001");
    }
    // Closes a history window that a test left open and drops a job row that was never posted,
    // then puts back the global slots, hook and settings. It also runs after a test that stopped
    // at a failed ASSERT, which is why the tests leave this work to it.
    void TearDown() override
    {
        ClosePDFHistory();
        spooler.CancelPendingJob();
        RemoveSendDialogSlot();
        SendSlots() = TSendSlots();
        RemoveMailSlots();
        SetMessageBoxHook({});
        GetTorvelSettings().ExtraAddressFields.fill(TExtraAddressField());
        GetTorvelSettings().PrinterDef->Reset();
        SetAddressExTextIndex(21);
    }
    // The request points to the fixture's document and address table and does not own them.
    // ChooseDestination writes its answers (subject, body, chosen provider) back into the same
    // object, so each test keeps its request in a local variable and reads it afterwards.
    TDestinationRequest Request()
    {
        TDestinationRequest r;
        r.Send = true;
        r.Document = &doc;
        r.AddressTable = address.get();
        r.KindIndex = 1;
        r.Formats = 1;
        r.MailFormat = QStringLiteral("pdf");
        return r;
    }
    // Reads the job table's current row. After an accepted choice that is the new row, which can
    // be read although it is not posted yet.
    QString Field(const char* name) const { return spooler.JobTable()->FieldByName(QLatin1String(name))->AsString(); }
    // An accepted choice leaves its row in the Insert state for the caller to post, so this state
    // is the sign that a job was written. After a Post it would no longer hold.
    bool RowWritten() const { return spooler.JobTable()->State() == db::DataSetState::Insert; }

    // Members are destroyed in reverse order: the address table goes before its connection, the
    // connection before the folder it was opened on, and the spooler before the PDF folder. Keep
    // the folders first.
    testsupport::TempFolder pdf, data;
    TExtSpooler spooler;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> address;
    TSpoolDocument doc;
    QString listPdf;
    QStringList messages;
};

TEST_F(SendEndToEnd, PartListMailedWithCcRememberedTextAndRecentPdf)
{
    TDestinationRequest r = Request();
    // A failed ASSERT inside the lambda leaves just the lambda, not the test. The flag is set near
    // the lambda's end and shows that all the steps before it were reached.
    bool driven = false;
    // ChooseDestination blocks in the dialog's modal loop, so the steps are queued beforehand and
    // run inside that loop. Capturing by reference works because the call returns before these
    // locals end.
    QTimer::singleShot(0, [&] {
        // The cast gives null when another window is the modal one, so the steps below cannot act
        // on a wrong dialog.
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        ProcessEvents();
        EXPECT_EQ(d->DestinationCaption(0), "[1] info@firma.de [Angebot]");
        EXPECT_EQ(d->edsubject->text(), "Stückliste SET-00001");
        EXPECT_TRUE(d->scpdf->Checked());
        TypeText(d->DCCC, "c@d.de");
        // the remembered text from the body menu
        d->PopupMenu_sendbodyHisPopup();
        // Opening the menu fills it, so the popup handler has to run before the search. The first
        // seven items are skipped, and the item is found by its text because its position depends
        // on the stored texts.
        TMenuItem* remembered = nullptr;
        for (int i = 7; i < d->PopupMenu_sendbodyHis->Count(); ++i)
            if (d->PopupMenu_sendbodyHis->Items(i)->Caption().contains("anbei die Stückliste."))
                remembered = d->PopupMenu_sendbodyHis->Items(i);
        ASSERT_TRUE(remembered);
        // The handler is called directly with the item, as a click on it would do, because the
        // menu itself is not opened on screen here.
        d->BodyHistoryItemClick(remembered);
        // the list's PDF from the recent PDFs
        d->oxPopupMenu1Popup();
        EXPECT_TRUE(d->ZuletztPDF1->Visible() || d->ZuletztPDF1->isVisible());
        d->ZuletztPDF1Click();
        ProcessEvents();
        // The history window exists only after the click has been worked off, hence the event
        // processing before it is asked for.
        TOrdersPDFHistory* history = PDFHistoryWindow();
        ASSERT_TRUE(history);
        // The copy button hands the PDF over to the send dialog. The index names one PDF, so one
        // attachment line is expected.
        history->fcopy->Click();
        ProcessEvents();
        EXPECT_EQ(d->AttachmentLines().size(), 1);
        d->grab().save(testsupport::OutputFolder() + "/send-dialog.png");
        // Set before the key press, because Return accepts the dialog and ends the modal loop.
        driven = true;
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
    });
    // 0 means the choice was accepted. The other tests get 1 when the dialog is cancelled or a
    // send plug-in is chosen.
    ASSERT_EQ(spooler.ChooseDestination(r), 0);
    ASSERT_TRUE(driven);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // Fatal, because the Field() checks that follow read the row that this line proves to exist.
    ASSERT_TRUE(RowWritten());
    EXPECT_EQ(Field("DEST"), "Mail");
    EXPECT_TRUE(spooler.JobTable()->FieldByName("ISMAIL")->AsBoolean());
    EXPECT_EQ(Field("DESTINFO"), "Email");
    EXPECT_EQ(Field("MAILTYPE"), "pdf");
    EXPECT_EQ(r.Subject, "Stückliste SET-00001");
    // The remembered text with its placeholders filled: [BRIEFANREDE] became the salutation made
    // from the address row, [ENTER] the line break.
    EXPECT_TRUE(r.Body.join("\r\n").contains("Sehr geehrter Herr Muster,\r\nanbei die Stückliste."))
        << r.Body.join('|').toStdString();
    EXPECT_TRUE(Field("ATTACH").contains("SET-00001.pdf")) << Field("ATTACH").toStdString();
    const QString block = Field("DESTADRESS");
    EXPECT_TRUE(block.contains("cc=<c@d.de>")) << block.toStdString();
    EXPECT_TRUE(block.contains("ac=buero")) << block.toStdString();
    // The row holds just the path of the account file, so the file itself has to exist on disk for
    // the program that is started later.
    const QString sac = Field("SMTP_S_INI");
    EXPECT_TRUE(sac.endsWith(".sac") && QFile::exists(sac)) << sac.toStdString();

    // the caller posts the row and releases the jobs: the mail program starts
    const QString probe = GetProgramFolder() + "/WQM2.EXE";
    // QFile::copy does not overwrite, so a file left by an earlier run has to go first. The probe
    // takes the mail program's name and thereby shows that this program gets started.
    QFile::remove(probe);
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("procprobe"), probe));
    QFile::setPermissions(probe, QFile::permissions(probe) | QFile::ExeOwner);
    const QString started = data.file("probe.txt");
    // A child process inherits the environment at its start, so the variable has to be set before
    // the jobs are released.
    qputenv("PROBE_OUT", QFile::encodeName(started));
    // The row is still in Insert and has to be posted before the release, which is the order the
    // caller keeps too.
    spooler.JobTable()->Post();
    spooler.ReleaseJobs(true);
    bool ran = false;
    // Waits at most 200 times 50 ms, about 10 seconds, and ends as soon as the probe's file
    // appears. Events have to be processed meanwhile, since the start may depend on them.
    for (int i = 0; i < 200 && !ran; ++i) {
        ProcessEvents();
        QThread::msleep(50);
        ran = QFile::exists(started);
    }
    qunsetenv("PROBE_OUT");
    EXPECT_TRUE(ran);
}

// With send plug-ins switched on, the provider's line follows the document's line; chosen
// by Down and Enter, the caller hands the document to the module, and no row is written.
TEST_F(SendEndToEnd, DocumentHandedToASendPlugin)
{
    // The exchange is fetched after the installation that provides it. This test installs the
    // plug-ins itself, as the fixture does not, and so removes them itself at the end.
    InstallSendPlugins();
    TSendPluginExChange* exchange = SendPluginExChange();
    const QString module = GetProgramFolder() + "/mods/archiv";
    QDir().mkpath(QFileInfo(module).absolutePath());
    QFile::remove(module);
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("sendmodule"), module));
    // In Qt's permission bits 0x7500 gives the owner read, write and execute and gives nothing to
    // group and others. A module that others may write to is refused.
    QFile::setPermissions(module, QFileDevice::Permissions(0x7500));
    TProviderData provider;
    provider.Name = QStringLiteral("Archiv-Modul");
    provider.Module = module;
    provider.External = true;
    provider.TimeOut = 10000;
    provider.Argument = QStringLiteral("archiv");
    exchange->Providers().Add(provider);
    const QString dataFile = data.file("job.json");
    // The data file is made on demand, when the provider runs, and not when it is chosen. The
    // lambda refers to locals of this test, so it must not be called once they are gone.
    exchange->DataFileMethod = [&](const TProviderData&) {
        testsupport::WriteFile(dataFile, "{\"job\":1}");
        return dataFile;
    };
    const QString log = data.file("module.log");
    qputenv("SENDMODULE_LOG", QFile::encodeName(log));
    qputenv("SENDMODULE_RESULT", "RESULT=SUCCESS");
    // Without this switch the dialog would not offer the registered provider, so it is set before
    // the dialog opens.
    spooler.SendProviders = true;

    TDestinationRequest r = Request();
    QString second;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        ProcessEvents();
        // value() gives an empty string for a missing line instead of reading out of range; the
        // comparison after the dialog then reports it.
        second = d->DestinationLines().value(1);
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Down);
        EXPECT_EQ(d->FlatEdit_faxnumber_->text(), "Archiv-Modul");
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
    });
    // The result is 1, the same as for a cancelled dialog. What tells the two apart is the
    // provider name in the request.
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(second, "Archiv-Modul");
    EXPECT_FALSE(RowWritten());
    ASSERT_EQ(r.ProviderDestination, "Archiv-Modul");
    EXPECT_TRUE(RunSendProvider(r.ProviderDestination));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const QStringList lines = QString::fromUtf8(testsupport::ReadFile(log)).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 4) << lines.join('|').toStdString();
    // The run deletes the data file once the module has ended.
    EXPECT_FALSE(QFile::exists(dataFile));
    qunsetenv("SENDMODULE_LOG");
    qunsetenv("SENDMODULE_RESULT");
    // The exchange still holds the lambda with references to this test's locals, so it is removed
    // before they go out of scope.
    RemoveSendPlugins();
}

// No account file and no mail program: "Weiter" says so and the dialog stays; no job is written.
TEST_F(SendEndToEnd, NoAccountAndNoMailProgramIsToldBeforeAJobIsWritten)
{
    // SetUp wrote both account files, and the mail test copies a probe to WQM2.EXE in the program
    // folder, so all three are removed for the "nothing there" case.
    QFile::remove(data.file("EmailAccounts/all_accounts_kv.txt"));
    QFile::remove(data.file("EmailAccounts/accounts_kv.txt"));
    QFile::remove(GetProgramFolder() + "/WQM2.EXE");
    TDestinationRequest r = Request();
    QStringList offered;
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        ProcessEvents();
        // Copied while the dialog is open and compared after ChooseDestination has returned.
        offered = d->DCAC->Items();
        MouseClick(d->FlatButton_change_faxnumber, d->FlatButton_change_faxnumber->rect().center());
        ProcessEvents();
        // Staying means both visible and still the active modal window, after the message box has
        // been answered by the hook.
        stayed = d->isVisible() && QApplication::activeModalWidget() == d;
        // The dialog refused to go on, so it has to be closed here, or the modal loop and with it
        // the test would not end.
        MouseClick(d->FlatButtonbreak, d->FlatButtonbreak->rect().center());
    });
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(offered, QStringList{"Standard"});
    EXPECT_TRUE(stayed);
    // One message has to name both ways out: the missing account and the missing mail program.
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].contains("kein Email-Account eingerichtet")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("WQM2.EXE")) << messages[0].toStdString();
    EXPECT_FALSE(RowWritten());
}

// An emptied destination is asked for before "Weiter" is taken: the dialog stays with the
// destination focused, no row is written; a typed fax number then goes on.
TEST_F(SendEndToEnd, EmptyDestinationIsAskedForBeforeAJobIsWritten)
{
    TDestinationRequest r = Request();
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        ProcessEvents();
        // Ctrl+A and Delete act as a user would, so the field's own key handling runs, which a
        // plain setText would pass by.
        d->FlatEdit_faxnumber_->setFocus();
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_A, Qt::ControlModifier);
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Delete);
        ASSERT_TRUE(d->FlatEdit_faxnumber_->text().isEmpty());
        MouseClick(d->FlatButton_change_faxnumber, d->FlatButton_change_faxnumber->rect().center());
        ProcessEvents();
        stayed = d->isVisible() && QApplication::activeModalWidget() == d &&
                 QApplication::focusWidget() == d->FlatEdit_faxnumber_;
        // A second try by Return instead of the button has to meet the same check. That is why two
        // equal messages are expected below.
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
        // Types just if the dialog is still open. Had the empty destination been accepted, the
        // keys would go to a closed dialog, and the message count would report the failure.
        if (d->isVisible()) {
            TypeText(d->FlatEdit_faxnumber_, "0711 99887");
            KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Return);
        }
    });
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].contains("Faxnummer oder Emailadresse")) << messages[0].toStdString();
    EXPECT_EQ(messages[1], messages[0]);
    ASSERT_TRUE(RowWritten());
    // The typed "0711 99887" makes a fax job, where the mail address of the first test made the
    // destination "Mail".
    EXPECT_EQ(Field("DEST"), "Fax");
}

// Escape in the destination field ends the dialog with result 1 and tells the caller through
// OnCancel. The list of codes proves that it was called exactly once, and with 0.
TEST_F(SendEndToEnd, EscapeCancelsWithoutARow)
{
    TDestinationRequest r = Request();
    QList<int> cancelled;
    r.OnCancel = [&](int code) { cancelled << code; };
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TSendDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        KeyClick(d->FlatEdit_faxnumber_, Qt::Key_Escape);
    });
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(cancelled, QList<int>{0});
    EXPECT_FALSE(RowWritten());
    // A cancelled choice must not leave the address or its data folder behind in the spooler,
    // where a later job could pick them up.
    EXPECT_EQ(spooler.LinkParameters.Adress.AddressId, 0);
    EXPECT_TRUE(spooler.LinkParameters.DataFolder.isEmpty());
}

} // namespace
