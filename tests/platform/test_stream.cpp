// Tests of the component and value streams: layouts, round trips, broken and truncated streams.
#include <gtest/gtest.h>

#include "fuzz/roundtrip.h"
#include "platform/stream/componentstream.h"
#include "platform/stream/valuestream.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <cmath>

namespace {

// Adds the properties in the order given. That order matters, because the layout test compares the
// written bytes one by one.
TStreamCollectionItem Item(std::initializer_list<std::pair<const char*, TStreamValue>> props)
{
    TStreamCollectionItem item;
    for (const auto& p : props)
        item.Properties.Add(p.first, p.second);
    return item;
}

// An object with every value kind, nested collections and children.
TStreamObject Sample()
{
    TStreamObject o;
    o.ClassName = "TDataGridLinesWrapper";
    TStreamCollectionItem inner = Item({{"Info", TStreamValue::String("Ab 5")}, {"AValue", TStreamValue::Float80(5)}});
    TStreamCollectionItem line = Item({
        {"Stueck", TStreamValue::String("1,5")},
        {"Bezeichnung1", TStreamValue::String(QString::fromUtf8("Sechskantschraube Ø8 – verzinkt"))},
        {"DM", TStreamValue::Boolean(false)},
        {"Row", TStreamValue::Integer(300)},
        {"Tiers", TStreamValue::Collection({inner, inner})},
    });
    // Only this item carries an index; its neighbour in DataGridLines has none, so both item forms
    // pass through the same collection.
    line.HasIndex = true;
    line.Index = 7;
    o.Properties.Add("DataGridLines", TStreamValue::Collection({line, Item({{"Isnetto", TStreamValue::Boolean(true)}})}));
    // Longer than the 255 characters a one-byte length can count, so the long string form is
    // needed.
    o.Properties.Add("GUID", TStreamValue::String(QString(300, 'g')));
    // -70000 does not fit into 16 bits and 1 << 40 not into 32, so the two integers call for
    // different widths.
    o.Properties.Add("Row", TStreamValue::Integer(-70000));
    o.Properties.Add("Big", TStreamValue::Integer(1LL << 40));
    o.Properties.Add("Alignment", TStreamValue::Ident("taCenter"));
    o.Properties.Add("Options", TStreamValue::SetOf({"dgColLines", "dgRowLines"}));
    o.Properties.Add("PickList.Strings", TStreamValue::ListOf({TStreamValue::String("a"), TStreamValue::String("b")}));
    // The size is given because the data starts with a zero byte, at which a plain C string would
    // end.
    o.Properties.Add("Data", TStreamValue::BinaryData(QByteArray("\x00\x01\x02", 3)));
    o.Properties.Add("Price", TStreamValue::Float80(0.1L));
    o.Properties.Add("Single", TStreamValue::Single(2.5f));
    o.Properties.Add("Money", TStreamValue::Currency(0.1));
    o.Properties.Add("When", TStreamValue::Date(45000.5));
    o.Properties.Add("Wide", TStreamValue::WideString(QString::fromUtf8("wide €")));
    // The leading U+FEFF is part of the text and has to survive; a UTF-8 decoder that takes it for
    // a byte order mark would drop it.
    o.Properties.Add("Marked", TStreamValue::String(QChar(0xFEFF) + QString::fromUtf8("ä")));
    o.Properties.Add("Nothing", TStreamValue::Nil());
    TStreamObject child;
    child.ClassName = "TChild";
    child.Name = "Child1";
    // Flag value 2 says that a child position is stored, so ChildPos goes into the stream along
    // with it.
    child.Flags = 2;
    child.ChildPos = 3;
    child.Properties.Add("Title.Font.Name", TStreamValue::String("Arial"));
    TStreamObject grandChild;
    grandChild.ClassName = "TGrand";
    child.Children.push_back(grandChild);
    o.Children.push_back(child);
    return o;
}

// Takes ints so that values above 127, such as 0xFF, can stand in the braces without a narrowing
// error; each is cut to one byte here.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

TEST(ComponentStream, LayoutOfAColumnStream)
{
    TStreamObject o;
    o.ClassName = "TColumnsWrapper_";
    o.Properties.Add("Columns", TStreamValue::Collection({Item({{"FieldName", TStreamValue::String("ARTN")},
                                                                 {"Width", TStreamValue::Integer(64)},
                                                                 {"Visible", TStreamValue::Boolean(false)}})}));
    // Names have a length byte in front, and char(0) is the root's empty name. 14 opens the
    // collection and 1 its item; 6, 2 and 8 are the tags of a short string, a one-byte integer and
    // false. The four zeros at the end close the item, the collection, the root's properties and
    // its list of children, in that order.
    const QByteArray expected = QByteArray("TPF0") + char(16) + "TColumnsWrapper_" + char(0) + char(7) + "Columns" +
                                Bytes({14, 1}) + char(9) + "FieldName" + Bytes({6, 4}) + "ARTN" + char(5) + "Width" +
                                Bytes({2, 64}) + char(7) + "Visible" + Bytes({8, 0, 0, 0, 0});
    EXPECT_EQ(WriteComponentStream(o), expected);
}

TEST(ComponentStream, NestedObjectRoundTrips)
{
    const TStreamObject o = Sample();
    const QByteArray bytes = WriteComponentStream(o);
    TStreamObject back;
    QString error;
    ASSERT_TRUE(ReadComponentStream(bytes, back, &error)) << error.toStdString();
    EXPECT_EQ(back, o);
    EXPECT_EQ(back.Properties.Text("GUID").size(), 300);
    EXPECT_EQ(back.Properties.Integer("Row"), -70000);
    EXPECT_EQ(back.Properties.Float("Money"), 0.1L);
    EXPECT_EQ(double(back.Properties.Float("Price")), 0.1);
    // A list of strings is read as one text with a line feed between the entries.
    EXPECT_EQ(back.Properties.Text("PickList.Strings"), "a\nb");
    const TStreamValue* lines = back.Properties.Find("DataGridLines");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->Items.size(), 2u);
    EXPECT_EQ(lines->Items[0].Index, 7);
    EXPECT_EQ(lines->Items[0].Properties.Find("Tiers")->Items.size(), 2u);
    EXPECT_TRUE(lines->Items[1].Properties.Boolean("Isnetto"));
    EXPECT_EQ(back.Children.at(0).Children.at(0).ClassName, "TGrand");
    // Writing what was read gives the same bytes.
    EXPECT_EQ(WriteComponentStream(back), bytes);
}

