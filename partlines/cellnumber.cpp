// The number check of line grid cells and the value a cell shows.
#include "partlines/cellnumber.h"

#include "editcontrols/editdraw.h"
#include "editcontrols/numbertext.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

// The comparison is case-sensitive here, so "T" is not taken by the first test. The remaining
// codes are decided by IsNoPriceCode.
bool IsLineOfOwnText(const QString& code)
{
    return code == u"t" || IsNoPriceCode(code);
}

TCellNumberCheck CheckCellNumberText(const QString& text, TEditDataType_ kind, QString& result)
{
    // Just deInteger selects the integer check; deFloat and deCurrency are checked alike.
    return CheckNumberText(text, kind == deInteger, result);
}

bool CellNumberText(const QString& text, TEditDataType_ kind, QString& result)
{
    return CheckCellNumberText(text, kind, result) == TCellNumberCheck::Taken;
}

QString ShownCellValue(const QString& value)
{
    return ShownRefusedText(value);
}

namespace {

QString RefusalText(const QString& value, TEditDataType_ kind)
{
    // The check runs a second time because the exception gets the raw text, not the outcome. Both
    // messages begin with the closing quotation mark, as the constructor has already written the
    // opening one before the value.
    QString ignored;
    if (CheckCellNumberText(value, kind, ignored) == TCellNumberCheck::OutOfRange)
        return QStringLiteral("“ liegt außerhalb des Bereichs, den die Zelle aufnimmt. "
                              "Der bisherige Wert bleibt stehen.");
    return QStringLiteral("“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). "
                          "Der bisherige Wert bleibt stehen.");
}

} // namespace

ECellNumberError::ECellNumberError(const QString& column, const QString& value, TEditDataType_ kind)
    : EGridError(column + QStringLiteral(": „") + ShownCellValue(value) + RefusalText(value, kind))
{
}

QString CheckedCellNumber(const QString& text, TEditDataType_ kind, const QString& column)
{
    QString result;
    // On a refusal the throw comes before any text is returned, so a caller that assigns the
    // result leaves its cell unchanged.
    if (!CellNumberText(text, kind, result))
        throw ECellNumberError(column, text, kind);
    return result;
}
