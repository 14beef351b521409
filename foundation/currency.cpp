// Currency setup, amount and price formats, rounding, percentages and exact amounts.
#include "foundation/currency.h"

#include "foundation/apperrors.h"
#include "foundation/fastinifile.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// WriteAmountMaskText writes this form by hand, so a change of the decimals here must be made
// there too.
const QString kAmountFormat = QStringLiteral("#############0.00");
const QString kBuiltInCurrencyText = QStringLiteral(" \u20AC");

// Sets only the two texts; the other fields keep the defaults of their type.
TCurrencyGlobals builtInGlobals()
{
    TCurrencyGlobals g;
    g.CurrencyText = kBuiltInCurrencyText;
    g.MainCurrencyText = kBuiltInCurrencyText;
    return g;
}

// Money values carry no more digits than they were typed with: snap to 15 significant
// digits so that 12,325 rounds like the text says, not like its binary neighbour.
long double snapDigits(long double value)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    char buf[48];
    // 14 digits after the point in scientific form make 15 significant ones. out starts as the
    // value itself and is replaced by what the text reads back as.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    long double out = value;
    std::from_chars(buf, r.ptr, out, std::chars_format::scientific);
    return out;
}

const QString kIniName = QStringLiteral("ALTEURO.INI");

// The currency text is put straight behind the number, so the blank between them has to come from
// the text itself. An empty text becomes a single blank.
void withLeadingBlank(QString& text)
{
    if (!text.startsWith(QLatin1Char(' ')))
        text.prepend(QLatin1Char(' '));
}

bool roundsNow(int mode)
{
    if (CurrencyGlobals().SwissMode)
        return true;
    return mode == 0 && KVCurrencySetup().AlterCurrency.Flag1 != 0;
}

} // namespace

// One record for the whole program, built on first use and changeable through the reference.
TKVCurrencySetup& KVCurrencySetup()
{
    static TKVCurrencySetup setup;
    return setup;
}

TCurrencyGlobals& CurrencyGlobals()
{
    static TCurrencyGlobals globals = builtInGlobals();
    return globals;
}

void ResetCurrencySettings()
{
    // Assigns into the existing records, so references already taken stay valid. The separators
    // and currency string in GlobalFormat() are not reset.
    KVCurrencySetup() = TKVCurrencySetup();
    CurrencyGlobals() = builtInGlobals();
}

// ---- start-up ----

void InitCurrencySettings()
{
    TKVCurrencySetup& setup = KVCurrencySetup();
    setup.UnitPriceException = 0;
    setup.Flag10000 = 1;
    TCurrencyGlobals& g = CurrencyGlobals();
    // Has to come before ReadCurrencyStrings, which starts from the present CurrencyText and would
    // otherwise carry over a text from an earlier run.
    g = builtInGlobals();
    ReadCurrencyStrings();
    FormatSettings& fs = GlobalFormat();
    // The main currency text, so that currency texts of the format record and of the
    // masks agree (also in the Swiss mode).
    fs.currencyString = g.MainCurrencyText;
    fs.currencyFormat = 1;   // amount, currency text (which begins with its blank)
    fs.negCurrFormat = 5;    // -amount, currency text
    fs.thousandSeparator = QLatin1Char('.');
    fs.decimalSeparator = QLatin1Char(',');
    fs.currencyDecimals = 2;
    fs.dateSeparator = QLatin1Char('.');
    // Comes last because it replaces the separators set above when the INI file selects the Swiss
    // settings. If the file cannot be opened, comma and point remain.
    ReadCountrySettings();
}

void ReadCurrencyStrings()
{
    // A failure is shown and start-up goes on with the values set so far.
    try {
        TFastIniFile ini(ProgramFile(kIniName));
        ReadCurrencyStrings(ini);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Währungseinstellungen (ALTEURO.INI) konnten nicht gelesen werden.<BR>"));
    }
}

void ReadCountrySettings()
{
    try {
        TFastIniFile ini(ProgramFile(kIniName));
        ReadCountrySettings(ini);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Ländereinstellungen (ALTEURO.INI) konnten nicht gelesen werden.<BR>"));
    }
}

// Works in layers: the present CurrencyText, then VALUE if not empty, then NULL, which clears even
// a given VALUE. Last, the country decides the platform and main texts. With EURO off and no
// CH-CHAR text both become " CHF", while CurrencyText keeps the euro text.
void ReadCurrencyStrings(TCustomIniFile& ini)
{
    TCurrencyGlobals& g = CurrencyGlobals();
    QString& platformText = GlobalFormat().currencyString;
    platformText = g.CurrencyText;
    g.MainCurrencyText = g.CurrencyText;
    const QString value = ini.ReadString(QStringLiteral("EUCHAR"), QStringLiteral("VALUE"), QString());
    if (!value.isEmpty()) {
        g.CurrencyText = value;
        platformText = value;
        g.MainCurrencyText = value;
    }
    if (ini.ReadBool(QStringLiteral("EUCHAR"), QStringLiteral("NULL"), false)) {
        g.CurrencyText.clear();
        platformText.clear();
        g.MainCurrencyText.clear();
    }
    const QString swiss = ini.ReadString(QStringLiteral("CH-CHAR"), QStringLiteral("VALUE"), QString());
    if (!ini.ReadBool(QStringLiteral("COUNTRY"), QStringLiteral("EURO"), true)) {
        const QString text = swiss.isEmpty() ? QStringLiteral(" CHF") : swiss;
        platformText = text;
        g.MainCurrencyText = text;
    } else {
        platformText = g.CurrencyText;
        g.MainCurrencyText = g.CurrencyText;
    }
    // CurrencyText is left as read: a VALUE of "EUR" gives "EUR" there, but " EUR" in the other
    // two.
    withLeadingBlank(platformText);
    withLeadingBlank(g.MainCurrencyText);
}

