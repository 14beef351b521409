// Tests of currency rounding, amount texts and masks, settings files, exact arithmetic.
#include "foundation/currency.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace {

// Each test starts from the built-in currency state.
class Currency : public ::testing::Test {
protected:
    // The settings live in globals that the tests write to directly, so the reset runs on both
    // sides of a test. A test that stops early at a failed ASSERT still hands the built-in
    // currency settings on to the next one.
    void SetUp() override { ResetCurrencySettings(); }
    void TearDown() override { ResetCurrencySettings(); }
};

// Sets by hand what loading a Swiss settings file sets. The separators have to be written as well,
// because SwissMode alone leaves them as they are: RoundPriceTextByModeAndFlags turns on only the
// flag and still reads and writes "12,34" with a comma.
void setSwiss()
{
    CurrencyGlobals().SwissMode = true;
    GlobalFormat().decimalSeparator = QLatin1Char('.');
    GlobalFormat().thousandSeparator = QLatin1Char('\'');
}

} // namespace

TEST_F(Currency, Round05InTheSwissMode)
{
    setSwiss();
    struct Case { double value; double rounded; };
    // Ties go away from zero: 12.325 is 246.5 steps of 0.05, becomes 247 steps and so 12.35, and
    // -12.325 mirrors it. Just below half a step the value drops, so 0.024 gives 0 while 0.025
    // gives 0.05.
    const Case cases[] = {
        {12.34, 12.35}, {12.32, 12.30}, {-12.34, -12.35}, {12.325, 12.35}, {-12.325, -12.35},
        {0.025, 0.05}, {0.024, 0.0}, {100, 100}, {0, 0},
    };
    for (const Case& c : cases) {
        // In Swiss mode the number functions round in both modes. The text function differs:
        // RoundPriceText in mode 0 leaves "12,34" alone unless the second currency's flag is set.
        for (int mode : {0, 1}) {
            double v = c.value;
            Round05(v, mode);
            // Multiples of 0.05 mostly have no exact binary form, so the results are compared
            // within a tolerance.
            EXPECT_NEAR(v, c.rounded, 1e-12) << c.value << " mode " << mode;
            EXPECT_NEAR(double(RoundedCopy05(mode, c.value)), c.rounded, 1e-12) << c.value;
        }
    }
    QString text = QStringLiteral("12.34");
    RoundPriceText(text, false, 1);
    EXPECT_EQ(text, "12.35");   // the Swiss mode writes a decimal point
}

TEST_F(Currency, Round05OnlyWhereTheRulesSay)
{
    // The same variable runs through all the steps, so each expectation also proves that the calls
    // before it left the value alone. Flag1 opens rounding for mode 0 only; mode 1 still returns
    // 12.34 after it is set.
    double v = 12.34;
    Round05(v, 1);
    Round05(v, 0);
    EXPECT_DOUBLE_EQ(v, 12.34);   // neither Swiss mode nor second-currency rounding
    KVCurrencySetup().AlterCurrency.Flag1 = 1;
    Round05(v, 1);
    EXPECT_DOUBLE_EQ(v, 12.34);
    Round05(v, 0);
    EXPECT_DOUBLE_EQ(v, 12.35);

    CurrencyGlobals().SwissMode = true;
    // The exemption wins over the Swiss mode for unit prices. Once it is cleared, 1.01 is 20.2
    // steps of 0.05, becomes 20 steps and so 1.00.
    KVCurrencySetup().UnitPriceException = 1;
    long double price = 1.01L;
    RoundUnitPriceTo5(price, 1);
    EXPECT_NEAR(double(price), 1.01, 1e-12);
    KVCurrencySetup().UnitPriceException = 0;
    RoundUnitPriceTo5(price, 1);
    EXPECT_NEAR(double(price), 1.0, 1e-12);
}

TEST_F(Currency, RoundPriceTextByModeAndFlags)
{
    struct Case { bool swiss; int exception; int flag1; int flag2; bool unitPrice; int mode; const char* result; };
    // Two separate exemptions for unit prices are covered: UnitPriceException holds in mode 1 and
    // Flag2 in mode 0. Neither touches a text that is not a unit price, which is why each has a
    // partner row with unitPrice false that ends in "12,35".
    const Case cases[] = {
        {true, 0, 0, 0, false, 1, "12,35"},
        {true, 0, 0, 0, true, 1, "12,35"},
        {true, 1, 0, 0, true, 1, "12,34"},    // unit price exempt
        {true, 1, 0, 0, false, 1, "12,35"},
        {false, 0, 0, 0, false, 1, "12,34"},
        {false, 0, 1, 0, false, 0, "12,35"},  // second currency rounds in mode 0
        {false, 0, 1, 1, true, 0, "12,34"},
        {false, 0, 1, 1, false, 0, "12,35"},
        {true, 0, 0, 0, false, 0, "12,34"},   // mode 0 follows only the second currency's flag
        {true, 0, 1, 0, false, 2, "12,34"},   // other modes never round
    };
    for (const Case& c : cases) {
        ResetCurrencySettings();
        // Only the flag changes here, not the separators, so the input and the expected texts keep
        // the decimal comma.
        CurrencyGlobals().SwissMode = c.swiss;
        KVCurrencySetup().UnitPriceException = std::uint8_t(c.exception);
        KVCurrencySetup().AlterCurrency.Flag1 = std::uint8_t(c.flag1);
        KVCurrencySetup().AlterCurrency.Flag2 = std::uint8_t(c.flag2);
        QString text = QStringLiteral("12,34");
        RoundPriceText(text, c.unitPrice, c.mode);
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.swiss << c.exception << c.flag1 << c.flag2 << c.unitPrice << c.mode;
    }
}

