// The send branch of the spooler: an address's destinations, destination lines, the send dialog.
#include "documents/spooler/senddestination.h"

#include "foundation/apperrors.h"
#include "documents/adressdatagrid.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/mailtextpaths.h"
#include "foundation/adressexobject.h"
#include "foundation/busycursor.h"
#include "foundation/folders.h"
#include "foundation/phone.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "partlines/adressexinfo.h"
#include "partlines/pattern.h"
#include "platform/db/dataset.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "uikit/dimming.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Gathers the possible recipients of a document, lets the user pick one in a dialog and passes the
// choice to the spooler. Candidates come from bracketed entries in the document's own text, from
// send providers and from the address record, in that order. ChooseSendDestination drives this: it
// fills the dialog, reads the result and reduces it to one phone number or mail address plus
// further recipients. The dialog and the provider functions are reached through the shared slots
// of SendSlots(), and an empty slot skips its step. A destination supplied by the caller bypasses
// the dialog.
constexpr int kDestinationLines = 10;
const QString kAnhaenge = QStringLiteral("Anhänge");
const QString kBetreff = QStringLiteral("Betreff");
const QString kText = QStringLiteral("Text");

// Closes the dimming however the dialog ends.
struct TDimmedScope {
    TDimmedScope() { ShowDimmedForm(1); }
    ~TDimmedScope() { HideDimmedForm(); }
    // A copy would call HideDimmedForm a second time for one ShowDimmedForm.
    TDimmedScope(const TDimmedScope&) = delete;
    TDimmedScope& operator=(const TDimmedScope&) = delete;
};

// ChooseSendDestination searches this text for "txt" and "pdf" to enable the boxes: 0 allows PDF
// but no text, 1 allows both, any other value allows neither.
QString FormatsText(int formats)
{
    switch (formats) {
    case 0: return QStringLiteral("pdf html");
    case 1: return QStringLiteral("pdf txt html");
    default: return QStringLiteral("html");
    }
}

TSendFormatBox FormatBox(const QString& format)
{
    if (format == QLatin1String("pdf"))
        return TSendFormatBox::Pdf;
    if (format == QLatin1String("txt"))
        return TSendFormatBox::Text;
    // The comparison is exact, so "html", an empty format and "PDF" in capitals all end here.
    return TSendFormatBox::Html;
}

QString FormatOf(const TSendDialogResult& r)
{
    // HTML wins when several boxes are checked, then PDF, then text; with none checked the format
    // is HTML as well.
    if (r.HtmlChecked)
        return QStringLiteral("html");
    if (r.PdfChecked)
        return QStringLiteral("pdf");
    if (r.TextChecked)
        return QStringLiteral("txt");
    return QStringLiteral("html");
}

QString DataFolderOf(db::DataSet* dataset)
{
    // A null dataset, or one that is not an SqlTable, makes the cast null and the folder empty.
    auto* table = dynamic_cast<db::SqlTable*>(dataset);
    return table && table->Connection() ? table->Connection()->Path() : QString();
}

// The mail text paths of the document (folder, prefix, name, number, info values).
void PrepareMailTextPaths(TMailTextConnectPath& paths, const TSpoolDocument* document, const QString& dataFolder)
{
    const bool useDataFolder =
        UserModeReadBool(QStringLiteral("TSendTargetChanger.Text.InitialDirUseMandantDir"), false, QString(), true);
    // The data folder is used only when the user setting is on and the folder is known; otherwise
    // the texts lie in the program folder.
    paths.Folder = IncludeBackslash(useDataFolder && !dataFolder.isEmpty() ? dataFolder : GetProgramFolder());
    paths.DataFolder = dataFolder;
    // The paths object belongs to the spooler and outlives one call. ClearDocument does not touch
    // the prefix, so both are cleared before the early return; otherwise a call without a document
    // would keep the previous one's values.
    paths.ClearDocument();
    paths.Prefix.clear();
    if (!document)
        return;
    paths.Prefix = MakeMacroPdfName(document->Name);
    paths.DocType = document->Name;
    QString number = QString::number(document->Number);
    CutDocumentNumber(number, document->Kind, GetTorvelSettings().DocumentNumberCut);
    paths.Number = number;
    for (int i = 0; i < int(paths.Info.size()); ++i)
        paths.Info[size_t(i)] = document->Info.value(i);
}

