// Tests of the record stream: bytes, round trips, money limits, descriptions, bad input.
#include <gtest/gtest.h>

#include "fuzz/roundtrip_grids.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/stream/valuestream.h"
#include "support/testsupport.h"
#include "tablegrids/recordstream.h"
#include "tablegrids/virtualdataset.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cfloat>
#include <cmath>

using namespace db;

namespace {

// The buffer starts with other content and its position at the end. Each byte comparison on the
// result therefore also checks that saving starts at the front and leaves nothing of the old
// content behind.
QByteArray Save(VirtualDataSet& ds)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("old content that is replaced");
    BinaryStreamFormat format;
    ds.SaveToStream(&buffer, format);
    return buffer.data();
}

// Loads bytes into a fresh dataset of the given fields; answers the error text ("" when none).
QString Load(const QByteArray& bytes, VirtualDataSet& ds, int* count = nullptr)
{
    // The count is set only when loading succeeds, so after an error the caller's old number
    // remains. Exceptions other than EReadError are not caught and fail the test.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BinaryStreamFormat format;
    try {
        const int n = ds.LoadFromStream(&buffer, format);
        if (count)
            *count = n;
    } catch (const EReadError& e) {
        return e.Text();
    }
    return QString();
}

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Gives the stream of a dataset with one field and one record, so the value always begins at byte
// 9: four bytes of signature and five before the value.
QByteArray OneValue(FieldType type, const QVariant& value, int size = 0)
{
    VirtualDataSet ds({{"F", type, size, false}});
    ds.Open();
    ds.Append();
    ds.Fields(0)->SetValue(value);
    ds.Post();
    return Save(ds);
}

} // namespace

TEST(RecordStream, Bytes)
{
    VirtualDataSet empty({{"N", FieldType::Integer, 0, false}});
    empty.Open();
    // Without records only the signature, the opening of the record list and its end remain.
    EXPECT_EQ(Save(empty), QByteArray("TPF0") + Hex("0100"));

    // In the bytes after the signature, 08 says that the value is not null and 03 announces a
    // 16-bit integer. 2c 01 is 300 with the low byte first: 44 + 256. The last two zeros close the
    // record and the list.
    EXPECT_EQ(OneValue(FieldType::Integer, 300), QByteArray("TPF0") + Hex("01" "0102000803" "2c01" "00" "00"));
    // A null value is told by 09 in place of 08, and no value follows.
    EXPECT_EQ(OneValue(FieldType::Integer, QVariant()), QByteArray("TPF0") + Hex("01" "01020009" "00" "00"));
    // The first 08 says not null, the second is the value false itself.
    EXPECT_EQ(OneValue(FieldType::Boolean, false), QByteArray("TPF0") + Hex("01" "0102000808" "00" "00"));

    // 256 is the first length that no longer fits into one byte, so the length takes four bytes,
    // low byte first. One character less, checked next, still uses tag 6 with a single length
    // byte.
    const QByteArray longText = OneValue(FieldType::String, QString(256, 'a'), 300);
    EXPECT_EQ(longText.mid(9, 5), Hex("0c00010000"));           // tag 12, length 256
    const QByteArray shortText = OneValue(FieldType::String, QString(255, 'a'), 300);
    EXPECT_EQ(shortText.mid(9, 2), Hex("06ff"));
    // Text beyond ASCII goes out as UTF-8, and the length counts bytes: six letters, but seven
    // bytes because the ü takes two. The text starts at 14, after the tag and four length bytes.
    const QByteArray mueller = OneValue(FieldType::String, QString("Müller"), 20);
    EXPECT_EQ(mueller.mid(9, 5), Hex("1407000000"));            // tag 20, 7 bytes
    EXPECT_EQ(mueller.mid(14, 7), QString("Müller").toUtf8());
}

