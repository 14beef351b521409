// Tests of the quantity display modes and their masks.
#include <gtest/gtest.h>

#include "foundation/quantityformat.h"
#include "platform/numfmt.h"

TEST(QuantityFormat, ModesGiveTheirMasks)
{
    struct Case {
        int mode;
        const char* mask;
    };
    // Modes 0 to 3 each have their own mask, while 4 and -1 stand for values outside that range.
    // They share the mask without fixed decimals, yet the mode itself reads back unchanged.
    const Case cases[] = {
        {0, "0.###"},
        {1, "0.0##"},
        {2, "0.00#"},
        {3, "0.000"},
        {4, "######.###"},
        {-1, "######.###"},
    };
    for (const Case& c : cases) {
        SetQuantityFormatMode(c.mode);
        EXPECT_EQ(QuantityFormatMode(), c.mode);
        EXPECT_EQ(GetQuantityMask(), c.mask) << c.mode;
        EXPECT_EQ(GetQuantityDisplayMask(), QString(c.mask) + "##") << c.mode;
    }
    SetQuantityFormatMode(2);
    EXPECT_EQ(FormatFloat(GetQuantityMask(), 2.5), "2,50");
    EXPECT_EQ(FormatFloat(GetQuantityDisplayMask(), 2.1234567), "2,12346");
    // The mode outlives this test, so it is left at 0.
    SetQuantityFormatMode(0);
}
