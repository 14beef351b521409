// Tests of the output destination: document number and subject, PDF protection, mail fields.
#include <gtest/gtest.h>

#include "documents/spooler/extspooler.h"
#include "foundation/autoactions.h"
#include "foundation/classregistry.h"
#include "foundation/htmlblock.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/sqltable.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"
#include "uikit/formbase.h"

// Stands in for the protection dialog of the suite.
class TTestProtectionForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(QString CaptionText MEMBER CaptionText)
    Q_PROPERTY(QString ProtectionText MEMBER ProtectionText)
public:
    // The registry is given just the meta object, and Qt can create an object from that only
    // through an invokable constructor.
    Q_INVOKABLE explicit TTestProtectionForm(QWidget* owner = nullptr) : TForm(owner) {}
    QString CaptionText, ProtectionText;
};

namespace {

struct DestinationFixture {
    testsupport::TempFolder pdf;
    // Declared after the folder, so the spooler is destroyed first and its folder still exists at
    // that time.
    TExtSpooler spooler;
    DestinationFixture()
    {
        TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
        def.Reset();
        // The printer definition is shared by the program; pointing it at the temporary folder
        // keeps the output of the tests out of a real one.
        def.PdfFolder = pdf.path();
        ResetSpoolerInstallFlag();
        // Answers every message at once, so that no box waits for a user.
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{true, {}, {}}; });
        EXPECT_TRUE(spooler.OpenSpool(true));
    }
    ~DestinationFixture()
    {
        spooler.CancelPendingJob();
        SetMessageBoxHook({});
        // The slots are static and a test may set lambdas that refer to its local variables; left
        // in place, they would be called after those variables are gone.
        TExtSpooler::AccountExportSlot() = nullptr;
        TExtSpooler::SignatureSlot() = nullptr;
        GetTorvelSettings().AutoActions->Clear();
    }
    QString Field(const char* name) const { return spooler.JobTable()->FieldByName(QLatin1String(name))->AsString(); }
};

} // namespace

TEST(Destination, DocumentNumberAndSubjectLine)
{
    // Kinds 1 and 5 cut the given number of characters from the front, kind 2 does not: "RE-1234"
    // less 3 leaves "1234". Blanks around the count are ignored. Zero, a negative count or a
    // non-number changes nothing and returns false, while a count beyond the length empties the
    // text and still returns true.
    const struct {
        QString text;
        int kind;
        QString count;
        bool cut;
        QString left;
    } cases[] = {
        {"RE-1234", 1, "3", true, "1234"},
        {"RE-1234", 5, " 3 ", true, "1234"},
        {"RE-1234", 2, "3", false, "RE-1234"},
        {"RE-1234", 1, "0", false, "RE-1234"},
        {"RE-1234", 1, "-2", false, "RE-1234"},
        {"RE-1234", 1, "x", false, "RE-1234"},
        {"RE", 1, "10", true, ""},
    };
    // By value, because the call changes the text in place and the array is const.
    for (auto c : cases) {
        EXPECT_EQ(CutDocumentNumber(c.text, c.kind, c.count), c.cut) << c.count.toStdString();
        EXPECT_EQ(c.text, c.left);
    }
    // A run of blanks and line breaks becomes one space, and both ends are trimmed.
    EXPECT_EQ(CleanSubjectLine("  Angebot\r\n 42\n "), "Angebot 42");
    EXPECT_EQ(CleanSubjectLine("\r\n"), "");
}

TEST(Destination, PdfProtectionAsksOnlyWhenForcedOrWithCtrl)
{
    DestinationFixture fx;
    int shown = 0;
    int answer = mrOk;
    QString caption;
    // Plays the user of the dialog: it notes the caption, enters a text and closes with the
    // prepared answer. It refers to local variables, so it is removed at the end of the test.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        ++shown;
        caption = form->property("CaptionText").toString();
        form->setProperty("ProtectionText", "geheim");
        return answer;
    });
    // Reports no key as held, so the result does not depend on the real keyboard.
    SetKeyboardShiftHook([] { return 0; });
    fx.spooler.ProtectionText = "alt";
    // With no dialog class to be found the call succeeds, but the text from before is cleared.
    EXPECT_TRUE(fx.spooler.AskPdfProtection(true));   // nothing registered
    EXPECT_TRUE(fx.spooler.ProtectionText.isEmpty());

    // The spooler finds the dialog by this alias and reaches its texts through the two properties.
    RegisterClassAlias(&TTestProtectionForm::staticMetaObject, "TPDFProtectionSetup");
    EXPECT_TRUE(fx.spooler.AskPdfProtection(false));
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(fx.spooler.AskPdfProtection(true));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, "Schutz dieses PDF-Dokumentes:");
    EXPECT_EQ(fx.spooler.ProtectionText, "geheim");
    SetKeyboardShiftHook([] { return 4; });   // Ctrl held
    answer = mrCancel;
    EXPECT_FALSE(fx.spooler.AskPdfProtection(false, "Eigener Titel:"));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(caption, "Eigener Titel:");
    // The hook had entered "geheim" before cancelling, so cancelling must discard the text as well
    // as return false.
    EXPECT_TRUE(fx.spooler.ProtectionText.isEmpty());

    UnregisterClass(&TTestProtectionForm::staticMetaObject);
    SetKeyboardShiftHook({});
    SetModalFormHook({});
}