TEST(RecordStream, ValuesRoundTrip)
{
    const QList<FieldDef> defs = {{"C", FieldType::Currency, 0, false}, {"L", FieldType::Largeint, 0, false},
                                  {"D", FieldType::Date, 0, false},     {"T", FieldType::DateTime, 0, false},
                                  {"B", FieldType::BCD, 0, false},      {"W", FieldType::WideString, 10, false},
                                  {"S", FieldType::Smallint, 0, false}};
    VirtualDataSet ds(defs);
    ds.Open();
    ds.Append();
    ds.FieldByName("C")->SetAsFloat(0.1);
    // The smallest positive integer a double cannot hold. If the value passed through a double on
    // its way, it would come back as 9007199254740992.
    ds.FieldByName("L")->SetValue(qint64(9007199254740993LL));   // 2^53 + 1
    ds.FieldByName("D")->SetAsDateTime(0);                        // 30.12.1899
    ds.FieldByName("T")->SetAsDateTime(45000.75);
    ds.FieldByName("B")->SetAsFloat(12.34565);                    // four decimals, ties to even
    ds.FieldByName("W")->SetAsString("Straße");
    ds.FieldByName("S")->SetAsInteger(-200);
    ds.Post();
    const QByteArray bytes = Save(ds);

    VirtualDataSet back(defs);
    back.Open();
    // Starts at -1 so that a count never set is not taken for an empty load.
    int count = -1;
    EXPECT_EQ(Load(bytes, back, &count), QString());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(back.FieldByName("C")->Value().toDouble(), 0.1);
    EXPECT_EQ(back.FieldByName("L")->Value().toLongLong(), 9007199254740993LL);
    EXPECT_TRUE(back.FieldByName("D")->Value().isNull());        // day 0 loads as null
    EXPECT_EQ(back.FieldByName("T")->AsDateTime(), 45000.75);
    // 12.34565 lies halfway between 12.3456 and 12.3457; the even last digit wins.
    EXPECT_EQ(back.FieldByName("B")->AsFloat(), 12.3456);
    EXPECT_EQ(back.FieldByName("W")->AsString(), "Straße");
    EXPECT_EQ(back.FieldByName("S")->AsInteger(), -200);

    // loading appends to what is there and ends on the first record
    EXPECT_EQ(Load(bytes, back, &count), QString());
    EXPECT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(back.RecNo(), 1);
    // an empty stream loads nothing, without a signature
    EXPECT_EQ(Load(QByteArray(), back, &count), QString());
    EXPECT_EQ(count, 0);
}

// Money the reader would refuse is refused on writing, with the stream left as it was;
// a stored extended value beyond a double is refused on reading.
TEST(RecordStream, MoneyBeyondADoubleIsRefusedOnBothSides)
{
    // Both infinities and NaN have to be caught, and a plain comparison against a limit would let
    // NaN through.
    for (double v : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        VirtualDataSet ds({{"Preis", FieldType::Currency, 0, false}});
        ds.Open();
        ds.Append();
        ds.Fields(0)->SetValue(v);
        ds.Post();
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // This content shows that the amounts are checked before the stream is emptied. A check
        // made while writing would already have destroyed it.
        buffer.write("alt");
        BinaryStreamFormat format;
        try {
            ds.SaveToStream(&buffer, format);
            ADD_FAILURE() << v;
        } catch (const DbError& e) {
            // The message names the field and counts records from 1, so that a user can find the
            // amount.
            EXPECT_EQ(e.message(), "Der Betrag im Feld \"Preis\" (Datensatz 1) ist keine endliche Zahl und kann nicht "
                                   "geschrieben werden.");
        }
        EXPECT_EQ(buffer.data(), "alt");
        ds.Append();   // the dataset is still usable
        ds.Cancel();
    }
    // the largest double still travels
    const QByteArray largest = OneValue(FieldType::Currency, DBL_MAX);
    VirtualDataSet back({{"Preis", FieldType::Currency, 0, false}});
    back.Open();
    EXPECT_EQ(Load(largest, back), QString());
    EXPECT_EQ(back.Fields(0)->AsFloat(), DBL_MAX);

    // -2^20000 as an extended value
    const QByteArray overflow = QByteArray("TPF0") + Hex("01" "0102000805" "0000000000000080" "1fce" "00" "00");
    // Both money types must refuse the value. Converted to a double it would become infinite,
    // which the writer would then refuse to save.
    for (FieldType type : {FieldType::Currency, FieldType::BCD}) {
        VirtualDataSet ds({{"Preis", type, 0, false}});
        ds.Open();
        EXPECT_TRUE(Load(overflow, ds).contains("ReadFloat ReadValue invalid"));
    }
}