void ReadCountrySettings(TCustomIniFile& ini)
{
    TCurrencyGlobals& g = CurrencyGlobals();
    FormatSettings& fs = GlobalFormat();
    if (!ini.ReadBool(QStringLiteral("COUNTRY"), QStringLiteral("EURO"), true)) {
        fs.decimalSeparator = QLatin1Char('.');
        fs.thousandSeparator = QLatin1Char('\'');
        g.SwissMode = true;
    } else {
        fs.decimalSeparator = QLatin1Char(',');
        fs.thousandSeparator = QLatin1Char('.');
        g.SwissMode = false;
    }
    KVCurrencySetup().UnitPriceException =
        ini.ReadBool(QStringLiteral("COUNTRY"), QStringLiteral("EINZELNOT5RAPPEN"), false) ? 1 : 0;
    // Only 0, 1 and 4 are known modes, standing for two, three and four decimals; any other
    // number, such as 3, falls back to 0.
    const int mode = ini.ReadInteger(QStringLiteral("COUNTRY"), QStringLiteral("NACHKOMMA3"), 0);
    g.PriceDecimalsMode = (mode == 0 || mode == 1 || mode == 4) ? mode : 0;
}

// ---- masks ----

QString GetAmountFormat() { return kAmountFormat; }

// GetPriceFormat, GetPriceDecimals and GetPriceEditMask translate the same mode and must agree:
// mode 1 has three decimals, mode 4 has four, the rest two.
QString GetPriceFormat()
{
    switch (CurrencyGlobals().PriceDecimalsMode) {
    case 1: return QStringLiteral("#############0.000");
    case 4: return QStringLiteral("#############0.0000");
    default: return kAmountFormat;
    }
}

int GetPriceDecimals()
{
    switch (CurrencyGlobals().PriceDecimalsMode) {
    case 1: return 3;
    case 4: return 4;
    default: return 2;
    }
}

QString GetPriceEditMask()
{
    switch (CurrencyGlobals().PriceDecimalsMode) {
    case 1: return QStringLiteral("#######.000");
    case 4: return QStringLiteral("#######.0000");
    default: return QStringLiteral("#######.00");
    }
}

QString GetThousandsFormatFlag() { return QStringLiteral(","); }
// Empty because the currency texts bring their own leading blank.
QString GetCurrencyGap() { return QString(); }
QString GetCurrencyText() { return CurrencyGlobals().CurrencyText; }
QString GetMainCurrencyText() { return CurrencyGlobals().MainCurrencyText; }
bool IsSwissMode() { return CurrencyGlobals().SwissMode; }

QString RemoveQuoteChars(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('"'));
    return out;
}

// NoCurrencyText of 1 suppresses the text of both currencies.
QString GetCurrencyPart(bool secondCurrency)
{
    const TKVCurrencySetup& setup = KVCurrencySetup();
    if (setup.NoCurrencyText == 1)
        return QString();
    return GetCurrencyGap() + (secondCurrency ? setup.AlterCurrency.Text : GetMainCurrencyText());
}

// For "0.00" this gives "0.00;-0.00;#".
QString SectionMask(const QString& mask)
{
    return mask + QStringLiteral(";-") + mask + QStringLiteral(";#");
}

QString FormatAmountText(long double value, bool secondCurrency)
{
    // The currency text goes after the number, never into the mask (" 2.W." would lose its point).
    return FormatLongDouble(GetThousandsFormatFlag() + GetAmountFormat(), value) + GetCurrencyPart(secondCurrency);
}

// Rounds in decimal and half away from zero: a value whose shortest text is 2.345 gives 2.35, and
// -2.345 gives -2.35. Infinity and NaN come back as 0.
long double RoundTo2Decimals(long double value)
{
    try {
        return TExactAmount::FromLongDouble(value).RoundedTo(2).ToLongDouble();
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return StrToFloatDef(FormatFloat(kAmountFormat, double(value)), 0);
    }
}

// ---- currency range ----

bool InCurrencyRange(long double value)
{
    // NaN and infinity are outside the range; the limit itself is inside.
    return std::isfinite(value) && std::fabs(value) <= kCurrencyLimit;
}

namespace {
const QString kRangeText = QStringLiteral(
    "Der Betrag liegt außerhalb des möglichen Bereichs von -922.337.203.685.477,58 bis 922.337.203.685.477,58 "
    "und wird nicht übernommen.");
}

// what() carries the message as UTF-8; Text() returns the same message as a QString.
ECurrencyRangeError::ECurrencyRangeError() : std::runtime_error(kRangeText.toStdString()) {}

QString ECurrencyRangeError::Text() const { return kRangeText; }

// ---- 0.05 rounding ----

