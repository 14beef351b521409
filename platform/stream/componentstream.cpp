// Component stream values, properties and objects, written and read.
#include "platform/stream/componentstream.h"

#include <QIODevice>
#include <cmath>
#include <stdexcept>

// ---- TStreamValue ---------------------------------------------------------------------------------

TStreamValue TStreamValue::Integer(std::int64_t v)
{
    // Picks the smallest tag that holds the number: 127 gives vaInt8, 128 gives vaInt16 and 40000
    // gives vaInt32. Comparison ignores this width.
    TStreamValue s;
    if (v >= -128 && v <= 127)
        s.Type = TValueType::vaInt8;
    else if (v >= -32768 && v <= 32767)
        s.Type = TValueType::vaInt16;
    else if (v >= INT32_MIN && v <= INT32_MAX)
        s.Type = TValueType::vaInt32;
    else
        s.Type = TValueType::vaInt64;
    s.Int = v;
    return s;
}

TStreamValue TStreamValue::Boolean(bool v)
{
    TStreamValue s;
    s.Type = v ? TValueType::vaTrue : TValueType::vaFalse;
    s.Int = v ? 1 : 0;
    return s;
}

TStreamValue TStreamValue::Float80(long double v)
{
    TStreamValue s;
    s.Type = TValueType::vaExtended;
    s.Float = v;
    return s;
}

TStreamValue TStreamValue::Single(float v)
{
    TStreamValue s;
    s.Type = TValueType::vaSingle;
    s.Float = v;
    return s;
}

TStreamValue TStreamValue::Currency(double v)
{
    TStreamValue s;
    s.Type = TValueType::vaCurrency;
    // Kept as a whole number of ten-thousandths, so 12.34 becomes 123400. Float stays 0; AsFloat
    // does the division back.
    s.Int = std::int64_t(std::llround(v * 10000.0));
    return s;
}

TStreamValue TStreamValue::Date(double v)
{
    TStreamValue s;
    s.Type = TValueType::vaDate;
    s.Float = v;
    return s;
}

TStreamValue TStreamValue::String(const QString& v)
{
    TStreamValue s;
    // A provisional tag: WriteValue hands vaString, vaLString and vaUTF8String alike to
    // WriteString, and operator== treats the three as equal.
    s.Type = TValueType::vaString;
    s.Text = v;
    return s;
}

TStreamValue TStreamValue::WideString(const QString& v)
{
    TStreamValue s = String(v);
    // Unlike the other text tags this one is kept when writing, and operator== tells it apart from
    // them.
    s.Type = TValueType::vaWString;
    return s;
}

TStreamValue TStreamValue::Ident(const QString& v)
{
    TStreamValue s = String(v);
    s.Type = TValueType::vaIdent;
    return s;
}

TStreamValue TStreamValue::BinaryData(const QByteArray& v)
{
    TStreamValue s;
    s.Type = TValueType::vaBinary;
    s.Binary = v;
    return s;
}

TStreamValue TStreamValue::SetOf(const QStringList& v)
{
    TStreamValue s;
    s.Type = TValueType::vaSet;
    s.Set = v;
    return s;
}

TStreamValue TStreamValue::ListOf(std::vector<TStreamValue> v)
{
    TStreamValue s;
    s.Type = TValueType::vaList;
    s.List = std::move(v);
    return s;
}

TStreamValue TStreamValue::Collection(std::vector<TStreamCollectionItem> v)
{
    TStreamValue s;
    s.Type = TValueType::vaCollection;
    s.Items = std::move(v);
    return s;
}

TStreamValue TStreamValue::Nil()
{
    // The default member values already describe vaNil.
    return TStreamValue();
}

bool TStreamValue::IsInteger() const
{
    return Type == TValueType::vaInt8 || Type == TValueType::vaInt16 || Type == TValueType::vaInt32 ||
           Type == TValueType::vaInt64;
}

