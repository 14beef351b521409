// A mail job's signature and account file, and the slots that hand them to the spooler.
#pragma once
#include <QString>
#include <QStringList>

struct TSignature;
struct TSpoolDocument;

// The signature of a mail job: the kind's HTML (html) or text signature with "[Name]"
// and its script blocks filled from the user and the document, its image folder and
// the attachments not yet in `attachments`.
TSignature BuildMailSignature(int kindIndex, bool html, const TSpoolDocument* document, const QString& dataFolder,
                              const QStringList& attachments);
// The ".sac" account file of a mail job for the data folder's account store.
QString ExportMailAccount(const QString& dataFolder, const QString& accountName);

// Fills the spooler's and the send branch's slots with the account store, the
// signatures and the subject template; the start list calls it.
void InstallMailSlots();
// Empties those slots and frees the account store.
void RemoveMailSlots();
