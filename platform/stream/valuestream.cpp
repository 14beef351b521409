// The binary value stream: 80-bit floats, the tagged value writer and reader.
#include "platform/stream/valuestream.h"

#include "platform/textcodec.h"

#include <QIODevice>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

// Turns integers, floats, texts, sets and byte blocks into tagged little-endian bytes and back
// again. The writer appends everything to one buffer, which Flush writes to a device or TakeData
// hands to the caller. The reader holds all its bytes from the start and moves one cursor through
// them, mostly by way of take, which checks the bytes left before it advances. Typed reads consume
// a tag and then its payload, while the payload methods expect the tag to be consumed already.
// Broken input raises EReadError, and a reader built on a device ends with Release to reposition
// that device.
EReadError::EReadError(const QString& detail, qint64 position)
    : EReadError(QStringLiteral("TXReader.EReadError: %1 At %2").arg(detail).arg(position))
{
}

EReadError::EReadError(const QString& whole) : std::runtime_error(whole.toStdString()), text_(whole) {}

// ---- 80-bit extended ------------------------------------------------------------------------

void EncodeExtended(long double value, unsigned char out[10])
{
    std::uint64_t mant = 0;
    unsigned exp = 0;
    // signbit also catches -0.0, which a comparison with zero would miss. Zero then keeps mantissa
    // and exponent at 0 and differs only in the sign bit.
    const bool neg = std::signbit(value);
    if (std::isnan(value)) {
        exp = 0x7FFF;
        mant = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exp = 0x7FFF;
        mant = 0x8000000000000000ULL;
    } else if (value != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e);   // [0.5, 1)
        // frexp scales to [0.5, 1) but the format wants [1, 2), hence the exponent is one less
        // before the bias of 16383 is added.
        int biased = e - 1 + 16383;
        if (biased >= 0x7FFF) {
            exp = 0x7FFF;
            mant = 0x8000000000000000ULL;
        } else if (biased <= 0) {
            // Denormal: value = mant * 2^(-16382 - 63)
            mant = std::uint64_t(std::ldexp(std::fabs(value), 16382 + 63));
            exp = 0;
        } else {
            // This format stores the leading 1 explicitly: m is at least 0.5, so scaling by 2^64
            // always sets the top bit.
            mant = std::uint64_t(std::ldexp(m, 64));
            exp = unsigned(biased);
        }
    }
    for (int i = 0; i < 8; ++i)
        out[i] = (unsigned char)(mant >> (8 * i));
    const unsigned se = exp | (neg ? 0x8000u : 0u);
    out[8] = (unsigned char)(se & 0xFF);
    out[9] = (unsigned char)(se >> 8);
}

long double DecodeExtended(const unsigned char in[10])
{
    std::uint64_t mant = 0;
    for (int i = 7; i >= 0; --i)
        mant = (mant << 8) | in[i];
    const unsigned se = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const bool neg = (se & 0x8000u) != 0;
    const int exp = int(se & 0x7FFFu);
    long double v;
    // The shift drops the explicit leading bit, so only the fraction decides between infinity
    // (zero) and NaN (nonzero).
    if (exp == 0x7FFF)
        v = (mant << 1) == 0 ? HUGE_VALL : std::numeric_limits<long double>::quiet_NaN();
    else if (exp == 0)
        v = std::ldexp((long double)mant, -16382 - 63);
    else
        v = std::ldexp((long double)mant, exp - 16383 - 63);
    return neg ? -v : v;
}

// ---- writer ---------------------------------------------------------------------------------------

TValueWriter::~TValueWriter()
{
    if (device_)
        Flush();
}

void TValueWriter::writeRaw32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    buf_.append(b, 4);
}