// Identifiers are not texts here, although they share the Text field; AsText takes both.
bool TStreamValue::IsText() const
{
    return Type == TValueType::vaString || Type == TValueType::vaLString || Type == TValueType::vaWString ||
           Type == TValueType::vaUTF8String;
}

// Currency is included although its number sits in Int, so read a float value through AsFloat and
// not from the Float field.
bool TStreamValue::IsFloat() const
{
    return Type == TValueType::vaExtended || Type == TValueType::vaSingle || Type == TValueType::vaDate ||
           Type == TValueType::vaCurrency;
}

std::int64_t TStreamValue::AsInteger(std::int64_t fallback) const
{
    if (IsInteger() || IsBoolean())
        return Int;
    if (IsFloat()) {
        // The limit lies just under 2 to the power of 63 (about 9.22e18), so llround cannot leave
        // the 64-bit range; infinities and NaN take the fallback as well.
        const long double f = AsFloat();
        if (std::isfinite(f) && std::fabs(f) < 9.2e18L)
            return std::int64_t(std::llround(f));
    }
    return fallback;
}

// Currency is tested first, because IsFloat is true for it too and would return the unused Float
// field. Booleans give the fallback.
long double TStreamValue::AsFloat(long double fallback) const
{
    if (Type == TValueType::vaCurrency)
        return (long double)Int / 10000.0L;
    if (IsFloat())
        return Float;
    if (IsInteger())
        return (long double)Int;
    return fallback;
}

// Floats, binary data, sets, collections and nil give an empty text.
QString TStreamValue::AsText() const
{
    if (IsText() || Type == TValueType::vaIdent)
        return Text;
    if (IsInteger())
        return QString::number(Int);
    if (IsBoolean())
        return Int ? QStringLiteral("True") : QStringLiteral("False");
    if (Type == TValueType::vaList) {
        // A list of texts (pick lists) as lines.
        QStringList lines;
        for (const TStreamValue& v : List)
            lines.append(v.AsText());
        return lines.join(QLatin1Char('\n'));
    }
    return QString();
}

// Integers other than 0 are true; floats and texts give the fallback.
bool TStreamValue::AsBoolean(bool fallback) const
{
    if (IsBoolean())
        return Int != 0;
    if (IsInteger())
        return Int != 0;
    return fallback;
}

// Compares content rather than tags where writing may change the tag: texts match across their
// narrow tags and integers across their widths. Otherwise the tags must agree, so a vaSingle never
// equals a vaExtended of the same number.
bool TStreamValue::operator==(const TStreamValue& o) const
{
    const bool textA = IsText(), textB = o.IsText();
    if (textA || textB)
        return textA && textB && (Type == TValueType::vaWString) == (o.Type == TValueType::vaWString) && Text == o.Text;
    if (IsInteger() && o.IsInteger())
        return Int == o.Int;
    if (Type != o.Type)
        return false;
    switch (Type) {
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaDate:
        // NaN counts as equal to NaN, which plain floating-point comparison denies; without this,
        // an object holding one would not even equal its own copy.
        return Float == o.Float || (std::isnan(Float) && std::isnan(o.Float));
    case TValueType::vaCurrency:
        return Int == o.Int;
    case TValueType::vaIdent:
        return Text == o.Text;
    case TValueType::vaBinary:
        return Binary == o.Binary;
    case TValueType::vaSet:
        return Set == o.Set;
    case TValueType::vaList:
        return List == o.List;
    case TValueType::vaCollection:
        return Items == o.Items;
    // Nil and booleans end here: their tag is their whole value, and the tags are already known to
    // be equal.
    default:
        return true;
    }
}

// ---- TStreamProperties ----------------------------------------------------------------------------

const TStreamValue* TStreamProperties::Find(const QString& name) const
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it)
        if (it->Name == name)
            return &it->Value;
    return nullptr;
}

// Always appends; an earlier property of the same name stays in Items and is written too, but Find
// no longer reaches it.
void TStreamProperties::Add(const QString& name, TStreamValue value)
{
    Items.push_back({name, std::move(value)});
}