TEST(ComponentStream, EveryTruncationIsRefused)
{
    const QByteArray bytes = WriteComponentStream(Sample());
    // Runs from the empty stream to one byte short of the whole, so even the last closing zero has
    // to be missed. A refused read must also leave the target without a class name, so that half
    // an object is not mistaken for a result.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        TStreamObject back;
        QString error;
        EXPECT_FALSE(ReadComponentStream(bytes.left(n), back, &error)) << n;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(back.ClassName.isEmpty());
    }
}

TEST(ComponentStream, BrokenStreamsAreRefused)
{
    QString error;
    TStreamObject o;
    // Sizes are passed with the literals because they hold zero bytes. The wrong fourth signature
    // character is reported at position 0, the start of the object.
    EXPECT_FALSE(ReadComponentStream(QByteArray("TPF1\x01X\x00\x00\x00", 9), o, &error));
    EXPECT_EQ(error, "TXReader.EReadError: SInvalidImage At 0");
    // A binary length beyond the rest.
    EXPECT_FALSE(ReadComponentStream(QByteArray("TPF0\x01X\x00\x01P\x0a\xff\xff\xff\x7f", 14), o, &error));
    EXPECT_EQ(error, "SReadError");
    // An unknown value tag.
    EXPECT_FALSE(ReadComponentStream(QByteArray("TPF0\x01X\x00\x01P\x63\x00\x00", 12), o, &error));
    EXPECT_TRUE(error.contains("SInvalidPropertyValue")) << error.toStdString();
    // Lists nested without end.
    QByteArray deep("TPF0\x01X\x00\x01P", 9);
    // Each byte 1 opens another list inside the one before; a reader that recursed without a limit
    // would run out of stack.
    deep += QByteArray(100000, '\x01');
    EXPECT_FALSE(ReadComponentStream(deep, o, &error));
    // Children nested without end.
    QByteArray kids("TPF0", 4);
    // Each four bytes are a class X, an empty name and the end of the properties. What follows is
    // therefore a child of that object, which gives a chain 1000 levels deep.
    for (int i = 0; i < 1000; ++i)
        kids += QByteArray("\x01X\x00\x00", 4);
    EXPECT_FALSE(ReadComponentStream(kids, o, &error));
}

TEST(ComponentStream, DeviceIsLeftAfterTheObject)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    buf.write("head");
    ASSERT_TRUE(WriteComponentStream(&buf, Sample()));
    const qint64 end = buf.pos();
    buf.write("tail");
    // Skips "head", so the object starts at a position other than 0. The "tail" behind it gives a
    // reader that fetches too much something to swallow, which the position check then shows.
    buf.seek(4);
    TStreamObject o;
    ASSERT_TRUE(ReadComponentStream(&buf, o));
    EXPECT_EQ(buf.pos(), end);
    EXPECT_EQ(o, Sample());
}

