// Tests of the variant message stream: round trips, numbers, broken messages, frames.
#include <gtest/gtest.h>

#include "foundation/blobfields.h"
#include "foundation/variantstream.h"
#include "fuzz/roundtrip.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>

namespace {

// Numbers that frame the data, such as type codes, lengths and bounds, are four bytes with the
// lowest first, whatever the byte order of the machine.
QByteArray Int32(qint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// A text is its length in bytes followed by the bytes, with no end mark: "1,5" becomes 3 0 0 0 and
// then three bytes.
QByteArray Text(const QByteArray& t)
{
    return Int32(qint32(t.size())) + t;
}

// Returns a message for broken input too. The tests see a read error as a message with code 5000
// and not as an exception.
std::unique_ptr<TInternalMessage> ReadBytes(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return ReadInternalMessage(&buf);
}

QByteArray WriteMessage(const TInternalMessage& m)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteInternalMessage(m, &buf);
    return buf.data();
}

// Checks the message that stands in for an unreadable one: code 5000, the mark in parameter 19 and
// the error text in parameter 20. The size is asserted first because the last two checks index up
// to 20.
void ExpectConversionError(const TInternalMessage& m)
{
    EXPECT_EQ(m.Code, 5000);
    EXPECT_EQ(m.Number, 0);
    ASSERT_EQ(m.Params.size(), 21u);
    EXPECT_EQ(m.Params[19].AsString(), "Fehler(V2S)");
    EXPECT_FALSE(m.Params[20].AsString().isEmpty());
}

// The 7 message elements for code 1, empty texts, number 0.
QByteArray MessageHead(int count)
{
    // The count covers all elements, while just the seven fixed ones are written here. A caller
    // that passes 8 has to append one parameter itself. The upper bound is count - 1, so 8 gives
    // the bounds 0..7.
    QByteArray b = Int32(1) + Int32(0) + Int32(count - 1);
    b += Int32(varInteger) + Text("1");
    // The first of the three texts is an identity with all parts empty: three semicolons separate
    // four parts.
    for (int i = 0; i < 3; ++i)
        b += Int32(varString) + Text(i == 0 ? ";;;" : "");
    b += Int32(varInteger) + Text("0");
    b += Int32(varString) + Text("") + Int32(varString) + Text("");
    return b;
}

} // namespace

// The written bytes start with the array's dimension and bounds, and the sender travels as one
// text of four parts. The test shows both the layout and what of the sender survives.
TEST(VariantStream, MessageWithoutParametersRoundTrips)
{
    auto m = NewEmptyInternalMessage();
    m->Code = 42;
    // With no parameters just the seven fixed elements remain, which gives the bounds 0..6 checked
    // below.
    m->Params.clear();
    m->TextA = QString::fromUtf8("Grüße");
    m->Number = -7;
    // Semicolons separate the parts of the sender text, so one inside a field is sent as a tab and
    // turned back when read.
    m->Sender.Field1 = "a;b";
    m->Sender.Field4 = "not sent";
    m->Sender.Field5 = "e";
    const QByteArray bytes = WriteMessage(*m);
    // Dimension 1, bounds 0..6.
    EXPECT_EQ(bytes.left(12), Int32(1) + Int32(0) + Int32(6));
    auto back = ReadBytes(bytes);
    EXPECT_EQ(back->Code, 42);
    EXPECT_TRUE(back->Params.empty());
    EXPECT_EQ(back->TextA, QString::fromUtf8("Grüße"));
    EXPECT_EQ(back->Number, -7);
    EXPECT_EQ(back->Sender.Field1, "a;b");
    // The sent text has no place for Field4, so it arrives empty although the sender had set it.
    EXPECT_EQ(back->Sender.Field4, "");
    EXPECT_EQ(back->Sender.Field5, "e");
    // The four parts are Field1, Field2, Field3 and Field5. The two empty ones in the middle leave
    // three semicolons in a row.
    EXPECT_EQ(IdentityToText(m->Sender), "a\tb;;;e");
}

