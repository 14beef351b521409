// Tests of sending a document: address destinations, the dialog filled, the mail row written.
#include "foundation/adressextrasetup.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/senddestination.h"
#include "foundation/adressexobject.h"
#include "foundation/messagebox.h"
#include "foundation/phone.h"
#include "foundation/settings.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "partlines/adressexinfo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"
#include "sendtestkit.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// This user setting decides whether mail addresses or phone numbers come first among an address's
// destinations.
const QString kShowMailFirst = QStringLiteral("TSendTargetChanger.ShowMailAdressFirst");

// A send dialog that logs what it is given and answers as scripted.
struct TScript {
    // Each port call adds one line here, so a test can compare the whole sequence of calls and not
    // just the final state.
    QStringList log;
    int created = 0;
    // ShowModal returns this: 1 stands for a confirmed dialog, and the cancel case uses 2.
    int modal = 1;
    TSendDialogResult result;
    QStringList destinations;
    int attachmentCount = 0;
    TAttachment firstAttachment;
    TWQD2Parameter link;
};

class TScriptedPort : public TSendDialogPort {
public:
    // The port only refers to the script. It may be destroyed after the call, while the script
    // stays in the fixture for the checks.
    explicit TScriptedPort(TScript& s) : s_(s) {}
    void SetInternalDocuments(const QString& text) override { s_.log << "internal " + text; }
    void SetMailTextPaths(const TMailTextConnectPath& paths) override
    {
        s_.log << "paths " + paths.Prefix + " " + paths.Number;
    }
    void SetDocument(int tag, const TSpoolDocument* document) override
    {
        // The document may be null; its name is then logged as empty.
        s_.log << QStringLiteral("document %1 %2").arg(tag).arg(document ? document->Name : QString());
    }
    void SetFormat(TSendFormatBox checked, bool textEnabled, bool pdfEnabled) override
    {
        // The flags are logged as 0 or 1: "format 2 0 1" means box 2 checked, text disabled and
        // PDF enabled.
        s_.log << QStringLiteral("format %1 %2 %3").arg(int(checked)).arg(textEnabled).arg(pdfEnabled);
    }
    void SetSalutation(const QString& text) override { s_.log << "salutation " + text; }
    void SetMapiMode(bool on) override { s_.log << QStringLiteral("mapi %1").arg(on); }
    void SetAddressText(const QString& text) override { s_.log << "address " + text; }
    void SetSalutationList(const QStringList& forms) override { s_.log << "forms " + forms.join('|'); }
    void SetLinkParameters(const TWQD2Parameter& p) override
    {
        s_.link = p;
        s_.log << QStringLiteral("link %1").arg(p.Adress.AddressId);
    }
    void SetDocumentDestinationCount(int count) override { s_.log << QStringLiteral("own %1").arg(count); }
    void SetDestinationAttachments(TAttachments attachments) override
    {
        s_.attachmentCount = attachments.Count();
        // Items(0) is null on an empty list. The entry is copied so that it can still be checked
        // once the list is gone.
        if (attachments.Items(0))
            s_.firstAttachment = *attachments.Items(0);
        s_.log << QStringLiteral("attachments %1").arg(attachments.Count());
    }
    void SetSubject(const QString& subject) override { s_.log << "subject " + subject; }
    void SetDestinationList(const QStringList& lines) override
    {
        s_.destinations = lines;
        s_.log << "destinations";
    }
    void AddFormatHint(TSendFormatBox box, const QString& hint) override
    {
        s_.log << QStringLiteral("hint %1 %2").arg(int(box)).arg(hint);
    }
    void SetAttachments(const QStringList& files) override { s_.log << "files " + files.join('|'); }
    // The folder is temporary and its path differs on each run, so only the last character is
    // logged, which shows the closing slash.
    void SetDataFolder(const QString& folder) override { s_.log << "folder " + folder.right(1); }
    int ShowModal() override
    {
        s_.log << "show";
        return s_.modal;
    }
    TSendDialogResult Result() const override { return s_.result; }

private:
    TScript& s_;
};

