// The binary value stream of tagged values under component and record streams.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

class QIODevice;

// Value tags of the binary value stream (component streams, record streams).
enum class TValueType : std::uint8_t {
    vaNull = 0,        // end of list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,    // 80-bit x87 extended float
    vaString = 6,      // 1-byte length, 8-bit text
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,     // 4-byte length
    vaSet = 11,        // short texts until an empty one
    vaLString = 12,    // 4-byte length, 8-bit text
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,   // 64-bit integer of 1/10000
    vaDate = 17,       // 64-bit double, days since 30.12.1899
    vaWString = 18,    // 4-byte count of UTF-16 units
    vaInt64 = 19,
    vaUTF8String = 20, // 4-byte byte length
};
constexpr int ValueTypeCount = 21;

// A stream that breaks the rules. The text follows the record-stream reader:
// "TXReader.EReadError: <detail> At <position>".
class EReadError : public std::runtime_error {
public:
    EReadError(const QString& detail, qint64 position);
    explicit EReadError(const QString& whole);
    QString Text() const { return text_; }
private:
    QString text_;
};

// The 10 bytes of an 80-bit extended float, and back.
void EncodeExtended(long double value, unsigned char out[10]);
long double DecodeExtended(const unsigned char in[10]);

// Writes tagged values into a byte buffer; Flush hands them to a device.
class TValueWriter {
public:
    TValueWriter() = default;
    explicit TValueWriter(QIODevice* device) : device_(device) {}
    ~TValueWriter();

    void WriteValueTag(TValueType tag) { buf_.append(char(tag)); }
    void WriteBytes(const char* data, qsizetype n) { buf_.append(data, n); }
    void WriteSignature() { buf_.append("TPF0", 4); }
    void WriteListBegin() { WriteValueTag(TValueType::vaList); }
    void WriteListEnd() { WriteValueTag(TValueType::vaNull); }
    void WriteBoolean(bool v) { WriteValueTag(v ? TValueType::vaTrue : TValueType::vaFalse); }
    // The smallest of tags 2, 3, 4; tag 19 beyond 32 bits.
    void WriteInteger(std::int64_t v);
    void WriteInt64(std::int64_t v);       // always tag 19
    void WriteFloat(long double v);        // tag 5
    void WriteSingle(float v);
    void WriteCurrency(std::int64_t scaledBy10000);
    void WriteDate(double v);
    // ASCII as tag 6 (up to 255 bytes) or 12, anything else as UTF-8 (tag 20).
    void WriteString(const QString& text);
    void WriteWideString(const QString& text);
    // Tag 7; identifiers are at most 255 Windows-1252 bytes (std::length_error beyond).
    void WriteIdent(const QString& ident);
    void WriteBinary(const QByteArray& data);
    void WriteSet(const QStringList& names);
    void WriteNil() { WriteValueTag(TValueType::vaNil); }
    // Length byte and Windows-1252 bytes, no tag (names of classes and properties).
    void WriteShortString(const QString& text);

    const QByteArray& Data() const { return buf_; }
    QByteArray TakeData();
    // Appends the buffer to the device (when given) and empties it; false when writing failed.
    bool Flush();

private:
    void writeRaw32(std::uint32_t v);
    QIODevice* device_ = nullptr;
    QByteArray buf_;
};

// Reads tagged values from bytes. Every length and count is checked against the
// bytes left; a broken stream raises EReadError, never reads out of bounds.
class TValueReader {
public:
    // base: the position of the data in its stream, for error texts.
    explicit TValueReader(const QByteArray& data, qint64 base = 0);
    // Reads the rest of the device; Release() puts the device right after the last value read.
    explicit TValueReader(QIODevice* device);

    TValueType ReadValueTag();
    TValueType PeekValueTag() const;
    // The next tag is 0 (not consumed).
    bool EndOfList() const;
    // Reads a tag and compares it with the expected one.
    void CheckValue(TValueType expected);
    void ReadListBegin() { CheckValue(TValueType::vaList); }
    void ReadListEnd() { CheckValue(TValueType::vaNull); }
    void ReadSignature();

    bool ReadBoolean();
    int ReadInteger();                  // tags 2, 3, 4
    long double ReadFloat();            // tags 5, 15, 17 and the integer tags
    QString ReadString();               // tags 6, 12, 18, 20
    QString ReadWideString();           // tags 6, 12, 18, 20
    QString ReadShortString();          // length byte and bytes, no tag
    // Reads the payload of a tag already read.
    QByteArray ReadBinaryPayload();
    QString ReadTextPayload(TValueType tag);
    QStringList ReadSetPayload();
    long double ReadExtendedPayload();
    float ReadSinglePayload();
    std::int64_t ReadInt64Payload();
    double ReadDatePayload();
    std::int64_t ReadIntegerPayload(TValueType tag);
    void SkipValue();

    qint64 Position() const { return base_ + pos_; }
    qint64 BytesLeft() const { return data_.size() - pos_; }
    qint64 Size() const { return base_ + data_.size(); }
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Release();

    [[noreturn]] void Fail(const QString& detail) const;
    [[noreturn]] void FailValue(const QString& what) const;

private:
    void need(qint64 n) const;
    const unsigned char* take(qint64 n);
    void skip(int depth);
    QString readText(const char* operation);

    QByteArray data_;
    qint64 pos_ = 0;
    qint64 base_ = 0;
    QIODevice* device_ = nullptr;
    std::vector<std::pair<QByteArray, QString>> names_;
};

// Nesting of lists, collections and objects beyond this is refused.
constexpr int MaxValueNesting = 64;