TEST(VariantStream, NewMessageDefaults)
{
    auto m = NewEmptyInternalMessage();
    EXPECT_EQ(m->Code, -1);
    // The later index checks on parameters rely on these 21 entries being there in a new message.
    ASSERT_EQ(m->Params.size(), 21u);
    EXPECT_EQ(m->Params[0].VType(), varString);
    // Parts missing from the text become empty fields, so a lone x fills just the first.
    EXPECT_EQ(TextToIdentity("x"), (TIdentity{"x", "", "", "", ""}));
}

TEST(VariantStream, ValuesRoundTrip)
{
    // Many values sit at the edge of their type, such as 255 for a byte, 65535 for a word and an
    // unsigned number above the signed 64-bit range. The arrays start at 5 and -2, so a lower
    // bound other than 0 is covered too.
    std::vector<TVariant> values = {
        TVariant(), TVariant::Null(), TVariant::Integer(-123456), TVariant::OfType(varSmallint, -5),
        TVariant::OfType(varByte, 255), TVariant::OfType(varWord, 65535), TVariant::OfType(varLongWord, 4000000000LL),
        TVariant::OfType(varShortInt, -128), TVariant::Int64(-9000000000000LL), TVariant::UInt64(18000000000000000000ULL),
        TVariant::Boolean(true), TVariant::Boolean(false), TVariant::Double(12.5), TVariant::Double(-1e-300),
        TVariant::Currency(1234.5678), TVariant::Date(EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0)),
        TVariant::Date(EncodeDate(2024, 2, 29)), TVariant::String(QString::fromUtf8("Äpfel € 1")),
        TVariant::OleStr("ole"), TVariant::UString("u"), TVariant::String(QString()),
        TVariant::Bytes(QByteArray("\x00\x01\xff", 3), 5),
        TVariant::Array({TVariant::Integer(1), TVariant::Array({TVariant::String("inner")})}, -2),
    };
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    TVariant2StreamConverter conv(&buf);
    for (const TVariant& v : values)
        conv.WriteVariant("x", v);
    // Writing and reading share the position of one buffer, so it has to go back to the start
    // before the first read.
    buf.seek(0);
    // The stream holds no names or index, so the values must be read in the order they were
    // written.
    for (const TVariant& v : values) {
        TVariant back;
        conv.ReadVariant("x", back);
        // Currency has no type of its own in the stream and comes back as a double. A general
        // array comes back as an array of variants, where just the type is compared. The other
        // values must be equal in full.
        if (v.VType() == varSingle || v.VType() == varCurrency)
            EXPECT_EQ(back.VType(), varDouble);
        else if (v.IsArray() && !v.IsByteArray())
            EXPECT_EQ(back.VType(), varArray | varVariant);
        else
            EXPECT_EQ(back, v) << v.VType() << " " << back.AsString().toStdString();
        if (!v.IsArray())
            EXPECT_EQ(back.AsString(), v.AsString());
    }
    // Each read has to take exactly the bytes its write produced; a single byte too many or too
    // few would show here or in the next value.
    EXPECT_TRUE(buf.atEnd());
    // Empty and null take exactly their 4 type bytes.
    QBuffer two;
    two.open(QIODevice::WriteOnly);
    // The position belongs to the device and not to the converter, so two short-lived converters
    // write one after the other.
    TVariant2StreamConverter(&two).WriteVariant("e", TVariant());
    TVariant2StreamConverter(&two).WriteVariant("n", TVariant::Null());
    // The type codes are 0 for empty and 1 for null, and no length or text follows them.
    EXPECT_EQ(two.data(), Int32(0) + Int32(1));
}