long double Round05Value(long double value)
{
    // Counts steps of 0.05 and rounds half away from zero: 1.025 x 20 + 0.5 is 21, so 1.05.
    // Without the snapping, a binary value just under 1.025 would be cut to 20 steps and give
    // 1.00.
    const long double x = snapDigits(value);
    return x >= 0 ? std::trunc(x * 20 + 0.5L) / 20 : std::trunc(x * 20 - 0.5L) / 20;
}

void Round05(long double& value, int mode)
{
    if (roundsNow(mode))
        value = Round05Value(value);
}

void Round05(double& value, int mode)
{
    if (roundsNow(mode))
        value = double(Round05Value(value));
}

// The value is a parameter copy, so the caller's variable stays as it is, unlike with Round05.
long double RoundedCopy05(int mode, long double value)
{
    Round05(value, mode);
    return value;
}

void RoundUnitPriceTo5(long double& value, int mode)
{
    // A unit price exception leaves unit prices alone even in Swiss mode; otherwise the rule of
    // Round05 applies.
    if (KVCurrencySetup().UnitPriceException == 0)
        Round05(value, mode);
}

void RoundUnitPriceTo5(double& value, int mode)
{
    if (KVCurrencySetup().UnitPriceException == 0)
        Round05(value, mode);
}

void RoundTextTo05(QString& text)
{
    QString rounded;
    try {
        TExactAmount value;
        rounded = TExactAmount::TryParse(text, value) ? value.Rounded05().ToText() : QStringLiteral("0");
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        rounded = FloatToStr(double(Round05Value(StrToFloatDef(text, 0))));
    }
    // A result of "0" leaves the text as it was, so text that is no number is not overwritten.
    if (rounded != QLatin1String("0"))
        text = rounded;
}

// Not the same rule as roundsNow: here mode 1 depends on Swiss mode alone and mode 0 on Flag1
// alone, and other modes never round. Unit prices are exempt through UnitPriceException in mode 1
// and through Flag2 in mode 0.
bool RoundsPriceText(bool unitPrice, int mode)
{
    const TKVCurrencySetup& setup = KVCurrencySetup();
    if (mode == 1)
        return CurrencyGlobals().SwissMode && !(unitPrice && setup.UnitPriceException != 0);
    if (mode == 0)
        return setup.AlterCurrency.Flag1 != 0 && !(unitPrice && setup.AlterCurrency.Flag2 != 0);
    return false;
}

void RoundPriceText(QString& text, bool unitPrice, int mode)
{
    if (RoundsPriceText(unitPrice, mode))
        RoundTextTo05(text);
}

// ---- percent helpers and conversions ----

long double SubtractPercent(int mode, long double value, long double percent)
{
    return RoundedCopy05(mode, value - value / 100 * percent);
}

// Finds the amount that gives value once percent is taken off: 90 at 10 percent is 9000 / 90 =
// 100. At 100 percent the divisor would be 0, so the result is set to 0.
long double GrossUpPercent(int mode, long double value, long double percent)
{
    if (percent == 100)
        return RoundedCopy05(mode, 0);
    return RoundedCopy05(mode, value * 100 / (100 - percent));
}

long double AddPercent(int mode, long double value, long double percent)
{
    return RoundedCopy05(mode, value + value / 100 * percent);
}

// Undoes AddPercent: 119 at 19 percent is 11900 / 119 = 100. At -100 percent the divisor would be
// 0, so the result is set to 0.
long double RemovePercent(int mode, long double value, long double percent)
{
    if (percent == -100)
        return RoundedCopy05(mode, 0);
    return RoundedCopy05(mode, value * 100 / (percent + 100));
}

long double MultiplyByCurrencyFactor(long double value)
{
    return value * KVCurrencySetup().AlterCurrency.Factor;
}

long double DivideByCurrencyFactor(long double value)
{
    const double factor = KVCurrencySetup().AlterCurrency.Factor;
    // A factor of 0 means no conversion here, whereas MultiplyByCurrencyFactor turns the value
    // into 0 with it.
    return factor == 0 ? value : value / factor;
}

long double ToSecondCurrencyRounded(int mode, long double value)
{
    return RoundedCopy05(mode, MultiplyByCurrencyFactor(value));
}

// ---- exact amounts and the currency type ----

