// Variant values and the variant stream that carries them.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

// Variant type codes as they travel in the variant stream.
enum TVarType : int {
    varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5,
    varCurrency = 6, varDate = 7, varOleStr = 8, varDispatch = 9, varError = 10, varBoolean = 11,
    varVariant = 12, varUnknown = 13, varShortInt = 16, varByte = 17, varWord = 18,
    varLongWord = 19, varInt64 = 20, varUInt64 = 21, varString = 256, varUString = 258,
    varTypeMask = 0x0FFF, varArray = 0x2000,
};

// A variant value: a scalar of one of the codes above, or an array with bounds.
class TVariant {
public:
    TVariant() = default;                       // unassigned (varEmpty)
    static TVariant Null();
    static TVariant Integer(std::int32_t v);
    static TVariant OfType(int type, std::int64_t v);   // the integer codes, varBoolean, varError
    static TVariant Int64(std::int64_t v);
    static TVariant UInt64(std::uint64_t v);
    static TVariant Boolean(bool v);
    static TVariant Double(double v);
    static TVariant Single(float v);
    static TVariant Currency(double v);          // kept to four decimals
    static TVariant Date(double v);              // days since 30.12.1899
    static TVariant String(const QString& v);    // varString (8-bit text)
    static TVariant OleStr(const QString& v);    // varOleStr
    static TVariant UString(const QString& v);   // varUString
    static TVariant Bytes(const QByteArray& v, int low = 0);      // array of varByte
    static TVariant Array(std::vector<TVariant> elements, int low = 0, int elementType = varVariant);
    // An array with another dimension count; the stream refuses it.
    static TVariant ArrayWithDims(std::vector<TVariant> elements, int dims);

    int VType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    bool IsByteArray() const { return type_ == (varArray | varByte); }
    int DimCount() const { return IsArray() ? dims_ : 0; }
    int LowBound() const { return low_; }
    int HighBound() const;
    const std::vector<TVariant>& Elements() const { return elements_; }
    const QByteArray& ByteData() const { return bytes_; }

    // Text form: empty for unassigned and null, numbers and dates in the fixed format,
    // booleans "True"/"False".
    QString AsString() const;
    // Conversions raise EVariantError when the value has no such form.
    std::int64_t AsInt64() const;
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;

    bool operator==(const TVariant& o) const;
    bool operator!=(const TVariant& o) const { return !(*this == o); }

private:
    int type_ = varEmpty;
    std::int64_t int_ = 0;
    double float_ = 0;
    QString text_;
    QByteArray bytes_;
    std::vector<TVariant> elements_;
    int low_ = 0;
    int dims_ = 1;
};

class EVariantError : public std::runtime_error {
public:
    explicit EVariantError(const QString& message) : std::runtime_error(message.toStdString()), text_(message) {}
    QString Text() const { return text_; }
private:
    QString text_;
};

// Writes and reads variants as the pipe peers and the long-text files expect:
// Int32 type codes, texts as Int32 length and Windows-1252 bytes, numbers and dates
// as text in the program's fixed format. The name arguments are not stored.
// Reading checks every length and bound against the bytes left before allocating.
class TVariant2StreamConverter {
public:
    explicit TVariant2StreamConverter(QIODevice* stream) : stream_(stream) {}

    void WriteVariant(const QString& name, const TVariant& value);
    void ReadVariant(const QString& name, TVariant& value);
    void WriteVariantArray(const QString& name, const TVariant& value);
    void ReadVariantArray(const QString& name, TVariant& value);
    void WriteVariantByteArray(const QString& name, const TVariant& value);
    void ReadVariantByteArray(const QString& name, TVariant& value);

    void WriteInteger(const QString& name, std::int32_t value);
    std::int32_t ReadInteger(const QString& name);
    void WriteString(const QString& name, const QString& value);
    QString ReadString(const QString& name);
    void WriteFloat(const QString& name, double value);
    double ReadFloat(const QString& name);
    void WriteDate(const QString& name, double value);
    double ReadDate(const QString& name);

    QIODevice* Stream() const { return stream_; }

private:
    void writeInt(std::int32_t v);
    std::int32_t readInt();
    void writeText(const QByteArray& bytes);
    QByteArray readText();
    void writeBody(const TVariant& value, int depth);
    TVariant readBody(int type, int depth);
    void writeArrayBody(const TVariant& value, int depth);
    TVariant readArrayBody(int type, int depth);
    TVariant readOne(const QString& name);
    qint64 bytesLeft() const;
    void need(qint64 n) const;

    QIODevice* stream_;
};

// The sender of a message; every identity this program creates is empty.
struct TIdentity {
    QString Field1, Field2, Field3, Field4, Field5;
    bool operator==(const TIdentity&) const = default;
};
// Fields 1, 2, 3 and 5 joined by ';' (a ';' inside a field travels as a tab).
QString IdentityToText(const TIdentity& identity);
TIdentity TextToIdentity(const QString& text);

// The message record exchanged with the suite's pipe server.
struct TInternalMessage {
    int Code = -1;
    std::vector<TVariant> Params;
    QString TextA, TextB;
    TIdentity Sender;
    int Number = 0;
    QString TextC, TextD;
    bool operator==(const TInternalMessage&) const = default;
};
constexpr int InternalMessageConversionError = 5000;

// A new message: code -1 and 21 empty text parameters.
std::unique_ptr<TInternalMessage> NewInternalMessage(const TIdentity& identity);
std::unique_ptr<TInternalMessage> NewEmptyInternalMessage();
// Appends the message at the stream's position; errors are swallowed.
void WriteInternalMessage(const TInternalMessage& message, QIODevice* stream);
// A new message read from the stream's position; a broken stream gives code 5000
// with "Fehler(V2S)" in parameter 19 and the error text in parameter 20.
std::unique_ptr<TInternalMessage> ReadInternalMessage(QIODevice* stream);

using TClientBackData = std::vector<TVariant>;
TClientBackData MakeClientBackData(const std::vector<TVariant>& values);
// The parameter at index when 0 <= index <= high (and index <= 255), else null.
TVariant ParamOrNull(const std::vector<TVariant>& params, int high, int index);

// The 24-byte header in front of every pipe message. Frames are assembled in a
// TFastMemoryStream (foundation/blobfields.h).
struct TFrameHeader {
    std::int32_t Magic = 0;
    std::int32_t Code = 0;
    std::int32_t RequestNumber = 0;
    std::int32_t Extra = 0;
    std::int32_t Reserved = 0;
    std::int32_t Kind = 0;      // 1 message record follows, 0 nothing, other: raw content
    QByteArray ToBytes() const;
    // False when fewer than 24 bytes are given.
    static bool FromBytes(const QByteArray& bytes, TFrameHeader& header);
};
constexpr std::int32_t FrameMagic = 130599;
void FillFrameHeader(TFrameHeader& header, int code, int requestNumber, int extra, int kind);
bool IsFrameHeader(const TFrameHeader& header);
