// Tests of date and number texts: normal forms, calendar helpers, scanning and fitting numbers.
#include <gtest/gtest.h>

#include "editcontrols/editdraw.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

TEST(DateText, NormalizeTable)
{
    // Kind 0 expects a date alone, kind 1 a date with a time.
    struct Case { const char* text; int kind; const char* result; };   // result null: invalid
    // Years below 50 count from 2000 and 50 to 99 from 1900, so 49 gives 2049 and 50 gives 1950. A
    // three-digit year is added to 2000: 115 gives 2115. A missing time is filled with zeros for
    // kind 1.
    const Case cases[] = {
        {"1.2.24", 0, "01.02.2024"},
        {"29.2.23", 0, nullptr},
        {"29.2.24", 0, "29.02.2024"},
        {"31.4.2024", 0, nullptr},
        {"30.4.2024", 0, "30.04.2024"},
        {"12.05.", 0, nullptr},        // ends right after the second separator
        {"12.05", 0, nullptr},
        {"12.05.0", 0, "12.05.2000"},
        {"1.1.115", 0, "01.01.2115"},
        {"1.1.49", 0, "01.01.2049"},
        {"1.1.50", 0, "01.01.1950"},
        {"1.1.1999", 0, "01.01.1999"},
        {"01022024", 0, nullptr},      // eight digits without separators
        {"0.1.2024", 0, nullptr},
        {"1.13.2024", 0, nullptr},
        {"1/2-2024", 0, "01.02.2024"}, // any non-digit separates
        {"1.2.2024 8:5:3", 1, "01.02.2024 08:05:03"},
        {"1.2.2024", 1, "01.02.2024 00:00:00"},
        {"1.2.2024 8:5:3.7", 1, "01.02.2024 08:05:03"},   // a seventh group at the very end is ignored
        {"1.2.2024 8:5:3.7x", 1, nullptr},                // a seventh group with more after it
        {"", 0, nullptr},
        {"99999999999999999999.1.2024", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The preset shows that a rejected text leaves the result untouched.
        QString result = QStringLiteral("unchanged");
        const bool ok = NormalizeDateText(QString::fromUtf8(c.text), result, c.kind);
        EXPECT_EQ(ok, c.result != nullptr) << c.text;
        EXPECT_EQ(result, c.result ? QString::fromUtf8(c.result) : QStringLiteral("unchanged")) << c.text;
    }
    // The date separator of the format record.
    GlobalFormat().dateSeparator = QLatin1Char('/');
    QString result;
    EXPECT_TRUE(NormalizeDateText(QStringLiteral("3.4.5"), result, 0));
    EXPECT_EQ(result, QStringLiteral("03/04/2005"));
}

TEST(DateText, CalendarHelpers)
{
    EXPECT_TRUE(IsLeapYear(2024));
    // The century rule: 2000 is divisible by 400 and is a leap year, 1900 is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    EXPECT_EQ(DaysInMonth(2023, 11), 30);

    // Starts non-empty, so the check shows that the value 0 clears the text.
    QString text = QStringLiteral("x");
    FormatDateValue(text, 0, 0);
    EXPECT_EQ(text, QString());
    // Day and time of day are added into one value. Kind 0 must then leave the time out, and kind
    // 1 print it.
    const TDateTime value = EncodeDate(2024, 2, 1) + EncodeTime(8, 5, 3, 0);
    FormatDateValue(text, 0, value);
    EXPECT_EQ(text, QStringLiteral("01.02.2024"));
    FormatDateValue(text, 1, value);
    EXPECT_EQ(text, QStringLiteral("01.02.2024 08:05:03"));
}

TEST(NumberText, ScanTable)
{
    // Decimal comma, 2 currency decimals.
    struct Case { const char* text; int kind; int decimals; int length; };
    // Kind 0 is no number, 1 an integer, 3 a number with an exponent. A fraction is kind 4 up to
    // the currency decimals and kind 2 beyond them: "1,55" is 4, "1,555" is 2. In plain numbers
    // the length counts the separator but not the sign, so "-,5" has length 2.
    const Case cases[] = {
        {"12", 1, 0, 2},
        {"-12", 1, 0, 2},
        {"2147483647", 1, 0, 10},
        {"2147483648", 4, 0, 11},     // too large for an integer
        {"1,5", 4, 1, 3},
        {"1,55", 4, 2, 4},
        {"1,555", 2, 3, 5},
        {"-,5", 4, 1, 2},
        {"1E5", 3, 0, 2},
        {"1,25E1", 3, 1, 5},          // decimals 2 lowered by one exponent digit
        {"1,25E-12", 3, 4, 6},        // raised by two
        {"12e+3", 3, 0, 3},
        {"E5", 0, -1, -1},
        {"1,E5", 0, -1, -1},
        {"+-", 0, -1, -1},
        {"+-1", 0, -1, -1},
        {"1,2,3", 0, -1, -1},
        {"1 2", 0, -1, -1},
        {"1.234", 0, -1, -1},         // thousands separator
        {"", 0, -1, -1},
        {"-", 0, -1, -1},
        {"1E", 0, -1, -1},
        {"1E5E5", 0, -1, -1},
        {"1,5-", 0, -1, -1},
        {"abc", 0, -1, -1},
    };
    for (const Case& c : cases) {
        // Both start at -1, the value the table expects for a text that is no number.
        int decimals = -1, length = -1;
        EXPECT_EQ(ScanNumberText(QString::fromUtf8(c.text), decimals, length), c.kind) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(NumberText, Predicates)
{
    EXPECT_TRUE(IsIntegerText(QStringLiteral("42")));
    EXPECT_FALSE(IsIntegerText(QStringLiteral("4,2")));
    EXPECT_TRUE(IsNumberText(QStringLiteral("1E5")));
    EXPECT_FALSE(IsNumberText(QStringLiteral("1 5")));
    // A limit of -1 means any number of decimals. A limit of 2 refuses the three decimals of
    // "1,555", but a kind 4 text passes even with limit 0.
    EXPECT_TRUE(IsDecimalText(QStringLiteral("1,555"), -1));
    EXPECT_TRUE(IsDecimalText(QStringLiteral("1,555"), 3));
    EXPECT_FALSE(IsDecimalText(QStringLiteral("1,555"), 2));
    EXPECT_TRUE(IsDecimalText(QStringLiteral("1,5"), 0));   // kind 4
    EXPECT_FALSE(IsDecimalText(QStringLiteral("1E5"), -1));
    // The second argument is the greatest length, and -1 switches that check off.
    EXPECT_TRUE(CheckIntegerText(QStringLiteral("123"), 3));
    EXPECT_FALSE(CheckIntegerText(QStringLiteral("1234"), 3));
    EXPECT_TRUE(CheckIntegerText(QStringLiteral("1234"), -1));
    EXPECT_FALSE(CheckIntegerText(QStringLiteral("1,0"), -1));

    // A point as decimal separator from the format record.
    GlobalFormat().decimalSeparator = QLatin1Char('.');
    int d = 0, l = 0;
    EXPECT_EQ(ScanNumberText(QStringLiteral("1.5"), d, l), 4);
    EXPECT_EQ(ScanNumberText(QStringLiteral("1,5"), d, l), 0);
    // With no currency decimals, the single decimal of "1.5" is already one too many, so the same
    // text changes from kind 4 to kind 2.
    GlobalFormat().currencyDecimals = 0;
    EXPECT_EQ(ScanNumberText(QStringLiteral("1.5"), d, l), 2);
}

TEST(NumberText, FitFloatAndCurrency)
{
    // Both tables share this layout. In the rows with `ok` false, the result equals the input: a
    // refused text is not changed.
    struct Case { const char* text; int decimals; int maxLength; bool ok; const char* result; };
    // Missing decimals are filled with zeros and surplus ones cut. "-3,19" with one decimal
    // becomes "-3,1", which fits a length of 3 because the sign is not counted. Cutting to 0
    // decimals keeps the separator, so "1,2345" becomes "1,".
    const Case floats[] = {
        {"-1,2345", 2, -1, true, "-1,23"},    // cut after two fraction digits
        {"3", 2, -1, true, "3,00"},
        {"3", 0, -1, true, "3"},
        {"1,5", 3, -1, true, "1,500"},
        {"1,5", -1, -1, true, "1,5"},
        {"1,55", 1, -1, true, "1,5"},         // cut as well below the currency decimals
        {"3,14", 1, -1, true, "3,1"},
        {"-3,19", 1, 3, true, "-3,1"},        // cut, not rounded; the cut text fits
        {"123", 2, 2, false, "123"},          // too long
        {"1E5", 2, -1, true, "1E5"},
        {"abc", 2, -1, false, "abc"},
        {"1,2345", 0, -1, true, "1,"},
    };
    for (const Case& c : floats) {
        // The text is fitted in place, so each case works on its own copy.
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(FitFloatText(text, c.decimals, c.maxLength), c.ok) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.text;
    }
    // Unlike the float table, surplus decimals are never cut here: "1,555" is refused with limit 2
    // and kept with 3 or -1. With -1 short fractions are still filled to two decimals, and an
    // exponent is refused.
    const Case currency[] = {
        {"3", -1, -1, true, "3,00"},
        {"1,5", -1, -1, true, "1,50"},
        {"1,555", -1, -1, true, "1,555"},
        {"1,555", 2, -1, false, "1,555"},
        {"1,555", 3, -1, true, "1,555"},
        {"1E5", -1, -1, false, "1E5"},
        {"12345", -1, 4, false, "12345"},
    };
    for (const Case& c : currency) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(FitCurrencyText(text, c.decimals, c.maxLength), c.ok) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.text;
    }
}