namespace {

using Int = __int128;
// An exact amount is held as a whole count of 1e-12, so 1.5 is 1,500,000,000,000. All arithmetic
// below is on these counts.
constexpr Int kUnit = 1'000'000'000'000;                       // 1e12: one in exact counts
// 128 signed bits reach about 1.7e38. The margin of more than a hundredfold lets sums and small
// multiples be formed first and checked afterwards.
constexpr Int kExactBound = kUnit * 1'000'000'000'000 * 1'000'000'000'000;   // 1e36: a magnitude of 1e24
constexpr Int kCurrencyStep = 100'000'000;                     // 1e8 exact counts per currency unit

// n must stay at 38 or below to fit 128 bits; the callers pass 36 at most. Zero or a negative n
// gives 1.
Int pow10(int n)
{
    Int p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

Int checkedBound(Int v)
{
    // The bound itself is already refused, on both sides alike, so a checked count can be negated
    // without another check.
    if (v >= kExactBound || v <= -kExactBound)
        throw ECurrencyRangeError();
    return v;
}

// |v| / d rounded half away from zero, with the sign of v (d > 0).
Int divRound(Int v, Int d)
{
    const bool negative = v < 0;
    const Int a = negative ? -v : v;
    Int q = a / d;
    // Twice the remainder against d avoids a fraction: -25 by 10 has quotient 2 and remainder 5,
    // so the result is -3. Callers use divisors up to 1e12, so the doubling cannot overflow.
    if ((a % d) * 2 >= d)
        ++q;
    return negative ? -q : q;
}

// The decimal digits of a non-negative value.
std::string digitsOf(Int a)
{
    // A 128-bit value has at most 39 digits. They come out last digit first and are turned round
    // at the end.
    char buf[48];
    int n = 0;
    // the 128-bit division only for what 64 bits do not hold
    while (a > Int(std::numeric_limits<std::uint64_t>::max())) {
        buf[n++] = char('0' + int(a % 10));
        a /= 10;
    }
    std::uint64_t b = std::uint64_t(a);
    // do-while, so that 0 gives "0" and not an empty text.
    do {
        buf[n++] = char('0' + int(b % 10));
        b /= 10;
    } while (b > 0);
    std::string out(size_t(n), '0');
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = buf[n - 1 - i];
    return out;
}

// Digits, a decimal point and an exponent: the value exact to twelve decimals.
bool parseDecimal(QStringView text, Int& out)
{
    // Returns false for text that is no number, leaving out untouched, and throws
    // ECurrencyRangeError for a number that is too large. Only blanks are trimmed, and group
    // separators are not accepted: with a decimal comma "1.234,5" is refused.
    const FormatSettings& fs = GlobalFormat();
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    while (n > i && text[n - 1] == QLatin1Char(' '))
        --n;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qsizetype significant = i;   // zeros in front count no digit of the value
    while (significant < n && text[significant] == QLatin1Char('0'))
        ++significant;
    // Limits the work on very long input and keeps the digit counts small.
    if (n - significant > 400)
        return false;
    std::string digits;   // significant digits, leading zeros dropped
    int pointShift = 0;   // decimals among them
    int count = 0;
    bool afterPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            // Counts zeros as well, so "0" is a number but a lone sign or separator is not.
            ++count;
            // Zeros in front are dropped from digits but still counted in pointShift: "0,05" gives
            // digits "5" and two decimals.
            if (!digits.empty() || c != QLatin1Char('0'))
                digits += char(c.unicode());
            if (afterPoint)
                ++pointShift;
        } else if (c == fs.decimalSeparator && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    if (count == 0)
        return false;
    int exponent = 0;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        bool negExp = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            negExp = text[i++] == QLatin1Char('-');
        int ed = 0;
        // Capped at 100000 so that a long exponent cannot overflow the int; such a value is far
        // out of range or rounds to 0 anyway.
        for (; i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i, ++ed)
            exponent = std::min(exponent * 10 + (text[i].unicode() - '0'), 100000);
        if (ed == 0)
            return false;
        if (negExp)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // Zero is settled here whatever its exponent, so "0E999" is 0 and not a range error.
    if (digits.empty()) {
        out = 0;
        return true;
    }
    // value = digits x 10^(exponent - pointShift); as a count of 1e-12.
    const int shift = exponent - pointShift + TExactAmount::kDecimals;
    // For "12,5" digits is "125" and shift is 0 - 1 + 12 = 11, so the count has 14 digits: 125 x
    // 10^11, which is 12.5 in units of 1e-12.
    const int intDigits = int(digits.size()) + shift;   // digits of the count
    if (intDigits - TExactAmount::kDecimals > 308)
        return false;   // beyond any float: no number, as for the float reading
    // 37 digits still fit 128 bits; the exact limit is checked at the end.
    if (intDigits > 37)
        throw ECurrencyRangeError();
    Int v = 0;
    // Digits of the count that the text supplies. "0,1234567890125" has 13 digits and shift -1, so
    // 12 are kept and the dropped 5 raises the last one to 3. A negative intDigits means less than
    // a tenth of the smallest step and gives 0.
    const int keep = std::max(0, std::min(int(digits.size()), intDigits));
    for (int k = 0; k < keep; ++k)
        v = v * 10 + (digits[size_t(k)] - '0');
    if (shift > 0)
        v *= pow10(shift);
    else if (keep < int(digits.size()) && keep >= 0 && intDigits >= 0 && digits[size_t(keep)] >= '5')
        ++v;   // the first dropped digit rounds half away from zero
    // The sign is applied after rounding, so negative numbers round as their positive counterparts
    // do.
    out = checkedBound(negative ? -v : v);
    return true;
}

} // namespace

TExactAmount TExactAmount::FromInt(std::int64_t value)
{
    TExactAmount a;
    a.v_ = checkedBound(Int(value) * kUnit);
    return a;
}

namespace {

// Goes through the shortest decimal text instead of the binary value, so the double 0.1 becomes
// exactly 0.1 and not its binary neighbour. NaN and infinity become 0; magnitudes from 1e24 on
// throw from Parse.
template <typename Float>
TExactAmount exactOf(Float value)
{
    if (!std::isfinite(value) || value == 0)
        return {};
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);   // shortest text that reads back
    QString text = QString::fromLatin1(buf, int(r.ptr - buf));
    // to_chars writes a point, but parseDecimal reads the separator of the current format
    // settings.
    text.replace(QLatin1Char('.'), GlobalFormat().decimalSeparator);
    return TExactAmount::Parse(text);
}

} // namespace

