// Tests of price groups: loading and saving settings rows, factors, formulas, margins.
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "platform/db/dbconnection.h"
#include "platform/db/predicate.h"
#include "platform/db/sqltable.h"
#include "platform/formatsettings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <stdexcept>

namespace {

// Rows of the settings table "setup" in memory: Ident -> (StringItem, MemoItem).
class SettingsRowsFixture : public TSettingsRows {
public:
    QMap<int, QPair<QString, QString>> rows;
    // No row uses -1, so by default nothing fails. Set to an Ident, it makes both reading and
    // writing of that row throw, as a locked table would.
    int failingIdent = -1;
    // Records the successful posts only, in the order they arrive, so tests can check the write
    // order and which row was left out.
    QList<int> postOrder;

    // A missing row returns false and leaves both output texts as the caller set them.
    bool FindRow(int ident, QString& stringItem, QString& memoItem) override
    {
        if (ident == failingIdent)
            throw std::runtime_error("Tabelle gesperrt");
        const auto it = rows.constFind(ident);
        if (it == rows.constEnd())
            return false;
        stringItem = it->first;
        memoItem = it->second;
        return true;
    }
    // A null memoItem means the memo is not to be touched, which is different from an empty one. A
    // row that does not exist yet is created. The throw comes first, so a failed post changes
    // neither rows nor postOrder.
    void PostRow(int ident, const QString& stringItem, const QString* memoItem) override
    {
        if (ident == failingIdent)
            throw std::runtime_error("Tabelle gesperrt");
        postOrder << ident;
        rows[ident].first = stringItem;
        if (memoItem)
            rows[ident].second = *memoItem;
    }
    // Sets one column and creates the row if needed; the other column stays as it was, or empty in
    // a new row.
    void text(int ident, const QString& value) { rows[ident].first = value; }
    void memo(int ident, const QString& value) { rows[ident].second = value; }
};

// The currency settings are global and FormulaPreparation changes the price decimals, so each test
// starts from reset settings and does not depend on the order of the tests.
class PriceGroups : public ::testing::Test {
protected:
    void SetUp() override { ResetCurrencySettings(); }
};

} // namespace

// The groups are spread over several memo rows: 650 holds names, 651 factors, 660 formulas, 663
// notes. Line n of each belongs to the same group, and the names decide how many groups there are.
// Rows 964, 219 and 661 hold single values for all groups: default factor, calculation mode and
// percentage.
TEST_F(PriceGroups, LoadFromSettingsRows)
{
    SettingsRowsFixture t;
    // A number mark in front of a name is removed, so "#01Holz" becomes "Holz". "#12" and "#" have
    // no name behind the mark and stay whole.
    t.memo(650, QStringLiteral("#01Holz\r\n#02Metall\r\n#12\r\n#\r\nGlas"));
    // Factors are normalised while loading: the point turns into a comma and a missing operator
    // becomes "*", so "2.5" reads "*2,5". The blank line and the text without digits both end as
    // an empty factor.
    t.memo(651, QStringLiteral("2.5\r\n+10\r\n\r\nabc"));
    t.memo(660, QStringLiteral("vk*0.1\r\n(VK-EK)/2\r\n"));
    // Tabs part the note lines inside one group and line breaks part the groups. The blank second
    // line is needed to keep "nur eine" with the third group.
    t.memo(663, QStringLiteral("erste\tzweite\r\n\r\nnur eine"));
    t.text(964, QStringLiteral("3"));
    t.text(219, QStringLiteral("2"));
    t.text(661, QStringLiteral("20"));
    TPartsGroup g;
    g.LoadFromTable(t);
    ASSERT_EQ(g.Count(), 5);
    QStringList names;
    g.GetGroupNames(names);
    EXPECT_EQ(names, QStringList({"Holz", "Metall", "#12", "#", "Glas"}));
    for (int i = 0; i < g.Count(); ++i)
        EXPECT_EQ(g.GetGroup(i)->ID, i);
    EXPECT_EQ(g.GetGroup(0)->Factor, "*2,5");
    EXPECT_EQ(g.GetGroup(1)->Factor, "+10");
    EXPECT_EQ(g.GetGroup(2)->Factor, "");
    EXPECT_EQ(g.GetGroup(3)->Factor, "");
    EXPECT_EQ(g.GetGroup(0)->Formula, "VK*0,1");
    EXPECT_EQ(g.GetGroup(1)->Formula, "(VK-)/2");   // stored formulas are kept as other programs wrote them
    EXPECT_EQ(g.GetGroup(2)->Formula, "VKEK");
    EXPECT_EQ(g.GetGroup(0)->Notes, QStringList({"erste", "zweite"}));
    EXPECT_TRUE(g.GetGroup(1)->Notes.isEmpty());
    EXPECT_EQ(g.GetGroup(2)->Notes, QStringList({"nur eine"}));
    EXPECT_EQ(g.DefaultFactor, "3");
    EXPECT_EQ(g.CalcMode, 2);
    EXPECT_EQ(g.Percentage, 20);
    // Names are compared with their case, and an unknown name gives -1. The lookups by ID below
    // answer an unknown ID with an empty text.
    EXPECT_EQ(g.GroupIDByName("Metall"), 1);
    EXPECT_EQ(g.GroupIDByName("metall"), -1);
    EXPECT_EQ(g.GroupNameByID(4), "Glas");
    EXPECT_EQ(g.GroupNameByID(9), "");
    EXPECT_EQ(g.GetFormulaByID(9), "");
}

