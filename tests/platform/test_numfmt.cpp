// Tests of number masks, float texts and currency texts in the program's format.
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Changes just the two separators; the rest stays as a default FormatSettings has it, which by the
// other tests here means a decimal comma and a dot between thousands.
FormatSettings swissFormat()
{
    FormatSettings fs;
    fs.decimalSeparator = QLatin1Char('.');
    fs.thousandSeparator = QLatin1Char('\'');
    return fs;
}

} // namespace

TEST(NumberMasks, AmountAndPriceMasks)
{
    struct Case { const char* mask; double value; const char* text; };
    // Rounding comes before the choice of section: 0.001 becomes 0.00 and so takes the third
    // section, whose lone # prints nothing. An empty negative section falls back to the first with
    // a minus (-2 gives "-2,00"), while a filled one has to bring its own sign, as "(0.00)" does.
    // Integer digits beyond the mask's places are still printed, and % is plain text that does not
    // multiply by 100.
    const Case cases[] = {
        // the amount and price masks
        {"#############0.00", 0, "0,00"},
        {"#############0.00", 0.5, "0,50"},
        {"#############0.00", -0.5, "-0,50"},
        {"#############0.00", 1.005, "1,01"},        // 15 significant digits, then half away from zero
        {"#############0.00", 0.285, "0,29"},
        {"#############0.00", -2.675, "-2,68"},
        {"#############0.00", -0.004, "0,00"},       // rounds to zero: no minus sign
        {"#############0.00", 12345678901234567.0, "12345678901234600,00"},
        {"#############0.00", 1e20, "1E20"},          // over 18 integer digits: general text
        {"#############0.000", 2.0005, "2,001"},
        {"#############0.0000", 1.23456, "1,2346"},
        {",#############0.00", 1234.5, "1.234,50"},
        {",#############0.00", -1234567.891, "-1.234.567,89"},
        {",#############0.00", 999.999, "1.000,00"},
        {",#############0.00 €", 1234.5, "1.234,50 €"},
        {",#############0.00 CHF", 12.3, "12,30 CHF"},
        {",#############0.00 2.W.", 1.5, "1,50 2W"},  // a currency text is part of the mask
        {",#############0.00 €;-,#############0.00 €;#", -3, "-3,00 €"},
        {",#############0.00 €;-,#############0.00 €;#", 0, ""},
        {",#############0.00 €;-,#############0.00 €;#", 0.001, ""},
        // factor codes and captions
        {"X000000000.00", 5, "X000000005,00"},
        {"0000000000.00", 1000000005, "1000000005,00"},
        {"####.00", 0.5, ",50"},
        {"####.00", 5, "5,00"},
        {"####.00", 123456.5, "123456,50"},
        {"VK * 00%", 85, "VK * 85%"},
        {"VK * 00%", 5, "VK * 05%"},
        {"###0.##", 5, "5"},
        {"###0.##", 2.125, "2,13"},
        {"###0.##%", 10, "10%"},
        {"##.00", 7, "7,00"},
        // sections, literals, exponents
        {"0.00;(0.00)", -3.5, "(3,50)"},
        {"0.00;;'null'", -2, "-2,00"},
        {"0.00;;'null'", 0, "null"},
        {"\"Summe: \"0.00", -1, "-Summe: 1,00"},
        {"'#'0", 3, "#3"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E-00", 0.00012345, "1,23E-04"},
        {"0.00E+00", 9.999, "1,00E+01"},
        {"#,##0", 999.5, "1.000"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
    };
    // Masks and texts hold "€" as UTF-8 bytes, so both go through fromUtf8 before they are
    // compared.
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text)) << c.mask << " " << c.value;
}

TEST(NumberMasks, SeparatorsComeFromTheFormatRecord)
{
    const FormatSettings ch = swissFormat();
    EXPECT_EQ(FormatFloat(",#############0.00 CHF", 1234567.5, ch), "1'234'567.50 CHF");
    EXPECT_EQ(FloatToStr(12.5, ch), "12.5");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("12.35", v, ch));
    EXPECT_DOUBLE_EQ(v, 12.35);
    // The comma is no fallback: with a dot as decimal separator it makes the text invalid.
    EXPECT_FALSE(TryStrToFloat("12,35", v, ch));
}

TEST(NumberMasks, NonFiniteValuesGiveTheGeneralText)
{
    // NaN and infinity bypass the mask, so no decimals are added; an empty mask likewise gives the
    // general text.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(FormatFloat("", 2.5), "2,5");
}