// A data folder with an address table and a spooler with its tables.
class SendDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sendtestkit::OpenSendSpooler(spooler, pdf.path(), messages, QStringLiteral("FaxDrucker")));
        sendtestkit::UseSendAddressFields();

        conn.Open(data.path());
        address = sendtestkit::CreateAddressTable(conn);
        // The extended data is written by the program's own stream code into a memory buffer, so
        // the EXTB field holds what the reader expects.
        TAdressExInfo2 info;
        info.MoreData = {QStringLiteral("Hans Muster@|@0711 9@|@@|@hm@firma.de")};
        QBuffer extb;
        extb.open(QIODevice::WriteOnly);
        info.SaveToStream(extb, true);
        AddAddress(3001, sendtestkit::MusterMemo(), extb.data());
        // This record has an unreadable memo and extended data. The length of 12 is given because
        // the bytes are plain binary: two high bytes, a blank, "junk", CR, LF and three "@".
        AddAddress(3002, QByteArray("\xff\xfe junk\r\n@@@", 12), QByteArray("junk"));
    }
    void TearDown() override
    {
        // A test may end with a job row still being inserted; it is dropped before the tables
        // close.
        spooler.CancelPendingJob();
        // The slots hold lambdas that capture the fixture or locals of a test, so they are emptied
        // before either goes away.
        SendSlots() = TSendSlots();
        SetMessageBoxHook({});
        // Settings are global too; without this the next test would start with the address fields
        // of this one.
        GetTorvelSettings().ExtraAddressFields.fill(TExtraAddressField());
        GetTorvelSettings().PrinterDef->Reset();
        SetAddressExTextIndex(21);
    }
    void AddAddress(int id, const QByteArray& memo, const QByteArray& extb)
    {
        address->Append();
        address->FieldByName("ID")->SetAsInteger(id);
        address->FieldByName("KNR")->SetAsString("K-" + QString::number(id));
        address->FieldByName("ADR_42_")->SetAsString("70173");
        address->FieldByName("ORT")->SetAsString("Stuttgart");
        address->FieldByName("ABT")->SetAsString("Firma GmbH");
        address->FieldByName("NNAME")->SetAsString("Muster");
        address->FieldByName("MEMO")->SetAsBytes(memo);
        address->FieldByName("EXTB")->SetAsBytes(extb);
        address->Post();
    }
    // The dialog factory on the script.
    void UseScript()
    {
        // Each dialog is a new port on the same script, and `created` tells whether a dialog was
        // asked for at all.
        SendSlots().CreateDialog = [this] {
            ++script.created;
            return std::make_unique<TScriptedPort>(script);
        };
    }
    // The document and the table are only borrowed from the fixture. ChooseDestination writes its
    // results back into the request, so each round starts with a fresh one.
    TDestinationRequest Request()
    {
        TDestinationRequest r;
        r.Send = true;
        r.Document = &doc;
        r.AddressTable = address.get();
        r.KindIndex = 1;
        return r;
    }
    // A chosen destination leaves the job row in insert state without posting it. The state
    // therefore shows whether a row was written, and Field() reads from that pending row.
    bool RowWritten() const { return spooler.JobTable()->State() == db::DataSetState::Insert; }
    QString Field(const char* name) const { return spooler.JobTable()->FieldByName(QLatin1String(name))->AsString(); }

    // Members are destroyed in reverse order: the address table before its connection, and the
    // connection before the folder that holds its files.
    testsupport::TempFolder pdf, data;
    TExtSpooler spooler;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> address;
    QStringList messages;
    TScript script;
    TSpoolDocument doc;
};

QStringList Collected(db::SqlTable& table, const QString& number, TWQD2Parameter* parameters = nullptr,
                      QString* addressText = nullptr, QString* salutation = nullptr)
{
    TWQD2Parameter p;
    QString text, greeting;
    // The old entry proves that the list is cleared: "alt" must not turn up in any result, not
    // even when no address is found.
    QStringList list{"alt"};
    // Callers pass only the outputs they want to check; locals take the place of the others.
    TDestinationNumbersGet(table, parameters ? *parameters : p, addressText ? *addressText : text,
                           salutation ? *salutation : greeting, list, number);
    return list;
}

} // namespace