// The first "[" and the "]" after it; false when the line has no such pair.
bool FindBrackets(const QString& line, qsizetype& open, qsizetype& close)
{
    // A "]" in front of the first "[" is passed over: "a] [b]" gives 3 and 5. Both results have a
    // meaning only when the function returns true.
    open = line.indexOf(QLatin1Char('['));
    close = open < 0 ? -1 : line.indexOf(QLatin1Char(']'), open + 1);
    return close >= 0;
}

// A MAPI destination: every item with "@" reduced to its address.
QStringList MapiAddresses(QString text)
{
    // Semicolons and blanks become commas, so one split handles all three separators. The words of
    // a display name become items of their own and drop out because they hold no "@".
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text.replace(QLatin1Char(' '), QLatin1Char(','));
    QStringList out;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (item.contains(QLatin1Char('@')))
            out << ExtractEmailAddress(item);
    return out;
}

// A number in canonical form; a mail destination reduced to its first address, the
// others becoming further recipients.
QString ReduceDestination(const QString& chosen, TSDObject& destination)
{
    // A number returns here without touching ToAddresses, which is written only for mail.
    if (!chosen.contains(QLatin1Char('@')))
        return MakeCanonicalPhoneNumber(chosen, 0);
    if (GetTorvelSettings().PrinterDef->MapiMail) {
        const QStringList addresses = MapiAddresses(chosen);
        // The first address is the destination and the rest are joined with blanks; with no
        // address at all both are empty.
        destination.ToAddresses = addresses.mid(1).join(QLatin1Char(' '));
        return addresses.value(0);
    }
    QString first, rest;
    TEmailLineParser().SplitFirstAddress(chosen, first, rest);
    destination.ToAddresses = rest;
    return first;
}

} // namespace

TAttachments::~TAttachments()
{
    // Items are destroyed from the last to the first.
    while (!items_.empty())
        items_.pop_back();
}

TAttachment* TAttachments::Items(int index) const
{
    if (items_.empty())
        return nullptr;
    // With three items, index 7 and index -1 both give the first one.
    if (index < 0 || index >= Count())
        index = 0;
    return items_[size_t(index)].get();
}

TAttachment* TAttachments::Add()
{
    // The vector holds pointers, so an item returned earlier stays valid when a later Add makes
    // the vector grow. The list keeps ownership.
    items_.push_back(std::make_unique<TAttachment>());
    return items_.back().get();
}

TSendSlots& SendSlots()
{
    // One set of slots serves the whole program; what is assigned here affects every later call.
    static TSendSlots slots;
    return slots;
}

bool IsSendProvider(const QString& name)
{
    // With the slot empty, no name counts as a provider.
    return SendSlots().IsSendProvider && SendSlots().IsSendProvider(name);
}

// Bracket depth is counted separately for round and square brackets, and characters count only at
// depth 0: "+1 (0) 23-4" gives "+1234". A closing bracket without an opening one is held at 0,
// while an opening one that is never closed hides the rest of the text. The "+" must be at index
// 0, so a blank in front of it loses it.
QString DestinationDigits(const QString& text)
{
    QString digits;
    int round = 0, square = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('('))
            ++round;
        else if (c == QLatin1Char(')'))
            round = std::max(0, round - 1);
        else if (c == QLatin1Char('['))
            ++square;
        else if (c == QLatin1Char(']'))
            square = std::max(0, square - 1);
        else if (round == 0 && square == 0
                 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') || c == QLatin1Char('*')
                     || (c == QLatin1Char('+') && i == 0)))
            digits += c;
    }
    return digits;
}

