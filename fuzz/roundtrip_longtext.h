// Round-trip property of the long-text body (see roundtrip.h).
#pragma once
#include "longtext/storage/l2body.h"

#include <QBuffer>
#include <QtEndian>
#include <QByteArray>
#include <QString>

namespace roundtrip {

// The long-text body, laid out: what reads writes a body that reads back with the
// same text and writes the same bytes again.
inline TBodyRead ReadBodyBytes(const QByteArray& bytes, TL2Document& doc, TL2BodyExtras& extras)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const TBodyRead read = ReadBody(&in, &doc, &extras);
    doc.setTextWidth(600);
    (void)doc.size();
    return read;
}

inline QString LongTextBody(const QByteArray& bytes)
{
    TL2Document doc;
    TL2BodyExtras extras;
    if (ReadBodyBytes(bytes, doc, extras) != TBodyRead::Ok)
        return QString();
    const QByteArray again = BodyBytes(&doc, extras);
    TL2Document back;
    TL2BodyExtras backExtras;
    if (ReadBodyBytes(again, back, backExtras) != TBodyRead::Ok)
        return QStringLiteral("written body refused");
    if (back.toPlainText() != doc.toPlainText())
        return QStringLiteral("written body reads back different");
    if (BodyBytes(&back, backExtras) != again)
        return QStringLiteral("second write of the body differs");
    return QString();
}

// A version-1 body of the HTML (the body path of old long texts).
inline QByteArray Version1Body(const QByteArray& html)
{
    const auto u32 = [](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    };
    return QByteArray("TVLTBODY") + u32(1) + "HTML" + u32(quint32(html.size())) + html + "END " + u32(0);
}

} // namespace roundtrip
