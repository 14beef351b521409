// Tests of edit masks: fitting texts, typing with literals, compiling, deleting, pasting.
#include <gtest/gtest.h>

#include <QString>

#include "editcontrols/editmask.h"

namespace {

TCompiledMask Compile(const QString& mask)
{
    TCompiledMask m;
    CompileMask(mask, m);
    return m;
}

// Types the characters one by one at the end, as an edit does.
QString Type(const QString& mask, const QString& keys)
{
    const TCompiledMask m = Compile(mask);
    QString text;
    int caret = 0, selEnd = 0;
    AppendMaskLiterals(text, m, 0, caret, selEnd);   // leading literals, as an empty edit shows them
    for (QChar k : keys) {
        // The selection starts and ends at the caret, so a key inserts and replaces nothing. A
        // refused key leaves text and caret alone, and the next one goes on from there.
        int selEnd = caret;
        InsertMaskText(text, QString(k), m, selEnd, caret);
    }
    return text;
}

// The fitted text, or "<fail>".
QString Fit(const QString& mask, QString text, bool complete)
{
    int end = 0;
    // ApplyMask rewrites the text while fitting and reports failure by a negative result, so the
    // text is taken by value and returned only on success.
    return ApplyMask(text, Compile(mask), complete, end) >= 0 ? text : QStringLiteral("<fail>");
}

bool Accepts(const TCompiledMask& m, int index, QChar ch) { return MaskCharAllowed(m.Items[size_t(index)], ch); }

} // namespace

