// Tests of mail jobs: account, signature and subject of a row, the account export, stale exports.
#include "documents/sending/accountstore.h"
#include "documents/sending/mailslots.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/senddestination.h"
#include "foundation/csvreader.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"
#include "sendtestkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A send dialog that logs its hints and subject and answers as scripted.
struct TPortLog {
    QStringList hints;
    QString subject;
    // Set by a test before ChooseDestination runs; the dialog returns it unchanged.
    TSendDialogResult result;
};

class TLoggingPort : public TSendDialogPort {
public:
    // Keeps a reference, because the spooler gets its dialog from a factory while the test reads
    // the log later. The log must outlive the dialog.
    explicit TLoggingPort(TPortLog& log) : log_(log) {}
    void SetInternalDocuments(const QString&) override {}
    void SetMailTextPaths(const TMailTextConnectPath&) override {}
    void SetDocument(int, const TSpoolDocument*) override {}
    void SetFormat(TSendFormatBox, bool, bool) override {}
    void SetSalutation(const QString&) override {}
    void SetMapiMode(bool) override {}
    void SetAddressText(const QString&) override {}
    void SetSalutationList(const QStringList&) override {}
    void SetLinkParameters(const TWQD2Parameter&) override {}
    void SetDocumentDestinationCount(int) override {}
    void SetDestinationAttachments(TAttachments) override {}
    void SetSubject(const QString& subject) override { log_.subject = subject; }
    void SetDestinationList(const QStringList&) override {}
    void AddFormatHint(TSendFormatBox box, const QString& hint) override
    {
        // Stores the number of the box and the hint as "1:text", so one list shows both order and
        // target.
        log_.hints << QStringLiteral("%1:%2").arg(int(box)).arg(hint);
    }
    void SetAttachments(const QStringList&) override {}
    void SetDataFolder(const QString&) override {}
    // Returns at once with 1, after which the spooler goes on with Result().
    int ShowModal() override { return 1; }
    TSendDialogResult Result() const override { return log_.result; }

private:
    TPortLog& log_;
};

// A data folder with accounts A, B, C, a signature of kind 3 and a subject template;
// the spooler with its tables; the private temporary folder of the exports.
class MailJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTmp_ = qgetenv("TMPDIR");
        // Set before anything is exported, so that the account files land in this fixture's
        // folder.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(sendtestkit::OpenSendSpooler(spooler, pdf.path(), messages));
        InstallMailSlots();
        // The lambda captures the fixture, so TearDown must clear the slots before the fixture is
        // gone.
        SendSlots().CreateDialog = [this] { return std::make_unique<TLoggingPort>(log); };

        conn.Open(data.path());
        address = sendtestkit::CreateAddressTable(conn);

        TAccounts accounts;
        for (const char* name : {"A", "B", "C"}) {
            TACC& a = accounts.Add();
            a.Name = name;
            a.SmtpServer = QStringLiteral("smtp.%1.de").arg(name);
            a.SmtpUser = QStringLiteral("user-%1").arg(name);
            // The quote and comma are special characters in CSV, so the password comes back whole
            // only if the export quotes it properly. QString::arg leaves "%%" as it is.
            a.SmtpPassword = QStringLiteral("geheim-%1\",%%").arg(name);
        }
        testsupport::WriteFile(data.file("EmailAccounts/all_accounts_kv.txt"), accounts.SaveToBytes());

        // The leading 3 matches KindIndex in Request(). "3-1" is the HTML signature, "3-2" the
        // plain text, and "3-3" lists the attachments, which lie in "ATTACH3".
        const QString signing = data.path() + "/MAILSIGNING/";
        testsupport::WriteFile(signing + "3-1.TXT",
                               "<p>Gruß [name] Nr. [SCRIPTCODEBEGIN]Result := NUM + ' ' + B;[SCRIPTCODEEND]</p>");
        testsupport::WriteFile(signing + "3-2.TXT", "Gruß");
        testsupport::WriteFile(signing + "ATTACH3/agb.pdf", "pdf");
        testsupport::WriteFile(signing + "3-3.TXT", "agb.pdf\r\n");
        testsupport::WriteFile(testsupport::ProgramFolder() + "/Rechnung-SUBJECTUSERTEXT.TXT",
                               "[TYP] [NUMMER] [INFO1]");

        doc.Kind = 2;
        doc.Number = 4711;
        // Appears as "12,50" in the signature, through B in its script.
        doc.Amount = 12.5;
        doc.Name = "Rechnung";
        doc.Info = QStringList{"i1"};
    }
    void TearDown() override
    {
        // Cancelling also deletes the export of a job not yet written. The slots, the hook, the
        // printer settings and TMPDIR belong to the whole process and must not reach the next
        // test.
        spooler.CancelPendingJob();
        SendSlots() = TSendSlots();
        RemoveMailSlots();
        SetMessageBoxHook({});
        GetTorvelSettings().PrinterDef->Reset();
        qputenv("TMPDIR", oldTmp_);
    }
    TDestinationRequest Request()
    {
        // Points at the fixture's document and address table without owning them.
        TDestinationRequest r;
        r.Send = true;
        r.Document = &doc;
        r.AddressTable = address.get();
        r.KindIndex = 3;
        r.Formats = 1;
        return r;
    }
    QString Field(const char* name) const { return spooler.JobTable()->FieldByName(QLatin1String(name))->AsString(); }

    // Members are destroyed in reverse order: the address table goes before its connection, and
    // the folders go after everything that has files in them.
    testsupport::TempFolder temp, pdf, data;
    TExtSpooler spooler;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> address;
    TSpoolDocument doc;
    TPortLog log;
    QStringList messages;

