// Tests of the address grid's extra column setup: defaults, reading, insert options, font scaling.
#include <gtest/gtest.h>

#include "foundation/adressextrasetup.h"

TEST(AdressExtraSetup, DefaultsHeaderAndColumns)
{
    TAdressExtraSetup setup;
    setup.LoadFromStream(QByteArray(), QString());
    ASSERT_EQ(setup.Count(), 5);
    EXPECT_EQ(setup.GetColumn(1).Caption, "Name");
    EXPECT_EQ(setup.GetColumn(1).Style, 1);
    EXPECT_EQ(setup.GetColumn(4).Caption, "Email");
    EXPECT_EQ(setup.GetColumn(4).FieldIndex, 4);
    EXPECT_EQ(setup.GetColumn(0).Width, 0);

    // The fields are caption, width, style, value list and field index. Width 1000 is cut to 400.
    // "Mobil" has no readable width and no index, so it gets 50 and its own position, 1. "kurz"
    // has three fields and is dropped, which makes "Art" column 2.
    const QByteArray csv = "\"Person\",\"1000\",\"1\",\"\",\"1\"\r\n"
                           "\"Mobil\",\"x\",\"0\",\"\",\"\"\r\n"
                           "\"kurz\",\"10\",\"0\"\r\n"
                           "\"Art\",\"80\",\"0\",\"%nFax%nMail\",\"7\"\r\n";
    // Three parts divided by "<br>": the names-only flag, the name fields one per line, and the
    // short mode.
    setup.LoadFromStream(csv, "1<br>Vorname\r\nNachname<br>2");
    EXPECT_TRUE(setup.NamesOnly);
    EXPECT_EQ(setup.NameFields, QStringList({"Vorname", "Nachname"}));
    EXPECT_EQ(setup.ShortMode, 2);
    ASSERT_EQ(setup.Count(), 3);
    EXPECT_EQ(setup.GetColumn(0).Width, 400);
    EXPECT_EQ(setup.GetColumn(0).Style, 1);
    EXPECT_EQ(setup.GetColumn(1).Caption, "Mobil");
    EXPECT_EQ(setup.GetColumn(1).Width, 50);
    EXPECT_EQ(setup.GetColumn(1).FieldIndex, 1);
    EXPECT_EQ(setup.GetColumn(2).FieldIndex, 7);
    EXPECT_TRUE(setup.AnyValueList);
    // The list starts with "%n", so the empty text before it counts as value 0: "", "Fax" and
    // "Mail" make three.
    EXPECT_EQ(setup.MaxValueCount, 3);
    EXPECT_EQ(setup.GetValue(2, 1), "Fax");
    EXPECT_EQ(setup.GetValue(2, 2), "Mail");
    EXPECT_EQ(setup.GetValue(2, 0), "");
    EXPECT_EQ(setup.GetValue(2, 3), "");
    EXPECT_EQ(setup.GetValue(9, 1), "");

    // A short mode of 7 is not accepted and becomes 0.
    setup.LoadFromStream(csv, "0<br><br>7");
    EXPECT_FALSE(setup.NamesOnly);
    EXPECT_EQ(setup.ShortMode, 0);

    setup.LoadFromStream("nur eine Spalte\r\n", "x");
    EXPECT_EQ(setup.Count(), 5);   // rows of fewer than four fields are skipped

    // Here each line is a bare caption, the first one empty. Width and field index are filled in,
    // and column 1 gets style 1.
    setup.LoadFromStream("\r\nName\r\nTelefon\r\n", QString());
    ASSERT_EQ(setup.Count(), 3);
    EXPECT_EQ(setup.GetColumn(1).Caption, "Name");
    EXPECT_EQ(setup.GetColumn(1).Width, 100);
    EXPECT_EQ(setup.GetColumn(1).Style, 1);
    EXPECT_EQ(setup.GetColumn(2).Style, 0);
    EXPECT_EQ(setup.GetColumn(2).FieldIndex, 2);

    // junk: what can be read, else the defaults
    setup.LoadFromStream(QByteArray("\"a\0b\",\"\xff\",\"1\",\"\"\r\n\"", 19), "1");
    // The explicit length of 19 keeps the NUL byte and everything after it in the input; a plain C
    // string would end there.
    EXPECT_GE(setup.Count(), 1);
    setup.LoadFromStream("\"Name\",\"\xff\xfe\",\"1\",\"\"\r\n", "1");
    ASSERT_EQ(setup.Count(), 1);
    EXPECT_EQ(setup.GetColumn(0).Width, 50);
}

TEST(AdressExtraSetup, InsertOptionsAndFontScaling)
{
    std::uint8_t a = 0, b = 0, c = 0;
    SetAdressInsertOptions(1, 2, 3);
    GetAdressInsertOptions(a, b, c);
    // Folding the three values into one number, 1 + 20 + 300, also shows values that were swapped.
    EXPECT_EQ(a + b * 10 + c * 100, 321);
    SetAdressInsertOptions(0, 2, 3);
    EXPECT_EQ(ScaleDownFontSize(8, 96), 8);
    EXPECT_EQ(ScaleDownFontSize(8, 120), 8);
    // 8 * 96 / 72 is 10.67, and 10 is expected, without the fraction. At 120 the same sum would
    // give 6.4, yet the size stays 8, and a 0 leaves it alone too.
    EXPECT_EQ(ScaleDownFontSize(8, 72), 10);
    EXPECT_EQ(ScaleDownFontSize(8, 0), 8);
}