TEST_F(PriceGroups, MissingAndBadRowsGiveTheDefaults)
{
    struct Case { const char* percentage; int loaded; };
    // Numbers are limited to the range 0 to 100, so 150 becomes 100 and -5 becomes 0. Text that is
    // no number gives 100, not 0.
    for (const Case& c : {Case{"150", 100}, Case{"-5", 0}, Case{"x", 100}, Case{"55", 55}, Case{"", 100}}) {
        SettingsRowsFixture t;
        t.text(661, QString::fromUtf8(c.percentage));
        TPartsGroup g;
        g.LoadFromTable(t);
        EXPECT_EQ(g.Percentage, c.loaded) << c.percentage;
    }
    for (const char* mode : {"3", "-1", "eins"}) {
        SettingsRowsFixture t;
        t.text(219, QString::fromUtf8(mode));
        TPartsGroup g;
        // Starting from 1 shows that a bad mode is actively set back to 0 and the former value is
        // not kept.
        g.CalcMode = 1;
        g.LoadFromTable(t);
        EXPECT_EQ(g.CalcMode, 0) << mode;
    }
    SettingsRowsFixture empty;
    TPartsGroup g;
    // The 9 must vanish: loading replaces the default factor even if its row is missing. With no
    // names at all, one group "Alle" with factor "2" is created.
    g.DefaultFactor = QStringLiteral("9");
    g.LoadFromTable(empty);
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(g.GetGroup(0)->Name, "Alle");
    EXPECT_EQ(g.GetGroup(0)->Factor, "2");
    EXPECT_EQ(g.DefaultFactor, "2");
    EXPECT_EQ(g.Percentage, 100);

    // A table that fails halfway: the names already read are cleaned, a group is always there.
    SettingsRowsFixture failing;
    failing.memo(650, QStringLiteral("#1Holz"));
    // Row 663 throws after the names row could be read. The error must not leave LoadFromTable,
    // and the result is the single group "Alle", not "Holz".
    failing.failingIdent = 663;
    TPartsGroup h;
    h.LoadFromTable(failing);
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(h.GetGroup(0)->Name, "Alle");
}