TEST(VariantStream, NumbersUseTheProgramFormat)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    TVariant2StreamConverter conv(&buf);
    conv.WriteFloat("f", 12.5);
    conv.WriteDate("d", EncodeDate(2024, 12, 1));
    // Numbers travel as text in the program's format, with a comma and day before month. A date
    // without a time of day is written without one.
    EXPECT_EQ(buf.data(), Int32(varDouble) + Text("12,5") + Int32(varDate) + Text("01.12.2024"));
    buf.seek(0);
    EXPECT_DOUBLE_EQ(conv.ReadFloat("f"), 12.5);
    EXPECT_DOUBLE_EQ(conv.ReadDate("d"), EncodeDate(2024, 12, 1));
    // With another decimal separator in the format setup the same text no longer reads.
    GlobalFormat().decimalSeparator = '.';
    // Back to the float at the start, whose text is still 12,5 while a point is now expected.
    buf.seek(0);
    EXPECT_THROW(conv.ReadFloat("f"), EVariantError);
    // The format is shared by the whole process. Left changed, it would break later tests that
    // read or write numbers.
    ResetGlobalFormat();
}

TEST(VariantStream, NumbersAndDatesReadBackTheSame)
{
    // A value and the exact text it must have in the stream.
    struct Case {
        TVariant value;
        const char* text;
    };
    // The doubles need up to 17 digits to come back unchanged: 0.1 + 0.2 is not the same number as
    // 0.3 and must not be shortened to it. Very large values switch to the exponent form.
    const Case cases[] = {
        {TVariant::Double(12.5), "12,5"},
        {TVariant::Double(0.1 + 0.2), "0,30000000000000004"},
        {TVariant::Double(1.0 / 3.0), "0,3333333333333333"},
        {TVariant::Double(-1e300 / 3.0), "-3,3333333333333335E299"},
        {TVariant::Double(123456789.123456789), "123456789,12345679"},
        {TVariant::Currency(1234.5678), "1234,5678"},
        {TVariant::Date(EncodeDate(1012, 12, 1) + EncodeTime(13, 14, 15, 0)), "01.12.1012 13:14:15"},
        {TVariant::Date(EncodeDate(1899, 12, 29) + EncodeTime(6, 0, 0, 0)), "29.12.1899 06:00:00"},
    };
    for (const Case& c : cases) {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        TVariant2StreamConverter conv(&buf);
        conv.WriteVariant("x", c.value);
        // The first 8 bytes are the type code and the text length, four bytes each; the number's
        // text follows.
        EXPECT_EQ(buf.data().mid(8), QByteArray(c.text)) << c.text;
        buf.seek(0);
        TVariant back;
        conv.ReadVariant("x", back);
        // Compared for exact equality, since a tolerance would hide a digit lost in the text.
        EXPECT_EQ(back.AsFloat(), c.value.AsFloat()) << c.text;
    }
}

TEST(VariantStream, BrokenMessagesGiveConversionErrors)
{
    // A malformed float in a parameter.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varDouble) + Text("1,2,3")));
    // The same stream with a good float reads.
    auto ok = ReadBytes(MessageHead(8) + Int32(varDouble) + Text("1,5"));
    // The counterpart to the malformed float: the same head with a readable number gives the real
    // message, so the failure above comes from the number's text alone.
    EXPECT_EQ(ok->Code, 1);
    ASSERT_EQ(ok->Params.size(), 1u);
    EXPECT_DOUBLE_EQ(ok->Params[0].AsFloat(), 1.5);
    // Two dimensions.
    auto two = ReadBytes(Int32(2) + Int32(0) + Int32(0));
    ExpectConversionError(*two);
    // Parameter 20 carries the reason as text, so the cause of a broken message can be told from
    // the message itself.
    EXPECT_EQ(two->Params[20].AsString(), "ReadVariantArray only supports one dimension.");
    // Bad integers, unknown types, an integer out of its type's range.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varInteger) + Text("x1")));
    // Type code 9 is not one the reader handles, so it must stop there: without knowing the type
    // it cannot tell how to read the bytes that follow.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(9) + Text("")));
    // 256 is a good integer but one more than a byte holds; it must be refused and not wrapped to
    // 0.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varByte) + Text("256")));
    // Not even the number of dimensions can be read from an empty stream.
    ExpectConversionError(*ReadBytes(QByteArray()));
    // Fewer than seven elements: what was read stays.
    auto shortMsg = ReadBytes(Int32(1) + Int32(0) + Int32(0) + Int32(varInteger) + Text("77"));
    // The bounds 0..0 announce one element, which is the code. Too few elements are not an error,
    // so the message does not become one with code 5000.
    EXPECT_EQ(shortMsg->Code, 77);
}

