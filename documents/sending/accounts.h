// Mail accounts and the suite's account file they are read from and written to.
#pragma once
#include "platform/colors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QBuffer;
class QIODevice;

// The second server setting of an account; only read and written back.
struct TIMAPSetup {
    QString ImapText25;
    QString ImapText26;
    QString ImapPassword;   // plain in memory, enciphered in the file
    QString ImapText28;
    bool ImapFlag29 = false;
    bool ImapFlag30 = false;
    QString ImapText31;
};

// One mail account of the suite's account file. Passwords are plain in memory only.
struct TACC {
    QString PopPort;
    QString PopUser;
    QString PopServer;
    QString PopPassword;
    bool Flag5 = false;
    bool Flag20 = false;
    QString SmtpServer;
    QString SmtpUser;
    QString SmtpPort;
    QString SmtpPassword;
    bool Flag10 = false;
    bool Flag21 = false;
    bool UsePop = false;
    QString BccAddresses;
    QString SenderAddress;
    QString SenderName;
    QString FileName;
    TColor Colour1 = 0;
    TColor Colour2 = 0;
    QString CardTemplate2;
    QString CardTemplate1;
    QString Name;
    QString Caption;
    QString Text35;
    bool Flag19 = false;
    int Kind = 0;           // 0, 1 or 10
    bool Flag0 = false;
    TIMAPSetup Imap;
    QString Text32;
    QString Text33;
    bool OmitFile = false;  // not stored: the file-name column is written empty
    QString Text36;
};

// One line of an account list: the shown caption with a copy of its account.
struct TAccountLine {
    QString Caption;
    TACC Account;
};
using TAccountLines = QList<TAccountLine>;

// The caption a list shows: Caption, else Name.
QString ShownCaption(const TACC& account);

// The key of the account file's password columns: "KORVA.INI" "MAIL"/"AccountCipherKey",
// default "k4mw2t7qe"; read only, never written back.
QByteArray AccountCipherKey();

// The built-in account card templates.
QString DefaultCardTemplate1();
QString DefaultCardTemplate2();

// The suite's mail accounts, read from and written to its account file format
// (Windows-1252, 37 quoted values a line, three enciphered password columns).
class TAccounts {
public:
    TAccounts();
    virtual ~TAccounts();
    TAccounts(const TAccounts&) = delete;
    TAccounts& operator=(const TAccounts&) = delete;

    // Copies the account's file to the account source folder; nothing without one.
    virtual void StoreAccountFile(TACC& account);
    // Copies the account's file from the source folder into the temporary folder; nothing without one.
    virtual void FetchAccountFile(TACC& account);
    // The template set on the list, else the built-in one.
    virtual QString GetCardTemplate1() const;
    virtual QString GetCardTemplate2() const;
    // A new empty list of the same kind.
    virtual std::unique_ptr<TAccounts> Create() const;
    // The first account whose Name equals the name without regard to case, or none.
    virtual TACC* FindByName(const QString& name) const;

    int Count() const { return int(items_.size()); }
    TACC& Items(int index) const { return *items_.at(size_t(index)); }
    // A new empty record at the end.
    TACC& Add();
    void Clear();

    // Replaces the list by the accounts of the rest of the stream.
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& data);
    // Writes all accounts into the buffer (emptied first) and rewinds it.
    void SaveToStream(QBuffer& stream);
    QByteArray SaveToBytes();
    // By the shown caption, ordinal over its Windows-1252 bytes; equal captions keep their order.
    void SortByCaption();
    // Writes a new ".sac" file in the private temporary folder with the named account
    // first and returns its path; empty (or raising with raiseIfMissing) when the name
    // is empty or unknown. The list keeps its order.
    QString ExportAccountFile(const QString& name, bool raiseIfMissing);

    QString CardTemplate1;   // set on the list; empty: built-in
    QString CardTemplate2;
    QString SourceFolder;    // account source folder; empty everywhere in this program
    QByteArray CipherKey;    // the key of the password columns

private:
    std::vector<std::unique_ptr<TACC>> items_;
};