TEST(SendDestinationRules, DigitsAttachmentsAndLines)
{
    // Text in brackets is dropped and a plus counts only at the start, so "1+2" gives "12". In
    // "((1) 2" one bracket stays open and swallows the rest, while a stray closing bracket, as in
    // "0711 ] 5", is passed over.
    const std::pair<const char*, const char*> digits[] = {
        {"(0711) 12*3#", "12*3#"}, {"+49 [intern 7] 711", "+49711"}, {"1+2", "12"}, {"(Büro)", ""}, {"", ""},
        {"((1) 2", ""}, {"0711 ] 5", "07115"},
    };
    for (const auto& [text, want] : digits)
        EXPECT_EQ(DestinationDigits(QString::fromUtf8(text)), QLatin1String(want)) << text;

    TAttachments list;
    // Only an empty list gives null; with entries, an index out of range falls back to the first
    // one.
    EXPECT_EQ(list.Items(0), nullptr);
    list.Add()->Label = "erste";
    list.Add()->Label = "zweite";
    EXPECT_EQ(list.Items(1)->Label, "zweite");
    EXPECT_EQ(list.Items(7)->Label, "erste");
    EXPECT_EQ(list.Items(-1)->Label, "erste");

    TSpoolDocument doc;
    doc.Name = "Rechnung 12";
    // These are ten lines. Three have a usable destination in brackets; the date, the empty, open
    // or reversed brackets and the lines without brackets must all be skipped.
    QStringList lines{"Rechnung 12 - [0711/123-45] Zentrale", "[12.03.2024 10:15] Termin",
                      "[a@b.de] Info, Anhänge, f1.pdf, f2.pdf, Betreff, Hallo, Text, Zeile1¬Zeile2",
                      "[]", "[offen", "] [verkehrt", "[[0711 5]] doppelt", "ohne", "", "x"};
    // The eleventh line has a valid number, but only the first ten lines are read.
    lines << "[0711 999] elfte";
    doc.Text = lines.join("\r\n");
    QStringList destinations, own;
    ParseDestinationLines(doc, destinations, own);
    const QString canonical = MakeCanonicalPhoneNumber("0711/123-45", 0);
    // Guards the comparison below, which would prove little if both sides were empty.
    ASSERT_FALSE(canonical.isEmpty());
    ASSERT_EQ(destinations.size(), 3);
    EXPECT_EQ(destinations[0], canonical);
    EXPECT_EQ(destinations[1], "a@b.de");
    // The text runs from the first opening to the first closing bracket, so the inner "[" stays in
    // and is passed on with the number.
    EXPECT_EQ(destinations[2], MakeCanonicalPhoneNumber("[0711 5", 0));
    // The line kept for the document loses its leading "Rechnung 12 - ", the document's own name.
    EXPECT_EQ(own[0], "[0711/123-45] Zentrale");

    TAttachment a;
    // After the label, the words "Anhänge", "Betreff" and "Text" introduce their values. Files run
    // on until the next such word, and "¬" in the text becomes a line break.
    ReadDestinationLine(own[1], a);
    EXPECT_EQ(a.Label, "Info");
    EXPECT_EQ(a.Files, QStringList({"f1.pdf", "f2.pdf"}));
    EXPECT_EQ(a.Subject, "Hallo");
    EXPECT_EQ(a.Text, "Zeile1\r\nZeile2");
    TAttachment plain;
    ReadDestinationLine(own[0], plain);
    EXPECT_EQ(plain.Label, "Zentrale");
    EXPECT_TRUE(plain.Files.isEmpty());
    TAttachment cut;
    // Here the label is empty and "Text" has no value after it; the file is still read and the
    // text stays empty.
    ReadDestinationLine("[a@b.de] , Anhänge, x.pdf, Text", cut);
    EXPECT_EQ(cut.Files, QStringList{"x.pdf"});
    EXPECT_TRUE(cut.Text.isEmpty());

    // A send provider's name in brackets is taken as it stands; 100,000 lines read only ten.
    SendSlots().IsSendProvider = [](const QString& n) { return n == "FaxDienst"; };
    QString big = "[FaxDienst] über den Dienst";
    big += QString("\r\nZeile [1]").repeated(100000);
    doc.Text = big;
    destinations.clear();
    own.clear();
    ParseDestinationLines(doc, destinations, own);
    // The provider's line and nine times "[1]" make ten, so equal destinations are not merged
    // here.
    EXPECT_EQ(destinations.size(), 10);
    EXPECT_EQ(destinations[0], "FaxDienst");
    // This test has no fixture, so it must remove its provider lambda itself.
    SendSlots() = TSendSlots();
}

