// A mail job's signature and account file, and the slots that hand them to the spooler.
#include "documents/sending/mailslots.h"

#include "documents/sending/accountstore.h"
#include "documents/sending/signatures.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/senddestination.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "platform/numfmt.h"

// Supplies the spooler with a mail job's signature and account file, and links the send code to
// them through function slots. InstallMailSlots stores the functions, which stay callable until
// RemoveMailSlots empties the slots. A signature starts as the text of its kind, gets the user
// name, is run through its scripts with the document's values, and then receives its image folder
// and attachments. Signature and export share the one store behind GetAccountsEx.
TSignature BuildMailSignature(int kindIndex, bool html, const TSpoolDocument* document, const QString& dataFolder,
                              const QStringList& attachments)
{
    TSignature sign;
    TSignBase base(kindIndex, html ? 1 : 2, dataFolder);
    const QString user = GetAccountsEx().UserName;
    QString text = base.ReadText();
    ReplaceAllInText(text, QStringLiteral("[Name]"), user);
    QStringList info;
    QString number, amount, further;
    // Without a document these values stay empty, and the script blocks still run.
    if (document) {
        info = document->Info;
        number = QString::number(document->Number);
        CutDocumentNumber(number, document->Kind, GetTorvelSettings().DocumentNumberCut);
        amount = FormatFloat(GetAmountFormat(), document->Amount);
        further = document->FurtherText;
    }
    // QStringList::value gives an empty string past the end, so a short Info list is allowed.
    TSignBase::RunSignatureScripts(false, text, user, further, info.value(9), info.value(8), info.value(7),
                                   info.value(6), info.value(5), info.value(4), info.value(3), info.value(2),
                                   info.value(1), info.value(0), number, amount);
    sign.Text = text;
    sign.ImageFolder = base.GetSigningFolder();
    sign.Attachments = TextToStringList(base.GetAttachments(attachments.join(QStringLiteral("\r\n"))));
    return sign;
}

// The store is loaded for the given folder first, so the export reads that folder's accounts.
QString ExportMailAccount(const QString& dataFolder, const QString& accountName)
{
    TAccountsEx& store = GetAccountsEx();
    store.Load(dataFolder);
    return store.ExportUserAccount(accountName, false);
}

void InstallMailSlots()
{
    GetAccountsEx();
    TExtSpooler::AccountExportSlot() = ExportMailAccount;
    TExtSpooler::SignatureSlot() = BuildMailSignature;
    SendSlots().BuildSubject = [](const TMailTextConnectPath& paths, const QString& def) {
        return paths.BuildSubject(def);
    };
    SendSlots().SignatureHints = [](int kindIndex, const QString& dataFolder, QString& html, QString& text) {
        TSignHint hint;
        TSignBase(kindIndex, 1, dataFolder).GetHint(hint);
        html = hint.Html;
        text = hint.Text;
    };
}

void RemoveMailSlots()
{
    // The slots are emptied before the store is freed, because the functions in them use it.
    TExtSpooler::AccountExportSlot() = nullptr;
    TExtSpooler::SignatureSlot() = nullptr;
    SendSlots().BuildSubject = nullptr;
    SendSlots().SignatureHints = nullptr;
    FreeAccountsEx();
}
