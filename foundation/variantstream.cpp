// Variant values, their conversions and the variant stream writer and reader.
#include "foundation/variantstream.h"

#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QIODevice>
#include <QtEndian>
#include <cmath>
#include <limits>

namespace {

// Depth limit shared by writeBody and readBody. Both recurse once per array level, so without it a
// deeply nested value in a stream could exhaust the call stack. WriteVariant starts at depth 0, so
// values at depth 64 still pass and depth 65 raises.
constexpr int MaxNesting = 64;

// varUInt64 counts as an integer here although its bits sit in a signed field, so callers that
// need its real magnitude test for it before asking this.
bool IsIntegerType(int t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64: case varError:
        return true;
    default:
        return false;
    }
}

// Currency and date belong here because they live in float_ like the real floating types;
// varBoolean is in none of the three groups and is handled by name.
bool IsFloatType(int t)
{
    return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

bool IsTextType(int t)
{
    return t == varOleStr || t == varString || t == varUString;
}

// Checks a number parsed from the stream against the width of its type code, for example 300 fails
// for varByte and -1 fails for varWord. varInt64 falls to the default, since toLongLong has
// already limited it.
bool InRange(int t, std::int64_t v)
{
    switch (t) {
    case varSmallint: return v >= -32768 && v <= 32767;
    case varInteger: case varError: return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    case varShortInt: return v >= -128 && v <= 127;
    case varByte: return v >= 0 && v <= 255;
    case varWord: return v >= 0 && v <= 65535;
    case varLongWord: return v >= 0 && v <= 4294967295LL;
    default: return true;
    }
}

// Being noreturn lets functions with a result end in a call to it without a return statement
// behind.
[[noreturn]] void Fail(const QString& text)
{
    throw EVariantError(text);
}

QString ConvertError(const QString& text, const char* what)
{
    // The text can come from the stream and be very long, so only its first 64 characters are
    // quoted. Both arguments go into one arg call, so a "%2" inside the quoted text is not taken
    // for a placeholder.
    return QStringLiteral("'%1' ist kein gültiger %2").arg(text.left(64), QLatin1String(what));
}

} // namespace

// ---- TVariant ---------------------------------------------------------------------------

TVariant TVariant::Null()
{
    TVariant v;
    v.type_ = varNull;
    return v;
}

TVariant TVariant::Integer(std::int32_t value)
{
    return OfType(varInteger, value);
}

// Stores the number without a range check; readBody calls InRange before it gets here. Booleans
// are reduced to 0 or 1, so that operator== finds two true values equal whatever number they were
// made from.
TVariant TVariant::OfType(int type, std::int64_t value)
{
    TVariant v;
    v.type_ = type;
    if (type == varBoolean)
        v.int_ = value != 0 ? 1 : 0;
    else
        v.int_ = value;
    return v;
}

TVariant TVariant::Int64(std::int64_t value)
{
    return OfType(varInt64, value);
}

// Keeps the same 64 bits in the signed field: 18446744073709551615 is held as -1. AsString and
// AsFloat cast back to unsigned to recover the value.
TVariant TVariant::UInt64(std::uint64_t value)
{
    return OfType(varUInt64, std::int64_t(value));
}

TVariant TVariant::Boolean(bool value)
{
    return OfType(varBoolean, value ? 1 : 0);
}

TVariant TVariant::Double(double value)
{
    TVariant v;
    v.type_ = varDouble;
    v.float_ = value;
    return v;
}

TVariant TVariant::Single(float value)
{
    TVariant v;
    v.type_ = varSingle;
    v.float_ = value;
    return v;
}

TVariant TVariant::Currency(double value)
{
    TVariant v;
    v.type_ = varCurrency;
    // Scales, rounds to a whole number and scales back: 1.23456 becomes 12345.6, then 12346, then
    // 1.2346.
    v.float_ = std::nearbyint(value * 10000.0) / 10000.0;
    return v;
}

TVariant TVariant::Date(double value)
{
    TVariant v;
    v.type_ = varDate;
    v.float_ = value;
    return v;
}

TVariant TVariant::String(const QString& value)
{
    TVariant v;
    v.type_ = varString;
    v.text_ = value;
    return v;
}

