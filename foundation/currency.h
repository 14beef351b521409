// Currency setup and globals, amount formats, rounding and the exact amount type.
#pragma once
#include <QString>
#include <QStringView>
#include <compare>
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
// Whether RoundPriceText rounds a text in `mode` now.
bool RoundsPriceText(bool unitPrice, int mode);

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

// Currency conversions with the second currency's factor.
long double MultiplyByCurrencyFactor(long double value);
long double DivideByCurrencyFactor(long double value);    // unchanged when the factor is 0
long double ToSecondCurrencyRounded(int mode, long double value);

class TCurrency;

// An exact step of money arithmetic: a 128-bit count of 1e-12. Products and quotients
// round half away from zero in the twelfth decimal, so that a quantity times a price less
// a discount is exact and rounds once, where its result is taken. A magnitude of 1e24 or
// more throws ECurrencyRangeError (it can never become a currency value).
class TExactAmount {
public:
    static constexpr int kDecimals = 12;
    constexpr TExactAmount() = default;
    static TExactAmount FromInt(std::int64_t value);
    // The shortest text that reads back as `value`, taken exactly (0 for NaN and infinities).
    static TExactAmount FromDouble(double value);
    // The same for an extended value (its binary value to twelve decimals).
    static TExactAmount FromLongDouble(long double value);
    // The program's number text (sign, digits with the decimal comma, exponent; blanks
    // around), exact to twelve decimals; false for any other text.
    static bool TryParse(QStringView text, TExactAmount& value);
    // As TryParse; 0 for a text that is no number.
    static TExactAmount Parse(QStringView text);

    bool IsZero() const { return v_ == 0; }
    bool IsNegative() const { return v_ < 0; }
    auto operator<=>(const TExactAmount&) const = default;
    TExactAmount operator-() const;
    friend TExactAmount operator+(const TExactAmount& a, const TExactAmount& b);
    friend TExactAmount operator-(const TExactAmount& a, const TExactAmount& b);
    friend TExactAmount operator*(const TExactAmount& a, const TExactAmount& b);
    // Division by zero gives 0.
    friend TExactAmount operator/(const TExactAmount& a, const TExactAmount& b);
    TExactAmount& operator+=(const TExactAmount& b) { return *this = *this + b; }
    TExactAmount& operator-=(const TExactAmount& b) { return *this = *this - b; }

    // Rounded half away from zero to `decimals` (0..12) places, or to 0.05.
    TExactAmount RoundedTo(int decimals) const;
    TExactAmount Rounded05() const;
    // Rounded half away from zero to four decimals; ECurrencyRangeError outside the range.
    TCurrency ToCurrency() const;
    long double ToLongDouble() const;
    double ToDouble() const { return double(ToLongDouble()); }
    // FormatFloat's mask with every digit of the value; an empty mask gives the plain text.
    QString Format(const QString& mask) const;
    // The plain text: "12,5", "-0,000001", "12199999999998,78" (no exponent, no thousands).
    QString ToText() const { return Format(QString()); }

private:
    friend class TCurrency;
    __int128 v_ = 0;
};

// The currency type: a 64-bit count of 1/10,000 (+-922337203685477.5807). Every step
// that would leave the range throws ECurrencyRangeError.
class TCurrency {
public:
    static constexpr std::int64_t kScale = 10000;
    constexpr TCurrency() = default;
    static constexpr TCurrency FromUnits(std::int64_t units)
    {
        TCurrency c;
        c.units_ = units;
        return c;
    }
    // The shortest text that reads back as `value`, rounded to four decimals.
    static TCurrency FromDouble(double value);
    // Number text, rounded to four decimals: false for a text that is no number or lies outside the range.
    static bool TryParse(QStringView text, TCurrency& value);
    // 0 for a text that is no number; ECurrencyRangeError outside the range.
    static TCurrency Parse(QStringView text) { return TExactAmount::Parse(text).ToCurrency(); }

    std::int64_t Units() const { return units_; }
    bool IsZero() const { return units_ == 0; }
    auto operator<=>(const TCurrency&) const = default;
    TCurrency operator-() const;
    friend TCurrency operator+(TCurrency a, TCurrency b);
    friend TCurrency operator-(TCurrency a, TCurrency b);
    TCurrency& operator+=(TCurrency b) { return *this = *this + b; }
    TCurrency& operator-=(TCurrency b) { return *this = *this - b; }

    TExactAmount Exact() const;
    TCurrency RoundedTo(int decimals) const { return Exact().RoundedTo(decimals).ToCurrency(); }
    long double ToLongDouble() const { return static_cast<long double>(units_) / kScale; }
    double ToDouble() const { return double(ToLongDouble()); }
    explicit operator double() const { return ToDouble(); }
    QString Format(const QString& mask) const { return Exact().Format(mask); }
    // The plain text with the global decimal separator: "12,5", "-0,0001", "0" (WriteCurrencyText).
    QString ToText() const;

private:
    std::int64_t units_ = 0;
};