TEST(FloatText, GeneralFormWithFifteenDigits)
{
    struct Case { double value; const char* text; };
    // The value is cut to 15 significant digits before the form is chosen. 999999999999999 has
    // exactly 15 and stays plain; 9999999999999999 has 16, rounds up to 10000000000000000 and is
    // written "1E16". Negative zero loses its sign.
    const Case cases[] = {
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {-2.5, "-2,5"},
        {1.5e20, "1,5E20"},
        {123456789012345678.0, "1,23456789012346E17"},
        {999999999999999.0, "999999999999999"},
        {9999999999999999.0, "1E16"},
        {0.00012, "0,00012"},
        {1.25e-7, "1,25E-7"},
        {1234.5, "1234,5"},
        {-0.0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(FloatText, FixedPointWithPrecisionAndDecimals)
{
    struct Case { double value; int precision, digits; const char* text; };
    // Precision rounds first, then the decimals are filled up: 1234.5678 with precision 5 becomes
    // 1234.6 and with three decimals "1234,600". When the integer part has more digits than the
    // precision, the general text is used and the decimals setting has no effect, as in
    // "123456,789".
    const Case cases[] = {
        {3.14159, 18, 2, "3,14"},
        {-0.005, 18, 2, "-0,01"},
        {2.5, 18, 0, "3"},
        {-2.5, 18, 0, "-3"},
        {1234.5, 18, 2, "1234,50"},
        {0.0, 18, 2, "0,00"},
        {-0.001, 18, 2, "0,00"},
        {1e-300, 18, 2, "0,00"},
        {99.9999, 18, 2, "100,00"},
        {999.96, 18, 1, "1000,0"},
        {123456.789, 4, 2, "123456,789"},   // more integer digits than precision
        {1234.5678, 5, 3, "1234,600"},
        {0.000123456, 3, 8, "0,00012300"},
        {1e20, 18, 2, "1E20"},
        {12.0, 0, 2, "12"},                 // precision clamped to 1: two integer digits give the general text
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, ffFixed, c.precision, c.digits), QString::fromUtf8(c.text))
            << c.value << " " << c.precision << " " << c.digits;
    EXPECT_EQ(FloatToStrF(12.5, ffFixed, 18, 2, swissFormat()), "12.50");
    EXPECT_EQ(FloatToStrF(std::numeric_limits<double>::infinity(), ffFixed, 18, 2), "INF");
}

TEST(FloatText, StrictParse)
{
    struct Case { const char* text; bool ok; double value; };
    // Blanks around the number are accepted, but not a tab and not a blank inside. One side of the
    // comma may be empty, not both. A number too large for a double, such as 1E999, is refused
    // instead of becoming infinity.
    const Case cases[] = {
        {"+1,5", true, 1.5},
        {"-,5", true, -0.5},
        {"1,", true, 1.0},
        {"1e-3", true, 0.001},
        {"  7  ", true, 7.0},
        {"1,5E+2", true, 150.0},
        {" ", false, 0},
        {",", false, 0},
        {"-", false, 0},
        {"1,5 x", false, 0},
        {"1 5", false, 0},
        {"1,2,3", false, 0},
        {"0x10", false, 0},
        {"1E999", false, 0},
        {"\t1", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a parser that reports success without storing a value is noticed.
        // After a refusal the content of `v` is not checked.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    double v = 0;
    // A leading NUL must count as an invalid character; code that took the text as a C string
    // would see it end there.
    EXPECT_FALSE(TryStrToFloat(QString(QChar(0)) + QStringLiteral("1"), v));
    EXPECT_FALSE(TryStrToFloat(QString(100000, QLatin1Char('9')), v));
    EXPECT_DOUBLE_EQ(StrToFloatDef("kein Wert", -1), -1);
}

TEST(FloatText, FormattedAmountsReadBack)
{
    // The expected value needs the small nudge away from zero: 1.005 * 100 is 100.49999999999999
    // in a double and would round to 100, while the formatter works on 15 digits and gives "1,01".
    // With 1e-9 added it rounds to 101 and both sides agree.
    for (double x : {0.0, 0.01, 1.005, 12.345, -99.995, 1234567.89, 0.285})
        EXPECT_DOUBLE_EQ(StrToFloatDef(FormatFloat("#############0.00", x), -1), std::round(x * 100 + (x < 0 ? -1e-9 : 1e-9)) / 100) << x;
}

TEST(CurrencyText, PlacedByTheCurrencyFormats)
{
    FormatSettings fs;   // built-in: "€", amount blank currency
    EXPECT_EQ(FloatToCurrencyText(1234.5, fs), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(FloatToCurrencyText(-1234.5, fs), QString::fromUtf8("-1.234,50 €"));
    // The blank now belongs to the currency text itself, and formats 1 and 5 add none, so the
    // results look the same as with the built-in format.
    fs.currencyString = QString::fromUtf8(" €");
    fs.currencyFormat = 1;
    fs.negCurrFormat = 5;
    EXPECT_EQ(FloatToCurrencyText(1234.5, fs), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(FloatToCurrencyText(-0.5, fs), QString::fromUtf8("-0,50 €"));
    EXPECT_EQ(FloatToCurrencyText(-0.001, fs), QString::fromUtf8("0,00 €"));
    // Format 0 puts the currency text before the amount and brackets in place of the minus; the
    // text's own blank therefore lands right after the opening bracket.
    fs.negCurrFormat = 0;
    EXPECT_EQ(FloatToCurrencyText(-2, fs), QString::fromUtf8("( €2,00)"));
}
