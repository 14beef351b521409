#pragma once
// Round-trip property of the long-text body (see roundtrip.h).
#include "longtext/storage/l2body.h"

#include <QBuffer>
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

} // namespace roundtrip
