// Tests of the platform basics: program folder, text decoding, colours, number and date formats.
#include <gtest/gtest.h>

#include "platform/colors.h"
#include "platform/formatsettings.h"
#include "platform/lazylibrary.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"

#include <QTime>
#include <zlib.h>

TEST(ProgramDir, FollowsEnvironment)
{
    EXPECT_EQ(ProgramDir(), testsupport::ProgramFolder());
    EXPECT_EQ(ProgramFile("UserMode.INI"), testsupport::ProgramFolder() + "/UserMode.INI");
}

TEST(TextCodec, Utf8WithWin1252Fallback)
{
    EXPECT_EQ(DecodeText(QByteArray("Gr\xc3\xbc\xc3\x9f")), QString::fromUtf8("Grüß"));
    // These bytes are not valid UTF-8, so they are read as Windows-1252, where 0x80 is the euro
    // sign.
    EXPECT_EQ(DecodeText(QByteArray("Gr\xfc\xdf \x80")), QString::fromUtf8("Grüß €"));
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBF" "abc")), "abc");
    // Long texts: characters across every 64 KB, a stray byte far in, a cut last character.
    QByteArray utf8;
    // The pattern is 6 bytes long with characters of 1, 3 and 2 bytes. As 64 KB is no multiple of
    // 6, block borders fall at different places in it, some inside a character: 131072 leaves a
    // remainder of 2, within the euro sign.
    while (utf8.size() < 300000)
        utf8 += "a\xE2\x82\xAC\xC3\xBC";
    const QString decoded = DecodeText(utf8);
    EXPECT_EQ(decoded, QString::fromUtf8(utf8));
    EXPECT_EQ(decoded.count(QChar(0x20AC)), utf8.size() / 6);
    QByteArray stray = utf8;
    // One bad byte makes the whole text Windows-1252, including the 250001 valid bytes before it.
    // A mixture of both encodings must not come out.
    stray[250001] = '\xFC';
    EXPECT_EQ(DecodeText(stray), FromWin1252(stray));
    EXPECT_EQ(DecodeText(utf8 + "\xE2\x82"), FromWin1252(utf8 + "\xE2\x82"));
    // U+0081 has no printable character in Windows-1252 but keeps its byte value, while a
    // character outside the code page becomes "?".
    EXPECT_EQ(ToWin1252(QString::fromUtf8("€ä\u0081")), QByteArray("\x80\xe4\x81"));
    EXPECT_EQ(ToWin1252(QString::fromUtf8("漢")), QByteArray("?"));
    // Every byte value has to survive the way to Unicode and back, or reading and saving a file
    // would change it.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UnicodeToWin1252(Win1252ToUnicode(uchar(b))), b);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_FALSE(IsValidUtf8(stray));
    EXPECT_FALSE(IsValidUtf8(QByteArray("Gr\xf6\xdf" "e")));
}