TEST(RecordStream, StructureDescription)
{
    // The third field is wider than the description can tell. Its size is kept in 16 bits, so
    // 70000 is written as 70000 - 65536 = 4464.
    VirtualDataSet ds({{"Name", FieldType::String, 40, false}, {"Menge", FieldType::Integer, 0, false},
                       {"Breit", FieldType::String, 70000, false}});
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ds.SaveStructureToStream(&buffer);
    // Saving leaves the stream at its start, so a reader can use it without a seek.
    EXPECT_EQ(buffer.pos(), 0);
    // Each field gives one line with its name, type number and size, all in quotes. The last line
    // ends with a line break too.
    EXPECT_EQ(buffer.data(), QByteArray("\"Name\",\"1\",\"40\"\r\n\"Menge\",\"3\",\"0\"\r\n\"Breit\",\"1\",\"4464\"\r\n"));
    const QList<FieldDef> defs = ReadStructureDescription(buffer.data());
    ASSERT_EQ(defs.size(), 3);
    EXPECT_EQ(defs[0].name, "Name");
    EXPECT_EQ(defs[1].type, FieldType::Integer);
    EXPECT_EQ(defs[2].size, 4464);

    // Quotes delimit the parts of a line, so a name that contains one could not be read back. It
    // is refused on writing.
    VirtualDataSet quoted({{"Maß \"alt\"", FieldType::String, 10, false}});
    EXPECT_THROW(quoted.SaveStructureToStream(&buffer), DbError);

    struct Case { const char* text; const char* error; };
    // Errors count lines from 1, and the second case shows that good lines before the bad one are
    // counted. Sizes end at 65535: 65536 is just past the limit, and 99999999999 does not even fit
    // into 32 bits. Type numbers must be known ones, so 30 and -1 are both refused.
    const Case bad[] = {
        {"Name,1,40\r\n", "Zeile 1 der Strukturbeschreibung: \"Name,1,40\" hat nicht die Form"},
        {"\"A\",\"1\",\"4\"\r\n\"B\",\"x\",\"4\"\r\n", "Zeile 2 der Strukturbeschreibung: unbekannter Feldtyp \"x\"."},
        {"\"A\",\"30\",\"4\"\r\n", "Zeile 1 der Strukturbeschreibung: unbekannter Feldtyp \"30\"."},
        {"\"A\",\"-1\",\"4\"\r\n", "unbekannter Feldtyp \"-1\"."},
        {"\"A\",\"1\",\"65536\"\r\n", "Zeile 1 der Strukturbeschreibung: ungültige Größe \"65536\"."},
        {"\"A\",\"1\",\"99999999999\"\r\n", "ungültige Größe"},
        {"\"\",\"1\",\"4\"\r\n", "keinen Namen"},
    };
    for (const Case& c : bad) {
        try {
            ReadStructureDescription(c.text);
            ADD_FAILURE() << c.text;
        } catch (const DbError& e) {
            // Compares only a part of the message, since several cases leave out the line number
            // or the end of the text.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
        }
    }
}