// Picks the narrowest tag that holds the value. 127 becomes tag 2 with one byte, while 128 no
// longer fits and becomes tag 3 with the bytes 80 00.
void TValueWriter::WriteInteger(std::int64_t v)
{
    if (v >= -128 && v <= 127) {
        WriteValueTag(TValueType::vaInt8);
        buf_.append(char(std::int8_t(v)));
    } else if (v >= -32768 && v <= 32767) {
        WriteValueTag(TValueType::vaInt16);
        char b[2];
        qToLittleEndian(std::int16_t(v), b);
        buf_.append(b, 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        WriteValueTag(TValueType::vaInt32);
        writeRaw32(std::uint32_t(std::int32_t(v)));
    } else {
        WriteInt64(v);
    }
}

void TValueWriter::WriteInt64(std::int64_t v)
{
    WriteValueTag(TValueType::vaInt64);
    char b[8];
    qToLittleEndian(v, b);
    buf_.append(b, 8);
}

void TValueWriter::WriteFloat(long double v)
{
    WriteValueTag(TValueType::vaExtended);
    unsigned char b[10];
    EncodeExtended(v, b);
    buf_.append(reinterpret_cast<const char*>(b), 10);
}

void TValueWriter::WriteSingle(float v)
{
    WriteValueTag(TValueType::vaSingle);
    std::uint32_t bits;
    // The bit pattern is copied, not converted, so the reader gets back exactly the same float on
    // any byte order.
    std::memcpy(&bits, &v, 4);
    writeRaw32(bits);
}

// The caller passes the amount already multiplied by 10000: 12.34 arrives as 123400, and ReadFloat
// divides it again.
void TValueWriter::WriteCurrency(std::int64_t scaled)
{
    WriteValueTag(TValueType::vaCurrency);
    char b[8];
    qToLittleEndian(scaled, b);
    buf_.append(b, 8);
}

void TValueWriter::WriteDate(double v)
{
    WriteValueTag(TValueType::vaDate);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    buf_.append(b, 8);
}

namespace {
bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

void AppendAscii(QByteArray& buf, const QString& text)
{
    const qsizetype at = buf.size();
    buf.resize(at + text.size());
    char* out = buf.data() + at;
    for (QChar c : text)
        *out++ = char(c.unicode());
}
} // namespace

// ASCII text has one byte per UTF-16 unit, so text.size() serves as the byte length there. Other
// text must be encoded before its length is known: "ä" becomes tag 20, length 2 and the bytes C3
// A4. Empty text is written as tag 6 with length 0.
void TValueWriter::WriteString(const QString& text)
{
    if (IsAscii(text)) {
        if (text.size() <= 255) {
            WriteValueTag(TValueType::vaString);
            buf_.append(char(text.size()));
        } else {
            WriteValueTag(TValueType::vaLString);
            writeRaw32(std::uint32_t(text.size()));
        }
        AppendAscii(buf_, text);
        return;
    }
    const QByteArray u = text.toUtf8();
    WriteValueTag(TValueType::vaUTF8String);
    writeRaw32(std::uint32_t(u.size()));
    buf_.append(u);
}

// The count is in UTF-16 units, not bytes or characters; a surrogate pair counts as two units and
// takes four bytes.
void TValueWriter::WriteWideString(const QString& text)
{
    WriteValueTag(TValueType::vaWString);
    writeRaw32(std::uint32_t(text.size()));
    for (QChar c : text) {
        char b[2];
        qToLittleEndian(std::uint16_t(c.unicode()), b);
        buf_.append(b, 2);
    }
}

void TValueWriter::WriteShortString(const QString& text)
{
    if (text.size() <= 255 && IsAscii(text)) {
        buf_.append(char(text.size()));
        AppendAscii(buf_, text);
        return;
    }
    // One byte results per UTF-16 unit, and characters outside Windows-1252 turn into '?'. The
    // length is checked before the length byte is appended, since it could not hold more than 255.
    const QByteArray b = ToWin1252(text);
    if (b.size() > 255)
        throw std::length_error("Name länger als 255 Zeichen im Datenstrom");
    buf_.append(char(b.size()));
    buf_.append(b);
}

void TValueWriter::WriteIdent(const QString& ident)
{
    WriteValueTag(TValueType::vaIdent);
    WriteShortString(ident);
}

void TValueWriter::WriteBinary(const QByteArray& data)
{
    WriteValueTag(TValueType::vaBinary);
    writeRaw32(std::uint32_t(data.size()));
    buf_.append(data);
}

void TValueWriter::WriteSet(const QStringList& names)
{
    WriteValueTag(TValueType::vaSet);
    // Empty names are left out because a zero length byte is what ends the set; writing one would
    // cut off the names after it.
    for (const QString& n : names)
        if (!n.isEmpty())
            WriteShortString(n);
    buf_.append(char(0));
}

// The swap leaves the writer with an empty buffer, so it can be used again and a later Flush does
// not write these bytes a second time.
QByteArray TValueWriter::TakeData()
{
    QByteArray out;
    out.swap(buf_);
    return out;
}

// Without a device this succeeds and keeps the buffer for Data or TakeData. With one, a partial
// write counts as failure, and the buffer is emptied either way, so a second call does not repeat
// the bytes.
bool TValueWriter::Flush()
{
    if (!device_) {
        return true;
    }
    const bool ok = buf_.isEmpty() || device_->write(buf_) == buf_.size();
    buf_.clear();
    return ok;
}

// ---- reader ---------------------------------------------------------------------------------------

namespace {

// 8-bit text: ASCII straight, anything else through the Windows-1252 table.
QString Decode8Bit(const unsigned char* p, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return FromWin1252(QByteArray::fromRawData(reinterpret_cast<const char*>(p), n));
    return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
}

QString TagName(TValueType t)
{
    return QString::number(int(t));
}

} // namespace

TValueReader::TValueReader(const QByteArray& data, qint64 base) : data_(data), base_(base) {}

TValueReader::TValueReader(QIODevice* device) : device_(device)
{
    if (device_) {
        // The start position is taken before readAll moves the device. Position and Release both
        // build on it; a sequential device has no usable position and counts from 0.
        base_ = device_->isSequential() ? 0 : device_->pos();
        data_ = device_->readAll();
    }
}

// Reading ahead left the device at its end, so it is set back to the first byte not consumed.
// Clearing device_ makes a second call do nothing; the bytes already loaded stay readable.
void TValueReader::Release()
{
    if (device_ && !device_->isSequential())
        device_->seek(base_ + pos_);
    device_ = nullptr;
}

void TValueReader::Fail(const QString& detail) const
{
    throw EReadError(detail, Position());
}

void TValueReader::FailValue(const QString& what) const
{
    Fail(QStringLiteral("SInvalidPropertyValue: TXReader.%1 Stream.Size=%2").arg(what).arg(Size()));
}

// The comparison is made against the bytes left rather than by adding to pos_, so a huge length
// cannot overflow. The error raised here carries no position.
void TValueReader::need(qint64 n) const
{
    if (n < 0 || n > BytesLeft())
        throw EReadError(QStringLiteral("SReadError"));
}

// The pointer leads into data_ and is not a copy. When the check fails, pos_ stays where it was.
const unsigned char* TValueReader::take(qint64 n)
{
    need(n);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.constData() + pos_);
    pos_ += n;
    return p;
}

