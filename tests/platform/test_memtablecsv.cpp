// Tests of the in-memory table's CSV stream: writing, tolerant reading, encodings.
#include <gtest/gtest.h>

#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"
#include "support/storedtexts.h"

#include <QBuffer>

using namespace db;

namespace {

// The order of this list is the contract for the whole test: CSV columns follow it, and the tests
// address fields by position, from ID at 0 to DATA at 7. A field inserted in the middle shifts the
// expected bytes and every index after it.
QList<FieldDef> Fields()
{
    return {
        {"ID", FieldType::AutoInc, 0, false},
        {"NAME", FieldType::String, 40, false},
        {"QTY", FieldType::Integer, 0, false},
        {"PRICE", FieldType::Float, 0, false},
        {"OK", FieldType::Boolean, 0, false},
        {"DAY", FieldType::Date, 0, false},
        {"NOTE", FieldType::Memo, 0, false},
        {"DATA", FieldType::Blob, 0, false},
    };
}

// Values start at NAME, so values[0] goes to field 1; ID is left to the table's own numbering. A
// null entry is skipped and a short list simply ends early, which leaves those fields null in the
// posted record.
void AddRow(MemTable& t, const QVariantList& values)
{
    t.Append();
    for (int i = 0; i < values.size(); ++i)
        if (!values[i].isNull())
            t.Fields(i + 1)->SetValue(values[i]);
    t.Post();
}

// Reads the current record without moving the cursor, so the caller positions the table first. ID
// is left out because a table numbers its own records.
QVariantList RowValues(MemTable& t)
{
    QVariantList out;
    for (int i = 1; i < t.FieldCount(); ++i)
        out << t.Fields(i)->Value();
    return out;
}

} // namespace

TEST(MemTableCsv, WritesQuotedFieldsInProgramFormatAndReadsThemBack)
{
    MemTable t(Fields());
    t.Open();
    // The explicit length 3 keeps the blob whole: without it the leading zero byte would end the
    // array. The bytes 00 01 FF come out as "AAH/" in Base64.
    AddRow(t, {QString("Schraube \"M6\", verzinkt"), qint64(12), 4.95, true, EncodeDate(2024, 3, 1),
               QString("Zeile 1\r\nZeile 2"), QByteArray("\x00\x01\xff", 3)});
    AddRow(t, {QString("Mutter"), QVariant(), QVariant(), false, QVariant(), QVariant(), QVariant()});

    const QByteArray csv = SaveToCSVStream(t);
    // A null is written as nothing between the commas, while every value is quoted, numbers
    // included. Quotes inside a text are doubled, and the line break in NOTE stays inside its
    // quotes, so it does not end the record.
    EXPECT_EQ(csv,
              "\"1\",\"Schraube \"\"M6\"\", verzinkt\",\"12\",\"4,95\",\"Wahr\",\"01.03.2024\","
              "\"Zeile 1\r\nZeile 2\",\"AAH/\"\r\n"
              "\"2\",\"Mutter\",,,\"Falsch\",,,\r\n");

    MemTable back(Fields());
    back.Open();
    LoadFromCSVStream(back, csv);
    ASSERT_EQ(back.RecordCount(), 2);
    back.First();
    t.First();
    EXPECT_EQ(RowValues(back), RowValues(t));
    back.Next();
    t.Next();
    EXPECT_EQ(RowValues(back), RowValues(t));
    // The empty QTY of "Mutter" has to come back as null, not as 0.
    EXPECT_TRUE(back.Fields(2)->IsNull());
}

// The records are numbered 1 "b", 2 "a" and 3 "c" as they are added, so under the NAME index the
// stream must begin with record 2. The cursor is put on "c" beforehand to show that the save
// returns to it.
TEST(MemTableCsv, SavingWalksTheViewAndKeepsTheCurrentRecord)
{
    MemTable t(Fields());
    t.AddIndex({"NAME", {"NAME"}, 0});
    t.Open();
    AddRow(t, {QString("b")});
    AddRow(t, {QString("a")});
    AddRow(t, {QString("c")});
    t.SetIndexName("NAME");
    t.Locate("NAME", QString("c"));
    const QByteArray csv = SaveToCSVStream(t);
    EXPECT_TRUE(csv.startsWith("\"2\",\"a\""));
    EXPECT_EQ(t.Fields(1)->AsString(), "c");
    // No value here holds a line break, so the line ends count the records.
    EXPECT_EQ(csv.count("\r\n"), 3);
}

