// The firm-wide settings of the settings table and the workstation's settings.
#pragma once
#include "foundation/workstation.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QImage;
class TAutoActionItems;
class TPartsGroup;
class TSettingsRows;
class TVSOBJ;
class THTML;
namespace db { class DataSet; }

// The article-field case modes of row 666: 0 normal, 1 upper, 2 lower case.
class TUpperLowerPartField {
public:
    bool Flag = false;
    std::uint8_t Case1 = 0;   // article number (ARTN)
    std::uint8_t Case2 = 0;   // order number (BSTN)
    std::uint8_t Case3 = 0;   // search term (MATCH0)

    enum class CharCase { Normal, Upper, Lower };
    static CharCase GetCharCase(int mode);
    static QStringList CaseCaptions();   // "Ignorieren", "Großschreibung", "Kleinschreibung"
    // The first four characters of the row's text, padded with blanks.
    void LoadFromText(const QString& text);
};

// Totals captions: eight per document kind 1 to 13 (1-4 net, 5-8 gross documents).
using TTotalsCaptions = std::array<std::array<QString, 8>, 13>;

// The second currency.
class TAlterCurrencyInfo {
public:
    bool Active = false;            // row 20012
    std::uint8_t Flag1 = 0;         // row 200030: 0.05 rounding
    std::uint8_t Flag2 = 0;         // row 200031: unit prices exempt
    double Factor = 1.5;            // row 20010
    QString Suffix = QStringLiteral(" 2.W.");   // row 200011
    TTotalsCaptions TotalsCaptions;
    std::array<QString, 5> HeaderCaptions;

    double GetFactor() const { return Active ? Factor : 1.5; }
    QString GetSuffix() const { return Active ? Suffix : QStringLiteral(" 2.W."); }
};

// One field of the extended address fields 2001 to 2010.
struct TExtraAddressField {
    std::uint8_t Byte1 = 0;         // 10 to 19
    std::uint8_t Byte2 = 0;         // 0 to 9
    QString Caption;                // row 2001 + n
    std::uint8_t State = 0;         // row 3001 + n: 0, 1 or 2
};

// The firm-wide settings (settings table "setup") and the workstation's (KORVA.INI).
class TSettings : public QObject {
public:
    explicit TSettings(QObject* owner = nullptr);
    ~TSettings() override;

    // --- identity and tables
    QString DataIdent;
    db::DataSet* SettingsTable = nullptr;

    // --- tax and currency
    double TaxRate1 = 0;
    double TaxRate2 = 0;
    double LoadedTaxRate1 = 0;
    double LoadedTaxRate2 = 0;
    std::uint8_t NoCurrencyText = 0;
    std::uint8_t Row10000 = 0;
    TAlterCurrencyInfo AlterCurrency;

    // --- numbers and articles
    int QuantityFormat = 0;
    std::uint8_t PurchasePriceMode = 2;
    QString ArticleNumberTemplate;
    TUpperLowerPartField CaseSettings;
    std::array<QString, 3> ArticleFieldCaptions;
    bool DefaultTaxRateSwitch = true;
    QStringList Units;
    QStringList UnitCodes;
    QStringList InfoList;
    QStringList DiscountRates;
    QStringList Priorities;
    std::unique_ptr<TPartsGroup> PriceGroups;
    std::unique_ptr<TVSOBJ> ChargeLines;

    // --- document texts
    QStringList DocumentKinds;
    std::array<QString, 5> FreeTypes;
    TTotalsCaptions TotalsCaptions;
    std::array<QString, 8> TotalsMainTexts;
    std::array<QString, 5> HeaderCaptions;
    QStringList Salutations;       // 1501
    QString DocumentNumberCut;     // characters cut off document numbers of kinds 1 and 5
    QStringList AddressGroups;     // 1506
    QStringList List1500, List1502, List1505, List1509, List1510;
    QStringList DiscountTexts;     // 1507
    QStringList PaymentTexts;      // 1508
    QStringList List16001, List16002, List16010, List16046;
    std::array<QByteArray, 3> Logos;   // rows 8101 to 8103
    std::unique_ptr<THTML> HtmlBlock;
    std::unique_ptr<TAutoActionItems> AutoActions;
    std::array<bool, 6> OutputFlags{};
    std::array<TExtraAddressField, 10> ExtraAddressFields;

