// Tests of booking cell texts: amounts with their currency, kinds as words, group names.
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "foundation/currency.h"
#include "foundation/drawingsetup.h"
#include "foundation/pricegroups.h"
#include "platform/db/memtable.h"
#include "tablegrids/gridtextlayout.h"

using namespace db;

namespace {

// One booking record; CellText rewrites the given field's text.
struct BookingRow {
    // An amount that is added to EU_, not a percentage. With EU_ at 100 both readings give 119;
    // the test with the large amounts tells them apart.
    double steuer = 19;
    // Chooses the suffix of the amounts: the euro sign when false, 2.W. when true.
    bool dm = false;
    // Decides not only the text of WIN but also those of EINH, STK, DEZ and ZA in the same record.
    int win = 0;
    // Matters for the text of WIN when that is 2: with 6 it reads Verrechnung, with 1 storniert.
    int za = 0;
};

class GridTextLayoutTest : public ::testing::Test {
protected:
    // Holds the fields the layout rewrites and, at the end, four whose texts must stay as they
    // are.
    MemTable table{QList<FieldDef>{{"EU_", FieldType::Float, 0, false},
                                   {"STEUER", FieldType::Float, 0, false},
                                   {"DM", FieldType::Boolean, 0, false},
                                   {"EKEU", FieldType::Float, 0, false},
                                   {"VKEU", FieldType::Float, 0, false},
                                   {"WIN", FieldType::Integer, 0, false},
                                   {"ZA", FieldType::Integer, 0, false},
                                   {"DEZ", FieldType::String, 10, false},
                                   {"GRUP", FieldType::Integer, 0, false},
                                   {"STK", FieldType::Float, 0, false},
                                   {"EINH", FieldType::String, 10, false},
                                   {"Stock", FieldType::Float, 0, false},
                                   {"Bezeichnung1", FieldType::String, 40, false},
                                   {"Verkauf", FieldType::Float, 0, false},
                                   {"Einkauf", FieldType::Float, 0, false}}};

    // Currency settings and the drawing setup live outside the fixture, so each test starts by
    // putting them into a known state.
    void SetUp() override
    {
        ResetCurrencySettings();
        PartsDataDrawingSetup().HidePurchasePrices = false;
        table.Open();
    }
    // The amounts test leaves the flag set, and a failed test could too. Clearing it here keeps
    // purchase prices visible for tests outside this fixture.
    void TearDown() override { PartsDataDrawingSetup().HidePurchasePrices = false; }

    void setRow(const BookingRow& row)
    {
        // The table holds at most one record: the first call appends it and later calls edit it.
        // The record just written therefore stays the current one, which the layout reads.
        if (table.RecordCount() == 0)
            table.Append();
        else
            table.Edit();
        table.FieldByName("STEUER")->SetAsFloat(row.steuer);
        table.FieldByName("DM")->SetAsBoolean(row.dm);
        table.FieldByName("WIN")->SetAsInteger(row.win);
        table.FieldByName("ZA")->SetAsInteger(row.za);
        table.Post();
    }

