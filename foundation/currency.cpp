#include "foundation/currency.h"

#include "foundation/fastinifile.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"

#include <charconv>
#include <cmath>

namespace {

const QString kAmountFormat = QStringLiteral("#############0.00");
const QString kBuiltInCurrencyText = QStringLiteral(" \u20AC");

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
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    long double out = value;
    std::from_chars(buf, r.ptr, out, std::chars_format::scientific);
    return out;
}

const QString kIniName = QStringLiteral("ALTEURO.INI");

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
    ReadCountrySettings();
}

void ReadCurrencyStrings()
{
    try {
        TFastIniFile ini(ProgramFile(kIniName));
        ReadCurrencyStrings(ini);
    } catch (...) {
        // the defaults stay
    }
}

void ReadCountrySettings()
{
    try {
        TFastIniFile ini(ProgramFile(kIniName));
        ReadCountrySettings(ini);
    } catch (...) {
        // the defaults stay
    }
}

void ReadCurrencyStrings(TCustomIniFile& ini)
{
    TCurrencyGlobals& g = CurrencyGlobals();
    QString& platformText = GlobalFormat().currencyString;
    try {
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
        withLeadingBlank(platformText);
        withLeadingBlank(g.MainCurrencyText);
    } catch (...) {
        // an unreadable file ends the reading
    }
}

void ReadCountrySettings(TCustomIniFile& ini)
{
    TCurrencyGlobals& g = CurrencyGlobals();
    FormatSettings& fs = GlobalFormat();
    try {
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
        const int mode = ini.ReadInteger(QStringLiteral("COUNTRY"), QStringLiteral("NACHKOMMA3"), 0);
        g.PriceDecimalsMode = (mode == 0 || mode == 1 || mode == 4) ? mode : 0;
    } catch (...) {
        // an unreadable file ends the reading
    }
}

// ---- masks ----

QString GetAmountFormat() { return kAmountFormat; }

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

QString GetCurrencyPart(bool secondCurrency)
{
    const TKVCurrencySetup& setup = KVCurrencySetup();
    if (setup.NoCurrencyText == 1)
        return QString();
    return GetCurrencyGap() + (secondCurrency ? setup.AlterCurrency.Text : GetMainCurrencyText());
}

QString SectionMask(const QString& mask)
{
    return mask + QStringLiteral(";-") + mask + QStringLiteral(";#");
}

QString FormatAmountText(long double value, bool secondCurrency)
{
    // The currency text goes after the number, never into the mask (" 2.W." would lose its point).
    return FormatFloat(GetThousandsFormatFlag() + GetAmountFormat(), double(value)) + GetCurrencyPart(secondCurrency);
}

long double RoundTo2Decimals(long double value)
{
    return StrToFloatDef(FormatFloat(kAmountFormat, double(value)), 0);
}

// ---- currency range ----

bool InCurrencyRange(long double value)
{
    return std::isfinite(value) && std::fabs(value) <= kCurrencyLimit;
}

namespace {
const QString kRangeText = QStringLiteral(
    "Der Betrag liegt außerhalb des möglichen Bereichs von -922.337.203.685.477,58 bis 922.337.203.685.477,58 "
    "und wird nicht übernommen.");
}

ECurrencyRangeError::ECurrencyRangeError() : std::runtime_error(kRangeText.toStdString()) {}

QString ECurrencyRangeError::Text() const { return kRangeText; }

long double CheckCurrencyRange(long double value)
{
    if (!InCurrencyRange(value))
        throw ECurrencyRangeError();
    return value;
}

// ---- 0.05 rounding ----

long double Round05Value(long double value)
{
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

long double RoundedCopy05(int mode, long double value)
{
    Round05(value, mode);
    return value;
}

void RoundUnitPriceTo5(long double& value, int mode)
{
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
    const QString rounded = FloatToStr(double(Round05Value(StrToFloatDef(text, 0))));
    if (rounded != QLatin1String("0"))
        text = rounded;
}

void RoundPriceText(QString& text, bool unitPrice, int mode)
{
    const TKVCurrencySetup& setup = KVCurrencySetup();
    bool round = false;
    if (mode == 1)
        round = CurrencyGlobals().SwissMode && !(unitPrice && setup.UnitPriceException != 0);
    else if (mode == 0)
        round = setup.AlterCurrency.Flag1 != 0 && !(unitPrice && setup.AlterCurrency.Flag2 != 0);
    if (round)
        RoundTextTo05(text);
}

// ---- percent helpers and conversions ----

long double SubtractPercent(int mode, long double value, long double percent)
{
    return RoundedCopy05(mode, value - value / 100 * percent);
}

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
    return factor == 0 ? value : value / factor;
}

long double ToSecondCurrencyRounded(int mode, long double value)
{
    return RoundedCopy05(mode, MultiplyByCurrencyFactor(value));
}
