// Tests of phone numbers: canonical forms, long numbers, the parts in the workstation file.
#include <gtest/gtest.h>

#include "foundation/phone.h"
#include "platform/programdir.h"
#include "support/testsupport.h"

namespace {
// Fills one set of dialling parts: 0 is the area code, 1 the prefix for the outside line, 2 the
// international switch as "1" or "0".
TCanonical Parts(const QString& area, const QString& prefix, bool international, int set = 0)
{
    TCanonical c;
    c.SetPart(set, 0, area);
    c.SetPart(set, 1, prefix);
    c.SetPart(set, 2, international ? "1" : "0");
    return c;
}
}

TEST(Phone, CanonicalForms)
{
    // Nationally a leading + turns into 00, and a number without a leading zero gets the area code
    // unless it contains it already. Thus "555 0711 9" just gets a zero in front. Internationally
    // the leading zero gives way to +49: "12345" becomes 071112345 and then +4971112345. Text
    // without digits gives an empty result.
    struct Case {
        const char* area;
        const char* prefix;
        bool international;
        const char* number;
        const char* expected;
    } cases[] = {
        {"0711", "", false, "123 45-6", "0711123456"},
        {"0711", "", false, "+49 711 12345", "004971112345"},
        {"0711", "", false, "(0711) 123/45", "071112345"},
        {"0711", "", false, "555 0711 9", "055507119"},        // holds the area code already
        {"0711", "", true, "0711/12345", "+4971112345"},
        {"0711", "", true, "0049 711 12345", "+4971112345"},
        {"0711", "", true, "12345", "+4971112345"},            // area code first, then its zero dropped
        {"0711", "", true, "+43 1 234", "+431234"},
        {"0711", "0", false, "", "0"},
        {"0711", "0", true, "", "0"},
        {"0711", "0", false, "0711 12345", "0071112345"},      // prefix for the outside line
        {"", "", false, "12345", "012345"},
        {"0711", "", false, "Tel.: keine", ""},
        {"0711", "", true, "0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeCanonicalPhoneNumber(Parts(c.area, c.prefix, c.international), c.number, 0, 49), c.expected)
            << c.number << (c.international ? " international" : " national");
}

TEST(Phone, LongNumbersKeepAtMostHundredBehindACut)
{
    const QString longNumber = "+" + QString(150, QLatin1Char('1'));
    // The limit applies to the digits after the plus: of 150 ones 100 remain, and the 00 comes on
    // top, making 102 characters.
    EXPECT_EQ(MakeCanonicalPhoneNumber(Parts("", "", false), longNumber, 0, 49), "00" + QString(100, QLatin1Char('1')));
}

TEST(Phone, PartsInWorkstationFile)
{
    const QString korva = ProgramFile("KORVA.INI");
    // The section number is the set and the key is the part. Key 1 is left out of set 0 and there
    // is no set 2, so both must read as empty.
    testsupport::WriteFile(korva, "[Canonical.0]\n0=0711\n2=1\n[Canonical.1]\n0=030\n1=0\n2=0\n");
    TCanonical c;
    c.LoadFromFile(korva);
    EXPECT_EQ(c.GetPart(0, 0), "0711");
    EXPECT_EQ(c.GetPart(0, 1), "");
    EXPECT_EQ(c.GetPart(1, 1), "0");
    EXPECT_EQ(c.GetPart(2, 0), "");
    // Set 1 is national with prefix 0, so the result is 0, then 030, then 12345.
    EXPECT_EQ(MakeCanonicalPhoneNumber(c, "12345", 1, 49), "0030" "12345");

    c.SetPart(0, 1, "9");
    c.SaveToFile(korva);
    // A second object does the reading, so the values must come from the file and not from memory.
    TCanonical again;
    again.LoadFromFile(korva);
    EXPECT_EQ(again.GetPart(0, 1), "9");
    EXPECT_EQ(again.GetPart(1, 0), "030");

    LoadGlobalCanonical();
    EXPECT_EQ(GlobalCanonical().GetPart(1, 0), "030");
    // This overload takes the parts from the global object loaded above, and must agree with the
    // call that was given them directly.
    EXPECT_EQ(MakeCanonicalPhoneNumber("12345", 1), "003012345");
    EXPECT_TRUE(GetCountryDialPrefix().startsWith('+'));
    EXPECT_TRUE(GetCountryDialPrefix().endsWith(' '));
}
