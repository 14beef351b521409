// Tests of settings blocks: HTML values, address extras, automatic actions, info fields.
#include <gtest/gtest.h>

#include "foundation/adressexobject.h"
#include "foundation/autoactions.h"
#include "foundation/blobfields.h"
#include "foundation/htmlblock.h"
#include "foundation/infofields.h"
#include "platform/db/memtable.h"
#include "platform/numfmt.h"
#include "support/settingsdb.h"

using db::FieldType;

TEST(HtmlBlock, ValuesAndRoundTrips)
{
    SettingsDb db;
    db.Row(14500, "", {"<p>Hallo</p>"});
    // Zero is not accepted as a value here: both numbers fall back to 1.875, and the mode, which
    // has no line, becomes 2.
    db.Row(14501, "", {"0", "0"});
    THTML html;
    html.LoadFromTable(*db.table, 14500, 14501);
    EXPECT_EQ(html.Text, "<p>Hallo</p>");
    EXPECT_EQ(html.Value1, 1.875);
    EXPECT_EQ(html.Value2, 1.875);
    EXPECT_EQ(html.Mode, 2);

    THTML three;
    // The third line is a switch and not the mode, so "1" turns Switch1 on while Mode keeps its
    // default 2.
    three.SetValuesText("2,5\r\n3\r\n1");
    EXPECT_EQ(three.Mode, 2);
    EXPECT_TRUE(three.Switch1);

    THTML saved;
    saved.Text = "Text\r\nzweite Zeile";
    saved.Value1 = 2.25;
    saved.Value2 = 4;
    saved.Switch2 = true;
    saved.Mode = 1;
    // Both rows exist already from the start of the test, so saving has to replace their content;
    // otherwise the old paragraph would be read back.
    saved.SaveToTable(*db.table, 14500, 14501);
    THTML back;
    back.LoadFromTable(*db.table, 14500, 14501);
    EXPECT_EQ(back.Text, saved.Text);
    EXPECT_EQ(back.Value1, 2.25);
    EXPECT_EQ(back.Value2, 4);
    EXPECT_FALSE(back.Switch1);
    EXPECT_TRUE(back.Switch2);
    EXPECT_EQ(back.Mode, 1);

    // a record's two fields
    db::MemTable record({{"HTML_TextPart", FieldType::Memo, 0, false}, {"HTML_OtherPart", FieldType::Memo, 0, false}});
    record.Open();
    record.Append();
    // With both row numbers 0, the block uses the two HTML fields of the current record instead of
    // looking up rows. It is saved between Append and Post, while the new record can be written.
    saved.SaveToTable(record, 0, 0);
    record.Post();
    THTML fromRecord;
    fromRecord.LoadFromTable(record, 0, 0);
    EXPECT_EQ(fromRecord.Text, saved.Text);
    EXPECT_EQ(fromRecord.Value1, 2.25);
    EXPECT_EQ(fromRecord.Mode, 1);

    THTML negative;
    // With -1 as the second number the values end at 0 and not at the defaults 1.875 and 2,
    // although the record holds 2.25 and 1.
    negative.LoadFromTable(record, 0, -1);
    EXPECT_EQ(negative.Value1, 0);
    EXPECT_EQ(negative.Mode, 0);
}

namespace {
// An address record with a memo "MEMO" and the stamp field "adr_47_".
struct Address {
    db::MemTable table{{{"MEMO", FieldType::Memo, 0, false}, {"adr_47_", FieldType::String, 40, false}}};
    // The memo is set as bytes so that compressed content gets in unchanged. The posted record
    // stays the current one, so tests can read from the table at once.
    explicit Address(const QByteArray& memo, const QString& stamp = QString())
    {
        table.Open();
        table.Append();
        table.FieldByName("MEMO")->SetAsBytes(memo);
        table.FieldByName("adr_47_")->SetAsString(stamp);
        table.Post();
    }
};
} // namespace