TEST_F(SendDestination, AddressDestinations)
{
    TWQD2Parameter p;
    QString text, salutation;
    // Mail addresses come first: the contact person from the extended data with the name in front,
    // then the memo's address, then its phone number.
    EXPECT_EQ(Collected(*address, "3001", &p, &text, &salutation),
              QStringList({"Hans Muster, hm@firma.de", "info@firma.de", "0711 123-45"}));
    // The fallback passed here is false, so true can only come from a stored value.
    EXPECT_TRUE(UserModeReadBool(kShowMailFirst, false));
    EXPECT_EQ(p.Adress.AddressId, 3001);
    EXPECT_EQ(p.Adress.KNR, "K-3001");
    EXPECT_EQ(p.Adress.ADR_42_, "70173");
    EXPECT_EQ(p.Adress.ORT, "Stuttgart");
    EXPECT_EQ(p.Adress.ABT, "Firma GmbH");
    EXPECT_EQ(p.Adress.NNAME, "Muster");
    EXPECT_EQ(text, "Hans Muster@|@0711 9@|@@|@hm@firma.de");
    EXPECT_EQ(salutation, "Sehr geehrter Herr Muster,");

    // With the setting off the phone number moves to the front, and the mail addresses keep their
    // order.
    UserModeWriteBool(kShowMailFirst, false);
    EXPECT_EQ(Collected(*address, "3001"), QStringList({"0711 123-45", "Hans Muster, hm@firma.de", "info@firma.de"}));
    // An unknown ID and a text that is no number both give an empty list and no exception.
    EXPECT_TRUE(Collected(*address, "9999").isEmpty());
    EXPECT_TRUE(Collected(*address, "kein").isEmpty());
    // Junk memo and extended data: nothing to offer, no error.
    EXPECT_TRUE(Collected(*address, "3002").isEmpty());

    // A filter is taken off before the search.
    address->SetFilterText("ID = 3002");
    // With this filter on, record 3001 would be hidden and the search would miss it. The filter
    // stays off afterwards.
    address->SetFiltered(true);
    EXPECT_EQ(Collected(*address, "3001").size(), 3);
    EXPECT_FALSE(address->Filtered());

    address->Close();
    // A closed table throws here; ChooseDestination is the one that turns such an error into a
    // message.
    EXPECT_ANY_THROW(Collected(*address, "3001"));

    // A table without the index "ID" or without the address fields.
    conn.CreateTable({QStringLiteral("KURZ"), {{"ID", db::FieldType::Integer}}, {}});
    db::SqlTable bare(&conn, QStringLiteral("KURZ"));
    bare.Open();
    bare.Append();
    bare.FieldByName("ID")->SetAsInteger(5);
    bare.Post();
    // Without an index named "ID" the search can't run, and that is an error.
    EXPECT_ANY_THROW(Collected(bare, "5"));
    conn.CreateTable({QStringLiteral("NURID"), {{"ID", db::FieldType::Integer}},
                      {{QStringLiteral("ID"), {QStringLiteral("ID")}, db::ixUnique}}});
    db::SqlTable onlyId(&conn, QStringLiteral("NURID"));
    onlyId.Open();
    onlyId.Append();
    onlyId.FieldByName("ID")->SetAsInteger(5);
    onlyId.Post();
    TWQD2Parameter p2;
    // With the index but no address fields, the record is found and its ID is set; the absent
    // fields stay empty and don't cause an error.
    EXPECT_TRUE(Collected(onlyId, "5", &p2).isEmpty());
    EXPECT_EQ(p2.Adress.AddressId, 5);
    EXPECT_TRUE(p2.Adress.KNR.isEmpty());
}