TExactAmount TExactAmount::FromDouble(double value) { return exactOf(value); }

TExactAmount TExactAmount::FromLongDouble(long double value) { return exactOf(value); }

TCurrency TCurrency::FromDouble(double value)
{
    // Below 2^31 the shortest text lies within 0.01 of a unit of the binary value scaled: where
    // that is clear of a half unit, both round to the same four decimals, without the text.
    if (std::fabs(value) < 2147483648.0) {
        const double scaled = value * double(kScale);
        const double nearest = std::nearbyint(scaled);
        // 1.00005 scales to about 10000.5, too close to a half to trust the binary value, so the
        // text decides and gives 10001 units. 19.99 scales to 199900 within a trace and is taken
        // at once.
        if (std::fabs(scaled - nearest) < 0.49)
            return FromUnits(std::int64_t(nearest));
    }
    return TExactAmount::FromDouble(value).ToCurrency();
}

// Three outcomes: true with the value set, false with it untouched, or ECurrencyRangeError for a
// number that is too large. TCurrency::TryParse turns the last into false.
bool TExactAmount::TryParse(QStringView text, TExactAmount& value)
{
    Int v = 0;
    if (!parseDecimal(text, v))
        return false;
    value.v_ = v;
    return true;
}

TExactAmount TExactAmount::Parse(QStringView text)
{
    // Text that is no number gives 0; a number that is too large still throws.
    TExactAmount a;
    TryParse(text, a);
    return a;
}

TExactAmount TExactAmount::operator-() const
{
    TExactAmount a;
    a.v_ = -v_;
    return a;
}

TExactAmount operator+(const TExactAmount& a, const TExactAmount& b)
{
    TExactAmount r;
    r.v_ = checkedBound(a.v_ + b.v_);   // both below 1e36: no overflow of 128 bits
    return r;
}

TExactAmount operator-(const TExactAmount& a, const TExactAmount& b) { return a + -b; }

// Splits both magnitudes into whole part and rest so that the products fit 128 bits; only the last
// term is rounded. 1.5 x 2.5 in units of 1e12 is 2 + 0.5 + 1 + 0.25 = 3.75.
TExactAmount operator*(const TExactAmount& a, const TExactAmount& b)
{
    // (ah·U + al)(bh·U + bl) / U = ah·bh·U + ah·bl + al·bh + al·bl / U
    const bool negative = (a.v_ < 0) != (b.v_ < 0);
    const Int x = a.v_ < 0 ? -a.v_ : a.v_;
    const Int y = b.v_ < 0 ? -b.v_ : b.v_;
    const Int xh = x / kUnit, xl = x % kUnit, yh = y / kUnit, yl = y % kUnit;
    Int high = 0;
    // Both whole parts can be near 1e24, so their product may exceed 128 bits; the builtin reports
    // that before a wrapped value could pass checkedBound.
    if (__builtin_mul_overflow(xh, yh, &high) || __builtin_mul_overflow(high, kUnit, &high))
        throw ECurrencyRangeError();
    Int sum = checkedBound(high);
    sum = checkedBound(sum + xh * yl);   // each below 1e24 x 1e12
    sum = checkedBound(sum + xl * yh);
    sum = checkedBound(sum + divRound(xl * yl, kUnit));
    TExactAmount r;
    r.v_ = negative ? -sum : sum;
    return r;
}

TExactAmount operator/(const TExactAmount& a, const TExactAmount& b)
{
    // Division by zero gives 0 and does not throw.
    if (b.v_ == 0)
        return {};
    const bool negative = (a.v_ < 0) != (b.v_ < 0);
    const Int x = a.v_ < 0 ? -a.v_ : a.v_;
    const Int y = b.v_ < 0 ? -b.v_ : b.v_;
    // x·U / y by long division: the twelve decimals at once where rest·U fits, else one at a time.
    Int q = x / y, rest = x % y;
    // A whole quotient of 1e24 or more is out of range; stopping here also keeps q * kUnit within
    // 128 bits.
    if (q >= kExactBound / kUnit)
        throw ECurrencyRangeError();
    if (rest < kUnit * kUnit * 100) {   // rest·U below 1e38
        rest *= kUnit;
        q = q * kUnit + rest / y;
        rest %= y;
    } else {
        // Same result, one decimal at a time: rest is below y and so below 1e36, which leaves room
        // for the factor 10.
        for (int k = 0; k < TExactAmount::kDecimals; ++k) {
            rest *= 10;
            q = q * 10 + rest / y;
            rest %= y;
        }
    }
    // Half away from zero by the remainder: 2 / 3 has the decimals 666666666666 and remainder 2e12
    // against y = 3e12, so the last digit becomes 7.
    if (rest * 2 >= y)
        ++q;
    TExactAmount r;
    r.v_ = checkedBound(negative ? -q : q);
    return r;
}

TExactAmount TExactAmount::RoundedTo(int decimals) const
{
    // Decimals outside 0 to 12 are clamped. For 2 the step is 10^10 counts: 2.345 is 234.5 steps,
    // rounded to 235, which is 2.35.
    const Int step = pow10(kDecimals - std::clamp(decimals, 0, kDecimals));
    TExactAmount r;
    r.v_ = divRound(v_, step) * step;
    return r;
}