TEST(Colors, BgrIntegers)
{
    // Red sits in the lowest byte and blue in the highest, the reverse of the usual RGB notation,
    // so QColor(1, 2, 3) is 0x030201.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201);
    TColor c = 0;
    EXPECT_TRUE(TryStringToColor("clRed", c));
    EXPECT_EQ(c, 0x0000FF);
    EXPECT_TRUE(TryStringToColor("CLBLACK", c));
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(TryStringToColor("$00FF00", c));
    EXPECT_EQ(c, 0x00FF00);
    EXPECT_FALSE(TryStringToColor("nonsense", c));
    EXPECT_EQ(ToQColor(tcolor::clBtnFace), QColor(240, 240, 240));
    // A colour with a known name is written by name, any other as "$" and eight hex digits.
    EXPECT_EQ(ColorToString(0x0000FF), "clRed");
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

TEST(NumberFormat, FloatTextRoundTrip)
{
    EXPECT_EQ(FloatToStr(12.5), "12,5");
    // Exponent notation starts at 1E15 and for small values below 0,0001. Output is rounded to
    // about 15 digits, which hides the binary remainder of 0.1 + 0.2.
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    EXPECT_EQ(FloatToStr(1e14), "100000000000000");
    EXPECT_EQ(FloatToStr(-0.00001), "-1E-5");
    EXPECT_EQ(FloatToStr(0.0001), "0,0001");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(" 12,5 ", v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_TRUE(TryStrToFloat(",5", v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_TRUE(TryStrToFloat("1E5", v));
    EXPECT_DOUBLE_EQ(v, 1e5);
    // Reading is stricter than writing: blanks around the number are fine, but thousands
    // separators, a decimal point and an exponent without digits are refused.
    EXPECT_FALSE(TryStrToFloat("1.234,50", v));
    EXPECT_FALSE(TryStrToFloat("", v));
    EXPECT_FALSE(TryStrToFloat("12.5", v));
    EXPECT_FALSE(TryStrToFloat("1E", v));
}

TEST(NumberFormat, Masks)
{
    struct Case { const char* mask; double value; const char* text; };
    // In binary 2.675 lies slightly below its decimal value, but it still has to round up to 2,68.
    // A negative value that rounds to zero loses its sign. Up to three sections, split by
    // semicolons, serve positive, negative and zero values, and quoted text is copied as it is.
    const Case cases[] = {
        {"#############0.00", 1234.5, "1234,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"0.00", -0.001, "0,00"},
        {"0.00", 2.675, "2,68"},
        {"0.##", 2.5, "2,5"},
        {"0.##", 2.0, "2"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"0.00;(0.00)", -3.5, "(3,50)"},
        {"0.00;-0.00;'null'", 0, "null"},
        {"0.00 \"€\"", 1.5, "1,50 €"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.mask, c.value), QString::fromUtf8(c.text)) << c.mask << " " << c.value;
}

TEST(DateFormat, RoundTrip)
{
    const TDateTime d = EncodeDate(2024, 2, 29);
    EXPECT_EQ(DateToStr(d), "29.02.2024");
    TDateTime back = 0;
    EXPECT_TRUE(TryStrToDate("29.02.2024", back));
    EXPECT_DOUBLE_EQ(back, d);
    // 2023 is not a leap year, so the 29th of February is refused and not moved to March.
    EXPECT_FALSE(TryStrToDate("29.02.2023", back));
    EXPECT_FALSE(TryStrToDate("abc", back));
    // Dates count days from 30.12.1899, which is day 0.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(DateTimeToStr(d + EncodeTime(13, 5, 9, 0)), "29.02.2024 13:05:09");
    EXPECT_EQ(FormatDateTime("yyyymmdd_hhnn", d + EncodeTime(13, 5, 0, 0)), "20240229_1305");
}

TEST(DateFormat, TimesBefore1899DecodeFromTheirDay)
{
    // Day and time of day of one value agree on both sides of 30.12.1899.
    for (const char* text : {"29.12.1899 06:00:00", "01.12.1012 13:14:15", "01.01.0001 23:59:59",
                             "30.12.1899 00:00:01", "31.12.1899 18:30:00", "01.12.2024 13:14:15"}) {
        TDateTime value = 0;
        ASSERT_TRUE(TryStrToDateTime(text, value)) << text;
        EXPECT_EQ(DateTimeToStr(value), text);
        // Compared exactly, so the way through QDateTime must not lose even a rounding error.
        EXPECT_EQ(FromQDateTime(ToQDateTime(value)), value) << text;
    }
    int h, n, s, z;
    // The time of day counts forward from the midnight before the value. -1.25 is day -2 plus 0.75
    // of a day, which is 28.12.1899 at 18:00.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(QTime(h, n, s, z), QTime(18, 0));
    EXPECT_EQ(DateTimeToStr(-1.25), "28.12.1899 18:00:00");
    // A value a hair below midnight is the next day at 00:00, as DecodeDate has it.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 1) - 1e-12), "01.03.2024");
}

// A library opened on first use: its table is filled, or the German text names the
// library or the function that is missing, and no table is given out.
#define TEST_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
// The macro list of function names makes the members here and the lookups in the test, so the
// table and the loading code cannot drift apart.
struct TTestZlib {
    TEST_ZLIB_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

TEST(LazyLibrary, FillsItsTableOrNamesWhatIsMissing)
{
    QString error = "unchanged";
    // The names are tried in turn: the first library does not exist, so the second is used. The
    // failed first try must not leave an error text behind.
    const TTestZlib* z = LoadLazyTable<TTestZlib>({"libdoesnotexist.so.7", "libz.so.1"},
        [](TLazyLibrary& library, TTestZlib& table) { TEST_ZLIB_FUNCTIONS(PARTLIST_LAZY_RESOLVE) }, &error);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(error, "unchanged");
    EXPECT_STREQ(z->zlibVersion(), zlibVersion());
    EXPECT_EQ(z->crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441c2u);

    TLazyLibrary missing({"libdoesnotexist.so.7"});
    EXPECT_FALSE(missing.Loaded());
    EXPECT_TRUE(missing.ErrorText().contains("\"libdoesnotexist.so.7\" ist nicht installiert"))
        << missing.ErrorText().toStdString();

    TLazyLibrary old({"libz.so.1"});
    ASSERT_TRUE(old.Loaded());
    // Starts out set, so the check shows that a failed lookup clears the pointer and does not
    // merely leave it alone.
    decltype(&::zlibVersion) absent = &::zlibVersion;
    old.Resolve("zlibVersionOfTheFuture", absent);
    EXPECT_EQ(absent, nullptr);
    // A single missing function makes the whole library count as not loaded, even though it was
    // opened.
    EXPECT_FALSE(old.Loaded());
    EXPECT_TRUE(old.ErrorText().contains("\"zlibVersionOfTheFuture\"")) << old.ErrorText().toStdString();
}