TEST_F(SendDestination, DialogFilledInOrderAndMailWritten)
{
    UseScript();
    doc.Kind = 1;
    doc.SubKind = 1;
    doc.Number = 12;
    doc.AddressNumber = 3001;
    doc.Name = "Rechnung 12";
    doc.Internal = "intern.pdf";
    doc.Text = "Rechnung 12 - [a@b.de] Info, Betreff, Hallo";
    // The switch allows providers for one choice only and is off again afterwards.
    spooler.SendProviders = true;
    SendSlots().IsSendProvider = [](const QString& n) { return n == "FaxDienst"; };
    SendSlots().AddSendProviders = [](QStringList& list, int kind, int subKind) {
        if (kind == 1 && subKind == 1)
            list.prepend("FaxDienst");
    };
    // The two hints differ so that the log shows where each one goes: the HTML hint to box 1, the
    // text hint to boxes 0 and 2.
    SendSlots().SignatureHints = [](int kind, const QString&, QString& html, QString& text) {
        html = QStringLiteral("H%1").arg(kind);
        text = QStringLiteral("T%1").arg(kind);
    };
    TDestinationRequest r = Request();
    r.MailFormat = "pdf";
    r.Formats = 0;
    // Line breaks are taken out and the ends trimmed, so the dialog receives "Betreff".
    r.Subject = " Betr\r\neff ";
    r.Attachments = {"/x.pdf"};
    // Two addresses separated by a blank: the first becomes the row's destination, the second a
    // further recipient in the "to=" line.
    script.result.Destination = " a@b.de x@y.de ";
    script.result.HtmlChecked = true;
    script.result.Subject = "Neu\r\n";
    script.result.AccountName = "Büro";
    script.result.CcAddresses = "c@d.de";
    script.result.ReadReceipt = true;
    script.result.Priority = 2;

    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    const QStringList want = {
        "internal intern.pdf", "paths Rechnung-12 12", "document 3001 Rechnung 12", "format 2 0 1",
        "salutation ", "mapi 0", "salutation Sehr geehrter Herr Muster,",
        "address Hans Muster@|@0711 9@|@@|@hm@firma.de", "forms Sehr geehrte Frau,|Sehr geehrter Herr,",
        "link 3001", "own 1", "attachments 5", "subject Betreff", "destinations", "hint 1 H1", "hint 0 T1",
        "hint 2 T1", "files /x.pdf", "folder /", "show"};
    // The whole sequence is fixed. The salutation is set empty first and again once the address
    // has been read. "attachments 5" matches the five destinations, though only one of them, "own
    // 1", comes from the document.
    EXPECT_EQ(script.log, want);
    EXPECT_EQ(script.destinations,
              QStringList({"a@b.de", "FaxDienst", "Hans Muster, hm@firma.de", "info@firma.de", "0711 123-45"}));
    EXPECT_EQ(script.firstAttachment.Label, "Info");
    EXPECT_EQ(script.firstAttachment.Subject, "Hallo");
    EXPECT_EQ(script.link.Adress.KNR, "K-3001");
    EXPECT_EQ(script.link.DataFolder, data.path());
    EXPECT_FALSE(spooler.SendProviders);
    // The spooler's own copy of the link parameters is emptied after the choice; only the port
    // still holds address 3001.
    EXPECT_EQ(spooler.LinkParameters.Adress.AddressId, 0);
    EXPECT_TRUE(spooler.LinkParameters.Adress.KNR.isEmpty());

    ASSERT_TRUE(RowWritten());
    EXPECT_EQ(Field("Faxnumber"), "<a@b.de>");
    EXPECT_EQ(Field("DEST"), "Mail");
    EXPECT_EQ(Field("DESTINFO"), "Email");
    EXPECT_TRUE(spooler.JobTable()->FieldByName("ISMAIL")->AsBoolean());
    // The further recipients and the account are stored in one field, one "key=value" per line.
    const QStringList block = Field("DESTADRESS").split("\r\n");
    EXPECT_EQ(block[0], "to=<x@y.de>");
    EXPECT_EQ(block[1], "cc=<c@d.de>");
    EXPECT_EQ(block[3], "ac=Büro");
    EXPECT_EQ(Field("MAILTYPE"), "html");
    EXPECT_TRUE(spooler.JobTable()->FieldByName("ReadReceiptTo")->AsBoolean());
    EXPECT_EQ(Field("MessagePriority"), "2");
    // The subject returns to the caller without its line break, and the chosen destination is
    // given back without angle brackets, unlike in the row.
    EXPECT_EQ(r.Subject, "Neu");
    EXPECT_EQ(r.ChosenDestination, "a@b.de");
}