    // The text to rewrite is passed in and not stored in the field. For EU_ the 100 comes from the
    // text, while the 19 to add and the currency come from the record.
    QString cell(const char* field, const QString& text, const BookingRow& row = {}, int mode = 4)
    {
        setRow(row);
        TSimpleGridTextLayoutMethode layout(&table, mode);
        QString out = text;
        layout.CellText(nullptr, table.FieldByName(field), out);
        return out;
    }
};

TEST_F(GridTextLayoutTest, AmountsCarryTheCurrencyOfTheRecord)
{
    // The first amount is the text itself, the second adds STEUER: 100 + 19 = 119.
    EXPECT_EQ(cell("EU_", "100"), QString::fromUtf8("100,00 € / 119,00 €"));
    EXPECT_EQ(cell("EU_", "100", {19, true}), QStringLiteral("100,00 2.W. / 119,00 2.W."));
    EXPECT_EQ(cell("VKEU", "1234,5"), QString::fromUtf8("1.234,50 €"));
    // Only EU_ shows a second amount; the other money fields show their own value alone.
    EXPECT_EQ(cell("STEUER", "19"), QString::fromUtf8("19,00 €"));
    EXPECT_EQ(cell("EKEU", "7"), QString::fromUtf8("7,00 €"));
    PartsDataDrawingSetup().HidePurchasePrices = true;
    // The flag hides EKEU alone. EU_ and VKEU, checked next with the flag still set, keep their
    // amounts.
    EXPECT_EQ(cell("EKEU", "7"), QStringLiteral("*"));
    EXPECT_EQ(cell("EU_", "100"), QString::fromUtf8("100,00 € / 119,00 €"));
    EXPECT_EQ(cell("VKEU", "7"), QString::fromUtf8("7,00 €"));
}

TEST_F(GridTextLayoutTest, BookingKindsAsWords)
{
    struct Case { const char* field; const char* text; int win; int za; const char* expected; };
    // The passed text decides, not the stored number: x gives an empty text although the record
    // holds WIN 0, which would read Eingang. Numbers without a word, such as 9 and -1, stay as
    // they are, but 4 becomes empty. For DEZ and ZA, 10000 turns into Konto-Ausgleich under WIN 0
    // and 7 and into an empty text under WIN 3 and 2.
    const Case cases[] = {
        {"WIN", "2", 2, 6, "Verrechnung"},
        {"WIN", "2", 2, 1, "storniert"},
        {"WIN", "0", 0, 0, "Eingang"},
        {"WIN", "1", 1, 0, "Ausgang"},
        {"WIN", "3", 3, 0, "umgebucht"},
        {"WIN", "4", 4, 0, ""},
        {"WIN", "5", 5, 0, "Einzahlung"},
        {"WIN", "7", 7, 0, "Konto"},
        {"WIN", "9", 9, 0, "9"},
        {"WIN", "-1", -1, 0, "-1"},
        {"WIN", "x", 0, 0, ""},
        {"EINH", "Stk", 5, 0, "."},
        {"EINH", "Stk", 4, 0, "Stk"},
        {"STK", "3", 5, 0, "."},
        {"DEZ", "10000", 0, 0, "Konto-Ausgleich"},
        {"DEZ", "4711", 1, 0, ""},
        {"DEZ", "10000", 3, 0, ""},
        {"ZA", "10000", 7, 0, "Konto-Ausgleich"},
        {"ZA", "4711", 1, 0, ""},
        {"ZA", "10000", 2, 0, ""},
    };
    for (const Case& c : cases) {
        BookingRow row;
        row.win = c.win;
        row.za = c.za;
        EXPECT_EQ(cell(c.field, QString::fromUtf8(c.text), row), QString::fromUtf8(c.expected))
            << c.field << " " << c.text << " WIN " << c.win << " ZA " << c.za;
    }
}

TEST_F(GridTextLayoutTest, GroupNumberBecomesItsName)
{
    // The groups belong to the application settings, not to the fixture. They are cleared first so
    // that number 1 is unique, and again at the end so that later tests do not find this group.
    TPartsGroup& groups = *GetTorvelSettings().PriceGroups;
    groups.Clear();
    TPartGroup* group = groups.AddGroup();
    group->ID = 1;
    group->Name = QStringLiteral("Kleinteile");
    EXPECT_EQ(cell("GRUP", "1"), QStringLiteral("Kleinteile"));
    groups.Clear();
}

TEST_F(GridTextLayoutTest, OtherFieldsModesAndErrorsKeepTheText)
{
    // These names resemble the money and quantity fields above, but no rule applies to them, so
    // the number is not even formatted.
    for (const char* field : {"Stock", "Bezeichnung1", "Verkauf", "Einkauf"})
        EXPECT_EQ(cell(field, "12,5"), QStringLiteral("12,5")) << field;
    // Mode 3 leaves a field alone that mode 4 rewrites.
    EXPECT_EQ(cell("EU_", "100", {}, 3), QStringLiteral("100"));

    // A table without the fields the rules read: the text stays.
    MemTable bare{QList<FieldDef>{{"EU_", FieldType::Float, 0, false}, {"WIN", FieldType::Integer, 0, false}}};
    bare.Open();
    bare.Append();
    bare.Post();
    TSimpleGridTextLayoutMethode layout(&bare, 4);
    QString text = QStringLiteral("100");
    // The second amount and the currency need STEUER and DM, which this table lacks. The text must
    // come back whole, not half rewritten.
    layout.CellText(&bare, bare.FieldByName("EU_"), text);
    EXPECT_EQ(text, QStringLiteral("100"));
    text = QStringLiteral("2");
    // WIN 2 needs ZA to choose its word, so without that field the number stays. WIN 1 needs no
    // other field and still becomes Ausgang below.
    layout.CellText(&bare, bare.FieldByName("WIN"), text);
    EXPECT_EQ(text, QStringLiteral("2"));
    text = QStringLiteral("1");
    layout.CellText(&bare, bare.FieldByName("WIN"), text);
    EXPECT_EQ(text, QStringLiteral("Ausgang"));
    // Without a field there is no rule to choose, and the text from the call before is kept.
    layout.CellText(&bare, nullptr, text);
    EXPECT_EQ(text, QStringLiteral("Ausgang"));
    EXPECT_TRUE(layout.LayoutName().isEmpty());
    EXPECT_EQ(layout.Reserved(), 0);
}

} // namespace

namespace {

// Amounts with more than 15 digits print every cent, as the print and the export pass them:
// the field's display text.
TEST_F(GridTextLayoutTest, AmountsBeyondFifteenDigitsKeepTheirCents)
{
    // Writes STEUER first; the other amounts are added by a second edit of the same record. The
    // total of the EU_ case is 12.199.999.999.998,78 + 2.317.999.999.999,77 =
    // 14.517.999.999.998,55.
    setRow({2317999999999.77, false});
    table.Edit();
    table.FieldByName("EU_")->SetAsFloat(12199999999998.78);
    table.FieldByName("VKEU")->SetAsFloat(922337203685477.5);
    table.FieldByName("EKEU")->SetAsFloat(-12345678901234.56);
    table.Post();
    struct Case { const char* field; const char* expected; };
    const Case cases[] = {
        {"EU_", "12.199.999.999.998,78 € / 14.517.999.999.998,55 €"},
        {"VKEU", "922.337.203.685.477,50 €"},
        {"EKEU", "-12.345.678.901.234,56 €"},
        {"STEUER", "2.317.999.999.999,77 €"},
    };
    TSimpleGridTextLayoutMethode layout(&table, 4);
    for (const Case& c : cases) {
        Field* field = table.FieldByName(c.field);
        // Starts from the display text rather than a literal, so digits lost in turning the stored
        // double into text would show up here too.
        QString text = field->DisplayText();
        layout.CellText(&table, field, text);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.field;
    }
}

} // namespace