TEST(Destination, MailFieldsFromTheSlotsAndSettings)
{
    DestinationFixture fx;
    TAutoActionItems& actions = *GetTorvelSettings().AutoActions;
    // Fills the list so that item 3 exists. Its two address lines end up as the automatic copies
    // for sub-kind 2.
    actions.FillUp(4);
    actions.GetItem(3)->BCC = "chef@firma.de\r\nablage@firma.de";
    GetTorvelSettings().HtmlBlock->Text = "<p>Hallo</p>";
    QString askedFolder, askedAccount;
    TExtSpooler::AccountExportSlot() = [&](const QString& folder, const QString& account) {
        askedFolder = folder;
        askedAccount = account;
        return QStringLiteral("/konten/export.ini");
    };
    // The text repeats the arguments, so the Sign field later shows what was passed: kind 3, HTML
    // as 1 and document number 77.
    TExtSpooler::SignatureSlot() = [](int kind, bool html, const TSpoolDocument* doc, const QString&,
                                      const QStringList&) {
        return TSignature{QStringLiteral("Gruß %1 %2 %3").arg(kind).arg(html).arg(doc ? doc->Number : -1),
                          QStringLiteral("/sig/bilder"), {QStringLiteral("/sig/logo.png")}};
    };
    fx.spooler.AccountDataFolder = "/konten";

    TSpoolDocument doc;
    doc.SubKind = 2;
    doc.Number = 77;
    TDestinationRequest request;
    request.KindIndex = 3;
    request.Document = &doc;
    request.Send = true;
    request.Attachments = {"/a.pdf"};
    request.ChosenDestination = "Max Muster max@muster.de";
    fx.spooler.ChooseDestination(request);   // clears the destination item
    fx.spooler.Destination.AccountName = "Büro";
    // The account name can be set only after the choice, which would clear it, so the fields have
    // to be written a second time.
    fx.spooler.WriteDestinationFields(request, true, false);

    EXPECT_EQ(fx.Field("DEST"), "Mail");
    EXPECT_EQ(fx.Field("DESTINFO"), "Email");
    EXPECT_EQ(fx.Field("PRIO"), "5");
    EXPECT_EQ(fx.Field("SMTP_S_INI"), "/konten/export.ini");
    EXPECT_EQ(askedFolder, "/konten");
    EXPECT_EQ(askedAccount, "Büro");
    // The address at the end of the chosen text is put in angle brackets behind the name.
    EXPECT_EQ(fx.Field("Faxnumber"), "Max Muster <max@muster.de>");
    const QStringList block = fx.Field("DESTADRESS").split("\r\n");
    // The line with the copy addresses, the fifth, ends in a line break, so the split gives a
    // sixth part.
    ASSERT_EQ(block.size(), 6);
    EXPECT_EQ(block[3], "ac=Büro");
    EXPECT_EQ(block[4], "autobcc=<chef@firma.de>, <ablage@firma.de>");
    // The field holds Windows-1252 bytes and is decoded before the comparison because of the "ß".
    // The image folder of the signature follows on a line of its own.
    EXPECT_EQ(FromWin1252(fx.spooler.JobTable()->FieldByName("Sign")->AsBytes()),
              "Gruß 3 1 77\r\nSignImageDir=\"/sig/bilder\"");
    // The images of the signature are added behind the attachments of the request.
    EXPECT_EQ(fx.Field("ATTACH"), "/a.pdf\r\n/sig/logo.png");
    EXPECT_EQ(fx.Field("HTML_TextPart"), "<p>Hallo</p>");
    EXPECT_EQ(fx.Field("HTML_OtherPart").split("\r\n", Qt::SkipEmptyParts).size(), 6);

    // a print of a document of another sub-kind: no copy addresses, no mail extras
    fx.spooler.CancelPendingJob();
    // The request holds a pointer to the document, so the new sub-kind takes effect without
    // setting it again.
    doc.SubKind = 3;
    request.Send = false;
    fx.spooler.ChooseDestination(request);
    EXPECT_TRUE(fx.Field("DESTADRESS").endsWith("autobcc=\r\n"));
    // The account slot and the HTML block are still set, so these fields are empty because of the
    // changed request. ChooseDestination has written them itself, without a separate call.
    EXPECT_TRUE(fx.Field("SMTP_S_INI").isEmpty());
    EXPECT_TRUE(fx.Field("HTML_TextPart").isEmpty());
}

#include "test_destination.moc"
