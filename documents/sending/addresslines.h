// A mail job's destination instruction: reading it, and splitting and formatting address lists.
#pragma once
#include <QString>
#include <QStringList>

#include "documents/sending/accounts.h"

// One destination instruction of a mail job.
struct TSDObject {
    QString ToAddresses, CcAddresses, BccAddresses;
    QString AccountName, AccountCaption, Destination, AutoBcc;
    bool ReadReceipt = false;
    int Priority = 0;            // 0 normal, 1 low, 2 high
};

// Empties every text, read receipt off, priority 1.
void ClearInstruction(TSDObject& instruction);
// "to=", "cc=", "bcc=", "ac=", "autobcc=" lines, each ended by CR LF.
QString BuildAddressBlock(const TSDObject& instruction);

// Splits, checks and formats lists of mail addresses.
class TEmailLineParser {
public:
    // Each run up to a blank or the end is a word; one blank after a word is consumed.
    void SplitWords(const QString& text);
    const QStringList& Words() const { return words_; }
    // Index of the first invalid value among 0..last, or -1.
    int FirstInvalid(const QStringList& values, int last);
    // Names followed by "<address>", separated by ", "; words after the last address dropped.
    QString FormatAddressList(const QString& text);
    void SplitFirstAddress(const QString& text, QString& first, QString& rest);

    // Commas become blanks; "<", ">" and double quotes go.
    static QString Normalize(const QString& text);

private:
    QStringList words_;
};

// Reads a destination instruction: the destination followed by words such as "to:",
// "cc:", "bcc:", "ac:", "lesebestätigung:" and "priority:" between "[" and "]".
class TEmailParser {
public:
    void Parse(const QString& text);

    QStringList Words;
    QString Plain, To, Cc, Bcc, AccountCaption;
    bool ReadReceipt = false;
    int Priority = 0;
};

// Fills the instruction from the text; the account is the first line of the list
// whose caption is the one after "ac:".
void ReadInstruction(TSDObject& instruction, const QString& text, const TAccountLines* accountList = nullptr);
