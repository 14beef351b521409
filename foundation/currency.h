#pragma once
#include <QString>
#include <cstdint>
#include <stdexcept>

class TCustomIniFile;

// The second currency as the settings object hands it over.
struct TKVAlterCurrencyInfo {
    std::uint8_t Flag1 = 0;   // 1: amounts in the second currency are rounded to 0.05 (mode 0)
    std::uint8_t Flag2 = 0;   // 1: unit prices are exempt from that rounding
    double Factor = 0;        // amount in the second currency = amount in the main currency x Factor
    QString Text;             // the second currency's text
};

// The global currency record; the settings object fills it when it loads.
struct TKVCurrencySetup {
    double TaxRate2 = 0;
    double TaxRate1 = 0;
    std::uint8_t NoCurrencyText = 0;       // 1: masks carry no currency text
    TKVAlterCurrencyInfo AlterCurrency;
    std::uint8_t UnitPriceException = 0;   // 1: unit prices exempt from the Swiss 0.05 rounding
    std::uint8_t Flag10000 = 1;
};

// The separate globals of the number setup.
struct TCurrencyGlobals {
    bool SwissMode = false;        // [COUNTRY] EURO=0
    int PriceDecimalsMode = 0;     // 0, 1 (three decimals) or 4 (four decimals)
    QString CurrencyText;          // the configured text (built in: blank and euro sign)
    QString MainCurrencyText;      // the text that masks append
};

TKVCurrencySetup& KVCurrencySetup();
TCurrencyGlobals& CurrencyGlobals();

// Start-up: defaults, "ALTEURO.INI" beside the program, the process-wide format record.
void InitCurrencySettings();
void ReadCurrencyStrings();
void ReadCountrySettings();
void ReadCurrencyStrings(TCustomIniFile& ini);
void ReadCountrySettings(TCustomIniFile& ini);
// Back to the built-in state without reading anything (the record and the globals).
void ResetCurrencySettings();

// Masks.
QString GetAmountFormat();        // "#############0.00"
QString GetPriceFormat();         // with three or four decimals by the price decimals mode
int GetPriceDecimals();
QString GetPriceEditMask();
QString GetThousandsFormatFlag(); // ","
QString GetCurrencyGap();         // ""
QString GetCurrencyText();
QString GetMainCurrencyText();
bool IsSwissMode();
QString RemoveQuoteChars(const QString& text);
// What masks append: nothing with the no-currency-text flag, else the gap and the
// second currency's text or the main currency text.
QString GetCurrencyPart(bool secondCurrency);
// M;-M;# : negative values with a leading minus, zero as an empty text.
QString SectionMask(const QString& mask);
// An amount with thousands separators, two decimals and the currency part: "1.234,50 €".
QString FormatAmountText(long double value, bool secondCurrency = false);
// Rounds to two decimals the way amounts are: printed with the amount mask and read back.
long double RoundTo2Decimals(long double value);

// 0.05 rounding, half away from zero. Mode 1 rounds in the Swiss mode only; mode 0
// also when the second currency's rounding flag is set.
long double Round05Value(long double value);
void Round05(long double& value, int mode);
void Round05(double& value, int mode);
long double RoundedCopy05(int mode, long double value);
void RoundUnitPriceTo5(long double& value, int mode);
void RoundUnitPriceTo5(double& value, int mode);
// Rounds a number text to 0.05; a result of "0" keeps the text as it was.
void RoundTextTo05(QString& text);
void RoundPriceText(QString& text, bool unitPrice, int mode);

// Percent helpers; each result ends in Round05 with the mode.
long double SubtractPercent(int mode, long double value, long double percent);   // a discount
long double GrossUpPercent(int mode, long double value, long double percent);    // before a discount; 0 at 100 %
long double AddPercent(int mode, long double value, long double percent);        // net to gross
long double RemovePercent(int mode, long double value, long double percent);     // gross to net; 0 at -100 %

// The range of a currency value (a 64-bit count of 1/10000): +-922337203685477.5807.
inline constexpr long double kCurrencyLimit = 922337203685477.5807L;
bool InCurrencyRange(long double value);

// A money value outside the currency range; its text is the German message.
class ECurrencyRangeError : public std::runtime_error {
public:
    ECurrencyRangeError();
    QString Text() const;
};
// The value when it lies in the currency range; otherwise throws ECurrencyRangeError.
long double CheckCurrencyRange(long double value);

// Currency conversions with the second currency's factor.
long double MultiplyByCurrencyFactor(long double value);
long double DivideByCurrencyFactor(long double value);    // unchanged when the factor is 0
long double ToSecondCurrencyRounded(int mode, long double value);