// The characters of a currency value's plain text at most: sign, 15 digits, separator, 4 decimals.
inline constexpr int kCurrencyTextChars = 21;
// The plain text of `value` as TExactAmount::ToText writes it, with `separator` as the decimal
// separator, written into `out` (room for kCurrencyTextChars): the whole part, then the decimals
// up to the last that is not 0 ("-12,5", "0"). Answers the number of characters written.
int WriteCurrencyText(TCurrency value, char16_t separator, char16_t* out);
// The same as bytes (an ASCII separator), for a text kept in a single-byte code.
int WriteCurrencyText(TCurrency value, char separator, char* out);

// The percent helpers exactly; each result ends in the 0.05 rounding of the mode.
TExactAmount SubtractPercent(int mode, const TExactAmount& value, const TExactAmount& percent);
TExactAmount AddPercent(int mode, const TExactAmount& value, const TExactAmount& percent);
TExactAmount RemovePercent(int mode, const TExactAmount& value, const TExactAmount& percent);
TExactAmount GrossUpPercent(int mode, const TExactAmount& value, const TExactAmount& percent);
// The 0.05 rounding when the mode rounds now (as Round05).
TExactAmount RoundedCopy05(int mode, const TExactAmount& value);
// The currency conversions exactly: the factor is taken as the decimal its float reads as.
TExactAmount MultiplyByCurrencyFactor(const TExactAmount& value);
TExactAmount DivideByCurrencyFactor(const TExactAmount& value);    // unchanged when the factor is 0
TExactAmount ToSecondCurrencyRounded(int mode, const TExactAmount& value);
// A stored floating-point amount read back: rounded once to the currency's four decimals;
// ECurrencyRangeError outside the range.
TExactAmount StoredAmount(double value);
// An amount as a floating-point column stores it: the value of its four decimals.
double StoredValue(const TExactAmount& value);
// The most significant digits a floating-point column gives back exactly (9.999.999.999.999,99,
// 99.999.999.999,9999).
inline constexpr int kFloatColumnDigits = 15;
// True when a floating-point column gives `value` back exactly: it lies in the currency range,
// has at most four decimals and at most kFloatColumnDigits significant digits.
bool KeptInFloatColumn(const TExactAmount& value);
// Why a price with more digits is not stored: the digits a price column keeps, with its bounds.
QString FloatColumnDigitsText();
// An amount: rounded once, half away from zero, to 0.05 when the mode rounds now, else
// to two decimals; ECurrencyRangeError outside the range.
TCurrency RoundAmount(int mode, const TExactAmount& value);
// An amount with thousands separators, two decimals and the currency part, every digit exact.
QString FormatAmountText(TCurrency value, bool secondCurrency = false);
// `value` in the amount mask (GetAmountFormat): every whole digit, the decimal separator and two
// decimals ("-12,50", "0,00"), as value.Format(GetAmountFormat()) writes it.
QString AmountMaskText(TCurrency value);
// The same written into `out` (room for kCurrencyTextChars) where `value` has two decimals at
// most; -1, nothing written, where the mask rounds it.
int WriteAmountMaskText(TCurrency value, char16_t* out);
// The same with `separator` as the decimal separator, for callers that read it once.
int WriteAmountMaskText(TCurrency value, char16_t separator, char16_t* out);
// A number text in a mask without the 15-digit cut of FormatFloat; a text that is no
// number goes through FormatFloat as 0.
QString FormatNumberText(const QString& mask, const QString& text);
// As FormatNumberText, but a value with more decimals than the mask shows keeps them as the
// text holds it ("12,345" in a mask of two decimals stays 12,345; "12,3" becomes 12,30), so the
// result always reads back as the text's value.
QString FormatNumberTextKeepingDecimals(const QString& mask, const QString& text);
// As FormatNumberText, but a value with more decimals than a mask with decimals shows is shown
// with them in the mask's form ("19,999" in ",0.00 EUR" is "19,999 EUR"): what shows is what is summed.
QString FormatNumberTextShowingDecimals(const QString& mask, const QString& text);
// The text of a price read from a float field: every decimal the value was stored with (up to
// twelve), never the 15-digit cut of FloatToStr ("12199999999998,78", "12,5").
QString PriceText(double value);
// A unit price that conversion or scaling gave: the exact text when it has at most four
// decimals, else the float text of `approx` (a quotient that no text holds exactly keeps the
// 15 digits it was always written with).
QString PriceText(const TExactAmount& exact, long double approx);
// FormatFloat's mask applied to every digit of an extended value (its 15-digit text beyond 1e24).
QString FormatLongDouble(const QString& mask, long double value);