// Each length or bound here claims something the few bytes present cannot hold, so the reader has
// to compare it with the rest of the stream before it reserves memory.
TEST(VariantStream, LengthsAreCheckedBeforeAllocating)
{
    // Close to 2 GB, and still a positive 32-bit number, so a check for negative lengths alone
    // does not catch it.
    const QByteArray huge = Int32(0x7FFFFFF0);
    // A text length beyond the rest of the stream.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varString) + huge + "abc"));
    // Array bounds beyond the stream, for variants and for bytes.
    ExpectConversionError(*ReadBytes(Int32(1) + Int32(0) + Int32(0x7FFFFFFF)));
    // These bounds span 2^32 elements, more than 32 bits can count. The count has to be worked out
    // in a wider type, or it would wrap to 0.
    ExpectConversionError(*ReadBytes(Int32(1) + Int32(INT32_MIN) + Int32(INT32_MAX)));
    // A byte array inside the message, with one dimension and the bounds 0 to huge.
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varArray | varByte) + Int32(1) + Int32(0) + huge));
    // The upper bound lies below the lower one: 3 - 5 + 1 gives a count of -1.
    ExpectConversionError(*ReadBytes(Int32(1) + Int32(5) + Int32(3)));
    ExpectConversionError(*ReadBytes(MessageHead(8) + Int32(varString) + Int32(-1)));
    // Arrays nested without end.
    QByteArray deep = Int32(1) + Int32(0) + Int32(0);
    // Each round opens an array whose single element is the next array, so the reader goes one
    // level deeper each time, 200 in all.
    for (int i = 0; i < 200; ++i)
        deep += Int32(varArray | varVariant) + Int32(1) + Int32(0) + Int32(0);
    ExpectConversionError(*ReadBytes(deep));
}

// The text of the exception is checked as well as its type, which is why the calls stand in try
// blocks. FAIL is reached when nothing was thrown.
TEST(VariantStream, OneDimensionOnlyWhenWriting)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TVariant2StreamConverter conv(&buf);
    try {
        // A variant marked with two dimensions, although it holds a single element; the dimension
        // count alone must lead to the refusal.
        conv.WriteVariantArray("a", TVariant::ArrayWithDims({TVariant::Integer(1)}, 2));
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Text(), "WriteVariantArray writes arrays of one dimension only.");
    }
    try {
        // A plain integer is no byte array at all and is turned down with the same text.
        conv.WriteVariantByteArray("a", TVariant::Integer(1));
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Text(), "WriteVariantByteArray writes arrays of one dimension only.");
    }
    QBuffer in;
    // The stream announces three dimensions, and the reader must refuse it on that number.
    in.setData(Int32(3) + Int32(0) + Int32(0));
    in.open(QIODevice::ReadOnly);
    TVariant v;
    try {
        TVariant2StreamConverter(&in).ReadVariantByteArray("b", v);
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Text(), "ReadVariantByteArray only supports one dimension.");
    }
}

// Other data may follow an array in the same stream, and its reader starts at the position left
// behind. The array reader therefore must not read ahead.
TEST(VariantStream, ReadingStopsRightAfterTheArray)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    TVariant2StreamConverter conv(&buf);
    conv.WriteVariantArray("IMP", TVariant::Array({TVariant::String("a"), TVariant::Integer(2)}));
    // The place where the array ends, noted before the foreign bytes are added.
    const qint64 end = buf.pos();
    buf.write("RVF-rest");
    buf.seek(0);
    TVariant v;
    conv.ReadVariantArray("IMP", v);
    EXPECT_EQ(buf.pos(), end);
    ASSERT_EQ(v.Elements().size(), 2u);
    EXPECT_EQ(v.Elements()[1].AsInteger(), 2);
}