TEST(ValueStream, RecordStreamLayouts)
{
    TValueWriter w;
    w.WriteListBegin();
    w.WriteInteger(0);
    w.WriteBoolean(false);
    w.WriteInteger(300);
    w.WriteListEnd();
    // The smallest fitting integer form is chosen: 0 takes tag 2 and one byte, 300 takes tag 3 and
    // two, low byte first (44 + 1 * 256).
    EXPECT_EQ(w.Data(), Bytes({1, 2, 0, 8, 3, 44, 1, 0}));

    TValueWriter t;
    t.WriteString(QString(256, 'a'));
    EXPECT_EQ(t.Data().at(0), char(12));
    EXPECT_EQ(t.Data().size(), 1 + 4 + 256);
    TValueWriter m;
    m.WriteString(QString::fromUtf8("Müller"));
    // Text beyond ASCII gets tag 20 and UTF-8. The length counts bytes, not letters: six letters,
    // but 7 bytes because of the "ü".
    EXPECT_EQ(m.Data(), Bytes({20, 7, 0, 0, 0}) + QByteArray("M\xc3\xbcller"));
    TValueWriter s;
    s.WriteString(QString(255, 'b'));
    // 255 is the last length for the short form; the 256 characters above already need tag 12 with
    // a four-byte length.
    EXPECT_EQ(s.Data().left(2), Bytes({6, 255}));
}

TEST(ValueStream, ReaderErrorsAndSkips)
{
    // Three values in ten bytes: a lone tag 9, the short text "ab" and a four-byte integer 1.
    // ReadInteger takes just the wrong tag and stops at 1, CheckValue goes past the whole text to
    // 5, and so the integer can still be read afterwards.
    TValueReader r(Bytes({9, 6, 2, 'a', 'b', 4, 1, 0, 0, 0}));
    try {
        r.ReadInteger();
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Text(), "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid "
                            "Stream.Size=10 At 1");
    }
    try {
        r.CheckValue(TValueType::vaList);
        FAIL();
    } catch (const EReadError& e) {
        // The unexpected text was skipped before the report.
        EXPECT_EQ(e.Text(), "TXReader.EReadError: SInvalidPropertyValue: TXReader.CheckValue ValueType: 1 "
                            "Stream.Size=10 At 5");
    }
    EXPECT_EQ(r.ReadInteger(), 1);
    EXPECT_THROW(r.ReadBoolean(), EReadError);

    // The wide string counts UTF-16 units, low byte first, so AC 20 is "€". In the short string
    // the single byte E4 is "ä", which would be invalid as UTF-8.
    TValueReader texts(Bytes({18, 2, 0, 0, 0, 0xAC, 0x20, 'x', 0, 6, 1, 0xE4, 12, 1, 0, 0, 0, 'z'}));
    EXPECT_EQ(texts.ReadWideString(), QString::fromUtf8("€x"));
    EXPECT_EQ(texts.ReadString(), QString::fromUtf8("ä"));
    EXPECT_EQ(texts.ReadString(), "z");
    EXPECT_TRUE(texts.AtEnd());

    // Skipping every kind of value.
    TValueWriter w;
    WriteStreamValue(w, Sample().Properties.Find("DataGridLines") ? *Sample().Properties.Find("DataGridLines")
                                                                    : TStreamValue());
    // Items is reached through data members alone, so the loop's reference keeps the temporary
    // object alive. An accessor call in between could end its life before the first pass.
    for (const TStreamProperty& p : Sample().Properties.Items)
        WriteStreamValue(w, p.Value);
    w.WriteInteger(99);
    TValueReader all(w.Data());
    // The <= is meant: DataGridLines was written once by itself and then again among the
    // properties, one value more than there are properties. A skip that ends a byte off would
    // spoil the 99 read next.
    for (size_t i = 0; i <= Sample().Properties.Items.size(); ++i)
        all.SkipValue();
    EXPECT_EQ(all.ReadInteger(), 99);
}