TExactAmount TExactAmount::Rounded05() const
{
    // 0.05 is 5 x 10^10 counts, so 1.025 is 20.5 steps and becomes 1.05. Rounds regardless of
    // mode; RoundedCopy05 is the form that asks roundsNow first.
    const Int step = kUnit / 20;
    TExactAmount r;
    r.v_ = divRound(v_, step) * step;
    return r;
}

TCurrency TExactAmount::ToCurrency() const
{
    const Int units = divRound(v_, kCurrencyStep);
    // The lowest 64-bit value is refused although it would fit, so that a currency value can
    // always be negated.
    if (units > std::numeric_limits<std::int64_t>::max() || units < -std::numeric_limits<std::int64_t>::max())
        throw ECurrencyRangeError();
    return TCurrency::FromUnits(std::int64_t(units));
}

long double TExactAmount::ToLongDouble() const
{
    // Both parts carry the sign of v_: -1.5 splits into -1 and -0.5.
    const Int whole = v_ / kUnit, part = v_ % kUnit;
    return static_cast<long double>(whole) + static_cast<long double>(part) / static_cast<long double>(kUnit);
}

QString TExactAmount::Format(const QString& mask) const
{
    // Hands over sign, digits and number of decimals separately: -1.5 goes as true,
    // "1500000000000" and 12.
    return FormatDecimal(mask, v_ < 0, digitsOf(v_ < 0 ? -v_ : v_), kDecimals);
}

bool TCurrency::TryParse(QStringView text, TCurrency& value)
{
    try {
        TExactAmount a;
        if (!TExactAmount::TryParse(text, a))
            return false;
        value = a.ToCurrency();
        return true;
    } catch (const ECurrencyRangeError&) {
        // beyond the currency range: no currency value
        return false;
    }
}

namespace {
// "00" to "99", two characters a pair
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// The count of decimal digits of `whole` (1 for 0).
inline int wholeDigits(std::uint64_t whole)
{
    int n = 1;
    // n < 20 is tested first: after 10^19 the next bound no longer fits 64 bits and must not be
    // compared. A 64-bit number has at most 20 digits.
    for (std::uint64_t bound = 10; n < 20 && whole >= bound; bound *= 10)
        ++n;
    return n;
}

// The digits of `whole` written backwards from `end`, two at a time.
template <class Char>
void putWholeDigits(std::uint64_t whole, Char* end)
{
    // 12345 is written as 45, then 23, then 1. The caller must have left exactly
    // wholeDigits(whole) places before end.
    while (whole >= 100) {
        const auto pair = size_t(whole % 100) * 2;
        whole /= 100;
        *--end = Char(kDigitPairs[pair + 1]);
        *--end = Char(kDigitPairs[pair]);
    }
    if (whole >= 10) {
        *--end = Char(kDigitPairs[size_t(whole) * 2 + 1]);
        *--end = Char(kDigitPairs[size_t(whole) * 2]);
    } else {
        *--end = Char('0' + whole);
    }
}

// The magnitude of a currency's units without overflow for the lowest value.
inline std::uint64_t magnitudeOf(std::int64_t units)
{
    return units < 0 ? std::uint64_t(-(units + 1)) + 1 : std::uint64_t(units);
}

// The sign and whole digits of `units` written at `out`: their count.
template <class Char>
int putSignAndWhole(std::int64_t units, std::uint64_t whole, Char* out)
{
    int n = 0;
    // The sign comes from units, because whole is 0 for -0.5 and has lost it.
    if (units < 0)
        out[n++] = Char('-');
    n += wholeDigits(whole);
    putWholeDigits(whole, out + n);
    return n;
}

// Writes no terminating NUL and returns the length. The longest text has 21 characters: sign, 15
// whole digits, separator and four decimals. 125000 units have the fraction 5000, so high is 50
// and low 0, and the text stops at "12,5"; 120500 units give "12,05".
template <class Char>
int writeCurrencyText(TCurrency value, Char separator, Char* out)
{
    const std::int64_t units = value.Units();
    const std::uint64_t magnitude = magnitudeOf(units);
    const auto fraction = unsigned(magnitude % std::uint64_t(TCurrency::kScale));
    int n = putSignAndWhole(units, magnitude / std::uint64_t(TCurrency::kScale), out);
    if (fraction != 0) {
        // four decimals, up to the last that is not 0
        const unsigned high = fraction / 100, low = fraction % 100;
        out[n++] = separator;
        out[n++] = Char(kDigitPairs[high * 2]);
        if (low == 0 && high % 10 == 0)
            return n;
        out[n++] = Char(kDigitPairs[high * 2 + 1]);
        if (low == 0)
            return n;
        out[n++] = Char(kDigitPairs[low * 2]);
        if (low % 10 != 0)
            out[n++] = Char(kDigitPairs[low * 2 + 1]);
    }
    return n;
}
} // namespace

int WriteCurrencyText(TCurrency value, char16_t separator, char16_t* out)
{
    return writeCurrencyText(value, separator, out);
}

int WriteCurrencyText(TCurrency value, char separator, char* out)
{
    return writeCurrencyText(value, separator, out);
}

QString TCurrency::ToText() const
{
    char16_t text[kCurrencyTextChars];
    const int n = WriteCurrencyText(*this, char16_t(GlobalFormat().decimalSeparator.unicode()), text);
    // QString copies the characters, so the local buffer may go.
    return QString(reinterpret_cast<const QChar*>(text), n);
}