TEST_F(PriceGroups, SaveWritesTheRowsInOrderAndLoadsBack)
{
    TPartsGroup g;
    // The returned pointer leads to the group inside g, so filling it changes what SaveToTable
    // writes.
    TPartGroup* a = g.AddGroup();
    a->Name = QStringLiteral("Holz");
    a->Factor = QStringLiteral("*1,5");
    a->Formula = QStringLiteral("VK*0,1");
    a->Notes = QStringList({"a", "b"});
    TPartGroup* b = g.AddGroup();
    b->Name = QStringLiteral("Metall");
    b->Factor = QStringLiteral("+3");
    b->ID = 1;
    g.Percentage = 40;
    g.CalcMode = 1;
    SettingsRowsFixture t;
    g.SaveToTable(t);
    // The order of writing is fixed here: the default factor and mode first, the notes last.
    EXPECT_EQ(t.postOrder, QList<int>({964, 219, 651, 650, 660, 661, 663}));
    EXPECT_EQ(t.rows[650].second, "Holz\r\nMetall\r\n");
    // A group without notes still writes its blank line; without it, the notes of later groups
    // would move up to the wrong group on loading.
    EXPECT_EQ(t.rows[663].second, "a\tb\r\n\r\n");
    EXPECT_EQ(t.rows[650].first, "");
    TPartsGroup back;
    back.LoadFromTable(t);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetGroup(0)->Notes, QStringList({"a", "b"}));
    EXPECT_EQ(back.GetGroup(1)->Factor, "+3");
    // The second group was given no formula, and an empty one loads as "VKEK".
    EXPECT_EQ(back.GetGroup(1)->Formula, "VKEK");
    EXPECT_EQ(back.Percentage, 40);
    EXPECT_EQ(back.CalcMode, 1);

    // One failing row does not stop the others, and its error is shown.
    QStringList boxes;
    // The hook answers in place of a real box, which would stop the test run. It holds a reference
    // to boxes, so it is removed again before that list goes out of scope.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{};
    });
    SettingsRowsFixture partly;
    partly.failingIdent = 651;
    g.SaveToTable(partly);
    SetMessageBoxHook({});
    // Only 651 is missing, and the rows after it are still written in the usual order.
    EXPECT_EQ(partly.postOrder, QList<int>({964, 219, 650, 660, 661, 663}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Tabelle gesperrt")) << boxes[0].toStdString();
}

TEST_F(PriceGroups, FactorTexts)
{
    // A factor is stored as one number, with the operator in its size: "+" adds 1000000000, "-"
    // adds 2000000000, and a multiplication is stored as it is. So "-3,5" becomes 2000000003.5.
    EXPECT_DOUBLE_EQ(EncodeFactor("+5"), 1000000005);
    EXPECT_EQ(DecodeFactor(1000000005), "+5,00");
    EXPECT_DOUBLE_EQ(EncodeFactor("-3,5"), 2000000003.5);
    EXPECT_EQ(DecodeFactor(2000000003.5), "-3,50");
    // Encoding rounds to two decimals, so 2,555 is stored as 2.56.
    EXPECT_DOUBLE_EQ(EncodeFactor("*2,555"), 2.56);
    EXPECT_DOUBLE_EQ(EncodeFactor("2,5"), 2.5);
    EXPECT_EQ(DecodeFactor(2.5), "*2,50");
    // Decoding writes no zero before the comma.
    EXPECT_EQ(DecodeFactor(0.5), "*,50");
    EXPECT_DOUBLE_EQ(EncodeFactor("abc"), 0);
    EXPECT_DOUBLE_EQ(EncodeFactor(""), 0);
    // Characters other than digits, operators and the first comma are dropped, so "1,5,5" shrinks
    // to "1,55". With true the operator is kept or "*" is added; with false only the number
    // remains. Of several operators the last counts, as "+-3" shows.
    EXPECT_EQ(ExtractFactorText("x 1,5,5 y", true), "*1,55");
    EXPECT_EQ(ExtractFactorText("+ 10 Euro", true), "+10");
    EXPECT_EQ(ExtractFactorText("+-3", true), "-3");
    EXPECT_EQ(ExtractFactorText("abc", true), "");
    EXPECT_EQ(ExtractFactorText("*2", false), "2");
    EXPECT_DOUBLE_EQ(ApplyFactor("*2,5", 10), 25);
    EXPECT_DOUBLE_EQ(ApplyFactor("+10", 10), 20);
    EXPECT_DOUBLE_EQ(ApplyFactor("-3", 10), 7);
    // RemoveFactor undoes ApplyFactor: 10 times 2,5 is 25, and 25 divided by 2,5 is 10 again. A
    // factor of 0 cannot be undone and gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(RemoveFactor("*2,5", 25), 10);
    EXPECT_DOUBLE_EQ(RemoveFactor("+10", 20), 10);
    EXPECT_DOUBLE_EQ(RemoveFactor("-3", 7), 10);
    EXPECT_DOUBLE_EQ(RemoveFactor("*0", 7), 0);
    // Every point becomes a comma, including a thousands point, and outer blanks go.
    EXPECT_EQ(NormaliseDecimalText("  1.234,5 "), "1,234,5");
}

// A factor text the code keeps is one that reads back with the same meaning: every kept text's
// code decodes to its operator and value; "/2" (stored as "*2"), a third decimal ("*2,555" as
// "*2,56") and a billion (which turns into "+") are not kept.
TEST_F(PriceGroups, FactorTextsTheCodeKeeps)
{
    // A null decoded text means that only the verdict is checked. The empty text counts as kept
    // but has no such check. 999999999,99 is the largest two-decimal value below the number that
    // marks "+".
    const struct Case { const char* text; bool kept; const char* decoded; } cases[] = {
        {"*2", true, "*2,00"},       {"2,5", true, "*2,50"},    {" +10 ", true, "+10,00"},
        {"-3,05", true, "-3,05"},    {"999999999,99", true, "*999999999,99"},
        {"", true, nullptr},         {"/2", false, nullptr},    {"*2,555", false, nullptr},
        {"1000000000", false, nullptr}, {"2x", false, nullptr}, {"*", false, nullptr},
        {"2,", false, nullptr},      {",5", false, nullptr},    {"+-3", false, nullptr},
        {"2*", false, nullptr},      {"VK*2", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FactorTextKept(QString::fromUtf8(c.text)), c.kept);
        if (c.decoded)
            EXPECT_EQ(DecodeFactor(EncodeFactor(QString::fromUtf8(c.text))), QString::fromUtf8(c.decoded));
    }
}

TEST_F(PriceGroups, FormulaPreparation)
{
    struct Case { const char* formula; int mode; const char* result; };
    // Mode 0 only cleans the formula, mode 1 puts in prices and mode 2 puts in signs. With VK 100
    // and EK 40, VKEK stands for the difference 60, so "VKEK*2+VK" gives "60,00*2+100,00". A
    // formula starting with an operator gets VKEK in front. An EK on its own is dropped, and so
    // are characters such as "%" and "^", whose surrounding blanks remain.
    const Case cases[] = {
        {"", 0, "VKEK"},
        {"*0,5", 0, "VKEK*0,5"},
        {"vk*0,1", 0, "VK*0,1"},
        {"(VK-EK)/2", 0, "(VK-)/2"},
        {"VKek % 2 ^ 3", 0, "VKEK  2  3"},
        {"{VK}", 0, "VK"},
        {"vk*0.1", 0, "VK*01"},           // a point is no decimal separator here
        {"VKEK*2+VK", 1, "60,00*2+100,00"},
        {"VKEK", 1, "60,00"},
        {"VKEK*2+VK", 2, "}*2+{"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareFormulaText(QString::fromUtf8(c.formula), c.mode, 100, 40), QString::fromUtf8(c.result)) << c.formula;
    // Decimal points have to be turned into commas before the preparation, or "0.1" ends up as
    // "01".
    EXPECT_EQ(PrepareFormulaText(NormaliseDecimalText("vk*0.1"), 0), "VK*0,1");
    // a price with more decimals than the mask keeps them (up to four): the profit is not rounded
    EXPECT_EQ(PrepareFormulaText("VKEK", 1, 18.3951, 13.39), "5,0051");
    EXPECT_EQ(PrepareFormulaText("VK", 1, 18.3951, 13.39), "18,3951");
    EXPECT_EQ(PrepareFormulaText("VK", 1, 1.23456, 0), "1,2346");
    // Mode 4 shows four decimals even where they are zeros, so 1.5 becomes "1,5000". The setting
    // is global and lasts until the next SetUp.
    CurrencyGlobals().PriceDecimalsMode = 4;
    EXPECT_EQ(PrepareFormulaText("VK", 1, 1.23456, 0), "1,2346");
    EXPECT_EQ(PrepareFormulaText("VK", 1, 1.5, 0), "1,5000");
    // Long formula text: linear, no crash.
    const QString longText = QString(100000, QLatin1Char('(')) + QStringLiteral("VK");
    EXPECT_EQ(PrepareFormulaText(longText, 0).size(), 100002);
}

TEST_F(PriceGroups, FactorOfAGroup)
{
    SettingsRowsFixture t;
    t.memo(650, QStringLiteral("A\r\nB\r\nC\r\nD"));
    // The factors cover the four cases: usable, worth 0, empty, and an addition too small for two
    // decimals. Row 964 is missing, so the default factor is "2" and is returned as "*2".
    t.memo(651, QStringLiteral("1,5\r\n0\r\n\r\n+0,001"));
    TPartsGroup g;
    g.LoadFromTable(t);
    EXPECT_EQ(g.GetFactorTextByIndex(0), "*1,5");
    EXPECT_EQ(g.GetFactorTextByIndex(1), "*2");      // worth 0: the default factor
    EXPECT_EQ(g.GetFactorTextByIndex(2), "*2");
    EXPECT_EQ(g.GetFactorTextByIndex(3), "+0,001");  // encodes to 1000000000: usable
    EXPECT_EQ(g.GetFactorTextByIndex(4), "*2");
    // An index outside the list, on either side, gives the default factor instead of an error.
    EXPECT_EQ(g.GetFactorTextByIndex(-1), "*2");
    auto r = g.GetCalcFactor(0);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Factor, "*1,5");
    r = g.GetCalcFactor(1);
    // Found tells a group's own factor from the default that stands in for it; the factor text is
    // usable in both cases.
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.Factor, "*2");
    EXPECT_FALSE(g.GetCalcFactor(77).Found);

    // "*0,001" has digits worth more than 0 but encodes to 0.
    TPartGroup* tiny = g.AddGroup();
    // The ID 5 differs from the position 4 on purpose: GetFactorTextByIndex goes by position,
    // GetCalcFactor by ID.
    tiny->ID = 5;
    tiny->Factor = QStringLiteral("*0,001");
    EXPECT_EQ(g.GetFactorTextByIndex(4), "*2");
    EXPECT_FALSE(g.GetCalcFactor(5).Found);
}

