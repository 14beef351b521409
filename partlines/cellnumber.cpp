// The number check of line grid cells and the value a cell shows.
#include "partlines/cellnumber.h"

#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

namespace {

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The integer part with its thousands points taken out: one to three digits, then
// groups of three, each after a point. False when the points stand anywhere else.
bool DropThousands(QString& text, QChar point, QChar comma)
{
    if (!text.contains(point))
        return true;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype end = text.indexOf(comma);
    if (end < 0)
        end = text.size();
    int group = 0;
    bool first = true;
    for (qsizetype k = i; k < end; ++k) {
        if (text[k] == point) {
            if ((first && (group < 1 || group > 3)) || (!first && group != 3))
                return false;
            first = false;
            group = 0;
        } else if (IsDigit(text[k])) {
            ++group;
        } else {
            return false;
        }
    }
    if (group != 3 || text.indexOf(point, end) >= 0)
        return false;
    text.remove(point);
    return true;
}

} // namespace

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
    const FormatSettings& fs = GlobalFormat();
    if (!DropThousands(t, fs.thousandSeparator, fs.decimalSeparator))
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
    QString shown = value.simplified();
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("…");
    return shown;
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