TValueType TValueReader::ReadValueTag()
{
    return TValueType(*take(1));
}

// The cursor does not move, but a tag must exist: at the end of the data this raises instead of
// reporting an end of list.
TValueType TValueReader::PeekValueTag() const
{
    need(1);
    return TValueType(std::uint8_t(data_[pos_]));
}

bool TValueReader::EndOfList() const
{
    return PeekValueTag() == TValueType::vaNull;
}

// On a mismatch the whole unexpected value is passed over first, so the reported position lies
// behind it, or one byte behind its tag if skipping fails. The number in the text is that of the
// expected tag.
void TValueReader::CheckValue(TValueType expected)
{
    const qint64 at = pos_;
    if (ReadValueTag() == expected)
        return;
    // Step back and skip the unexpected value before reporting.
    pos_ = at;
    try {
        SkipValue();
    } catch (const EReadError&) {
        // a value that cannot be skipped either: the report below names the unexpected one
        pos_ = at + 1;
    }
    FailValue(QStringLiteral("CheckValue ValueType: %1").arg(TagName(expected)));
}

void TValueReader::ReadSignature()
{
    // The length is tested first so that memcmp stays inside the data. The cursor moves only on a
    // match.
    if (BytesLeft() < 4 || std::memcmp(data_.constData() + pos_, "TPF0", 4) != 0)
        Fail(QStringLiteral("SInvalidImage"));
    pos_ += 4;
}