TVariant TVariant::OleStr(const QString& value)
{
    TVariant v = String(value);
    v.type_ = varOleStr;
    return v;
}

TVariant TVariant::UString(const QString& value)
{
    TVariant v = String(value);
    v.type_ = varUString;
    return v;
}

// The raw bytes go to bytes_ and elements_ stays empty, so code that walks Elements() must treat
// byte arrays separately, as HighBound and the writers do.
TVariant TVariant::Bytes(const QByteArray& value, int low)
{
    TVariant v;
    v.type_ = varArray | varByte;
    v.bytes_ = value;
    v.low_ = low;
    return v;
}

TVariant TVariant::Array(std::vector<TVariant> elements, int low, int elementType)
{
    TVariant v;
    // The mask keeps only the type bits of elementType, so no array flag or other high bit gets in
    // from the caller.
    v.type_ = varArray | (elementType & varTypeMask);
    v.elements_ = std::move(elements);
    v.low_ = low;
    return v;
}

// Builds a plain array and then overrides the dimension count. The elements stay one flat list, so
// the bounds do not describe the single dimensions.
TVariant TVariant::ArrayWithDims(std::vector<TVariant> elements, int dims)
{
    TVariant v = Array(std::move(elements));
    v.dims_ = dims;
    return v;
}

// The upper bound is derived from the content and never stored. Three elements from low bound 0
// give 2; an empty array gives low - 1, which readArrayBody turns back into a count of 0.
int TVariant::HighBound() const
{
    const qsizetype n = IsByteArray() ? bytes_.size() : qsizetype(elements_.size());
    return int(low_ + n - 1);
}

QString TVariant::AsString() const
{
    if (IsArray())
        Fail(QStringLiteral("Ein Variant-Array lässt sich nicht in einen Text umwandeln"));
    switch (type_) {
    case varEmpty:
    case varNull:
        return QString();
    case varBoolean:
        return int_ ? QStringLiteral("True") : QStringLiteral("False");
    case varSingle:
    case varDouble:
    case varCurrency:
        return FloatToStr(float_, GlobalFormat());
    case varDate:
        return DateTimeToStr(float_);
    // Must come before the general integer case in the default branch, which would print large
    // unsigned values as negative numbers.
    case varUInt64:
        return QString::number(quint64(int_));
    default:
        if (IsTextType(type_))
            return text_;
        if (IsIntegerType(type_))
            return QString::number(int_);
        Fail(QStringLiteral("Variant-Typ %1 lässt sich nicht in einen Text umwandeln").arg(type_));
    }
}

// Null and arrays match none of the branches and raise, while an unassigned value counts as 0.
// Text must be a whole number apart from outer blanks: "12.5" raises, whereas the floating value
// 12.5 is rounded.
std::int64_t TVariant::AsInt64() const
{
    if (type_ == varEmpty)
        return 0;
    // True converts to -1, not 1, although int_ holds 1; AsFloat goes through here and therefore
    // gives -1.0.
    if (type_ == varBoolean)
        return int_ ? -1 : 0;
    if (IsIntegerType(type_))
        return int_;
    if (IsFloatType(type_)) {
        // The limit lies just below 2^63 (about 9.22e18). Converting a larger value, an infinity
        // or a NaN to a 64-bit integer is undefined in C++, so these raise first.
        if (!std::isfinite(float_) || std::fabs(float_) > 9.2e18)
            Fail(ConvertError(AsString(), "Ganzzahlwert"));
        // Rounds under the current rounding mode, by default halves to the even neighbour: 2.5
        // gives 2 and 3.5 gives 4.
        return std::int64_t(std::nearbyint(float_));
    }
    if (IsTextType(type_)) {
        bool ok = false;
        const qint64 v = text_.trimmed().toLongLong(&ok);
        if (!ok)
            Fail(ConvertError(text_, "Ganzzahlwert"));
        return v;
    }
    Fail(QStringLiteral("Variant-Typ %1 lässt sich nicht in eine Zahl umwandeln").arg(type_));
}

// Converts in 64 bits first and then checks the int range, so a value that is too large raises
// instead of being cut off.
int TVariant::AsInteger() const
{
    const std::int64_t v = AsInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        Fail(ConvertError(QString::number(v), "Ganzzahlwert"));
    return int(v);
}