// The fallback stands only for a missing property. One that is present but has no text form, such
// as a float, gives an empty text.
QString TStreamProperties::Text(const QString& name, const QString& fallback) const
{
    const TStreamValue* v = Find(name);
    return v ? v->AsText() : fallback;
}

// Here and in the next two methods the fallback serves both a missing property and a value that
// does not convert.
std::int64_t TStreamProperties::Integer(const QString& name, std::int64_t fallback) const
{
    const TStreamValue* v = Find(name);
    return v ? v->AsInteger(fallback) : fallback;
}

long double TStreamProperties::Float(const QString& name, long double fallback) const
{
    const TStreamValue* v = Find(name);
    return v ? v->AsFloat(fallback) : fallback;
}

bool TStreamProperties::Boolean(const QString& name, bool fallback) const
{
    const TStreamValue* v = Find(name);
    return v ? v->AsBoolean(fallback) : fallback;
}

// ---- writing --------------------------------------------------------------------------------------

namespace {

// Declared ahead because the two call each other: a collection value holds properties, and
// properties hold values.
void WriteProperties(TValueWriter& w, const TStreamProperties& props, int depth);

// Child positions and item indexes are read back as 32-bit integers.
void WriteIndex(TValueWriter& w, std::int64_t v)
{
    // ReadValue takes only the tags up to vaInt32 as an item index, so a 64-bit one would make the
    // stream unreadable.
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::out_of_range("Index außerhalb von 32 Bit im Datenstrom");
    w.WriteInteger(v);
}

// Lists and collection items go one level deeper. ReadValue counts the same way against the same
// limit, so nesting accepted here is accepted on reading.
void WriteValue(TValueWriter& w, const TStreamValue& v, int depth)
{
    if (depth > MaxValueNesting)
        throw std::length_error("Werte zu tief verschachtelt");
    switch (v.Type) {
    // ReadValue refuses a vaNull tag where a value is due, so both go out as nil.
    case TValueType::vaNull:
    case TValueType::vaNil:
        w.WriteNil();
        return;
    case TValueType::vaList:
        w.WriteListBegin();
        for (const TStreamValue& e : v.List)
            WriteValue(w, e, depth + 1);
        w.WriteListEnd();
        return;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        // Only the number is passed on, not the tag in Type.
        w.WriteInteger(v.Int);
        return;
    case TValueType::vaExtended:
        w.WriteFloat(v.Float);
        return;
    case TValueType::vaSingle:
        w.WriteSingle(float(v.Float));
        return;
    case TValueType::vaCurrency:
        w.WriteCurrency(v.Int);
        return;
    case TValueType::vaDate:
        w.WriteDate(double(v.Float));
        return;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        w.WriteString(v.Text);
        return;
    case TValueType::vaWString:
        w.WriteWideString(v.Text);
        return;
    case TValueType::vaIdent:
        w.WriteIdent(v.Text);
        return;
    // The tag alone carries the value; Int is not written, so changing Int without Type has no
    // effect on the stream.
    case TValueType::vaFalse:
    case TValueType::vaTrue:
        w.WriteValueTag(v.Type);
        return;
    case TValueType::vaBinary:
        w.WriteBinary(v.Binary);
        return;
    case TValueType::vaSet:
        w.WriteSet(v.Set);
        return;
    case TValueType::vaCollection:
        // Layout: the tag, then for each item an optional index and a list of properties with its
        // own end mark, then one more end mark for the collection. ReadValue relies on this order.
        w.WriteValueTag(TValueType::vaCollection);
        for (const TStreamCollectionItem& item : v.Items) {
            if (item.HasIndex)
                WriteIndex(w, item.Index);
            w.WriteListBegin();
            WriteProperties(w, item.Properties, depth + 1);
            w.WriteListEnd();
        }
        w.WriteListEnd();
        return;
    }
    w.WriteNil();
}

void WriteProperties(TValueWriter& w, const TStreamProperties& props, int depth)
{
    for (const TStreamProperty& p : props.Items) {
        // A name is written with its length in front, and a length of 0 would read as the end of
        // the property list.
        if (p.Name.isEmpty())
            throw std::invalid_argument("Eigenschaft ohne Namen");
        w.WriteShortString(p.Name);
        WriteValue(w, p.Value, depth);
    }
}

// Order in the stream: optional prefix and child position, class name, name, properties, end mark,
// children, end mark. Both end marks are needed even when there are no properties or children,
// since ReadObject consumes both.
void WriteObject(TValueWriter& w, const TStreamObject& o, int depth)
{
    if (depth > MaxValueNesting)
        throw std::length_error("Objekte zu tief verschachtelt");
    if (o.ClassName.isEmpty())
        throw std::invalid_argument("Objekt ohne Klassennamen");
    // A class name of 240 bytes or more has a length byte that reads as a prefix:
    // such an object always gets one.
    if ((o.Flags & 0x0F) || o.ClassName.size() >= 0xF0) {
        // The high half of the byte marks it as a prefix and the low half holds the flags: Flags 2
        // gives 0xF2, followed by the child position. With Flags 0 and a long class name it is
        // 0xF0.
        w.WriteValueTag(TValueType(0xF0 | (o.Flags & 0x0F)));
        if (o.Flags & 2)
            WriteIndex(w, o.ChildPos);
    }
    w.WriteShortString(o.ClassName);
    w.WriteShortString(o.Name);
    WriteProperties(w, o.Properties, depth + 1);
    w.WriteListEnd();
    for (const TStreamObject& child : o.Children)
        WriteObject(w, child, depth + 1);
    w.WriteListEnd();
}

// ---- reading --------------------------------------------------------------------------------------

void ReadProperties(TValueReader& r, TStreamProperties& props, int depth);

// Reads the tag first and then the payload that belongs to it. Broken input leaves through
// FailValue, which must raise, as no value is returned after it.
TStreamValue ReadValue(TValueReader& r, int depth)
{
    if (depth > MaxValueNesting)
        r.FailValue(QStringLiteral("ReadValue nesting too deep"));
    const TValueType t = r.ReadValueTag();
    TStreamValue v;
    v.Type = t;
    switch (t) {
    case TValueType::vaList:
        // EndOfList only looks ahead, so the end mark must be consumed by the ReadValueTag after
        // the loop; left there, it would be taken for what follows the list.
        while (!r.EndOfList())
            v.List.push_back(ReadValue(r, depth + 1));
        r.ReadValueTag();
        return v;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        v.Int = r.ReadIntegerPayload(t);
        return v;
    case TValueType::vaExtended:
        v.Float = r.ReadExtendedPayload();
        return v;
    case TValueType::vaSingle:
        v.Float = r.ReadSinglePayload();
        return v;
    case TValueType::vaCurrency:
        v.Int = r.ReadInt64Payload();
        return v;
    case TValueType::vaDate:
        v.Float = r.ReadDatePayload();
        return v;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
    case TValueType::vaIdent:
        v.Text = r.ReadTextPayload(t);
        return v;
    case TValueType::vaFalse:
        v.Int = 0;
        return v;
    case TValueType::vaTrue:
        v.Int = 1;
        return v;
    case TValueType::vaNil:
        return v;
    case TValueType::vaBinary:
        v.Binary = r.ReadBinaryPayload();
        return v;
    case TValueType::vaSet:
        v.Set = r.ReadSetPayload();
        return v;
    case TValueType::vaCollection:
        while (!r.EndOfList()) {
            TStreamCollectionItem item;
            // The index is optional, so the next tag is looked at without consuming it. Anything
            // but a small integer or the start of a list fails in CheckValue.
            const TValueType p = r.PeekValueTag();
            if (p == TValueType::vaInt8 || p == TValueType::vaInt16 || p == TValueType::vaInt32) {
                item.HasIndex = true;
                item.Index = r.ReadInteger();
            }
            r.CheckValue(TValueType::vaList);
            ReadProperties(r, item.Properties, depth + 1);
            // ReadProperties stops in front of the end mark; this consumes the one of the item,
            // and the call after the loop that of the collection.
            r.ReadValueTag();
            v.Items.push_back(std::move(item));
        }
        r.ReadValueTag();
        return v;
    // Joins the tags outside the cases above in the failure below.
    case TValueType::vaNull:
        break;
    }
    r.FailValue(QStringLiteral("ReadValue ValueType: %1").arg(int(t)));
}

// Leaves the end mark to the caller. Equal names are all kept, in the order of the stream.
void ReadProperties(TValueReader& r, TStreamProperties& props, int depth)
{
    while (!r.EndOfList()) {
        TStreamProperty p;
        p.Name = r.ReadShortString();
        p.Value = ReadValue(r, depth);
        props.Items.push_back(std::move(p));
    }
}

TStreamObject ReadObject(TValueReader& r, int depth)
{
    if (depth > MaxValueNesting)
        r.FailValue(QStringLiteral("ReadComponent nesting too deep"));
    TStreamObject o;
    // The first byte is either a prefix or the length of the class name, and a high half of 0xF
    // decides for the prefix. That is why WriteObject puts a prefix before class names of 240
    // characters or more.
    const auto prefix = std::uint8_t(r.PeekValueTag());
    if ((prefix & 0xF0) == 0xF0) {
        r.ReadValueTag();
        o.Flags = prefix & 0x0F;
        if (o.Flags & 2)
            o.ChildPos = r.ReadInteger();
    }
    o.ClassName = r.ReadShortString();
    if (o.ClassName.isEmpty())
        r.FailValue(QStringLiteral("ReadComponent ClassName empty"));
    o.Name = r.ReadShortString();
    ReadProperties(r, o.Properties, depth + 1);
    // Consumes the end mark of the properties; without it the loop below would see that mark and
    // find no children.
    r.ReadValueTag();
    while (!r.EndOfList())
        o.Children.push_back(ReadObject(r, depth + 1));
    r.ReadValueTag();
    return o;
}

} // namespace

