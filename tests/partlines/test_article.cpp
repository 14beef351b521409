// Tests of the article record: written and read back, missing fields, bad values, flags.
#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "partlines/article.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <limits>

namespace {

// The currency settings are global, so they are reset on both sides of each test to keep the order
// of tests from mattering.
class Articles : public ::testing::Test {
protected:
    void SetUp() override { ResetCurrencySettings(); }
    void TearDown() override { ResetCurrencySettings(); }
};

// Builds the reference article anew on each call, so tests can compare against a fresh
// FullArticle() after changing their own copy. The empty lines in Memo and Workers check that
// positions are kept.
TPartClass FullArticle()
{
    TPartClass a;
    a.GR = "lieferbar";
    a.MatchCode = "schraube";
    a.BZK = "Sechskantschraube M8";
    a.BZL = "verzinkt";
    a.EKEU = 0.12;
    a.VKEU = 100;
    a.MWST = 19;
    a.Memo = {"Erste Zeile", "", "Dritte Zeile mit ä"};
    a.ARTN = "SCH-000001";
    a.EINH = "Stk";
    a.GRUP = 3;
    a.CalcFactor = "+2,50";
    a.LAART = true;
    a.BSTN = "B1234567";
    a.EAN = "4001234567890";
    a.FLAGA = 17;
    a.WEIGHT = 1.25;
    a.PackUnit = {10, "Karton"};
    a.FlagB1 = true;
    // The length is given explicitly: 8 leading bytes and 11 of text make 19.
    a.Picture = QByteArray("\x89PNG\r\n\x1a\n-Bilddaten-", 19);
    a.PictureKind = 2;
    a.Coll1 = {"Datenblatt.pdf", "Zertifikat.pdf"};
    // Added out of order on purpose, so that reading back shows whether the tiers are sorted by
    // quantity.
    for (double q : {10.0, 1.0, 5.0}) {
        TStepPrice& s = a.StepPrices.Add();
        s.AValue = q;
        s.Factor = q;
        s.Price = 1;          // replaced on loading
        s.Info = QString("ab %1").arg(q);
    }
    a.MiddEK = 0.11;
    a.Matrix = {"1=2", "5=1,8"};
    a.Workers = {"w1", "w2", "", "w4", "w5"};
    a.Intern = {"intern 1", "intern 2"};
    return a;
}

// Returns the article table definition lacking one field, as in a folder whose table does not have
// it. The indexes go too, since one of them could name the removed field.
db::TableDef ArticleTableWithout(const QString& field)
{
    db::TableDef def = suitetables::ArtikelMainDef();
    def.fields.removeIf([&](const db::FieldDef& f) { return f.name == field; });
    def.indexes.clear();
    return def;
}

// The first connection is closed at the end of the inner block, so what is compared afterwards
// comes from the folder and not from memory held by the writer.
TEST_F(Articles, WrittenArticleReadsBackEqualFromAReopenedFolder)
{
    testsupport::TempFolder dir;
    const TPartClass written = FullArticle();
    {
        db::DbConnection conn;
        conn.Open(dir.path());
        suitetables::CreateSuiteTables(conn);
        db::SqlTable t(&conn, suitetables::kArticleTable);
        t.Open();
        t.Append();
        // An empty string means that no error occurred.
        EXPECT_EQ(WritePartToDataSet(written, t, true), QString());
        t.Post();
    }
    db::DbConnection conn;
    conn.Open(dir.path());
    db::SqlTable t(&conn, suitetables::kArticleTable);
    t.Open();
    // A surcharge is stored as 1,000,000,000 plus its amount, so "+2,50" becomes 1000000002.5.
    EXPECT_DOUBLE_EQ(t.FieldByName("CFAC")->AsFloat(), 1000000002.5);
    // FlagB1 is bit 1 of the field, hence the value 2.
    EXPECT_EQ(t.FieldByName("FLAGB")->AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("PACKUNIT")->AsString(), "10 Karton");
    EXPECT_EQ(t.FieldByName("WEIGHT")->AsString(), "1,25");
    // 0x78 is the usual first byte of zlib data, while the picture itself starts with 0x89.
    EXPECT_EQ(static_cast<unsigned char>(t.FieldByName("IMG")->AsBytes().at(0)), 0x78);   // stored compressed

    TPartClass read;
    // The two flags arrive in InSecondCurrency (true) and NetPrices (false), as the expected
    // object shows below.
    LoadPartFromDataSet(read, t, true, false);
    TPartClass expected = written;
    expected.StepPrices.Sort();
    expected.StepPrices.UnitText = " Stk";
    // Tier prices are calculated on loading from the sales price of 100 less the tier's factor in
    // percent: factors 1, 5 and 10 give 99, 95 and 90. The stored price of 1 is ignored.
    for (int i = 0; i < expected.StepPrices.Count(); ++i)
        expected.StepPrices.Items(i).Price = 100 - expected.StepPrices.Items(i).Factor;
    // The ID is assigned by the table, so it has to be taken from there.
    expected.ID = t.FieldByName("ID")->AsInteger();
    expected.InSecondCurrency = true;
    expected.NetPrices = false;
    expected.Loaded = true;
    EXPECT_GT(expected.ID, 0);
    EXPECT_EQ(read.StepPrices.Items(0).AValue, 1);
    EXPECT_EQ(read.StepPrices.Items(2).AValue, 10);
    EXPECT_TRUE(read == expected);
    EXPECT_EQ(read.Memo, written.Memo);
    EXPECT_EQ(read.Picture, written.Picture);
}

// The last argument decides whether EKEU is written. With false, the 7 already in the row stays;
// with true, it is replaced by 0.12.
TEST_F(Articles, PurchasePriceIsWrittenOnlyWhenAsked)
{
    db::MemTable t(suitetables::ArtikelMainDef().fields);
    t.Open();
    t.Append();
    t.FieldByName("EKEU")->SetAsFloat(7);
    WritePartToDataSet(FullArticle(), t, false);
    EXPECT_EQ(t.FieldByName("EKEU")->AsFloat(), 7);
    WritePartToDataSet(FullArticle(), t, true);
    EXPECT_DOUBLE_EQ(t.FieldByName("EKEU")->AsFloat(), 0.12);
}

// Goes through tables that lack one field. The result depends on which one: MATRIX is optional for
// reading, while a missing INTERN or CFAC ends the fill at that point and leaves Loaded false.
TEST_F(Articles, MissingFieldsOfTheTable)
{
    // Without MATRIX everything else is filled (and written).
    {
        db::MemTable t(ArticleTableWithout("MATRIX").fields);
        t.Open();
        t.Append();
        EXPECT_EQ(WritePartToDataSet(FullArticle(), t, true), QString());
        t.Post();
        TPartClass a;
        LoadPartFromDataSet(a, t, false, true);
        EXPECT_TRUE(a.Loaded);
        EXPECT_TRUE(a.Matrix.isEmpty());
        EXPECT_EQ(a.Intern, FullArticle().Intern);
        EXPECT_EQ(a.Workers, FullArticle().Workers);
    }
    // Without INTERN the fill stops there: no ID, not loaded, the earlier fields set.
    {
        db::MemTable t(ArticleTableWithout("INTERN").fields);
        t.Open();
        t.Append();
        t.FieldByName("BZK")->SetAsString("Hammer");
        t.FieldByName("Worker5")->SetAsString("w5");
        t.Post();
        TPartClass a;
        LoadPartFromDataSet(a, t, false, true);
        EXPECT_FALSE(a.Loaded);
        EXPECT_EQ(a.ID, 0);
        EXPECT_EQ(a.BZK, "Hammer");
        EXPECT_EQ(a.Workers[4], "w5");
    }
    // Without CFAC the fill stops with the factor of group 0 of the settings' price groups.
    {
        // These price groups belong to the global settings, so they are emptied again right after
        // the load.
        TPartsGroup& groups = *GetTorvelSettings().PriceGroups;
        groups.Clear();
        groups.AddGroup()->Factor = "+3";
        db::MemTable t(ArticleTableWithout("CFAC").fields);
        t.Open();
        t.Append();
        t.Post();
        TPartClass a;
        LoadPartFromDataSet(a, t, false, true);
        groups.Clear();
        EXPECT_FALSE(a.Loaded);
        EXPECT_EQ(a.CalcFactor, "+3");
    }
    // Without IMG the picture error comes back and the other fields are written.
    {
        db::MemTable t(ArticleTableWithout("IMG").fields);
        t.Open();
        t.Append();
        // The picture error is only reported through the return value. Writing goes on, so GCLASS
        // still gets the picture kind 2, and the memo is stored with a line break after each line,
        // including the last.
        EXPECT_FALSE(WritePartToDataSet(FullArticle(), t, true).isEmpty());
        EXPECT_EQ(t.FieldByName("GCLASS")->AsInteger(), 2);
        EXPECT_EQ(t.FieldByName("MEM")->AsString(), "Erste Zeile\r\n\r\nDritte Zeile mit ä\r\n");
    }
}

// One bad value per row must not stop the fill: the article still counts as loaded, and its fields
// hold usable values.
TEST_F(Articles, BadRecordValuesGiveDefaults)
{
    db::MemTable t(suitetables::ArtikelMainDef().fields);
    t.Open();
    struct Case {
        const char* field;
        QVariant value;
    };
    // Covers numbers that are not finite or far too large, text in a number, an overlong count and
    // unit, a picture kind outside the table, a stream that breaks off and bytes that only look
    // compressed. The second part of the THUMBNAIL value needs its length of 14, because it starts
    // with a zero byte that would otherwise end it.
    const Case cases[] = {
        {"CFAC", std::numeric_limits<double>::quiet_NaN()},
        {"CFAC", 1e300},
        {"WEIGHT", "abc"},
        {"PACKUNIT", QString(1000, QLatin1Char('7')) + " Karton"},
        {"PACKUNIT", "12 " + QString(1000, QLatin1Char('x'))},
        {"GCLASS", 99},
        {"THUMBNAIL", QByteArray("TPF0\x13TEKInfoLinesWrapper") + QByteArray("\x00\x0aStepPrices\x0e\x01", 14)},
        {"IMG", QByteArray("\x78\x9c junk")},
    };
    for (const Case& c : cases) {
        t.Append();
        t.FieldByName("BZK")->SetAsString("Artikel");
        t.FieldByName(c.field)->SetValue(c.value);
        t.Post();
        TPartClass a;
        LoadPartFromDataSet(a, t, false, true);
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(a.Loaded);
        EXPECT_EQ(a.BZK, "Artikel");
        EXPECT_EQ(a.StepPrices.Count(), 0);
        EXPECT_TRUE(std::isfinite(a.WEIGHT));
        // Unit texts are cut to 20 characters, here from 1000.
        EXPECT_LE(a.PackUnit.UnitText.size(), 20);
        // The kind indexes the picture tables, so 99 may not get through.
        EXPECT_LT(a.PictureKind, PictureKindCount);
    }
    // Text where a number belongs: no crash, the fill keeps what it read before.
    {
        db::TableDef def = suitetables::ArtikelMainDef();
        // Turns two number fields into text fields, so the row can hold "abc" and "x1" where the
        // loader asks for numbers.
        for (db::FieldDef& f : def.fields)
            if (f.name == "VKEU" || f.name == "GRUP")
                f.type = db::FieldType::String, f.size = 20;
        db::MemTable text(def.fields);
        text.Open();
        text.Append();
        text.FieldByName("BZK")->SetAsString("Text");
        text.FieldByName("VKEU")->SetAsString("abc");
        text.FieldByName("GRUP")->SetAsString("x1");
        text.Post();
        TPartClass a;
        LoadPartFromDataSet(a, text, false, true);
        EXPECT_EQ(a.BZK, "Text");
        EXPECT_EQ(a.VKEU, 0);
        EXPECT_EQ(a.GRUP, 0);
    }
    TPartClass a;
    a.BZK = "bleibt";
    // A closed dataset leaves the article as it was, including its name, and does not mark it as
    // loaded.
    t.Close();
    LoadPartFromDataSet(a, t, false, true);
    EXPECT_EQ(a.BZK, "bleibt");
    EXPECT_FALSE(a.Loaded);
}

// Loaded and NotFromGrid are first set to the opposite of what Reset must give, so the checks show
// that it really sets them.
TEST_F(Articles, ResetAndAssign)
{
    TPartClass a = FullArticle();
    a.Loaded = true;
    a.NotFromGrid = false;
    TPartsGroup groups;
    // The two flags go to InSecondCurrency and NetPrices. Without any price group the factor falls
    // back to "*2"; once a group exists, the first group's factor is used, as the second Reset
    // shows.
    a.Reset(groups, true, true);
    EXPECT_EQ(a.StepPrices.Count(), 0);
    EXPECT_TRUE(a.Picture.isEmpty());
    EXPECT_TRUE(a.Memo.isEmpty());
    EXPECT_TRUE(a.LAART);
    EXPECT_TRUE(a.NotFromGrid);
    EXPECT_FALSE(a.Loaded);
    EXPECT_TRUE(a.InSecondCurrency);
    EXPECT_TRUE(a.NetPrices);
    EXPECT_EQ(a.CalcFactor, "*2");
    // A new article is not the same as a reset one: LAART is false here but true after Reset.
    TPartClass fresh;
    EXPECT_FALSE(fresh.LAART);
    EXPECT_TRUE(fresh.NotFromGrid);

    TPartGroup* g = groups.AddGroup();
    g->Factor = "+3";
    a.Reset(groups, false, false);
    EXPECT_EQ(a.CalcFactor, "+3");

    TPartClass source = FullArticle();
    TPartClass copy;
    copy.Assign(source);
    EXPECT_TRUE(copy == source);
    // Changes the source's memo, tiers and picture after Assign. The copy must still equal a fresh
    // FullArticle() in all three, so nothing is shared between them.
    source.Memo << "neu";
    source.StepPrices.Items(0).Info = "geändert";
    source.Picture[0] = 'X';
    EXPECT_EQ(copy.Memo, FullArticle().Memo);
    EXPECT_EQ(copy.StepPrices.Items(0).Info, FullArticle().StepPrices.Items(0).Info);
    EXPECT_EQ(copy.Picture, FullArticle().Picture);
}

// One number holds both kinds of factor: small values are multipliers, shown as "*2,50", while the
// offset of 1,000,000,000 marks an added amount, shown as "+2,50".
TEST_F(Articles, FactorCodes)
{
    EXPECT_EQ(DecodeFactor(2.5), "*2,50");
    EXPECT_EQ(DecodeFactor(1000000002.5), "+2,50");
    EXPECT_DOUBLE_EQ(EncodeFactor("+2,50"), 1000000002.5);
}

// Runs the built demodata tool as a separate process, so the tool has to exist under the test
// binary folder before this test can pass.
TEST_F(Articles, DemoFolderHoldsTiersOnEveryTenthArticle)
{
    testsupport::TempFolder dir;
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {dir.file("demo"), "--articles", "40", "--partlists", "0"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    db::DbConnection conn;
    conn.Open(dir.file("demo"));
    db::SqlTable t(&conn, suitetables::kArticleTable);
    t.Open();
    int n = 0, withTiers = 0;
    // The row number is counted in the loop header, so it also advances when an article without
    // tiers is skipped by continue.
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        TPartClass a;
        LoadPartFromDataSet(a, t, false, true);
        ASSERT_TRUE(a.Loaded);
        if (n % 10 != 0) {
            EXPECT_EQ(a.StepPrices.Count(), 0);
            continue;
        }
        ++withTiers;
        // These are ASSERTs because the lines below access tiers 0 and 1, which must exist.
        ASSERT_GE(a.StepPrices.Count(), 2);
        ASSERT_LE(a.StepPrices.Count(), 3);
        EXPECT_LT(a.StepPrices.Items(0).AValue, a.StepPrices.Items(1).AValue);
        EXPECT_LT(a.StepPrices.Items(1).Price, a.VKEU);
    }
    // Of 40 articles, rows 0, 10, 20 and 30 have tiers.
    EXPECT_EQ(withTiers, 4);
}

// Reading takes the leading digits as the count, skips one character and uses the trimmed rest, at
// most 20 characters, as the unit.
TEST(PackingUnit, TextForms)
{
    struct Case {
        QString text;
        int count;
        QString unit;
    };
    // The skipped character is meant as the space, so "10Karton" loses its K and gives "arton". In
    // " 10 Karton" the leading space means no digits are found; it is the character skipped, and
    // "10 Karton" becomes the unit. A count too large for an int, such as 99999999999, gives 0.
    const Case cases[] = {
        {"10 Karton", 10, "Karton"},
        {"10Karton", 10, "arton"},
        {"12", 12, ""},
        {" 10 Karton", 0, "10 Karton"},
        {"", 0, ""},
        {"Karton", 0, "arton"},
        {"99999999999", 0, ""},
        {"5 " + QString(30, QLatin1Char('a')), 5, QString(20, QLatin1Char('a'))},
        {"3 Pak  ", 3, "Pak"},
    };
    for (const Case& c : cases) {
        // Starts with old values, so a part that the call fails to set would show.
        TPartVPE v{7, "alt"};
        StrToPartVPE(c.text, v);
        EXPECT_EQ(v.Count, c.count) << c.text.toStdString();
        EXPECT_EQ(v.UnitText, c.unit) << c.text.toStdString();
    }
    // A count of zero or less gives no text at all, even when a unit is present.
    EXPECT_EQ(PartVPEToStr({0, "Karton"}), "");
    EXPECT_EQ(PartVPEToStr({-1, "Karton"}), "");
    EXPECT_EQ(PartVPEToStr({10, " Karton "}), "10 Karton");
    EXPECT_EQ(PartVPEToStr({10, ""}), "10");
    TPartVPE v{4, "x"};
    ClearPartVPE(v);
    EXPECT_EQ(v, TPartVPE());
}

TEST(FlagBits, TestSetClearAndMasks)
{
    // The pairs are applied in order and can clear a bit again: bits 1 and 3 give 10, then
    // clearing bit 1 leaves 8. In the third call, bit 4 has no matching flag and is left out, so
    // only bit 2 counts.
    EXPECT_EQ(BuildBitMask({1, 3, 1}, {true, true, false}), 8);
    EXPECT_EQ(BuildBitMask({0, 31}, {true, true}), std::int32_t(0x80000001u));
    EXPECT_EQ(BuildBitMask({2, 4}, {true}), 4);
    // Bit numbers wrap at 32: 33 means bit 1, 32 means bit 0, and -1 means bit 31, the sign bit.
    EXPECT_TRUE(TestBit(2, 33));
    EXPECT_TRUE(TestBit(2, 1));
    EXPECT_FALSE(TestBit(2, 0));
    EXPECT_TRUE(TestBit(std::int32_t(0x80000000u), 31));
    EXPECT_EQ(SetBit(0, 32), 1);
    EXPECT_EQ(ClearBit(7, 1), 5);
    EXPECT_EQ(SetBit(0, -1), std::int32_t(0x80000000u));
}

// The tables are indexed by picture kind. Kind 0 and numbers outside the range give an empty text,
// and several file types are separated by "|".
TEST(PictureKinds, Tables)
{
    EXPECT_EQ(PictureClassName(0), "");
    EXPECT_EQ(PictureClassName(2), "TJPEGImage");
    EXPECT_EQ(PictureClassName(4), "TIcon");
    EXPECT_EQ(PictureClassName(5), "");
    EXPECT_EQ(PictureFileTypes(1), ".BMP");
    EXPECT_EQ(PictureFileTypes(3), ".WMF|.EMF");
    EXPECT_EQ(PictureDefaultExtension(2), ".JPG");
    EXPECT_EQ(PictureDefaultExtension(-1), "");
}

} // namespace