TEST_F(Currency, RoundTextTo05KeepsTextsThatRoundToZero)
{
    struct Case { const char* text; const char* result; };
    // A text whose rounded value would be 0 stays as typed, so "0,02" does not turn into "0".
    // "-0,07" is 1.4 steps and becomes "-0,05". Texts that are no number, the empty one included,
    // come back unchanged, and an exponent is written out when the text is read. Neither the Swiss
    // mode nor a flag is set, so this function rounds without asking the settings.
    const Case cases[] = {
        {"0,02", "0,02"}, {"12,34", "12,35"}, {"-0,07", "-0,05"}, {"3", "3"}, {"abc", "abc"}, {"", ""},
        {"1,5E3", "1500"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        RoundTextTo05(text);
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.text;
    }
}

TEST_F(Currency, PercentHelpersAndConversionsOverBothModes)
{
    KVCurrencySetup().AlterCurrency.Flag1 = 1;   // mode 0 rounds to 0.05, mode 1 does not
    KVCurrencySetup().AlterCurrency.Factor = 1.5;
    using Fn = long double (*)(int, long double, long double);
    // The four helpers share one signature with the mode first, which lets one table of function
    // pointers drive them all.
    struct Case { const char* name; Fn fn; int mode; double value; double percent; double result; };
    // Subtract and GrossUp undo each other, as do Add and Remove: 10.01 less 10 percent is 9.009,
    // and 9.009 / 0.9 is 10.01 again. GrossUp at 100 percent and Remove at -100 percent would
    // divide by zero and give 0 instead. In mode 0 the result, not the input, is rounded to 0.05:
    // 107.07 / 1.07 is 100.0654, or 2001.3 steps, which gives 100.05.
    const Case cases[] = {
        {"Subtract", SubtractPercent, 1, 30, 10, 27},
        {"Subtract", SubtractPercent, 1, 10.01, 10, 9.009},
        {"Subtract", SubtractPercent, 0, 10.01, 10, 9.0},
        {"Subtract", SubtractPercent, 1, 50, 0, 50},
        {"Subtract", SubtractPercent, 1, 50, 100, 0},
        {"Subtract", SubtractPercent, 1, -40, 25, -30},
        {"GrossUp", GrossUpPercent, 1, 90, 10, 100},
        {"GrossUp", GrossUpPercent, 1, 5, 100, 0},
        {"GrossUp", GrossUpPercent, 0, 5, 100, 0},
        {"GrossUp", GrossUpPercent, 1, 7, 0, 7},
        {"GrossUp", GrossUpPercent, 1, -9.009, 10, -10.01},
        {"GrossUp", GrossUpPercent, 0, -9.009, 10, -10.0},
        {"Add", AddPercent, 1, 100, 19, 119},
        {"Add", AddPercent, 0, 100.02, 0, 100.0},
        {"Add", AddPercent, 1, -50, 7, -53.5},
        {"Add", AddPercent, 1, 20, 100, 40},
        {"Remove", RemovePercent, 1, 119, 19, 100},
        {"Remove", RemovePercent, 1, 10, -100, 0},
        {"Remove", RemovePercent, 1, 107.07, 7, 100.06542056074766},
        {"Remove", RemovePercent, 0, 107.07, 7, 100.05},
        {"Remove", RemovePercent, 0, -107.07, 0, -107.05},
        {"Remove", RemovePercent, 1, 40, 100, 20},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(double(c.fn(c.mode, c.value, c.percent)), c.result, 1e-9) << c.name << " " << c.mode << " " << c.value << " " << c.percent;

    EXPECT_NEAR(double(MultiplyByCurrencyFactor(10)), 15, 1e-12);
    EXPECT_NEAR(double(DivideByCurrencyFactor(15)), 10, 1e-12);
    // 10.01 * 1.5 is 15.015. Mode 1 returns that as it is; mode 0 takes it to the nearest 0.05,
    // which is 15.00.
    EXPECT_NEAR(double(ToSecondCurrencyRounded(1, 10.01)), 15.015, 1e-12);
    EXPECT_NEAR(double(ToSecondCurrencyRounded(0, 10.01)), 15.0, 1e-12);
    EXPECT_NEAR(double(ToSecondCurrencyRounded(0, -10.01)), -15.0, 1e-12);
    // A factor of 0 counts as no conversion when dividing, so the amount comes back unchanged.
    // Multiplying has no such exception and gives 0.
    KVCurrencySetup().AlterCurrency.Factor = 0;
    EXPECT_NEAR(double(DivideByCurrencyFactor(15)), 15, 1e-12);
    EXPECT_NEAR(double(MultiplyByCurrencyFactor(15)), 0, 1e-12);
}

TEST_F(Currency, MasksAndAmountTexts)
{
    EXPECT_EQ(GetAmountFormat(), "#############0.00");
    struct Case { int mode; const char* price; int decimals; const char* edit; };
    // The mode is not simply the number of decimals: mode 0 means two, mode 1 three and mode 4
    // four. The edit mask has the same decimals as the price mask but no forced 0 before the
    // point.
    const Case cases[] = {
        {0, "#############0.00", 2, "#######.00"},
        {1, "#############0.000", 3, "#######.000"},
        {4, "#############0.0000", 4, "#######.0000"},
    };
    for (const Case& c : cases) {
        CurrencyGlobals().PriceDecimalsMode = c.mode;
        EXPECT_EQ(GetPriceFormat(), c.price);
        EXPECT_EQ(GetPriceDecimals(), c.decimals);
        EXPECT_EQ(GetPriceEditMask(), c.edit);
    }
    EXPECT_EQ(FormatAmountText(1234.5), QString::fromUtf8("1.234,50 €"));
    // The amount rounds to zero and must lose its sign with it, so no "-0,00" appears.
    EXPECT_EQ(FormatAmountText(-0.004), QString::fromUtf8("0,00 €"));
    // The text is appended exactly as stored, which is why it carries its own leading blank. The
    // second argument of FormatAmountText picks this second-currency text.
    KVCurrencySetup().AlterCurrency.Text = QStringLiteral(" CHF");
    EXPECT_EQ(FormatAmountText(1234.5, true), "1.234,50 CHF");
    // This setting drops the text for both currencies: the next line checks the main one,
    // GetCurrencyPart(true) the second.
    KVCurrencySetup().NoCurrencyText = 1;
    EXPECT_EQ(FormatAmountText(1234.5), "1.234,50");
    EXPECT_EQ(GetCurrencyPart(true), "");
    // The mask gets a section for positive, one for negative and one for zero numbers. The zero
    // section "#" prints no digit for 0, so a zero amount shows as an empty text, as the next
    // check proves.
    EXPECT_EQ(SectionMask(",0.00 X"), ",0.00 X;-,0.00 X;#");
    EXPECT_EQ(FormatFloat(SectionMask(",#############0.00"), 0), "");
    EXPECT_EQ(RemoveQuoteChars(QStringLiteral("\"EUR\" \"")), "EUR ");
    // The double nearest to 1.005 lies just below it, and the one for 2.675 just below that.
    // Rounding the raw binary value would give 1.00 and -2.67, so the helper has to work from the
    // decimal number.
    EXPECT_NEAR(double(RoundTo2Decimals(1.005)), 1.01, 1e-12);
    EXPECT_NEAR(double(RoundTo2Decimals(-2.675)), -2.68, 1e-12);
    // This is far beyond what the currency type can hold, so the helper must return such numbers
    // rather than refuse them.
    EXPECT_NEAR(double(RoundTo2Decimals(1e20)), 1e20, 1e6);
}

TEST_F(Currency, StartWithoutSettingsFile)
{
    // Needs a program directory without ALTEURO.INI, the file that InitCurrencySettings reads. The
    // euro text, the two-decimal prices and the separators checked below then come from the
    // built-in values.
    InitCurrencySettings();
    EXPECT_EQ(FormatAmountText(1234.5), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(FloatToCurrencyText(1234.5), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(FloatToCurrencyText(-1234.5), QString::fromUtf8("-1.234,50 €"));
    EXPECT_EQ(GetCurrencyText(), QString::fromUtf8(" €"));
    EXPECT_FALSE(IsSwissMode());
    EXPECT_EQ(GetPriceFormat(), GetAmountFormat());
    EXPECT_EQ(GlobalFormat().decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(GlobalFormat().thousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(GlobalFormat().dateSeparator, QLatin1Char('.'));
    EXPECT_EQ(KVCurrencySetup().Flag10000, 1);
}

TEST_F(Currency, SettingsFileVariants)
{
    // mainText and currencyText are two settings that can differ: swiss.ini yields " CHF" for one
    // and " €" for the other. The formatted amount follows mainText, including its leading blank.
    struct Case {
        const char* fixture;
        const char* mainText;
        const char* currencyText;
        bool swiss;
        int decimalsMode;
        int unitPriceException;
        const char* amount;   // 1234.5 with the thousands flag, amount mask and main currency text
    };
    // In nocurrency.ini the main text is a single blank, so the amount ends in one. The unusable
    // content of junk.ini must leave the same texts, separators and price decimals as a start
    // without a file.
    const Case cases[] = {
        {"swiss.ini", " CHF", " €", true, 4, 1, "1'234.50 CHF"},
        {"swiss_text.ini", " Fr.", " €", true, 0, 0, "1'234.50 Fr."},   // the text follows the number as it is
        {"eur.ini", " EUR", "EUR", false, 1, 0, "1.234,50 EUR"},
        {"nocurrency.ini", " ", "", false, 0, 0, "1.234,50 "},
        {"twodecimals.ini", " €", " €", false, 0, 0, "1.234,50 €"},
        {"junk.ini", " €", " €", false, 0, 0, "1.234,50 €"},
        {"latin.ini", " ¤", "¤", false, 4, 0, "1.234,50 ¤"},
    };
    for (const Case& c : cases) {
        // Loading writes to the currency settings and to the global number format, so both are put
        // back. Otherwise the point and apostrophe of a Swiss row could make a later row pass or
        // fail by what was left over.
        ResetCurrencySettings();
        ResetGlobalFormat();
        const QString target = ProgramFile(QStringLiteral("ALTEURO.INI"));
        // QFile::copy does not overwrite an existing file, so the previous row's copy has to go
        // first. The result is not needed: on the first row there may be nothing to remove, and a
        // file that stays makes the copy below fail.
        QFile::remove(target);
        // Stops the whole test, since the checks below would otherwise describe some other file's
        // settings.
        ASSERT_TRUE(QFile::copy(testsupport::FixturePath(QStringLiteral("currency/") + QString::fromUtf8(c.fixture)), target));
        InitCurrencySettings();
        EXPECT_EQ(GetMainCurrencyText(), QString::fromUtf8(c.mainText)) << c.fixture;
        EXPECT_EQ(GetCurrencyText(), QString::fromUtf8(c.currencyText)) << c.fixture;
        EXPECT_EQ(IsSwissMode(), c.swiss) << c.fixture;
        EXPECT_EQ(CurrencyGlobals().PriceDecimalsMode, c.decimalsMode) << c.fixture;
        EXPECT_EQ(KVCurrencySetup().UnitPriceException, c.unitPriceException) << c.fixture;
        EXPECT_EQ(FormatAmountText(1234.5), QString::fromUtf8(c.amount)) << c.fixture;
        EXPECT_EQ(GlobalFormat().decimalSeparator, c.swiss ? QLatin1Char('.') : QLatin1Char(',')) << c.fixture;
        EXPECT_EQ(GlobalFormat().thousandSeparator, c.swiss ? QLatin1Char('\'') : QLatin1Char('.')) << c.fixture;
        EXPECT_EQ(GlobalFormat().currencyString, QString::fromUtf8(c.mainText)) << c.fixture;
    }
}

TEST_F(Currency, SwissModeFromTheSettingsFile)
{
    QFile::copy(testsupport::FixturePath(QStringLiteral("currency/swiss.ini")), ProgramFile(QStringLiteral("ALTEURO.INI")));
    InitCurrencySettings();
    EXPECT_EQ(GetPriceFormat(), "#############0.0000");
    // GetPriceFormat holds only the digits. The thousands flag goes in front and the currency part
    // behind to make the full mask; the file's decimals mode 4 gives the four decimals in
    // "1'234.5000 CHF".
    EXPECT_EQ(FormatFloat(GetThousandsFormatFlag() + GetPriceFormat() + GetCurrencyPart(false), 1234.5), "1'234.5000 CHF");
    struct Case { double value; double rounded; };
    // No setting is written by hand here, so this proves that loading the file is enough to switch
    // the rounding on.
    for (const Case& c : {Case{12.34, 12.35}, Case{12.32, 12.30}, Case{-12.34, -12.35}}) {
        double v = c.value;
        Round05(v, 1);
        EXPECT_NEAR(v, c.rounded, 1e-12) << c.value;
    }
    // Unit prices are exempt here (EINZELNOT5RAPPEN=1), amounts are not.
    QString unit = QStringLiteral("12.34"), amount = QStringLiteral("12.34");
    RoundPriceText(unit, true, 1);
    RoundPriceText(amount, false, 1);
    EXPECT_EQ(unit, "12.34");
    EXPECT_EQ(amount, "12.35");
}

// Number texts read exactly into the currency type: rounded once, half away from zero, to
// four decimals; texts outside the range or that are no number are refused.
TEST_F(Currency, CurrencyTypeReadsTextsExactly)
{
    struct Case { const char* text; bool ok; std::int64_t units; const char* plain; };
    // One unit is a ten-thousandth. "1,23455" is 12345.5 units and becomes 12346, while
    // "0,00004999" stays below half a unit and gives 0. The largest amount equals the largest
    // 64-bit integer in units; half a unit more would round past it and is refused. Thousands
    // separators are refused too, but blanks around the number and exponents are accepted.
    const Case cases[] = {
        {"12199999999998,78", true, 121999999999987800, "12199999999998,78"},
        {"-0,00005", true, -1, "-0,0001"},
        {"0,00004999", true, 0, "0"},
        {"1,23455", true, 12346, "1,2346"},
        {" 7 ", true, 70000, "7"},
        {"1E3", true, 10000000, "1000"},
        {"2,5e-2", true, 250, "0,025"},
        {"922337203685477,5807", true, 9223372036854775807, "922337203685477,5807"},
        {"-922337203685477,5807", true, -9223372036854775807, "-922337203685477,5807"},
        {"922337203685477,58075", false, 0, ""},
        {"1e300", false, 0, ""},
        {"1.000,5", false, 0, ""},
        {"abc", false, 0, ""},
        {"", false, 0, ""},
        {",", false, 0, ""},
    };
    for (const Case& c : cases) {
        // Starts from an arbitrary value that no row expects, so a TryParse that reports success
        // without writing its result is caught.
        TCurrency value = TCurrency::FromUnits(42);
        EXPECT_EQ(TCurrency::TryParse(QString::fromLatin1(c.text), value), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(value.Units(), c.units) << c.text;
        EXPECT_EQ(value.ToText(), QString::fromLatin1(c.plain)) << c.text;
    }
}

// A currency value's plain text, as a text and as bytes, with either decimal separator: the
// digits of the exact amount's text, every decimal up to the last that is not 0.
TEST_F(Currency, PlainTextOfEveryValueAsTextAndBytes)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The smallest 64-bit integer has no positive counterpart, so a writer that simply negates the
    // units would overflow on it. It is reached through FromUnits; a subtraction that would lead
    // to it throws, as ExactArithmeticRoundsOnceAndChecksTheRange shows.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case { TCurrency value; const char* plain; };
    // Only zeros at the end of the decimals are dropped: 10 units give "0,001", but -10203 keeps
    // its inner zero as "-1,0203", and 1000000 keeps the zeros of its whole part as "100".
    const Case cases[] = {
        {TCurrency(), "0"},
        {TCurrency::FromUnits(1), "0,0001"},
        {TCurrency::FromUnits(-1), "-0,0001"},
        {TCurrency::FromUnits(10), "0,001"},
        {TCurrency::FromUnits(-100), "-0,01"},
        {TCurrency::FromUnits(10000), "1"},
        {TCurrency::FromUnits(-10000), "-1"},
        {TCurrency::FromUnits(125000), "12,5"},
        {TCurrency::FromUnits(1000000), "100"},
        {TCurrency::FromUnits(12345678), "1234,5678"},
        {TCurrency::FromUnits(-10203), "-1,0203"},
        {TCurrency::FromUnits(121999999999987800), "12199999999998,78"},
        {TCurrency::FromUnits(kMax), "922337203685477,5807"},
        {TCurrency::FromUnits(-kMax), "-922337203685477,5807"},
        {TCurrency::FromUnits(kMin), "-922337203685477,5808"},
        // values as rounding leaves them
        {TCurrency::Parse(u"1,23455"), "1,2346"},
        {TCurrency::Parse(u"-1,23455"), "-1,2346"},
        {TCurrency::Parse(u"1,005").RoundedTo(2), "1,01"},
        {TCurrency::Parse(u"0,00004999"), "0"},
        {TCurrency::FromDouble(0.1 + 0.2), "0,3"},
    };
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        // ToText takes the separator from the global format, whereas WriteCurrencyText gets it as
        // an argument. Both have to be given the same one for the texts to match.
        GlobalFormat().decimalSeparator = separator;
        for (const Case& c : cases) {
            const QString plain = QString::fromLatin1(c.plain).replace(QLatin1Char(','), separator);
            const QString at = plain + QLatin1String(" (separator ") + separator + QLatin1Char(')');
            EXPECT_EQ(c.value.ToText(), plain) << at.toStdString();
            // the exact amount's own text, as every other amount is written
            EXPECT_EQ(c.value.Exact().ToText(), plain) << at.toStdString();
            // The buffer must hold the longest text, "-922337203685477,5808" with 21 characters.
            // The writer returns the length, and the text is built from exactly that many
            // characters, so no terminating zero is relied on.
            char16_t text[kCurrencyTextChars];
            const int n = WriteCurrencyText(c.value, char16_t(separator.unicode()), text);
            EXPECT_EQ(QString(reinterpret_cast<const QChar*>(text), n), plain) << at.toStdString();
            char bytes[kCurrencyTextChars];
            // The type of the separator picks the overload: char writes bytes, char16_t above
            // writes UTF-16.
            const int m = WriteCurrencyText(c.value, char(separator.unicode()), bytes);
            EXPECT_EQ(QByteArray(bytes, m), plain.toLatin1()) << at.toStdString();
        }
    }
    // every count of whole digits, each pattern of decimals, both signs: as the exact amount
    // writes them, in the plain text and in the amount mask
    GlobalFormat().decimalSeparator = QLatin1Char(',');
    const std::int64_t fractions[] = {0, 1, 9, 10, 50, 99, 100, 120, 1000, 1234, 3400, 5000, 9001, 9990, 9999};
    for (std::int64_t whole = 1, k = 0; k <= 15; ++k, whole *= 10) {
        // Around each power of ten the number of whole digits changes. For 1000 the values are
        // 999, 1000, 1007 and 4997, which puts nines, zeros and mixed digits on both sides of the
        // change.
        for (const std::int64_t w : {whole - 1, whole, whole + 7, whole * 5 - 3}) {
            for (const std::int64_t f : fractions) {
                // Keeps w * 10000 + f, and its negative, inside the 64-bit range: the largest w
                // let through gives at most 9223372036854769999 units.
                if (w > 922337203685476)
                    continue;
                for (const std::int64_t units : {w * 10000 + f, -(w * 10000 + f)}) {
                    const TCurrency value = TCurrency::FromUnits(units);
                    const std::string at = std::to_string(units);
                    char16_t text[kCurrencyTextChars];
                    const int n = WriteCurrencyText(value, u',', text);
                    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(text), n), value.Exact().ToText()) << at;
                    const int masked = WriteAmountMaskText(value, u',', text);
                    // The quick mask writer refuses instead of rounding. 12345 units are 1,2345
                    // and would need rounding to two decimals, so it returns -1; 12300 units are
                    // written as "1,23". The remainder of a negative value is negative or 0, so
                    // the test holds for both signs.
                    if (units % 100 != 0) {
                        EXPECT_EQ(masked, -1) << at;
                        continue;
                    }
                    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(text), masked), value.Format(GetAmountFormat())) << at;
                }
            }
        }
    }
}

// An amount in the amount mask, with either decimal separator, as the mask itself writes it;
// the exact amount of a currency value; whether a price column keeps a value's digits.
TEST_F(Currency, AmountMaskTextExactValueAndColumnDigits)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case { std::int64_t units; const char* masked; bool kept; };
    // kept depends on the significant digits, because a double reproduces 15 decimal digits but
    // not every 16-digit number. Zeros at the end do not count: 1000000000000000000 units are
    // 100000000000000 and are kept, while 123456789012,3456 has 16 digits and is not. kMin + 8
    // ends in 5800 units, so its two decimals are exact.
    const Case cases[] = {
        {0, "0,00", true},
        {100, "0,01", true},
        {-100, "-0,01", true},
        {-50, "-0,01", true},          // rounded by the mask, half away from zero
        {49, "0,00", true},
        {-49, "0,00", true},           // never a lone minus
        {125000, "12,50", true},
        {-125000, "-12,50", true},
        {12345678, "1234,57", true},
        {10000000000, "1000000,00", true},
        {99999999999999900, "9999999999999,99", true},
        {999999999999999, "100000000000,00", true},     // 99999999999,9999: 15 digits
        {9999999999999999, "1000000000000,00", false},   // 16 digits: 999999999999,9999
        {1000000000000000000, "100000000000000,00", true},
        {1234567890123456, "123456789012,35", false},
        {kMax, "922337203685477,58", false},
        {-kMax, "-922337203685477,58", false},
        {kMin + 8, "-922337203685477,58", false},
    };
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        GlobalFormat().decimalSeparator = separator;
        for (const Case& c : cases) {
            const TCurrency value = TCurrency::FromUnits(c.units);
            const QString masked = QString::fromLatin1(c.masked).replace(QLatin1Char(','), separator);
            const std::string at = std::to_string(c.units) + " (separator " + char(separator.unicode()) + ")";
            EXPECT_EQ(AmountMaskText(value), masked) << at;
            EXPECT_EQ(AmountMaskText(value), value.Format(GetAmountFormat())) << at;
            // Dividing the units by the scale gives the amount without loss, so Exact can be
            // compared for equality rather than within a tolerance.
            EXPECT_EQ(value.Exact(), TExactAmount::FromInt(c.units) / TExactAmount::FromInt(TCurrency::kScale)) << at;
            EXPECT_EQ(KeptInFloatColumn(value.Exact()), c.kept) << at;
        }
    }
    // more than four decimals or beyond the range: never kept
    GlobalFormat().decimalSeparator = QLatin1Char(',');
    EXPECT_FALSE(KeptInFloatColumn(TExactAmount::Parse(u"0,00001")));
    EXPECT_FALSE(KeptInFloatColumn(TExactAmount::Parse(u"1000000000000000000000")));
}

