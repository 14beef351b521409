// Tests of tiered prices: storing and reading, descriptions, damaged streams, missing fields.
#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "partlines/stepprices.h"
#include "platform/db/memtable.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh table in memory with one posted article: sales price 100, unit "Stk" and
// tax rate 19. The helpers edit that record, and the expected prices follow from these values.
class StepPrices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The currency settings are shared by the whole program and some tests change them, so
        // they are reset both before and after each test.
        ResetCurrencySettings();
        table.SetFields(suitetables::ArtikelMainDef().fields);
        table.Open();
        table.Append();
        table.FieldByName("VKEU")->SetAsFloat(100);
        table.FieldByName("EINH")->SetAsString("Stk");
        table.FieldByName("MWST")->SetAsFloat(19);
        table.Post();
    }
    void TearDown() override { ResetCurrencySettings(); }

    // The values of a tier are text, quantity, price and discount percent. Saving only fills the
    // field of the current record, so Edit has to come before it and Post after it.
    void StoreTiers(std::initializer_list<TStepPrice> tiers)
    {
        TStepPrices p;
        for (const TStepPrice& t : tiers)
            p.Add() = t;
        table.Edit();
        p.SaveToDataSet(table);
        table.Post();
    }
    // Puts raw bytes into the field in which SaveToDataSet keeps the tiers, so a test can present
    // a damaged or empty stream.
    void StoreBytes(const QByteArray& bytes)
    {
        table.Edit();
        table.FieldByName("THUMBNAIL")->SetAsBytes(bytes);
        table.Post();
    }
    QString Describe(bool firstOnly, bool net = true, bool second = false)
    {
        // Starts with a text that no description contains, so a call that leaves it untouched is
        // noticed.
        QString text = "vorher";
        TStepPrices p;
        p.GetDescription(table, second, text, firstOnly, net);
        return text;
    }

    db::MemTable table;
};

TEST_F(StepPrices, SavedSortedAndReadWithPricesFromTheSalesPrice)
{
    // Stored out of order on purpose. Loading gives them by quantity and works out each price from
    // the sales price: 100 less 10% is 90, whatever price was stored, and 100 less 20% is 80.
    StoreTiers({{"zehn", 10, 0, 20}, {"", 1, 0, 0}, {"fünf", 5, 50, 10}});
    TStepPrices p;
    p.LoadFromDataSet(table);
    ASSERT_EQ(p.Count(), 3);
    EXPECT_EQ(p.Items(0).AValue, 1);
    EXPECT_EQ(p.Items(1).AValue, 5);
    EXPECT_EQ(p.Items(2).AValue, 10);
    EXPECT_EQ(p.Items(1).Price, 90);      // the stored 50 is replaced
    EXPECT_EQ(p.Items(2).Price, 80);
    EXPECT_EQ(p.Items(0).Price, 100);
    EXPECT_EQ(p.Items(1).Info, "fünf");
    EXPECT_EQ(p.UnitText, " Stk");
    EXPECT_EQ(p.GetValueList(false), "1=100\r\n5=90\r\n10=80");
}

TEST_F(StepPrices, StreamLayout)
{
    StoreTiers({{"a", 5, 0, 0}});
    // The parts with zero bytes need an explicit length, as the text would otherwise end at the
    // first zero. The literal is split before some letters because they would be read as part of
    // the hex escape.
    const QByteArray expected = QByteArray("TPF0\x13TEKInfoLinesWrapper") +
                                QByteArray("\x00\x0aStepPrices\x0e\x01\x04Info\x06\x01" "a\x06" "AValue\x05", 30) +
                                QByteArray("\x00\x00\x00\x00\x00\x00\x00\xA0\x01\x40\x00\x00\x00\x00", 14);
    EXPECT_EQ(table.FieldByName("THUMBNAIL")->AsBytes().toHex(' '), expected.toHex(' '));
}

TEST_F(StepPrices, Descriptions)
{
    // The first tier costs 90 net, or 90 * 1.19 = 107,10 gross. The second is 100 less 12.345% =
    // 87.655, shown as 87,66, and its percentage is rounded to 12,35.
    StoreTiers({{"Staffel", 5, 50, 10}, {"", 12.5, 0, 12.345}});
    EXPECT_EQ(Describe(true), QString::fromUtf8("Ab 5 Stk = 90,00 \u20AC 10% Staffel"));
    EXPECT_EQ(Describe(true, false), QString::fromUtf8("Ab 5 Stk = 107,10 \u20AC 10% Staffel"));
    EXPECT_EQ(Describe(false), QString::fromUtf8("Ab 5 Stk = 90,00 \u20AC 10% Staffel\r\n"
                                                 "Ab 12,5 Stk = 87,66 \u20AC 12,35%"));
    // The second currency multiplies by its factor, so 90 becomes 180,00.
    KVCurrencySetup().AlterCurrency.Factor = 2;
    EXPECT_EQ(Describe(true, true, true), "Ab 5 Stk = 180,00 2.W. 10% Staffel");
    TAlterCurrencyInfo& second = GetTorvelSettings().AlterCurrency;
    // The reference points into the shared settings, so a copy is kept and put back once the
    // suffix has been checked.
    const TAlterCurrencyInfo before = second;
    second.Active = true;
    second.Suffix = " SFr";
    EXPECT_EQ(Describe(true, false, true), "Ab 5 Stk = 214,20 SFr 10% Staffel");
    second = before;
    TStepPrices p;
    p.LoadFromDataSet(table);
    // The factor 2 still applies here. The price is doubled before rounding, so 87.655 gives
    // 175,31 and not twice 87,66.
    EXPECT_EQ(p.GetValueList(true), "5=180\r\n12,5=175,31");

    // A stored list without tiers and an empty field read the same. The text depends on whether
    // only the first tier or the whole list was asked for.
    StoreTiers({});
    EXPECT_EQ(Describe(true), "Leer");
    EXPECT_EQ(Describe(false), "Keine Staffelpreise");
    StoreBytes(QByteArray());
    EXPECT_EQ(Describe(true), "Leer");
    EXPECT_EQ(Describe(false), "Keine Staffelpreise");
}