TCurrency TCurrency::operator-() const { return FromUnits(-units_); }   // the range is symmetric

TCurrency operator+(TCurrency a, TCurrency b)
{
    std::int64_t r = 0;
    // Also refuses the lowest 64-bit value, which has no positive counterpart; operator-, which
    // adds -b, relies on this.
    if (__builtin_add_overflow(a.units_, b.units_, &r) || r == std::numeric_limits<std::int64_t>::min())
        throw ECurrencyRangeError();
    return TCurrency::FromUnits(r);
}

TCurrency operator-(TCurrency a, TCurrency b) { return a + -b; }

TExactAmount TCurrency::Exact() const
{
    // a count of 1/10,000 as a count of 1e-12: exact, and far inside the exact range
    TExactAmount r;
    static_assert(TExactAmount::kDecimals == 12 && kScale == 10000);
    r.v_ = Int(units_) * 100000000;
    return r;
}

namespace {
const TExactAmount& hundred()
{
    static const TExactAmount h = TExactAmount::FromInt(100);
    return h;
}
} // namespace

TExactAmount RoundedCopy05(int mode, const TExactAmount& value)
{
    return roundsNow(mode) ? value.Rounded05() : value;
}

// Multiplies before dividing, so the division by 100 comes last: 19.99 less 3 percent is 1939.03 /
// 100 = 19.3903. The product must also stay within the exact range.
TExactAmount SubtractPercent(int mode, const TExactAmount& value, const TExactAmount& percent)
{
    return RoundedCopy05(mode, value * (hundred() - percent) / hundred());
}

TExactAmount AddPercent(int mode, const TExactAmount& value, const TExactAmount& percent)
{
    return RoundedCopy05(mode, value * (hundred() + percent) / hundred());
}

TExactAmount RemovePercent(int mode, const TExactAmount& value, const TExactAmount& percent)
{
    // The exact division would give 0 here as well; the early return keeps the case visible, as in
    // GrossUpPercent for 100 percent.
    if (percent == -hundred())
        return {};
    return RoundedCopy05(mode, value * hundred() / (percent + hundred()));
}

TExactAmount GrossUpPercent(int mode, const TExactAmount& value, const TExactAmount& percent)
{
    if (percent == hundred())
        return {};
    return RoundedCopy05(mode, value * hundred() / (hundred() - percent));
}

TExactAmount MultiplyByCurrencyFactor(const TExactAmount& value)
{
    // The factor enters by its shortest text, so 1.95583 is multiplied as exactly that.
    return value * TExactAmount::FromDouble(KVCurrencySetup().AlterCurrency.Factor);
}

TExactAmount DivideByCurrencyFactor(const TExactAmount& value)
{
    const double factor = KVCurrencySetup().AlterCurrency.Factor;
    return factor == 0 ? value : value / TExactAmount::FromDouble(factor);
}

TExactAmount ToSecondCurrencyRounded(int mode, const TExactAmount& value)
{
    return RoundedCopy05(mode, MultiplyByCurrencyFactor(value));
}

// Reads a stored double as the four-decimal amount it stands for: 0.30000000000000004 becomes 0.3.
// StoredValue goes the other way, and both throw beyond the currency range.
TExactAmount StoredAmount(double value) { return TCurrency::FromDouble(value).Exact(); }

double StoredValue(const TExactAmount& value) { return value.ToCurrency().ToDouble(); }

bool KeptInFloatColumn(const TExactAmount& value)
{
    try {
        // An amount with more than four decimals changes on the way through TCurrency and so is
        // not kept.
        if (value.ToCurrency().Exact() != value)
            return false;
    } catch (const ECurrencyRangeError&) {
        return false;   // beyond the currency range: no column value at all
    }
    // the digits without sign, comma and the zeros before the first and after the last other
    // digit: those of the count of 1/10,000 without its zeros at the end
    const std::int64_t units = value.ToCurrency().Units();
    std::uint64_t magnitude = units < 0 ? std::uint64_t(-(units + 1)) + 1 : std::uint64_t(units);
    // Zeros at the end cost no digit: 1234.5 is 12345000 units and counts as five digits. The test
    // for 0 keeps the loop from running forever; zero ends with no digits and is kept.
    while (magnitude != 0 && magnitude % 10 == 0)
        magnitude /= 10;
    int digits = 0;
    for (; magnitude != 0; magnitude /= 10)
        ++digits;
    return digits <= kFloatColumnDigits;
}

QString FloatColumnDigitsText()
{
    // Only %1 follows kFloatColumnDigits. The two limits in the text have 15 digits each and must
    // be changed by hand along with the constant.
    return QStringLiteral("Ein Preis wird mit höchstens %1 Stellen genau gespeichert (bis 9.999.999.999.999,99 oder "
                          "99.999.999.999,9999).")
        .arg(kFloatColumnDigits);
}

TCurrency RoundAmount(int mode, const TExactAmount& value)
{
    // Rounds once, either to 0.05 or to two decimals: 1.024 gives 1.00 or 1.02.
    return (roundsNow(mode) ? value.Rounded05() : value.RoundedTo(2)).ToCurrency();
}

QString FormatAmountText(TCurrency value, bool secondCurrency)
{
    return value.Format(GetThousandsFormatFlag() + GetAmountFormat()) + GetCurrencyPart(secondCurrency);
}

