// The one check of a number as the program writes it.
#include "editcontrols/numbertext.h"

#include "editcontrols/editdraw.h"
#include "foundation/currency.h"
#include "platform/formatsettings.h"

#include <QStringList>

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
TNumberTextCheck CheckIntegerForm(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (!AllDigits(digits))
        return TNumberTextCheck::NoNumber;
    bool ok = false;
    (void)((negative ? QStringLiteral("-") : QString()) + SignificantPart(digits).toString()).toLongLong(&ok, 10);
    return ok ? TNumberTextCheck::Taken : TNumberTextCheck::OutOfRange;
}

// A decimal as the program writes it: a minus at most, digits, and after a decimal comma
// digits again (the digits before it may be left out). A plus, an exponent or a comma with no
// digits after it is no such form.
TNumberTextCheck CheckDecimalForm(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    QStringView number = QStringView(text).mid(negative ? 1 : 0);
    const qsizetype comma = number.indexOf(GlobalFormat().decimalSeparator);
    // ",86" is how stored lists of the suite write a price below one
    const bool wholeOk = comma == 0 || AllDigits(comma < 0 ? number : number.left(comma));
    if (!wholeOk || (comma >= 0 && !AllDigits(number.mid(comma + 1))))
        return TNumberTextCheck::NoNumber;
    number = SignificantPart(number);
    TExactAmount v;
    try {
        return TExactAmount::TryParse(number, v) ? TNumberTextCheck::Taken : TNumberTextCheck::OutOfRange;
    } catch (const ECurrencyRangeError&) {
        return TNumberTextCheck::OutOfRange;   // a number, but more than any amount holds
    }
}

} // namespace

QString WithoutCurrencySign(const QString& text)
{
    const QString t = text.trimmed();
    QStringList signs{QStringLiteral("€"), QStringLiteral("EUR"), GetMainCurrencyText().trimmed(),
                      KVCurrencySetup().AlterCurrency.Text.trimmed()};
    signs.removeAll(QString());
    for (const QString& sign : std::as_const(signs)) {
        QString number;
        if (t.startsWith(sign))
            number = t.mid(sign.size()).trimmed();
        else if (t.endsWith(sign))
            number = t.left(t.size() - sign.size()).trimmed();
        // the sign stands beside a number, never alone
        if (!number.isEmpty() && (number.front().isDigit() || number.back().isDigit()))
            return number;
    }
    return t;
}

TNumberTextCheck CheckNumberText(const QString& text, bool integer, QString& result)
{
    QString t = integer ? text.trimmed() : WithoutCurrencySign(text);
    if (t.isEmpty()) {
        result.clear();
        return TNumberTextCheck::Taken;
    }
    if (!DropThousandsPoints(t))
        return TNumberTextCheck::NoNumber;
    const TNumberTextCheck check = integer ? CheckIntegerForm(t) : CheckDecimalForm(t);
    if (check == TNumberTextCheck::Taken)
        result = t;
    return check;
}