TEST(EditMask, FittingTable)
{
    struct Case {
        const char* mask;
        const char* text;
        // When true, each required position must be filled: "12.3" passes "00!.00" as a text still
        // being typed but fails as a finished one.
        bool complete;
        const char* expected;
    };
    // In "!(.,,)," the round list names what may stand for the literal after it, so a "." in the
    // text comes out as ",".
    const Case cases[] = {
        {"00!.00", "12.34", false, "12.34"},
        {"00!.00", "12.34", true, "12.34"},
        {"00!.00", "12.3", false, "12.3"},
        {"00!.00", "12.3", true, "<fail>"},
        {"00!.00", "1234", false, "1234"},          // a skipped literal is not inserted
        {"00!.00", "12345", false, "<fail>"},
        {"00!.00", "1a", false, "<fail>"},
        {"<l>ll", "ab", false, "AB"},
        {"<u>ll", "AB", false, "ab"},
        {"<ul>ll", "Ab", false, "ab"},              // both flags: lower case
        {"<l/l>ll", "ab", false, "ab"},             // "/" clears
        {"<l>l<u/l>l", "aB", false, "Ab"},
        {"9{8}!(.,,),9{2}", "12.5", false, "12,5"},
        {"9{8}!(.,,),9{2}", "12,5", false, "12,5"},
        {"!(ab)x", "x", false, "<fail>"},           // only the set stands for the literal
        {"!(ab)x", "b", false, "x"},
        {"0 0:0.0", "1234", false, "1234"},         // blanks, colons, points skipped
        {"<l>ll", QT_TR_NOOP("\u00e4\u00f6"), false, "\u00c4\u00d6"},
        {"l", "\u20ac", false, "<fail>"},           // euro sign: byte $80, no letter
        {"C", "\u20ac", false, "\u20ac"},
        {"C(a)", "\u4e2d", false, "\u4e2d"},        // no Windows-1252 byte: open and excluding only
        {"C[a]", "\u4e2d", false, "<fail>"},
        {"", "", true, ""},
        {"", "x", false, "<fail>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fit(QString::fromUtf8(c.mask), QString::fromUtf8(c.text), c.complete), QString::fromUtf8(c.expected))
            << c.mask << " / " << c.text << " / " << c.complete;
}

TEST(EditMask, TypingAppendsFollowingLiterals)
{
    EXPECT_EQ(Type("00!.00", "123"), "12.3");
    EXPECT_EQ(Type("00!.00", "12x3"), "12.3");
    EXPECT_EQ(Type("9{2}!(.,,),9{2}", "12.5"), "12,5");
    // The "(" comes from the leading literals of the empty edit; the ")" is added after the third
    // digit without a key of its own.
    EXPECT_EQ(Type("!#(000!#)", "123"), "(123)");
    EXPECT_EQ(Type("<l>llll", "abcd"), "ABCD");
}

TEST(EditMask, CompilerConstructs)
{
    {
        // For C, a square list admits only its characters, while a round list, as below, shuts
        // them out. For 9 the square list adds to the digits instead.
        const TCompiledMask m = Compile("C[ab]");
        ASSERT_EQ(m.Count, 1);
        EXPECT_TRUE(Accepts(m, 0, 'a'));
        EXPECT_TRUE(Accepts(m, 0, 'b'));
        EXPECT_FALSE(Accepts(m, 0, 'c'));
        EXPECT_TRUE(m.Items[0].Flags & mfRequired);
    }
    {
        const TCompiledMask m = Compile("C(ab)");
        EXPECT_FALSE(Accepts(m, 0, 'a'));
        EXPECT_FALSE(Accepts(m, 0, 'b'));
        EXPECT_TRUE(Accepts(m, 0, 'c'));
        EXPECT_TRUE(Accepts(m, 0, '1'));
    }
    {
        const TCompiledMask m = Compile("9[+-]");
        EXPECT_TRUE(Accepts(m, 0, '5'));
        EXPECT_TRUE(Accepts(m, 0, '+'));
        EXPECT_TRUE(Accepts(m, 0, '-'));
        EXPECT_FALSE(Accepts(m, 0, 'x'));
        EXPECT_FALSE(m.Items[0].Flags & mfRequired);
    }
    {
        const TCompiledMask m = Compile("a(#)x)c[]");   // "#)" escapes; empty list keeps c open
        ASSERT_EQ(m.Count, 2);
        EXPECT_TRUE(Accepts(m, 0, ')'));
        EXPECT_TRUE(Accepts(m, 0, 'x'));
        EXPECT_TRUE(Accepts(m, 0, 'Z'));
        EXPECT_TRUE(Accepts(m, 1, '%'));
        EXPECT_FALSE(m.Items[1].Exclude);
    }
    {
        const TCompiledMask m = Compile("L");
        // The multiplication and division signs at 0xD7 and 0xF7 count as letters here, while the
        // micro sign at 0xB5 does not.
        for (int byte : {0xA8, 0xB8, 0xC0, 0xD7, 0xF7, 0xFF})
            EXPECT_TRUE(Accepts(m, 0, QChar(char16_t(byte)))) << byte;
        EXPECT_FALSE(Accepts(m, 0, QChar(char16_t(0xB5))));
        EXPECT_FALSE(Accepts(m, 0, '1'));
    }

    struct Count {
        const char* mask;
        int count;
    };
    // A repeat count applies to the position before it, so "00{2}0" gives 1 + 2 + 1 = 4. An
    // unclosed bracket drops its position, and a count that cannot be read as a number, such as x
    // or one with too many digits, gives 0. A readable but huge one is cut to MaxMaskPositions.
    const Count counts[] = {
        {"0{3}", 3}, {"0{0}", 0}, {"0{x}", 0}, {"0{-4}", 0}, {"0{3", 0}, {"0{3 00", 0}, {"00{2}0", 4},
        {"0[12", 0}, {"![ab", 0}, {"!", 0}, {"!(ab)", 0}, {"0!#", 1}, {"?%&*", 0}, {"<ul", 0},
        {"0{1000000000}", MaxMaskPositions}, {"0{99999999999999999999}", 0},
    };
    for (const Count& c : counts)
        EXPECT_EQ(Compile(c.mask).Count, c.count) << c.mask;

    // Each character in the brackets becomes a literal position of its own; "#]" is one character,
    // so four positions result.
    const TCompiledMask group = Compile("![ab#]c]");
    ASSERT_EQ(group.Count, 4);
    QString literals;
    for (const TMaskItem& item : group.Items) {
        EXPECT_EQ(item.Kind, 1);
        literals += QChar(item.Char);
    }
    EXPECT_EQ(literals, "ab]c");
    // A closing bracket after "!" stands for itself, but an opening one would start a group and
    // needs the "#".
    const TCompiledMask bracket = Compile("!]!#[");
    ASSERT_EQ(bracket.Count, 2);
    EXPECT_EQ(bracket.Items[0].Char, u']');
    EXPECT_EQ(bracket.Items[1].Char, u'[');

    TCompiledMask m = Compile("000");
    EXPECT_EQ(m.Count, 3);
    EXPECT_GE(m.Capacity, m.Count);
    ClearMask(m);
    EXPECT_EQ(m.Count, 0);
    EXPECT_EQ(m.Capacity, 0);
}

TEST(EditMask, DeletingAndBackspace)
{
    const TCompiledMask m = Compile("99!-99");
    // Backspace at the end of "12-": delete, append literals, trim.
    QString text = "12-";
    int end = DeleteMaskRange(text, m, 2, 2);
    EXPECT_EQ(end, 2);
    int caret = 2, selEnd = 2;
    // Both digits are in, so the hyphen is due and comes straight back. Trimming at 2 then takes
    // it together with the digit before it; without that step, backspace would not get past a
    // literal.
    AppendMaskLiterals(text, m, end, selEnd, caret);
    EXPECT_EQ(text, "12-");
    TrimMaskLiterals(text, m, end);
    EXPECT_EQ(text, "1");

    // Deleting a range refits the rest; a rest that does not fit loses characters.
    const TCompiledMask d = Compile("00!.00");
    text = "12.34";
    // The end of the range is exclusive: 3 to 4 takes out just the "3".
    EXPECT_EQ(DeleteMaskRange(text, d, 3, 4), 4);
    EXPECT_EQ(text, "12.4");
    text = "12.34";
    EXPECT_EQ(DeleteMaskRange(text, d, 0, 1), 2);   // "2.34" does not fit: ".34" neither, "34" does
    EXPECT_EQ(text, "34");
    const TCompiledMask letters = Compile("LL00");
    text = "ab12";
    // With "a" gone, "b12", "12" and "2" each fail on a position that needs a letter, so
    // characters go until nothing is left.
    EXPECT_EQ(DeleteMaskRange(text, letters, 0, 1), 0);   // nothing fits until the text is empty
    EXPECT_EQ(text, "");

    // Trimming only acts on a literal with an input before it.
    QString t = "1";
    TrimMaskLiterals(t, m, 1);
    EXPECT_EQ(t, "1");
    TrimMaskLiterals(t, Compile("!-0"), 0);
    EXPECT_EQ(t, "1");
}

TEST(EditMask, PastingKeepsTheLongestFittingPrefix)
{
    const TCompiledMask m = Compile("00!.00");
    QString text;
    int selStart = 0, selEnd = 0;
    // Four digits fill the mask's four inputs, the point being skipped, and the fifth fits
    // nowhere. The result is true although three characters were dropped.
    EXPECT_TRUE(InsertMaskText(text, "1234567", m, selEnd, selStart));
    EXPECT_EQ(text, "1234");
    EXPECT_EQ(selStart, 4);

    text = "12.34";
    selStart = 0;
    selEnd = 5;   // replaces the selection
    EXPECT_TRUE(InsertMaskText(text, "9", m, selEnd, selStart));
    EXPECT_EQ(text, "9");

    text = "12";
    selStart = selEnd = 2;
    EXPECT_FALSE(InsertMaskText(text, "x", m, selEnd, selStart));
    EXPECT_EQ(text, "12");
    EXPECT_EQ(selStart, 2);
}

TEST(EditMask, BadInputStaysBounded)
{
    // The mask is longer than the limit and ends in openers that are not closed; compiling has to
    // stop at MaxMaskPositions.
    QString huge(100000, u'0');
    huge += "{[(!<";
    TCompiledMask m;
    CompileMask(huge, m);
    EXPECT_EQ(m.Count, MaxMaskPositions);

    const TCompiledMask small = Compile("99!-99");
    QString text;
    int s = 0, e = 0;
    const QString megabyte(1 << 20, u'7');
    EXPECT_TRUE(InsertMaskText(text, megabyte, small, e, s));
    EXPECT_EQ(text, "7777");
    // A text far longer than the mask may already be there before a deletion; refitting cuts it to
    // the four digits.
    text = megabyte;
    DeleteMaskRange(text, small, 3, 3);
    EXPECT_EQ(text, "7777");
}