// Writes no signature. Exceptions for deep nesting, empty names or large indexes pass on to the
// caller.
void WriteStreamValue(TValueWriter& writer, const TStreamValue& value)
{
    WriteValue(writer, value, 0);
}

// Expects the reader to stand at the object, after any signature. Read errors are raised here,
// while ReadComponentStream turns them into false.
TStreamObject ReadStreamObject(TValueReader& reader)
{
    return ReadObject(reader, 0);
}

QByteArray WriteComponentStream(const TStreamObject& object)
{
    TValueWriter w;
    w.WriteSignature();
    WriteObject(w, object, 0);
    return w.TakeData();
}

bool WriteComponentStream(QIODevice* device, const TStreamObject& object)
{
    if (!device)
        return false;
    // The stream is built completely before the device is touched, so an exception from an invalid
    // object leaves nothing half written. False means no device or a short write; the exception
    // itself still reaches the caller.
    const QByteArray bytes = WriteComponentStream(object);
    return device->write(bytes) == bytes.size();
}

namespace {
// Turns exceptions into an answer of false with a text. EReadError is caught by itself because its
// message comes from Text(); other standard exceptions give what(). On success error is left as it
// was.
bool ReadWith(TValueReader& r, TStreamObject& object, QString* error)
{
    try {
        r.ReadSignature();
        object = ReadObject(r, 0);
        return true;
    } catch (const EReadError& e) {
        if (error)
            *error = e.Text();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    // ReadObject returns only complete objects, so this clears what the caller had in object
    // before the call.
    object = TStreamObject();
    return false;
}
} // namespace

bool ReadComponentStream(const QByteArray& bytes, TStreamObject& object, QString* error)
{
    TValueReader r(bytes);
    return ReadWith(r, object, error);
}

bool ReadComponentStream(QIODevice* device, TStreamObject& object, QString* error)
{
    TValueReader r(device);
    const bool ok = ReadWith(r, object, error);
    // Called after a failure as well, which works because ReadWith reports standard exceptions
    // through its result instead of letting them pass.
    r.Release();
    return ok;
}