// A float read as currency is rounded from its shortest text, also where the quick path
// takes it: random prices, half-unit ties, values just beside them and the path's edge.
TEST_F(Currency, FloatsReadAsCurrencyRoundFromTheirShortestText)
{
    // The reference result takes the long way, from the double to its exact decimal amount and
    // then to currency. FromDouble has to agree with it to the unit.
    const auto viaText = [](double v) { return TExactAmount::FromDouble(v).ToCurrency().Units(); };
    std::mt19937_64 random(testsupport::TestSeed());
    // In units, so the random amounts reach up to 2147483647 on either side of zero. The fixed
    // values below add the points at and just past that size, both zeros, some ties and one amount
    // near the top of the currency range.
    std::uniform_int_distribution<std::int64_t> units(-21474836470000, 21474836470000);
    std::vector<double> values = {0.0, -0.0, 0.00005, -0.00005, 0.00015, 1.23455, 74.05000000000001,
                                  2147483647.99995, 2147483648.0, -2147483648.00005, 9.22e14};
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t u = units(random);
        // Half a unit beyond a four-decimal price: u = 12345 gives 1.23455, where the last digit
        // decides the rounding. The list below also takes doubles right next to it and
        // five-decimal numbers built by an addition, which can carry its rounding error.
        const double tie = (double(u) + 0.5) / 10000.0;
        values.insert(values.end(), {double(u) / 10000.0, tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300),
                                     double(u % 100000) / 1e5 + double(u / 100000)});
    }
    int differing = 0;
    // The counter goes up for every mismatch, but only the first five are printed, so a broken
    // path does not flood the output with up to a million lines. The total is checked afterwards.
    for (double v : values)
        if (TCurrency::FromDouble(v).Units() != viaText(v) && ++differing <= 5)
            ADD_FAILURE() << std::setprecision(17) << v << ": " << TCurrency::FromDouble(v).Units() << " against "
                          << viaText(v);
    EXPECT_EQ(differing, 0);
}

