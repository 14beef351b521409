// A data folder's mail accounts, the users' accounts, and the account exports of mail jobs.
#pragma once
#include "documents/sending/accounts.h"
#include "foundation/strutils.h"

#include <QList>
#include <QSet>
#include <QString>

struct TSDObject;

// The suite's mail accounts of a data folder, which of them a user may send with,
// and the account export of a mail job.
class TAccountsEx {
public:
    TAccountsEx();
    ~TAccountsEx();
    TAccountsEx(const TAccountsEx&) = delete;
    TAccountsEx& operator=(const TAccountsEx&) = delete;

    TAccounts Accounts;
    // "user=account,account,..." lines; the first account is the user's default.
    TStringListEx UserAccounts;
    QString ProgramFolder;   // with a trailing "/"
    // The sending user of the identity record; empty in this program.
    QString UserName;
    // Whether the last Load found the data folder's account file with accounts in it
    // (else the accounts are the in-memory one of the older settings).
    bool AccountsFromFile = false;

    // The data folder's "EmailAccounts/", created with its parents; empty without a data folder.
    QString GetAccountFolder(const QString& dataFolder) const;
    // Reads user list and accounts; without accounts the older plug-in settings give one
    // in memory. True when neither user list file exists.
    bool Load(const QString& dataFolder);
    // The captions of the user's accounts, each with its account.
    void FillUserAccounts(const QString& userName, TAccountLines& list, bool sortRest) const;
    // The ".sac" file of a mail job: the named account (empty: the current user's first),
    // which with user rights in use must be one of the current user's. Empty (or raising
    // with raiseIfMissing) when there is none.
    QString ExportUserAccount(const QString& name, bool raiseIfMissing);
    QString BuildAddressBlock(const TSDObject& instruction) const;
    // Lines first to last, without regard to case.
    static void SortStrings(TAccountLines& list, int first, int last);

    // The data folder's short name: its last folder name, 30 characters, unsafe
    // characters as "_".
    static QString ShortName(const QString& dataFolder);

private:
    void importOlderSettings(const QString& dataFolder);
};

// The program's one account store.
TAccountsEx& GetAccountsEx();
void FreeAccountsEx();

// Deletes the ".sac" exports in the private temporary folder that are over an hour
// old (clock seam) and not named in `inUse` (the account files of released jobs).
void DeleteStaleAccountExports(const QSet<QString>& inUse);
// Deletes one export of a job that was not written (only a ".sac" of the private
// temporary folder).
void DeleteAccountExport(const QString& path);
