// Little-endian bytes of the long-text body: a writer, and a reader that
// checks every length against what is left.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace l2bytes {

// Turns numbers and texts into little-endian bytes and back, with one class for each direction.
// The values carry no type mark, so they must be read in the order in which they were written; a
// text is its UTF-8 byte count followed by those bytes. The writer only appends, while the reader
// moves a position forward and answers false when too few bytes are left.
class Out {
public:
    QByteArray bytes;
    void U8(quint8 v) { bytes.append(char(v)); }
    void U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void I32(qint32 v) { U32(quint32(v)); }
    void F64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        bytes.append(b, 8);
    }
    void Text(const QString& s)
    {
        const QByteArray u = s.toUtf8();
        U32(quint32(u.size()));
        bytes.append(u);
    }
};

class In {
public:
    // Only a reference is kept, so the byte array must outlive the reader.
    explicit In(const QByteArray& data) : data_(data) {}
    qint64 Left() const { return data_.size() - pos_; }
    bool U8(quint8& v)
    {
        if (Left() < 1)
            return false;
        v = quint8(data_[pos_++]);
        return true;
    }
    bool U32(quint32& v)
    {
        if (Left() < 4)
            return false;
        v = qFromLittleEndian<quint32>(data_.constData() + pos_);
        pos_ += 4;
        return true;
    }
    bool I32(qint32& v)
    {
        quint32 u = 0;
        if (!U32(u))
            return false;
        v = qint32(u);
        return true;
    }
    bool F64(double& v)
    {
        if (Left() < 8)
            return false;
        const quint64 bits = qFromLittleEndian<quint64>(data_.constData() + pos_);
        pos_ += 8;
        std::memcpy(&v, &bits, 8);
        // Infinity and NaN fail the read, although v is already set and the 8 bytes are consumed.
        return std::isfinite(v);
    }
    bool Bytes(quint32 n, QByteArray& out)
    {
        if (qint64(n) > Left())
            return false;
        out = data_.mid(pos_, n);
        pos_ += n;
        return true;
    }
    bool Text(QString& s)
    {
        quint32 n = 0;
        QByteArray u;
        if (!U32(n) || !Bytes(n, u))
            return false;
        s = QString::fromUtf8(u);
        return true;
    }
    // A count of elements that take at least `least` bytes each.
    bool Count(quint32& n, qint64 least)
    {
        // Multiplied in 64 bits, since 32 would wrap for a huge n: with 100 bytes left and least
        // 4, n = 25 passes and 26 fails.
        return U32(n) && qint64(n) * least <= Left();
    }

private:
    const QByteArray& data_;
    qint64 pos_ = 0;
};

} // namespace l2bytes
