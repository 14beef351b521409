// Document kinds, output folders, PDF file names, booking items, the part-list engine base.
#pragma once
#include "foundation/currency.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <memory>

// Names of the document kinds, fixed text tables of the suite, the folders the
// output code writes to, valid PDF file names, the booking item record and the
// base class of the part-list engine.

// The 13 document kinds in their fixed order ("RECHNUNG" ... "MULTI"); set at start.
QStringList& DocumentKindNames();
// The name of kind 1 to 13; empty outside.
QString DocumentKindName(int kind);

inline constexpr std::array<QStringView, 10> DunningLevelTexts = {
    u"--", u"Stufe1", u"Stufe2", u"Stufe3", u"3.wiederholt",
    u"Nicht Mahnen", u"Nicht Mahnen", u"Nicht Mahnen", u"Nicht Mahnen", u"Nicht Mahnen",
};

inline constexpr std::array<QStringView, 5> AccessLevelTexts = {
    u"keine Adressbearbeitung, leere Auftragsdatenbank, keine Artikeldatenbank",
    u"Adressen bearbeiten/hinzufügen,  leere Auftragsdatenbank, keine Artikeldatenbank",
    u"Adressen bearbeiten/hinzufügen, Auftragsdatenbank, keine Artikeldatenbank",
    u"Adressen bearbeiten/hinzufügen, Auftragsdatenbank, Artikel nur lesen",
    u"Adressen bearbeiten/hinzufügen, nur eigene Aufträge, Artikel nur lesen",
};

inline constexpr std::array<QStringView, 5> AccessStepTexts = {
    u"Stufe1, leere Aufträge, nur Aufträge anlegen, keine Artikel",
    u"Stufe2, leere Aufträge/Adressen, keine Artikel",
    u"Stufe3, alle Aufträge/Adressen, keine Artikel",
    u"Stufe4, alle Aufträge/Adressen,  Artikel",
    u"Stufe5, Adressen, eigene Aufträge, Artikel",
};

// Folders, each with a trailing separator and created when missing.
// `folderId` is a shell folder id (see SpecialFolderId); a folder that cannot be
// found or made leaves the program folder (without the subfolder).
QString GetCommonFolder(int folderId, const QString& subFolder);
QString GetPdfCommonFolder();        // the common documents folder + "PDF-Dateien"
QString GetProgramFolderPath();
QString GetSpoolerFolder();          // program folder + "SPOOLER"
QString GetPdfSpoolFolder();         // program folder + "SPOOLER/PDFX"

// Line breaks, tabs and other control characters removed; \ ? | > < : / * "
// become "_"; with `maxLength` above 0 cut to that length.
QString MakeValidFileName(const QString& text, int maxLength);
// MakeValidFileName (no limit) + the number when above 0 + ".PDF".
QString MakePdfFileName(const QString& text, int number);

// One order line prepared for booking.
struct TBookItem {
    qint32 ArticleId = -1;
    double Quantity = 0;
    QString Serial;
    QString SerialKey;
    long double TaxRate = 0;
    long double UnitPrice = 0;
    long double Discount = 0;
    QString Unit;
    QString Caption;
    quint8 IsSet = 0;
    quint8 IsSetItem = 0;
    QString PartListText;
    qint32 Row = 0;
    quint8 IsCalcItem = 0;
    qint32 PackingUnit = 0;
    long double LineSum = 0;
    QString ArticleNumber;
    double StockUnitQuantity = 0;
    quint8 StockUnitDone = 0;
};
// A new record: identity -1, everything else empty, 0 or false.
std::unique_ptr<TBookItem> NewBookItem();

namespace db {
class DataSet;
}
struct TPartListResult;

// Base of the part-list engine, registered by name at start so the engine can
// be looked up ("TPutPartList") and tested against it.
class TPartListFunction : public QObject {
    Q_OBJECT
public:
    // Profit of one line: (price group, use formula, quantity, selling price, purchase price).
    using TProfitCallback = std::function<long double(int, int, double, long double, long double)>;
    using TBookItemCallback = std::function<void(const TBookItem&)>;   // the list keeps a copy

    using QObject::QObject;
    ~TPartListFunction() override = default;
    virtual void GetPartList(db::DataSet* articles, int id, TPartListResult& result, bool refresh) = 0;
    virtual void SavePartList(db::DataSet* articles, int id, const QString& text) = 0;
    virtual bool CalcCost(db::DataSet* articles, const QString& text, TExactAmount& cost, const TExactAmount& setPrice,
                          TExactAmount& profit, const TProfitCallback& profitOf) = 0;
    virtual bool ExpandBookItem(TBookItem& item, const TBookItemCallback& add) = 0;
};

// Registers TPartListFunction by name (its unit's start); later calls do nothing.
void RegisterPartListFunction();