double TVariant::AsFloat() const
{
    if (type_ == varEmpty)
        return 0;
    if (IsFloatType(type_))
        return float_;
    // Tested before IsIntegerType, which also accepts this code and would lead through the signed
    // AsInt64.
    if (type_ == varUInt64)
        return double(quint64(int_));
    if (IsIntegerType(type_) || type_ == varBoolean)
        return double(AsInt64());
    if (IsTextType(type_)) {
        double v = 0;
        if (!TryStrToFloat(text_, v, GlobalFormat()))
            Fail(ConvertError(text_, "Gleitkommawert"));
        return v;
    }
    Fail(QStringLiteral("Variant-Typ %1 lässt sich nicht in eine Zahl umwandeln").arg(type_));
}

// Text is first compared with the two words in any case, then read as a number, so "true" and "-1"
// are true and "0" is false. Other text, the empty one included, raises in AsInt64.
bool TVariant::AsBoolean() const
{
    if (IsTextType(type_)) {
        const QString t = text_.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return AsInt64() != 0;
}

// Compares type codes first without converting, so an Integer 1 and an Int64 1 differ. Arrays
// compare bounds, dimension count and content, going down through nested elements.
bool TVariant::operator==(const TVariant& o) const
{
    if (type_ != o.type_)
        return false;
    if (IsArray())
        return dims_ == o.dims_ && low_ == o.low_ && bytes_ == o.bytes_ && elements_ == o.elements_;
    // Two NaN values count as equal here, unlike in plain floating comparison, so a copy of a
    // value equals its source.
    if (IsFloatType(type_))
        return float_ == o.float_ || (std::isnan(float_) && std::isnan(o.float_));
    return int_ == o.int_ && text_ == o.text_;
}

// ---- TVariant2StreamConverter ------------------------------------------------------------

qint64 TVariant2StreamConverter::bytesLeft() const
{
    if (!stream_)
        return 0;
    // A sequential device such as a pipe or socket has no usable size or position, so only the
    // bytes that have already arrived count. A value that has arrived only in part therefore
    // raises; reading does not wait for the rest.
    if (stream_->isSequential())
        return stream_->bytesAvailable();
    return qMax<qint64>(0, stream_->size() - stream_->pos());
}

// Called before reading or allocating, so a false length in the stream raises instead of reserving
// a huge buffer. A null stream has 0 bytes left and fails here at the first readInt, before any
// code uses the pointer.
void TVariant2StreamConverter::need(qint64 n) const
{
    const qint64 left = bytesLeft();
    if (n < 0 || n > left)
        Fail(QStringLiteral("Datenstrom zu kurz: %1 Bytes erwartet, %2 vorhanden").arg(n).arg(left));
}

// Also the null check for the writers: writeText and writeArrayBody call it before they use
// stream_ directly.
void TVariant2StreamConverter::writeInt(std::int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    if (!stream_ || stream_->write(b, 4) != 4)
        Fail(QStringLiteral("Datenstrom kann nicht geschrieben werden"));
}

std::int32_t TVariant2StreamConverter::readInt()
{
    need(4);
    char b[4];
    if (stream_->read(b, 4) != 4)
        Fail(QStringLiteral("Datenstrom zu kurz"));
    return qFromLittleEndian<std::int32_t>(b);
}

// The length counts the encoded bytes, so callers encode the text first. An empty text is just the
// length 0.
void TVariant2StreamConverter::writeText(const QByteArray& bytes)
{
    writeInt(std::int32_t(bytes.size()));
    if (!bytes.isEmpty() && stream_->write(bytes) != bytes.size())
        Fail(QStringLiteral("Datenstrom kann nicht geschrieben werden"));
}

QByteArray TVariant2StreamConverter::readText()
{
    const std::int32_t n = readInt();
    if (n < 0)
        Fail(QStringLiteral("Ungültige Textlänge %1 im Datenstrom").arg(n));
    need(n);
    QByteArray b = stream_->read(n);
    if (b.size() != n)
        Fail(QStringLiteral("Datenstrom zu kurz"));
    return b;
}

// Writes the dimension count 1, both bounds and then the content, but not the array's own type
// code, which WriteVariant puts in front when the reader needs it. Byte arrays follow as one raw
// block; other elements each carry their type code, because they may differ in type.
void TVariant2StreamConverter::writeArrayBody(const TVariant& value, int depth)
{
    writeInt(1);
    writeInt(value.LowBound());
    writeInt(value.HighBound());
    if (value.IsByteArray()) {
        if (!value.ByteData().isEmpty() && stream_->write(value.ByteData()) != value.ByteData().size())
            Fail(QStringLiteral("Datenstrom kann nicht geschrieben werden"));
        return;
    }
    for (const TVariant& e : value.Elements()) {
        writeInt(e.VType());
        writeBody(e, depth + 1);
    }
}

// Writes the value without its type code, which the caller has already written. Arrays go on to
// writeArrayBody, which calls back here for each element with the depth raised by one.
void TVariant2StreamConverter::writeBody(const TVariant& value, int depth)
{
    if (depth > MaxNesting)
        Fail(QStringLiteral("Variant-Arrays sind zu tief verschachtelt"));
    const int t = value.VType();
    if (value.IsArray()) {
        if (value.DimCount() != 1)
            Fail(value.IsByteArray() ? QStringLiteral("WriteVariantByteArray writes arrays of one dimension only.")
                                     : QStringLiteral("WriteVariantArray writes arrays of one dimension only."));
        writeArrayBody(value, depth);
        return;
    }
    // The type code says it all: no length and no text follow, and readBody reads none for these
    // two codes.
    if (t == varEmpty || t == varNull)
        return;
    if (t == varSingle || t == varDouble || t == varCurrency) {
        // As many digits as read back the same number.
        writeText(ToWin1252(FloatToStrExact(value.AsFloat(), GlobalFormat())));
        return;
    }
    // Single, double and currency have already returned above, so IsFloatType lets only varDate
    // through here; its text comes from AsString.
    if (t == varOleStr || t == varString || t == varUString || IsIntegerType(t) || t == varBoolean ||
        IsFloatType(t)) {
        writeText(ToWin1252(value.AsString()));
        return;
    }
    Fail(QStringLiteral("Variant-Typ %1 kann nicht in den Datenstrom geschrieben werden").arg(t));
}

// The counterpart of writeArrayBody. Only the element type of the given code matters: varByte
// means a raw block, anything else a list of elements with their own type codes. Such a list comes
// back as an array of varVariant whatever element type the code named.
TVariant TVariant2StreamConverter::readArrayBody(int type, int depth)
{
    const bool bytes = (type & varTypeMask) == varByte;
    const std::int32_t dims = readInt();
    if (dims != 1)
        Fail(bytes ? QStringLiteral("ReadVariantByteArray only supports one dimension.")
                   : QStringLiteral("ReadVariantArray only supports one dimension."));
    const std::int32_t low = readInt();
    const std::int32_t high = readInt();
    // Calculated in 64 bits, because the difference of two 32-bit bounds can overflow an int.
    // Bounds 0..-1 give 0, a valid empty array; 0..-2 give -1 and raise.
    const qint64 count = qint64(high) - qint64(low) + 1;
    if (count < 0)
        Fail(QStringLiteral("Ungültige Array-Grenzen %1..%2 im Datenstrom").arg(low).arg(high));
    if (bytes) {
        need(count);
        QByteArray data = stream_->read(count);
        if (data.size() != count)
            Fail(QStringLiteral("Datenstrom zu kurz"));
        return TVariant::Bytes(data, low);
    }
    // Every element takes at least its 4-byte type code.
    need(count * 4);
    std::vector<TVariant> elements;
    elements.reserve(size_t(count));
    for (qint64 k = 0; k < count; ++k)
        elements.push_back(readBody(readInt(), depth + 1));
    return TVariant::Array(std::move(elements), low);
}

// Turns a type code that the caller has already read into a value, reading only what belongs to
// that type. On an error the stream stays where reading stopped.
TVariant TVariant2StreamConverter::readBody(int type, int depth)
{
    if (depth > MaxNesting)
        Fail(QStringLiteral("Variant-Arrays sind zu tief verschachtelt"));
    if (type & varArray) {
        // Rejects flags other than the array bit and the type bits: 0x2011 (an array of varByte)
        // passes, 0x6011 does not.
        if ((type & ~(varArray | varTypeMask)) != 0)
            Fail(QStringLiteral("Unbekannter Variant-Typ %1 im Datenstrom").arg(type));
        return readArrayBody(type, depth);
    }
    switch (type) {
    case varEmpty:
        return TVariant();
    case varNull:
        return TVariant::Null();
    case varSingle:
    case varDouble:
    case varCurrency: {
        const QString text = FromWin1252(readText());
        double v = 0;
        if (!TryStrToFloat(text, v, GlobalFormat()))
            Fail(ConvertError(text, "Gleitkommawert"));
        // All three codes come back as varDouble, so a single or currency value does not keep its
        // type on the way through the stream.
        return TVariant::Double(v);
    }
    case varDate: {
        const QString text = FromWin1252(readText());
        double v = 0;
        if (!TryStrToDateTime(text, v))
            Fail(ConvertError(text, "Datum"));
        return TVariant::Date(v);
    }
    case varOleStr:
        return TVariant::OleStr(FromWin1252(readText()));
    case varString:
        return TVariant::String(FromWin1252(readText()));
    case varUString:
        return TVariant::UString(FromWin1252(readText()));
    case varBoolean:
        // Goes through a text variant to use the word and number rules of AsBoolean, so "1" is
        // accepted as well as "True".
        return TVariant::Boolean(TVariant::String(FromWin1252(readText())).AsBoolean());
    // Needs its own case, since toLongLong in the default branch would refuse values above
    // 9223372036854775807.
    case varUInt64: {
        const QString text = FromWin1252(readText());
        bool ok = false;
        const quint64 v = text.trimmed().toULongLong(&ok);
        if (!ok)
            Fail(ConvertError(text, "Ganzzahlwert"));
        return TVariant::UInt64(v);
    }
    default:
        if (IsIntegerType(type)) {
            const QString text = FromWin1252(readText());
            bool ok = false;
            const qint64 v = text.trimmed().toLongLong(&ok);
            if (!ok || !InRange(type, v))
                Fail(ConvertError(text, "Ganzzahlwert"));
            return TVariant::OfType(type, v);
        }
        Fail(QStringLiteral("Unbekannter Variant-Typ %1 im Datenstrom").arg(type));
    }
}

// Puts the type code in front of the body, so ReadVariant can restore the value without knowing
// its type. The array methods below leave that code out, so each must be read with its matching
// reader.
void TVariant2StreamConverter::WriteVariant(const QString&, const TVariant& value)
{
    writeInt(value.VType());
    writeBody(value, 0);
}

void TVariant2StreamConverter::ReadVariant(const QString&, TVariant& value)
{
    const int type = readInt();
    value = readBody(type, 0);
}

void TVariant2StreamConverter::WriteVariantArray(const QString&, const TVariant& value)
{
    if (!value.IsArray() || value.DimCount() != 1)
        Fail(QStringLiteral("WriteVariantArray writes arrays of one dimension only."));
    // ReadVariantArray expects a type code before each element, so the raw block of writeArrayBody
    // would not be readable there. The bytes 7 and 200 become code 17, length 1, "7" and code 17,
    // length 3, "200".
    if (value.IsByteArray()) {
        // As separate byte values, the way any other array is written.
        writeInt(1);
        writeInt(value.LowBound());
        writeInt(value.HighBound());
        for (char c : value.ByteData()) {
            writeInt(varByte);
            // Without the cast to uchar, a platform with signed char would write byte 200 as -56,
            // which InRange refuses for varByte when reading.
            writeText(QByteArray::number(uchar(c)));
        }
        return;
    }
    writeArrayBody(value, 0);
}

void TVariant2StreamConverter::ReadVariantArray(const QString&, TVariant& value)
{
    // The stream holds no type code at this point, so a fixed one is passed in; it selects the
    // element list rather than the raw block.
    value = readArrayBody(varArray | varVariant, 0);
}

void TVariant2StreamConverter::WriteVariantByteArray(const QString&, const TVariant& value)
{
    if (!value.IsByteArray() || value.DimCount() != 1)
        Fail(QStringLiteral("WriteVariantByteArray writes arrays of one dimension only."));
    writeArrayBody(value, 0);
}

void TVariant2StreamConverter::ReadVariantByteArray(const QString&, TVariant& value)
{
    value = readArrayBody(varArray | varByte, 0);
}

TVariant TVariant2StreamConverter::readOne(const QString& name)
{
    TVariant v;
    ReadVariant(name, v);
    return v;
}

void TVariant2StreamConverter::WriteInteger(const QString& name, std::int32_t value)
{
    WriteVariant(name, TVariant::Integer(value));
}

// Accepts whatever stored type AsInteger can convert, not only varInteger; the other typed readers
// convert in the same way.
std::int32_t TVariant2StreamConverter::ReadInteger(const QString& name)
{
    return readOne(name).AsInteger();
}

void TVariant2StreamConverter::WriteString(const QString& name, const QString& value)
{
    WriteVariant(name, TVariant::String(value));
}

QString TVariant2StreamConverter::ReadString(const QString& name)
{
    return readOne(name).AsString();
}

void TVariant2StreamConverter::WriteFloat(const QString& name, double value)
{
    WriteVariant(name, TVariant::Double(value));
}

double TVariant2StreamConverter::ReadFloat(const QString& name)
{
    return readOne(name).AsFloat();
}

void TVariant2StreamConverter::WriteDate(const QString& name, double value)
{
    WriteVariant(name, TVariant::Date(value));
}

double TVariant2StreamConverter::ReadDate(const QString& name)
{
    // A date is held as a number of days, so AsFloat returns it unchanged.
    return readOne(name).AsFloat();
}

// ---- Identity and message -----------------------------------------------------------------

QString IdentityToText(const TIdentity& id)
{
    // Takes its argument by value, so the replacement changes a copy and not the identity. "a;b"
    // travels as "a", tab, "b", which keeps the number of separators at three.
    auto field = [](QString s) { return s.replace(QLatin1Char(';'), QLatin1Char('\t')); };
    return field(id.Field1) + QLatin1Char(';') + field(id.Field2) + QLatin1Char(';') + field(id.Field3) +
           QLatin1Char(';') + field(id.Field5);
}

// Missing parts become empty fields and parts after the fourth are ignored, so text of any form
// gives an identity. Field4 is not in the text and stays empty.
TIdentity TextToIdentity(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    auto part = [&](int i) {
        return i < parts.size() ? QString(parts.at(i)).replace(QLatin1Char('\t'), QLatin1Char(';')) : QString();
    };
    TIdentity id;
    id.Field1 = part(0);
    id.Field2 = part(1);
    id.Field3 = part(2);
    id.Field5 = part(3);
    return id;
}

namespace {
std::vector<TVariant> EmptyParams()
{
    return std::vector<TVariant>(21, TVariant::String(QString()));
}
} // namespace

std::unique_ptr<TInternalMessage> NewInternalMessage(const TIdentity& identity)
{
    auto m = std::make_unique<TInternalMessage>();
    m->Sender = identity;
    m->Params = EmptyParams();
    return m;
}

std::unique_ptr<TInternalMessage> NewEmptyInternalMessage()
{
    return NewInternalMessage(TIdentity());
}

// The message becomes one array: elements 0 to 6 are the fixed fields and the parameters start at
// 7. ReadInternalMessage picks them by position, so a change of order here must be made there too.
// With 21 parameters the array has 28 elements.
void WriteInternalMessage(const TInternalMessage& message, QIODevice* stream)
{
    std::vector<TVariant> a;
    a.reserve(7 + message.Params.size());
    a.push_back(TVariant::Integer(message.Code));
    a.push_back(TVariant::String(IdentityToText(message.Sender)));
    a.push_back(TVariant::String(message.TextA));
    a.push_back(TVariant::String(message.TextB));
    a.push_back(TVariant::Integer(message.Number));
    a.push_back(TVariant::String(message.TextC));
    a.push_back(TVariant::String(message.TextD));
    a.insert(a.end(), message.Params.begin(), message.Params.end());
    TVariant2StreamConverter(stream).WriteVariantArray(QStringLiteral("IMP"), TVariant::Array(std::move(a)));
}

// Works in two stages with different results on failure. If the array cannot be decoded, the
// message reports the conversion error. If it decodes but an element is missing or has the wrong
// type, the fields assigned before that point stay and the rest keep their defaults.
std::unique_ptr<TInternalMessage> ReadInternalMessage(QIODevice* stream)
{
    auto m = NewEmptyInternalMessage();
    TVariant a;
    try {
        TVariant2StreamConverter(stream).ReadVariantArray(QStringLiteral("IMP"), a);
    } catch (const std::exception& e) {
        m->Code = InternalMessageConversionError;
        m->Number = 0;
        // A fresh set of 21 parameters guarantees that the indexes 19 and 20 used next exist.
        m->Params = EmptyParams();
        m->Params[20] = TVariant::String(QString::fromUtf8(e.what()));
        m->Params[19] = TVariant::String(QStringLiteral("Fehler(V2S)"));
        return m;
    }
    try {
        const std::vector<TVariant>& el = a.Elements();
        auto at = [&](size_t i) -> const TVariant& {
            if (i >= el.size())
                Fail(QStringLiteral("Nachricht zu kurz"));
            return el[i];
        };
        m->Code = at(0).AsInteger();
        m->Sender = TextToIdentity(at(1).AsString());
        m->TextA = at(2).AsString();
        m->TextB = at(3).AsString();
        m->Number = at(4).AsInteger();
        m->TextC = at(5).AsString();
        m->TextD = at(6).AsString();
        // The at(6) call above has proved that there are at least seven elements, so the start
        // iterator is valid. The parameter count follows the message: ten elements leave three
        // parameters, not 21.
        m->Params.assign(el.begin() + 7, el.end());
    } catch (const std::exception&) {
        // outside input: a damaged message keeps the parts read so far
    }
    return m;
}

TClientBackData MakeClientBackData(const std::vector<TVariant>& values)
{
    return TClientBackData(values);
}

TVariant ParamOrNull(const std::vector<TVariant>& params, int high, int index)
{
    // The index is tested for being negative before the cast to size_t, which would turn -1 into a
    // huge number. The size test covers a high that is larger than the list.
    if (index < 0 || index > high || index > 255 || size_t(index) >= params.size())
        return TVariant::Null();
    return params[size_t(index)];
}

// ---- Frame header ------------------------------------------------------------------------------

QByteArray TFrameHeader::ToBytes() const
{
    QByteArray b(24, Qt::Uninitialized);
    // The order of this list is the order on the wire, six fields of 4 bytes each; FromBytes reads
    // them at the same offsets.
    const std::int32_t v[6] = {Magic, Code, RequestNumber, Extra, Reserved, Kind};
    for (int i = 0; i < 6; ++i)
        qToLittleEndian(v[i], b.data() + 4 * i);
    return b;
}

// Leaves the header untouched when the input is too short and ignores bytes after the 24th. It
// does not look at the magic number, so callers test that with IsFrameHeader.
bool TFrameHeader::FromBytes(const QByteArray& bytes, TFrameHeader& h)
{
    if (bytes.size() < 24)
        return false;
    const char* p = bytes.constData();
    h.Magic = qFromLittleEndian<std::int32_t>(p);
    h.Code = qFromLittleEndian<std::int32_t>(p + 4);
    h.RequestNumber = qFromLittleEndian<std::int32_t>(p + 8);
    h.Extra = qFromLittleEndian<std::int32_t>(p + 12);
    h.Reserved = qFromLittleEndian<std::int32_t>(p + 16);
    h.Kind = qFromLittleEndian<std::int32_t>(p + 20);
    return true;
}

// Sets all six fields, so a header object can be used again without values left from an earlier
// frame.
void FillFrameHeader(TFrameHeader& header, int code, int requestNumber, int extra, int kind)
{
    header.Magic = FrameMagic;
    header.Code = code;
    header.RequestNumber = requestNumber;
    header.Extra = extra;
    header.Reserved = 0;
    header.Kind = kind;
}

bool IsFrameHeader(const TFrameHeader& header)
{
    return header.Magic == FrameMagic;
}
