// The number check of line grid cells and the value a cell shows.
#include "partlines/cellnumber.h"

#include "editcontrols/editdraw.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

bool IsLineOfOwnText(const QString& code)
{
    return code == u"t" || IsNoPriceCode(code);
}

bool CellNumberText(const QString& text, TEditDataType_ kind, QString& result)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        result.clear();
        return true;
    }
    if (!DropThousandsPoints(t))
        return false;
    if (kind == deInteger) {
        qint64 v = 0;
        if (!TryStrToInt64(t, v))
            return false;
    } else {
        TExactAmount v;
        if (!TExactAmount::TryParse(t, v))
            return false;
    }
    result = t;
    return true;
}

QString ShownCellValue(const QString& value)
{
    return ShownRefusedText(value);
}

ECellNumberError::ECellNumberError(const QString& column, const QString& value)
    : EGridError(column + QStringLiteral(": „") + ShownCellValue(value) +
                 QStringLiteral("“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). "
                                "Der bisherige Wert bleibt stehen."))
{
}

QString CheckedCellNumber(const QString& text, TEditDataType_ kind, const QString& column)
{
    QString result;
    if (!CellNumberText(text, kind, result))
        throw ECellNumberError(column, text);
    return result;
}
