// Round-trip property of picture bytes in a long text (see roundtrip.h).
#pragma once
#include "foundation/rtfwriter.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/picturecache.h"

#include <QBuffer>
#include <QTextCursor>
#include <QTextImageFormat>
#include <algorithm>

namespace roundtrip {

// Picture bytes as the long text takes them: decoded whole (a pasted picture) or
// refused; what decodes also decodes at a drawn size (a body's picture), and the RTF
// writer keeps it with its header's size.
inline QString Picture(const QByteArray& bytes)
{
    QImage whole;
    try {
        whole = DecodePictureBytes(bytes);
    } catch (const EPictureError&) {
        return QString();   // refused as damaged, too large or no picture
    }
    const QSize own = PictureBytesSize(bytes);
    if (whole.size() != own)
        return QStringLiteral("decoded at another size than its header's");
    const QSize drawn(std::max(1, own.width() / 2), std::max(1, own.height() / 2));
    if (DecodePictureAt(bytes, drawn).size() != drawn)
        return QStringLiteral("decodes whole but not at a drawn size");
    TL2Document doc;
    QTextImageFormat f;
    f.setName(AddPictureResource(&doc, bytes));
    QTextCursor(&doc).insertImage(f);
    QBuffer rtf;
    rtf.open(QIODevice::WriteOnly);
    if (!WriteRtf(doc, &rtf))
        return QStringLiteral("RTF not written");
    if (!rtf.data().contains("\\picw" + QByteArray::number(own.width()) + "\\pich" + QByteArray::number(own.height())))
        return QStringLiteral("RTF without the picture");
    return QString();
}

} // namespace roundtrip
