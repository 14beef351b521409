// The send branch of the spooler: an address's destinations, destination lines, the send dialog.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "documents/links/wqd2parameter.h"

class TExtSpooler;
class TMailTextConnectPath;
struct TDestinationRequest;
struct TSpoolDocument;
namespace db { class DataSet; }

// One destination line's send data.
struct TAttachment {
    QString Label;
    QStringList Files;
    QString Subject;
    QString Text;
};

// The send data of every destination line; an index out of range reads item 0.
class TAttachments {
public:
    TAttachments() = default;
    TAttachments(TAttachments&&) = default;
    TAttachments& operator=(TAttachments&&) = default;
    ~TAttachments();
    int Count() const { return int(items_.size()); }
    // None only when the list is empty.
    TAttachment* Items(int index) const;
    TAttachment* Add();

private:
    std::vector<std::unique_ptr<TAttachment>> items_;
};

// The format boxes of the send dialog.
enum class TSendFormatBox { Text, Html, Pdf };

// What the send dialog gives back after modal result 1.
struct TSendDialogResult {
    QString AccountName, AccountCaption;
    QString CcAddresses, BccAddresses;
    bool ReadReceipt = false;
    int Priority = 0;
    QString Destination;   // the recipient text as typed
    QStringList Attachments;
    bool HtmlChecked = false, PdfChecked = false, TextChecked = false;
    QString Subject;
    QStringList Body;
    bool BodyChanged = false;
};

// The send dialog as the spooler fills, shows and reads it; the calls come in this order.
class TSendDialogPort {
public:
    virtual ~TSendDialogPort() = default;
    virtual void SetInternalDocuments(const QString& text) = 0;
    virtual void SetMailTextPaths(const TMailTextConnectPath& paths) = 0;
    virtual void SetDocument(int tag, const TSpoolDocument* document) = 0;
    // Clicks the box of the format; "Text" and "PDF(Anhang)" enabled as given.
    virtual void SetFormat(TSendFormatBox checked, bool textEnabled, bool pdfEnabled) = 0;
    virtual void SetSalutation(const QString& text) = 0;
    virtual void SetMapiMode(bool on) = 0;
    virtual void SetAddressText(const QString& text) = 0;
    virtual void SetSalutationList(const QStringList& forms) = 0;
    virtual void SetLinkParameters(const TWQD2Parameter& parameters) = 0;
    virtual void SetDocumentDestinationCount(int count) = 0;
    virtual void SetDestinationAttachments(TAttachments attachments) = 0;
    virtual void SetSubject(const QString& subject) = 0;
    virtual void SetDestinationList(const QStringList& lines) = 0;
    // Appends the hint to the box's hint and underlines the box.
    virtual void AddFormatHint(TSendFormatBox box, const QString& hint) = 0;
    virtual void SetAttachments(const QStringList& files) = 0;
    virtual void SetDataFolder(const QString& folder) = 0;
    // 1 send, anything else cancel.
    virtual int ShowModal() = 0;
    virtual TSendDialogResult Result() const = 0;
};

// What the send branch asks of parts that are not in this program yet; empty slots
// answer empty (no providers, no subject template, no signature hints, no dialog).
struct TSendSlots {
    std::function<std::unique_ptr<TSendDialogPort>()> CreateDialog;
    std::function<bool(const QString& name)> IsSendProvider;
    // Inserts the providers allowed for the kind and sub-kind at the top of the list.
    std::function<void(QStringList& list, int kind, int subKind)> AddSendProviders;
    std::function<bool(const QString& name)> RunSendProvider;
    // The subject from the template file of the paths (the default when none).
    std::function<QString(const TMailTextConnectPath& paths, const QString& def)> BuildSubject;
    // The HTML and text signature hints of a kind index in a data folder.
    std::function<void(int kindIndex, const QString& dataFolder, QString& htmlHint, QString& textHint)>
        SignatureHints;
};
TSendSlots& SendSlots();

bool IsSendProvider(const QString& name);

// The digits part of a number: "0"-"9", "#", "*" outside round and square brackets,
// "+" only as the first character.
QString DestinationDigits(const QString& text);

// The fax numbers and mail addresses of the current address, mail or numbers first.
void CollectAddressDestinations(QStringList& list, db::DataSet& dataset, bool mailFirst);

// Reads one address (by its number, index "ID") and fills the destinations, the
// parameters, the contact table and the salutation. Throws on a closed table.
class TDestinationNumbersGet {
public:
    TDestinationNumbersGet(db::DataSet& dataset, TWQD2Parameter& parameters, QString& addressText,
                           QString& salutation, QStringList& destinations, const QString& addressNumber);
};

// The bracketed destinations of the document's first ten lines, each with its line.
void ParseDestinationLines(const TSpoolDocument& document, QStringList& destinations, QStringList& lines);
// The send data of a destination line: label, attachments, subject and text behind "]".
void ReadDestinationLine(const QString& line, TAttachment& attachment);

// The send branch of the destination choice: 0 the job row holds the destination,
// 1 cancelled or nothing to write.
int ChooseSendDestination(TExtSpooler& spooler, TDestinationRequest& request);