private:
    QByteArray oldTmp_;
};

QList<QStringList> CsvLines(const QByteArray& bytes)
{
    QList<QStringList> out;
    // Reads the export as comma-separated Windows-1252, giving one list of values per account
    // line.
    TCSVReader r(bytes, ',', TCSVReader::Encoding::Win1252);
    for (r.First(); !r.Eof(); r.Next()) {
        QStringList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << r.GetField(i);
        out << values;
    }
    return out;
}

} // namespace

TEST_F(MailJob, RowCarriesAccountSignatureAndSubject)
{
    log.result.Destination = "kunde@firma.de";
    log.result.AccountName = "C";
    log.result.HtmlChecked = true;
    log.result.Attachments = {"/rechnung.pdf"};
    log.result.Subject = "Betreff";
    TDestinationRequest r = Request();
    // The default subject gives way to the template file, as the subject seen by the dialog shows.
    r.Subject = "Vorgabe";
    ASSERT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // the subject template of the document's prefix
    EXPECT_EQ(log.subject, "Rechnung 4711 i1");
    // the HTML hint on "HTML", the text hint on "Text" and "PDF(Anhang)"
    const QString hint = "\r\nAutomatische Signatur ist vorhanden!\r\nDateien: \r\nagb.pdf";
    // The HTML box gets its hint first, then the boxes 0 and 2.
    EXPECT_EQ(log.hints, QStringList({"1:" + hint, "0:" + hint, "2:" + hint}));

    // the account file: a new 0600 ".sac" with C first
    const QString sac = Field("SMTP_S_INI");
    ASSERT_TRUE(sac.endsWith(".sac"));
    EXPECT_TRUE(sac.startsWith(temp.path()));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(sac).constData(), &st), 0);
    // The export holds the passwords in readable form, so nobody but the owner may read or write
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QList<QStringList> lines = CsvLines(testsupport::ReadFile(sac));
    // All three accounts are exported; the chosen one is moved to the front, because the reader of
    // the file uses the first line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0][18], "C");

    // the signature, filled, with its image folder, as Windows-1252
    const QString sign = FromWin1252(spooler.JobTable()->FieldByName("Sign")->AsBytes());
    // "[name]" is filled with nothing, which leaves two blanks. The script joins NUM, a blank and
    // B to "4711 12,50".
    EXPECT_EQ(sign, "<p>Gruß  Nr. 4711 12,50</p>\r\nSignImageDir=\"" + data.path() + "/MAILSIGNING/\"");
    // In Windows-1252 "ß" is the single byte DF; UTF-8 would store two bytes.
    EXPECT_TRUE(spooler.JobTable()->FieldByName("Sign")->AsBytes().contains("Gru\xdf"));
    // The attachment chosen in the dialog comes first, then the one listed for the signature with
    // its full path.
    EXPECT_EQ(Field("ATTACH"), "/rechnung.pdf\r\n" + data.path() + "/MAILSIGNING/ATTACH3/agb.pdf");
    EXPECT_EQ(Field("MAILTYPE"), "html");

    // a second process reads the server, user and password of the first line
    QProcess peer;
    peer.start(testsupport::HelperProgram("sacpeer"), {sac});
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(peer.readAllStandardOutput()), "smtp.C.de\nuser-C\ngeheim-C\",%%\n");

    // the job is not written: its export goes at once
    spooler.CancelPendingJob();
    // The row was never posted, so nothing refers to the export any more and cancelling removes
    // it.
    EXPECT_FALSE(QFileInfo::exists(sac));
}