TEST_F(SendDestination, MapiFaxCancelAndProviders)
{
    UseScript();
    doc.AddressNumber = 3001;
    doc.Name = "Angebot";

    // MAPI: the first address is the destination, the others further recipients.
    GetTorvelSettings().PrinterDef->MapiMail = true;
    // MAPI mode splits at the semicolon and drops the name "Name". The destination is stored
    // without the angle brackets used in the other mail mode.
    TDestinationRequest r = Request();
    script.result.Destination = "a@b.de; Name <x@y.de>";
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_EQ(Field("Faxnumber"), "a@b.de");
    EXPECT_EQ(spooler.Destination.ToAddresses, "x@y.de");
    EXPECT_EQ(script.log.at(5), "mapi 1");
    // The row is still being inserted; it is dropped so that the next choice starts clean.
    spooler.CancelPendingJob();
    GetTorvelSettings().PrinterDef->MapiMail = false;

    // A number: canonical, fax printer.
    r = Request();
    // Text without a mail address is taken as a phone number and goes to the fax printer named in
    // SetUp.
    script.result.Destination = "0711 / 123";
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_EQ(Field("Faxnumber"), MakeCanonicalPhoneNumber("0711 / 123", 0));
    EXPECT_EQ(Field("DEST"), "Fax");
    EXPECT_EQ(Field("PRINTERNAME"), "FaxDrucker");
    EXPECT_FALSE(spooler.JobTable()->FieldByName("ISMAIL")->AsBoolean());
    spooler.CancelPendingJob();

    // Cancelled: the notification with 0, no row, parameters empty.
    r = Request();
    QList<int> notified;
    // The values are collected in a list, so a second notification would show up as well.
    r.OnCancel = [&](int v) { notified << v; };
    script.modal = 2;
    // The result is 1 whenever no job row is left for the caller to finish, and 0 when one is.
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(notified, QList<int>{0});
    EXPECT_FALSE(RowWritten());
    EXPECT_EQ(spooler.LinkParameters.Adress.AddressId, 0);

    // A provider chosen while the switch is on: it runs once, no row.
    script.modal = 1;
    int runs = 0;
    SendSlots().IsSendProvider = [](const QString& n) { return n == "FaxDienst"; };
    SendSlots().AddSendProviders = [](QStringList& list, int, int) { list.prepend("FaxDienst"); };
    // The count shows that the provider runs exactly once for one choice.
    SendSlots().RunSendProvider = [&](const QString& n) { runs += n == "FaxDienst"; return true; };
    spooler.SendProviders = true;
    r = Request();
    script.result.Destination = "FaxDienst";
    // The dialog was confirmed, yet the result is 1: the provider has done the sending itself, so
    // no job row is needed. The request only receives the provider's name.
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.ProviderDestination, "FaxDienst");
    EXPECT_FALSE(RowWritten());

    // A given destination: no dialog; the carried extras and subject are taken and cleared.
    const int created = script.created;
    // Both values are carried in the spooler until the next job takes them. They must be cleared
    // then, or they would end up in a later mail too.
    spooler.MailExtras = {"X=1"};
    spooler.CarriedSubject = "Mitgebracht";
    r = Request();
    r.ProviderDestination = "p@q.de";
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    // An unchanged count proves that a destination given in the request skips the dialog.
    EXPECT_EQ(script.created, created);
    EXPECT_EQ(Field("MAILADDINFOS"), "X=1");
    EXPECT_EQ(Field("X3"), "Mitgebracht");
    EXPECT_EQ(Field("DEST"), "Mail");
    EXPECT_TRUE(spooler.MailExtras.isEmpty());
    EXPECT_TRUE(spooler.CarriedSubject.isEmpty());
    spooler.CancelPendingJob();

    // A closed address table: the error is shown, no row.
    address->Close();
    r = Request();
    // The exception from the closed table doesn't reach the caller; it becomes one message box and
    // the result 1.
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(RowWritten());
    // No dialog at all: cancelled, nothing written.
    SendSlots().CreateDialog = nullptr;
    r = Request();
    EXPECT_EQ(spooler.ChooseDestination(r), 1);
    EXPECT_FALSE(RowWritten());
}

TEST_F(SendDestination, LargePortAnswers)
{
    UseScript();
    doc.AddressNumber = 3001;
    TDestinationRequest r = Request();
    // More than a million characters before the "@" must still be recognised as a mail address.
    script.result.Destination = QString(1024 * 1024, QLatin1Char('x')) + "@y.de";
    script.result.Subject = QString(1024 * 1024, QLatin1Char('s'));
    EXPECT_EQ(spooler.ChooseDestination(r), 0);
    EXPECT_EQ(Field("DEST"), "Mail");
    // The subject comes back in full length, 1048576 characters, without being cut.
    EXPECT_EQ(r.Subject.size(), 1024 * 1024);
}