TEST_F(StepPrices, DescribingFailsOnATableWithoutTaxRateInGrossMode)
{
    db::TableDef def = suitetables::ArtikelMainDef();
    def.fields.removeIf([](const db::FieldDef& f) { return f.name == "MWST"; });
    db::MemTable t(def.fields);
    t.Open();
    t.Append();
    t.FieldByName("VKEU")->SetAsFloat(100);
    TStepPrices p;
    p.Add() = {"", 5, 0, 10};
    // Writes the stream directly, without SaveToDataSet.
    t.FieldByName("THUMBNAIL")->SetAsBytes(TEKInfoLinesWrapper(&p).WriteStream());
    t.Post();
    QString text;
    p.GetDescription(t, false, text, true, false);
    EXPECT_EQ(text, "??");
    p.GetDescription(t, false, text, true, true);
    // The unit is empty, which leaves two spaces after the 5, and the empty tier text leaves one
    // at the end.
    EXPECT_EQ(text, QString::fromUtf8("Ab 5  = 90,00 \u20AC 10% "));
}

TEST_F(StepPrices, DamagedStreamsGiveNoTiers)
{
    TStepPrices good;
    good.Add() = {"x", 5, 0, 10};
    good.Add() = {"y", 7, 0, 20};
    const QByteArray bytes = TEKInfoLinesWrapper(&good).WriteStream();
    // The replaced names keep their length, so the stream stays well formed and only the unknown
    // name can be the reason for refusing it.
    auto otherRoot = bytes;
    otherRoot.replace("TEKInfoLinesWrapper", "TEKInfoLinesWrappex");
    auto otherItem = bytes;
    otherItem.replace("Info", "Infx");
    auto textForNumber = QByteArray("TPF0\x13TEKInfoLinesWrapper") +
                         QByteArray("\x00\x0aStepPrices\x0e\x01\x06" "AValue\x06\x01" "5\x00\x00\x00\x00", 28);
    // The last three are cut one byte short, in the middle, and right after the four leading
    // characters.
    const QByteArray cases[] = {
        "junk", QByteArray(3000, '\xff'), otherRoot, otherItem, textForNumber,
        bytes.left(bytes.size() - 1), bytes.left(30), bytes.left(4),
    };
    for (const QByteArray& c : cases) {
        StoreBytes(c);
        TStepPrices p;
        // The list already holds a tier, so loading a damaged stream has to clear it and not just
        // add nothing.
        p.Add();
        p.LoadFromDataSet(table);
        EXPECT_EQ(p.Count(), 0) << c.toHex().toStdString();
        EXPECT_EQ(Describe(false), "Keine Staffelpreise");
    }
    // Bytes after a complete stream are ignored, and both tiers are still read.
    StoreBytes(bytes + "trailing");
    TStepPrices p;
    p.LoadFromDataSet(table);
    EXPECT_EQ(p.Count(), 2);
}

TEST_F(StepPrices, ManyTiersAndLongTexts)
{
    TStepPrices many;
    // The quantities run from 0 to 976 and repeat about a hundred times, so equal quantities must
    // all be kept, and the order check allows equal neighbours.
    for (int i = 100000; i > 0; --i)
        many.Add() = {QString(), double(i % 977), 0, 1};
    many.Items(0).Info = QString(10 * 1024 * 1024, QLatin1Char('t'));
    table.Edit();
    many.SaveToDataSet(table);
    table.Post();
    TStepPrices p;
    p.LoadFromDataSet(table);
    ASSERT_EQ(p.Count(), 100000);
    for (int i = 1; i < p.Count(); ++i)
        ASSERT_LE(p.Items(i - 1).AValue, p.Items(i).AValue);
}

TEST_F(StepPrices, MissingFieldsAndClosedTables)
{
    db::MemTable t(QList<db::FieldDef>{{"EINH", db::FieldType::String, 20}, {"VKEU", db::FieldType::Float}});
    t.Open();
    t.Append();
    t.Post();
    TStepPrices p;
    p.Add();
    // Without the field there is nothing to read, yet the tier added before must still go.
    p.LoadFromDataSet(t);
    EXPECT_EQ(p.Count(), 0);
    p.Add() = {"", 1, 0, 0};
    t.Edit();
    p.SaveToDataSet(t);     // no THUMBNAIL: nothing written, no error
    t.Post();
    t.Close();
    QString text;
    // A closed table gives the same text as one without tiers.
    p.GetDescription(t, false, text, false, true);
    EXPECT_EQ(text, "Keine Staffelpreise");
}

} // namespace