TEST_F(PriceGroups, ProfitMarginAndCaptions)
{
    SettingsRowsFixture t;
    t.memo(650, QStringLiteral("Holz\r\nMetall\r\nLeer"));
    t.memo(660, QStringLiteral("(VK-EK)/2\r\nVKEK*0,5+VK*0,1\r\n"));
    t.text(661, QStringLiteral("20"));
    TPartsGroup g;
    g.LoadFromTable(t);

    // Without a formula.
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(0, false, 2, 50, 10)), 10);
    // The case before this one takes 20 percent of 50, which is 10. With 0 as the third argument
    // the price comes back negated, and with -1 it comes back whole, though a price of -50 then
    // gives -10, again 20 percent.
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(0, false, 0, 50, 10)), -50);
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(0, false, -1, 50, 10)), 50);
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(0, false, -1, -50, 10)), -10);
    EXPECT_DOUBLE_EQ(g.CalcProfitCallback(0, false, 2, 50, 10), 10);
    // GetProfit takes the same values in another order, with the third argument of CalcProfit in
    // front.
    EXPECT_DOUBLE_EQ(double(g.GetProfit(2, 0, false, 50, 10)), 10);
    // With the group's formula.
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(0, true, 1, 100, 40)), 50);   // '(VK-)/2' gives VK / 2
    // VKEK is 100 - 40 = 60, so the formula gives 60 * 0,5 + 100 * 0,1 = 40.
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(1, true, 1, 100, 40)), 40);
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(2, true, 1, 100, 40)), 60);   // empty formula: VK - EK
    EXPECT_DOUBLE_EQ(double(g.CalcProfit(9, true, 1, 100, 40)), 60);   // unknown group
    // Margins.
    double markup = -1, margin = -1;
    // The profit of 60 is 150 percent of the purchase price 40 and 60 percent of the sales price
    // 100.
    g.CalcMarginPercents(2, 100, 40, markup, margin);
    EXPECT_DOUBLE_EQ(markup, 150);
    EXPECT_DOUBLE_EQ(margin, 60);
    // A price of 0 would be a divisor here; the percentage based on it becomes 0 instead.
    g.CalcMarginPercents(0, 0, 40, markup, margin);
    EXPECT_DOUBLE_EQ(margin, 0);
    g.CalcMarginPercents(0, 100, 0, markup, margin);
    EXPECT_DOUBLE_EQ(markup, 0);
    EXPECT_DOUBLE_EQ(margin, 100);
    // Captions.
    EXPECT_EQ(g.GetFormulaCaption(true, 2), "VKEK");
    EXPECT_EQ(g.GetFormulaCaption(true, 0), "(VK-)/2");
    EXPECT_EQ(g.GetFormulaCaption(true, 9), "VKEK");
    g.Percentage = 85;
    EXPECT_EQ(g.GetFormulaCaption(false, 0), "VK * 85%");
    // The percentage is padded to two digits.
    g.Percentage = 5;
    EXPECT_EQ(g.GetFormulaCaption(false, 0), "VK * 05%");
    QStringList modes;
    TPartsGroup::GetCalcModeNames(modes);
    EXPECT_EQ(modes, QStringList({"Aus", "VK/Fak berech.", "EK berechnen"}));
    EXPECT_EQ(TPartsGroup::IndexOfCalcMode("EK berechnen"), 2);
    // The position in the name list is the stored mode. Names are compared with their case, and an
    // unknown one falls back to 0, "Aus".
    EXPECT_EQ(TPartsGroup::IndexOfCalcMode("ek berechnen"), 0);
}

