// Round-trip property of the line grid's number cells (see roundtrip.h).
#pragma once
#include "partlines/cellnumber.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace roundtrip {

// A value for a number cell: the first byte its kind (0 integer, 1 float, 2 currency), the rest
// its text in UTF-8. The check never throws; what it takes it takes again unchanged; what it
// refuses, its message names.
inline QString CellNumber(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    const auto kind = TEditDataType_(quint8(bytes[0]) % 3);
    const QString text = QString::fromUtf8(bytes.mid(1));
    QString taken;
    TCellNumberCheck check = TCellNumberCheck::NoNumber;
    try {
        check = CheckCellNumberText(text, kind, taken);
    } catch (const std::exception& e) {
        return QStringLiteral("the check threw: ") + QString::fromUtf8(e.what());
    }
    if (check != TCellNumberCheck::Taken) {
        if (!ECellNumberError(QStringLiteral("Menge"), text, kind).message().contains(ShownCellValue(text)))
            return QStringLiteral("the refusal does not name the value");
        return QString();
    }
    QString again;
    if (CheckCellNumberText(taken, kind, again) != TCellNumberCheck::Taken || again != taken)
        return QStringLiteral("a taken text is not taken again as it is");
    return QString();
}

} // namespace roundtrip
