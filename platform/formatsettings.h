// The process-wide number, date and currency format.
#pragma once
#include <QChar>
#include <QString>
#include <array>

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
    // Day names Sunday first, month names January first.
    std::array<QString, 7> ShortDayNames{QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"),
                                         QStringLiteral("Mi"), QStringLiteral("Do"), QStringLiteral("Fr"),
                                         QStringLiteral("Sa")};
    std::array<QString, 7> LongDayNames{QStringLiteral("Sonntag"), QStringLiteral("Montag"),
                                        QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                        QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                                        QStringLiteral("Samstag")};
    std::array<QString, 12> ShortMonthNames{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mrz"),
                                            QStringLiteral("Apr"), QStringLiteral("Mai"), QStringLiteral("Jun"),
                                            QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                            QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};
    std::array<QString, 12> LongMonthNames{QStringLiteral("Januar"), QStringLiteral("Februar"),
                                           QStringLiteral("März"), QStringLiteral("April"), QStringLiteral("Mai"),
                                           QStringLiteral("Juni"), QStringLiteral("Juli"), QStringLiteral("August"),
                                           QStringLiteral("September"), QStringLiteral("Oktober"),
                                           QStringLiteral("November"), QStringLiteral("Dezember")};
};

// The one instance every formatting routine reads by default.
FormatSettings& GlobalFormat();
// Back to the built-in defaults (German: decimal comma, thousands point, date separator ".").
void ResetGlobalFormat();
