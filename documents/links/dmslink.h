// The document-management program opened on an address's or an order's folder; its providers.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "documents/links/wqd2parameter.h"

// The suite's document-management program ("WQD2.EXE") opened on the folder of
// an address or an order. Provider programs are described by "*.INI" files in
// "ExternAdressProviderPlugin/" of the program folder (section "GLOBAL": Caption,
// DLL, Parameters); only existing, executable, trusted files count.

// The values handed to a provider program, in this order.
struct TStartParameter {
    QString DataFolder;
    QString DisplayName;
    qint32 AddressId = 0;
    qint32 Reserved = 0;   // stays 0, not passed on
    qint32 Number1 = 0;    // stay 0, passed on
    qint32 Number2 = 0;
    QString KNR;
    quint32 Key = 0;
    QString Folder;
};

class TExternProviderItem {
public:
    QString Caption;
    QString Parameters;
};

// The provider programs: full paths with their items, built anew on each use.
struct TExternProviders {
    QStringList Paths;
    QList<TExternProviderItem> Items;
    int Count() const { return int(Paths.size()); }
    void Clear()
    {
        Paths.clear();
        Items.clear();
    }
};

// The provider folder, with a trailing "/".
QString ExternProviderFolder();
// Fills the list from the provider folder (created when missing), files in name
// order; a file that cannot be read is skipped, other errors end the search.
void LoadExternProviders(TExternProviders& list);
// The first provider program whose file name, upper-cased, is "WQD2.EXE"; empty when none.
QString FindDmsProgram();
bool IsDmsAvailable();

// The customer folder of the folder format ("Adress.Plugin.DirLnk.FormatDir"),
// empty (after the message "Ohne Kundennummer Verzeichnis nicht möglich.") without
// a usable customer number.
QString AddressDmsFolder(const QString& dataFolder, const QString& knr, const QString& nname, const QString& abt,
                         const QString& ort, const QString& adr42);
// Opens the program on the address's folder (created when missing).
void StartDmsForAddress(const QString& dataFolder, int addressId, const QString& knr, int key, const QString& nname,
                        const QString& abt, const QString& ort, const QString& adr42);
// "<hash of the order number>.INTERN" in the program's temporary folder.
QString OrderLinkFileName(const QString& orderNumber);
// Writes the existing files the text links to into the order's link file; errors are ignored.
void WriteOrderLinkFile(const QString& text, const QString& orderNumber);
// "<data folder>/Dokumente Aufträge/<order number>/", empty for an unusable number.
QString OrderDmsFolder(const QString& dataFolder, const QString& orderNumber);
// Opens the program on the order's folder (not created here).
void StartDmsForOrder(const QString& dataFolder, const QString& orderNumber, const QString& orderText, int key);
// The program's build number: "12287".
QString GetProgramVersionText();
// The twelve arguments the program gets (an empty value as one blank).
QStringList DmsArguments(const TStartParameter& parameter);