// Reads the dataset's current record, so the caller must have positioned it. Entries are appended
// to the list and the sort at the end covers the whole list, including what was in it before.
void CollectAddressDestinations(QStringList& list, db::DataSet& dataset, bool mailFirst)
{
    TAdressExObject extra;
    extra.LoadFromRecord(dataset);
    for (const TExtraAddressField& field : GetTorvelSettings().ExtraAddressFields) {
        // A field with a blank caption is skipped with both of its values.
        if (field.Caption.trimmed().isEmpty())
            continue;
        for (const int index : {int(field.Byte1), int(field.Byte2)}) {
            const QString value = extra.GetText(index);
            // A value is offered once, as a number or as a mail address.
            if (field.State == 1 && !DestinationDigits(value).isEmpty())
                list << value;
            else if (value.size() > 2 && value.contains(QLatin1Char('@')))
                list << value;
        }
    }
    // A failure in this part is reported but keeps the entries found above, which are still
    // sorted.
    try {
        TAdressExInfo2 info;
        LoadAdressExInfo(dataset, info);
        ForEachFaxOrMail(info.MoreData.join(QStringLiteral("\r\n")), [&](const QString& entry) { list << entry; });
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // The wanted kind starts at 0 and the other at 300, more than any Latin-1 character code, so
    // the two groups stay apart for such first characters. With mail first, a mail address
    // starting with "b" gets 98 and a number starting with "0" gets 300 + 48 = 348.
    auto key = [mailFirst](const QString& entry) {
        const bool mail = entry.contains(QLatin1Char('@'));
        const QChar first = entry.isEmpty() ? QLatin1Char(' ') : entry.at(0).toLower();
        return (mail == mailFirst ? 0 : 300) + int(first.unicode());
    };
    // Only the first character counts, ignoring case; the stable sort keeps entries with the same
    // key in the order they were collected.
    std::stable_sort(list.begin(), list.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
}

TDestinationNumbersGet::TDestinationNumbersGet(db::DataSet& dataset, TWQD2Parameter& parameters,
                                               QString& addressText, QString& salutation,
                                               QStringList& destinations, const QString& addressNumber)
{
    // Cleared before the lookup, so an unknown address leaves an empty list; the salutation,
    // address text and parameters then keep what the caller had.
    destinations.clear();
    // FindKey must see all records and search by ID, so the filter goes off and the index is set
    // first. Neither is restored, and the dataset stays on the record found.
    dataset.SetFiltered(false);
    dataset.SetIndexName(QStringLiteral("ID"));
    bool ok = false;
    const int id = addressNumber.trimmed().toInt(&ok);
    // A number that is not an integer ends here like an address that does not exist.
    if (!ok || !dataset.FindKey({id}))
        return;
    const bool mailFirst =
        UserModeReadBool(QStringLiteral("TSendTargetChanger.ShowMailAdressFirst"), true, QString(), true);
    CollectAddressDestinations(destinations, dataset, mailFirst);
    salutation = GetAddressExText(dataset);
    TAdressExInfo2 info;
    LoadAdressExInfo(dataset, info);
    addressText = info.MoreData.join(QStringLiteral("\r\n"));
    auto text = [&](const char* name) {
        const db::Field* f = dataset.FindField(QLatin1String(name));
        // A column the table lacks gives an empty text; ID is read through FieldByName because the
        // search has just used it.
        return f ? f->AsString() : QString();
    };
    TWQD2AdressParameter& a = parameters.Adress;
    a.AddressId = dataset.FieldByName(QStringLiteral("ID"))->AsInteger();
    a.KNR = text("KNR");
    a.ADR_42_ = text("ADR_42_");
    a.ORT = text("ORT");
    a.ABT = text("ABT");
    a.NNAME = text("NNAME");
}

void ParseDestinationLines(const TSpoolDocument& document, QStringList& destinations, QStringList& lines)
{
    const QString text = RemoveNamePrefix(document.Text, document.Name);
    int taken = 0;
    qsizetype start = 0;
    // Lines without brackets count towards the limit too. After the last line start is one past
    // the text's size, which ends the loop; an empty text gives one empty line and no result.
    while (taken < kDestinationLines && start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QString line = text.mid(start, end - start);
        // The split is at "\n", so a line ending in "\r\n" still carries its "\r".
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        start = end + 1;
        ++taken;
        qsizetype open = 0, close = 0;
        if (!FindBrackets(line, open, close))
            continue;
        const QString content = line.mid(open + 1, close - open - 1).trimmed();
        QString destination;
        if (content.contains(QLatin1Char('@'))) {
            destination = content;
        } else {
            TDateTime when = 0;
            // The date test must come before the number conversion, since the digits of a
            // bracketed date could otherwise be taken for a phone number.
            if (content.isEmpty() || TryStrToDateTime(content, when))
                continue;
            // A provider is known by its name, so that stays as written; anything else is treated
            // as a phone number.
            destination = IsSendProvider(content) ? content : MakeCanonicalPhoneNumber(content, 0);
        }
        if (destination.isEmpty())
            continue;
        // Both lists grow together, so the same index means the same destination;
        // ChooseSendDestination relies on this to attach the send data.
        destinations << destination;
        lines << line;
    }
}

void ReadDestinationLine(const QString& line, TAttachment& attachment)
{
    qsizetype open = 0, close = 0;
    if (!FindBrackets(line, open, close))
        return;
    // The part behind "]" is a comma list with keywords: " Label, Anhänge, a.pdf, b.pdf, Betreff,
    // Hi, Text, A¬B" gives the label "Label", two files, the subject "Hi" and a text of two lines.
    // A comma always ends an item, so subject and text cannot contain one.
    QStringList items = line.mid(close + 1).split(QLatin1Char(','));
    for (QString& item : items)
        item = item.trimmed();
    attachment.Label = items.value(0);
    for (int i = 1; i < items.size(); ++i) {
        const QString& item = items.at(i);
        if (item == kAnhaenge) {
            // Files run until the next keyword or the end of the line; ++i moves the outer loop
            // past each file taken.
            while (i + 1 < items.size() && items.at(i + 1) != kBetreff && items.at(i + 1) != kText)
                attachment.Files << items.at(++i);
        } else if (item == kBetreff && i + 1 < items.size()) {
            attachment.Subject = items.at(++i);
        } else if (item == kText && i + 1 < items.size()) {
            attachment.Text = items.at(++i);
            // The text has to fit on one line of the document, so "¬" stands for a line break
            // there.
            attachment.Text.replace(QStringLiteral("¬"), QStringLiteral("\r\n"));
        }
    }
}

int ChooseSendDestination(TExtSpooler& spooler, TDestinationRequest& request)
{
    TSendSlots& slots = SendSlots();
    const TSpoolDocument* document = request.Document;
    QString chosen;
    bool isProviderRun = false;
    // Noted now because request.ProviderDestination may be overwritten further down.
    const bool carried = !request.ProviderDestination.isEmpty();

    if (carried) {
        // A destination given by the caller: no dialog, the carried extras and subject.
        chosen = request.ProviderDestination;
        request.Subject = spooler.CarriedSubject;
        // The carried subject is used once; left in place it would reach the next document that
        // has a destination given.
        spooler.CarriedSubject.clear();
    } else {
        ClearInstruction(spooler.Destination);
        const QString dataFolder = DataFolderOf(request.AddressTable);
        PrepareMailTextPaths(spooler.MailTextPaths, document, dataFolder);
        // The paths must be prepared before this call, since the template is looked up through
        // them.
        if (slots.BuildSubject)
            request.Subject = slots.BuildSubject(spooler.MailTextPaths, request.Subject);

        std::unique_ptr<TSendDialogPort> dialog = slots.CreateDialog ? slots.CreateDialog() : nullptr;
        if (!dialog) {
            // The link parameters are cleared on every way out of the dialog branch, so no address
            // data stays for the next job.
            ClearWQD2Parameter(spooler.LinkParameters);
            return 1;
        }
        dialog->SetInternalDocuments(document ? document->Internal : QString());
        dialog->SetMailTextPaths(spooler.MailTextPaths);
        if (document)
            dialog->SetDocument(document->AddressNumber, document);
        const QString allowed = FormatsText(request.Formats);
        dialog->SetFormat(FormatBox(request.MailFormat), allowed.contains(QLatin1String("txt")),
                          allowed.contains(QLatin1String("pdf")));
        dialog->SetSalutation(QString());
        dialog->SetMapiMode(GetTorvelSettings().PrinterDef->MapiMail);

        QStringList destinations;
        if (document && request.AddressTable) {
            QString addressText, salutation;
            // The constructor call below fills the address part of the same parameters; the dialog
            // gets them only after both are set.
            spooler.LinkParameters.DataFolder = dataFolder;
            TDestinationNumbersGet(*request.AddressTable, spooler.LinkParameters, addressText, salutation,
                                   destinations, QString::number(document->AddressNumber));
            dialog->SetSalutation(salutation);
            dialog->SetAddressText(addressText);
            dialog->SetSalutationList(GetTorvelSettings().Salutations);
            dialog->SetLinkParameters(spooler.LinkParameters);
        }
        // The flag holds for one call: it is read and reset here, and the local copy decides again
        // when the result is evaluated.
        const bool providers = spooler.SendProviders;
        spooler.SendProviders = false;
        if (providers && document && slots.AddSendProviders)
            slots.AddSendProviders(destinations, document->Kind, document->SubKind);
        QStringList own, ownLines;
        if (document)
            ParseDestinationLines(*document, own, ownLines);
        // The document's own destinations go first, so index i in the joined list is still index i
        // in ownLines.
        destinations = own + destinations;
        TAttachments attachments;
        for (int i = 0; i < destinations.size(); ++i) {
            // Every destination gets an item, even an empty one. Items() answers a missing index
            // with the first item, which would show another destination's data.
            TAttachment* a = attachments.Add();
            if (i < ownLines.size())
                ReadDestinationLine(ownLines.at(i), *a);
        }
        // Tells the dialog how many entries at the top of the list come from the document itself.
        dialog->SetDocumentDestinationCount(int(own.size()));
        dialog->SetDestinationAttachments(std::move(attachments));
        dialog->SetSubject(CleanSubjectLine(request.Subject));
        if (document) {
            dialog->SetDestinationList(destinations);
            QString htmlHint, textHint;
            if (slots.SignatureHints)
                slots.SignatureHints(request.KindIndex, dataFolder, htmlHint, textHint);
            if (!htmlHint.isEmpty())
                dialog->AddFormatHint(TSendFormatBox::Html, htmlHint);
            if (!textHint.isEmpty()) {
                dialog->AddFormatHint(TSendFormatBox::Text, textHint);
                // The text hint goes to both the text and the PDF box.
                dialog->AddFormatHint(TSendFormatBox::Pdf, textHint);
            }
        }
        if (!request.Attachments.isEmpty())
            dialog->SetAttachments(request.Attachments);
        dialog->SetDataFolder(IncludeBackslash(dataFolder));

        int modal = 0;
        {
            // The block ends the dimming as soon as the dialog returns, before a cancel callback
            // or a provider runs.
            TDimmedScope dimmed;
            modal = dialog->ShowModal();
        }
        if (modal != 1) {
            // The dialog is destroyed before OnCancel runs.
            dialog.reset();
            ClearWQD2Parameter(spooler.LinkParameters);
            if (request.OnCancel)
                request.OnCancel(0);
            ResetScreenCursor();
            return 1;
        }
        // Read while the dialog still exists; the result is a copy and outlives the reset below.
        const TSendDialogResult r = dialog->Result();
        TSDObject& d = spooler.Destination;
        d.AccountName = r.AccountName;
        d.AccountCaption = r.AccountCaption;
        d.CcAddresses = r.CcAddresses;
        d.BccAddresses = r.BccAddresses;
        d.ReadReceipt = r.ReadReceipt;
        d.Priority = r.Priority;
        chosen = r.Destination.trimmed();
        // Only mail addresses lose their brackets here; a number goes on to
        // MakeCanonicalPhoneNumber as entered.
        if (chosen.contains(QLatin1Char('@'))) {
            chosen.remove(QLatin1Char('['));
            chosen.remove(QLatin1Char(']'));
        }
        // A provider is run here only if providers were requested for this call. The request then
        // keeps its attachments, format, subject and body.
        if (providers && IsSendProvider(chosen)) {
            dialog.reset();
            isProviderRun = true;
            if (slots.RunSendProvider)
                slots.RunSendProvider(chosen);
        } else {
            request.Attachments = r.Attachments;
            request.MailFormat = FormatOf(r);
            request.Subject = CleanSubjectLine(r.Subject);
            // An unchanged body leaves the request's own text in place.
            if (r.BodyChanged)
                request.Body = r.Body;
            spooler.ReadReceipt = r.ReadReceipt;
            spooler.MessagePriority = r.Priority;
            // Also stores the further recipients in d.ToAddresses, so it has to run before the
            // fields are written.
            chosen = ReduceDestination(chosen, d);
        }
    }

    ClearWQD2Parameter(spooler.LinkParameters);
    // This also catches a provider carried in by the caller, or one chosen although none were
    // requested. The name is handed back and no destination fields are written.
    if (isProviderRun || IsSendProvider(chosen)) {
        request.ProviderDestination = chosen;
        return 1;
    }
    const bool isMail = chosen.contains(QLatin1Char('@'));
    // Must be set before WriteDestinationFields, which receives the request.
    request.ChosenDestination = chosen;
    spooler.WriteDestinationFields(request, isMail, !isMail);
    // The extras belong to the carried destination; they are kept until the fields are written and
    // then dropped, so the next job does not inherit them.
    if (carried)
        spooler.MailExtras.clear();
    return 0;
}