TEST(RecordStream, ArticleRowTravelsWhole)
{
    testsupport::TempFolder dir;
    DbConnection c;
    c.Open(dir.path());
    // Covers the automatic number, memo and blob beside the plain types, because the whole record
    // has to pass through the stream.
    c.CreateTable({"ARTIKEL",
                   {{"ID", FieldType::AutoInc, 0, false}, {"ARTN", FieldType::String, 20, false},
                    {"BZ", FieldType::String, 60, false}, {"VKEU", FieldType::Currency, 0, false},
                    {"MENGE", FieldType::Integer, 0, false}, {"DATUM", FieldType::Date, 0, false},
                    {"AKTIV", FieldType::Boolean, 0, false}, {"GROSS", FieldType::Largeint, 0, false},
                    {"TEXT", FieldType::Memo, 0, false}, {"BILD", FieldType::Blob, 0, false}},
                   {{"ID", {"ID"}, ixPrimary | ixUnique}}});
    SqlTable t(&c, "ARTIKEL");
    t.Open();
    QByteArray picture;
    // The 300 bytes hold every byte value once and then 0 to 43 again. Zero bytes must not end the
    // picture, and its length does not fit into one byte.
    for (int i = 0; i < 300; ++i)
        picture.append(char(i % 256));
    // Two records let the test tell the current record from the first one.
    for (int i = 0; i < 2; ++i) {
        t.Append();
        t.FieldByName("ARTN")->SetAsString(QString("A-%1").arg(i));
        // The smiley needs two UTF-16 units and four bytes in UTF-8, so counting characters
        // instead of bytes would cut the text.
        t.FieldByName("BZ")->SetAsString("Schraube 😀 Ä");
        t.FieldByName("VKEU")->SetAsFloat(19.99);
        t.FieldByName("MENGE")->SetAsInteger(-5);
        t.FieldByName("DATUM")->SetAsDateTime(46000);
        t.FieldByName("AKTIV")->SetAsBoolean(true);
        // 2^40 is too large for a 32-bit integer.
        t.FieldByName("GROSS")->SetValue(qint64(1) << 40);
        // Line breaks, an umlaut and more than 255 characters come together in one memo.
        t.FieldByName("TEXT")->SetAsString(QString("Zeile 1\r\nZeile 2 ü\r\n") + QString(300, 'x'));
        t.FieldByName("BILD")->SetAsBytes(picture);
        t.Post();
    }
    // Moves to the second record; without it the comparisons below would say nothing about which
    // record was copied.
    ASSERT_TRUE(t.Locate("ARTN", "A-1"));

    VirtualDataSet drag;
    // The dataset has no fields of its own yet. The copy must bring the structure of the source as
    // well as the values, since both are saved below.
    drag.CopyCurrentRecord(&t);
    QBuffer content, structure;
    content.open(QIODevice::ReadWrite);
    structure.open(QIODevice::ReadWrite);
    BinaryStreamFormat format;
    drag.SaveToStream(&content, format);
    drag.SaveStructureToStream(&structure);

    // The receiver knows nothing but the two streams. The structure comes first, because the
    // content carries neither field names nor the types declared for them.
    VirtualDataSet received(ReadStructureDescription(structure.data()));
    received.Open();
    EXPECT_EQ(Load(content.data(), received), QString());
    // The source holds two records, but only the current one travels.
    ASSERT_EQ(received.RecordCount(), 1);
    ASSERT_EQ(received.FieldCount(), t.FieldCount());
    for (int i = 0; i < t.FieldCount(); ++i) {
        SCOPED_TRACE(t.Fields(i)->FieldName().toStdString());
        EXPECT_EQ(received.Fields(i)->DataType(), t.Fields(i)->DataType());
        // Blobs are compared as bytes, so that a conversion to text cannot hide a difference.
        if (t.Fields(i)->IsBlob())
            EXPECT_EQ(received.Fields(i)->AsBytes(), t.Fields(i)->AsBytes());
        else
            EXPECT_EQ(received.Fields(i)->AsString(), t.Fields(i)->AsString());
    }
    // The number is taken from the stream and not given anew: this is the receiver's first record,
    // yet its ID is 2.
    EXPECT_EQ(received.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(received.FieldByName("BZ")->AsString(), "Schraube 😀 Ä");

    // saving to a file replaces what was there
    QFile file(dir.file("drag.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The old content is far longer than the new one, so a file that was not shortened would keep
    // a tail of z.
    file.write(QByteArray(100000, 'z'));
    drag.SaveToStream(&file, format);
    file.close();
    EXPECT_EQ(testsupport::ReadFile(dir.file("drag.bin")), content.data());
}

TEST(RecordStream, ReaderErrorsKeepCompletedRecords)
{
    const QList<FieldDef> one = {{"N", FieldType::Integer, 0, false}};
    const QList<FieldDef> two = {{"N", FieldType::Integer, 0, false}, {"M", FieldType::Integer, 0, false}};
    const QByteArray record300 = OneValue(FieldType::Integer, 300);

    VirtualDataSet ds(two);
    ds.Open();
    // The reader asks for the null flag of the second field and gets the zero that ends the
    // record, at byte 12. The position is reported after that byte, hence 13.
    EXPECT_EQ(Load(record300, ds),
              "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadBoolean Stream.Size=14 At 13");
    // The record begun before the error is dropped, although its first field was already read. The
    // dataset must also leave the insert state and let its controls update again.
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_FALSE(ds.ControlsDisabled());

    // The signature is checked before anything else, so the position is still 0.
    EXPECT_EQ(Load("TPX0\x01\x00", ds), "TXReader.EReadError: SInvalidImage At 0");

    // two complete records, the third cut inside its value
    VirtualDataSet src(one);
    src.Open();
    for (int v : {1, 2, 70000}) {
        src.Append();
        src.Fields(0)->SetAsInteger(v);
        src.Post();
    }
    const QByteArray all = Save(src);
    VirtualDataSet cut(one);
    cut.Open();
    // A record from before the load must survive the error. With the two complete ones it makes
    // three.
    cut.Append();
    cut.Fields(0)->SetAsInteger(99);
    cut.Post();
    // The last four bytes are the two closing zeros and half of the four-byte value 70000. The
    // stream simply ends there, which gives a different error from a wrong tag.
    EXPECT_EQ(Load(all.left(all.size() - 4), cut), "SReadError");
    EXPECT_EQ(cut.RecordCount(), 3);
    EXPECT_EQ(cut.State(), DataSetState::Browse);
    // After a failed load the dataset also stands on its first record, here the 99 that was there
    // before.
    EXPECT_EQ(cut.RecNo(), 1);
    EXPECT_EQ(cut.Fields(0)->AsInteger(), 99);
    cut.Last();
    // The last record is the 2, so nothing of the cut third one was kept.
    EXPECT_EQ(cut.Fields(0)->AsInteger(), 2);

    // a text field given an integer tag
    VirtualDataSet text({{"T", FieldType::String, 10, false}});
    text.Open();
    // The tag at byte 9 has been read when it is found not to be a text, so the position is 10.
    EXPECT_EQ(Load(record300, text),
              "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString ReadValue invalid Stream.Size=14 At 10");
}

TEST(RecordStream, BadInput)
{
    const QList<FieldDef> defs = {{"N", FieldType::Integer, 0, false}, {"T", FieldType::String, 10, false},
                                  {"B", FieldType::Blob, 0, false}};
    // A good start for most inputs: the signature, the opening of the list and of one record, and
    // the value 1 for N. What follows begins with the null flag of T.
    const QByteArray head = QByteArray("TPF0") + Hex("01" "01" "0200" "08" "0201");
    const QByteArray inputs[] = {
        QByteArray("garbage!"),
        QByteArray("TPF0"),
        head + Hex("08" "0c" "ffffffff"),                      // a length near 4 GB
        head + Hex("08" "14" "10000000" "41"),                 // longer than the bytes left
        head + Hex("08" "63"),                                 // an unknown tag
        head + Hex("08" "01" "01" "01" "01"),                  // lists where a text belongs
        QByteArray("TPF0") + QByteArray(100000, '\x01'),       // deep nesting
        head + Hex("09" "09"),                                 // a record without its end
    };
    // Every input breaks within its first record or before it, so no record may remain. A wrong
    // length or deep nesting must end in the reader's own error, not in a huge allocation or an
    // exhausted stack.
    for (const QByteArray& in : inputs) {
        VirtualDataSet ds(defs);
        ds.Open();
        QBuffer buffer;
        buffer.setData(in);
        buffer.open(QIODevice::ReadOnly);
        BinaryStreamFormat format;
        EXPECT_THROW(ds.LoadFromStream(&buffer, format), EReadError) << in.left(20).toHex().constData();
        EXPECT_EQ(ds.RecordCount(), 0);
        EXPECT_EQ(ds.State(), DataSetState::Browse);
        EXPECT_FALSE(ds.ControlsDisabled());
    }

    VirtualDataSet closed(defs);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    BinaryStreamFormat format;
    // The dataset was never opened, so there are no records to write and saving is refused.
    EXPECT_THROW(closed.SaveToStream(&buffer, format), DbError);
    // A size that is too small is not kept but gives 16384, while a larger one is taken as it is.
    format.SetBufferSize(10);
    EXPECT_EQ(format.BufferSize(), 16384);
    format.SetBufferSize(100000);
    EXPECT_EQ(format.BufferSize(), 100000);
}

namespace {

// A store that takes loaded records through a copy.
class CopyingProvider : public DataProvider {
public:
    using DataProvider::DataProvider;
    // With this answer, loading fills a separate dataset and hands it to TakeLoadedData instead of
    // appending to the dataset itself.
    bool LoadsThroughCopy() const override { return true; }
    // Only notes what arrives and adds nothing to its own dataset. The walk leaves the passed
    // dataset at its end.
    void TakeLoadedData(VirtualDataSet* loaded) override
    {
        taken = loaded->RecordCount();
        for (loaded->First(); !loaded->Eof(); loaded->Next())
            names << loaded->Fields(0)->AsString();
    }
    // Stays -1 until records are handed over, which tells a missing call from an empty load.
    int taken = -1;
    QStringList names;
};

class CopyingDataSet : public VirtualDataSet {
public:
    using VirtualDataSet::VirtualDataSet;
protected:
    // The dataset asks for its store here, so overriding this one method is enough to change how
    // it loads.
    std::unique_ptr<CustomDataProvider> CreateProvider() override { return std::make_unique<CopyingProvider>(this); }
};

} // namespace

TEST(RecordStream, StoreThatLoadsThroughACopy)
{
    const QList<FieldDef> defs = {{"T", FieldType::String, 10, false}};
    VirtualDataSet src(defs);
    src.Open();
    for (const char* t : {"eins", "zwei"}) {
        src.Append();
        src.Fields(0)->SetAsString(t);
        src.Post();
    }
    CopyingDataSet ds(defs);
    ds.Open();
    int count = -1;
    EXPECT_EQ(Load(Save(src), ds, &count), QString());
    // Counts the records read from the stream, whether or not the store keeps them.
    EXPECT_EQ(count, 2);
    // The cast holds because CreateProvider of this dataset makes no other type.
    auto& store = static_cast<CopyingProvider&>(ds.Provider());
    EXPECT_EQ(store.taken, 2);
    EXPECT_EQ(store.names, (QStringList{"eins", "zwei"}));
    EXPECT_EQ(ds.RecordCount(), 0);          // the store decides what to keep
    EXPECT_FALSE(ds.ControlsDisabled());
}

// Descriptions and records the fuzzer found: each is refused, or saves records and a
// description that load again and save the same bytes.
TEST(RecordStream, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/recordstream"));
    const QStringList files = dir.entryList(QDir::Files);
    // With a missing or empty folder the loop below would check nothing and still pass.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::RecordStream(testsupport::ReadFile(dir.filePath(name))).toStdString(), "")
            << name.toStdString();
}
