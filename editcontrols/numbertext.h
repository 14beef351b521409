// The one check of a number as the program writes it, for every edit and cell that takes one.
#pragma once
#include <QString>

// What the check makes of a text: taken, no number, or a number beyond what an amount holds.
enum class TNumberTextCheck { Taken, NoNumber, OutOfRange };

// The text trimmed, without a currency sign of the program's currencies ("€", "EUR", the main and
// the second currency's texts) before or after a number and the blanks beside it.
QString WithoutCurrencySign(const QString& text);

// A number as the program writes it, with or without thousands points ("1.234,56", "1.000"),
// blanks, tabs and line breaks around it dropped: a minus at most, digits, and a decimal comma
// followed by digits (",86" as stored lists write a price below one). A plus, an exponent
// ("1e3"), "5," or anything else is no number. An integer takes a minus and digits only, within
// 64 bits; a decimal the exact amount range. `result` gets the number without thousands points
// (an empty text stays empty and is taken). A decimal may carry a currency sign of the program's
// currencies before or after it ("12,50 €", "EUR 12,50"). Never throws.
TNumberTextCheck CheckNumberText(const QString& text, bool integer, QString& result);
