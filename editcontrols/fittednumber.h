// Numbers drawn into cells: whole, or hashes where they do not fit.
#pragma once
#include <QString>

class QFontMetrics;

// True when `text` reads as one number: digits with points, commas and blanks, a sign,
// and at most a short unit before or after it ("1.234,56 €", "-3", "12,00 !!", "19 %").
bool IsShownNumber(const QString& text);

// What a number cell `width` pixels wide shows: the number whole, else "#" filling the
// room as spreadsheets do, since a number cut short reads as another number. Empty when
// not even one "#" fits.
QString FittedNumberText(const QFontMetrics& metrics, const QString& text, int width);