TEST_F(PriceGroups, LoadAndSaveOnTheSettingsTable)
{
    // Declared first so that it is destroyed last: the connection and the tables must be closed
    // before the folder goes.
    testsupport::TempFolder dir;
    db::DbConnection connection;
    connection.Open(dir.path());
    suitetables::CreateSuiteTables(connection);
    {
        // Rows as another program of the suite wrote them.
        db::SqlTable setup(&connection, QStringLiteral("setup"));
        // This table object lives only in the inner block, so it is closed before the rows are
        // read through a second one.
        setup.Open();
        auto row = [&](int ident, const QString& text, const QString& memo) {
            setup.Append();
            setup.FieldByName(QStringLiteral("Ident"))->SetAsInteger(ident);
            setup.FieldByName(QStringLiteral("StringItem"))->SetAsString(text);
            setup.FieldByName(QStringLiteral("MemoItem"))->SetAsString(memo);
            setup.Post();
        };
        row(650, QString(), QStringLiteral("#01Holz\r\n#02Metall\r\n"));
        row(651, QString(), QStringLiteral("*1.5\r\n+3\r\n"));
        row(660, QString(), QStringLiteral("vk*0.1\r\n"));
        row(661, QStringLiteral("150"), QString());
        row(964, QStringLiteral("2,5"), QString());
        // A row outside the price groups; it must still be there unchanged after saving.
        row(1, QStringLiteral("fremd"), QString());
    }

    db::SqlTable setup(&connection, QStringLiteral("setup"));
    setup.Open();
    // The adapter gives the real table the same interface as the in-memory rows, so LoadFromTable
    // and SaveToTable run unchanged on it.
    TSettingsTableRows rows(setup);
    TPartsGroup g;
    g.LoadFromTable(rows);
    ASSERT_EQ(g.Count(), 2);
    EXPECT_EQ(g.GetGroup(0)->Name, "Holz");
    EXPECT_EQ(g.GetGroup(1)->Name, "Metall");
    EXPECT_EQ(g.GetGroup(1)->ID, 1);
    EXPECT_EQ(g.GetGroup(0)->Factor, "*1,5");
    EXPECT_EQ(g.GetGroup(0)->Formula, "VK*0,1");
    EXPECT_EQ(g.GetGroup(1)->Formula, "VKEK");
    EXPECT_EQ(g.Percentage, 100);
    EXPECT_EQ(g.DefaultFactor, "2,5");
    EXPECT_EQ(g.CalcMode, 0);   // row 219 missing

    // Saving edits the existing rows and appends the missing ones, one row per Ident.
    g.GetGroup(1)->Name = QStringLiteral("Stahl");
    g.Percentage = 30;
    g.CalcMode = 2;
    g.SaveToTable(rows);
    for (int ident : {964, 219, 651, 650, 660, 661, 663}) {
        // A separate table object carries the filter; set on the shared one, it would also hide
        // rows from the load that follows.
        db::SqlTable check(&connection, QStringLiteral("setup"));
        check.Open();
        // Rows 219 and 663 did not exist before and must be appended once. For the other five a
        // count of 2 would mean that saving appended instead of editing.
        check.SetFilter(db::Predicate::Equal(QStringLiteral("Ident"), ident));
        check.SetFiltered(true);
        EXPECT_EQ(check.RecordCount(), 1) << ident;
    }
    TPartsGroup back;
    TSettingsTableRows again(setup);
    back.LoadFromTable(again);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetGroup(1)->Name, "Stahl");
    EXPECT_EQ(back.Percentage, 30);
    EXPECT_EQ(back.CalcMode, 2);
    QString other;
    EXPECT_TRUE(ReadSettingString(again, 1, other, QString()));
    EXPECT_EQ(other, "fremd");
    // A missing row returns false and puts the given default into the output text.
    EXPECT_FALSE(ReadSettingString(again, 12345, other, QStringLiteral("nichts")));
    EXPECT_EQ(other, "nichts");
}