// Sums, products and roundings in the exact types: every cent of a 17-digit amount, one
// rounding half away from zero, and the range refused with its message.
TEST_F(Currency, ExactArithmeticRoundsOnceAndChecksTheRange)
{
    const auto X = [](const char* text) { return TExactAmount::Parse(QString::fromLatin1(text)); };
    struct Case { TExactAmount value; int decimals; const char* expected; };
    // The product 0,001 * 4,95 is 0,00495. Rounded once to two decimals it is 0; rounded first to
    // four it would be 0,0050 and then 0,01, which is the double rounding this row rules out. The
    // quotients have no finite decimal form, or a negative sign, and must still round half away
    // from zero at the requested place.
    const Case cases[] = {
        {X("9999999999999") * X("1,22"), 2, "12199999999998,78"},
        {X("0,001") * X("4,95"), 2, "0"},             // 0,00495: the third decimal decides once
        {X("0,001") * X("4,95"), 4, "0,005"},
        {X("-2,675"), 2, "-2,68"},
        {X("1,005"), 2, "1,01"},
        {X("10") / X("3"), 12, "3,333333333333"},
        {X("1e20") / X("3e19"), 12, "3,333333333333"},   // a divisor too large for the one-step division
        {X("2") / X("-3"), 4, "-0,6667"},
        {X("20") / X("3"), 2, "6,67"},
        {X("-1") / X("8"), 2, "-0,13"},
        {X("123456789012,345678") * X("1000"), 4, "123456789012345,678"},
        {X("0,1") + X("0,2"), 12, "0,3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.RoundedTo(c.decimals).ToText(), QString::fromLatin1(c.expected)) << c.expected;

    // 12,325 is 246.5 steps of 0,05 and goes up to 247, while 12,3249 is just under the half and
    // falls to 246, written as "12,3" without the final zero.
    EXPECT_EQ(X("12,325").Rounded05().ToText(), "12,35");
    EXPECT_EQ(X("-12,325").Rounded05().ToText(), "-12,35");
    EXPECT_EQ(X("12,3249").Rounded05().ToText(), "12,3");
    EXPECT_EQ((X("3") * X("4115226337078,19")).ToCurrency().Format(",#############0.00 \"€\""),
              QString::fromUtf8("12.345.679.011.234,57 €"));
    EXPECT_EQ(FormatAmountText(TCurrency::Parse(u"-1234567890123,455")), QString::fromUtf8("-1.234.567.890.123,46 €"));
    EXPECT_EQ(FormatAmountText(TCurrency::Parse(u"-0,004")), QString::fromUtf8("0,00 €"));

    // the range: products beyond it, sums that leave it, and the limit itself
    const TCurrency top = TCurrency::Parse(u"922337203685477,5807");
    // The factor decides: 92,2338 gives 922337999999907,7662, past the limit of
    // 922337203685477,5807, while 92,2337 gives 922336999999907,7663, which fits with all four
    // decimals.
    EXPECT_THROW((X("9999999999999") * X("92,2338")).ToCurrency(), ECurrencyRangeError);
    EXPECT_EQ((X("9999999999999") * X("92,2337")).ToCurrency().ToText(), "922336999999907,7663");
    EXPECT_THROW(top + TCurrency::FromUnits(1), ECurrencyRangeError);
    // The result would still fit a 64-bit integer, but the range is symmetric, so the lower limit
    // is -top.
    EXPECT_THROW(-top - TCurrency::FromUnits(1), ECurrencyRangeError);
    // No conversion to currency is involved here: the product 1e40 is too large for the exact type
    // itself, so the multiplication throws.
    EXPECT_THROW(X("1e20") * X("1e20"), ECurrencyRangeError);
    EXPECT_EQ((top - top).Units(), 0);
    // Written out instead of using EXPECT_THROW because the message is checked too. It names the
    // range with thousands separators and only two decimals.
    try {
        (X("1e15") * X("1")).ToCurrency();
        ADD_FAILURE() << "no range error";
    } catch (const ECurrencyRangeError& e) {
        EXPECT_TRUE(e.Text().contains("-922.337.203.685.477,58 bis 922.337.203.685.477,58"));
    }

    // a float field's value with every digit it was stored with
    EXPECT_EQ(TCurrency::FromDouble(12199999999998.78).ToText(), "12199999999998,78");
    EXPECT_EQ(PriceText(12199999999998.78), "12199999999998,78");
    // The sum is 0.30000000000000004 as a double; the excess lies far below the fourth decimal and
    // vanishes.
    EXPECT_EQ(PriceText(0.1 + 0.2), "0,3");
    EXPECT_EQ(PriceText(12.5), FloatToStr(12.5));

    // extended values as the profit window and the commission print and round them
    EXPECT_EQ(FormatLongDouble(",0.00", 12199999999998.78L), "12.199.999.999.998,78");
    EXPECT_EQ(FormatLongDouble(",0.00", 2.675), "2,68");
    // 1e30 is outside the currency range, so here the function must give what FormatFloat gives
    // instead of throwing.
    EXPECT_EQ(FormatLongDouble("0.00", 1e30L), FormatFloat("0.00", 1e30));
    EXPECT_EQ(FormatAmountText(12199999999998.78L), QString::fromUtf8("12.199.999.999.998,78 €"));
    EXPECT_EQ(TExactAmount::FromLongDouble(RoundTo2Decimals(12199999999998.785L)).ToText(), "12199999999998,79");
}

// Number cells in a mask keep every digit the text holds.
TEST_F(Currency, NumberTextsInAMask)
{
    struct Case { const char* mask; const char* text; const char* expected; };
    // The section is settled by the rounded number: "-0,001" becomes zero in two decimals and
    // shows the empty zero section, not "-0,00 €". A text that is no number is shown as 0, so
    // "abc" gives "0".
    const Case cases[] = {
        {",#############0.00 \"€\";-,#############0.00 \"€\";#", "12199999999998,78", "12.199.999.999.998,78 €"},
        {",#############0.00 \"€\";-,#############0.00 \"€\";#", "-12199999999998,785", "-12.199.999.999.998,79 €"},
        {",#############0.00 \"€\";-,#############0.00 \"€\";#", "0", ""},
        {",#############0.00 \"€\";-,#############0.00 \"€\";#", "-0,001", ""},
        {"0.###", "9999999999999,1234", "9999999999999,123"},
        {"0.###", "abc", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumberText(QString::fromUtf8(c.mask), QString::fromLatin1(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

// A number shown with every decimal it holds, in the mask's form (each section's); a number of
// the mask's decimals or fewer as the mask shows it.
TEST_F(Currency, NumberTextsShowingTheirDecimals)
{
    // Positive, negative and zero numbers each have their own section, so extra decimals must be
    // added in the first two, not just in the first.
    const char* price = ",#############0.00 \"€\";-,#############0.00 \"€\";#";
    struct Case { const char* mask; const char* text; const char* expected; };
    // The mask's decimals are a minimum: "1234,5" is filled up to "1.234,50 €", while "1234,5678"
    // shows all four. Zeros at the end do not count as decimals held, so "19,9990" shows three.
    // Optional places widen in the same way, from three to five for "1,23456".
    const Case cases[] = {
        {price, "19,999", "19,999 €"},
        {price, "-19,999", "-19,999 €"},
        {price, "1234,5", "1.234,50 €"},
        {price, "1234,5678", "1.234,5678 €"},
        {price, "19,9990", "19,999 €"},
        {price, "0", ""},
        {",0.00 \"Stk.\"", "2,125", "2,125 Stk."},
        {"0.###", "1,23456", "1,23456"},
        {"0.###", "1,5", "1,5"},
        {"0.00", "abc", "0,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumberTextShowingDecimals(QString::fromUtf8(c.mask), QString::fromLatin1(c.text)),
                  QString::fromUtf8(c.expected))
            << c.mask << " " << c.text;
    // a mask without decimals shows as it does
    EXPECT_EQ(FormatNumberTextShowingDecimals("0", "2,5"), FormatNumberText("0", "2,5"));
}
