// Tests of the word search filter: parsing, matching, many stars staying fast.
#include <gtest/gtest.h>

#include "foundation/wordfilter.h"

// Blanks separate the words, and each word is wrapped in stars so that it matches anywhere in a
// text. One filter object is parsed into again and again, so each call must replace the earlier
// patterns and flag.
TEST(WordFilter, Parse)
{
    TSearchFilter f;
    ParseSearchFilter("  schraube   *m8 ", f);
    EXPECT_EQ(f.Patterns, (QStringList{"*schraube*", "*m8*"}));
    EXPECT_TRUE(f.HasBlankOrStar);
    ParseSearchFilter("mutter*", f);
    // A star already there is not doubled.
    EXPECT_EQ(f.Patterns, (QStringList{"*mutter*"}));
    EXPECT_TRUE(f.HasBlankOrStar);
    ParseSearchFilter(" mutter ", f);
    // Outer blanks are cut off before the flag is set.
    EXPECT_FALSE(f.HasBlankOrStar);
    ParseSearchFilter("    ", f);
    EXPECT_TRUE(f.Patterns.isEmpty());
    // No patterns means no match, not a match with everything.
    EXPECT_FALSE(MatchSearchFilter("anything", f));
}

// All words must occur, in any order and regardless of case, umlauts included.
TEST(WordFilter, Match)
{
    struct Case {
        const char* search;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"schraube m8", "Sechskantschraube M8 verzinkt", true},
        {"schraube m8", "Schraube M10", false},
        {"m8 schraube", "Sechskantschraube M8", true},
        {"ÄRMEL", "kurzärmelig", true},
        {"s?hraube", "Schraube", true},
        {"sch*be", "Schraube", true},
        {"sch*xe", "Schraube", false},
        {"*", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        TSearchFilter f;
        ParseSearchFilter(QString::fromUtf8(c.search), f);
        EXPECT_EQ(MatchSearchFilter(QString::fromUtf8(c.text), f), c.match) << c.search << " / " << c.text;
    }
}

TEST(WordFilter, ManyStarsStayFast)
{
    const QString text = QString(20000, 'a');
    // Trying all ways to spread eleven a's over 20000 letters would practically never end.
    EXPECT_FALSE(MatchesMask(text, QString("*a*a*a*a*a*a*a*a*a*a*b*")));
}
