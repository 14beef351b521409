#pragma once
#include <QChar>
#include <QString>

// The process-wide number, date and currency format. All number and date
// text of the program goes through it; the system locale is never used.
// The currency setup fills it at start from "ALTEURO.INI".
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString currencyString = QStringLiteral("€");
    int currencyFormat = 3;     // amount, blank, currency text
    int negCurrFormat = 8;      // -amount, blank, currency text
    int currencyDecimals = 2;
    int twoDigitYearCenturyWindow = 50;
};

// The one instance every formatting routine reads by default.
FormatSettings& GlobalFormat();
// Back to the built-in defaults (German: decimal comma, thousands point, date separator ".").
void ResetGlobalFormat();