QString AmountMaskText(TCurrency value)
{
    char16_t text[kCurrencyTextChars];
    // Tries the quick writer first; a negative length means that it wrote nothing.
    const int n = WriteAmountMaskText(value, text);
    if (n < 0)
        return value.Format(GetAmountFormat());   // more decimals than the mask shows: rounded by it
    return QString(reinterpret_cast<const QChar*>(text), n);
}

int WriteAmountMaskText(TCurrency value, char16_t* out)
{
    return WriteAmountMaskText(value, char16_t(GlobalFormat().decimalSeparator.unicode()), out);
}

int WriteAmountMaskText(TCurrency value, char16_t separator, char16_t* out)
{
    const std::int64_t units = value.Units();
    // 100 units are one cent, so a remainder means a third or fourth decimal. out is untouched
    // then, and the caller has to round through the mask.
    if (units % 100 != 0)
        return -1;
    // two decimals at most: the whole digits, the separator and both decimals, as the mask writes them
    const std::uint64_t magnitude = magnitudeOf(units);
    // Cents times two is the index into the digit pairs: 1234500 units have whole part 123 and 45
    // cents, written as "123,45". Zero gives "0,00".
    const auto cents = size_t(magnitude % std::uint64_t(TCurrency::kScale) / 100) * 2;
    int n = putSignAndWhole(units, magnitude / std::uint64_t(TCurrency::kScale), out);
    out[n++] = separator;
    out[n++] = char16_t(kDigitPairs[cents]);
    out[n++] = char16_t(kDigitPairs[cents + 1]);
    return n;
}

QString FormatNumberText(const QString& mask, const QString& text)
{
    try {
        TExactAmount a;
        if (TExactAmount::TryParse(text, a))
            return a.Format(mask);
    } catch (const ECurrencyRangeError&) {
        // beyond the exact range: the float text
    }
    // Also reached by text that the exact reading refuses; if the float reading refuses it too, 0
    // is formatted.
    return FormatFloat(mask, StrToFloatDef(text, 0));
}

QString FormatNumberTextKeepingDecimals(const QString& mask, const QString& text)
{
    const QString formatted = FormatNumberText(mask, text);
    try {
        // Reads the formatted text back to see whether the mask lost anything. With "0.00", "1,5"
        // becomes "1,50" and is equal, but "1,2345" becomes "1,23", so the typed text is returned.
        TExactAmount held;
        if (TExactAmount::TryParse(text, held) && TExactAmount::Parse(formatted) != held)
            return text.trimmed();
    } catch (const ECurrencyRangeError&) {
        // beyond the exact range the mask writes the float text, which is all there is to keep
    }
    return formatted;
}

QString FormatNumberTextShowingDecimals(const QString& mask, const QString& text)
{
    // the decimals the value holds, and those the mask's first section shows
    int held = 0;
    try {
        TExactAmount value;
        if (!TExactAmount::TryParse(text, value))
            return FormatNumberText(mask, text);
        // Finds the fewest decimals that leave the value unchanged: 1.25 differs at 0 and 1 and
        // matches at 2. Twelve is the limit, as no amount holds more.
        while (held < TExactAmount::kDecimals && value.RoundedTo(held) != value)
            ++held;
    } catch (const ECurrencyRangeError&) {
        return FormatNumberText(mask, text);   // beyond the exact range: the float text is all there is
    }
    // each section's decimals (outside quoted text) widened to those held
    QString wider;
    QChar quote;
    bool inDecimals = false, seenPoint = false;
    qsizetype shown = 0;
    // Called where a run of decimal places ends. Adds the missing places as '#': for 1,2345 the
    // mask "0.00;-0.00" becomes "0.00##;-0.00##". A mask that shows enough places is not
    // shortened.
    const auto widen = [&] {
        if (inDecimals && shown < held)
            wider += QString(held - shown, QLatin1Char('#'));
        inDecimals = false;
    };
    for (const QChar c : mask) {
        // Has to run before the character is appended, so that the new places stand directly
        // behind the old ones and ahead of a ';' or quoted text.
        if (inDecimals && c != QLatin1Char('0') && c != QLatin1Char('#'))
            widen();
        if (!quote.isNull()) {
            // Only the same kind of quote closes the text; points and semicolons inside are copied
            // without effect.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            // Each section has its own decimal point; a second point within one section starts no
            // new run.
            seenPoint = false;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = inDecimals = true;
            shown = 0;
        } else if (inDecimals) {
            ++shown;
        }
        wider += c;
    }
    // Nothing follows the decimals of a mask that ends with them, so the last run is widened here.
    widen();
    return FormatNumberText(wider, text);
}

QString PriceText(double value)
{
    try {
        return TExactAmount::FromDouble(value).ToText();
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return FloatToStr(value);
    }
}

QString PriceText(const TExactAmount& exact, long double approx)
{
    // Up to four decimals the exact text is used; beyond that the text comes from approx, which
    // must therefore hold the same price as exact.
    return exact.RoundedTo(4) == exact ? exact.ToText() : FloatToStr(double(approx));
}

QString FormatLongDouble(const QString& mask, long double value)
{
    try {
        return TExactAmount::FromLongDouble(value).Format(mask);
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return FormatFloat(mask, double(value));
    }
}
