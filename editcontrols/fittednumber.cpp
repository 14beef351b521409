// Numbers drawn into cells: whole, or hashes where they do not fit.
#include "editcontrols/fittednumber.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>

bool IsShownNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*(?:[^\\s\\d]{1,4}\\s?)?[-+]?\\d[\\d.,\\s\\x{00A0}]*(?:\\s?[^\\s\\d]{1,4})?\\s*$"));
    return text.size() <= 100 && number.match(text).hasMatch();
}

QString FittedNumberText(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const int hash = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    // a row of hashes can be wider than its count of single (rounded) ones: one too wide is
    // drawn cut with an ellipsis
    QString hashes(std::max(0, width / hash), QLatin1Char('#'));
    while (!hashes.isEmpty() && metrics.horizontalAdvance(hashes) > width)
        hashes.chop(1);
    return hashes;
}