TEST(AdressExObject, TextsBehindTheMarker)
{
    const QByteArray marked = (TAdressExObject::Marker + "\r\neins\r\nzwei\r\ndrei").toUtf8();
    struct Case {
        const char* name;
        QByteArray memo;
        QStringList first;   // texts 0..2
    };
    const Case cases[] = {
        {"marker and three lines", marked, {"eins", "zwei", "drei"}},
        {"compressed", ZCompressBytes(marked), {"eins", "zwei", "drei"}},
        {"marker on line 2", ("vorher\r\n" + TAdressExObject::Marker + "\r\neins").toUtf8(), {"", "", ""}},
        {"empty", QByteArray(), {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Address a(c.memo, "20240301?101500000");
        TAdressExObject ex;
        ex.LoadFromRecord(a.table);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ex.GetText(i), c.first[i]);
        for (int i = 3; i < TAdressExObject::TextCount; ++i)
            EXPECT_EQ(ex.GetText(i), "");
        // The stamp is the date, one separator character and then the time down to milliseconds:
        // 20240301 and 101500000 mean 1 March 2024, 10:15. The tolerance of 1e-6 days is about
        // 0.09 seconds.
        EXPECT_NEAR(ex.DateTime, EncodeDate(2024, 3, 1) + EncodeTime(10, 15, 0, 0), 1e-6);
    }

    QStringList lines{TAdressExObject::Marker};
    // With 23 lines there are more than the separate texts can take. Text 20 collects what is
    // left, t20 to t22, joined by line breaks.
    for (int i = 0; i < 23; ++i)
        lines << QString("t%1").arg(i);
    Address many(lines.join("\r\n").toUtf8());
    TAdressExObject ex;
    ex.LoadFromRecord(many.table);
    EXPECT_EQ(ex.GetText(19), "t19");
    EXPECT_EQ(ex.GetText(20), "t20\r\nt21\r\nt22");
    // The plain memo runs the lines together without breaks, marker included.
    EXPECT_TRUE(TAdressExObject::GetPlainMemo(many.table).startsWith(TAdressExObject::Marker + "t0t1t2t3"));

    // The index is a global that selects the text GetAddressExText returns; counting starts at 0,
    // so 1 means "zwei".
    SetAddressExTextIndex(1);
    Address a(marked);
    EXPECT_EQ(GetAddressExText(a.table), "zwei");
    SetAddressExTextIndex(21);
    db::MemTable closed;
    EXPECT_EQ(GetAddressExText(closed), "");
    SetAddressExTextIndex(1);
    EXPECT_EQ(GetAddressExText(closed), "");
    // Puts back 21, the value a load of an empty table gives, because the global outlives this
    // test.
    SetAddressExTextIndex(21);
}

TEST(AutoActions, StreamsAreReadStrictly)
{
    TAutoActionItems items;
    TAutoActionItem one;
    one.WVLAfterClose = TAutoActionMode::aa_manual;
    one.SendAfterPrintClose = true;
    one.DefaultMailType = TAutoActionMailType::aa_text;
    one.BCC = "chef@firma.de";
    one.NextDocByClose = true;
    items.Add() = one;
    // The second item is left untouched to check that a default item is still off after the round
    // trip.
    items.Add();
    const QByteArray stream = items.SaveToStream();

    TAutoActionItems back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(*back.GetItem(0), one);
    EXPECT_TRUE(back.GetItem(1)->IsOff());
    EXPECT_EQ(back.GetItem(2), nullptr);

    QByteArray wrongClass = stream;
    wrongClass.replace("TAutoActionItemsWrapper", "TAutoActionItemsWrapperX");
    QByteArray unknownIdent = stream;
    // The replacement has the same length, so the stream keeps its layout and only the identifier
    // is unknown.
    unknownIdent.replace("aa_manual", "aa_mxnual");
    // A stream that is wrong in any of these ways must leave an empty list, not a partly read one.
    // The first pass also shows that the two items read before are dropped.
    for (const QByteArray& bad : {QByteArray("junk"), stream.left(stream.size() / 2), wrongClass, unknownIdent}) {
        back.LoadFromStream(bad);
        EXPECT_EQ(back.Count(), 0);
    }
}

TEST(InfoFields, NamesAndTheGlobalOrder)
{
    TInfoFields fields;
    EXPECT_EQ(fields.GetFieldName(0), "");
    std::array<QString, 10> names;
    TInfoFields::GetDefaultNames(names);
    EXPECT_EQ(names[9], "INFO10");
    fields.SetFieldName(3, "Farbe");
    TInfoFields copy;
    copy.AssignFrom(fields);
    EXPECT_EQ(copy.GetFieldName(3), "Farbe");
    copy.Clear();
    EXPECT_EQ(copy.GetFieldName(3), "");

    QStringList lines(80);
    lines[30] = "Gewicht";
    lines[60] = "1021111111";
    lines[61] = "x";
    LoadUserFieldsOrder(lines);
    LoadFreeFieldCaptions(lines);
    EXPECT_EQ(FreeFieldCaptions()[0], "Gewicht");
    EXPECT_EQ(FreeFieldCaptions()[1], "Freifeld2");
    // One character stands for one column and just "1" means on: "1021111111" gives on, off, off.
    // The unusable "x" in the next row leaves its first column on.
    EXPECT_TRUE(UserFieldsOrder().Matrix[0][0]);
    EXPECT_FALSE(UserFieldsOrder().Matrix[0][1]);
    EXPECT_FALSE(UserFieldsOrder().Matrix[0][2]);
    EXPECT_TRUE(UserFieldsOrder().Matrix[1][0]);
    // Both resets must bring back the defaults in the globals: the column that was switched off is
    // on again and the first caption is "Freifeld1".
    ResetUserFieldsOrder();
    ResetFreeFieldCaptions();
    EXPECT_FALSE(UserFieldsOrder().Matrix[0][1] == false);
    EXPECT_EQ(UserFieldsOrder().Numbers[0], -1);
    EXPECT_EQ(FreeFieldCaptions()[0], "Freifeld1");
}
