// The number check of line grid cells and the value a cell shows.
#include "partlines/cellnumber.h"

#include "editcontrols/editdraw.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

namespace {

// The digits of a number after its minus and leading zeros (one zero stays before a comma):
// a value's length, never that of the zeros in front of it.
QStringView SignificantPart(QStringView digits)
{
    while (digits.size() > 1 && digits.front() == u'0' && digits[1].isDigit())
        digits = digits.mid(1);
    return digits;
}

bool AllDigits(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return !text.isEmpty();
}

// An integer as the program writes it: a minus at most, then digits, within 64 bits.
TCellNumberCheck CheckIntegerText(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (!AllDigits(digits))
        return TCellNumberCheck::NoNumber;
    bool ok = false;
    (void)((negative ? QStringLiteral("-") : QString()) + SignificantPart(digits).toString()).toLongLong(&ok, 10);
    return ok ? TCellNumberCheck::Taken : TCellNumberCheck::OutOfRange;
}

// A decimal as the program writes it: a minus at most, digits, and after a decimal comma
// digits again (the digits before it may be left out). A plus, an exponent or a comma with no
// digits after it is no such form.
TCellNumberCheck CheckDecimalText(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    QStringView number = QStringView(text).mid(negative ? 1 : 0);
    const qsizetype comma = number.indexOf(GlobalFormat().decimalSeparator);
    // ",86" is how stored lists of the suite write a price below one
    const bool wholeOk = comma == 0 || AllDigits(comma < 0 ? number : number.left(comma));
    if (!wholeOk || (comma >= 0 && !AllDigits(number.mid(comma + 1))))
        return TCellNumberCheck::NoNumber;
    number = SignificantPart(number);
    TExactAmount v;
    try {
        return TExactAmount::TryParse(number, v) ? TCellNumberCheck::Taken : TCellNumberCheck::OutOfRange;
    } catch (const ECurrencyRangeError&) {
        return TCellNumberCheck::OutOfRange;   // a number, but more than any amount holds
    }
}

} // namespace

bool IsLineOfOwnText(const QString& code)
{
    return code == u"t" || IsNoPriceCode(code);
}

TCellNumberCheck CheckCellNumberText(const QString& text, TEditDataType_ kind, QString& result)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        result.clear();
        return TCellNumberCheck::Taken;
    }
    if (!DropThousandsPoints(t))
        return TCellNumberCheck::NoNumber;
    const TCellNumberCheck check = kind == deInteger ? CheckIntegerText(t) : CheckDecimalText(t);
    if (check == TCellNumberCheck::Taken)
        result = t;
    return check;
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
    if (!CellNumberText(text, kind, result))
        throw ECellNumberError(column, text, kind);
    return result;
}