    // --- numbering and terms (loaded for the suite)
    int Row15000 = 0;
    QString Row15004;
    QString Row15001 = QStringLiteral("000001");
    QString Row16009Prefix, Row16009Pattern = QStringLiteral("0"), Row16009Suffix, Row16009Counter;
    int Row51004 = -1;
    int DefaultZZDays = 14;
    int DefaultSkontoDay = 5;
    double DefaultSkontoProz = 2.0;
    QString Row51000, Row51001, Row51002, Row51003;
    int Row51008 = 0, Row51009 = 0;
    int Row4521 = 1;
    // reminders
    std::int16_t Row4996 = 0;
    QString Row4997 = QStringLiteral("Erinnerung an den Zahlungsstatus");
    std::int16_t Row4998 = 30, Row4999 = 0, Row5000 = 10, Row5001 = 30, Row5002 = 50;
    double Row5021 = 20.0;
    std::uint8_t Row5022 = 0, Row5023 = 1, Row5025 = 0, Row5026 = 0;
    double Row5024 = 0;
    // small integers
    int Row903 = 0, Row904 = 0, Row12010 = 0, Row12013 = 2, Row12014 = 2, Row213 = 0, Row214 = 1,
        Row9214 = 1, Row215 = 0, Row218 = 0, Row302 = 1, Row13031 = 3, Row16003 = 0, Row1400 = 0,
        Row1401 = 1, Row1402 = 1, Row23001 = 1, Row23002 = 0, Row23003 = 0, Row250 = 0, Row76 = 1;
    bool Row4000 = false;
    bool Row301 = true;
    std::uint8_t Row13030First = 0, Row13030Second = 0;
    bool Row12011Switch1 = true, Row12011Switch2 = true;
    QString Row8201, Row8202, Row8203, Row16000;

    std::unique_ptr<TUserPrinterDef> PrinterDef;

    // --- operations
    // Switches the filter off and the index to "Ident"; on an error shows the
    // access message and returns false.
    bool PrepareTable(db::DataSet& table);
    // The whole load; shows the database message for an error outside the row guards.
    void LoadFromTable(db::DataSet& table);
    void SetDataIdent(const QString& ident);
    void SetTaxRate1(double value);
    void SetTaxRate2(double value);
    // Clears the list: rate A, rate B ("00.00"), then "00.00" of 0 or an empty line.
    static void FillTaxRateList(QStringList& list, bool withTaxFree, double rateA, double rateB);
    // The picture of field "Logo" of a row (the table: SettingsTable when none is given).
    bool LoadLogo(int row, QImage& image, db::DataSet* table = nullptr);
    // StringItem of the current record, trimmed, "." and "," as decimal separator; 0 when no number.
    static double ReadSettingFloat(db::DataSet& table);

    static QStringList PurchasePriceModeCaptions();

    // Publishes the article colours and the second currency's texts to the drawing setup.
    void PublishDrawingSetup();

private:
    void resetReminders();
    // The defaults; with globals also those of the stores the load fills.
    void resetValues(bool globals);
    void resetCaptions();
    void loadRows(TSettingsRows& rows);
    void finishLoad();
    void setListDefaults();
};

TSettings& GetTorvelSettings();

// The database identity the line clipboard compares (a copy of DataIdent).
QString GlobalDataIdent();
// The three article-field captions (BZK, BZL, BSTN) after the load.
std::array<QString, 3>& ArticleFieldCaptionGlobals();