TEST(MemTableCsv, ReadingIsTolerant)
{
    struct Case {
        const char* name;
        QByteArray csv;
        int records;
        QVariantList first;   // NAME, QTY, PRICE, OK
    };
    // The expected values begin at NAME and stop at OK. The Windows-1252 case holds the bytes F6
    // DF for "öß", which are not valid UTF-8; its literal is split before the "e" because the hex
    // escape would otherwise take that letter in as a further digit.
    const Case cases[] = {
        {"header row skipped", "ID,NAME,QTY,PRICE,OK,DAY,NOTE,DATA\r\n\"9\",\"x\",\"1\",\"1,5\",\"Wahr\"\r\n", 1,
         {QString("x"), qint64(1), 1.5, true}},
        {"values that do not convert are null", "\"1\",\"y\",\"abc\",\"zwei\",\"vielleicht\"\r\n", 1,
         {QString("y"), QVariant(), QVariant(), QVariant()}},
        {"extra fields ignored, LF line ends", "1,z,3,,,,,,,extra,more\n2,w\n", 2,
         {QString("z"), qint64(3), QVariant(), QVariant()}},
        {"blank lines and a missing last line end", "\r\n\r\n\"1\",\"q\"", 1,
         {QString("q"), QVariant(), QVariant(), QVariant()}},
        {"unterminated quote keeps the rest", "\"1\",\"offen\r\nweiter", 1,
         {QString("offen\r\nweiter"), QVariant(), QVariant(), QVariant()}},
        {"Windows-1252 text", "\"1\",\"Gr\xf6\xdf" "e\"\r\n", 1,
         {QString::fromUtf8("Größe"), QVariant(), QVariant(), QVariant()}},
        {"empty stream", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable t(Fields());
        t.Open();
        LoadFromCSVStream(t, c.csv);
        ASSERT_EQ(t.RecordCount(), c.records);
        // With no records there is no current one to compare.
        if (!c.records)
            continue;
        t.First();
        for (int i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(t.Fields(i + 1)->Value(), c.first[i]) << "field " << i + 1;
    }
}

TEST(MemTableCsv, BadBase64IsNullAndAClosedTableFails)
{
    MemTable t(Fields());
    t.Open();
    // Five empty fields, QTY to NOTE, stand between "a" and "***", which puts the bad text in
    // DATA, field 7. The record itself is still loaded.
    LoadFromCSVStream(t, QByteArray("\"1\",\"a\",,,,,,\"***\"\r\n"));
    t.First();
    EXPECT_TRUE(t.Fields(7)->IsNull());

    MemTable closed(Fields());
    // The buffer is open both ways, so the errors expected below come from the table that was not
    // opened and not from the device.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_THROW(SaveToCSVStream(closed, buffer), DbError);
    EXPECT_THROW(LoadFromCSVStream(closed, buffer), DbError);
}

TEST(MemTableCsv, LoadingAppendsToWhatIsThere)
{
    MemTable t(Fields());
    t.Open();
    AddRow(t, {QString("alt")});
    // The 5 in the stream does not become the record's ID: "alt" holds 1, so the new record gets
    // 2.
    LoadFromCSVStream(t, QByteArray("\"5\",\"neu\"\r\n"));
    ASSERT_EQ(t.RecordCount(), 2);
    t.Last();
    EXPECT_EQ(t.Fields(1)->AsString(), "neu");
    EXPECT_EQ(t.Fields(0)->AsInteger(), 2);   // the table numbers its own records
}

// Each text read back from the stream as written: exactly in UTF-8; in Windows-1252
// exactly where the characters have a byte there, "?" for the others.
TEST(MemTableCsv, TextsReadBackAsWritten)
{
    for (const CsvText encoding : {CsvText::Utf8, CsvText::Win1252}) {
        for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
            SCOPED_TRACE(std::string(c.name) + (encoding == CsvText::Utf8 ? " (UTF-8)" : " (Windows-1252)"));
            MemTable t(Fields());
            t.Open();
            // The same text goes into NAME and NOTE, so both the String and the Memo field are
            // tested.
            AddRow(t, {c.text, QVariant(), QVariant(), QVariant(), QVariant(), c.text, QVariant()});
            const QByteArray csv = SaveToCSVStream(t, encoding);
            MemTable back(Fields());
            back.Open();
            LoadFromCSVStream(back, csv, encoding);
            ASSERT_EQ(back.RecordCount(), 1);
            // Going to Windows-1252 and back gives the expected loss, so the test needs no second
            // list of texts.
            const QString expected = encoding == CsvText::Utf8 ? c.text : FromWin1252(ToWin1252(c.text));
            EXPECT_EQ(back.FieldByName("NAME")->AsString(), expected);
            EXPECT_EQ(back.FieldByName("NOTE")->AsString(), expected);
        }
    }
}

// An answer of another program: Windows-1252 without a mark, UTF-8 after one.
TEST(MemTableCsv, Windows1252StreamTakesAMarkedUtf8Answer)
{
    // Without a mark, C3 BC is two characters, "Ã¼". The bytes EF BB BF count as a mark at the
    // very start of the stream; inside the second field they are plain text, "ï»¿". In the last
    // case the arrow, which has no Windows-1252 byte, shows that the stream was read as UTF-8
    // although Win1252 was asked for.
    const struct {
        QByteArray csv;
        QString name;
    } cases[] = {
        {"\"1\",\"M\xc3\xbcller \xd8\xbc\"\r\n", QString::fromUtf8("MÃ¼ller Ø¼")},
        {"\"1\",\"\xef\xbb\xbf" "alias\"\r\n", QString::fromUtf8("ï»¿alias")},
        {"\xef\xbb\xbf\"1\",\"M\xc3\xbcller \xe2\x86\x92\"\r\n", QString::fromUtf8("Müller →")},
    };
    for (const auto& c : cases) {
        MemTable back(Fields());
        back.Open();
        LoadFromCSVStream(back, c.csv, CsvText::Win1252);
        ASSERT_EQ(back.RecordCount(), 1);
        EXPECT_EQ(back.FieldByName("NAME")->AsString(), c.name) << c.csv.toHex().toStdString();
    }
}
