// Tests of the document pattern: defaults, assigning and copying, display and state texts.
#include "foundation/currency.h"
#include "partlines/pattern.h"
#include "platform/db/memtable.h"

#include <gtest/gtest.h>

namespace {

// Gives the fields values that differ from the ones the Defaults test expects, so a field that a
// copy skips shows up as a difference: HeaderNumber becomes 2 instead of -1, DocumentState 4
// instead of 3, NetPrices false instead of true.
void Fill(TMPattern& p)
{
    // The writes reach the data only because the pattern's buffers are already open after
    // construction; QBuffer refuses to write while closed.
    for (size_t i = 0; i < p.Streams.size(); ++i)
        p.Streams[i].write(QByteArray("Strom ") + QByteArray::number(qulonglong(i)));   // left at its end
    p.Stream6.write("{\\rtf1 unterer Text}");
    p.Text1 = "t1";
    p.InfoFields.SetFieldName(0, "Farbe");
    p.InfoFields.SetFieldName(9, "Maß");
    p.Flag1 = 7;
    p.Number2 = -4;
    p.DocumentKind = 5;
    p.ValueBlock1[15] = 0xAB;
    p.DocumentName = "BRIEF";
    // The values are matched to the entry's fields by position, so reordering those fields changes
    // what this line sets. Common reads two of the texts back.
    p.AddInfoLines.Items.push_back({1, "a", "b", "", "", "", "", "", "h", true, "verborgen"});
    p.AddInfoLines.Text = "Liste";
    p.AddInfoLines.Flag = 2;
    p.Flags5To11[3] = 1;
    p.Flags5To11[6] = 1;
    p.NetPrices = false;
    p.SecondCurrency = true;
    p.Value2[0] = 9;
    p.HeaderLines = {"Kopf 1", "Kopf 2"};
    p.DocumentNumber = 1001;
    p.DocumentTitle = "Angebot";
    p.HeaderNumber = 2;
    p.DocumentState = 4;
    p.Number9 = -2;
    p.AdressExInfo.Vertreter = "Meier";
    p.AdressExInfo.PartsDiscount = {"5"};
    p.TaxRate1 = 19;
    p.TaxRate2 = 7;
    p.Flag12 = 1;
    p.Flag13 = 2;
    p.Text10 = "zehn";
    p.Flag14 = 0;
    p.NetAmount = 100;
    p.GrossAmount = 119;
    p.List2 = {"x"};
    p.Destination = {"Ziel", "Fax"};
    p.Flag16 = 0;
    p.Text20 = "zwanzig";
}

// The fields that Assign and CopyFrom treat alike.
QStringList Common(TMPattern& p)
{
    // Each field becomes text, so one comparison of two lists covers them all. Flag12, Flag13,
    // Text10 and Destination are left out on purpose, because Assign does not take them over. A
    // new field that both ways copy belongs in Fill and here.
    QStringList f;
    for (QBuffer& s : p.Streams)
        f << QString::fromLatin1(s.data());
    f << QString::fromLatin1(p.Stream6.data()) << p.Text1 << QString::number(p.Flag1) << QString::number(p.Number2)
      << QString::number(p.DocumentKind) << QString::number(p.ValueBlock1[15]) << p.InfoFields.GetFieldName(0)
      << p.InfoFields.GetFieldName(9) << p.DocumentName
      << QString::number(p.AddInfoLines.Items.size()) << p.AddInfoLines.Text << QString::number(p.AddInfoLines.Flag)
      << QString::number(p.Flags5To11[3]) << QString::number(p.Flags5To11[6]) << QString::number(p.NetPrices)
      << QString::number(p.SecondCurrency) << QString::number(p.Value2[0]) << p.HeaderLines.join('|')
      << QString::number(p.DocumentNumber) << p.DocumentTitle << QString::number(p.HeaderNumber)
      << QString::number(p.DocumentState) << QString::number(p.Number9) << p.AdressExInfo.Vertreter
      << p.AdressExInfo.PartsDiscount.join('|') << QString::number(p.TaxRate1) << QString::number(p.TaxRate2)
      << QString::number(p.Flag14) << QString::number(p.NetAmount) << QString::number(p.GrossAmount)
      << p.List2.join('|') << QString::number(p.Flag16) << p.Text20;
    // A fresh pattern has no entries, and index 0 of an empty list would be undefined. The entry
    // count is already in the list, so a lost entry still shows.
    if (!p.AddInfoLines.Items.empty())
        f << p.AddInfoLines.Items[0]._8 << p.AddInfoLines.Items[0].Hidden;
    return f;
}

TEST(Pattern, Defaults)
{
    TMPattern p;
    EXPECT_EQ(p.DocumentName, "DOKUMENT");
    EXPECT_EQ(p.DocumentTitle, "kein");
    EXPECT_EQ(p.HeaderNumber, -1);
    EXPECT_EQ(p.DocumentState, 3);
    EXPECT_TRUE(p.NetPrices);
    EXPECT_FALSE(p.SecondCurrency);
    EXPECT_EQ(p.Flag14, 1);
    EXPECT_EQ(p.Flag16, 1);
    EXPECT_EQ(p.AdressExInfo.ZConditionIndex, -1);
    EXPECT_TRUE(p.AdressExInfo.Vertreter_Print);
    EXPECT_EQ(p.Streams[0].size(), 0);
    EXPECT_EQ(p.InfoFields.Flag, 0);
    EXPECT_EQ(p.InfoFields.GetFieldName(0), "");
}

// Shows where the two ways of copying part: Assign keeps the target's Flag12, Flag13, Text10 and
// Destination, while CopyFrom takes these from the source as well.
TEST(Pattern, AssignAndCopyFrom)
{
    TMPattern source;
    Fill(source);

    TMPattern assigned;
    // These three get values found neither in the source nor in a fresh pattern, so a field that
    // was overwritten and one that was reset would both be noticed.
    assigned.Flag12 = 9;
    assigned.Text10 = "bleibt";
    assigned.Destination = {"bleibt", ""};
    assigned.Assign(&source);
    EXPECT_EQ(Common(assigned), Common(source));
    EXPECT_EQ(assigned.Streams[2].data(), "Strom 2");
    // Fill left the source stream behind its last byte, yet the assigned stream stands at its
    // start, ready for reading.
    EXPECT_EQ(assigned.Streams[2].pos(), 0);
    EXPECT_EQ(assigned.Flag12, 9);
    // Flag13 was not preset here, so it still holds its initial 0 although the source has 2.
    EXPECT_EQ(assigned.Flag13, 0);
    EXPECT_EQ(assigned.Text10, "bleibt");
    EXPECT_EQ(assigned.Destination, (TDestinationInfo{"bleibt", ""}));

    TMPattern copied;
    copied.CopyFrom(source);
    EXPECT_EQ(Common(copied), Common(source));
    EXPECT_EQ(copied.Flag12, 1);
    EXPECT_EQ(copied.Flag13, 2);
    EXPECT_EQ(copied.Text10, "zehn");
    EXPECT_EQ(copied.Destination, source.Destination);

    // Copies do not change with the source.
    source.Streams[0].seek(0);
    // The position was moved to the start first, so this overwrites five characters. A shared
    // buffer would then read "XXXXX 0" in the copy instead of "Strom 0".
    source.Streams[0].write("XXXXX");
    source.HeaderLines << "neu";
    source.AdressExInfo.PartsDiscount << "neu";
    source.AddInfoLines.Items.clear();
    source.InfoFields.SetFieldName(0, "neu");
    EXPECT_EQ(copied.Streams[0].data(), "Strom 0");
    EXPECT_EQ(copied.HeaderLines.size(), 2);
    EXPECT_EQ(copied.AdressExInfo.PartsDiscount.size(), 1);
    EXPECT_EQ(copied.AddInfoLines.Items.size(), 1u);
    EXPECT_EQ(copied.InfoFields.GetFieldName(0), "Farbe");

    // Anything but a pattern changes nothing.
    TMPattern untouched;
    const QStringList before = Common(untouched);
    // Assign accepts a plain QObject pointer, so it has to find out itself whether a pattern is
    // behind it. Another type and null both leave the target as it was.
    QObject other;
    untouched.Assign(&other);
    untouched.Assign(nullptr);
    EXPECT_EQ(Common(untouched), before);
}

TEST(Pattern, DisplayHelpers)
{
    // The name goes only when it stands at the very start and is followed by a hyphen with a blank
    // on both sides; otherwise the text comes back whole.
    EXPECT_EQ(RemoveNamePrefix("Meier - Angebot", "Meier"), "Angebot");
    EXPECT_EQ(RemoveNamePrefix("Angebot Meier - x", "Meier"), "Angebot Meier - x");
    EXPECT_EQ(RemoveNamePrefix("Meier-Angebot", "Meier"), "Meier-Angebot");

    struct Weight {
        const char* value;
        const char* text;
    };
    // The text may hold two weights parted by a blank. The second one wins, unless it is 0 or as
    // tiny as 0,001: "1,2 1,5" gives 1,500, "1,2 0" stays at 1,200, and -0,002 already counts.
    // Empty or unreadable text gives 0,000 kg.
    for (const Weight& w : {Weight{"1,2 1,5", "1,500 kg"}, Weight{"1,2 0", "1,200 kg"}, Weight{"2", "2,000 kg"},
                            Weight{"1,2 0,001", "1,200 kg"}, Weight{"1,2 -0,002", "-0,002 kg"},
                            Weight{"1234,5", "1.234,500 kg"}, Weight{"", "0,000 kg"}, Weight{"abc x", "0,000 kg"}}) {
        // The old content proves that the result is written even when the input is empty.
        QString text = "alt";
        FormatWeightText(QString::fromUtf8(w.value), text);
        EXPECT_EQ(text, QString::fromUtf8(w.text)) << w.value;
    }
    // The argument switches the thousands separator on; both forms keep the three decimals that
    // GetWeightDecimals reports.
    EXPECT_EQ(GetWeightFormat(true), ",###0.000");
    EXPECT_EQ(GetWeightFormat(false), "###0.000");
    EXPECT_EQ(GetWeightDecimals(), 3);

    TDestinationInfo d{"a", "b"};
    ClearDestinationInfo(d);
    EXPECT_EQ(d, TDestinationInfo());
}

TEST(Pattern, DocumentStateTexts)
{
    struct Case {
        int kind, state;
        const char* current;
        const char* result;
    };
    // The state picks the text, but some current texts win over it. "x]unfertig" survives state 0
    // and gives way to "Gedruckt" in state 1. For kind 6 the SR texts are recognised in any case
    // and brought to one spelling. Kinds 1 and 5 have their own words, so state 4 reads "Bezahlt"
    // or "Ausgezahlt". In state 6 a text is kept only if it ends with "]". States without a text
    // of their own, such as 8 for kind 1, leave the current one.
    const Case cases[] = {
        {0, 1, "", "Gedruckt"},
        {0, 4, "", "Gedruckt"},
        {2, 2, "", "Fertig"},
        {13, 5, "", "Duplikat"},
        {0, 0, "x]unfertig", "x]unfertig"},
        {3, 3, "a]unfertig", "a]unfertig"},
        {0, 1, "x]unfertig", "Gedruckt"},
        {0, 0, "alt", "Unfertig"},
        {6, 2, "GEHÖRT ZU SR", "gehört zu SR"},
        {6, 9, "sr gelöscht!", "SR gelöscht!"},
        {4, 9, "frei", "frei"},
        {1, 0, "", "Unfertig"},
        {1, 1, "", "Abgeschlossen"},
        {5, 4, "", "Ausgezahlt"},
        {1, 4, "", "Bezahlt"},
        {1, 4, "zahlung STORNIERT", "Zahlung storniert"},
        {14, 2, "Zahlung storniert", "Zahlung storniert"},
        {1, 6, "abc]", "abc]"},
        {1, 6, "a]bc]", "a]bc]"},
        {1, 6, "abc]d", "Storniert"},
        {1, 7, "", "Stornovermerk"},
        {1, 8, "bleibt", "bleibt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDocumentStateText(c.kind, c.state, QString::fromUtf8(c.current)), QString::fromUtf8(c.result))
            << c.kind << "/" << c.state << " " << c.current;
}

TEST(Pattern, GzsTexts)
{
    // The two texts are the 15th and 16th line of the memo, so sixteen numbered lines are the
    // shortest memo that delivers both.
    db::MemTable t(QList<db::FieldDef>{{"GZS", db::FieldType::Memo}});
    t.Open();
    QStringList lines;
    for (int i = 0; i < 16; ++i)
        lines << QString("Zeile %1").arg(i);
    t.Append();
    t.FieldByName("GZS")->SetAsString(lines.join("\r\n"));
    t.Post();
    QString first = "x", second = "y";
    ReadGZSTexts(t, first, second);
    EXPECT_EQ(first, "Zeile 14");
    EXPECT_EQ(second, "Zeile 15");

    t.Edit();
    // With fifteen lines "Zeile 14" is still there, but both results are emptied: the texts are
    // read as a pair or not at all.
    t.FieldByName("GZS")->SetAsString(lines.mid(0, 15).join("\r\n"));
    t.Post();
    ReadGZSTexts(t, first, second);
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");

    // A table without the GZS field, and here also without a record, must clear the old result
    // rather than fail.
    db::MemTable none(QList<db::FieldDef>{{"ID", db::FieldType::Integer}});
    none.Open();
    first = "x";
    ReadGZSTexts(none, first, second);
    EXPECT_EQ(first, "");
}

} // namespace