TEST(ValueStream, ExtendedFloats)
{
    unsigned char b[10];
    EncodeExtended(1.0L, b);
    // Eight mantissa bytes, low byte first, with the leading 1 stored as the top bit, then sign
    // and exponent. The exponent is biased by 16383, so 1.0 has 0x3FFF; -2.0 has 0x4000 plus the
    // sign bit, 0xC000.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EncodeExtended(-2.0L, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
    // 1e-4940 and 1e4000 lie outside the range of a double, so a detour through double would lose
    // them. The sign is compared separately because -0.0 equals 0.0.
    for (long double v : {0.0L, -0.0L, 0.1L, 1e300L, -123.456L, 5e-324L, 1e-4940L, 1e4000L}) {
        EncodeExtended(v, b);
        const long double back = DecodeExtended(b);
        EXPECT_EQ(back, v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    EncodeExtended(HUGE_VALL, b);
    EXPECT_TRUE(std::isinf(DecodeExtended(b)));
    EncodeExtended(std::nanl(""), b);
    EXPECT_TRUE(std::isnan(DecodeExtended(b)));
}

TEST(ComponentStream, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/componentstream"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this check a wrong folder would give an empty loop and a passing test.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        TStreamObject o;
        const QByteArray data = testsupport::ReadFile(dir.filePath(name));
        // An input may be accepted or refused; just an accepted one has to carry a class name. The
        // round trip below runs in both cases.
        if (ReadComponentStream(data, o))
            EXPECT_FALSE(o.ClassName.isEmpty()) << name.toStdString();
        EXPECT_EQ(roundtrip::ComponentStream(data).toStdString(), "") << name.toStdString();
    }
}

TEST(ComponentStream, LongClassNamesKeepTheirPrefix)
{
    // A length byte of 240 and more looks like the prefix of filer flags.
    struct Case {
        int length;
        int flags;
        bool prefixed;
    };
    // 239 is 0xEF, the last length that cannot be taken for a prefix; from 240 (0xF0) on, the
    // prefix is written even with flags 0. The short name of 12 gets one because its flags are not
    // 0.
    for (const Case& c : {Case{239, 0, false}, Case{240, 0, true}, Case{255, 0, true}, Case{255, 2, true},
                          Case{250, 1, true}, Case{12, 4, true}}) {
        TStreamObject child;
        child.ClassName = QString(c.length, 'C');
        child.Flags = c.flags;
        child.ChildPos = 70000;
        TStreamObject o;
        o.ClassName = "TRoot";
        o.Children = {child};
        // The second child shows that reading the first one stopped at the right byte.
        o.Children.push_back(child);
        const QByteArray bytes = WriteComponentStream(o);
        const QByteArray rootPart = QByteArray("TPF0") + char(5) + "TRoot" + Bytes({0, 0});
        ASSERT_TRUE(bytes.startsWith(rootPart));
        // The root part ends with its empty name and the end of its properties, so this is the
        // child's first byte. For length 250 with flags 1 it is 0xF1.
        EXPECT_EQ(std::uint8_t(bytes[rootPart.size()]), c.prefixed ? 0xF0 | c.flags : c.length) << c.length;
        TStreamObject back;
        QString error;
        ASSERT_TRUE(ReadComponentStream(bytes, back, &error)) << c.length << ": " << error.toStdString();
        EXPECT_EQ(back, o) << c.length;
        EXPECT_EQ(WriteComponentStream(back), bytes) << c.length;
    }
    // The same stream without the prefix byte is what the reader refuses.
    TStreamObject o;
    o.ClassName = QString(255, 'C');
    QByteArray bytes = WriteComponentStream(o);
    ASSERT_EQ(std::uint8_t(bytes[4]), 0xF0);
    // Now the length byte 255 follows the signature directly and is read as a prefix, which shifts
    // what comes after it.
    bytes.remove(4, 1);
    EXPECT_FALSE(ReadComponentStream(bytes, o));
}

TEST(ComponentStream, WriterRefusesWhatCannotBeReadBack)
{
    // An empty class name would be written as a zero length, the same byte that closes a list of
    // children.
    TStreamObject noClass;
    EXPECT_THROW(WriteComponentStream(noClass), std::invalid_argument);

    TStreamObject farChild;
    farChild.ClassName = "TChild";
    farChild.Flags = 2;
    // One above the 32-bit range, and the item index further down is one below it. INT32_MIN
    // itself still has to pass and come back unchanged.
    farChild.ChildPos = std::int64_t(INT32_MAX) + 1;
    TStreamObject o;
    o.ClassName = "TRoot";
    o.Children = {farChild};
    EXPECT_THROW(WriteComponentStream(o), std::out_of_range);
    o.Children[0].ChildPos = INT32_MIN;
    TStreamObject back;
    ASSERT_TRUE(ReadComponentStream(WriteComponentStream(o), back));
    EXPECT_EQ(back, o);

    TStreamCollectionItem item;
    item.HasIndex = true;
    item.Index = std::int64_t(INT32_MIN) - 1;
    TStreamObject withItem;
    withItem.ClassName = "TRoot";
    withItem.Properties.Add("Items", TStreamValue::Collection({item}));
    EXPECT_THROW(WriteComponentStream(withItem), std::out_of_range);
}