TEST(VariantStream, FrameHeaderAndParams)
{
    TFrameHeader h;
    FillFrameHeader(h, 7, 5001, 5000, 1);
    EXPECT_TRUE(IsFrameHeader(h));
    const QByteArray b = h.ToBytes();
    // Six numbers of four bytes make 24 bytes. The first is the mark a header is recognised by;
    // the fifth is none of the values passed in and stays 0.
    EXPECT_EQ(b, Int32(130599) + Int32(7) + Int32(5001) + Int32(5000) + Int32(0) + Int32(1));
    TFrameHeader back;
    ASSERT_TRUE(TFrameHeader::FromBytes(b, back));
    EXPECT_EQ(back.RequestNumber, 5001);
    // One byte short of the 24 is refused.
    EXPECT_FALSE(TFrameHeader::FromBytes(b.left(23), back));
    // A header that was never filled lacks the mark.
    EXPECT_FALSE(IsFrameHeader(TFrameHeader()));

    const std::vector<TVariant> p = {TVariant::Integer(1), TVariant::Integer(2)};
    EXPECT_EQ(ParamOrNull(p, 1, 1).AsInteger(), 2);
    // The last argument is the index, and one outside the list gives null in place of a failure.
    // Index 3 gives null although 5 is passed before it, because the list holds just two values.
    EXPECT_TRUE(ParamOrNull(p, 1, 2).IsNull());
    EXPECT_TRUE(ParamOrNull(p, 5, 3).IsNull());
    EXPECT_TRUE(ParamOrNull(p, 1, -1).IsNull());
    EXPECT_EQ(MakeClientBackData(p).size(), 2u);
}

// Shows that header and message need no separator: the message reader starts right after the 24
// header bytes.
TEST(VariantStream, FrameAssembledAndTakenApart)
{
    // As the pipe client sends: the header, then the message record, in one growing stream.
    auto m = NewEmptyInternalMessage();
    m->Code = 12;
    m->Params[3] = TVariant::String("Text");
    m->Params[16] = TVariant::String("PC<>user");
    TFastMemoryStream frame;
    frame.open(QIODevice::ReadWrite);
    TFrameHeader h;
    FillFrameHeader(h, m->Code, 5001, 5000, 1);
    // The header has to be written first, and the message is then appended at the position it
    // leaves.
    frame.write(h.ToBytes());
    WriteInternalMessage(*m, &frame);

    frame.seek(0);
    TFrameHeader got;
    // Exactly 24 bytes are taken, or the message would be read from the wrong place.
    ASSERT_TRUE(TFrameHeader::FromBytes(frame.read(24), got));
    ASSERT_TRUE(IsFrameHeader(got));
    EXPECT_EQ(got.Kind, 1);
    auto back = ReadInternalMessage(&frame);
    EXPECT_EQ(back->Code, 12);
    ASSERT_EQ(back->Params.size(), 21u);
    EXPECT_EQ(back->Params[16].AsString(), "PC<>user");
    // The message ends with the frame, so a length mismatch on either side would leave bytes over.
    EXPECT_TRUE(frame.atEnd());
}

TEST(VariantStream, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/variantstream"));
    const QStringList files = dir.entryList(QDir::Files);
    // A missing or empty folder would let the loop below pass without testing anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QByteArray data = testsupport::ReadFile(dir.filePath(name));
        // Whatever the bytes are, the reader has to return a message. The next line expects an
        // empty text from the round trip and prints any other text with the file's name.
        EXPECT_TRUE(ReadBytes(data) != nullptr) << name.toStdString();
        EXPECT_EQ(roundtrip::VariantStream(data).toStdString(), "") << name.toStdString();
    }
}