TEST_F(MailJob, TextSignatureAndMissingAccount)
{
    log.result.Destination = "kunde@firma.de";
    // No account has this name. The job is still accepted, with an empty account field.
    log.result.AccountName = "X";
    log.result.TextChecked = true;
    TDestinationRequest r = Request();
    ASSERT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_TRUE(Field("SMTP_S_INI").isEmpty());
    EXPECT_EQ(FromWin1252(spooler.JobTable()->FieldByName("Sign")->AsBytes()),
              "Gruß\r\nSignImageDir=\"" + data.path() + "/MAILSIGNING/\"");
    // An unknown account must not leave an export behind, not even one without a reference.
    EXPECT_TRUE(QDir(temp.path() + "/KVTempDir").entryList({"*.sac"}).isEmpty());
}

TEST_F(MailJob, UnwritableTemporaryFolderFailsTheJob)
{
    log.result.Destination = "kunde@firma.de";
    log.result.AccountName = "C";
    log.result.HtmlChecked = true;
    const QString file = testsupport::WriteFile(temp.file("datei"), "x");
    // TMPDIR now names a plain file, so no folder can be created below it and the export fails.
    qputenv("TMPDIR", QFile::encodeName(file));
    TDestinationRequest r = Request();
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Verzeichnis")) << messages[0].toStdString();
    // Every test password starts with "geheim", so this catches one that slips into the message.
    EXPECT_FALSE(messages[0].contains("geheim"));
    // The failed job must not leave the table in the middle of an insert.
    EXPECT_NE(spooler.JobTable()->State(), db::DataSetState::Insert);
}

TEST_F(MailJob, StaleExportsGoAtShutdown)
{
    TAccountsEx& store = GetAccountsEx();
    // The store is shared by the process and has to load this test's accounts before it can export
    // them.
    store.Load(data.path());
    const QString named = store.ExportUserAccount("A", false);
    const QString old = store.ExportUserAccount("B", false);
    const QString fresh = store.ExportUserAccount("C", false);
    // 7200 seconds back makes the first two exports stale, while the third keeps its present time.
    const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-7200);
    for (const QString& path : {named, old}) {
        QFile f(path);
        // setFileTime works on an open file only.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    }
    db::SqlTable& t = *spooler.JobTable();
    t.Append();
    // This released row names the first export, which must protect it although it is as old as the
    // one that is deleted.
    t.FieldByName("PRIO")->SetAsInteger(2);
    t.FieldByName("SMTP_S_INI")->SetAsString(named);
    t.Post();
    // an unreleased job row with its export goes with it
    const QString unreleased = store.ExportUserAccount("A", false);
    t.Append();
    // PRIO 0 marks the row as unreleased. Its export is new, so its age cannot be what removes it.
    t.FieldByName("PRIO")->SetAsInteger(0);
    t.FieldByName("SMTP_S_INI")->SetAsString(unreleased);
    t.Post();

    spooler.Shutdown();
    EXPECT_TRUE(QFileInfo::exists(named));
    EXPECT_FALSE(QFileInfo::exists(old));
    // No row names this file; its age alone saves it here.
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(unreleased));

    // an hour later the fresh one is stale too; opening cleans up as well
    SetClockHook([] { return QDateTime::currentDateTime().addSecs(3 * 3600); });
    spooler.OpenSpool(true);
    // Still named by its row, so it survives the second cleanup too, however old it is by the
    // shifted clock.
    EXPECT_TRUE(QFileInfo::exists(named));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    // The clock hook applies to the whole process and would shift the time for later tests.
    SetClockHook({});
}