bool TValueReader::ReadBoolean()
{
    const TValueType t = ReadValueTag();
    if (t == TValueType::vaTrue)
        return true;
    if (t == TValueType::vaFalse)
        return false;
    FailValue(QStringLiteral("ReadBoolean"));
}

std::int64_t TValueReader::ReadIntegerPayload(TValueType tag)
{
    switch (tag) {
    case TValueType::vaInt8:
        // The cast to a signed byte extends the sign: FF is read as -1, not 255.
        return std::int8_t(*take(1));
    case TValueType::vaInt16:
        return qFromLittleEndian<std::int16_t>(take(2));
    case TValueType::vaInt32:
        return qFromLittleEndian<std::int32_t>(take(4));
    case TValueType::vaInt64:
        return qFromLittleEndian<std::int64_t>(take(8));
    default:
        FailValue(QStringLiteral("ReadInteger ReadValue invalid"));
    }
}

int TValueReader::ReadInteger()
{
    const TValueType t = ReadValueTag();
    // 64-bit values are refused because the result is an int. The check precedes the payload, so
    // the error position is right behind the tag.
    if (t != TValueType::vaInt8 && t != TValueType::vaInt16 && t != TValueType::vaInt32)
        FailValue(QStringLiteral("ReadInteger ReadValue invalid"));
    return int(ReadIntegerPayload(t));
}

long double TValueReader::ReadExtendedPayload()
{
    return DecodeExtended(take(10));
}

float TValueReader::ReadSinglePayload()
{
    const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(take(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::int64_t TValueReader::ReadInt64Payload()
{
    return qFromLittleEndian<std::int64_t>(take(8));
}

double TValueReader::ReadDatePayload()
{
    const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(take(8));
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Accepts any numeric tag, so a number written by WriteInteger can be read as a float. Currency is
// scaled back here: 123400 gives 12.34.
long double TValueReader::ReadFloat()
{
    const TValueType t = ReadValueTag();
    switch (t) {
    case TValueType::vaExtended:
        return ReadExtendedPayload();
    case TValueType::vaSingle:
        return ReadSinglePayload();
    case TValueType::vaDate:
        return ReadDatePayload();
    case TValueType::vaCurrency:
        return (long double)ReadInt64Payload() / 10000.0L;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return (long double)ReadIntegerPayload(t);
    default:
        FailValue(QStringLiteral("ReadFloat ReadValue invalid"));
    }
}

QString TValueReader::ReadTextPayload(TValueType tag)
{
    switch (tag) {
    case TValueType::vaString:
    case TValueType::vaIdent: {
        const qint64 n = *take(1);
        return Decode8Bit(take(n), n);
    }
    case TValueType::vaLString: {
        const qint64 n = qFromLittleEndian<std::uint32_t>(take(4));
        return Decode8Bit(take(n), n);
    }
    case TValueType::vaUTF8String: {
        const qint64 n = qFromLittleEndian<std::uint32_t>(take(4));
        const unsigned char* p = take(n);
        return FromUtf8Text(reinterpret_cast<const char*>(p), n);
    }
    case TValueType::vaWString: {
        // Held in 64 bits before doubling, so even a count of FFFFFFFF gives a true byte length
        // for the check instead of wrapping round.
        const qint64 n = qFromLittleEndian<std::uint32_t>(take(4));
        need(2 * n);
        const unsigned char* p = take(2 * n);
        QString s(n, Qt::Uninitialized);
        // Units are read bytewise as little-endian because the payload may start at an odd
        // address.
        for (qint64 i = 0; i < n; ++i)
            s[i] = QChar(qFromLittleEndian<std::uint16_t>(p + 2 * i));
        return s;
    }
    default:
        FailValue(QStringLiteral("ReadString ReadValue invalid"));
    }
}

QString TValueReader::readText(const char* operation)
{
    const TValueType t = ReadValueTag();
    if (t != TValueType::vaString && t != TValueType::vaLString && t != TValueType::vaWString &&
        t != TValueType::vaUTF8String)
        FailValue(QStringLiteral("%1 ReadValue invalid").arg(QLatin1String(operation)));
    return ReadTextPayload(t);
}

QString TValueReader::ReadString()
{
    return readText("ReadString");
}

QString TValueReader::ReadWideString()
{
    return readText("ReadWideString");
}

QString TValueReader::ReadShortString()
{
    // Names repeat in every item of a collection: hand out the same shared text.
    const qint64 n = *take(1);
    const unsigned char* p = take(n);
    // The raw bytes are compared, so a known name needs no decoding. Only the first 64 different
    // names are kept, which bounds this linear search; later ones are decoded each time.
    for (const auto& entry : names_)
        if (entry.first.size() == n && std::memcmp(entry.first.constData(), p, size_t(n)) == 0)
            return entry.second;
    QString text = Decode8Bit(p, n);
    if (names_.size() < 64)
        names_.emplace_back(QByteArray(reinterpret_cast<const char*>(p), n), text);
    return text;
}

QByteArray TValueReader::ReadBinaryPayload()
{
    const qint64 n = qFromLittleEndian<std::uint32_t>(take(4));
    const unsigned char* p = take(n);
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// Mirrors WriteSet: the empty name ends the set and is not returned. If it is missing, reading
// past the data raises.
QStringList TValueReader::ReadSetPayload()
{
    QStringList names;
    for (;;) {
        const QString n = ReadShortString();
        if (n.isEmpty())
            return names;
        names.append(n);
    }
}

void TValueReader::SkipValue()
{
    skip(0);
}

void TValueReader::skip(int depth)
{
    // The outermost value has depth 0 and values inside a list or collection item are passed one
    // more, so 64 is still accepted here and 65 is refused.
    if (depth > MaxValueNesting)
        FailValue(QStringLiteral("SkipValue nesting too deep"));
    const TValueType t = ReadValueTag();
    switch (t) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
        return;
    case TValueType::vaList:
        while (!EndOfList())
            skip(depth + 1);
        // EndOfList only peeks, so the closing tag must be consumed here. For the bytes 01 02 05
        // 00 the loop skips the integer 5 and this line takes the 00.
        ReadValueTag();
        return;
    case TValueType::vaInt8: take(1); return;
    case TValueType::vaInt16: take(2); return;
    case TValueType::vaInt32: take(4); return;
    case TValueType::vaExtended: take(10); return;
    case TValueType::vaSingle: take(4); return;
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaInt64: take(8); return;
    case TValueType::vaString:
    // The inner take reads the length byte, the outer one steps over that many bytes.
    case TValueType::vaIdent: take(*take(1)); return;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String: take(qFromLittleEndian<std::uint32_t>(take(4))); return;
    case TValueType::vaWString: take(2 * qint64(qFromLittleEndian<std::uint32_t>(take(4)))); return;
    case TValueType::vaSet:
        for (;;) {
            const qint64 n = *take(1);
            if (n == 0)
                return;
            take(n);
        }
    case TValueType::vaCollection:
        // Each item is an optional integer, then a list of name and value pairs. In 0E 01 01 41 02
        // 05 00 00 the item holds the name "A" with the integer 5; the first 00 closes the item,
        // the second the collection.
        while (!EndOfList()) {
            const TValueType p = PeekValueTag();
            if (p == TValueType::vaInt8 || p == TValueType::vaInt16 || p == TValueType::vaInt32)
                ReadInteger();
            CheckValue(TValueType::vaList);
            // What is peeked at here is the length byte of the next name, so a zero length ends
            // the item just as the end tag does.
            while (!EndOfList()) {
                ReadShortString();
                skip(depth + 1);
            }
            ReadValueTag();
        }
        ReadValueTag();
        return;
    }
    // Reached by tag bytes that the enumeration does not define, such as 21.
    FailValue(QStringLiteral("SkipValue ValueType: %1").arg(int(t)));
}
